// Figures of the main dialog's layouts, each beside its partner with the
// ratio printed at the end:
// - Relayout of each mode with 17 video windows and the stand-in panels at
//   1920 x 1080, without painting, vs the same rectangles applied with plain
//   SetWindowPos calls (aim 1 ms, within 1.5x: the cost should be the moves);
// - ApplyLayoutState of a state that swaps two windows, vs two SetWindowPos
//   calls exchanging their rectangles (aim 0.5 ms);
// - one splitter mouse move with the band redrawn on the desktop, vs the
//   same two bands inverted with PatBlt on a desktop DC (aim 1 ms).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../fuzz/LayoutStateFuzz.h"
#include "RatioReport.h"

namespace {

layoutfuzz::Dialog& Dlg()
{
    static layoutfuzz::Dialog* d = [] {
        PlatformTest_UseHeadlessDisplay();
        PlatformTest_CaptureOutput(TRUE);
        HWND parent = ::CreateWindowEx(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 1920, 1080, nullptr, nullptr,
                                       nullptr, nullptr);
        auto* dlg = new layoutfuzz::Dialog;
        dlg->Create(IDD_MAINDLG, CWnd::FromHandle(parent));
        dlg->MoveWindow(0, 0, 1920, 1080);
        dlg->ShowWindow(SW_SHOW);
        for (int i = 0; i < 17; i++)
            dlg->AttachVideo(WORD(200 + 4 * i), 1);
        PlatformTest_RunUntilIdle();
        return dlg;
    }();
    return *d;
}

// Every child of the dialog with its rectangle (client coordinates).
struct Placement {
    HWND hwnd;
    RECT rc;
};
std::vector<Placement> Placements(CWnd* dlg)
{
    std::vector<Placement> v;
    for (HWND h = ::GetWindow(dlg->m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        RECT rc;
        ::GetWindowRect(h, &rc);
        ::MapWindowPoints(nullptr, dlg->m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
        v.push_back({h, rc});
    }
    return v;
}

void BM_Relayout(benchmark::State& state)
{
    auto& d = Dlg();
    d.m_LayoutState.bLayoutMode = BYTE(state.range(0));
    d.Relayout(FALSE);
    for (auto _ : state)
        d.Relayout(FALSE);
    PlatformTest_TakeConsoleOutput();
    PlatformTest_RunUntilIdle();
}
BENCHMARK(BM_Relayout)->DenseRange(0, 10)->Unit(benchmark::kMicrosecond);

void BM_Partner_SetWindowPos(benchmark::State& state)
{
    auto& d = Dlg();
    d.m_LayoutState.bLayoutMode = BYTE(state.range(0));
    d.Relayout(FALSE);
    std::vector<Placement> v = Placements(&d);
    for (auto _ : state)
        for (const Placement& p : v)
            ::SetWindowPos(p.hwnd, nullptr, p.rc.left, p.rc.top, p.rc.right - p.rc.left, p.rc.bottom - p.rc.top,
                           SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    PlatformTest_TakeConsoleOutput();
    PlatformTest_RunUntilIdle();
}
BENCHMARK(BM_Partner_SetWindowPos)->DenseRange(0, 10)->Unit(benchmark::kMicrosecond);

void BM_ApplyLayoutStateSwap(benchmark::State& state)
{
    auto& d = Dlg();
    d.m_LayoutState.bLayoutMode = LAYOUT_NINE;
    d.Relayout(FALSE);
    ST_LAYOUT_STATE a = d.m_LayoutState, b = a;
    std::swap(b.wMediaID[1], b.wMediaID[2]);
    bool flip = false;
    for (auto _ : state) {
        d.ApplyLayoutState(flip ? &a : &b, 60);
        flip = !flip;
    }
    PlatformTest_TakeConsoleOutput();
    PlatformTest_RunUntilIdle();
}
BENCHMARK(BM_ApplyLayoutStateSwap)->Unit(benchmark::kMicrosecond);

void BM_Partner_SwapTwoWindows(benchmark::State& state)
{
    auto& d = Dlg();
    HWND w1 = d.m_pVideoWnd[1]->GetWnd()->m_hWnd, w2 = d.m_pVideoWnd[2]->GetWnd()->m_hWnd;
    RECT r1, r2;
    ::GetWindowRect(w1, &r1);
    ::GetWindowRect(w2, &r2);
    ::MapWindowPoints(nullptr, d.m_hWnd, reinterpret_cast<POINT*>(&r1), 2);
    ::MapWindowPoints(nullptr, d.m_hWnd, reinterpret_cast<POINT*>(&r2), 2);
    for (auto _ : state) {
        ::SetWindowPos(w1, nullptr, r2.left, r2.top, r2.right - r2.left, r2.bottom - r2.top, SWP_NOZORDER);
        ::SetWindowPos(w2, nullptr, r1.left, r1.top, r1.right - r1.left, r1.bottom - r1.top, SWP_NOZORDER);
        std::swap(r1, r2);
    }
    PlatformTest_RunUntilIdle();
}
BENCHMARK(BM_Partner_SwapTwoWindows)->Unit(benchmark::kMicrosecond);

void BM_SplitterMove(benchmark::State& state)
{
    auto& d = Dlg();
    d.m_LayoutState.bChatShown = d.m_LayoutState.bChatSaved = 0;
    d.m_LayoutState.bLayoutMode = LAYOUT_ONE_PLUS_FOUR;
    d.Relayout(FALSE);
    CRect chat;
    d.m_pChat->GetWnd()->GetWindowRect(&chat);
    CRect band(chat.left, chat.top - 4, chat.right, chat.top);
    d.m_bSplitDragging = TRUE;
    d.m_nSplitStartY = 900;
    d.m_nSplitMinY = 100;
    d.m_nSplitMaxY = 1000;
    d.m_rcSplitBand = band;
    int y = 800;
    for (auto _ : state) {
        d.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(500, y));
        y = y == 800 ? 820 : 800;
    }
    d.m_bSplitDragging = FALSE;
}
BENCHMARK(BM_SplitterMove)->Unit(benchmark::kMicrosecond);

void BM_Partner_InvertTwoBands(benchmark::State& state)
{
    auto& d = Dlg();
    CRect chat;
    d.m_pChat->GetWnd()->GetWindowRect(&chat);
    CRect a(chat.left, chat.top - 104, chat.right, chat.top - 100), b = a;
    b.OffsetRect(0, 20);
    for (auto _ : state) {
        HDC dc = ::GetDC(nullptr);
        ::PatBlt(dc, a.left, a.top, a.Width(), a.Height(), DSTINVERT);
        ::PatBlt(dc, b.left, b.top, b.Width(), b.Height(), DSTINVERT);
        ::ReleaseDC(nullptr, dc);
        std::swap(a, b);
    }
}
BENCHMARK(BM_Partner_InvertTwoBands)->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    for (int m = 0; m <= 10; m++) {
        std::string ours = "BM_Relayout/" + std::to_string(m), partner = "BM_Partner_SetWindowPos/" + std::to_string(m);
        std::string what = "Relayout mode " + std::to_string(m) + " vs SetWindowPos";
        PrintRatio(rep, ours.c_str(), partner.c_str(), what.c_str());
    }
    PrintRatio(rep, "BM_ApplyLayoutStateSwap", "BM_Partner_SwapTwoWindows", "swap state vs two moves");
    PrintRatio(rep, "BM_SplitterMove", "BM_Partner_InvertTwoBands", "splitter move vs two inverted bands");
    return 0;
}
