// Skinned-toolkit figures, each beside its partner with the ratio printed:
// the window region of a 520 x 345 skin with alpha corners (beside pixman
// building the same region, and beside the literal one-pixel-at-a-time
// rule) and of a 1024 x 1024 checkerboard skin (beside pixman), a dialog of ten image buttons repainted (beside pixman compositing
// the same ten masked images), and a prompt box from creation to its first
// paint (beside a plain dialog of the same template), a 400 x 300 JPEG skin
// picture loaded and drawn into 200 x 150 (beside libjpeg decoding and
// StretchDIBits), and a relabelled message box from creation to its first
// paint (beside a plain MessageBox). And for the scroll bars and meters:
// dragging the thumb of a 10,000-row list box with skinned scroll bars (beside the
// list box's own window scroll bar), the 500 ms sync timers of five idle
// scroll-bar frames (beside five windows with an empty 500 ms timer), and
// two level meters repainted (beside a window whose paint is a FillRect
// plus a BitBlt of the same area).
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>
// INT32 comes from windef.h; keep jmorecfg.h from declaring its own.
#define XMD_H
#include <jpeglib.h>

#include "ImageButton.h"
#include "PromptDlg.h"
#include "SkinDialog.h"
#include "LangText.h"
#include "SkinPicture.h"
#include "SkinProgressCtrl.h"
#include "SkinScrollBarFrame.h"
#include "dMessageBox.h"
#include "gdiimage.h"
#include "platform_test.h"
#include "RatioReport.h"
#include "SideBySide.h"

namespace {

constexpr int kW = 520, kH = 345, kRadius = 12;

bool Opaque(int x, int y) {
  auto outside = [](int cx, int cy, int px, int py) {
    double dx = px + 0.5 - cx, dy = py + 0.5 - cy;
    return dx * dx + dy * dy > kRadius * kRadius;
  };
  if (x < kRadius && y < kRadius) return !outside(kRadius, kRadius, x, y);
  if (x >= kW - kRadius && y < kRadius) return !outside(kW - kRadius, kRadius, x, y);
  if (x < kRadius && y >= kH - kRadius) return !outside(kRadius, kH - kRadius, x, y);
  if (x >= kW - kRadius && y >= kH - kRadius) return !outside(kW - kRadius, kH - kRadius, x, y);
  return true;
}

HBITMAP SkinWithAlphaCorners() {
  BITMAPINFO bi = {};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP b = ::CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
  auto* p = static_cast<uint32_t*>(bits);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) p[y * kW + x] = Opaque(x, y) ? 0xFFE0E8F0u : 0;
  return b;
}

void BM_AlphaCutRegion520x345(benchmark::State& st) {
  HBITMAP b = SkinWithAlphaCorners();
  for (auto _ : st) {
    HRGN r = BuildAlphaCutRegion(b);
    benchmark::DoNotOptimize(r);
    ::DeleteObject(r);
  }
  ::DeleteObject(b);
}
BENCHMARK(BM_AlphaCutRegion520x345)->Unit(benchmark::kMicrosecond);

