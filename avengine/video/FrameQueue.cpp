#include "FrameQueue.h"

#include <cstring>
#include <new>

#include "VideoThread.h"

CFrameBuffer::CFrameBuffer(DWORD capacity) {
  if (capacity) {
    m_data = new (std::nothrow) BYTE[capacity];
    if (m_data) m_capacity = capacity;
  }
}

CFrameBuffer::~CFrameBuffer() { delete[] m_data; }

BOOL CFrameBuffer::Grow(DWORD size) {
  if (m_capacity >= size) return TRUE;
  delete[] m_data;
  m_data = new (std::nothrow) BYTE[size];
  m_capacity = m_data ? size : 0;
  if (!m_data) m_length = 0;
  return m_data != nullptr;
}

BYTE* CFrameBuffer::GetBuffer(DWORD size) { return Grow(size) ? m_data : nullptr; }

BOOL CFrameBuffer::SetData(const void* src, DWORD len) {
  if (!Grow(len)) return FALSE;
  if (len) std::memcpy(m_data, src, len);
  m_length = len;
  return TRUE;
}

CFrameQueue::CFrameQueue(int count, int size) : m_count(count < 1 ? 1 : count), m_size(size < 0 ? 0 : size) {
  InitializeCriticalSection(&m_dataLock);
  InitializeCriticalSection(&m_freeLock);
  m_stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  m_dataSem = CreateSemaphore(nullptr, 0, m_count, nullptr);
  m_freeSem = CreateSemaphore(nullptr, m_count, m_count, nullptr);
  for (int i = 0; i < m_count; ++i) {
    CFrameBuffer* b = new CFrameBuffer((DWORD)m_size);
    m_all.push_back(b);
    m_free.push_back(b);
  }
}

CFrameQueue::~CFrameQueue() {
  SetStop();
  {
    CAutoLock g(&m_dataLock);
    m_data.clear();
  }
  {
    CAutoLock g(&m_freeLock);
    m_free.clear();
  }
  for (CFrameBuffer* b : m_all) delete b;
  CloseHandle(m_stop);
  CloseHandle(m_dataSem);
  CloseHandle(m_freeSem);
  DeleteCriticalSection(&m_dataLock);
  DeleteCriticalSection(&m_freeLock);
}

// The stop event comes first, so once it is set every wait ends with NULL
// even while buffers are available.
CFrameBuffer* CFrameQueue::Take(HANDLE sem, std::deque<CFrameBuffer*>& list, CRITICAL_SECTION& cs, DWORD ms) {
  HANDLE h[2] = {m_stop, sem};
  if (WaitForMultipleObjects(2, h, FALSE, ms) != WAIT_OBJECT_0 + 1) return nullptr;
  CAutoLock g(&cs);
  if (list.empty()) return nullptr;  // cannot happen: counts follow the lists
  CFrameBuffer* b = list.front();
  list.pop_front();
  return b;
}

CFrameBuffer* CFrameQueue::GetFreeBuffer(DWORD ms) { return Take(m_freeSem, m_free, m_freeLock, ms); }
CFrameBuffer* CFrameQueue::GetDataBuffer(DWORD ms) { return Take(m_dataSem, m_data, m_dataLock, ms); }

void CFrameQueue::ReleaseBuffer(CFrameBuffer* b) {
  if (!b) return;
  {
    CAutoLock g(&m_freeLock);
    m_free.push_back(b);
  }
  ReleaseSemaphore(m_freeSem, 1, nullptr);
}

void CFrameQueue::PutDataBuffer(CFrameBuffer* b) {
  if (!b) return;
  {
    CAutoLock g(&m_dataLock);
    m_data.push_back(b);
  }
  ReleaseSemaphore(m_dataSem, 1, nullptr);
}

void CFrameQueue::SetStop() { SetEvent(m_stop); }
void CFrameQueue::ResetStop() { ResetEvent(m_stop); }
