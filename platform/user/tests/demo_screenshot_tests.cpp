// The controls demo dialog as pixels: headless and on the SDL screen under
// Xvfb, compared with the reference picture kept beside this file.
// VELMORA_UPDATE_REFERENCE=1 writes the reference from the headless run.
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "../demo/controls_demo.h"
#include "dlg_util.h"
#include "gdiimage.h"

using namespace dlgtest;

namespace {

class DemoShot : public DlgTest {};

const std::string kReference = std::string(VELMORA_SOURCE_DIR) + "/platform/user/tests/data/controls_demo.png";

bool LoadReference(std::vector<uint32_t>& px, int& w, int& h) {
  std::ifstream f(kReference, std::ios::binary);
  if (!f) return false;
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  HBITMAP b = velmora::DecodePicture(bytes.data(), bytes.size());
  if (!b) return false;
  BITMAP bm{};
  GetObject(b, sizeof(bm), &bm);
  w = bm.bmWidth, h = bm.bmHeight;
  px.assign((size_t)w * h, 0);
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  GetDIBits(dc, b, 0, h, px.data(), &bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  DeleteObject(b);
  for (auto& p : px) p &= 0xFFFFFF;
  return true;
}

// Pixels whose colour is off by more than a little (anti-aliased edges may move).
double DifferentShare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  size_t bad = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int worst = 0;
    for (int s = 0; s < 24; s += 8) worst = std::max(worst, std::abs((int)((a[i] >> s) & 255) - (int)((b[i] >> s) & 255)));
    bad += worst > 48;
  }
  return a.empty() ? 1.0 : (double)bad / (double)a.size();
}

HWND OpenDemo() {
  HWND dlg = CreateDialogIndirectParam(nullptr, velcontrols::DemoTemplate(), nullptr, velcontrols::DemoProc, 0);
  if (!dlg) return nullptr;
  ShowWindow(dlg, SW_SHOW);
  Pump(dlg);
  PlatformTest_RunUntilIdle();
  return dlg;
}

TEST_F(DemoShot, HeadlessPictureMatchesTheReference) {
  HWND dlg = OpenDemo();
  ASSERT_TRUE(dlg);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(PlatformTest_WindowPixels(dlg, px, w, h));
  if (getenv("VELMORA_UPDATE_REFERENCE")) {
    ASSERT_TRUE(PlatformTest_SaveWindowPng(dlg, kReference.c_str()));
  }
  std::vector<uint32_t> ref;
  int rw = 0, rh = 0;
  ASSERT_TRUE(LoadReference(ref, rw, rh)) << "missing reference picture " << kReference;
  ASSERT_EQ(rw, w);
  ASSERT_EQ(rh, h);
  double share = DifferentShare(px, ref);
  if (share >= 0.01) PlatformTest_SaveWindowPng(dlg, "controls_demo_actual.png");
  EXPECT_LT(share, 0.01) << "see controls_demo_actual.png";
}

TEST_F(DemoShot, SdlScreenUnderXvfbShowsTheSamePicture) {
  pid_t pid = -1;
  std::string why;
  int display = usertest::StartXvfb(pid, why);
  if (display < 0) GTEST_SKIP() << "no X server for the SDL screen: " << why;
  const char* old = getenv("DISPLAY");
  std::string saved = old ? old : "";
  setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
  auto restore = [&] {
    PlatformTest_UseHeadlessDisplay();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (old) setenv("DISPLAY", saved.c_str(), 1);
    else unsetenv("DISPLAY");
  };
  std::string err;
  if (!PlatformTest_UseSdlDisplay(&err)) {
    restore();
    GTEST_SKIP() << "SDL screen did not start: " << err;
  }
  HWND dlg = OpenDemo();
  std::vector<uint32_t> screen;
  int sw = 0, sh = 0;
  bool shot = dlg && PlatformTest_PresentAndScreenshot(screen, sw, sh);
  RECT wr{};
  if (dlg) GetWindowRect(dlg, &wr);
  restore();
  ASSERT_TRUE(shot);
  std::vector<uint32_t> ref;
  int rw = 0, rh = 0;
  ASSERT_TRUE(LoadReference(ref, rw, rh)) << "missing reference picture " << kReference;
  ASSERT_EQ(wr.right - wr.left, rw);
  ASSERT_EQ(wr.bottom - wr.top, rh);
  ASSERT_LE(wr.right, sw);
  ASSERT_LE(wr.bottom, sh);
  std::vector<uint32_t> crop((size_t)rw * rh);
  for (int y = 0; y < rh; ++y)
    for (int x = 0; x < rw; ++x) crop[(size_t)y * rw + x] = screen[(size_t)(wr.top + y) * sw + wr.left + x] & 0xFFFFFF;
  double share = DifferentShare(crop, ref);
  // What the SDL screen showed, kept in the working folder for a look.
  HBITMAP b = CreateBitmap(rw, rh, 1, 32, crop.data());
  PlatformTest_SaveBitmapPng(b, "controls_demo_sdl.png");
  DeleteObject(b);
  EXPECT_LT(share, 0.01) << "see controls_demo_sdl.png";
}

}  // namespace
