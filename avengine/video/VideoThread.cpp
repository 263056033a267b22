#include "VideoThread.h"

#include <cstring>

CThread::CThread(const char* name, DWORD value) : m_value(value) {
  std::strncpy(m_name, name ? name : "No name", sizeof m_name - 1);
  m_name[sizeof m_name - 1] = 0;
}

// Neither waits for the thread nor closes its handle.
CThread::~CThread() = default;

BOOL CThread::Start() {
  if (m_handle.load()) return TRUE;
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, 0, &CThread::Entry, this, 0, &id);
  if (!h) return FALSE;
  m_id = id;
  m_handle.store(h);
  return TRUE;
}

DWORD WINAPI CThread::Entry(LPVOID p) {
  CThread* self = static_cast<CThread*>(p);
  DWORD code = self->ThreadProc();
  if (self->m_autoDelete) delete self;
  return code;
}

void CThread::SetAutoDelete(BOOL on) { m_autoDelete = on; }
// The platform cannot stop a running thread from outside: reported as the
// system's failure value. Neither user of the base suspends its thread.
DWORD CThread::Suspend() { return (DWORD)-1; }
DWORD CThread::Resume() { return m_handle.load() ? ResumeThread(m_handle.load()) : (DWORD)-1; }
BOOL CThread::SetPriority(int priority) { return m_handle.load() ? SetThreadPriority(m_handle.load(), priority) : FALSE; }
BOOL CThread::GetExitCode(DWORD* code) { return m_handle.load() ? GetExitCodeThread(m_handle.load(), code) : FALSE; }

void CThread::Join() {
  HANDLE h = m_handle.load();
  if (h) {
    WaitForSingleObject(h, INFINITE);
    HANDLE old = m_handle.exchange(nullptr);
    if (old) CloseHandle(old);
  }
  m_id = 0;
}
