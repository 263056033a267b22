#include "BufferPool.h"

#include <new>

CBufferPool::CBufferPool(int nCount, DWORD dwSize) : m_nCount(nCount > 0 ? nCount : 0) {
  m_free.hSem = CreateSemaphore(nullptr, m_nCount, m_nCount > 0 ? m_nCount : 1, nullptr);
  m_filled.hSem = CreateSemaphore(nullptr, 0, m_nCount > 0 ? m_nCount : 1, nullptr);
  m_hStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  CCritScope lock(m_free.cs);
  for (int i = 0; i < m_nCount; ++i) {
    auto* b = new CPoolBuffer;
    b->pData = dwSize ? new (std::nothrow) BYTE[dwSize] : nullptr;
    b->dwCapacity = b->pData ? dwSize : 0;
    m_free.items.push_back(b);
  }
}

CBufferPool::~CBufferPool() {
  SetStop();
  for (List* list : {&m_free, &m_filled}) {
    CCritScope lock(list->cs);
    for (CPoolBuffer* b : list->items) {
      delete[] b->pData;
      delete b;
    }
    CloseHandle(list->hSem);
  }
  CloseHandle(m_hStop);
}

CPoolBuffer* CBufferPool::Get(List& list, DWORD dwTimeout) {
  HANDLE h[2] = {m_hStop, list.hSem};
  if (WaitForMultipleObjects(2, h, FALSE, dwTimeout) != WAIT_OBJECT_0 + 1) return nullptr;
  CCritScope lock(list.cs);
  if (list.items.empty()) return nullptr;
  CPoolBuffer* b = list.items.front();
  list.items.pop_front();
  return b;
}

void CBufferPool::Put(List& list, CPoolBuffer* p) {
  if (!p) return;
  {
    CCritScope lock(list.cs);
    list.items.push_back(p);
  }
  ReleaseSemaphore(list.hSem, 1, nullptr);
}

CPoolBuffer* CBufferPool::GetFree(DWORD dwTimeout) { return Get(m_free, dwTimeout); }
CPoolBuffer* CBufferPool::GetFilled(DWORD dwTimeout) { return Get(m_filled, dwTimeout); }
void CBufferPool::PutFree(CPoolBuffer* p) { Put(m_free, p); }
void CBufferPool::PutFilled(CPoolBuffer* p) { Put(m_filled, p); }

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