// The rule as written: one exclusive-or per transparent pixel.
void BM_AlphaCutPerPixel520x345(benchmark::State& st) {
  HBITMAP b = SkinWithAlphaCorners();
  std::vector<BYTE> bits((size_t)kW * kH * 4);
  for (auto _ : st) {
    ::GetBitmapBits(b, (LONG)bits.size(), bits.data());
    HRGN r = ::CreateRectRgn(0, 0, kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (bits[((size_t)y * kW + x) * 4 + 3] == 0) {
          HRGN px = ::CreateRectRgn(x, y, x + 1, y + 1);
          ::CombineRgn(r, r, px, RGN_XOR);
          ::DeleteObject(px);
        }
    benchmark::DoNotOptimize(r);
    ::DeleteObject(r);
  }
  ::DeleteObject(b);
}
BENCHMARK(BM_AlphaCutPerPixel520x345)->Unit(benchmark::kMicrosecond);

// Partner: pixman builds the region of the opaque runs of the same pixels.
void BM_AlphaCutPartner_Pixman520x345(benchmark::State& st) {
  HBITMAP b = SkinWithAlphaCorners();
  std::vector<BYTE> bits((size_t)kW * kH * 4);
  std::vector<pixman_box32_t> boxes;
  for (auto _ : st) {
    ::GetBitmapBits(b, (LONG)bits.size(), bits.data());
    boxes.clear();
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW;) {
        if (bits[((size_t)y * kW + x) * 4 + 3] == 0) {
          ++x;
          continue;
        }
        int s = x;
        while (x < kW && bits[((size_t)y * kW + x) * 4 + 3] != 0) ++x;
        boxes.push_back({s, y, x, y + 1});
      }
    pixman_region32_t r;
    pixman_region32_init_rects(&r, boxes.data(), (int)boxes.size());
    benchmark::DoNotOptimize(pixman_region32_n_rects(&r));
    pixman_region32_fini(&r);
  }
  ::DeleteObject(b);
}
BENCHMARK(BM_AlphaCutPartner_Pixman520x345)->Unit(benchmark::kMicrosecond);

// A 1024 x 1024 skin in a one-pixel checkerboard of opaque and clear
// pixels: half a million runs, the worst a skin can hold.
HBITMAP CheckerboardSkin1024() {
  BITMAPINFO bi = {};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 1024, -1024, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP b = ::CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
  auto* p = static_cast<uint32_t*>(bits);
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x) p[y * 1024 + x] = ((x + y) & 1) ? 0xFFE0E8F0u : 0;
  return b;
}

void BM_AlphaCutRegionChecker1024(benchmark::State& st) {
  HBITMAP b = CheckerboardSkin1024();
  for (auto _ : st) {
    HRGN r = BuildAlphaCutRegion(b);
    benchmark::DoNotOptimize(r);
    ::DeleteObject(r);
  }
  ::DeleteObject(b);
}
BENCHMARK(BM_AlphaCutRegionChecker1024)->Unit(benchmark::kMillisecond);

void BM_AlphaCutPartner_PixmanChecker1024(benchmark::State& st) {
  HBITMAP b = CheckerboardSkin1024();
  std::vector<BYTE> bits((size_t)1024 * 1024 * 4);
  std::vector<pixman_box32_t> boxes;
  for (auto _ : st) {
    ::GetBitmapBits(b, (LONG)bits.size(), bits.data());
    boxes.clear();
    for (int y = 0; y < 1024; ++y)
      for (int x = 0; x < 1024;) {
        if (bits[((size_t)y * 1024 + x) * 4 + 3] == 0) {
          ++x;
          continue;
        }
        int s = x;
        while (x < 1024 && bits[((size_t)y * 1024 + x) * 4 + 3] != 0) ++x;
        boxes.push_back({s, y, x, y + 1});
      }
    pixman_region32_t r;
    pixman_region32_init_rects(&r, boxes.data(), (int)boxes.size());
    benchmark::DoNotOptimize(pixman_region32_n_rects(&r));
    pixman_region32_fini(&r);
  }
  ::DeleteObject(b);
}
BENCHMARK(BM_AlphaCutPartner_PixmanChecker1024)->Unit(benchmark::kMillisecond);

// ---- ten image buttons --------------------------------------------------------------------

HBITMAP Face(uint32_t core) {
  BITMAPINFO bi = {};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 55, -22, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP b = ::CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
  auto* p = static_cast<uint32_t*>(bits);
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 55; ++x) p[y * 55 + x] = (x < 2 || x > 52) && (y < 2 || y > 19) ? 0xFFFF0000u : core;
  return b;
}

