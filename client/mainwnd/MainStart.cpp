#include "MainStart.h"

#include "AppGlobals.h"
#include "ConfSession.h"
#include "DebugLog.h"
#include "MainFrame.h"
#include "MainResources.h"
#include "MnFrm.h"
#include "wincon.h"

#include <atomic>

namespace {

std::atomic<HWND> s_frame{nullptr};
std::atomic<bool> s_ending{false};
std::atomic<int*> s_exitCode{nullptr};
// A message-only window on the thread that runs the login road: an end
// asked for before the frame exists cancels the road's dialogs from there.
std::atomic<HWND> s_roadWnd{nullptr};
const UINT WM_CANCEL_ROAD = WM_USER + 1;
const UINT_PTR TIMER_CANCEL_ROAD = 1;

// Asks the frame to end; FALSE when there is none yet.
BOOL EndByRequest()
{
    HWND frame = s_frame.load();
    return frame && ::IsWindow(frame) && ::PostMessage(frame, WM_END_PROGRAM, 0, 0);
}

BOOL CALLBACK CancelOne(HWND hwnd, LPARAM found)
{
    // Only the box on top takes input; the ones under it come next round.
    if (!::IsWindowVisible(hwnd) || !::IsWindowEnabled(hwnd))
        return TRUE;
    ::PostMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
    ++*reinterpret_cast<int*>(found);
    return TRUE;
}

LRESULT CALLBACK RoadWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CANCEL_ROAD || (msg == WM_TIMER && wParam == TIMER_CANCEL_ROAD)) {
        // The box on top is cancelled; a box that opens under or after it
        // is cancelled on a later round, until none is left.
        int found = 0;
        ::EnumWindows(CancelOne, LPARAM(&found));
        if (found)
            ::SetTimer(hwnd, TIMER_CANCEL_ROAD, 100, nullptr);
        else
            ::KillTimer(hwnd, TIMER_CANCEL_ROAD);
        return 0;
    }
    return ::DefWindowProc(hwnd, msg, wParam, lParam);
}

// A request to end (SIGTERM, SIGINT, a lost display, as console control
// events): the frame ends in order; before it exists the login road is
// cancelled (the connect interrupted, its boxes answered Cancel) and the
// program ends with status 1.
BOOL WINAPI OnEndRequest(DWORD event)
{
    WriteLog("Console event %u: ending the program\n", unsigned(event));
    if (event == CTRL_LOGOFF_EVENT) {
        ConsoleMessage("The display was lost: the program ends.");
        if (int* code = s_exitCode.load())
            *code = 1;
    }
    s_ending = true;
    if (EndByRequest())
        return TRUE;
    // Posted before the connect is interrupted: the road may end at once
    // then, and a post to its ended thread would fail and leave the signal
    // unhandled (the process killed by it instead of ending with status 1).
    const HWND road = s_roadWnd.load();
    const BOOL posted = road && ::PostMessage(road, WM_CANCEL_ROAD, 0, 0);
    if (g_pConfSession)
        g_pConfSession->InterruptConnect();
    // No road window yet: it is being made (its making opens the screen,
    // which may fail), and the road, which has not begun, sees the end as
    // it begins.
    return posted || !road;
}

}  // namespace

namespace {
UINT_PTR s_mediaTimer = 0;

void CALLBACK MakeMediaWhenIdle(HWND, UINT, UINT_PTR, DWORD)
{
    MakeMainMediaControl();
}
}  // namespace

void CreateMainObject(bool mediaLater)
{
    if (g_pMainFrm)
        return;
    LeaveMainMediaControl(mediaLater);
    g_pMainFrm = new GMnFrm;
    LeaveMainMediaControl(false);
    g_pConfSession = g_pMainFrm;
    if (mediaLater)
        s_mediaTimer = ::SetTimer(nullptr, 0, 0, &MakeMediaWhenIdle);
}

void MakeMainMediaControl()
{
    if (s_mediaTimer) {
        ::KillTimer(nullptr, s_mediaTimer);
        s_mediaTimer = 0;
    }
    MakeLeftMediaControl();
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
    // Asked to end while the login was being completed: the conference
    // just entered is left in order.
    if (s_ending)
        EndByRequest();
    return TRUE;
}

bool ProgramEnding()
{
    return s_ending;
}

void InstallEndHandler(int* exitCode)
{
    s_exitCode = exitCode;
    static bool installed = false;
    if (installed)
        return;
    // The handler first: the first window, the road's, opens the screen,
    // and a screen that cannot be opened ends the start through it.
    installed = SetConsoleCtrlHandler(OnEndRequest, TRUE) != FALSE;
    if (!installed)
        WriteLog("No end handler\n");
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RoadWndProc;
    wc.hInstance = ::GetModuleHandle(nullptr);
    wc.lpszClassName = "VelmoraEndRequest";
    ::RegisterClassA(&wc);
    s_roadWnd = ::CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}
