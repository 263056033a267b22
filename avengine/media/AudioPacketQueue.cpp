#include "AudioPacketQueue.h"

#include <cstring>

int CAudioPacketBuffer::SetData(const BYTE* src, UINT len) {
  if (!Reserve(len)) return 0;
  if (len) std::memcpy(m_pData, src, len);
  m_nDataLen = len;
  return 1;
}

CAudioPacketQueue::CAudioPacketQueue(int nCount, int nBufSize)
    : m_nCount(nCount > 0 ? nCount : 0), m_nBufSize(nBufSize) {
  LONG max = m_nCount > 0 ? m_nCount : 1;
  m_hBusySem = CreateSemaphore(nullptr, 0, max, nullptr);
  m_hFreeSem = CreateSemaphore(nullptr, m_nCount, max, nullptr);
  m_hStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  for (int i = 0; i < m_nCount; ++i) {
    auto* b = new CAudioPacketBuffer(nBufSize);
    m_All.push_back(b);
    m_Free.push_back(b);
  }
}

CAudioPacketQueue::~CAudioPacketQueue() {
  SetEvent(m_hStop);
  m_Busy.clear();
  m_Free.clear();
  for (auto* b : m_All) delete b;
  CloseHandle(m_hBusySem);
  CloseHandle(m_hFreeSem);
  CloseHandle(m_hStop);
}

CAudioPacketBuffer* CAudioPacketQueue::GetFreeBuffer(DWORD ms) {
  HANDLE h[2] = {m_hStop, m_hFreeSem};
  if (WaitForMultipleObjects(2, h, FALSE, ms) != WAIT_OBJECT_0 + 1) return nullptr;
  CAudioPacketBuffer* b = nullptr;
  CCritScope lock(m_csFree);
  if (!m_Free.empty()) {
    b = m_Free.front();
    m_Free.pop_front();
  }
  return b;
}

CAudioPacketBuffer* CAudioPacketQueue::GetBusyBuffer(DWORD ms) {
  HANDLE h[2] = {m_hStop, m_hBusySem};
  if (WaitForMultipleObjects(2, h, FALSE, ms) != WAIT_OBJECT_0 + 1) return nullptr;
  CAudioPacketBuffer* b = nullptr;
  CCritScope lock(m_csBusy);
  if (!m_Busy.empty()) {
    b = m_Busy.front();
    m_Busy.pop_front();
  }
  return b;
}

void CAudioPacketQueue::PutFreeBuffer(CAudioPacketBuffer* pBuffer) {
  if (!pBuffer) return;
  {
    CCritScope lock(m_csFree);
    m_Free.push_back(pBuffer);
  }
  ReleaseSemaphore(m_hFreeSem, 1, nullptr);
}

int CAudioPacketQueue::Insert(CAudioPacketBuffer* pBuffer) {
  if (!pBuffer) return 0;
  const DWORD key = pBuffer->GetKey();
  const DWORD window = DWORD(2 * m_nCount);
  bool duplicate = false;
  {
    CCritScope lock(m_csBusy);
    auto it = m_Busy.begin();
    for (; it != m_Busy.end(); ++it) {
      DWORD other = (*it)->GetKey();
      if (other == key) {
        duplicate = true;
        break;
      }
      if ((other > key && other - key < window) || (other < key && key - other > window)) break;
    }
    if (!duplicate) m_Busy.insert(it, pBuffer);
  }
  if (duplicate) {
    PutFreeBuffer(pBuffer);
    return 0;
  }
  ReleaseSemaphore(m_hBusySem, 1, nullptr);
  return 1;
}

int CAudioPacketQueue::GetBusyCount() {
  CCritScope lock(m_csBusy);
  int n = int(m_Busy.size());
  return n;
}

int CAudioPacketQueue::GetFillPercent() { return m_nCount ? GetBusyCount() * 100 / m_nCount : 0; }

void CAudioPacketQueue::Drop(int n, int bNewest) {
  CCritScope lockBusy(m_csBusy);
  CCritScope lockFree(m_csFree);
  HANDLE h[2] = {m_hStop, m_hBusySem};
  for (int i = 0; i < n && WaitForMultipleObjects(2, h, FALSE, 0) == WAIT_OBJECT_0 + 1; ++i) {
    if (m_Busy.empty()) break;  // the count and the list agree; kept as a guard
    CAudioPacketBuffer* b;
    if (bNewest) {
      b = m_Busy.back();
      m_Busy.pop_back();
    } else {
      b = m_Busy.front();
      m_Busy.pop_front();
    }
    m_Free.push_back(b);
    ReleaseSemaphore(m_hFreeSem, 1, nullptr);
  }
}

void CAudioPacketQueue::Stop() { SetEvent(m_hStop); }
