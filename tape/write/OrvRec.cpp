#include "OrvRec.h"

#include <cstring>
#include <ctime>

#include "../Log.h"
#include "platform_internal.h"

using tape::LogPrint;

namespace tapewrite {

namespace {
void CopyText(char* dst, const char* src, size_t size) {
  size_t n = velmora::AcpFit(src, strnlen(src, size), size - 1);  // cut on a whole character
  memcpy(dst, src, n);
  memset(dst + n, 0, size - n);
}
}  // namespace

OrvRec::OrvRec() {
  memset(&m_header, 0, sizeof(m_header));
  memset(&m_block, 0, sizeof(m_block));
}

OrvRec::~OrvRec() {
  FlushLocked();
  XFile::Close();
}

BOOL OrvRec::Open(const char* path) {
  {
    CCritScope lock(m_cs);
    m_dwDataPos = 0;
    m_bDataBegun = FALSE;
    m_dwEntryNo = 0;
    m_dwBlockPos = 0;
    m_wFlushedLen = m_wUsedLen = 0;
    m_bSecondZeroDone = FALSE;
    m_bLimitReached = FALSE;
    m_out.clear();
    memset(&m_header, 0, sizeof(m_header));
    m_streams.clear();
  }
  if (!XFile::Open(path, TRUE)) return FALSE;
  REC_FILE_INFO info;
  memset(&info, 0, sizeof(info));
  if (!SetFile(&info)) return FALSE;
  REC_STREAM_TYPE index;
  memset(&index, 0, sizeof(index));
  index.wID = REC_STREAM_INDEX;
  strcpy(index.szDesc, "file index");
  if (!AStreTp(&index)) return FALSE;
  CCritScope lock(m_cs);
  m_dwFirstTick = m_dwLastTick = m_dwPrevEntryTick = kUnset;
  m_dwEntryTick = GetTickCount();
  return TRUE;
}

BOOL OrvRec::WriteAll(const void* data, DWORD len) {
  DWORD done = 0;
  return Write(data, len, &done) && done == len;
}

BOOL OrvRec::WriteAt(DWORD pos, const void* data, DWORD len) {
  return FlushLocked() && SeekFile(pos) && WriteAll(data, len);
}

BOOL OrvRec::AppendRecord(const void* a, DWORD na, const void* b, DWORD nb) {
  if (m_out.size() + na + nb > kOutBuffer && !FlushLocked()) return FALSE;
  if (m_out.empty()) {
    m_out.reserve(kOutBuffer);
    m_dwOutStart = m_dwDataPos;
  }
  m_out.insert(m_out.end(), static_cast<const BYTE*>(a), static_cast<const BYTE*>(a) + na);
  if (nb) m_out.insert(m_out.end(), static_cast<const BYTE*>(b), static_cast<const BYTE*>(b) + nb);
  return TRUE;
}

BOOL OrvRec::FlushLocked() {
  if (m_out.empty()) return TRUE;
  BOOL ok = IsOpen() && WriteAll(m_out.data(), (DWORD)m_out.size());
  m_out.clear();
  if (ok) return TRUE;
  // Take back the gathered records: the file ends where they began, and a
  // stream whose start record was among them waits for a new one.
  if (IsOpen() && SeekFile(m_dwOutStart)) SetEndOfFile(m_hFile);
  m_dwDataPos = m_dwOutStart;
  for (auto& s : m_streams)
    if (s.second >= m_dwOutStart) s.second = 0;
  return FALSE;
}

BOOL OrvRec::FlushRecords() {
  CCritScope lock(m_cs);
  return FlushLocked();
}

BOOL OrvRec::SetFile(const REC_FILE_INFO* info) {
  if (!info) return FALSE;
  CCritScope lock(m_cs);
  if (!IsOpen()) return FALSE;
  m_header.dwFirstIndexPos = REC_HEADER_SIZE;
  m_header.dwWord0 = info->dwWord0;
  for (int i = 0; i < 4; ++i) CopyText(m_header.szText[i], info->szText[i], sizeof(m_header.szText[i]));
  m_header.ConfID = info->ConfID;
  CopyText(m_header.ConfName, info->ConfName, sizeof(m_header.ConfName));
  m_header.dwLastWord = info->dwLastWord;
  if (m_header.lCreateTime == 0) m_header.lCreateTime = (LONG)time(nullptr);
  REC_FILE_HEADER out = m_header;
  BOOL begun = m_bDataBegun.load();
  if (begun) {
    // Once data has begun, word 0 must keep pointing at the first index
    // block and the duration must stay, or a reader loses the index.
    out.dwFirstIndexPos = RecFirstIndexPos(StreamCount());
    out.dwPlayDuration = m_dwFirstTick == kUnset ? 0 : m_dwLastTick - m_dwFirstTick;
  }
  BOOL ok = WriteAt(0, &out, sizeof(out));
  if (begun) SeekFile(m_dwDataPos);
  return ok;
}

BOOL OrvRec::AStreTp(const REC_STREAM_TYPE* type) {
  if (!type) return FALSE;
  CCritScope lock(m_cs);
  WORD id = type->wID;
  if (m_bDataBegun.load() || !IsOpen()) return FALSE;
  if (id != REC_STREAM_INDEX && m_streams.count(id)) return FALSE;
  // A reader accepts at most 51 recorded streams; more would make the file unreadable.
  if (id != REC_STREAM_INDEX && StreamCount() >= REC_MAX_STREAMS) {
    LogPrint(3, "OrvRec::AStreTp strmID:%d refused, %d streams already\n", id, (int)StreamCount());
    return FALSE;
  }
  DWORD pos = id == REC_STREAM_INDEX ? REC_HEADER_SIZE : RecFirstIndexPos(StreamCount());
  REC_STREAM_ENTRY entry;
  memset(&entry, 0, sizeof(entry));
  entry.dwLen = REC_STREAM_ENTRY_SIZE;
  entry.wID = id;
  CopyText(entry.szDesc, type->szDesc, sizeof(entry.szDesc));
  if (!WriteAt(pos, &entry, sizeof(entry))) return FALSE;
  LogPrint(1, "OrvRec::AStreTp strmID:%d,desc:%s,pos:%d,Len:%d\n", id, entry.szDesc, (int)pos, (int)sizeof(entry));
  if (id != REC_STREAM_INDEX) m_streams[id] = 0;
  return TRUE;
}

BOOL OrvRec::HandleFirstIndexBlock() {
  DWORD p1 = RecFirstIndexPos(StreamCount());
  LogPrint(1, "OrvRec::HandleFirstIndexBlock 1 Pos:%d\n", (int)p1);
  if (p1 + REC_INDEX_BLOCK_SIZE > m_dwSizeLimit) {
    StopAtLimit("first index block");
    return FALSE;
  }
  memset(&m_block, 0, sizeof(m_block));
  m_block.hdr.wID = REC_STREAM_INDEX;
  m_block.hdr.dwLen = REC_INDEX_BLOCK_SIZE;
  m_wFlushedLen = m_wUsedLen = REC_INDEX_HEADER_SIZE;
  if (!WriteAt(p1, &m_block, sizeof(m_block))) return FALSE;
  m_dwBlockPos = p1;
  m_dwDataPos = p1 + REC_INDEX_BLOCK_SIZE;
  LogPrint(1, "OrvRec::HandleFirstIndexBlock 2 Pos:%d,writeLen:%d\n", (int)p1, (int)sizeof(m_block));
  return TRUE;
}

BOOL OrvRec::WrtDt(WORD id, DWORD flags, const BYTE* data, DWORD len) {
  CCritScope lock(m_cs);
  return StoreRecord(id, flags, data, len, nullptr);
}

BOOL OrvRec::WrtRecAndTick(BYTE* rec, DWORD len, DWORD clockStart, DWORD* lastSecond, BOOL flush) {
  REC_DATA_HEADER head;
  memcpy(&head, rec, sizeof(head));
  CCritScope lock(m_cs);
  BOOL ok = StoreRecord(head.wID, head.dwFlags, rec + sizeof(head), len, rec);
  TickLocked(clockStart, lastSecond);
  if (flush && !FlushLocked()) ok = FALSE;
  return ok;
}

BOOL OrvRec::StoreRecord(WORD id, DWORD flags, const BYTE* data, DWORD len, BYTE* rec) {
  if (m_bLimitReached || !IsOpen()) return FALSE;
  if (len > REC_MAX_PAYLOAD || (len && !data)) return FALSE;
  if (!m_bDataBegun.load()) {
    DWORD p1 = RecFirstIndexPos(StreamCount());
    if (!WriteAt(0, &p1, sizeof(p1))) return FALSE;
    m_bDataBegun = TRUE;
  }
  if (m_dwBlockPos == 0 && !HandleFirstIndexBlock()) return FALSE;

  auto it = m_streams.find(id);
  if (it == m_streams.end()) return FALSE;
  BOOL start = (flags & REC_FLAG_START) != 0;
  if (!start && it->second == 0) return FALSE;  // stored only from the stream's first start record on
  DWORD recLen = len + REC_DATA_HEADER_SIZE;
  if ((ULONGLONG)m_dwDataPos + recLen > m_dwSizeLimit) {
    StopAtLimit("data record");
    return FALSE;
  }
  DWORD now = GetTickCount();
  m_dwLastTick = now;
  if (m_dwFirstTick == kUnset) m_dwFirstTick = now;
  REC_DATA_HEADER head;
  head.wID = id;
  head.wLen = (WORD)recLen;
  head.dwFlags = flags;
  head.dwTime = now - m_dwFirstTick;
  LogPrint(1, "Wrt Dt time:%d\n", (int)head.dwTime);
  BOOL written;
  if (rec) {
    memcpy(rec, &head, sizeof(head));
    written = AppendRecord(rec, recLen, nullptr, 0);
  } else {
    written = AppendRecord(&head, sizeof(head), data, len);
  }
  if (!written) {
    // Take back a partly written record so the next one lands where the index expects it.
    if (SeekFile(m_dwDataPos)) SetEndOfFile(m_hFile);
    return FALSE;
  }
  if (start) it->second = m_dwDataPos;
  m_dwDataPos += recLen;
  return TRUE;
}

void OrvRec::WrtSekPs(DWORD clockStart, DWORD* lastSecond) {
  CCritScope lock(m_cs);
  FlushLocked();
  TickLocked(clockStart, lastSecond);
}

void OrvRec::TickLocked(DWORD clockStart, DWORD* lastSecond) {
  // No entry before the first record is stored: its times would have no origin.
  if (clockStart == kUnset || m_dwFirstTick == kUnset || m_dwBlockPos == 0 || m_bLimitReached || !IsOpen()) return;
  DWORD now = GetTickCount();
  DWORD s = (now - clockStart) / 1000;
  if (s > *lastSecond || (s == 0 && !m_bSecondZeroDone)) {
    LogPrint(1, "OrvRec::WrtSekPs NowTime:%d,LastTime:%d,interval:%d,Second:%d,LastSecond:%d\n", (int)now,
             (int)clockStart, (int)(now - clockStart), (int)s, (int)*lastSecond);
    m_bSecondZeroDone = TRUE;
    *lastSecond = s;
    HandleSeekPos(FALSE);
  }
}

void OrvRec::HandleSeekPos(BOOL closing) {
  FlushLocked();
  m_dwEntryTick = GetTickCount();
  if (m_dwPrevEntryTick == kUnset) m_dwPrevEntryTick = m_dwEntryTick;
  if ((DWORD)m_wUsedLen + REC_INDEX_ENTRY_SIZE > REC_INDEX_BLOCK_SIZE) {
    // The block is full and no next block could be started: no room for the entry.
    LogPrint(3, "OrvRec::HandleSeekPos no room for entry %d\n", (int)(m_dwEntryNo + 1));
    if (closing) HandleWrtSekPsToFile(m_dwEntryTick, TRUE);
    return;
  }
  ++m_dwEntryNo;
  REC_INDEX_ENTRY entry;
  entry.dwNo = m_dwEntryNo;
  entry.dwPrevTime = m_dwPrevEntryTick - m_dwFirstTick;
  entry.dwTime = m_dwEntryTick - m_dwFirstTick;
  entry.dwPos = m_dwDataPos;
  memcpy(reinterpret_cast<BYTE*>(&m_block) + m_wUsedLen, &entry, sizeof(entry));
  m_dwPrevEntryTick = m_dwEntryTick;
  LogPrint(1, "OrvRec::HandleSeekPos index:%d,time:%d,%d\n", (int)entry.dwNo, (int)entry.dwPrevTime,
           (int)entry.dwTime);
  m_wUsedLen += REC_INDEX_ENTRY_SIZE;
  m_block.hdr.wCount++;
  m_block.hdr.dwEnd = entry.dwTime;
  HandleWrtSekPsToFile(m_dwEntryTick, closing);
}

void OrvRec::HandleWrtSekPsToFile(DWORD now, BOOL closing) {
  BOOL blockFull = (DWORD)m_wUsedLen + REC_INDEX_ENTRY_SIZE > REC_INDEX_BLOCK_SIZE;
  // Every entry goes to the file with the block header and the play length,
  // so a killed writer leaves a file indexed up to its last second.
  BOOL ok = TRUE;
  DWORD duration = m_dwFirstTick == kUnset ? 0 : m_dwLastTick - m_dwFirstTick;
  if (ok && (ok = WriteAt(4, &duration, sizeof(duration))))
    LogPrint(1, "OrvRec::HandleWrtSekPsToFile Write PlayDuration:%d Pos:%d,WriteLen:%d\n", (int)duration, 4, 4);
  if (ok && (ok = WriteAt(m_dwBlockPos, &m_block.hdr, REC_INDEX_HEADER_SIZE)))
    LogPrint(1, "OrvRec::HandleWrtSekPsToFile 2 Pos:%d,Len:%d\n", (int)m_dwBlockPos, (int)REC_INDEX_HEADER_SIZE);
  if (ok && m_wUsedLen > m_wFlushedLen) {
    DWORD n = m_wUsedLen - m_wFlushedLen;
    if ((ok = WriteAt(m_dwBlockPos + m_wFlushedLen, reinterpret_cast<BYTE*>(&m_block) + m_wFlushedLen, n))) {
      LogPrint(1, "OrvRec::HandleWrtSekPsToFile 3 Pos:%d,Len:%d\n", (int)(m_dwBlockPos + m_wFlushedLen), (int)n);
      m_wFlushedLen = m_wUsedLen;
    }
  }
  SeekFile(m_dwDataPos);  // back to the end of the file
  if (!ok || !blockFull || closing) return;

  // The block is full: chain a new one at the end of the file.
  if ((ULONGLONG)m_dwDataPos + REC_INDEX_BLOCK_SIZE > m_dwSizeLimit) {
    StopAtLimit("index block");
    return;
  }
  DWORD newPos = m_dwDataPos;
  static REC_INDEX_BLOCK zero;  // all zero but the header written below
  REC_INDEX_HEADER newHdr;
  memset(&newHdr, 0, sizeof(newHdr));
  newHdr.wID = REC_STREAM_INDEX;
  newHdr.dwLen = REC_INDEX_BLOCK_SIZE;
  newHdr.dwStart = newHdr.dwEnd = now - m_dwFirstTick;
  // The new block goes to disk before the old one points at it.
  if (!WriteAt(newPos, &newHdr, sizeof(newHdr)) ||
      !WriteAll(reinterpret_cast<const BYTE*>(&zero) + REC_INDEX_HEADER_SIZE, REC_INDEX_BLOCK_SIZE - REC_INDEX_HEADER_SIZE)) {
    if (SeekFile(m_dwDataPos)) SetEndOfFile(m_hFile);
    return;
  }
  m_block.hdr.dwNext = newPos;
  if (WriteAt(m_dwBlockPos, &m_block.hdr, REC_INDEX_HEADER_SIZE))
    LogPrint(1, "OrvRec::HandleWrtSekPsToFile 4 Pos:%d,Len:%d\n", (int)m_dwBlockPos, (int)REC_INDEX_HEADER_SIZE);
  m_dwDataPos = newPos + REC_INDEX_BLOCK_SIZE;
  if (SeekFile(m_dwDataPos)) LogPrint(1, "OrvRec::HandleWrtSekPsToFile 5 Pos:%d\n", (int)m_dwDataPos);
  memset(&m_block, 0, sizeof(m_block));
  m_block.hdr = newHdr;
  m_dwBlockPos = newPos;
  m_wFlushedLen = m_wUsedLen = REC_INDEX_HEADER_SIZE;
  LogPrint(1, "OrvRec::HandleWrtSekPsToFile 6 Pos:%d,Len:%d\n", (int)newPos, (int)REC_INDEX_BLOCK_SIZE);
}

void OrvRec::StopAtLimit(const char* what) {
  if (m_bLimitReached) return;
  m_bLimitReached = TRUE;
  LogPrint(3, "OrvRec::StopAtLimit the next %s would take the file past %u bytes at Pos:%u; recording stops\n", what,
           (unsigned)m_dwSizeLimit, (unsigned)m_dwDataPos);
  // Close the file as Close would, so index and duration stay consistent.
  if (m_dwBlockPos != 0 && m_dwFirstTick != kUnset) HandleSeekPos(TRUE);
  FlushLocked();
  XFile::Close();
}

void OrvRec::Close() {
  CCritScope lock(m_cs);
  if (IsOpen() && m_dwBlockPos != 0 && m_dwFirstTick != kUnset) HandleSeekPos(TRUE);
  FlushLocked();
  XFile::Close();
  m_streams.clear();
}

}  // namespace tapewrite
