#include "XBufQueue.h"

XBufQueue::XBufQueue(DWORD count, DWORD size) : m_dwCount(count), m_dwSize(size) {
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
}

namespace {
XBuf* PopFront(std::deque<XBuf*>& list) {
  if (list.empty()) return nullptr;
  XBuf* buf = list.front();
  list.pop_front();
  return buf;
}
}  // namespace

bool XBufQueue::WaitFor(HANDLE sem, DWORD timeoutMs, HANDLE unless) {
  // The stop event comes first, so a set stop wins over an available buffer.
  HANDLE handles[3] = {m_hStop, sem, unless};
  return WaitForMultipleObjects(unless ? 3 : 2, handles, FALSE, timeoutMs) == WAIT_OBJECT_0 + 1;
}

XBuf* XBufQueue::GetFree(DWORD timeoutMs) {
  if (!WaitFor(m_hFreeSem, timeoutMs)) return nullptr;
  CCritScope lock(m_csFree);
  return PopFront(m_free);
}

XBuf* XBufQueue::GetFilled(DWORD timeoutMs) {
  if (!WaitFor(m_hFilledSem, timeoutMs)) return nullptr;
  CCritScope lock(m_csFilled);
  return PopFront(m_filled);
}

XBuf* XBufQueue::GetFilledUnless(HANDLE event, DWORD timeoutMs) {
  if (!WaitFor(m_hFilledSem, timeoutMs, event)) return nullptr;
  CCritScope lock(m_csFilled);
  return PopFront(m_filled);
}

void XBufQueue::PutFree(XBuf* buf) {
  if (!buf) return;
  {
    CCritScope lock(m_csFree);
    m_free.push_back(buf);
  }
  ReleaseSemaphore(m_hFreeSem, 1, nullptr);
}

void XBufQueue::PutFilled(XBuf* buf) {
  if (!buf) return;
  {
    CCritScope lock(m_csFilled);
    m_filled.push_back(buf);
  }
  ReleaseSemaphore(m_hFilledSem, 1, nullptr);
}

void XBufQueue::UngetFilled(XBuf* buf) {
  if (!buf) return;
  {
    CCritScope lock(m_csFilled);
    m_filled.push_front(buf);
  }
  ReleaseSemaphore(m_hFilledSem, 1, nullptr);
}

XBuf* XBufQueue::DrainFilled() {
  XBuf* buf = nullptr;
  {
    CCritScope lock(m_csFilled);
    if (!m_filled.empty()) {
      buf = m_filled.front();
      m_filled.pop_front();
    }
  }
  // Keep the semaphore in step with the list while the queue still runs.
  if (buf && WaitForSingleObject(m_hStop, 0) != WAIT_OBJECT_0) WaitForSingleObject(m_hFilledSem, 0);
  return buf;
}

void XBufQueue::Stop() { SetEvent(m_hStop); }

DWORD XBufQueue::FreeCount() {
  CCritScope lock(m_csFree);
  DWORD n = (DWORD)m_free.size();
  return n;
}

DWORD XBufQueue::FilledCount() {
  CCritScope lock(m_csFilled);
  DWORD n = (DWORD)m_filled.size();
  return n;
}
