#include "FrameQueue.h"

#include <cstring>
#include <new>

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

CFrameQueue::CFrameQueue(int count, int size)
    : m_count(count < 1 ? 1 : count),
      m_size(size < 0 ? 0 : size),
      m_pool(m_count, [this] { return new CFrameBuffer((DWORD)m_size); }) {}

CFrameQueue::~CFrameQueue() = default;
