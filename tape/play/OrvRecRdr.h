// The object behind a tapeplay handle. The read thread parses the file ahead
// into a pool of 50 record buffers (its only back-pressure); the play thread
// paces them out to the callback. Events order everything else:
//   run        the read thread may read (cleared by a jump and at the end of a pass)
//   read-idle  set while the read thread waits
//   play       the play thread may deliver
//   play-idle  set while the play thread waits (between records)
//   end-of-file set when a pass has been read to its end
#pragma once

#include <atomic>
#include <map>
#include <vector>

#include "../RecFormat.h"
#include "../XBufQueue.h"
#include "../XFile.h"
#include "critsec.h"
#include "tapeplay.h"

namespace tapeplay {

class OrvRecRdr {
 public:
  static constexpr DWORD kBufCount = 50;
  static constexpr DWORD kBufSize = 8300;
  static constexpr DWORD kReadWindow = 32000;
  static constexpr DWORD kUnset = 0xFFFFFFFFu;
  // How far past a jump's time the play thread goes without pacing while it
  // waits for a key picture.
  static constexpr DWORD kKeyWait = 3000;

  // Header check results (0 = accepted).
  enum { HDR_OK = 0, HDR_SEEK = 1, HDR_SHORT_WORD0 = 2, HDR_WORD0_TOO_BIG = 3, HDR_SHORT_TABLE = 4,
         HDR_WORD0_TOO_SMALL = 5, HDR_TABLE_NOT_ENTRIES = 6, HDR_SHORT_INDEX = 7, HDR_BAD_INDEX = 8,
         HDR_BAD_CHAIN = 9, HDR_NO_FILE = 100 };

  OrvRecRdr(RecReadCallback callback, DWORD_PTR user);
  ~OrvRecRdr();

  // Opens and checks; null on failure, with the header check's code in
  // *code when given. Both threads start with the first Play.
  static OrvRecRdr* Open(const char* path, RecReadCallback callback, DWORD_PTR user, int* code = nullptr);
  // Opens and checks only (no threads): the read path can then be driven by hand.
  int OpenFile(const char* path);
  BOOL StartThreads(BOOL withPlayThread = TRUE);
  // Reads one pass on the calling thread, from the current position to the
  // end of the file or the first damaged record, as the read thread does,
  // giving each record's buffer to `sink` in place of the play queue; the
  // buffer goes back to the pool when `sink` returns. For a reader opened with
  // OpenFile and no threads (Seek then moves the position for the next pass);
  // FALSE when threads run.
  using RecordSink = void (*)(const XBuf& record, void* context);
  BOOL ReadPass(RecordSink sink, void* context);
  void Close();

  BOOL Play();
  BOOL Pause();
  BOOL Seek(DWORD t);
  BOOL Stop();

  DWORD Duration() const { return m_dwPlayDuration; }
  void GetFileInfo(REC_FILE_INFO* info) const;
  WORD StreamCount() const { return (WORD)m_streams.size(); }
  BOOL GetStream(WORD id, REC_STREAM_TYPE* type) const;

  DWORD DataStart() const { return m_dwP1 + REC_INDEX_BLOCK_SIZE; }
  // Whether the open walked the records after the index (the writer was not closed).
  BOOL TailWalked() const { return m_bTailWalked; }
  DWORD LastSeekPos() const { return m_dwLastSeekPos; }
  size_t LoadedEntries();
  size_t LoadedBlocks();
  XBufQueue& Queue() { return m_queue; }
  // Signalled at the end of each pass (also after a damaged record ends it).
  HANDLE EofEvent() const { return m_hEof; }
  HANDLE ReadIdleEvent() const { return m_hReadIdle; }
  HANDLE PlayIdleEvent() const { return m_hPlayIdle; }
  HANDLE PlayEvent() const { return m_hPlay; }
  // The pacing base of the current run (tick of its first record, and that record's time).
  DWORD BaseTick() const { return m_dwBaseTick.load(); }
  DWORD BaseTime() const { return m_dwBaseTime.load(); }

