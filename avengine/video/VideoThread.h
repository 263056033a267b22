// CThread, the worker-thread base of the video side. Its users lock with
// critsec.h's CCritSection and CCritScope.
#pragma once

#include <atomic>

#include "critsec.h"
#include "windows.h"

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