void BM_PaintTenImageButtons(benchmark::State& st) {
  static LPCTSTR cls = AfxRegisterWndClass(0, NULL, ::CreateSolidBrush(RGB(230, 236, 244)));
  CWnd parent;
  parent.CreateEx(0, cls, "bench", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, NULL, NULL);
  std::vector<std::unique_ptr<CImageButton>> buttons;
  for (int i = 0; i < 10; ++i) {
    HWND h = ::CreateWindowEx(0, "Button", "Caption", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20 + (i % 5) * 95,
                              60 + (i / 5) * 60, 55, 22, parent.m_hWnd, (HMENU)(INT_PTR)(100 + i), NULL, NULL);
    buttons.push_back(std::make_unique<CImageButton>());
    buttons.back()->SubclassWindow(h);
    buttons.back()->SetBitmaps(Face(0xFF6080C0u), RGB(255, 0, 0), Face(0xFFD0D8E4u), RGB(255, 0, 0));
    buttons.back()->SetTransparent(FALSE);
  }
  PlatformTest_RunUntilIdle();
  for (auto _ : st) {
    ::RedrawWindow(parent.m_hWnd, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  parent.DestroyWindow();
}
BENCHMARK(BM_PaintTenImageButtons)->Unit(benchmark::kMicrosecond);

// Partner: pixman fills the same background and composites ten masked images.
void BM_PaintPartner_PixmanTenImages(benchmark::State& st) {
  std::vector<uint32_t> dst((size_t)kW * kH), face(55 * 22, 0xFF6080C0u);
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 55; ++x)
      if ((x < 2 || x > 52) && (y < 2 || y > 19)) face[y * 55 + x] = 0;  // transparent corners
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dst.data(), kW * 4);
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, 55, 22, face.data(), 55 * 4);
  pixman_color_t bg = {0xE6E6, 0xECEC, 0xF4F4, 0xFFFF};
  pixman_image_t* fill = pixman_image_create_solid_fill(&bg);
  for (auto _ : st) {
    pixman_image_composite32(PIXMAN_OP_SRC, fill, NULL, d, 0, 0, 0, 0, 0, 0, kW, kH);
    for (int i = 0; i < 10; ++i)
      pixman_image_composite32(PIXMAN_OP_OVER, s, NULL, d, 0, 0, 0, 0, 20 + (i % 5) * 95, 60 + (i / 5) * 60, 55, 22);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(fill);
  pixman_image_unref(s);
  pixman_image_unref(d);
}
BENCHMARK(BM_PaintPartner_PixmanTenImages)->Unit(benchmark::kMicrosecond);

// ---- prompt box ---------------------------------------------------------------------------

void BM_PromptBoxCreateToFirstPaint(benchmark::State& st) {
  for (auto _ : st) {
    auto* box = new CPromptDlg("Velmora", "No conference server could be reached.", 0, 1, NULL);
    box->Create(IDD_PROMPT, NULL);
    box->SetModal(FALSE);
    PlatformTest_AdvanceAndRun(10);  // the show timer: shown and painted
    ::DestroyWindow(box->m_hWnd);    // deletes itself
  }
}
BENCHMARK(BM_PromptBoxCreateToFirstPaint)->Unit(benchmark::kMicrosecond);

INT_PTR CALLBACK PlainProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// Partner: a plain dialog of the same template, shown and painted.
void BM_PromptPartner_PlainDialog(benchmark::State& st) {
  for (auto _ : st) {
    HWND h = ::CreateDialogParam(NULL, MAKEINTRESOURCE(IDD_PROMPT), NULL, PlainProc, 0);
    ::ShowWindow(h, SW_SHOWNORMAL);
    ::UpdateWindow(h);
    PlatformTest_RunUntilIdle();
    ::DestroyWindow(h);
  }
}
BENCHMARK(BM_PromptPartner_PlainDialog)->Unit(benchmark::kMicrosecond);

// ---- dragging the thumb of a 10,000-row list box -------------------------------------------

LPCTSTR PlainClass() {
  static LPCTSTR cls = AfxRegisterWndClass(0, NULL, ::CreateSolidBrush(RGB(230, 236, 244)));
  return cls;
}

