// Skinned-toolkit figures, each beside its partner with the ratio printed:
// the window region of a 520 x 345 skin with alpha corners (beside pixman
// building the same region, and beside the literal one-pixel-at-a-time
// rule), a dialog of ten image buttons repainted (beside pixman compositing
// the same ten masked images), and a prompt box from creation to its first
// paint (beside a plain dialog of the same template), a 400 x 300 JPEG skin
// picture loaded and drawn into 200 x 150 (beside libjpeg decoding and
// StretchDIBits), and a relabelled message box from creation to its first
// paint (beside a plain MessageBox).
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
#include "dMessageBox.h"
#include "gdiimage.h"
#include "platform_test.h"
#include "../../../tests/bench/RatioReport.h"
#include "../../../tests/bench/SideBySide.h"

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
  PrintRatio(rep, "BM_PaintTenImageButtons", "BM_PaintPartner_PixmanTenImages", "ten buttons vs pixman (aim 1 ms)");
  PrintRatio(rep, "BM_PromptBoxCreateToFirstPaint", "BM_PromptPartner_PlainDialog",
             "prompt box vs plain dialog (aim 3 ms)");
  std::printf("skin picture and relabelled box: speed_ratio = partner / ours (aims 0.77 and 0.83)\n");
  benchmark::Shutdown();
  ::DeleteFile(PictureFile().c_str());
  return 0;
}
