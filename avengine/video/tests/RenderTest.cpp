// Renderers into a headless window: drawer formats by display depth, a
// camera picture with caption and logo end to end through DirectDraw and
// DrawDib, the sink, snapshots, surface loss, and the preview render list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "PictureTestUtil.h"
#include "RenderList.h"
#include "VideoRender.h"
#include "platform_test.h"

using namespace pictest;

namespace {

std::mutex g_logMu;
std::vector<std::string> g_log;
void LogHook(int, const char* line) {
  std::lock_guard<std::mutex> g(g_logMu);
  g_log.push_back(line);
}
int LogCount(const std::string& text) {
  std::lock_guard<std::mutex> g(g_logMu);
  int n = 0;
  for (const auto& l : g_log) n += l == text;
  return n;
}

struct Sink : IVideoFrameSink {
  int calls = 0, cookie = 0, width = 0, height = 0;
  std::vector<BYTE> last;
  void OnVideoFrame(int c, int w, int h, BYTE* p, int len) override {
    ++calls;
    cookie = c;
    width = w;
    height = h;
    last.assign(p, p + len);
  }
};

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    ResetHooks();
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = DefWindowProcA;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "VelVideoRenderTest";
      wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    hwnd = CreateWindowExA(0, "VelVideoRenderTest", "", WS_POPUP | WS_VISIBLE, 40, 30, 640, 480, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(hwnd, nullptr);
    PlatformTest_RunUntilIdle();
    {
      std::lock_guard<std::mutex> g(g_logMu);
      g_log.clear();
    }
    VIDEOPictureSetLogHook(LogHook);
  }
  void TearDown() override {
    VIDEOPictureSetLogHook(nullptr);
    if (hwnd) DestroyWindow(hwnd);
    PlatformTest_RunUntilIdle();
    ResetHooks();
  }
  static void ResetHooks() {
    PlatformTest_DirectDrawSetDepth(32);
    PlatformTest_DirectDrawSetUnavailable(FALSE);
    PlatformTest_DirectDrawSetNoStretch(FALSE);
  }
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(PlatformTest_WindowPixels(hwnd, px, w, h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    return px;
  }
  void Shot(const char* name) {
    if (const char* dir = std::getenv("VELMORA_SHOT_DIR"))
      PlatformTest_SaveWindowPng(hwnd, (std::string(dir) + "/" + name).c_str());
  }
  HWND hwnd = nullptr;
  TempDir dir;
};

// A YUY2 camera picture: gradients and colour bars.
std::vector<BYTE> CameraPicture(int w, int h, int seed) {
  std::vector<BYTE> f((size_t)w * h * 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; x += 2) {
      BYTE* p = &f[((size_t)y * w + x) * 2];
      p[0] = (BYTE)(16 + (x + y + seed) % 220);
      p[2] = (BYTE)(16 + (x + 1 + y + seed) % 220);
      p[1] = (BYTE)(16 + ((x / 80) * 37 + seed) % 224);
      p[3] = (BYTE)(16 + ((y / 60) * 29 + seed) % 224);
    }
  return f;
}

std::vector<BYTE> FlatYuy2(int w, int h, int Y, int U, int V) {
  std::vector<BYTE> f((size_t)w * h * 2);
  for (size_t i = 0; i < f.size(); i += 4) {
    f[i] = f[i + 2] = (BYTE)Y;
    f[i + 1] = (BYTE)U;
    f[i + 3] = (BYTE)V;
  }
  return f;
}

TEST_F(Render, DrawerFormatFollowsTheDisplay) {
  struct Case { const char* name; int depth; bool unavailable, noStretch; bool dd; DWORD comp; int bits; DWORD size; }
  cases[] = {
      {"16-bit display", 16, false, false, true, BI_BITFIELDS, 16, 40},
      {"24-bit display", 24, false, false, true, BI_RGB, 24, 52},
      {"32-bit display", 32, false, false, true, BI_RGB, 32, 52},
      {"8-bit display", 8, false, false, false, BI_RGB, 32, 52},
      {"no DirectDraw", 32, true, false, false, BI_RGB, 32, 52},
      {"no stretched blits", 32, false, true, false, BI_RGB, 32, 52},
  };
  for (const auto& c : cases) {
    PlatformTest_DirectDrawSetDepth(c.depth);
    PlatformTest_DirectDrawSetUnavailable(c.unavailable);
    PlatformTest_DirectDrawSetNoStretch(c.noStretch);
    // 175 wide: 24-bit rows need padding.
    BITMAPINFOHEADER src = Fcc("YUY2", 16, 176, 144);
    CVideoRenderRaw r;
    ASSERT_TRUE(r.StartRender(hwnd, &src)) << c.name;
    EXPECT_EQ(r.UsesDirectDraw(), c.dd) << c.name;
    BITMAPINFOHEADER f;
    r.GetFormat(&f);
    EXPECT_EQ(f.biCompression, c.comp) << c.name;
    EXPECT_EQ(f.biBitCount, c.bits) << c.name;
    EXPECT_EQ(f.biSize, c.size) << c.name;
    EXPECT_EQ(f.biSizeImage, VIDEOImageSize(&f)) << c.name;
    // A red picture lands red in the window at its place.
    RECT pos{10, 20, 186, 164};
    r.SetRenderPos(&pos);
    std::vector<BYTE> red = FlatYuy2(176, 144, 81, 90, 240);
    r.WriteData(red.data(), (int)red.size());
    COLORREF in = PlatformTest_ClientPixel(hwnd, 100, 100), out = PlatformTest_ClientPixel(hwnd, 300, 300);
    EXPECT_GE(GetRValue(in), 247) << c.name;
    EXPECT_LE(GetGValue(in), 8) << c.name;
    EXPECT_LE(GetBValue(in), 8) << c.name;
    EXPECT_EQ(out, RGB(0, 0, 0)) << c.name;
    r.StopRender();
  }
}

TEST_F(Render, CameraPictureWithOverlaysEndToEnd) {
  const int W = 640, H = 480;
  std::string logo = dir.File("logo.bmp");
  ASSERT_TRUE(WriteFile(logo, Bmp24(64, 40, [](int x, int y) {
    return (x - 32) * (x - 32) + (y - 20) * (y - 20) < 300 ? 0xFFC000u : 0u;  // an amber disc on black
  })));
  BITMAPINFOHEADER src = Fcc("YUY2", 16, W, H);
  std::vector<BYTE> cam = CameraPicture(W, H, 0);
  // The expected picture: converted, then caption and logo as the renderer
  // stamps them.
  BITMAPINFOHEADER out = Rgb(32, W, H);
  std::vector<BYTE> want = Convert(src, cam, out);
  want.resize(VIDEOImageSize(&out));
  CTextOverlay* t = VIDEOTextCreate();
  VIDEOTextSetFormat(t, &out);
  VIDEOTextSetText(t, "Velmora\nCamera 1");
  VIDEOTextDraw(t, want.data(), 0);
  VIDEOObjectDestroy(&t);
  CLogoOverlay* l = VIDEOLogoCreate();
  VIDEOLogoSetFormat(l, &out);
  VIDEOLogoLoad(l, logo.c_str(), 3);
  VIDEOLogoDraw(l, want.data(), 0);
  VIDEOObjectDestroy(&l);

  std::vector<uint32_t> seen[2];
  for (int path = 0; path < 2; ++path) {
    PlatformTest_DirectDrawSetUnavailable(path == 1);
    CVideoRenderRaw r;
    Sink sink;
    ASSERT_TRUE(r.StartRender(hwnd, &src));
    EXPECT_EQ(r.UsesDirectDraw(), path == 0);
    RECT pos{0, 0, W, H};
    r.SetRenderPos(&pos);
    r.SetDrawText("Velmora\nCamera 1");
    r.SetLogo(logo.c_str(), 3);
    r.SetFrameSink(7, &sink);
    std::string snap = dir.File(path ? "gdi.bmp" : "dd.bmp");
    EXPECT_EQ(r.Snapshot(snap.c_str()), 1);
    r.WriteData(cam.data(), (int)cam.size());
    seen[path] = Pixels();
    Shot(path ? "render_drawdib.png" : "render_directdraw.png");
    // Client pixels equal the converted picture at 1:1.
    int bad = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const BYTE* p = &want[((size_t)(H - 1 - y) * W + x) * 4];
        uint32_t rgb = (uint32_t)p[2] << 16 | p[1] << 8 | p[0];
        bad += (seen[path][(size_t)y * W + x] & 0xFFFFFF) != rgb;
      }
    EXPECT_EQ(bad, 0) << (path ? "DrawDib" : "DirectDraw");
    // The sink gets the same picture.
    EXPECT_EQ(sink.calls, 1);
    EXPECT_EQ(sink.cookie, 7);
    EXPECT_EQ(sink.width, W);
    EXPECT_EQ(sink.height, H);
    EXPECT_EQ(sink.last, want);
    // The snapshot loads back equal.
    std::ifstream f(snap, std::ios::binary);
    std::vector<BYTE> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(file.size(), 54u + W * H * 3);
    bad = 0;
    for (size_t i = 0; i < (size_t)W * H; ++i) bad += std::memcmp(&file[54 + i * 3], &want[i * 4], 3) != 0;
    EXPECT_EQ(bad, 0);
    r.StopRender();
  }
  EXPECT_EQ(seen[0], seen[1]);
}

