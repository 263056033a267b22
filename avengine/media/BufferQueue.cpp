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
  InitializeCriticalSection(&m_csFree);
  InitializeCriticalSection(&m_csData);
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
  DeleteCriticalSection(&m_csFree);
  DeleteCriticalSection(&m_csData);
}

CDataBuffer* CBufferQueue::Take(HANDLE hSemaphore, CRITICAL_SECTION* cs, std::deque<CDataBuffer*>& list, DWORD ms) {
  HANDLE h[2] = {m_hStop, hSemaphore};  // the stop event wins when both are set
  if (WaitForMultipleObjects(2, h, FALSE, ms) != WAIT_OBJECT_0 + 1) return nullptr;
  CDataBuffer* b = nullptr;
  EnterCriticalSection(cs);
  if (!list.empty()) {
    b = list.front();
    list.pop_front();
  }
  LeaveCriticalSection(cs);
  return b;
}

CDataBuffer* CBufferQueue::GetFreeBuffer(DWORD ms) { return Take(m_hFreeSem, &m_csFree, m_Free, ms); }
CDataBuffer* CBufferQueue::GetDataBuffer(DWORD ms) { return Take(m_hDataSem, &m_csData, m_Data, ms); }

void CBufferQueue::ReleaseBuffer(CDataBuffer* pBuffer) {
  if (!pBuffer) return;
  EnterCriticalSection(&m_csFree);
  m_Free.push_back(pBuffer);
  LeaveCriticalSection(&m_csFree);
  ReleaseSemaphore(m_hFreeSem, 1, nullptr);
}

void CBufferQueue::PutDataBuffer(CDataBuffer* pBuffer) {
  if (!pBuffer) return;
  EnterCriticalSection(&m_csData);
  m_Data.push_back(pBuffer);
  LeaveCriticalSection(&m_csData);
  ReleaseSemaphore(m_hDataSem, 1, nullptr);
}

void CBufferQueue::SetStop() { SetEvent(m_hStop); }
void CBufferQueue::ResetStop() { ResetEvent(m_hStop); }
