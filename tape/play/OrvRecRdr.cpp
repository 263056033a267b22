#include "OrvRecRdr.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "../Log.h"

using tape::LogPrint;

namespace tapeplay {

namespace {
bool IsSet(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }
}  // namespace

OrvRecRdr::OrvRecRdr(RecReadCallback callback, DWORD_PTR user)
    : m_queue(kBufCount, kBufSize), m_callback(callback), m_user(user) {
  memset(&m_header, 0, sizeof(m_header));
  memset(&m_indexBlock, 0, sizeof(m_indexBlock));
  m_hEof = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hRun = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  m_hReadIdle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hReadStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hPlayStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hPlay = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hPlayIdle = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  m_hPauseAsked = CreateEventA(nullptr, TRUE, TRUE, nullptr);
}

OrvRecRdr::~OrvRecRdr() {
  Close();
  for (HANDLE h : {m_hEof, m_hRun, m_hReadIdle, m_hReadStop, m_hPlayStop, m_hPlay, m_hPlayIdle, m_hPauseAsked})
    if (h) CloseHandle(h);
}

OrvRecRdr* OrvRecRdr::Open(const char* path, RecReadCallback callback, DWORD_PTR user, int* code) {
  // One reader log for the process: a reader opened again writes on in it,
  // and the open costs no file rotation.
  tape::OpenLibraryLog("GRecReader.log", true);
  OrvRecRdr* r = new OrvRecRdr(callback, user);
  int result = r->OpenFile(path);
  if (code) *code = result;
  if (result != HDR_OK) {
    delete r;
    return nullptr;
  }
  // The threads start with the first play: an open that only reads the
  // file's length and streams starts none.
  r->m_bThreads = TRUE;
  r->m_bLazyThreads = TRUE;
  return r;
}

BOOL OrvRecRdr::EnsureThreads() {
  if (!m_bLazyThreads) return TRUE;
  m_bLazyThreads = FALSE;
  return StartThreads(TRUE);
}

int OrvRecRdr::OpenFile(const char* path) {
  if (!path || !m_file.Open(path, FALSE) || !m_file.GetFileSize(&m_dwFileSize)) return HDR_NO_FILE;
  m_dwLastSeekPos = 0;
  m_dwChainStart = 0;
  int code = ReadHeader();
  if (code != HDR_OK) {
    LogPrint(3, "OrvRecRdr::ReadHeader failed,code:%d,file:%s\n", code, path);
    return code;
  }
  WalkTail();
  return code;
}

// The position the last index entry points at (the start of the data when
// there is none). Only block heads and last entries are read: the blocks
// themselves are loaded when a seek needs them.
DWORD OrvRecRdr::LastIndexedPos() {
  DWORD last = DataStart();
  auto take = [&](const REC_INDEX_ENTRY& e) {
    if (e.dwPos >= DataStart() && e.dwPos <= m_dwFileSize) last = e.dwPos;
  };
  if (m_indexBlock.hdr.wCount) take(m_indexBlock.entry[m_indexBlock.hdr.wCount - 1]);
  DWORD pos = m_indexBlock.hdr.dwNext;
  DWORD maxSteps = m_dwFileSize / REC_INDEX_BLOCK_SIZE + 1;
  for (DWORD step = 0; pos && step < maxSteps; ++step) {
    if (pos < DataStart() || m_dwFileSize < REC_INDEX_BLOCK_SIZE || pos > m_dwFileSize - REC_INDEX_BLOCK_SIZE) break;
    REC_INDEX_HEADER hdr;
    if (!m_file.SeekFile(pos) || !ReadAll(&hdr, sizeof(hdr))) break;
    if (hdr.wID != REC_STREAM_INDEX || hdr.dwLen != REC_INDEX_BLOCK_SIZE || hdr.wCount > REC_INDEX_MAX_ENTRIES) break;
    if (hdr.wCount) {
      REC_INDEX_ENTRY e;
      if (!m_file.SeekFile(pos + REC_INDEX_HEADER_SIZE + REC_INDEX_ENTRY_SIZE * (hdr.wCount - 1u)) ||
          !ReadAll(&e, sizeof(e)))
        break;
      take(e);
    }
    pos = hdr.dwNext;
  }
  return last;
}

void OrvRecRdr::WalkTail() {
  DWORD pos = LastIndexedPos();
  if (m_dwPlayDuration != 0 && pos >= m_dwFileSize) {
    m_file.SeekFile(DataStart());
    return;
  }
  m_bTailWalked = TRUE;
  LogPrint(1, "OrvRecRdr::WalkTail from Pos:%u of %u, duration in header:%u\n", (unsigned)pos, (unsigned)m_dwFileSize,
           (unsigned)m_dwPlayDuration);
  BOOL found = FALSE;
  DWORD lastTime = 0;
  // The records are read in large windows: a walk over a second of a busy
  // recording stays a few reads.
  const DWORD kWindow = 256 * 1024;
  std::vector<BYTE> win(kWindow);
  DWORD winStart = pos, winLen = 0;
  // The n bytes at p, read into the window when they are not in it yet.
  auto at = [&](DWORD p, DWORD n) -> const BYTE* {
    if (p < winStart || p + n > winStart + winLen) {
      DWORD want = std::min(kWindow, m_dwFileSize - p);
      if (want < n || !m_file.SeekFile(p) || !ReadAll(win.data(), want)) return nullptr;
      winStart = p;
      winLen = want;
    }
    return win.data() + (p - winStart);
  };
  while (pos < m_dwFileSize) {
    DWORD left = m_dwFileSize - pos;
    REC_DATA_HEADER head;
    const BYTE* h = left >= sizeof(head) ? at(pos, sizeof(head)) : nullptr;
    if (!h) break;
    memcpy(&head, h, sizeof(head));
    if (head.wID == REC_STREAM_INDEX) {
      // An index block between the records: whole, or the walk ends here.
      const BYTE* block = head.wLen == REC_INDEX_BLOCK_SIZE && left >= REC_INDEX_BLOCK_SIZE
                              ? at(pos, REC_INDEX_BLOCK_SIZE)
                              : nullptr;
      if (!block) break;
      REC_INDEX_HEADER hdr;
      memcpy(&hdr, block, sizeof(hdr));
      if (hdr.dwLen != REC_INDEX_BLOCK_SIZE || !AddIndexBlock(block)) break;
      pos += REC_INDEX_BLOCK_SIZE;
      continue;
    }
    // A damaged record: unknown stream, impossible length, cut off by the
    // end of the file, or a time running backwards.
    if (!m_streams.count(head.wID) || head.wLen < REC_DATA_HEADER_SIZE || head.wLen > REC_MAX_RECORD ||
        head.wLen > left || (found && head.dwTime < lastTime))
      break;
    lastTime = head.dwTime;
    found = TRUE;
    pos += head.wLen;
  }
  if (found) m_dwPlayDuration = lastTime;
  LogPrint(1, "OrvRecRdr::WalkTail whole records end at Pos:%u, duration:%u\n", (unsigned)pos,
           (unsigned)m_dwPlayDuration);
  m_file.SeekFile(DataStart());
}

BOOL OrvRecRdr::StartThreads(BOOL withPlayThread) {
  m_bThreads = TRUE;
  m_hReadThread = CreateThread(nullptr, 0, &OrvRecRdr::ReadStart, this, 0, &m_dwReadThreadId);
  if (!m_hReadThread) return FALSE;
  if (withPlayThread) {
    m_hPlayThread = CreateThread(nullptr, 0, &OrvRecRdr::PlayStart, this, 0, &m_dwPlayThreadId);
    if (!m_hPlayThread) return FALSE;
  }
  return TRUE;
}

BOOL OrvRecRdr::ReadAll(void* buf, DWORD n) {
  DWORD done = 0;
  return m_file.Read(buf, n, &done) && done == n;
}

DWORD OrvRecRdr::ReadUpTo(BYTE* buf, DWORD n) {
  DWORD total = 0, done = 0;
  while (total < n && m_file.Read(buf + total, n - total, &done) && done > 0) total += done;
  return total;
}

int OrvRecRdr::ReadHeader() {
  // The header area and the first index block behind it come in one read:
  // as much of both as the file holds (the header area is at most 4,000
  // bytes), checked in the order the parts lie.
  constexpr DWORD kHeadRead = REC_MAX_HEADER_AREA + REC_INDEX_BLOCK_SIZE;
  if (!m_file.SeekFile(0)) return HDR_SEEK;
  std::unique_ptr<BYTE[]> head(new BYTE[kHeadRead]);
  const DWORD got = ReadUpTo(head.get(), kHeadRead);
  DWORD word0 = 0;
  if (got < 4) return HDR_SHORT_WORD0;
  memcpy(&word0, head.get(), 4);
  if (word0 > REC_MAX_HEADER_AREA) return HDR_WORD0_TOO_BIG;
  if (got < word0) return HDR_SHORT_TABLE;
  if (word0 < REC_FIRST_STREAM_POS) return HDR_WORD0_TOO_SMALL;
  m_dwLastSeekPos = word0;
  memcpy(&m_header, head.get(), sizeof(m_header));
  m_dwPlayDuration = m_header.dwPlayDuration;
  for (DWORD pos = REC_HEADER_SIZE; pos + REC_STREAM_ENTRY_SIZE <= word0; pos += REC_STREAM_ENTRY_SIZE) {
    REC_STREAM_ENTRY entry;
    memcpy(&entry, head.get() + pos, sizeof(entry));
    entry.szDesc[sizeof(entry.szDesc) - 1] = '\0';
    if (entry.wID != REC_STREAM_INDEX) m_streams[entry.wID] = entry;
  }
  if ((word0 - REC_HEADER_SIZE) % REC_STREAM_ENTRY_SIZE != 0) return HDR_TABLE_NOT_ENTRIES;
  if (got - word0 < sizeof(m_indexBlock)) return HDR_SHORT_INDEX;
  memcpy(&m_indexBlock, head.get() + word0, sizeof(m_indexBlock));
  if (m_indexBlock.hdr.wID != REC_STREAM_INDEX || !AddIndexBlock(reinterpret_cast<const BYTE*>(&m_indexBlock)))
    return HDR_BAD_INDEX;
  m_dwP1 = RecFirstIndexPos((DWORD)m_streams.size());
  m_dwChainStart = m_indexBlock.hdr.dwNext ? m_indexBlock.hdr.dwNext : m_dwP1;
  if (m_dwChainStart < m_dwP1 || m_dwChainStart > m_dwFileSize) return HDR_BAD_CHAIN;
  return HDR_OK;
}

BOOL OrvRecRdr::AddIndexBlock(const BYTE* block) {
  REC_INDEX_HEADER hdr;
  memcpy(&hdr, block, sizeof(hdr));
  CCritScope lock(m_csIndex);
  if (m_blocks.count(hdr.dwNext)) return TRUE;
  if (hdr.wCount > REC_INDEX_MAX_ENTRIES) return FALSE;
  m_blocks[hdr.dwNext] = hdr;
  MergeEntries(block + REC_INDEX_HEADER_SIZE, hdr.wCount);
  return TRUE;
}

// Adds a block's entries to those known, ordered by number. Of two entries
// with one number the later one stays: one later in the block, or from a
// block added later. Blocks read in order only append.
void OrvRecRdr::MergeEntries(const BYTE* raw, DWORD count) {
  if (count == 0) return;
  std::vector<REC_INDEX_ENTRY> add(count);
  memcpy(add.data(), raw, count * REC_INDEX_ENTRY_SIZE);
  auto byNo = [](const REC_INDEX_ENTRY& a, const REC_INDEX_ENTRY& b) { return a.dwNo < b.dwNo; };
  if (!std::is_sorted(add.begin(), add.end(), byNo)) std::stable_sort(add.begin(), add.end(), byNo);
  // The last of each run of equal numbers.
  size_t n = 0;
  for (size_t i = 0; i < add.size(); ++i) {
    if (n && add[n - 1].dwNo == add[i].dwNo)
      add[n - 1] = add[i];
    else
      add[n++] = add[i];
  }
  add.resize(n);
  if (m_entries.empty() || m_entries.back().dwNo < add.front().dwNo) {
    m_entries.insert(m_entries.end(), add.begin(), add.end());
    return;
  }
  std::vector<REC_INDEX_ENTRY> merged;
  merged.reserve(m_entries.size() + add.size());
  size_t a = 0, b = 0;
  while (a < m_entries.size() || b < add.size()) {
    if (b == add.size() || (a < m_entries.size() && m_entries[a].dwNo < add[b].dwNo)) {
      merged.push_back(m_entries[a++]);
    } else {
      if (a < m_entries.size() && m_entries[a].dwNo == add[b].dwNo) ++a;  // replaced
      merged.push_back(add[b++]);
    }
  }
  m_entries.swap(merged);
}

size_t OrvRecRdr::LoadedEntries() {
  CCritScope lock(m_csIndex);
  return m_entries.size();
}

size_t OrvRecRdr::LoadedBlocks() {
  CCritScope lock(m_csIndex);
  return m_blocks.size();
}

void OrvRecRdr::GetFileInfo(REC_FILE_INFO* info) const {
  info->dwWord0 = m_header.dwWord0;
  for (int i = 0; i < 4; ++i) {
    memcpy(info->szText[i], m_header.szText[i], 64);
    info->szText[i][63] = '\0';
  }
  info->ConfID = m_header.ConfID;
  memcpy(info->ConfName, m_header.ConfName, 64);
  info->ConfName[63] = '\0';
  info->dwLastWord = m_header.dwLastWord;
}

BOOL OrvRecRdr::GetStream(WORD id, REC_STREAM_TYPE* type) const {
  auto it = m_streams.find(id);
  if (it == m_streams.end()) return FALSE;
  type->wID = it->second.wID;
  memcpy(type->szDesc, it->second.szDesc, sizeof(type->szDesc));
  type->szDesc[sizeof(type->szDesc) - 1] = '\0';
  return TRUE;
}

// ---- read thread ------------------------------------------------------------

DWORD WINAPI OrvRecRdr::ReadStart(LPVOID self) { return static_cast<OrvRecRdr*>(self)->ThrdPrc(); }

void OrvRecRdr::ReturnFilled() {
  while (XBuf* buf = m_queue.GetFilled(0)) m_queue.PutFree(buf);
}

// Whenever the event reads running, so does the mirror: a read thread woken
// by the event never finds the mirror stopped (it would read on without
// parsing). Stopping, the mirror follows the event a moment later, as a stop
// that came just after a record's check would. Callers hold the run lock.
void OrvRecRdr::SetRun(BOOL on) {
  if (on) {
    m_bRun = true;
    SetEvent(m_hRun);
  } else {
    ResetEvent(m_hRun);
    m_bRun = false;
  }
}

// Ends the pass as the end of the file does: back to the start of the data,
// end-of-file set, resting until run is set again. A damaged record or a read
// error ends the pass here instead of ending the thread, so a later jump
// never waits for a thread that is gone.
void OrvRecRdr::EndPass() {
  m_dwKept = 0;
  m_file.SeekFile(DataStart());
  CCritScope lock(m_csRun);
  SetEvent(m_hEof);
  SetRun(FALSE);
}

DWORD OrvRecRdr::ThrdPrc() {
  HANDLE waits[2] = {m_hReadStop, m_hRun};
  for (;;) {
    SetEvent(m_hReadIdle);
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
    ResetEvent(m_hReadIdle);
    // A jump may have cleared run after the wait returned: it must find this thread idle.
    if (!IsSet(m_hRun)) continue;
    ReadWindow();
  }
  return 0;
}

BOOL OrvRecRdr::ReadPass(RecordSink sink, void* context) {
  if (m_bThreads || !sink) return FALSE;
  m_sink = sink;
  m_sinkContext = context;
  while (IsSet(m_hRun)) ReadWindow();  // the end of the pass clears run
  m_sink = nullptr;
  m_sinkContext = nullptr;
  return TRUE;
}

// Reads on from what the last window left and splits what it holds into
// records; the end of the file, a read error or a damaged record ends the pass.
void OrvRecRdr::ReadWindow() {
  // Made by the first read: an open for the length alone needs no window.
  if (m_readBuf.empty()) m_readBuf.resize(65536);
  DWORD got = 0;
  if (!m_file.Read(m_readBuf.data() + m_dwKept, kReadWindow - m_dwKept, &got) || got == 0) {
    EndPass();
    return;
  }
  ResetEvent(m_hEof);
  m_dwKept += got;
  DWORD consumed = 0;
  if (!HandleDt(m_readBuf.data(), m_dwKept, &consumed)) {
    LogPrint(3, "OrvRec::ThrdPrc HandleDt 3\n");
    EndPass();
    return;
  }
  DWORD rest = m_dwKept - consumed;
  if (rest && consumed) memmove(m_readBuf.data(), m_readBuf.data() + consumed, rest);
  m_dwKept = rest;
}

BOOL OrvRecRdr::HandleDt(const BYTE* buf, DWORD len, DWORD* consumed) {
  DWORD off = 0;
  while (len - off >= 6) {
    if (!m_bRun.load()) {  // a jump is waiting
      ReturnFilled();
      break;
    }
    WORD id, recLen;
    memcpy(&id, buf + off, 2);
    memcpy(&recLen, buf + off + 2, 2);
    // A record shorter than its own head would never be consumed.
    if (id == REC_STREAM_INDEX ? recLen != REC_INDEX_BLOCK_SIZE : recLen < REC_DATA_HEADER_SIZE) {
      LogPrint(3, "OrvRecRdr::HandleDt bad record id:%d,len:%d\n", id, recLen);
      *consumed = off;
      return FALSE;
    }
    if (len - off < recLen) {
      if (recLen > kReadWindow) {  // can never fit in the read window
        *consumed = off;
        return FALSE;
      }
      break;  // the rest comes with the next read
    }
    if (id != REC_STREAM_INDEX && m_dwPlayDuration) {
      // A time past the file's duration is damage (a bad length or a
      // misaligned parse): pacing would hold the play thread for it forever.
      DWORD t;
      memcpy(&t, buf + off + offsetof(REC_DATA_HEADER, dwTime), 4);
      if (t > m_dwPlayDuration) {
        LogPrint(3, "OrvRecRdr::HandleDt record time:%u beyond the duration:%u\n", (unsigned)t,
                 (unsigned)m_dwPlayDuration);
        *consumed = off;
        return FALSE;
      }
    }
    if (id == REC_STREAM_INDEX) {
      if (!AddIndexBlock(buf + off)) {
        *consumed = off;
        return FALSE;
      }
    } else {
      if (!Deliver(buf + off, recLen)) {
        *consumed = off;
        return FALSE;
      }
    }
    off += recLen;
  }
  *consumed = off;
  return TRUE;
}

BOOL OrvRecRdr::Deliver(const BYTE* rec, DWORD len) {
  XBuf* out = m_queue.GetFree(INFINITE);
  if (!out) return FALSE;
  if (!out->SetData(rec, len)) {
    m_queue.PutFree(out);
    return FALSE;
  }
  if (m_sink) {
    m_sink(*out, m_sinkContext);
    m_queue.PutFree(out);
  } else {
    m_queue.PutFilled(out);
  }
  return TRUE;
}

// ---- play thread ------------------------------------------------------------

DWORD WINAPI OrvRecRdr::PlayStart(LPVOID self) { return static_cast<OrvRecRdr*>(self)->ThrdPrc2(); }

// Whether a video record opens a picture that decodes on its own. Records
// of the video stream hold stream packets: byte 3 carries the packet's
// flags; a packet of the error-corrected kind marked first is a key frame,
// and a plain first piece is one when its MPEG-4 picture is intra coded
// (the picture start code 00 00 01 B6, coding type 0 in the next byte's top
// bits).
bool OrvRecRdr::IsKeyPicture(const REC_DATA_HEADER& head, const BYTE* p, DWORD n) {
  constexpr BYTE kFec = 0x01, kFirst = 0x02;
  if (head.wID != REC_STREAM_VIDEO || n < 6 || !(p[3] & kFirst)) return false;
  if (p[3] & kFec) return true;
  for (DWORD i = 6; i + 4 < n; ++i)
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] == 0xB6) return (p[i + 4] >> 6) == 0;
  return false;
}