TEST_F(Render, LostSurfacesDropOneFrame) {
  BITMAPINFOHEADER src = Fcc("YUY2", 16, 320, 240);
  CVideoRenderRaw r;
  Sink sink;
  ASSERT_TRUE(r.StartRender(hwnd, &src));
  ASSERT_TRUE(r.UsesDirectDraw());
  RECT pos{0, 0, 320, 240};
  r.SetRenderPos(&pos);
  r.SetFrameSink(1, &sink);
  std::vector<BYTE> white = FlatYuy2(320, 240, 235, 128, 128), grey = FlatYuy2(320, 240, 126, 128, 128);
  r.WriteData(white.data(), (int)white.size());
  EXPECT_EQ(PlatformTest_ClientPixel(hwnd, 50, 50), RGB(255, 255, 255));
  PlatformTest_DirectDrawLoseSurfaces();
  r.WriteData(grey.data(), (int)grey.size());
  EXPECT_EQ(PlatformTest_ClientPixel(hwnd, 50, 50), RGB(255, 255, 255));  // dropped
  EXPECT_EQ(LogCount("DDSDraw Surface Lost  And RestoreAllSurfaces\n"), 1);
  EXPECT_EQ(LogCount("DDSDraw Surface Lock Error  And Return False\n"), 1);
  r.WriteData(grey.data(), (int)grey.size());
  EXPECT_NE(PlatformTest_ClientPixel(hwnd, 50, 50), RGB(255, 255, 255));  // drawn again
  EXPECT_EQ(sink.calls, 3);
}

