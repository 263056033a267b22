#include "MainStart.h"

#include "AppGlobals.h"
#include "DebugLog.h"
#include "MainFrame.h"
#include "MainResources.h"
#include "MnFrm.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

std::atomic<HWND> s_frame{nullptr};

// Asks the frame to end; FALSE when there is none yet.
BOOL EndByRequest()
{
    HWND frame = s_frame.load();
    return frame && ::IsWindow(frame) && ::PostMessage(frame, WM_END_PROGRAM, 0, 0);
}

// Signals reach a thread of their own through a pipe; the signal handler
// only writes the signal's number.
int s_pipe[2] = {-1, -1};

void OnSignal(int sig)
{
    unsigned char b = (unsigned char)sig;
    ssize_t n = write(s_pipe[1], &b, 1);
    (void)n;
}

void SignalThread()
{
    for (;;) {
        unsigned char b = 0;
        ssize_t n = read(s_pipe[0], &b, 1);
        if (n < 0)
            continue;
        if (n == 0)
            return;
        WriteLog("Signal %d: ending the program\n", b);
        if (!EndByRequest()) {
            signal(b, SIG_DFL);
            raise(b);
        }
    }
}

}  // namespace

void CreateMainObject()
{
    if (g_pMainFrm)
        return;
    g_pMainFrm = new GMnFrm;
    g_pConfSession = g_pMainFrm;
}

BOOL ShowMainFrame(const CString& title)
{
    RegisterMainResources();
    auto* frame = new CMainFrame;
    CWinApp* app = AfxGetApp();
    if (app)
        app->m_pMainWnd = frame;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr)) {
        WriteLog("The main frame was not created\n");
        if (app)
            app->m_pMainWnd = nullptr;
        return FALSE;
    }
    ::SetMenu(frame->m_hWnd, nullptr);
    frame->SetWindowText(title);
    s_frame = frame->m_hWnd;
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    frame->UpdateWindow();
    return TRUE;
}

void InstallEndHandler()
{
    static bool installed = false;
    if (installed)
        return;
    if (pipe(s_pipe) != 0) {
        WriteLog("No end handler: %s\n", "pipe failed");
        return;
    }
    fcntl(s_pipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(s_pipe[1], F_SETFD, FD_CLOEXEC);
    installed = true;
    std::thread(SignalThread).detach();
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}
