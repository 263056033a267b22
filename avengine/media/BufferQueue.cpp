#include "BufferQueue.h"

#include <new>

CDataBuffer::CDataBuffer(int size)
    : m_nCapacity(size > 0 ? UINT(size) : 0), m_nDataLen(0),
      m_pData(size > 0 ? new (std::nothrow) BYTE[size_t(size)] : nullptr) {
  if (!m_pData) m_nCapacity = 0;
}

CDataBuffer::~CDataBuffer() { delete[] m_pData; }

BOOL CDataBuffer::Reserve(UINT size) {
  if (m_nCapacity >= size) return TRUE;
  delete[] m_pData;
  m_pData = new (std::nothrow) BYTE[size];
  if (!m_pData) {
    m_nCapacity = 0;
    return FALSE;
  }
  m_nCapacity = size;
  return TRUE;
}

BYTE* CDataBuffer::GetBuffer(UINT size) {
  if (m_nCapacity < size && !Reserve(size)) return nullptr;
  return m_pData;
}

CBufferQueue::CBufferQueue(int nCount, int nBufSize) : m_nCount(nCount > 0 ? nCount : 0), m_nBufSize(nBufSize) {
  m_hStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  m_hDataSem = CreateSemaphore(nullptr, 0, m_nCount > 0 ? m_nCount : 1, nullptr);
  m_hFreeSem = CreateSemaphore(nullptr, m_nCount, m_nCount > 0 ? m_nCount : 1, nullptr);
  for (int i = 0; i < m_nCount; ++i) {
    CDataBuffer* b = new CDataBuffer(nBufSize);
    m_All.push_back(b);
    m_Free.push_back(b);
  }
}

CBufferQueue::~CBufferQueue() {
  SetEvent(m_hStop);
  m_Free.clear();
  m_Data.clear();
  for (CDataBuffer* b : m_All) delete b;
  CloseHandle(m_hStop);
  CloseHandle(m_hDataSem);
  CloseHandle(m_hFreeSem);
}

namespace {
CDataBuffer* PopFront(std::deque<CDataBuffer*>& list) {
  if (list.empty()) return nullptr;
  CDataBuffer* b = list.front();
  list.pop_front();
  return b;
}
}  // namespace

bool CBufferQueue::WaitFor(HANDLE hSemaphore, DWORD ms) {
  HANDLE h[2] = {m_hStop, hSemaphore};  // the stop event wins when both are set
  return WaitForMultipleObjects(2, h, FALSE, ms) == WAIT_OBJECT_0 + 1;
}

CDataBuffer* CBufferQueue::GetFreeBuffer(DWORD ms) {
  if (!WaitFor(m_hFreeSem, ms)) return nullptr;
  CCritScope lock(m_csFree);
  return PopFront(m_Free);
}

CDataBuffer* CBufferQueue::GetDataBuffer(DWORD ms) {
  if (!WaitFor(m_hDataSem, ms)) return nullptr;
  CCritScope lock(m_csData);
  return PopFront(m_Data);
}

void CBufferQueue::ReleaseBuffer(CDataBuffer* pBuffer) {
  if (!pBuffer) return;
  {
    CCritScope lock(m_csFree);
    m_Free.push_back(pBuffer);
  }
  ReleaseSemaphore(m_hFreeSem, 1, nullptr);
}

void CBufferQueue::PutDataBuffer(CDataBuffer* pBuffer) {
  if (!pBuffer) return;
  {
    CCritScope lock(m_csData);
    m_Data.push_back(pBuffer);
  }
  ReleaseSemaphore(m_hDataSem, 1, nullptr);
}

void CBufferQueue::SetStop() { SetEvent(m_hStop); }
void CBufferQueue::ResetStop() { ResetEvent(m_hStop); }
