#include "XBuf.h"

#include <cstring>
#include <new>

XBuf::XBuf(DWORD capacity) {
  if (capacity > 0) {
    m_pData = new (std::nothrow) BYTE[capacity];
    if (m_pData) m_dwCapacity = capacity;
  }
}

XBuf::~XBuf() { delete[] m_pData; }

BOOL XBuf::Reserve(DWORD n) {
  if (m_dwCapacity >= n) return TRUE;
  delete[] m_pData;
  m_pData = new (std::nothrow) BYTE[n];
  if (!m_pData) {
    m_dwCapacity = 0;
    m_dwLength = 0;
    return FALSE;
  }
  m_dwCapacity = n;
  return TRUE;
}

BOOL XBuf::SetData(const void* src, DWORD n) {
  if (!Reserve(n)) return FALSE;
  if (n) memcpy(m_pData, src, n);
  m_dwLength = n;
  return TRUE;
}
