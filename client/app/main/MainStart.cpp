#include "MainStart.h"

#include "AppGlobals.h"
#include "DebugLog.h"
#include "MainFrame.h"
#include "MainResources.h"
#include "MnFrm.h"
#include "wincon.h"

#include <atomic>

namespace {

std::atomic<HWND> s_frame{nullptr};

// Asks the frame to end; FALSE when there is none yet.
BOOL EndByRequest()
{
    HWND frame = s_frame.load();
    return frame && ::IsWindow(frame) && ::PostMessage(frame, WM_END_PROGRAM, 0, 0);
}

// A request to end (SIGTERM, SIGINT, as console control events): the frame
// ends in order; before it exists the request is not handled here and the
// process ends as the signal ends it.
BOOL WINAPI OnEndRequest(DWORD event)
{
    WriteLog("Console event %u: ending the program\n", unsigned(event));
    return EndByRequest();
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
    installed = SetConsoleCtrlHandler(OnEndRequest, TRUE) != FALSE;
    if (!installed)
        WriteLog("No end handler\n");
}
