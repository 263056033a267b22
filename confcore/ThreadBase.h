// Small thread base of the conference manager and its parallel connectors:
// a derived class overrides ThreadProc; StartThread runs it on a new thread
// and WaitThread waits for it without limit and closes the handle.
#pragma once

#include "windows.h"

class CThreadBase {
public:
    CThreadBase() = default;
    virtual ~CThreadBase() { WaitThread(); }
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    virtual DWORD ThreadProc() { return 0; }
    virtual void FreeMCUList() {}

    BOOL StartThread()
    {
        m_hThread = CreateThread(nullptr, 0, &CThreadBase::ThreadEntry, this, 0, &m_dwThreadID);
        return m_hThread != nullptr;
    }
    void WaitThread()
    {
        if (m_hThread) {
            WaitForSingleObject(m_hThread, INFINITE);
            CloseHandle(m_hThread);
            m_hThread = nullptr;
        }
    }

protected:
    HANDLE m_hThread = nullptr;
    DWORD m_dwThreadID = 0;

private:
    static DWORD WINAPI ThreadEntry(LPVOID p) { return static_cast<CThreadBase*>(p)->ThreadProc(); }
};
