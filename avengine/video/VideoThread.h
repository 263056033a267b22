// CThread, the worker-thread base of the video side, and CAutoLock, the
// scoped critical-section guard.
#pragma once

#include <atomic>

#include "windows.h"

class CAutoLock {
public:
  explicit CAutoLock(CRITICAL_SECTION* cs) : m_cs(cs) {
    if (m_cs) EnterCriticalSection(m_cs);
  }
  virtual ~CAutoLock() {
    if (m_cs) LeaveCriticalSection(m_cs);
  }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

private:
  CRITICAL_SECTION* m_cs;
};

class CThread {
public:
  explicit CThread(const char* name = nullptr, DWORD value = 0);
  virtual ~CThread();
  virtual BOOL Start();
  virtual void SetAutoDelete(BOOL on);
  virtual DWORD Suspend();
  virtual DWORD Resume();
  virtual BOOL SetPriority(int priority);
  virtual BOOL GetExitCode(DWORD* code);
  virtual void Join();
  virtual DWORD ThreadProc() { return 0; }

  const char* Name() const { return m_name; }
  DWORD Value() const { return m_value; }
  DWORD Id() const { return m_id; }
  HANDLE Handle() const { return m_handle.load(); }

private:
  static DWORD WINAPI Entry(LPVOID self);

  BOOL m_autoDelete = FALSE;
  DWORD m_id = 0;
  std::atomic<HANDLE> m_handle{nullptr};
  char m_name[260];
  DWORD m_value;
};
