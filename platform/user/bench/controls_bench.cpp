// Dialog and control figures, each beside a partner doing the nearest thing
// without the dialog manager or the edit control, with the ratio:
// - a modal dialog of 30 controls from its template to its first paint and
//   closed, against 30 plain child windows made, painted and destroyed;
// - typing 1,000 characters into a multi-line edit, each key painted,
//   against appending to a string and drawing it with DrawText.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform_test.h"
#include "windows.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<BYTE> ThirtyControls() {
  static std::vector<DLGITEMDEF> items;
  static std::vector<std::string> names;
  if (items.empty()) {
    const char* classes[] = {"Button", "Edit", "Static", "ListBox", "ComboBox", "ScrollBar"};
    DWORD styles[] = {BS_PUSHBUTTON | WS_TABSTOP, ES_AUTOHSCROLL | WS_TABSTOP, SS_LEFT, LBS_NOTIFY | WS_VSCROLL,
                      CBS_DROPDOWNLIST | WS_VSCROLL, SBS_HORZ};
    names.reserve(30);
    for (int i = 0; i < 30; ++i) {
      names.push_back("Item " + std::to_string(i));
      int k = i % 6;
      items.push_back(DLGITEMDEF{classes[k], names.back().c_str(), 100 + i, styles[k], 0, (short)(5 + (i % 5) * 62),
                                 (short)(5 + (i / 5) * 30), 58, (short)(k == 3 ? 26 : 12)});
    }
  }
  DLGDEF d{};
  d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  d.cx = 320, d.cy = 190;
  d.title = "Thirty";
  d.fontFace = "MS Sans Serif";
  d.pointSize = 8;
  d.items = items.data();
  d.itemCount = (int)items.size();
  std::vector<BYTE> t(BuildDialogTemplate(&d, nullptr, 0));
  BuildDialogTemplate(&d, t.data(), (DWORD)t.size());
  return t;
}

INT_PTR CALLBACK CloseOnFirstPaint(HWND dlg, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_PAINT) PostMessage(dlg, WM_APP, 0, 0);
  if (msg == WM_APP) EndDialog(dlg, 1);
  return msg == WM_INITDIALOG;
}

LRESULT CALLBACK Plain(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT rc;
    GetClientRect(h, &rc);
    DrawText(dc, "Item", -1, &rc, DT_SINGLELINE);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, m, wp, lp);
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  PlatformTest_UseHeadlessDisplay();
  WNDCLASS wc{};
  wc.lpfnWndProc = Plain;
  wc.lpszClassName = "BenchPlain";
  wc.hbrBackground = GetSysColorBrush(COLOR_3DFACE);
  RegisterClass(&wc);
}

double PartnerThirtyWindows() {
  auto t0 = Clock::now();
  HWND top = CreateWindowEx(0, "BenchPlain", "Thirty", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 480, 330,
                            nullptr, nullptr, nullptr, nullptr);
  for (int i = 0; i < 30; ++i)
    CreateWindowEx(0, "BenchPlain", "Item", WS_CHILD | WS_VISIBLE, 8 + (i % 5) * 93, 8 + (i / 5) * 49, 87, 20, top,
                   (HMENU)(UINT_PTR)(100 + i), nullptr, nullptr);
  UpdateWindow(top);
  DestroyWindow(top);
  PlatformTest_RunUntilIdle();
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

void BM_ModalDialogThirtyControls(benchmark::State& state) {
  Setup();
  auto t = ThirtyControls();
  double partner = 0, mine = 0;
  int64_t n = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    INT_PTR r = DialogBoxIndirectParam(nullptr, (LPCDLGTEMPLATE)t.data(), nullptr, CloseOnFirstPaint, 0);
    mine += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    partner += PartnerThirtyWindows();
    ++n;
    state.ResumeTiming();
  }
  state.counters["dialog_us"] = mine / (double)n;
  state.counters["partner_us"] = partner / (double)n;
  state.counters["ratio"] = mine / partner;
  state.SetLabel("partner: 30 plain child windows made, painted, destroyed");
}
BENCHMARK(BM_ModalDialogThirtyControls)->Unit(benchmark::kMicrosecond);

void BM_TypeThousandCharactersIntoMultiLineEdit(benchmark::State& state) {
  Setup();
  HWND top = CreateWindowEx(0, "BenchPlain", "Notes", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 420, 320, nullptr,
                            nullptr, nullptr, nullptr);
  HFONT font = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  const char* text = "The quick brown fox jumps over the lazy dog. ";
  double partner = 0, mine = 0;
  int64_t keys = 0;
  for (auto _ : state) {
    state.PauseTiming();
    HWND e = CreateWindowEx(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL,
                            5, 5, 400, 300, top, (HMENU)1, nullptr, nullptr);
    SendMessage(e, WM_SETFONT, (WPARAM)font, FALSE);
    SetFocus(e);
    PlatformTest_RunUntilIdle();
    state.ResumeTiming();
    auto m0 = Clock::now();
    for (int i = 0; i < 1000; ++i) {
      SendMessage(e, WM_CHAR, (WPARAM)(unsigned char)text[i % 45], 1);
      UpdateWindow(e);
    }
    mine += std::chrono::duration<double, std::micro>(Clock::now() - m0).count();
    state.PauseTiming();
    keys += 1000;
    // Partner: the same text kept in a string and drawn whole, word-wrapped, after each key.
    HDC dc = GetDC(e);
    HGDIOBJ of = SelectObject(dc, font);
    std::string s;
    auto t0 = Clock::now();
    for (int i = 0; i < 1000; ++i) {
      s += text[i % 45];
      RECT rc{0, 0, 396, 296};
      FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
      DrawText(dc, s.c_str(), (int)s.size(), &rc, DT_WORDBREAK);
    }
    partner += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    SelectObject(dc, of);
    ReleaseDC(e, dc);
    DestroyWindow(e);
    state.ResumeTiming();
  }
  state.counters["us_per_key"] = mine / (double)keys;
  state.counters["partner_us_per_key"] = partner / (double)keys;
  state.counters["ratio"] = mine / partner;
  state.SetLabel("partner: std::string append + DrawText of the whole text per key");
  DestroyWindow(top);
  DeleteObject(font);
}
BENCHMARK(BM_TypeThousandCharactersIntoMultiLineEdit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