// After a jump to time T: records before T, and after it those up to the
// first key picture when none came since the jump, go out without pacing
// (false once that is over, with pacing restarted from this record). A
// recording without video, or without a key picture within kKeyWait of T,
// paces from the first record at T.
bool OrvRecRdr::CatchingUp(const REC_DATA_HEADER& head, const BYTE* payload, DWORD n, DWORD now) {
  const DWORD target = m_dwCatchUp.load();
  if (target == kUnset) return false;
  const bool key = IsKeyPicture(head, payload, n);
  if (head.dwTime < target) {
    if (key) m_bKeySeen = true;
    return true;
  }
  if (!key && !m_bKeySeen && m_streams.count(REC_STREAM_VIDEO) && head.dwTime - target < kKeyWait) return true;
  m_dwCatchUp = kUnset;
  m_dwBaseTick = now;
  m_dwBaseTime = head.dwTime;
  return false;
}

DWORD OrvRecRdr::ThrdPrc2() {
  HANDLE waits[2] = {m_hPlayStop, m_hPlay};
  for (;;) {
    SetEvent(m_hPlayIdle);
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
    // Leaving idle and Pause's reset of play are ordered: a pause that finds
    // this thread idle returns while it holds no record (a record it took then
    // would miss a seek's flush and play, stale, after it); one that comes
    // later waits until this thread is idle again.
    {
      CCritScope lock(m_csPlay);
      if (!IsSet(m_hPlay)) continue;
      ResetEvent(m_hPlayIdle);
    }
    // A record, a pause or the end of the pass (reported only with a
    // callback) ends the wait; no poll wakes the thread while the read
    // thread catches up.
    XBuf* buf = m_queue.GetFilledUnless(m_hPauseAsked, INFINITE, m_callback ? m_hEof : nullptr);
    if (!buf) {
      if (IsSet(m_hPlayStop)) break;
      if (!m_callback || !IsSet(m_hEof)) continue;
      // End-of-file is set only after the pass's last record was queued:
      // look again, a record may have come with it.
      buf = m_queue.GetFilled(0);
      if (!buf) {
        ResetEvent(m_hPlayIdle);
        if (IsSet(m_hPlay)) {
          m_callback(m_user, 0, 0, nullptr, 0, 0);
          ResetEvent(m_hEof);
        }
        continue;
      }
    }
    ResetEvent(m_hPlayIdle);
    // A pause that found this thread idle must not see a record delivered after it returned.
    if (!IsSet(m_hPlay)) {
      m_queue.UngetFilled(buf);
      continue;
    }
    REC_DATA_HEADER head;
    memcpy(&head, buf->GetData(), sizeof(head));
    DWORD t = head.dwTime;
    DWORD now = GetTickCount();
    if (CatchingUp(head, buf->GetData() + REC_DATA_HEADER_SIZE, buf->GetLength() - REC_DATA_HEADER_SIZE, now)) {
      // Before the time asked for, or before its first whole picture: at once.
      if (m_callback)
        m_callback(m_user, head.wID, head.dwFlags, buf->GetData() + REC_DATA_HEADER_SIZE,
                   (DWORD)head.wLen - REC_DATA_HEADER_SIZE, t);
      m_queue.PutFree(buf);
      continue;
    }
    if (m_dwBaseTick == kUnset) m_dwBaseTick = now;
    if (m_dwBaseTime == kUnset) m_dwBaseTime = t;
    if (t == 0) {  // the start of the recording restarts the clock
      m_dwBaseTime = 0;
      m_dwBaseTick = now;
    }
    BOOL stopped = FALSE;
    // A record timed before the base is already due: its difference would wrap.
    const DWORD due = t >= m_dwBaseTime ? t - m_dwBaseTime : 0;
    // One wait for the rest of the record's time, not a wake-up every
    // millisecond; a stop ends it at once.
    for (;;) {
      const DWORD elapsed = GetTickCount() - m_dwBaseTick;
      if (elapsed >= due) break;
      if (WaitForSingleObject(m_hPlayStop, due - elapsed) == WAIT_OBJECT_0) {
        stopped = TRUE;
        break;
      }
    }
    if (!stopped && m_callback)
      m_callback(m_user, head.wID, head.dwFlags, buf->GetData() + REC_DATA_HEADER_SIZE,
                 (DWORD)head.wLen - REC_DATA_HEADER_SIZE, t);
    m_queue.PutFree(buf);
    if (t >= m_dwPlayDuration) LogPrint(1, "OrvRdr::ThrdPrc2 time:%d,playduration:%d\n", (int)t, (int)m_dwPlayDuration);
  }
  return 0;
}

