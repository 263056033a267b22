#include "BufferPool.h"

#include <cstdlib>
#include <cstring>

CPoolBuffer::~CPoolBuffer()
{
    free(m_pData);
}

BOOL CPoolBuffer::Reserve(int n)
{
    if (n < 0)
        return FALSE;
    if (m_pData && m_nCapacity >= n)
        return TRUE;
    free(m_pData);
    m_pData = static_cast<BYTE*>(malloc(size_t(n > 0 ? n : 1)));
    m_nCapacity = m_pData ? n : 0;
    m_nLen = 0;
    return m_pData != nullptr;
}

BOOL CPoolBuffer::Assign(const void* src, int n)
{
    if (!Reserve(n))
        return FALSE;
    if (n > 0)
        memcpy(m_pData, src, size_t(n));
    m_nLen = n;
    return TRUE;
}

CBufferPool::CBufferPool(DWORD count, int bufferSize)
    : m_dwCount(count), m_pool(int(count), [bufferSize] {
          CPoolBuffer* b = new CPoolBuffer;
          b->Reserve(bufferSize);
          return b;
      })
{
}
