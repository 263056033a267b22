// The worker-thread base of the system's classes (the conference manager
// and its connectors, the whiteboard's connection and command managers): a
// derived class implements ThreadProc; StartThread runs it on a new thread
// unless one exists, WaitThread waits for its end without limit. A class
// with more than one worker keeps a CMemberThread for each. Not a Windows
// API.
#pragma once

#include "winbase.h"

class CThreadBase {
 public:
  CThreadBase() = default;
  // Waits for the thread; a derived class whose ThreadProc uses its own
  // members waits in its own destructor first.
  virtual ~CThreadBase() { WaitThread(); }
  CThreadBase(const CThreadBase&) = delete;
  CThreadBase& operator=(const CThreadBase&) = delete;

  virtual DWORD ThreadProc() = 0;

  // TRUE when a thread exists (already, or newly started).
  BOOL StartThread();
  // Waits for the thread to end, closes its handle and clears handle and id;
  // nothing when no thread exists.
  void WaitThread();
  BOOL IsRunning() const { return m_hThread != nullptr; }

 protected:
  HANDLE m_hThread = nullptr;
  DWORD m_dwThreadID = 0;

 private:
  static DWORD WINAPI ThreadEntry(LPVOID p);
};

// One of several workers of an owner: runs the owner's member function on
// the thread base. The owner waits for it (WaitThread) before it tears down
// what the function uses; the destructor waits too.
template <class T>
class CMemberThread : public CThreadBase {
 public:
  CMemberThread(T* pOwner, DWORD (T::*pProc)()) : m_pOwner(pOwner), m_pProc(pProc) {}
  ~CMemberThread() override { WaitThread(); }
  DWORD ThreadProc() override { return (m_pOwner->*m_pProc)(); }

 private:
  T* m_pOwner;
  DWORD (T::*m_pProc)();
};