// ---- control ------------------------------------------------------------------

BOOL OrvRecRdr::Play() {
  if (!EnsureThreads()) return FALSE;
  // While a pass read to its end has not been reported yet, its records are
  // still queued: reading again now would run the next pass into them.
  {
    CCritScope lock(m_csRun);
    if (!IsSet(m_hEof)) SetRun(TRUE);
  }
  if (!IsSet(m_hPlay)) {
    m_dwBaseTick = kUnset;
    m_dwBaseTime = kUnset;
    ResetEvent(m_hPauseAsked);
    SetEvent(m_hPlay);
  }
  return TRUE;
}

BOOL OrvRecRdr::Pause() {
  {
    CCritScope lock(m_csPlay);
    ResetEvent(m_hPlay);
    SetEvent(m_hPauseAsked);
  }
  HANDLE waits[2] = {m_hPlayIdle, m_hPlayStop};
  WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  return TRUE;
}

BOOL OrvRecRdr::Seek(DWORD t) {
  LogPrint(1, "Seek YYYYYYYYYYYYYYYYYYYYYYYtime:%d\n", (int)t);
  Pause();
  return SkTm(t);
}

BOOL OrvRecRdr::Stop() {
  Pause();
  return SkTm(0);
}

BOOL OrvRecRdr::SkTm(DWORD t) {
  {
    CCritScope lock(m_csRun);
    SetRun(FALSE);
  }
  ReturnFilled();
  if (m_hReadThread) {  // without a read thread nobody reads now
    HANDLE waits[2] = {m_hReadIdle, m_hReadStop};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  }
  ReturnFilled();
  ResetEvent(m_hEof);  // the records of the pass are gone, and the position moves
  if (!SkPosInPlayIndex(t)) {
    LogPrint(3, "XRecFileReader::SeekTime 4\n");
    // Reading stays stopped; a later Play starts from the beginning.
    m_dwKept = 0;
    m_file.SeekFile(DataStart());
    return FALSE;
  }
  m_dwKept = 0;
  // The play thread is idle (Pause waited for it): what it delivers next is
  // caught up to t.
  m_dwCatchUp = t ? t : kUnset;
  m_bKeySeen = false;
  {
    CCritScope lock(m_csRun);
    SetRun(TRUE);
  }
  LogPrint(1, "OrvRecRdr::SkTm 6,playtime:%d,pos:%d\n", (int)t, (int)m_dwLastSeekPos);
  return TRUE;
}

