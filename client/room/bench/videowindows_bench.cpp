// Figures of the video windows, each beside its partner with the ratio printed:
// - the 17 empty windows repainted after a layout change (stretched shared
//   picture, border lines), beside StretchBlt of the two pictures into the
//   same rectangles (aim 1.3x, and under 16 ms);
// - a right click to the first paint of the window's menu (built from the
//   host's state, owner-drawn), beside TrackPopupMenu of a plain menu with the
//   same 24 items (aim 1.5x, under 5 ms); the two back to back in each
//   iteration, their medians compared.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "AppGlobals.h"
#include "FakeRoomHost.h"
#include "VideoWnd.h"
#include "platform_test.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Env {
  Env() {
    // The shared pictures are read from the program folder's skins.
    setenv("VELMORA_HOME", VELMORA_BIN_DIR, 1);
    PlatformTest_UseHeadlessDisplay();
    ::SetCurrentDirectory(VELMORA_BIN_DIR);
    g_strLangFile = VELMORA_SOURCE_DIR "/resources/Lng/English.ini";
    host.rights[RIGHT_RECV_VIDEO] = TRUE;
    SetRoomHost(&host);
    parent.CreateEx(0, AfxRegisterWndClass(0), "bench", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 900, NULL, NULL);
    host.mainDlg = &parent;
    for (int i = 0; i < 17; ++i) {
      windows.push_back(std::make_unique<XDlgBase>(&parent));
      windows.back()->CreatePanel(&parent);
      windows.back()->SetIndex(i);
      windows.back()->ShowWindow(SW_SHOW);
    }
  }
  // Windows go before their parent and the host.
  void TearDown() {
    for (auto& w : windows) w->DestroyWindow();
    windows.clear();
    XDlgBase::ReleaseSharedPictures();
    parent.DestroyWindow();
    SetRoomHost(nullptr);
  }
  FakeRoomHost host;
  CWnd parent;
  std::vector<std::unique_ptr<XDlgBase>> windows;
  int menusSeen = 0, menusAsked = 0;
};

Env& E() {
  static Env env;
  return env;
}

// The large window on the left, sixteen small ones in a 4 x 4 grid (or, on
// odd passes, a 5 x 4 grid of slightly different size): a layout change.
std::vector<CRect> Layout(int pass) {
  std::vector<CRect> r;
  int big = pass % 2 ? 560 : 600;
  r.emplace_back(0, 0, big, big * 3 / 4);
  int cw = (1200 - big) / 4, ch = cw * 3 / 4;
  for (int i = 0; i < 16; ++i) r.emplace_back(big + (i % 4) * cw, (i / 4) * ch, big + (i % 4 + 1) * cw, (i / 4 + 1) * ch);
  return r;
}

double g_windowsNs = 0, g_stretchNs = 0, g_menuNs = 0, g_plainMenuNs = 0, g_menuMeanNs = 0, g_plainMenuMeanNs = 0;

void BM_RepaintEmptyWindows(benchmark::State& state) {
  Env& env = E();
  int pass = 0;
  double total = 0;
  for (auto _ : state) {
    std::vector<CRect> rects = Layout(pass++);
    for (size_t i = 0; i < rects.size(); ++i) env.windows[i]->MoveWindow(&rects[i], FALSE);
    auto t0 = Clock::now();
    // As the main window does after a layout change: one redraw of all.
    env.parent.RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    total += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  }
  g_windowsNs = total / double(state.iterations());
  if (const char* shot = std::getenv("VIDEOWINDOWS_BENCH_PNG")) PlatformTest_SaveWindowPng(env.parent.m_hWnd, shot);
}

