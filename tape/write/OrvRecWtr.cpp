#include "OrvRecWtr.h"

#include <cstddef>
#include <cstring>
#include <thread>

#include "../Log.h"

namespace tapewrite {

OrvRecWtr::OrvRecWtr() : m_queue(kBufCount, kBufSize) { m_hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr); }

OrvRecWtr::~OrvRecWtr() {
  if (m_hThread) {
    SetEvent(m_hStop);
    m_queue.Stop();
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
  }
  if (m_hStop) CloseHandle(m_hStop);
}

OrvRecWtr* OrvRecWtr::Create(const char* path) {
  tape::OpenLibraryLog("GRecWriter.log");
  // A line per record: the file side is gathered into large writes.
  tape::TheLog().SetFileBuffered(TRUE);
  OrvRecWtr* w = new OrvRecWtr();
  if (!path || !w->m_rec.Open(path) || !w->StartThread()) {
    w->Close();
    delete w;
    return nullptr;
  }
  return w;
}

BOOL OrvRecWtr::StartThread() {
  m_hThread = CreateThread(nullptr, 0, &OrvRecWtr::ThreadStart, this, 0, &m_dwThreadId);
  return m_hThread != nullptr;
}

int OrvRecWtr::Write(WORD id, DWORD flags, const void* data, WORD len) {
  if (len > REC_MAX_PAYLOAD || (len && !data)) return 0;
  // Counted before the closing test, so Close can wait for writers in flight.
  m_nInWrite.fetch_add(1);
  int result = 0;
  if (!m_bClosing.load()) {
    XBuf* buf = m_queue.GetFree(INFINITE);
    if (buf) {
      BYTE* p = buf->GetData();
      memcpy(p + offsetof(REC_DATA_HEADER, wID), &id, 2);
      memcpy(p + offsetof(REC_DATA_HEADER, dwFlags), &flags, 4);
      if (len) memcpy(p + kItemHead, data, len);
      buf->SetLength(len + kItemHead);
      m_queue.PutFilled(buf);
      result = len;
    }
  }
  m_nInWrite.fetch_sub(1);
  return result;
}

void OrvRecWtr::WriteItem(XBuf* buf) {
  if (m_dwClockStart == OrvRec::kUnset) m_dwClockStart = GetTickCount();
  // The record and the index tick that follows it under one lock; records
  // gather while more are queued and go to the file when the queue is empty.
  // Buffers go back in groups, so a caller waiting for one is woken once
  // per group rather than once per record.
  BOOL last = m_queue.FilledCount() == 0;
  m_rec.WrtRecAndTick(buf->GetData(), buf->GetLength() - kItemHead, m_dwClockStart, &m_dwLastSecond, last);
  m_toFree[m_nToFree++] = buf;
  if (last || m_nToFree == kFreeGroup) {
    m_queue.PutFreeMany(m_toFree, m_nToFree);
    m_nToFree = 0;
  }
  m_dwTaken.fetch_add(1);
}

DWORD WINAPI OrvRecWtr::ThreadStart(LPVOID self) { return static_cast<OrvRecWtr*>(self)->ThreadProc(); }

DWORD OrvRecWtr::ThreadProc() {
  for (;;) {
    XBuf* buf = m_queue.GetFilled(1);
    if (buf) {
      WriteItem(buf);
      continue;
    }
    if (WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0) {
      // Store what was queued before the close, then end.
      while ((buf = m_queue.DrainFilled()) != nullptr) WriteItem(buf);
      return 0;
    }
    m_rec.WrtSekPs(m_dwClockStart, &m_dwLastSecond);
    tape::TheLog().Flush();  // idle: what the log holds goes to its file
    m_dwIdleTicks.fetch_add(1);
  }
}

void OrvRecWtr::Close() {
  m_bClosing = TRUE;
  m_queue.Stop();  // frees callers waiting for a buffer; they return 0
  while (m_nInWrite.load() != 0) std::this_thread::yield();
  SetEvent(m_hStop);
  if (m_hThread) {
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  m_rec.Close();
  tape::TheLog().Flush();
}

}  // namespace tapewrite
