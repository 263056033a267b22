#include "ThreadBase.h"

DWORD WINAPI CThreadBase::ThreadEntry(LPVOID p)
{
    return static_cast<CThreadBase*>(p)->ThreadProc();
}

BOOL CThreadBase::StartThread()
{
    if (!m_hThread)
        m_hThread = CreateThread(nullptr, 0, &CThreadBase::ThreadEntry, this, 0, &m_dwThreadID);
    return m_hThread != nullptr;
}

void CThreadBase::WaitThread(BOOL waitMessages)
{
    if (!m_hThread)
        return;
    if (waitMessages) {
        // Sent messages are answered inside MsgWaitForMultipleObjects' peek.
        for (;;) {
            DWORD r = MsgWaitForMultipleObjects(1, &m_hThread, FALSE, INFINITE, QS_SENDMESSAGE);
            if (r == WAIT_OBJECT_0 || r == WAIT_FAILED)
                break;
            MSG msg;
            PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
        }
    }
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_dwThreadID = 0;
}
