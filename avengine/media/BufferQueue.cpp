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

CBufferQueue::CBufferQueue(int nCount, int nBufSize)
    : m_nBufSize(nBufSize), m_Pool(nCount, [nBufSize] { return new CDataBuffer(nBufSize); }) {}