TEST_F(Render, FramesTheRendererIgnores) {
  BITMAPINFOHEADER src = Fcc("YUY2", 16, 320, 240);
  CVideoRenderRaw r;
  Sink sink;
  ASSERT_TRUE(r.StartRender(hwnd, &src));
  RECT pos{0, 0, 320, 240};
  r.SetRenderPos(&pos);
  r.SetFrameSink(1, &sink);
  std::vector<BYTE> white = FlatYuy2(320, 240, 235, 128, 128);
  // One byte short: nothing drawn, no sink.
  r.WriteData(white.data(), (int)white.size() - 1);
  EXPECT_EQ(PlatformTest_ClientPixel(hwnd, 50, 50), RGB(0, 0, 0));
  EXPECT_EQ(sink.calls, 0);
  // Drawing disabled: no sink either.
  r.EnableRender(FALSE);
  r.WriteData(white.data(), (int)white.size());
  EXPECT_EQ(sink.calls, 0);
  r.EnableRender(TRUE);
  r.WriteData(white.data(), (int)white.size());
  EXPECT_EQ(sink.calls, 1);
  // Snapshot paths of 260 characters or more are refused, not cut.
  std::string longPath = dir.path + "/" + std::string(300, 'a') + ".bmp";
  EXPECT_EQ(r.Snapshot(longPath.c_str()), 0);
  EXPECT_EQ(r.Snapshot(std::string(259, 'b').c_str()), 1);
}

