// Jitter store of one received audio source: a fixed pool of packet buffers
// with a free list and a busy list kept in order of the packets' sequence
// keys, so that packets arriving out of order play in order and a duplicate
// is refused. Keys compare in circular order within a window of 2 x N, so
// 16-bit sequence numbers wrap from 65,535 to 0 without reordering.
//
// The receive thread fills buffers (GetFreeBuffer, SetData, SetKey, Insert);
// the playing thread takes them (GetBusyBuffer) and gives them back
// (PutFreeBuffer). Each list has its own lock; Drop holds busy then free.
#pragma once

#include <deque>
#include <list>
#include <vector>

#include "BufferQueue.h"
#include "critsec.h"

class CAudioPacketBuffer : public CDataBuffer {
 public:
  explicit CAudioPacketBuffer(int size) : CDataBuffer(size) {}
  // Copies len bytes in (growing first, old content lost); 0 when growing fails.
  int SetData(const BYTE* src, UINT len);
  DWORD GetKey() const { return m_dwKey; }
  void SetKey(DWORD key) { m_dwKey = key; }

 private:
  DWORD m_dwKey = 0;
};

class CAudioPacketQueue {
 public:
  CAudioPacketQueue(int nCount, int nBufSize);
  virtual ~CAudioPacketQueue();
  CAudioPacketQueue(const CAudioPacketQueue&) = delete;
  CAudioPacketQueue& operator=(const CAudioPacketQueue&) = delete;

  CAudioPacketBuffer* GetFreeBuffer(DWORD dwMilliseconds);
  // The buffer with the lowest key.
  CAudioPacketBuffer* GetBusyBuffer(DWORD dwMilliseconds);
  void PutFreeBuffer(CAudioPacketBuffer* pBuffer);
  // Puts a filled buffer into the busy list by its key; 0 for a duplicate
  // key (the buffer then goes back to the free list).
  int Insert(CAudioPacketBuffer* pBuffer);
  int GetBusyCount();
  int GetFillPercent();
  // Moves up to n buffers from the busy list to the free list, from the
  // newest end when bNewest is 1, else from the oldest.
  void Drop(int n, int bNewest);
  void Stop();

 private:
  int m_nCount;
  [[maybe_unused]] int m_nBufSize;
  std::vector<CAudioPacketBuffer*> m_All;
  std::list<CAudioPacketBuffer*> m_Busy GUARDED_BY(m_csBusy);
  std::deque<CAudioPacketBuffer*> m_Free GUARDED_BY(m_csFree);
  CCritSection m_csBusy;
  CCritSection m_csFree;
  HANDLE m_hBusySem;
  HANDLE m_hFreeSem;
  HANDLE m_hStop;
};