// A list box of 10,000 rows in a window of its own, skinned or not, and the
// mouse holding its thumb; each Move() drags it one pixel on, back and forth.
class DragRig {
 public:
  explicit DragRig(bool skinned) {
    parent.CreateEx(0, PlainClass(), "bench", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400, NULL, NULL);
    list = ::CreateWindowEx(0, "ListBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT, 20,
                            20, 240, 320, parent.m_hWnd, (HMENU)100, NULL, NULL);
    for (int i = 0; i < 10000; ++i)
      ::SendMessage(list, LB_ADDSTRING, 0, (LPARAM)("participant " + std::to_string(i)).c_str());
    if (skinned) {
      skin = (HBITMAP)::LoadImage(NULL, "skins\\ZelBG\\Zel_BAR.bmp", IMAGE_BITMAP, 0, 0,
                                  LR_CREATEDIBSECTION | LR_DEFAULTSIZE | LR_LOADFROMFILE);
      CSkinScrollBarFrame* frame = AttachSkinScrollBars(CWnd::FromHandle(list), skin);
      PlatformTest_RunUntilIdle();
      CRect thumb = frame->m_barVert.GetPartRect(SB_THUMBTRACK);
      grab = thumb.CenterPoint();
      frame->m_barVert.ClientToScreen(&grab);
    } else {
      PlatformTest_RunUntilIdle();
      CRect c;
      ::GetClientRect(list, &c);
      grab = CPoint(c.right + ::GetSystemMetrics(SM_CXVSCROLL) / 2, ::GetSystemMetrics(SM_CYVSCROLL) + 4);
      ::ClientToScreen(list, &grab);
    }
    PlatformTest_MouseDown(grab.x, grab.y);
    PlatformTest_RunUntilIdle();
  }
  ~DragRig() {
    PlatformTest_MouseUp(grab.x, grab.y + offset);
    PlatformTest_RunUntilIdle();
    parent.DestroyWindow();
    if (skin) ::DeleteObject(skin);
  }
  void Move() {
    offset += step;
    if (offset == 150 || offset == 0) step = -step;
    PlatformTest_MouseMove(grab.x, grab.y + offset);
    PlatformTest_RunUntilIdle();
    if (offset == 75) scrolled |= ::SendMessage(list, LB_GETTOPINDEX, 0, 0) > 0;
  }
  bool scrolled = false;  // the drag moved the list

 private:
  CWnd parent;
  HWND list = NULL;
  HBITMAP skin = NULL;
  CPoint grab;
  int offset = 0, step = 1;
};

void DragBench(benchmark::State& st, bool skinned) {
  DragRig rig(skinned);
  for (auto _ : st) rig.Move();
  if (!rig.scrolled && st.iterations() > 150) st.SkipWithError("the list did not scroll");
}
void BM_DragThumb10000Rows_Skinned(benchmark::State& st) { DragBench(st, true); }
BENCHMARK(BM_DragThumb10000Rows_Skinned)->Unit(benchmark::kMicrosecond);
// Partner: the list box's own window scroll bar.
void BM_DragThumb10000Rows_Partner_OwnBar(benchmark::State& st) { DragBench(st, false); }
BENCHMARK(BM_DragThumb10000Rows_Partner_OwnBar)->Unit(benchmark::kMicrosecond);

// ---- five idle frames: their 500 ms sync timers ---------------------------------------------

