#include "XBufQueue.h"

#include <algorithm>

XBufQueue::XBufQueue(DWORD count, DWORD size) : m_dwCount(count), m_dwSize(size) {
  m_filled.sem = CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr);
  m_free.sem = CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr);
  m_hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_all.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    XBuf* buf = new XBuf(size);
    m_all.push_back(buf);
    m_free.bufs.push_back(buf);
  }
  m_free.avail = (long)count;
}

XBufQueue::~XBufQueue() {
  if (m_hStop) SetEvent(m_hStop);
  m_filled.bufs.clear();
  m_free.bufs.clear();
  for (XBuf* buf : m_all) delete buf;
  m_all.clear();
  if (m_filled.sem) CloseHandle(m_filled.sem);
  if (m_free.sem) CloseHandle(m_free.sem);
  if (m_hStop) CloseHandle(m_hStop);
}

XBuf* XBufQueue::Pop(List& l) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (l.bufs.empty()) return nullptr;
  XBuf* buf = l.bufs.front();
  l.bufs.pop_front();
  return buf;
}

XBuf* XBufQueue::Take(List& l, DWORD timeoutMs) {
  // A set stop wins over an available buffer.
  if (m_bStopped.load()) return nullptr;
  if (l.avail.fetch_sub(1) > 0) return Pop(l);
  // None there: wait until a put hands one over, the stop or the timeout.
  HANDLE handles[2] = {m_hStop, l.sem};
  DWORD r = WaitForMultipleObjects(2, handles, FALSE, timeoutMs);
  if (r == WAIT_OBJECT_0 + 1) return Pop(l);
  // Withdraw, unless a put has already counted this taker in.
  for (long a = l.avail.load(); a < 0;)
    if (l.avail.compare_exchange_weak(a, a + 1)) return nullptr;
  // A put handed a buffer over: its semaphore count is here or on the way.
  WaitForSingleObject(l.sem, INFINITE);
  XBuf* buf = Pop(l);
  if (r != WAIT_OBJECT_0) return buf;  // timed out just as one came: keep it
  Put(l, &buf, 1, true);  // stopped: it goes back where it was
  return nullptr;
}

void XBufQueue::Put(List& l, XBuf* const* bufs, DWORD n, bool front) {
  if (n == 0) return;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    for (DWORD i = 0; i < n; ++i) {
      if (front)
        l.bufs.push_front(bufs[n - 1 - i]);
      else
        l.bufs.push_back(bufs[i]);
    }
  }
  long before = l.avail.fetch_add((long)n);
  if (before < 0) ReleaseSemaphore(l.sem, std::min<long>((long)n, -before), nullptr);
}

XBuf* XBufQueue::GetFree(DWORD timeoutMs) { return Take(m_free, timeoutMs); }

XBuf* XBufQueue::GetFilled(DWORD timeoutMs) { return Take(m_filled, timeoutMs); }

void XBufQueue::PutFree(XBuf* buf) {
  if (buf) Put(m_free, &buf, 1, false);
}

void XBufQueue::PutFreeMany(XBuf* const* bufs, DWORD n) {
  if (bufs) Put(m_free, bufs, n, false);
}

void XBufQueue::PutFilled(XBuf* buf) {
  if (buf) Put(m_filled, &buf, 1, false);
}

void XBufQueue::UngetFilled(XBuf* buf) {
  if (buf) Put(m_filled, &buf, 1, true);
}

XBuf* XBufQueue::DrainFilled() {
  // The consumer's own call: no other thread waits for a filled buffer.
  for (long a = m_filled.avail.load(); a > 0;)
    if (m_filled.avail.compare_exchange_weak(a, a - 1)) return Pop(m_filled);
  return nullptr;
}

void XBufQueue::Stop() {
  m_bStopped = true;
  SetEvent(m_hStop);
}

DWORD XBufQueue::FreeCount() {
  std::lock_guard<std::mutex> hold(m_lock);
  return (DWORD)m_free.bufs.size();
}

DWORD XBufQueue::FilledCount() {
  std::lock_guard<std::mutex> hold(m_lock);
  return (DWORD)m_filled.bufs.size();
}
