// Skinned-frame figures, each beside its partner with the ratio printed:
// the non-client paint of a maximised 1280 x 1024 skinned frame with a
// banner drawn over its caption (beside the platform's classic frame
// painting of the same window; aim 1 ms, within 2x), and a three-slice
// bitmap drawn 1,000 pixels wide (beside one StretchBlt of the whole
// bitmap to the same size; within 3x).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "DBFrame.h"
#include "ThreeSliceBitmap.h"
#include "platform_test.h"
#include "RatioReport.h"
#include "SideBySide.h"

namespace {

class CBenchFrame : public CDBFrame {
 public:
  void PostNcDestroy() override {}
};

// The skinned frame's non-client paint with a banner over the caption, as
// the main window draws it.
void BM_SkinnedFrameNcPaintMaximised1280x1024_SideBySide(benchmark::State& st) {
  CBenchFrame frame;
  frame.Create(NULL, "Velmora", WS_OVERLAPPEDWINDOW, CRect(0, 0, 800, 600));
  frame.ShowWindow(SW_SHOWMAXIMIZED);
  CThreeSliceBitmap banner;
  banner.LoadFromFile("skins\\horseframe_title.bmp", 20, 100, TRUE);
  HWND classic = ::CreateWindowEx(0, "Static", "Velmora", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, NULL,
                                  NULL, NULL, NULL);
  ::ShowWindow(classic, SW_SHOWMAXIMIZED);
  PlatformTest_RunUntilIdle();
  SideBySide(
      st,
      [&] {
        CWindowDC dc(&frame);
        frame.DrawFrame(&dc);
        CBitmapDC mem(banner.GetWidth(), banner.GetHeight());
        banner.Draw(&mem, CPoint(0, 0), CSize(banner.GetWidth(), banner.GetHeight()));
        mem.SetBkMode(TRANSPARENT);
        mem.SetTextColor(RGB(255, 255, 255));
        CRect tr(40, 3, 400, 40);
        mem.DrawText("Welcome to the room", &tr, 0);
        CRect wr;
        frame.GetWindowRect(&wr);
        dc.BitBlt((wr.Width() - banner.GetWidth()) / 2, 8, banner.GetWidth(), banner.GetHeight(), &mem, 0, 0,
                  SRCCOPY);
      },
      [&] { ::SendMessage(classic, WM_NCPAINT, 1, 0); });
  ::DestroyWindow(classic);
  frame.DestroyWindow();
}
BENCHMARK(BM_SkinnedFrameNcPaintMaximised1280x1024_SideBySide)->Unit(benchmark::kMicrosecond);

void BM_ThreeSliceDraw1000Wide_SideBySide(benchmark::State& st) {
  CThreeSliceBitmap caption;
  caption.LoadFromFile("Skins\\DBFrameCaption.bmp", 18, 125, TRUE);
  HBITMAP whole = (HBITMAP)::LoadImage(NULL, "Skins\\DBFrameCaption.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  BITMAP bm{};
  ::GetObject(whole, sizeof bm, &bm);
  CBitmapDC target(1000, bm.bmHeight);
  CDC src;
  src.CreateCompatibleDC(&target);
  HGDIOBJ old = src.SelectObject(whole);
  SideBySide(
      st, [&] { caption.Draw(&target, CPoint(0, 0), CSize(1000, bm.bmHeight)); },
      [&] { target.StretchBlt(0, 0, 1000, bm.bmHeight, &src, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY); });
  src.SelectObject(old);
  ::DeleteObject(whole);
}
BENCHMARK(BM_ThreeSliceDraw1000Wide_SideBySide)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  PlatformTest_UseHeadlessDisplay();
  PlatformTest_UseManualClock();
  ::SetCurrentDirectory(VELMORA_BIN_DIR);  // the generated skins
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  std::printf("non-client paint: speed_ratio = classic frame / skinned frame with banner (aim 1 ms, within 2x)\n");
  std::printf("three-slice draw: speed_ratio = one StretchBlt / Draw (within 3x)\n");
  benchmark::Shutdown();
  return 0;
}