// One round is 500 ms of the manual clock: every frame's timer fires once.
void IdleTimers(benchmark::State& st, bool skinned) {
  CWnd parent;
  parent.CreateEx(0, PlainClass(), "bench", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, NULL, NULL);
  HBITMAP skin = (HBITMAP)::LoadImage(NULL, "skins\\ZelBG\\Zel_BAR.bmp", IMAGE_BITMAP, 0, 0,
                                      LR_CREATEDIBSECTION | LR_DEFAULTSIZE | LR_LOADFROMFILE);
  static LPCTSTR timed = [] {
    WNDCLASS wc = {};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      return m == WM_TIMER ? 0 : ::DefWindowProc(h, m, w, l);
    };
    wc.lpszClassName = "VelmoraBenchTimed";
    ::RegisterClass(&wc);
    return wc.lpszClassName;
  }();
  for (int i = 0; i < 5; ++i) {
    if (skinned) {
      HWND list = ::CreateWindowEx(0, "ListBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER, 10 + i * 110, 10,
                                   100, 200, parent.m_hWnd, (HMENU)(INT_PTR)(100 + i), NULL, NULL);
      for (int k = 0; k < 100; ++k) ::SendMessage(list, LB_ADDSTRING, 0, (LPARAM) "row");
      AttachSkinScrollBars(CWnd::FromHandle(list), skin);
    } else {
      HWND w = ::CreateWindowEx(0, timed, "", WS_CHILD | WS_VISIBLE, 10 + i * 110, 10, 100, 200, parent.m_hWnd,
                                (HMENU)(INT_PTR)(100 + i), NULL, NULL);
      ::SetTimer(w, 100, 500, NULL);
    }
  }
  PlatformTest_RunUntilIdle();
  for (auto _ : st) PlatformTest_AdvanceAndRun(500);
  parent.DestroyWindow();
  ::DeleteObject(skin);
}
void BM_FiveIdleFrames_500msTimers(benchmark::State& st) { IdleTimers(st, true); }
BENCHMARK(BM_FiveIdleFrames_500msTimers)->Unit(benchmark::kMicrosecond);
// Partner: five windows whose 500 ms timer does nothing.
void BM_FiveIdleFrames_Partner_EmptyTimers(benchmark::State& st) { IdleTimers(st, false); }
BENCHMARK(BM_FiveIdleFrames_Partner_EmptyTimers)->Unit(benchmark::kMicrosecond);

// ---- two level meters repainted ---------------------------------------------------------------

// Partner: a window of the meter's size whose paint fills its area and
// copies a 63 x 5 picture over it.
LRESULT CALLBACK PlainMeterProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_PAINT) return ::DefWindowProc(h, m, w, l);
  static HBRUSH fill = ::CreateSolidBrush(RGB(96, 206, 112));
  static HDC mem = [] {
    HDC dc = ::CreateCompatibleDC(NULL);
    ::SelectObject(dc, ::CreateCompatibleBitmap(dc, 63, 5));
    return dc;
  }();
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(h, &ps);
  RECT c;
  ::GetClientRect(h, &c);
  ::FillRect(dc, &c, fill);
  ::BitBlt(dc, 0, 0, c.right, c.bottom, mem, 0, 0, SRCCOPY);
  ::EndPaint(h, &ps);
  return 0;
}

// Each iteration repaints both meters once (two repaints).
void MetersBench(benchmark::State& st, bool skinned) {
  CWnd parent;
  parent.CreateEx(0, PlainClass(), "bench", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, NULL, NULL);
  CSkinProgressCtrl meters[2];
  HWND h[2];
  static LPCTSTR plain = [] {
    WNDCLASS wc = {};
    wc.lpfnWndProc = PlainMeterProc;
    wc.lpszClassName = "VelmoraBenchMeter";
    ::RegisterClass(&wc);
    return wc.lpszClassName;
  }();
  for (int i = 0; i < 2; ++i) {
    h[i] = ::CreateWindowEx(0, skinned ? PROGRESS_CLASS : plain, "", WS_CHILD | WS_VISIBLE | WS_BORDER, 20 + i * 100,
                            20, 65, 7, parent.m_hWnd, (HMENU)(INT_PTR)(200 + i), NULL, NULL);
    if (skinned) {
      meters[i].SubclassWindow(h[i]);
      meters[i].SetBarColor(RGB(0, 0, 0));
      meters[i].SetRange32(0, 100);
    }
  }
  PlatformTest_RunUntilIdle();
  int level = 0;
  for (auto _ : st) {
    level = (level + 7) % 101;
    for (int i = 0; i < 2; ++i) {
      if (skinned) meters[i].SetPos(i ? 100 - level : level);
      ::RedrawWindow(h[i], NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
    }
  }
  parent.DestroyWindow();
}
void BM_TwoLevelMeters_Repaint(benchmark::State& st) { MetersBench(st, true); }
BENCHMARK(BM_TwoLevelMeters_Repaint)->Unit(benchmark::kMicrosecond);
void BM_TwoLevelMeters_Partner_FillRectBitBlt(benchmark::State& st) { MetersBench(st, false); }
BENCHMARK(BM_TwoLevelMeters_Partner_FillRectBitBlt)->Unit(benchmark::kMicrosecond);

// ---- skin picture -------------------------------------------------------------------------

// A 400 x 300 JPEG of soft gradients, written once.
const std::string& PictureFile() {
  static const std::string path = [] {
    std::string p = "/tmp/velskin_bench_" + std::to_string(getpid()) + ".jpg";
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 400, -300, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP b = ::CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    auto* px = static_cast<uint32_t*>(bits);
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x)
        px[y * 400 + x] = 0xFF000000u | ((x * 255 / 399) << 16) | ((y * 255 / 299) << 8) | 128;
    velmora::SaveBitmapJpeg(b, p.c_str(), 85);
    ::DeleteObject(b);
    return p;
  }();
  return path;
}

