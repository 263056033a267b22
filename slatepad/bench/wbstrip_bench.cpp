// The board strip with 50 boards: adding them, laying them out and painting
// the strip (on the headless screen, whose window pictures are memory
// bitmaps; the strip itself paints through an off-screen DC), beside the platform's tab control with the
// same 50 items inserted and painted (aim: within 2x); and a click's hit
// test through the 50 tab regions (aim: under 20 us).
#include "CustomTabCtrl.h"

#include "RatioReport.h"
#include "platform_test.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const int kBoards = 50;

CWnd& Parent()
{
    static CWnd* parent = [] {
        PlatformTest_UseHeadlessDisplay();
        ::InitCommonControls();
        CWnd* w = new CWnd;
        w->CreateEx(0, AfxRegisterWndClass(0), "bench", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 100, NULL, NULL);
        return w;
    }();
    return *parent;
}

void BM_StripAddLayoutPaint(benchmark::State& state)
{
    CWnd& parent = Parent();
    for (auto _ : state) {
        CCustomTabCtrl strip;
        strip.Create(WS_CHILD, CRect(0, 0, 1000, 23), &parent, 50000);
        for (int i = 0; i < kBoards; ++i)
            strip.AddTab(("Board " + std::to_string(i + 1)).c_str(), i + 1);
        strip.SelectTabById(kBoards / 2);
        strip.RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
        benchmark::DoNotOptimize(strip.GetTabCount());
    }
}
BENCHMARK(BM_StripAddLayoutPaint)->Unit(benchmark::kMillisecond);

void BM_PlatformTabCtrlPartner(benchmark::State& state)
{
    CWnd& parent = Parent();
    for (auto _ : state) {
        CTabCtrl tabs;
        tabs.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 23), &parent, 50001);
        for (int i = 0; i < kBoards; ++i)
            tabs.InsertItem(i, ("Board " + std::to_string(i + 1)).c_str());
        tabs.SetCurSel(kBoards / 2);
        tabs.RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
        benchmark::DoNotOptimize(tabs.GetItemCount());
        tabs.DestroyWindow();
    }
}
BENCHMARK(BM_PlatformTabCtrlPartner)->Unit(benchmark::kMillisecond);

void BM_HitTestClick(benchmark::State& state)
{
    CWnd& parent = Parent();
    CCustomTabCtrl strip;
    strip.Create(WS_CHILD, CRect(0, 0, 4000, 23), &parent, 50000);
    for (int i = 0; i < kBoards; ++i)
        strip.AddTab(("Board " + std::to_string(i + 1)).c_str(), i + 1);
    RECT last;
    strip.GetTabRect(kBoards - 1, &last);
    const POINT p = {(last.left + last.right) / 2, 11};  // the last tab: every region is tried
    for (auto _ : state)
        benchmark::DoNotOptimize(strip.HitTest(p));
}
BENCHMARK(BM_HitTestClick)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    PrintRatio(rep, "BM_StripAddLayoutPaint", "BM_PlatformTabCtrlPartner", "50 boards added, laid out, painted");
    benchmark::Shutdown();
    return 0;
}
