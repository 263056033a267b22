// Figures of the control panel, each beside its partner with the ratio
// printed:
// - a language switch (the nine popups rebuilt, the lower row's state
//   bitmaps reloaded from the new language's folder, the kept states applied,
//   one repaint), beside LoadImage of the same bitmap files alone (aim 1.5x,
//   under 50 ms);
// - the Manage popup from the click on its button to its first paint (built,
//   adjusted, owner-drawn), beside TrackPopupMenu of a plain menu with the
//   same items (aim 1.5x, under 5 ms).
// Ratios are medians of each iteration's own ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AppGlobals.h"
#include "ControlPanel.h"
#include "FakeRoomHost.h"
#include "platform_test.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kLangs[2] = {VELMORA_SOURCE_DIR "/resources/Lng/English.ini",
                               VELMORA_SOURCE_DIR "/resources/Lng/SimplifiedChinese.ini"};

struct Env {
  Env() {
    setenv("VELMORA_HOME", VELMORA_BIN_DIR, 1);
    PlatformTest_UseHeadlessDisplay();
    ::SetCurrentDirectory(VELMORA_BIN_DIR);
    g_strLangFile = kLangs[0];
    host.rights[RIGHT_RECV_VIDEO] = TRUE;
    host.myUserType = 0;
    SetRoomHost(&host);
    parent.CreateEx(0, AfxRegisterWndClass(0), "bench", WS_POPUP | WS_VISIBLE, 0, 0, 1100, 700, NULL, NULL);
    host.mainDlg = &parent;
    panel.CreatePanel(&parent);
    panel.MoveWindow(0, 0, 1040, panel.GetPanelHeight());
    panel.ShowWindow(SW_SHOW);
    panel.SetSpeakState(2);
  }
  // Before the platform's own statics go: the panel's menus with it.
  void TearDown() {
    panel.DestroyWindow();
    delete &panel;
    parent.DestroyWindow();
    SetRoomHost(nullptr);
  }
  FakeRoomHost host;
  CWnd parent;
  CDlgControlPanel& panel = *new CDlgControlPanel;
  int menusSeen = 0, menusAsked = 0;
};

Env& E() {
  static Env env;
  return env;
}

double g_switchNs = 0, g_loadNs = 0, g_menuNs = 0, g_plainMenuNs = 0, g_switchRatio = 0, g_menuRatio = 0;
int g_files = 0;

// Each iteration measures both sides back to back; the figures are medians
// over the iterations, so that a burst of load on the machine moves one
// iteration, not the figure.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// The lower row's files of a folder, as a language switch loads them.
std::vector<std::string> LowerRowFiles(const char* folder) {
  static const char* const names[] = {
      "ZelCBS3", "ZelNFS2", "ZelCBS2", "ZelCBS1", "ZelNFS2", "ZelCBSN", "ZelCBSN",  // 1006
      "ZelCZ3",  "ZelCBS",  "ZelCZ2",  "ZelCZ1",  "ZelCBS",  "ZelCZN",  "ZelCZN",   // 1004
      "ZelBD2",  "ZelBD3",  "ZelBD1",  "ZelBD",   "ZelBD3",  "ZelBD1",  "ZelBD3",   // 1138
      "ZelZel3", "ZelZel4", "ZelZel2", "ZelZel1", "ZelZel4", "ZelC1",   "ZelZel5",  // 1139
      "ZelYD2",  "ZelYD3",  "ZelYD1",  "ZelYD",   "ZelYD3",  "ZelYDH",  "ZelYDH",   // 1140
      "ZelND2",  "ZelND3",  "ZelND1",  "ZelND",                                     // 1141
      "ZelMED2", "ZelMEDN3", "ZelMED1", "ZelMED", "ZelMEDN", "ZelMEDN1", "ZelMEDN2",  // 1143
      "ZelJME2", "ZelJME3", "ZelJME1", "ZelJME",                                    // 1087
      "ZelPND2", "ZelPND3", "ZelPND1", "ZelPND"};                                   // 1014
  std::vector<std::string> out;
  for (const char* n : names) out.push_back(std::string("skins\\") + folder + "\\" + n + ".bmp");
  return out;
}