 private:
  int ReadHeader();
  // For a file whose writer did not close it: loads the index chain, walks
  // the records after the last indexed position and takes the last whole
  // record's time as the play length.
  void WalkTail();
  DWORD LastIndexedPos();
  void ReadWindow();
  BOOL HandleDt(const BYTE* buf, DWORD len, DWORD* consumed);
  BOOL Deliver(const BYTE* rec, DWORD len);
  BOOL AddIndexBlock(const BYTE* block);
  void MergeEntries(const BYTE* raw, DWORD count);  // index lock held
  BOOL SkTm(DWORD t);
  BOOL SkPosInPlayIndex(DWORD t);
  BOOL LoadIndexForTime(DWORD t);
  void ReturnFilled();
  void SetRun(BOOL on);  // the run event and its mirror together
  void EndPass();
  static DWORD WINAPI ReadStart(LPVOID self);
  static DWORD WINAPI PlayStart(LPVOID self);
  DWORD ThrdPrc();
  DWORD ThrdPrc2();
  BOOL ReadAll(void* buf, DWORD n);
  // Reads until n bytes are in or the file ends; how many came.
  DWORD ReadUpTo(BYTE* buf, DWORD n);
  BOOL EnsureThreads();
  static bool IsKeyPicture(const REC_DATA_HEADER& head, const BYTE* payload, DWORD n);
  bool CatchingUp(const REC_DATA_HEADER& head, const BYTE* payload, DWORD n, DWORD now);

  XBufQueue m_queue;
  HANDLE m_hReadThread = nullptr;
  BOOL m_bThreads = FALSE;  // set before the threads start, never cleared: only callers read it
  BOOL m_bLazyThreads = FALSE;  // opened by Open: the threads start with the first Play
  DWORD m_dwReadThreadId = 0;
  XFile m_file;
  DWORD m_dwPlayDuration = 0;
  DWORD m_dwKept = 0;
  HANDLE m_hEof = nullptr;
  REC_FILE_HEADER m_header;
  std::map<WORD, REC_STREAM_ENTRY> m_streams;
  std::vector<BYTE> m_readBuf;
  DWORD m_dwLastSeekPos = 0;
  REC_INDEX_BLOCK m_indexBlock;
  CCritSection m_csIndex;
  CCritSection m_csRun;  // end of a pass against Play: end-of-file and run change together
  std::vector<REC_INDEX_ENTRY> m_entries;  // by number, each number once
  std::map<DWORD, REC_INDEX_HEADER> m_blocks;
  HANDLE m_hRun = nullptr;
  // Mirrors run for the check before each record: a kernel wait there costs
  // more than parsing the record. Waits still use the event.
  std::atomic<bool> m_bRun{true};
  HANDLE m_hReadIdle = nullptr;
  HANDLE m_hReadStop = nullptr;
  DWORD m_dwFileSize = 0;
  DWORD m_dwP1 = 0;
  DWORD m_dwChainStart = 0;
  BOOL m_bTailWalked = FALSE;
  HANDLE m_hPlayThread = nullptr;
  DWORD m_dwPlayThreadId = 0;
  RecReadCallback m_callback;
  DWORD_PTR m_user;
  HANDLE m_hPlayStop = nullptr;
  std::atomic<DWORD> m_dwBaseTick{kUnset};
  std::atomic<DWORD> m_dwBaseTime{kUnset};
  // After a jump: the time asked for, until the play thread has caught up
  // with it (kUnset: pacing as usual). Set while the play thread is idle.
  std::atomic<DWORD> m_dwCatchUp{kUnset};
  std::atomic<bool> m_bKeySeen{false};  // a key picture went out since the jump
  HANDLE m_hPlay = nullptr;
  HANDLE m_hPlayIdle = nullptr;
  HANDLE m_hPauseAsked = nullptr;  // set by Pause, cleared by Play: ends the play thread's wait for a record
  CCritSection m_csPlay;           // Pause's reset of play against the play thread leaving idle
  RecordSink m_sink = nullptr;  // set only while ReadPass runs
  void* m_sinkContext = nullptr;
};

}  // namespace tapeplay
