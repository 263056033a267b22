// The whiteboard's dialog controls: one SB_LINEDOWN with re-synchronisation
// and repaint on a 10,000-line list box inside a skin scroll frame, beside
// the same list box with its own window scroll bar (aim: within 1.5x); and
// the colour palette from the press to its first paint, beside the colour
// dialog from ChooseColor to its first paint (aim: at most that).
#include "ColorPaletteButton.h"
#include "SkinScrollBarFrame.h"
#include "SlateResources.h"

#include "RatioReport.h"
#include "commdlg.h"
#include "platform_test.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const int kLines = 10000;

CWnd& Parent()
{
    static CWnd* parent = [] {
        PlatformTest_UseHeadlessDisplay();
        RegisterSlateResources();
        CWnd* w = new CWnd;
        w->CreateEx(0, AfxRegisterWndClass(0), "bench", WS_POPUP | WS_VISIBLE, 0, 0, 600, 500, NULL, NULL);
        return w;
    }();
    return *parent;
}

HWND MakeList(int id)
{
    HWND list = ::CreateWindow("ListBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT,
                               10, 10, 240, 400, Parent().m_hWnd, (HMENU)(INT_PTR)id, NULL, NULL);
    for (int i = 0; i < kLines; ++i)
        ::SendMessage(list, LB_ADDSTRING, 0, (LPARAM)("Line " + std::to_string(i)).c_str());
    return list;
}

// One line down and the picture brought up to date; back to the top at the end.
void LineDown(benchmark::State& state, HWND target, HWND repaint, HWND list)
{
    int steps = 0;
    for (auto _ : state) {
        ::SendMessage(target, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
        ::RedrawWindow(repaint, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        if (++steps == kLines - 40) {
            state.PauseTiming();
            ::SendMessage(list, LB_SETTOPINDEX, 0, 0);
            steps = 0;
            state.ResumeTiming();
        }
    }
}

void BM_SkinFrameLineDown(benchmark::State& state)
{
    HWND list = MakeList(801);
    HBITMAP skin = ::LoadBitmap(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDB_SKIN_SCROLL));
    CSkinScrollBarFrame* frame = AttachSkinScrollBars(CWnd::FromHandle(list), skin);
    PlatformTest_RunUntilIdle();
    // The frame passes the code on, reads the state back into its bar and both repaint.
    LineDown(state, frame->m_hWnd, frame->m_hWnd, list);
    ::DestroyWindow(list);
    ::DeleteObject(skin);
}
BENCHMARK(BM_SkinFrameLineDown)->Unit(benchmark::kMicrosecond);

void BM_OwnScrollBarLineDownPartner(benchmark::State& state)
{
    HWND list = MakeList(802);
    PlatformTest_RunUntilIdle();
    LineDown(state, list, list, list);
    ::DestroyWindow(list);
}
BENCHMARK(BM_OwnScrollBarLineDownPartner)->Unit(benchmark::kMicrosecond);

void BM_PaletteToFirstPaint(benchmark::State& state)
{
    CColorPaletteButton button;
    button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(300, 10, 335, 31), &Parent(), 2069);
    for (auto _ : state) {
        button.ShowPalette();
        ::UpdateWindow(button.GetPaletteWnd());
        state.PauseTiming();
        button.ClosePalette();
        PlatformTest_RunUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PaletteToFirstPaint)->Unit(benchmark::kMicrosecond);

// Ends the colour dialog once its first paint has been taken from the queue.
HHOOK g_hook = NULL;
LRESULT CALLBACK EndOnPaint(int code, WPARAM wParam, LPARAM lParam)
{
    const MSG* msg = (const MSG*)lParam;
    if (code >= 0 && msg->message == WM_PAINT) {
        HWND top = ::GetAncestor(msg->hwnd, GA_ROOT);
        ::PostMessage(top, WM_COMMAND, IDCANCEL, 0);
    }
    return ::CallNextHookEx(g_hook, code, wParam, lParam);
}

void BM_ChooseColorToFirstPaintPartner(benchmark::State& state)
{
    COLORREF custom[16] = {};
    g_hook = ::SetWindowsHookEx(WH_GETMESSAGE, EndOnPaint, NULL, ::GetCurrentThreadId());
    for (auto _ : state) {
        CHOOSECOLOR cc{};
        cc.lStructSize = sizeof cc;
        cc.hwndOwner = Parent().m_hWnd;
        cc.lpCustColors = custom;
        cc.Flags = CC_FULLOPEN;
        benchmark::DoNotOptimize(::ChooseColor(&cc));
    }
    ::UnhookWindowsHookEx(g_hook);
}
BENCHMARK(BM_ChooseColorToFirstPaintPartner)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    PrintRatio(rep, "BM_SkinFrameLineDown", "BM_OwnScrollBarLineDownPartner", "SB_LINEDOWN on 10,000 lines, repainted");
    PrintRatio(rep, "BM_PaletteToFirstPaint", "BM_ChooseColorToFirstPaintPartner", "press to first paint");
    benchmark::Shutdown();
    return 0;
}