double LoadImageAlone(int pass) {
  std::vector<std::string> files = LowerRowFiles(pass % 2 ? "ZelControl_En" : "ZelMEN");
  g_files = (int)files.size();
  auto t0 = Clock::now();
  for (const std::string& f : files) {
    HANDLE h = ::LoadImage(NULL, f.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    ::DeleteObject(h);
  }
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

void BM_LanguageSwitchBesideLoadImage(benchmark::State& state) {
  Env& env = E();
  int pass = 0;
  std::vector<double> mine, partner, ratio;
  for (auto _ : state) {
    g_strLangFile = kLangs[++pass % 2];
    auto t0 = Clock::now();
    env.panel.ReloadTexts();
    env.panel.UpdateWindow();
    env.panel.RedrawWindow(NULL, NULL, RDW_UPDATENOW | RDW_ALLCHILDREN);
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    const double load = LoadImageAlone(pass);
    mine.push_back(ns), partner.push_back(load), ratio.push_back(ns / load);
  }
  g_switchNs = Median(mine), g_loadNs = Median(partner), g_switchRatio = Median(ratio);
}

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

void Drain() {
  MSG msg;
  while (::PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
}

void BM_ManagePopupBesidePlainMenu(benchmark::State& state) {
  Env& env = E();
  g_strLangFile = kLangs[0];
  env.panel.BuildMenus();
  // The Manage popup's items as plain strings.
  std::vector<std::pair<UINT, CString>> items;
  BCMenu& m = *env.panel.GetPopup(CDlgControlPanel::POPUP_MANAGE);
  for (UINT i = 0; i < m.GetMenuItemCount(); ++i) {
    UINT id = m.GetMenuItemID((int)i);
    items.push_back({id, id ? m.GetMenuText(id) : CString()});
  }
  CRect rc;
  env.panel.GetDlgItem(IDC_CP_MANAGE)->GetWindowRect(&rc);
  std::vector<double> mine, partner, ratio;
  int pass = 0;
  for (auto _ : state) {
    // Alternate places, so that two clicks never make a double click.
    CPoint at(rc.left + 10 + (pass++ % 2) * 20, rc.CenterPoint().y);
    const double manage = TimeToFirstPaint([&] {
      PlatformTest_MouseDown(at.x, at.y);
      Drain();
      PlatformTest_MouseUp(at.x, at.y);
      Drain();
    });
    const double plain = TimeToFirstPaint([&] {
      HMENU menu = ::CreatePopupMenu();
      for (auto& [id, text] : items)
        ::AppendMenu(menu, id ? MF_STRING : MF_SEPARATOR, id, id ? (const char*)text : nullptr);
      ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, rc.left, rc.bottom, 0, env.parent.m_hWnd,
                       NULL);
      ::DestroyMenu(menu);
    });
    mine.push_back(manage), partner.push_back(plain), ratio.push_back(plain > 0 ? manage / plain : 0);
  }
  g_menuNs = Median(mine), g_plainMenuNs = Median(partner), g_menuRatio = Median(ratio);
}

BENCHMARK(BM_LanguageSwitchBesideLoadImage)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagePopupBesidePlainMenu)->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (E().menusSeen != E().menusAsked)
    std::printf("warning: %d of %d menus were not seen open\n", E().menusAsked - E().menusSeen, E().menusAsked);
  std::printf("language switch: %.2f ms, LoadImage of its %d bitmap files: %.2f ms, ratio %.2f (aim 1.5, < 50 ms)\n",
              g_switchNs / 1e6, g_files, g_loadNs / 1e6, g_switchRatio);
  std::printf("Manage click to popup painted: %.3f ms, plain TrackPopupMenu: %.3f ms, ratio %.2f (aim 1.5, < 5 ms)\n",
              g_menuNs / 1e6, g_plainMenuNs / 1e6, g_menuRatio);
  std::printf("(medians over the iterations, each measuring both sides back to back)\n");
  E().TearDown();
  return 0;
}
