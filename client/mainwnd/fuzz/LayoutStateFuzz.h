// Body of the layout-state fuzz target, shared with the regression test: a
// main dialog with the stand-in panels on a 1280 x 1024 headless screen
// takes any 60 bytes as the presenter's layout state (what record 258 from
// a presenter reaches). Afterwards every video window lies within the
// screen or has no size, and no video was requested that the state does
// not name; a breach stops the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ConfSession.h"
#include "DlgMain.h"
#include "QuietConfControl.h"
#include "StandIns.h"
#include "platform_test.h"

namespace layoutfuzz {

// The conference operations: only the video requests are noted.
class Conf : public QuietConfControl {
public:
    std::vector<WORD> started;
    void RecvVideo(WORD wMediaID, BOOL bStart) override
    {
        if (bStart)
            started.push_back(wMediaID);
    }
};

class Dialog : public GDlgMain {
public:
    Conf conf;
    LRESULT OnServerEvent(WPARAM, LPARAM) override { return 0; }
    LRESULT OnPresenterChanged(WPARAM, LPARAM) override { return 0; }
    void OnStreamStatusUI(int, int) override {}
    IConfControl* GetConfControl() override { return &conf; }
    BOOL MayArrangeLayout() override { return TRUE; }
};

struct Harness {
    HWND parent = nullptr;
    Dialog* dlg = nullptr;
    ST_LAYOUT_STATE initial{};
    Harness()
    {
        PlatformTest_UseHeadlessDisplay();
        PlatformTest_CaptureOutput(TRUE);
        SetPanelFactory(&StandInFactory());
        parent = ::CreateWindowEx(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 1024, nullptr, nullptr, nullptr,
                                  nullptr);
        dlg = new Dialog;
        dlg->Create(IDD_MAINDLG, CWnd::FromHandle(parent));
        dlg->MoveWindow(0, 0, 1280, 1024);
        dlg->ShowWindow(SW_SHOW);
        for (int i = 0; i < 6; i++)
            dlg->AttachVideo(WORD(200 + 4 * i), 1);
        dlg->Relayout(TRUE);
        initial = dlg->m_LayoutState;
        PlatformTest_RunUntilIdle();
    }
    // Closes the windows and frees the dialog with what it holds, so that a
    // clean run ends with nothing left over.
    void TearDown()
    {
        if (!dlg)
            return;
        // As the program ends a meeting: the panels go first.
        dlg->DestroyPanels();
        if (dlg->m_hWnd)
            dlg->DestroyWindow();
        delete dlg;
        dlg = nullptr;
        ::DestroyWindow(parent);
        PlatformTest_RunUntilIdle();
        PlatformTest_TakeConsoleOutput();
    }
};

inline Harness& TheHarness()
{
    static Harness h;
    // Torn down at exit by a thread-local made after the harness: the
    // thread's message queue and window maps are thread-locals too, and exit
    // destroys thread-locals before any static object, the leak check last.
    struct TearDownAtExit {
        Harness* h;
        ~TearDownAtExit() { h->TearDown(); }
    };
    thread_local TearDownAtExit tearDown{&h};
    return h;
}

inline void Check(bool ok)
{
    if (!ok)
        abort();
}

inline void FuzzLayoutState(const uint8_t* data, size_t size)
{
    if (size < sizeof(ST_LAYOUT_STATE))
        return;
    Harness& h = TheHarness();
    Dialog& d = *h.dlg;
    d.conf.started.clear();
    d.ApplyLayoutState(data, WORD(sizeof(ST_LAYOUT_STATE)));
    PlatformTest_RunUntilIdle();
    ST_LAYOUT_STATE s;
    memcpy(&s, data, sizeof s);
    const RECT screen = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    for (IVideoWindow* p : d.m_pVideoWnd) {
        if (!p || !p->GetWnd()->m_hWnd)
            continue;
        RECT rc;
        p->GetWnd()->GetWindowRect(&rc);
        bool empty = rc.right <= rc.left || rc.bottom <= rc.top;
        Check(empty || (rc.left >= screen.left && rc.top >= screen.top && rc.right <= screen.right &&
                        rc.bottom <= screen.bottom));
    }
    for (WORD id : d.conf.started) {
        bool named = false;
        for (WORD m : s.wMediaID)
            named = named || m == id;
        Check(named);
    }
}

}  // namespace layoutfuzz
