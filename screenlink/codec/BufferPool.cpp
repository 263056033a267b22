#include "BufferPool.h"

#include <new>

CBufferPool::CBufferPool(int nCount, DWORD dwSize) : m_nCount(nCount > 0 ? nCount : 0) {
  InitializeCriticalSection(&m_csFree);
  InitializeCriticalSection(&m_csFilled);
  m_hFreeSem = CreateSemaphore(nullptr, m_nCount, m_nCount > 0 ? m_nCount : 1, nullptr);
  m_hFilledSem = CreateSemaphore(nullptr, 0, m_nCount > 0 ? m_nCount : 1, nullptr);
  m_hStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  for (int i = 0; i < m_nCount; ++i) {
    auto* b = new CPoolBuffer;
    b->pData = dwSize ? new (std::nothrow) BYTE[dwSize] : nullptr;
    b->dwCapacity = b->pData ? dwSize : 0;
    m_free.push_back(b);
  }
}

CBufferPool::~CBufferPool() {
  SetStop();
  for (CPoolBuffer* b : m_free) {
    delete[] b->pData;
    delete b;
  }
  for (CPoolBuffer* b : m_filled) {
    delete[] b->pData;
    delete b;
  }
  CloseHandle(m_hFreeSem);
  CloseHandle(m_hFilledSem);
  CloseHandle(m_hStop);
  DeleteCriticalSection(&m_csFree);
  DeleteCriticalSection(&m_csFilled);
}

CPoolBuffer* CBufferPool::Get(HANDLE hSem, std::deque<CPoolBuffer*>& list, CRITICAL_SECTION& cs, DWORD dwTimeout) {
  HANDLE h[2] = {m_hStop, hSem};
  if (WaitForMultipleObjects(2, h, FALSE, dwTimeout) != WAIT_OBJECT_0 + 1) return nullptr;
  EnterCriticalSection(&cs);
  CPoolBuffer* b = nullptr;
  if (!list.empty()) {
    b = list.front();
    list.pop_front();
  }
  LeaveCriticalSection(&cs);
  return b;
}

CPoolBuffer* CBufferPool::GetFree(DWORD dwTimeout) { return Get(m_hFreeSem, m_free, m_csFree, dwTimeout); }
CPoolBuffer* CBufferPool::GetFilled(DWORD dwTimeout) { return Get(m_hFilledSem, m_filled, m_csFilled, dwTimeout); }

void CBufferPool::PutFree(CPoolBuffer* p) {
  if (!p) return;
  EnterCriticalSection(&m_csFree);
  m_free.push_back(p);
  LeaveCriticalSection(&m_csFree);
  ReleaseSemaphore(m_hFreeSem, 1, nullptr);
}

void CBufferPool::PutFilled(CPoolBuffer* p) {
  if (!p) return;
  EnterCriticalSection(&m_csFilled);
  m_filled.push_back(p);
  LeaveCriticalSection(&m_csFilled);
  ReleaseSemaphore(m_hFilledSem, 1, nullptr);
}

void CBufferPool::SetStop() { SetEvent(m_hStop); }
void CBufferPool::ResetStop() { ResetEvent(m_hStop); }

BOOL CBufferPool::Grow(CPoolBuffer* p, DWORD dwSize) {
  if (!p) return FALSE;
  if (p->dwCapacity >= dwSize) return TRUE;
  BYTE* data = new (std::nothrow) BYTE[dwSize];
  if (!data) return FALSE;
  delete[] p->pData;
  p->pData = data;
  p->dwCapacity = dwSize;
  p->dwLength = 0;
  return TRUE;
}
