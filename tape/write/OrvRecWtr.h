// The object behind a tapewrite handle: a queue of 100 record buffers filled
// by the callers' threads and one writer thread that does all file work
// after the set-up calls and keeps the per-second seek index.
#pragma once

#include <atomic>

#include "../XBufQueue.h"
#include "OrvRec.h"

namespace tapewrite {

class OrvRecWtr {
 public:
  static constexpr DWORD kBufCount = 100;
  // Each buffer holds a whole record: its 12-byte head (stream id and flags
  // set by the caller, length and time by the writer thread), then the
  // payload, so the record goes to the file in one write.
  static constexpr DWORD kItemHead = REC_DATA_HEADER_SIZE;
  static constexpr DWORD kBufSize = REC_MAX_RECORD;

  OrvRecWtr();
  ~OrvRecWtr();

  static OrvRecWtr* Create(const char* path);
  int Write(WORD id, DWORD flags, const void* data, WORD len);
  // Stops accepting records, lets the writer thread store everything queued,
  // then ends the thread and closes the file.
  void Close();

  OrvRec& Rec() { return m_rec; }
  XBufQueue& Queue() { return m_queue; }
  // Records taken off the queue by the writer thread so far.
  DWORD Taken() const { return m_dwTaken.load(); }
  // Idle passes of the writer thread (a wait ended with nothing queued).
  DWORD IdleTicks() const { return m_dwIdleTicks.load(); }

 private:
  static DWORD WINAPI ThreadStart(LPVOID self);
  DWORD ThreadProc();
  void WriteItem(XBuf* buf);
  BOOL StartThread();

  XBufQueue m_queue;
  OrvRec m_rec;
  HANDLE m_hThread = nullptr;
  DWORD m_dwThreadId = 0;
  HANDLE m_hStop = nullptr;
  std::atomic<BOOL> m_bClosing{FALSE};
  std::atomic<int> m_nInWrite{0};
  std::atomic<DWORD> m_dwTaken{0};
  std::atomic<DWORD> m_dwIdleTicks{0};
  static constexpr DWORD kFreeGroup = 16;
  XBuf* m_toFree[kFreeGroup] = {};  // stored, not yet returned (writer thread)
  DWORD m_nToFree = 0;
  DWORD m_dwClockStart = OrvRec::kUnset;
  DWORD m_dwLastSecond = 0;
};

}  // namespace tapewrite