TEST_F(Render, SnapshotFileLayout) {
  struct Case { int w, h, bits; size_t fileSize; int rowLen; } cases[] = {
      {352, 288, 32, 304182, 1056}, {175, 100, 32, 52854, 528}, {175, 100, 24, 52854, 528}, {175, 100, 16, 52854, 528}};
  for (const auto& c : cases) {
    BITMAPINFOHEADER h = Rgb(c.bits, c.w, c.h);
    std::vector<BYTE> pic = Random(VIDEOImageSize(&h), c.w);
    std::string path = dir.File("snap.bmp");
    ASSERT_EQ(WriteSnapshotBmp(pic.data(), (int)pic.size(), &h, path.c_str()), 1);
    std::ifstream f(path, std::ios::binary);
    std::vector<BYTE> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(file.size(), c.fileSize) << c.w << "x" << c.h << "x" << c.bits;
    uint32_t v;
    std::memcpy(&v, &file[2], 4);
    EXPECT_EQ(v, c.fileSize);
    std::memcpy(&v, &file[10], 4);
    EXPECT_EQ(v, 54u);
    std::memcpy(&v, &file[34], 4);
    EXPECT_EQ(v, (uint32_t)(c.rowLen * c.h));
    EXPECT_EQ(file[28], 24);
    for (int r = 0; r < c.h; ++r)
      for (int k = c.w * 3; k < c.rowLen; ++k) ASSERT_EQ(file[54 + r * c.rowLen + k], 0) << "fill byte, row " << r;
    if (c.bits >= 24) {
      int stride = ((c.w * c.bits / 8) + 3) & ~3;
      EXPECT_EQ(std::memcmp(&file[54 + 5 * c.rowLen + 3 * 7], &pic[5 * stride + 7 * c.bits / 8], 3), 0);
    }
  }
  BITMAPINFOHEADER h = Rgb(32, 8, 8);
  std::vector<BYTE> pic(VIDEOImageSize(&h));
  EXPECT_EQ(WriteSnapshotBmp(pic.data(), (int)pic.size() - 1, &h, dir.File("short.bmp").c_str()), 0);
  EXPECT_EQ(WriteSnapshotBmp(pic.data(), (int)pic.size(), &h, (dir.path + "/no/such/dir/x.bmp").c_str()), 0);
  EXPECT_EQ(FileExists(dir.File("short.bmp").c_str()), 0);
}

