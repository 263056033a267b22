#include "BufferPool.h"

#include <new>

CBufferPool::CBufferPool(int nCount, DWORD dwSize)
    : m_pool(nCount, [dwSize] {
        auto* b = new Owned;
        b->pData = dwSize ? new (std::nothrow) BYTE[dwSize] : nullptr;
        b->dwCapacity = b->pData ? dwSize : 0;
        return b;
      }) {}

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
