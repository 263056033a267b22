// CSyncObject family, CSingleLock and CMultiLock.
#include "afxmt.h"

IMPLEMENT_DYNAMIC(CSyncObject, CObject)
IMPLEMENT_DYNAMIC(CCriticalSection, CSyncObject)
IMPLEMENT_DYNAMIC(CEvent, CSyncObject)
IMPLEMENT_DYNAMIC(CMutex, CSyncObject)
IMPLEMENT_DYNAMIC(CSemaphore, CSyncObject)

CSyncObject::~CSyncObject() {
  if (m_hObject) CloseHandle(m_hObject);
}

BOOL CSyncObject::Lock(DWORD dwTimeout) { return WaitForSingleObject(m_hObject, dwTimeout) == WAIT_OBJECT_0; }

CCriticalSection::CCriticalSection() : CSyncObject(NULL) { InitializeCriticalSection(&m_sect); }
CCriticalSection::~CCriticalSection() { DeleteCriticalSection(&m_sect); }
BOOL CCriticalSection::Lock(DWORD dwTimeout) {
  if (dwTimeout == INFINITE) return Lock();
  // Critical sections have no timed wait: anything finite tries once.
  return TryEnterCriticalSection(&m_sect);
}

static void ThrowIfNull(HANDLE h) {
  if (!h) AfxThrowMemoryException();
}

CEvent::CEvent(BOOL bInitiallyOwn, BOOL bManualReset, LPCTSTR lpszName, LPSECURITY_ATTRIBUTES lpsa)
    : CSyncObject(lpszName) {
  m_hObject = CreateEventA(lpsa, bManualReset, bInitiallyOwn, lpszName);
  ThrowIfNull(m_hObject);
}

BOOL CEvent::PulseEvent() {
  BOOL ok = ::SetEvent(m_hObject);
  return ::ResetEvent(m_hObject) && ok;
}

CMutex::CMutex(BOOL bInitiallyOwn, LPCTSTR lpszName, LPSECURITY_ATTRIBUTES lpsa) : CSyncObject(lpszName) {
  m_hObject = CreateMutexA(lpsa, bInitiallyOwn, lpszName);
  ThrowIfNull(m_hObject);
}

CSemaphore::CSemaphore(LONG lInitialCount, LONG lMaxCount, LPCTSTR pstrName, LPSECURITY_ATTRIBUTES lpsa)
    : CSyncObject(pstrName) {
  m_hObject = CreateSemaphoreA(lpsa, lInitialCount, lMaxCount, pstrName);
  ThrowIfNull(m_hObject);
}

CSingleLock::CSingleLock(CSyncObject* pObject, BOOL bInitialLock) : m_pObject(pObject) {
  if (bInitialLock) Lock();
}

BOOL CSingleLock::Lock(DWORD dwTimeOut) {
  if (!m_bAcquired) m_bAcquired = m_pObject->Lock(dwTimeOut);
  return m_bAcquired;
}

BOOL CSingleLock::Unlock() {
  if (m_bAcquired) m_bAcquired = !m_pObject->Unlock();
  return !m_bAcquired;
}

BOOL CSingleLock::Unlock(LONG lCount, LPLONG lPrevCount) {
  if (m_bAcquired) m_bAcquired = !m_pObject->Unlock(lCount, lPrevCount);
  return !m_bAcquired;
}

CMultiLock::CMultiLock(CSyncObject* ppObjects[], DWORD dwCount, BOOL bInitialLock)
    : m_ppObjectArray(ppObjects), m_dwCount(dwCount) {
  m_pHandleArray = new HANDLE[dwCount ? dwCount : 1];
  m_bLockedArray = new BOOL[dwCount ? dwCount : 1];
  for (DWORD i = 0; i < dwCount; ++i) {
    m_pHandleArray[i] = ppObjects[i]->m_hObject;
    m_bLockedArray[i] = FALSE;
  }
  if (bInitialLock) Lock();
}

CMultiLock::~CMultiLock() {
  Unlock();
  delete[] m_pHandleArray;
  delete[] m_bLockedArray;
}

DWORD CMultiLock::Lock(DWORD dwTimeOut, BOOL bWaitForAll, DWORD dwWakeMask) {
  DWORD r = dwWakeMask ? MsgWaitForMultipleObjects(m_dwCount, m_pHandleArray, bWaitForAll, dwTimeOut, dwWakeMask)
                       : WaitForMultipleObjects(m_dwCount, m_pHandleArray, bWaitForAll, dwTimeOut);
  if (r < WAIT_OBJECT_0 + m_dwCount) {
    if (bWaitForAll)
      for (DWORD i = 0; i < m_dwCount; ++i) m_bLockedArray[i] = TRUE;
    else
      m_bLockedArray[r - WAIT_OBJECT_0] = TRUE;
  }
  return r;
}

BOOL CMultiLock::Unlock() {
  for (DWORD i = 0; i < m_dwCount; ++i)
    if (m_bLockedArray[i]) m_bLockedArray[i] = !m_ppObjectArray[i]->Unlock();
  return TRUE;
}

BOOL CMultiLock::Unlock(LONG lCount, LPLONG lPrevCount) {
  BOOL ok = TRUE;
  for (DWORD i = 0; i < m_dwCount; ++i)
    if (m_bLockedArray[i]) {
      CSemaphore* s = DYNAMIC_DOWNCAST(CSemaphore, m_ppObjectArray[i]);
      if (s) {
        m_bLockedArray[i] = !s->Unlock(lCount, lPrevCount);
        ok = ok && !m_bLockedArray[i];
      }
    }
  return ok;
}