TEST_F(Render, OverlayListKeysByPosition) {
  CVideoOverlayList list;
  list.AddText("one", 10, 10);
  list.AddText("two", 10, 10);
  EXPECT_EQ(list.Count(), 1);
  list.AddText("three", 20, 10);
  EXPECT_EQ(list.Count(), 2);
  list.AddText(nullptr, 10, 10);
  EXPECT_EQ(list.Count(), 1);
  list.AddPicture(dir.File("missing.bmp").c_str(), 0, 0);
  EXPECT_EQ(list.Count(), 1);
  std::string logo = dir.File("p.bmp");
  ASSERT_TRUE(WriteFile(logo, Bmp24(8, 8, [](int, int) { return 0xFFFFFFu; })));
  list.AddPicture(logo.c_str(), 0, 0);
  list.AddPicture(logo.c_str(), 0, 0);
  EXPECT_EQ(list.Count(), 2);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(Render, RenderListIdsAndSetters) {
  CRenderList list;
  BITMAPINFOHEADER src = Fcc("YUY2", 16, 176, 144);
  list.SetFormat(&src);
  EXPECT_EQ(list.Add(hwnd), 1);
  EXPECT_EQ(list.Add(hwnd), 2);
  EXPECT_EQ(list.Remove(1), 1);
  EXPECT_EQ(list.Add(hwnd), 3);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.Remove(99), 1);
  EXPECT_FALSE(list.Has(1));
  ASSERT_TRUE(list.Has(3));
  RECT pos{0, 0, 176, 144};
  EXPECT_TRUE(list.SetPos(3, &pos));
  EXPECT_FALSE(list.SetPos(1, &pos));
  EXPECT_EQ(list.AddText(1, "x", 0, 0), 0);
  EXPECT_EQ(list.AddText(2, "x", 0, 0), 1);
  Sink sink;
  EXPECT_EQ(list.SetFrameSink(3, 5, &sink), 1);
  EXPECT_EQ(list.SetFrameSink(1, 5, &sink), 0);
  BITMAPINFOHEADER f{};
  EXPECT_EQ(list.GetFormat(3, &f), 1);
  EXPECT_EQ(f.biWidth, 176);
  std::vector<BYTE> frame = FlatYuy2(176, 144, 235, 128, 128);
  list.DrawAll(frame.data(), (int)frame.size());
  EXPECT_EQ(sink.calls, 1);
  EXPECT_EQ(PlatformTest_ClientPixel(hwnd, 20, 20), RGB(255, 255, 255));
  // A new format restarts every renderer.
  BITMAPINFOHEADER cif = Fcc("YUY2", 16, 352, 288);
  list.SetFormat(&cif);
  EXPECT_EQ(list.GetFormat(2, &f), 1);
  EXPECT_EQ(f.biWidth, 352);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(Render, SettersRaceWithRemoveAndRestart) {
  // One thread draws and restarts, another sets and removes: nothing may be
  // used after it is freed (run under the address sanitizer to see it).
  CRenderList list;
  BITMAPINFOHEADER a = Fcc("YUY2", 16, 176, 144), b = Fcc("YUY2", 16, 160, 120);
  list.SetFormat(&a);
  std::atomic<bool> stop{false};
  struct CountSink : IVideoFrameSink {
    std::atomic<int> n{0};
    std::atomic<unsigned> sum{0};  // reads every frame, so a freed one is seen
    void OnVideoFrame(int, int w, int h, BYTE* p, int len) override {
      unsigned s = 0;
      for (int i = 0; i < len; i += 64) s += p[i];
      sum += s;
      ++n;
    }
  } sink;
  std::thread drawer([&] {
    std::vector<BYTE> fa = FlatYuy2(176, 144, 100, 128, 128), fb = FlatYuy2(160, 120, 100, 128, 128);
    for (int i = 0; !stop; ++i) {
      list.DrawAll(fa.data(), (int)fa.size());
      list.DrawAll(fb.data(), (int)fb.size());
      if (i % 8 == 0) list.SetFormat(i % 16 ? &a : &b);
    }
  });
  for (int round = 0; round < 200; ++round) {
    int id = list.Add(hwnd);
    RECT pos{0, 0, 100, 100};
    list.SetPos(id, &pos);
    list.SetFrameSink(id, id, &sink);
    list.SetDrawText(id, "race");
    list.Snapshot(id, dir.File("race.bmp").c_str());
    list.Remove(id);
  }
  stop = true;
  drawer.join();
  EXPECT_EQ(list.GetCount(), 0);
}

}  // namespace
