#include "XBufQueue.h"

XBufQueue::XBufQueue(DWORD count, DWORD size) : m_dwCount(count), m_dwSize(size) {
  InitializeCriticalSection(&m_csFilled);
  InitializeCriticalSection(&m_csFree);
  LONG maxCount = count > 0 ? (LONG)count : 1;
  m_hFilledSem = CreateSemaphoreA(nullptr, 0, maxCount, nullptr);
  m_hFreeSem = CreateSemaphoreA(nullptr, (LONG)count, maxCount, nullptr);
  m_hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_all.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    XBuf* buf = new XBuf(size);
    m_all.push_back(buf);
    m_free.push_back(buf);
  }
}

XBufQueue::~XBufQueue() {
  if (m_hStop) SetEvent(m_hStop);
  m_filled.clear();
  m_free.clear();
  for (XBuf* buf : m_all) delete buf;
  m_all.clear();
  if (m_hFilledSem) CloseHandle(m_hFilledSem);
  if (m_hFreeSem) CloseHandle(m_hFreeSem);
  if (m_hStop) CloseHandle(m_hStop);
  DeleteCriticalSection(&m_csFilled);
  DeleteCriticalSection(&m_csFree);
}

XBuf* XBufQueue::Take(HANDLE sem, std::deque<XBuf*>& list, CRITICAL_SECTION& cs, DWORD timeoutMs, HANDLE unless) {
  // The stop event comes first, so a set stop wins over an available buffer.
  HANDLE handles[3] = {m_hStop, sem, unless};
  if (WaitForMultipleObjects(unless ? 3 : 2, handles, FALSE, timeoutMs) != WAIT_OBJECT_0 + 1) return nullptr;
  XBuf* buf = nullptr;
  EnterCriticalSection(&cs);
  if (!list.empty()) {
    buf = list.front();
    list.pop_front();
  }
  LeaveCriticalSection(&cs);
  return buf;
}

XBuf* XBufQueue::GetFree(DWORD timeoutMs) { return Take(m_hFreeSem, m_free, m_csFree, timeoutMs); }

XBuf* XBufQueue::GetFilled(DWORD timeoutMs) { return Take(m_hFilledSem, m_filled, m_csFilled, timeoutMs); }

XBuf* XBufQueue::GetFilledUnless(HANDLE event, DWORD timeoutMs) {
  return Take(m_hFilledSem, m_filled, m_csFilled, timeoutMs, event);
}

void XBufQueue::PutFree(XBuf* buf) {
  if (!buf) return;
  EnterCriticalSection(&m_csFree);
  m_free.push_back(buf);
  LeaveCriticalSection(&m_csFree);
  ReleaseSemaphore(m_hFreeSem, 1, nullptr);
}

void XBufQueue::PutFilled(XBuf* buf) {
  if (!buf) return;
  EnterCriticalSection(&m_csFilled);
  m_filled.push_back(buf);
  LeaveCriticalSection(&m_csFilled);
  ReleaseSemaphore(m_hFilledSem, 1, nullptr);
}

void XBufQueue::UngetFilled(XBuf* buf) {
  if (!buf) return;
  EnterCriticalSection(&m_csFilled);
  m_filled.push_front(buf);
  LeaveCriticalSection(&m_csFilled);
  ReleaseSemaphore(m_hFilledSem, 1, nullptr);
}

XBuf* XBufQueue::DrainFilled() {
  XBuf* buf = nullptr;
  EnterCriticalSection(&m_csFilled);
  if (!m_filled.empty()) {
    buf = m_filled.front();
    m_filled.pop_front();
  }
  LeaveCriticalSection(&m_csFilled);
  // Keep the semaphore in step with the list while the queue still runs.
  if (buf && WaitForSingleObject(m_hStop, 0) != WAIT_OBJECT_0) WaitForSingleObject(m_hFilledSem, 0);
  return buf;
}

void XBufQueue::Stop() { SetEvent(m_hStop); }

DWORD XBufQueue::FreeCount() {
  EnterCriticalSection(&m_csFree);
  DWORD n = (DWORD)m_free.size();
  LeaveCriticalSection(&m_csFree);
  return n;
}

DWORD XBufQueue::FilledCount() {
  EnterCriticalSection(&m_csFilled);
  DWORD n = (DWORD)m_filled.size();
  LeaveCriticalSection(&m_csFilled);
  return n;
}
