// Pictures against kept references: a PNG read into 0xRRGGBB pixels, the
// share of pixels that differ by more than a shade, a picture checked against
// its reference, and an Xvfb server with the SDL screen on it for the
// duration of a scope.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gdiimage.h"
#include "platform_test.h"
#include "../../platform/user/tests/test_util.h"
#include "windows.h"

namespace picturetest {

inline bool LoadPng(const std::string& path, std::vector<uint32_t>& px, int& w, int& h) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  HBITMAP b = velmora::DecodePicture(bytes.data(), bytes.size());
  if (!b) return false;
  BITMAP bm{};
  ::GetObject(b, sizeof bm, &bm);
  w = bm.bmWidth, h = bm.bmHeight;
  px.assign((size_t)w * h, 0);
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = ::CreateCompatibleDC(nullptr);
  ::GetDIBits(dc, b, 0, h, px.data(), &bi, DIB_RGB_COLORS);
  ::DeleteDC(dc);
  ::DeleteObject(b);
  for (auto& p : px) p &= 0xFFFFFF;
  return true;
}

// Share of pixels off by more than a little (text edges may move by a
// shade); 1 when the sizes differ.
inline double DifferentShare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.empty() || a.size() != b.size()) return 1.0;
  size_t bad = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int worst = 0;
    for (int s = 0; s < 24; s += 8)
      worst = std::max(worst, std::abs((int)((a[i] >> s) & 255) - (int)((b[i] >> s) & 255)));
    bad += worst > 48;
  }
  return (double)bad / (double)a.size();
}

// Writes 0xRRGGBB pixels as a PNG; false when it could not.
inline bool SavePng(const std::vector<uint32_t>& px, int w, int h, const std::string& path) {
  HBITMAP b = ::CreateBitmap(w, h, 1, 32, px.data());
  bool ok = b && PlatformTest_SaveBitmapPng(b, path.c_str());
  ::DeleteObject(b);
  return ok;
}

// The w x h rectangle at (x, y) of a picture stride pixels wide, as 0xRRGGBB.
inline std::vector<uint32_t> Crop(const std::vector<uint32_t>& px, int stride, int x, int y, int w, int h) {
  std::vector<uint32_t> out((size_t)w * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) out[(size_t)r * w + c] = px[(size_t)(y + r) * stride + x + c] & 0xFFFFFF;
  return out;
}

// Success when the reference PNG at ref exists, has the picture's size, and
// less than limit of the pixels differ.
inline ::testing::AssertionResult MatchesReference(const std::vector<uint32_t>& px, int w, int h,
                                                   const std::string& ref, double limit) {
  std::vector<uint32_t> want;
  int rw = 0, rh = 0;
  if (!LoadPng(ref, want, rw, rh)) return ::testing::AssertionFailure() << "missing reference picture " << ref;
  if (rw != w || rh != h)
    return ::testing::AssertionFailure() << "picture is " << w << "x" << h << ", reference " << rw << "x" << rh;
  double share = DifferentShare(px, want);
  if (share >= limit) return ::testing::AssertionFailure() << share << " of the pixels differ (limit " << limit << ")";
  return ::testing::AssertionSuccess();
}

// Starts Xvfb and the SDL screen on it; the headless screen and the old
// DISPLAY come back at the end of the scope. why says what failed.
class SdlOnXvfb {
 public:
  SdlOnXvfb() {
    int display = usertest::StartXvfb(pid_, why);
    if (display < 0) return;
    const char* old = getenv("DISPLAY");
    hadOld_ = old != nullptr;
    if (old) saved_ = old;
    setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    ok = PlatformTest_UseSdlDisplay(&why) != FALSE;
  }
  ~SdlOnXvfb() {
    PlatformTest_UseHeadlessDisplay();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      if (hadOld_)
        setenv("DISPLAY", saved_.c_str(), 1);
      else
        unsetenv("DISPLAY");
    }
  }
  bool ok = false;
  std::string why;

 private:
  pid_t pid_ = -1;
  bool hadOld_ = false;
  std::string saved_;
};

}  // namespace picturetest
