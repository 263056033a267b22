// The whiteboard's worker-thread base: a derived class implements
// ThreadProc; StartThread starts it unless a thread already exists, and
// WaitThread waits for its end without limit.
#pragma once

#include "windows.h"

class CThreadBase {
public:
    CThreadBase() = default;
    virtual ~CThreadBase() { WaitThread(); }
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    virtual DWORD ThreadProc() = 0;

    // TRUE when a thread exists (already, or newly started).
    BOOL StartThread();
    // Waits for the thread to end, closes its handle and clears handle and id.
    // When waitMessages is set, messages sent to the calling thread's windows
    // are answered while waiting (the thread may be blocked in a SendMessage
    // to them).
    void WaitThread(BOOL waitMessages = FALSE);
    BOOL IsRunning() const { return m_hThread != nullptr; }

protected:
    HANDLE m_hThread = nullptr;
    DWORD m_dwThreadID = 0;

private:
    static DWORD WINAPI ThreadEntry(LPVOID p);
};
