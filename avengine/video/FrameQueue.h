// A fixed pool of frame buffers handed between two threads: free buffers
// and filled ones, each list with its own lock and semaphore, and a stop
// event that ends every wait.
#pragma once

#include <deque>
#include <vector>

#include "windows.h"

class CFrameBuffer {
public:
  explicit CFrameBuffer(DWORD capacity);
  ~CFrameBuffer();
  CFrameBuffer(const CFrameBuffer&) = delete;
  CFrameBuffer& operator=(const CFrameBuffer&) = delete;

  // Capacity of at least size; the content is not kept when it grows.
  BOOL Grow(DWORD size);
  BYTE* GetBuffer(DWORD size);
  BOOL SetData(const void* src, DWORD len);
  void SetLength(DWORD len) { m_length = len; }
  DWORD GetLength() const { return m_length; }
  BYTE* GetData() const { return m_data; }
  DWORD GetCapacity() const { return m_capacity; }

private:
  DWORD m_capacity = 0;
  DWORD m_length = 0;
  BYTE* m_data = nullptr;
};

class CFrameQueue {
public:
  CFrameQueue(int count, int size);
  virtual ~CFrameQueue();
  CFrameQueue(const CFrameQueue&) = delete;
  CFrameQueue& operator=(const CFrameQueue&) = delete;

  CFrameBuffer* GetFreeBuffer(DWORD ms);
  CFrameBuffer* GetDataBuffer(DWORD ms);
  void ReleaseBuffer(CFrameBuffer* b);
  void PutDataBuffer(CFrameBuffer* b);
  void SetStop();
  void ResetStop();

private:
  CFrameBuffer* Take(HANDLE sem, std::deque<CFrameBuffer*>& list, CRITICAL_SECTION& cs, DWORD ms);

  int m_count, m_size;
  std::deque<CFrameBuffer*> m_data, m_free;
  CRITICAL_SECTION m_dataLock, m_freeLock;
  std::vector<CFrameBuffer*> m_all;
  HANDLE m_stop, m_dataSem, m_freeSem;
};
