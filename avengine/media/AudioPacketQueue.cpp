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
  InitializeCriticalSection(&m_csBusy);
  InitializeCriticalSection(&m_csFree);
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
  DeleteCriticalSection(&m_csBusy);
  DeleteCriticalSection(&m_csFree);
}

CAudioPacketBuffer* CAudioPacketQueue::GetFreeBuffer(DWORD ms) {
  HANDLE h[2] = {m_hStop, m_hFreeSem};
  if (WaitForMultipleObjects(2, h, FALSE, ms) != WAIT_OBJECT_0 + 1) return nullptr;
  CAudioPacketBuffer* b = nullptr;
  EnterCriticalSection(&m_csFree);
  if (!m_Free.empty()) {
    b = m_Free.front();
    m_Free.pop_front();
  }
  LeaveCriticalSection(&m_csFree);
  return b;
}

CAudioPacketBuffer* CAudioPacketQueue::GetBusyBuffer(DWORD ms) {
  HANDLE h[2] = {m_hStop, m_hBusySem};
  if (WaitForMultipleObjects(2, h, FALSE, ms) != WAIT_OBJECT_0 + 1) return nullptr;
  CAudioPacketBuffer* b = nullptr;
  EnterCriticalSection(&m_csBusy);
  if (!m_Busy.empty()) {
    b = m_Busy.front();
    m_Busy.pop_front();
  }
  LeaveCriticalSection(&m_csBusy);
  return b;
}

void CAudioPacketQueue::PutFreeBuffer(CAudioPacketBuffer* pBuffer) {
  if (!pBuffer) return;
  EnterCriticalSection(&m_csFree);
  m_Free.push_back(pBuffer);
  LeaveCriticalSection(&m_csFree);
  ReleaseSemaphore(m_hFreeSem, 1, nullptr);
}

int CAudioPacketQueue::Insert(CAudioPacketBuffer* pBuffer) {
  if (!pBuffer) return 0;
  const DWORD key = pBuffer->GetKey();
  const DWORD window = DWORD(2 * m_nCount);
  EnterCriticalSection(&m_csBusy);
  auto it = m_Busy.begin();
  for (; it != m_Busy.end(); ++it) {
    DWORD other = (*it)->GetKey();
    if (other == key) {
      LeaveCriticalSection(&m_csBusy);
      PutFreeBuffer(pBuffer);
      return 0;
    }
    if ((other > key && other - key < window) || (other < key && key - other > window)) break;
  }
  m_Busy.insert(it, pBuffer);
  LeaveCriticalSection(&m_csBusy);
  ReleaseSemaphore(m_hBusySem, 1, nullptr);
  return 1;
}

int CAudioPacketQueue::GetBusyCount() {
  EnterCriticalSection(&m_csBusy);
  int n = int(m_Busy.size());
  LeaveCriticalSection(&m_csBusy);
  return n;
}

int CAudioPacketQueue::GetFillPercent() { return m_nCount ? GetBusyCount() * 100 / m_nCount : 0; }

void CAudioPacketQueue::Drop(int n, int bNewest) {
  EnterCriticalSection(&m_csBusy);
  EnterCriticalSection(&m_csFree);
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
  LeaveCriticalSection(&m_csFree);
  LeaveCriticalSection(&m_csBusy);
}

void CAudioPacketQueue::Stop() { SetEvent(m_hStop); }