struct Target {
  HDC dc = ::CreateCompatibleDC(NULL);
  HBITMAP bmp;
  HGDIOBJ old;
  Target() {
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 200, -150, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bmp = ::CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    old = ::SelectObject(dc, bmp);
  }
  ~Target() {
    ::SelectObject(dc, old);
    ::DeleteObject(bmp);
    ::DeleteDC(dc);
  }
};

void DrawSkinPicture(const std::string& path, CDC* dc) {
  CSkinPicture picture;
  picture.Load(path.c_str());
  picture.Render(dc, CRect(0, 0, 200, 150));
}

// The partner: the file read, decoded by libjpeg into 32-bit rows of a
// buffer of its own (as each load of ours makes a bitmap), stretched by
// StretchDIBits.
void DrawWithLibjpeg(const std::string& path, HDC dc) {
  FILE* f = fopen(path.c_str(), "rb");
  std::vector<unsigned char> data;
  unsigned char chunk[65536];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) data.insert(data.end(), chunk, chunk + n);
  fclose(f);
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data.data(), (unsigned long)data.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGRX;
  std::vector<unsigned char> pixels((size_t)cinfo.image_width * cinfo.image_height * 4);
  jpeg_start_decompress(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels.data() + (size_t)cinfo.output_scanline * cinfo.output_width * 4;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  BITMAPINFO bi = {};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 400, -300, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  ::StretchDIBits(dc, 0, 0, 200, 150, 0, 0, 400, 300, pixels.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
}

// speed_ratio = partner / ours: the aim is at least 1 / 1.3 = 0.77.
void BM_SkinPictureJpeg400x300To200x150_SideBySide(benchmark::State& st) {
  const std::string& path = PictureFile();
  Target ours, partner;
  SideBySide(
      st, [&] { DrawSkinPicture(path, CDC::FromHandle(ours.dc)); }, [&] { DrawWithLibjpeg(path, partner.dc); });
}
BENCHMARK(BM_SkinPictureJpeg400x300To200x150_SideBySide)->Unit(benchmark::kMicrosecond);

// ---- message box --------------------------------------------------------------------------

// Ends each box once it is painted: on the return of its first WM_PAINT its
// children are painted at once and Cancel is pressed.
struct EndAfterFirstPaint {
  static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp) {
    const CWPRETSTRUCT* m = (const CWPRETSTRUCT*)lp;
    char cls[16] = {};
    if (code == HC_ACTION && m->message == WM_PAINT && !painted && ::GetClassName(m->hwnd, cls, sizeof cls) &&
        !strcmp(cls, "#32770")) {
      painted = true;
      ::RedrawWindow(m->hwnd, NULL, NULL, RDW_UPDATENOW | RDW_ALLCHILDREN);
      ::PostMessage(m->hwnd, WM_COMMAND, IDCANCEL, 0);
    }
    return ::CallNextHookEx(hook, code, wp, lp);
  }
  EndAfterFirstPaint() {
    painted = false;
    hook = ::SetWindowsHookEx(WH_CALLWNDPROCRET, Hook, NULL, ::GetCurrentThreadId());
  }
  ~EndAfterFirstPaint() { ::UnhookWindowsHookEx(hook); }
  static inline HHOOK hook;
  static inline bool painted;
};