// Reading starts at the last entry timed at or before t: every record from
// t on is read, and those before it go out without pacing (CatchUp).
BOOL OrvRecRdr::SkPosInPlayIndex(DWORD t) {
  DWORD pos = DataStart();
  if (t != 0) {
    if (!LoadIndexForTime(t)) return FALSE;
    // The latest such entry; of entries with one time, the lowest number.
    bool found = false;
    DWORD bestTime = 0;
    {
      CCritScope lock(m_csIndex);
      for (const REC_INDEX_ENTRY& e : m_entries) {
        if (e.dwTime > t || (found && e.dwTime <= bestTime)) continue;
        if (e.dwPos < DataStart() || e.dwPos > m_dwFileSize) {
          LogPrint(3, "OrvRecRdr::SkPosInPlayIndex entry position %u outside the data\n", (unsigned)e.dwPos);
          continue;
        }
        found = true;
        bestTime = e.dwTime;
        pos = e.dwPos;
      }
    }
  }
  if (!m_file.SeekFile(pos)) return FALSE;
  m_dwLastSeekPos = pos;
  return TRUE;
}

BOOL OrvRecRdr::LoadIndexForTime(DWORD t) {
  {
    CCritScope lock(m_csIndex);
    for (const auto& kv : m_blocks)
      if (kv.second.dwStart <= t && t <= kv.second.dwEnd) return TRUE;
  }
  if (m_dwFileSize == 0) return FALSE;
  // Every block takes 24,000 bytes of the file, so a longer walk is a loop.
  DWORD maxSteps = m_dwFileSize / REC_INDEX_BLOCK_SIZE + 1;
  DWORD pos = m_dwChainStart;
  for (DWORD step = 0; step < maxSteps; ++step) {
    REC_INDEX_HEADER hdr;
    if (!m_file.SeekFile(pos) || !ReadAll(&hdr, sizeof(hdr))) return FALSE;
    if (hdr.dwStart <= t && t <= hdr.dwEnd) {
      if (!m_file.SeekFile(pos) || !ReadAll(&m_indexBlock, sizeof(m_indexBlock))) return FALSE;
      if (m_indexBlock.hdr.dwLen != REC_INDEX_BLOCK_SIZE) return FALSE;
      return AddIndexBlock(reinterpret_cast<const BYTE*>(&m_indexBlock));
    }
    if (hdr.dwNext == 0) return FALSE;
    if (hdr.dwNext < m_dwP1 || hdr.dwNext > m_dwFileSize) return FALSE;
    pos = hdr.dwNext;
  }
  LogPrint(3, "OrvRecRdr::LoadIndexForTime index chain loops, time:%d\n", (int)t);
  return FALSE;
}

void OrvRecRdr::Close() {
  // The queue stops first, so neither thread waits out a poll or a buffer.
  m_queue.Stop();
  if (m_hPlayThread) {
    SetEvent(m_hPlayStop);
    WaitForSingleObject(m_hPlayThread, INFINITE);
    CloseHandle(m_hPlayThread);
    m_hPlayThread = nullptr;
  }
  if (m_hReadThread) {
    SetEvent(m_hReadStop);
    WaitForSingleObject(m_hReadThread, INFINITE);
    CloseHandle(m_hReadThread);
    m_hReadThread = nullptr;
  }
  m_file.Close();
  CCritScope lock(m_csIndex);
  m_streams.clear();
  m_entries.clear();
  m_blocks.clear();
}

}  // namespace tapeplay