void BM_StretchBltPictures(benchmark::State& state) {
  Env& env = E();
  HBITMAP large = (HBITMAP)::LoadImage(NULL, "skins\\dunra.jpg", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  HBITMAP small = (HBITMAP)::LoadImage(NULL, "skins\\dunra_small.jpg", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  HDC screen = ::GetDC(env.parent.m_hWnd);
  HDC mem = ::CreateCompatibleDC(screen);
  ::SetStretchBltMode(screen, HALFTONE);  // as the windows draw
  int pass = 0;
  double total = 0;
  for (auto _ : state) {
    std::vector<CRect> rects = Layout(pass++);
    auto t0 = Clock::now();
    for (size_t i = 0; i < rects.size(); ++i) {
      HGDIOBJ old = ::SelectObject(mem, i == 0 ? large : small);
      int sw = i == 0 ? 352 : 176, sh = i == 0 ? 288 : 144;
      ::StretchBlt(screen, rects[i].left, rects[i].top, rects[i].Width(), rects[i].Height(), mem, 0, 0, sw, sh,
                   SRCCOPY);
      ::SelectObject(mem, old);
    }
    total += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  }
  g_stretchNs = total / double(state.iterations());
  ::DeleteDC(mem);
  ::ReleaseDC(env.parent.m_hWnd, screen);
  ::DeleteObject(large);
  ::DeleteObject(small);
}

// Time from the start of a menu to its modal loop's first idle moment, by
// which the popup has been painted; the hook closes it.
template <class Open>
double TimeToFirstPaint(Open open) {
  Clock::time_point t0, painted;
  bool seen = false;
  PlatformTest_SetMenuIdleHook([&] {
    if (!seen) painted = Clock::now(), seen = true;
    PlatformTest_Key(VK_ESCAPE, TRUE);
    PlatformTest_Key(VK_ESCAPE, FALSE);
  });
  t0 = Clock::now();
  open();
  PlatformTest_SetMenuIdleHook(nullptr);
  E().menusAsked++;
  E().menusSeen += seen;
  return seen ? std::chrono::duration<double, std::nano>(painted - t0).count() : 0;
}

// A right click on window 0, at alternate places so that two clicks never
// make a double click.
double VideoMenuOnce(int pass) {
  XDlgBase* w = E().windows[0].get();
  CRect rc;
  w->GetWindowRect(&rc);
  CPoint at(rc.left + 100 + (pass % 2) * 200, rc.top + 100);
  return TimeToFirstPaint([&] {
    PlatformTest_MouseDown(at.x, at.y, 1);
    MSG msg;
    while (::PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
    PlatformTest_MouseUp(at.x, at.y, 1);
    while (::PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
  });
}

// The same captions as plain strings, tracked by TrackPopupMenu.
double PlainMenuOnce(const std::vector<std::pair<UINT, CString>>& items) {
  return TimeToFirstPaint([&] {
    HMENU menu = ::CreatePopupMenu();
    for (auto& [id, text] : items)
      ::AppendMenu(menu, id ? MF_STRING : MF_SEPARATOR, id, id ? (const char*)text : nullptr);
    ::TrackPopupMenu(menu, TPM_RIGHTBUTTON, 300, 200, 0, E().parent.m_hWnd, NULL);
    ::DestroyMenu(menu);
  });
}

double Mean(const std::vector<double>& v) {
  double t = 0;
  for (double x : v) t += x;
  return v.empty() ? 0 : t / double(v.size());
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The video window's menu and the plain one back to back in each iteration,
// after one of each unmeasured (fonts and pictures loaded): the medians are
// compared, so that a busy machine slows both sides alike.
void BM_VideoMenuBesidePlainMenu(benchmark::State& state) {
  Env& env = E();
  XDlgBase* w = env.windows[0].get();
  w->MoveWindow(0, 0, 600, 450);
  w->BuildMenu();
  std::vector<std::pair<UINT, CString>> items;
  BCMenu& m = w->GetMenu();
  for (UINT i = 0; i < m.GetMenuItemCount(); ++i) {
    UINT id = m.GetMenuItemID((int)i);
    items.push_back({id, id ? m.GetMenuText(id) : CString()});
  }
  int pass = 0;
  VideoMenuOnce(pass++);
  PlainMenuOnce(items);
  std::vector<double> video, plain;
  for (auto _ : state) {
    video.push_back(VideoMenuOnce(pass++));
    plain.push_back(PlainMenuOnce(items));
  }
  g_menuNs = Median(video);
  g_plainMenuNs = Median(plain);
  g_menuMeanNs = Mean(video);
  g_plainMenuMeanNs = Mean(plain);
  state.counters["video_ms"] = g_menuNs / 1e6;
  state.counters["plain_ms"] = g_plainMenuNs / 1e6;
}

BENCHMARK(BM_RepaintEmptyWindows)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchBltPictures)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VideoMenuBesidePlainMenu)->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (E().menusSeen != E().menusAsked)
    std::printf("warning: %d of %d menus were not seen open\n", E().menusAsked - E().menusSeen, E().menusAsked);
  std::printf("17 empty windows repainted: %.2f ms, StretchBlt of the pictures: %.2f ms, ratio %.2f (aim 1.3, < 16 ms)\n",
              g_windowsNs / 1e6, g_stretchNs / 1e6, g_stretchNs ? g_windowsNs / g_stretchNs : 0.0);
  std::printf("right click to menu painted (median): %.2f ms, plain TrackPopupMenu: %.2f ms, ratio %.2f (aim 1.5, < 5 ms)\n",
              g_menuNs / 1e6, g_plainMenuNs / 1e6, g_plainMenuNs ? g_menuNs / g_plainMenuNs : 0.0);
  std::printf("  (means: %.2f ms and %.2f ms, ratio %.2f)\n", g_menuMeanNs / 1e6, g_plainMenuMeanNs / 1e6,
              g_plainMenuMeanNs ? g_menuMeanNs / g_plainMenuMeanNs : 0.0);
  E().TearDown();
  return 0;
}