// speed_ratio = partner / ours: the aim is at least 1 / 1.2 = 0.83. The
// language texts are looked up once: the lookup reads the language file on
// every call, which is the language service's cost, not the box's.
void BM_dMessageBoxCreateToFirstPaint_SideBySide(benchmark::State& st) {
  const std::string lang = std::string(VELMORA_BIN_DIR) + "/Lng/English.ini";
  const std::string yes = LoadLangTextFrom(lang.c_str(), "CTRLS_POPYES"),
                    no = LoadLangTextFrom(lang.c_str(), "CTRLS_POPNO"),
                    cancel = LoadLangTextFrom(lang.c_str(), "CTRLS_POPCANCEL");
  const char* text = "The whiteboard file could not be opened.";
  SideBySide(
      st,
      [&] {
        EndAfterFirstPaint end;
        CdMessageBox box(NULL, text, "Velmora", MB_YESNOCANCEL | MB_ICONQUESTION);
        box.SetButtonText(IDYES, yes.c_str());
        box.SetButtonText(IDNO, no.c_str());
        box.SetButtonText(IDCANCEL, cancel.c_str());
        box.DoModal();
      },
      [&] {
        EndAfterFirstPaint end;
        ::MessageBox(NULL, text, "Velmora", MB_YESNOCANCEL | MB_ICONQUESTION);
      });
}
BENCHMARK(BM_dMessageBoxCreateToFirstPaint_SideBySide)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  PlatformTest_UseHeadlessDisplay();
  PlatformTest_UseManualClock();
  ::SetCurrentDirectory(VELMORA_BIN_DIR);  // the generated skins
  RegisterSkinResources();
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  PrintRatio(rep, "BM_AlphaCutRegion520x345", "BM_AlphaCutPartner_Pixman520x345", "window region vs pixman (aim 2 ms)");
  PrintRatio(rep, "BM_AlphaCutPerPixel520x345", "BM_AlphaCutRegion520x345", "per-pixel rule vs runs");
  PrintRatio(rep, "BM_AlphaCutRegionChecker1024", "BM_AlphaCutPartner_PixmanChecker1024",
             "1024x1024 checkerboard region vs pixman (aim 5 ms)");
  PrintRatio(rep, "BM_PaintTenImageButtons", "BM_PaintPartner_PixmanTenImages", "ten buttons vs pixman (aim 1 ms)");
  PrintRatio(rep, "BM_PromptBoxCreateToFirstPaint", "BM_PromptPartner_PlainDialog",
             "prompt box vs plain dialog (aim 3 ms)");
  PrintRatio(rep, "BM_DragThumb10000Rows_Skinned", "BM_DragThumb10000Rows_Partner_OwnBar",
             "thumb drag per move vs own bar (aim 1.5x)");
  PrintRatio(rep, "BM_FiveIdleFrames_500msTimers", "BM_FiveIdleFrames_Partner_EmptyTimers",
             "five frames' sync timers vs empty timers");
  if (rep.times.count("BM_FiveIdleFrames_500msTimers"))
    std::printf("five idle frames' sync timers, 2 rounds a second: %.4f %% of a core (aim under 0.1 %%)\n",
                rep.times["BM_FiveIdleFrames_500msTimers"] * 2 / 1e6 * 100);
  PrintRatio(rep, "BM_TwoLevelMeters_Repaint", "BM_TwoLevelMeters_Partner_FillRectBitBlt",
             "level meter repaint vs FillRect+BitBlt (aim 1.5x)");
  if (rep.times.count("BM_TwoLevelMeters_Repaint"))
    std::printf("two level meters, 20 repaints a second each: %.4f %% of a core\n",
                rep.times["BM_TwoLevelMeters_Repaint"] * 20 / 1e6 * 100);
  std::printf("skin picture and relabelled box: speed_ratio = partner / ours (aims 0.77 and 0.83)\n");
  benchmark::Shutdown();
  ::DeleteFile(PictureFile().c_str());
  return 0;
}
