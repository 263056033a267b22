#include "XBufQueue.h"

#include <algorithm>

XBufQueue::XBufQueue(DWORD count, DWORD size) : m_dwCount(count), m_dwSize(size) {
  m_filled.sem = CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr);
  m_free.sem = CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr);
  m_hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // The buffers are made as they are first taken: a reader opened only for
  // its length never makes them.
  m_all.reserve(count);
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
  if (l.bufs.empty()) return nullptr;
  XBuf* buf = l.bufs.front();
  l.bufs.pop_front();
  return buf;
}

XBuf* XBufQueue::Take(List& l, DWORD timeoutMs, HANDLE unless, HANDLE orUnless) {
  const DWORD start = GetTickCount();
  for (;;) {
    // A set stop wins over an available buffer.
    if (m_bStopped.load()) return nullptr;
    {
      CMutexScope hold(l.lock);
      if (XBuf* buf = Pop(l)) return buf;
      ++l.waiters;
    }
    DWORD wait = timeoutMs;
    if (timeoutMs != INFINITE) {
      DWORD spent = GetTickCount() - start;
      wait = spent >= timeoutMs ? 0 : timeoutMs - spent;
    }
    HANDLE handles[4] = {m_hStop, l.sem};
    DWORD n = 2;
    for (HANDLE h : {unless, orUnless})
      if (h) handles[n++] = h;
    DWORD r = WaitForMultipleObjects(n, handles, FALSE, wait);
    {
      CMutexScope hold(l.lock);
      --l.waiters;
      if (r == WAIT_OBJECT_0 + 1) --l.woken;
    }
    if (r != WAIT_OBJECT_0 + 1) return nullptr;  // stopped, the other event, or timed out
  }
}

void XBufQueue::Put(List& l, XBuf* const* bufs, DWORD n, bool front) {
  if (n == 0) return;
  long release = 0;
  {
    CMutexScope hold(l.lock);
    for (DWORD i = 0; i < n; ++i) {
      if (front)
        l.bufs.push_front(bufs[n - 1 - i]);
      else
        l.bufs.push_back(bufs[i]);
    }
    release = std::min<long>((long)n, l.waiters - l.woken);
    if (release > 0) l.woken += release;
  }
  if (release > 0) ReleaseSemaphore(l.sem, release, nullptr);
}

XBuf* XBufQueue::GetFree(DWORD timeoutMs) {
  if (m_bStopped.load()) return nullptr;
  {
    // While fewer than Count exist, an empty free list makes one. Once all
    // exist the count never falls, so a take that finds none made waits.
    CMutexScope hold(m_free.lock);
    if (m_free.bufs.empty() && m_all.size() < m_dwCount) {
      m_all.push_back(new XBuf(m_dwSize));
      return m_all.back();
    }
  }
  return Take(m_free, timeoutMs);
}

XBuf* XBufQueue::GetFilled(DWORD timeoutMs) { return Take(m_filled, timeoutMs); }

XBuf* XBufQueue::GetFilledUnless(HANDLE event, DWORD timeoutMs, HANDLE orEvent) {
  return Take(m_filled, timeoutMs, event, orEvent);
}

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
  CMutexScope hold(m_filled.lock);
  return Pop(m_filled);
}

void XBufQueue::Stop() {
  m_bStopped = true;
  SetEvent(m_hStop);
}

DWORD XBufQueue::FreeCount() {
  CMutexScope hold(m_free.lock);
  return (DWORD)(m_free.bufs.size() + (m_dwCount - m_all.size()));
}

DWORD XBufQueue::FilledCount() {
  CMutexScope hold(m_filled.lock);
  return (DWORD)m_filled.bufs.size();
}
