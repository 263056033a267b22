// Renderer figures beside the plain alternative a caller would write
// (libswscale to 32 bits, then StretchDIBits into the window): one YUY2
// 640x480 camera frame with caption, logo and a text overlay, and a round of
// 17 renderers (one 704x576 and sixteen 176x144 windows) fed a CIF frame.
// Counters as tests/bench/SideBySide.h reports them (ours_us, partner_us,
// speed_ratio = partner / ours), and for the round the share of one core at
// 30 frames a second.
#include <benchmark/benchmark.h>

#include "SideBySide.h"

#include <chrono>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

#include "PictureKit.h"
#include "VideoRender.h"
#include "platform_test.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

HWND Window(int x, int y, int w, int h) {
  static bool once = [] {
    PlatformTest_UseHeadlessDisplay();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VelVideoBench";
    return RegisterClassA(&wc) != 0;
  }();
  (void)once;
  HWND hwnd = CreateWindowExA(0, "VelVideoBench", "", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  PlatformTest_RunUntilIdle();
  return hwnd;
}

BITMAPINFOHEADER Yuy2(int w, int h) {
  BITMAPINFOHEADER b{};
  b.biSize = 40;
  b.biWidth = w;
  b.biHeight = h;
  b.biPlanes = 1;
  b.biBitCount = 16;
  b.biCompression = MAKEFOURCC('Y', 'U', 'Y', '2');
  b.biSizeImage = VIDEOImageSize(&b);
  return b;
}

std::vector<BYTE> Picture(size_t n) {
  std::mt19937 rng(3);
  std::vector<BYTE> v(n);
  for (auto& b : v) b = (BYTE)(40 + rng() % 160);
  return v;
}

// The plain way: libswscale to bottom-up 32 bits, StretchDIBits.
struct Plain {
  SwsContext* sws;
  int w, h;
  std::vector<BYTE> rgb;
  BITMAPINFOHEADER bih{};
  Plain(int w_, int h_) : w(w_), h(h_), rgb((size_t)w_ * h_ * 4) {
    sws = sws_getContext(w, h, AV_PIX_FMT_YUYV422, w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    bih.biSize = 40;
    bih.biWidth = w;
    bih.biHeight = h;
    bih.biPlanes = 1;
    bih.biBitCount = 32;
  }
  ~Plain() { sws_freeContext(sws); }
  void Draw(HWND hwnd, const BYTE* frame, const RECT& dst) {
    const uint8_t* s[1] = {frame};
    int ss[1] = {w * 2};
    uint8_t* d[1] = {rgb.data() + (size_t)(h - 1) * w * 4};
    int ds[1] = {-w * 4};
    sws_scale(sws, s, ss, 0, h, d, ds);
    HDC dc = GetDC(hwnd);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, 0, 0, w, h, rgb.data(),
                  (const BITMAPINFO*)&bih, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(hwnd, dc);
  }
};


std::string LogoFile() {
  static std::string path = [] {
    char t[] = "/tmp/velvideobench-XXXXXX.bmp";
    int fd = mkstemps(t, 4);
    if (fd < 0) return std::string();
    const int w = 64, h = 32, stride = w * 3;
    std::vector<BYTE> f(54 + stride * h, 0);
    f[0] = 'B';
    f[1] = 'M';
    uint32_t size = (uint32_t)f.size(), off = 54, hs = 40, img = stride * h;
    std::memcpy(&f[2], &size, 4);
    std::memcpy(&f[10], &off, 4);
    std::memcpy(&f[14], &hs, 4);
    std::memcpy(&f[18], &w, 4);
    std::memcpy(&f[22], &h, 4);
    f[26] = 1;
    f[28] = 24;
    std::memcpy(&f[34], &img, 4);
    for (int i = 54; i < (int)f.size(); i += 3) f[i + 2] = (BYTE)((i / 3) % 2 ? 0xFF : 0);
    if (write(fd, f.data(), f.size()) != (ssize_t)f.size()) {}
    close(fd);
    return std::string(t);
  }();
  return path;
}

void BM_RenderRawWriteData(benchmark::State& state) {
  const int w = 640, h = 480;
  static HWND hwnd = Window(0, 0, w, h);
  BITMAPINFOHEADER src = Yuy2(w, h);
  std::vector<BYTE> frame = Picture(src.biSizeImage);
  CVideoRenderRaw r;
  r.StartRender(hwnd, &src);
  RECT pos{0, 0, w, h};
  r.SetRenderPos(&pos);
  r.SetDrawText("Velmora\nCamera 1");
  r.SetLogo(LogoFile().c_str(), 3);
  r.AddText("12:00:00", 500, 20);
  Plain plain(w, h);
  SideBySide(state, [&] { r.WriteData(frame.data(), (int)frame.size()); },
             [&] { plain.Draw(hwnd, frame.data(), pos); });
  r.StopRender();
}
BENCHMARK(BM_RenderRawWriteData)->Unit(benchmark::kMillisecond);

void BM_SeventeenRenderers(benchmark::State& state) {
  const int w = 352, h = 288;
  static std::vector<HWND> windows = [] {
    std::vector<HWND> v{Window(0, 0, 704, 576)};
    for (int i = 0; i < 16; ++i) v.push_back(Window(704 + (i % 3) * 180, (i / 3) * 150, 176, 144));
    return v;
  }();
  BITMAPINFOHEADER src = Yuy2(w, h);
  std::vector<BYTE> frame = Picture(src.biSizeImage);
  std::vector<std::unique_ptr<CVideoRenderRaw>> renders;
  std::vector<RECT> rects;
  for (size_t i = 0; i < windows.size(); ++i) {
    renders.emplace_back(new CVideoRenderRaw);
    renders.back()->StartRender(windows[i], &src);
    rects.push_back(i ? RECT{0, 0, 176, 144} : RECT{0, 0, 704, 576});
    renders.back()->SetRenderPos(&rects.back());
  }
  Plain plain(w, h);
  SideBySide(
      state,
      [&] {
        for (auto& r : renders) r->WriteData(frame.data(), (int)frame.size());
      },
      [&] {
        for (size_t i = 0; i < windows.size(); ++i) plain.Draw(windows[i], frame.data(), rects[i]);
      });
  state.counters["core_at_30fps"] = state.counters["ours_us"] * 30 / 1e6;
  for (auto& r : renders) r->StopRender();
}
BENCHMARK(BM_SeventeenRenderers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
