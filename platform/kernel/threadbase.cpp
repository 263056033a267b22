// CThreadBase (threadbase.h).
#include "threadbase.h"

DWORD WINAPI CThreadBase::ThreadEntry(LPVOID p) { return static_cast<CThreadBase*>(p)->ThreadProc(); }

BOOL CThreadBase::StartThread() {
  if (!m_hThread) m_hThread = CreateThread(nullptr, 0, &CThreadBase::ThreadEntry, this, 0, &m_dwThreadID);
  return m_hThread != nullptr;
}

void CThreadBase::WaitThread() {
  if (!m_hThread) return;
  WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
  m_hThread = nullptr;
  m_dwThreadID = 0;
}
