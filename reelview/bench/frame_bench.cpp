// Figures of the player's skinned face, each beside its partner in the same
// run:
//  - the frame's whole non-client paint (caption, three buttons, borders)
//    beside the platform painting a plain captioned dialog's frame (aim:
//    within 2x and under 1 ms);
//  - one seek-bar step redrawn (the skinned slider) beside a plain trackbar
//    of the same size (aim: within 2x);
//  - the menu bar's first popup from the click on its button to its first
//    paint beside TrackPopupMenu of the same items (aim: within 1.5x): the
//    bar's own owner-drawn submenu shown by TrackPopupMenu for the bar, so
//    that the figure is what the bar adds (the click, the pressed button,
//    its hook); and, printed beside it, a plain menu of the same texts as
//    strings, which draws neither icons nor skin. The click is pressed as a
//    user presses it: the release comes after the popup shows, while the
//    menu holds the mouse (a hand releases milliseconds later, not within
//    the microseconds the popup takes). Printed beside: press and release
//    both delivered before the menu opens, the release then routed to the
//    bar's button and read by the menu loop within the measure.
//    Printed beside as well: the usual way to hang a menu on a plain
//    toolbar, a drop-down button whose parent tracks the same popup under
//    it on TBN_DROPDOWN, clicked the same way; it too presses and paints its
//    button before the popup, so the ratio to it is what the bar adds over
//    a plain toolbar doing the same job.
//    And the bar's pressed button painted alone beside the same popup: the
//    bar cannot come nearer TrackPopupMenu than one plus that ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

#include "DBFrameDlg.h"
#include "DlgMain.h"
#include "MachineLoad.h"
#include "MenuBarCtrl.h"
#include "PlayerGlobals.h"
#include "ReelResources.h"
#include "SkinSliderCtrl.h"
#include "platform_test.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double MicrosPer(int n, F&& f) {
  auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) f(i);
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / n;
}

// Figures are medians over the iterations, each iteration measuring both
// sides back to back: a burst of load on the machine moves one iteration, not
// the figure.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

struct Pair {
  std::vector<double> mine, partner, ratio;
  void Add(double m, double p) { mine.push_back(m), partner.push_back(p), ratio.push_back(p > 0 ? m / p : 0); }
  void Report(benchmark::State& state, const char* mineName, const char* partnerName,
              const char* ratioName = "ratio") const {
    state.counters[mineName] = Median(mine);
    state.counters[partnerName] = Median(partner);
    state.counters[ratioName] = Median(ratio);
  }
};

void Setup() {
  static bool done = [] {
    // The program's folder, with its skins, as the player runs from it.
    setenv("VELMORA_HOME", VELMORA_BIN_DIR, 1);
    PlatformTest_UseHeadlessDisplay();
    // The toolkit's skin files are named relative to the current folder.
    ::SetCurrentDirectory(VELMORA_BIN_DIR);
    g_strPlayerDir = VELMORA_BIN_DIR "/";
    RegisterReelResources();
    return true;
  }();
  (void)done;
}

class BenchFrame : public CDBFrameDlg {
 public:
  BenchFrame() : CDBFrameDlg(IDD_REELVIEW_MAIN) {}
};

void BM_FramePaintBesidePlainCaption(benchmark::State& state) {
  Setup();
  BenchFrame frame;
  frame.Create(IDD_REELVIEW_MAIN, nullptr);
  frame.MoveWindow(20, 20, 800, 600);
  frame.SetSkinFolder(VELMORA_BIN_DIR "/Skins//ZelPLAYER//");
  frame.LoadCaptionSkin();
  CDialog plain(IDD_REELVIEW_MAIN);
  plain.Create(IDD_REELVIEW_MAIN, nullptr);
  plain.MoveWindow(20, 20, 800, 600);
  PlatformTest_RunUntilIdle();
  Pair figures;
  for (auto _ : state) {
    const double skin = MicrosPer(50, [&](int) { frame.PaintFrame(); });
    const double base = MicrosPer(50, [&](int) { ::DefWindowProc(plain.m_hWnd, WM_NCPAINT, 1, 0); });
    figures.Add(skin, base);
  }
  figures.Report(state, "skinned_us", "plain_us");
  frame.DestroyWindow();
  plain.DestroyWindow();
}
BENCHMARK(BM_FramePaintBesidePlainCaption)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_SeekStepBesidePlainTrackbar(benchmark::State& state) {
  Setup();
  CDialog host(IDD_CONTROL_BAR);
  host.Create(IDD_CONTROL_BAR, nullptr);
  host.MoveWindow(20, 20, 400, 68);
  host.ShowWindow(SW_SHOW);
  CSkinSliderCtrl seek;
  seek.SubclassDlgItem(IDC_BAR_SEEK, &host);
  seek.SetThumbBitmap(IDB_SEEK_THUMB, 19, 15);
  seek.SetChannelBitmaps(IDB_SEEK_AFTER, IDB_SEEK_BEFORE);
  seek.SetStretchMode(TRUE);
  seek.MoveWindow(138, 30, 200, 15);
  seek.SetRange(0, 100000);
  CSliderCtrl plain;
  plain.Create(WS_CHILD | WS_VISIBLE | TBS_HORZ | TBS_NOTICKS, CRect(138, 48, 338, 63), &host, 77);
  plain.SetRange(0, 100000);
  PlatformTest_RunUntilIdle();
  Pair figures;
  for (auto _ : state) {
    const double skin = MicrosPer(100, [&](int i) {
      seek.SetPos(i * 1000);
      seek.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    });
    const double base = MicrosPer(100, [&](int i) {
      plain.SetPos(i * 1000);
      plain.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    });
    figures.Add(skin, base);
  }
  figures.Report(state, "skinned_us", "plain_us");
  host.DestroyWindow();
}
BENCHMARK(BM_SeekStepBesidePlainTrackbar)->Iterations(20)->Unit(benchmark::kMillisecond);

// Time from open() to the menu's first paint; then firstIdle() runs (outside
// the time) and the menu is closed.
template <class Open>
double MicrosToFirstPaint(Open open, std::function<void()> firstIdle = nullptr) {
  Clock::time_point t0, painted;
  bool seen = false;
  PlatformTest_SetMenuIdleHook([&] {
    if (!seen) {
      painted = Clock::now(), seen = true;
      if (firstIdle) firstIdle();
    }
    PlatformTest_Key(VK_ESCAPE, TRUE);
    PlatformTest_Key(VK_ESCAPE, FALSE);
  });
  t0 = Clock::now();
  open();
  PlatformTest_SetMenuIdleHook(nullptr);
  return seen ? std::chrono::duration<double, std::micro>(painted - t0).count() : 0;
}

// A plain toolbar with one drop-down button in a window of its own, whose
// window procedure tracks `menu` (owner-drawn for `owner`) under the button.
struct DropDownBar {
  static HMENU s_menu;
  static HWND s_owner;
  HWND host = nullptr, bar = nullptr;

  static LRESULT CALLBACK HostProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_NOTIFY && lp && reinterpret_cast<NMHDR*>(lp)->code == UINT(TBN_DROPDOWN)) {
      const NMTOOLBARA* nm = reinterpret_cast<const NMTOOLBARA*>(lp);
      RECT r = nm->rcButton;
      ::MapWindowPoints(nm->hdr.hwndFrom, nullptr, reinterpret_cast<POINT*>(&r), 2);
      ::TrackPopupMenu(s_menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, r.left, r.bottom, 0, s_owner, nullptr);
      return TBDDRET_DEFAULT;
    }
    return ::DefWindowProc(h, m, wp, lp);
  }

  // Not activated by its clicks: the player stays the active window, as it
  // is for the bar's own clicks.
  DropDownBar(int x, int y, const char* text) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = "BenchDropDownHost";
    wc.hbrBackground = (HBRUSH)::GetStockObject(WHITE_BRUSH);
    ::RegisterClassA(&wc);
    host = ::CreateWindowExA(WS_EX_NOACTIVATE, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, x, y, 200, 20, nullptr,
                             nullptr, nullptr, nullptr);
    bar = ::CreateWindowExA(0, TOOLBARCLASSNAME, "",
                            WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | CCS_NODIVIDER | CCS_NORESIZE, 0, 0,
                            200, 20, host, nullptr, nullptr, nullptr);
    ::SendMessage(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    std::string strings(text);
    strings.push_back('\0');
    strings.push_back('\0');
    const int index = (int)::SendMessage(bar, TB_ADDSTRINGA, 0, (LPARAM)strings.c_str());
    TBBUTTON b = {};
    b.iBitmap = I_IMAGENONE;
    b.idCommand = 1;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = TBSTYLE_DROPDOWN | TBSTYLE_AUTOSIZE;
    b.iString = index;
    ::SendMessage(bar, TB_ADDBUTTONSA, 1, (LPARAM)&b);
  }
  ~DropDownBar() {
    if (host) ::DestroyWindow(host);
  }
  CPoint ButtonCentre() const {
    RECT r = {};
    ::SendMessage(bar, TB_GETITEMRECT, 0, (LPARAM)&r);
    ::MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return CRect(r).CenterPoint();
  }
};
HMENU DropDownBar::s_menu = nullptr;
HWND DropDownBar::s_owner = nullptr;

void BM_MenuBarPopupBesideTrackPopupMenu(benchmark::State& state) {
  Setup();
  g_strPlayerLangFile = VELMORA_BIN_DIR "/Lng/English.ini";
  CDlgMain dlg;
  dlg.Create(IDD_REELVIEW_MAIN, nullptr);
  dlg.MoveWindow(40, 30, 800, 600);
  PlatformTest_RunUntilIdle();
  CRect button;
  dlg.MenuBar().GetItemRect(0, &button);
  dlg.MenuBar().ClientToScreen(&button);
  // The bar's own submenu, owner-drawn for the bar as it draws it.
  HMENU own = ::GetSubMenu(dlg.MenuBar().GetMenu()->m_hMenu, 0);
  // The same texts as plain strings.
  const std::vector<std::pair<UINT, std::string>> items = {
      {IDC_BAR_OPEN, PlayerText("CTRLS_OPENFILE")}, {0, ""}, {ID_MENU_EXIT, PlayerText("CTRLS_MENU_EXIT")}};
  // The plain toolbar's drop-down button, beside the player on the screen,
  // with the bar's first top-level text. The bar's items are owner-drawn,
  // so their text is the kit's item data, not the menu's string (which is
  // empty: a button without it would draw no text at all).
  DropDownBar::s_menu = own;
  DropDownBar::s_owner = dlg.MenuBar().m_hWnd;
  const CMenuXPItem* firstItem = CMenuXP::ItemOf(dlg.MenuBar().GetMenu()->m_hMenu, 0);
  const CString first = firstItem ? firstItem->strText : CString();
  if (first.IsEmpty()) state.SkipWithError("the bar's first item has no text");
  DropDownBar plainBar(40 + 800 + 10, 30, first);
  PlatformTest_RunUntilIdle();
  const CPoint dropAt = plainBar.ButtonCentre();
  Pair figures, strings, both, bothStrings, dropDown, pressed;
  int pass = 0, seen = 0, asked = 0;
  for (auto _ : state) {
    const int n = 20;
    double sumBar = 0, sumBoth = 0, sumSame = 0, sumPlain = 0, sumDrop = 0, sumPress = 0;
    for (int i = 0; i < n; ++i) {
      // Two places by turns: never a double click.
      const CPoint at(button.CenterPoint().x + (pass++ % 2 ? 3 : -3), button.CenterPoint().y);
      const double t = MicrosToFirstPaint(
          [&] {
            PlatformTest_MouseDown(at.x, at.y);
            PlatformTest_RunUntilIdle();
          },
          [&] { PlatformTest_MouseUp(at.x, at.y); });
      seen += t > 0, asked++;
      sumBar += t;
      const CPoint at2(button.CenterPoint().x + (pass++ % 2 ? 3 : -3), button.CenterPoint().y);
      const double t2 = MicrosToFirstPaint([&] {
        PlatformTest_MouseDown(at2.x, at2.y);
        PlatformTest_MouseUp(at2.x, at2.y);
        PlatformTest_RunUntilIdle();
      });
      seen += t2 > 0, asked++;
      sumBoth += t2;
      sumSame += MicrosToFirstPaint([&] {
        ::TrackPopupMenu(own, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, button.left, button.bottom, 0,
                         dlg.MenuBar().m_hWnd, nullptr);
      });
      // What the menu loop left in the queue (the Escape's character and
      // key release) goes now, outside the next measure.
      PlatformTest_RunUntilIdle();
      sumPress += MicrosPer(1, [&](int) {
        dlg.MenuBar().PressButton(0, TRUE);
        dlg.MenuBar().UpdateWindow();
      });
      dlg.MenuBar().PressButton(0, FALSE);
      dlg.MenuBar().UpdateWindow();
      sumPlain += MicrosToFirstPaint([&] {
        HMENU menu = ::CreatePopupMenu();
        for (const auto& [id, text] : items)
          ::AppendMenu(menu, id ? MF_STRING : MF_SEPARATOR, id, id ? text.c_str() : nullptr);
        ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, button.left, button.bottom, 0, dlg.m_hWnd,
                         nullptr);
        ::DestroyMenu(menu);
      });
      PlatformTest_RunUntilIdle();
      const CPoint at3(dropAt.x + (pass++ % 2 ? 3 : -3), dropAt.y);
      const double t3 = MicrosToFirstPaint(
          [&] {
            PlatformTest_MouseDown(at3.x, at3.y);
            PlatformTest_RunUntilIdle();
          },
          [&] { PlatformTest_MouseUp(at3.x, at3.y); });
      seen += t3 > 0, asked++;
      sumDrop += t3;
      PlatformTest_RunUntilIdle();
      // The class library's temporary objects go at idle, as the
      // program's message loop lets them go.
      AfxUnlockTempMaps();
    }
    figures.Add(sumBar / n, sumSame / n);
    strings.Add(sumBar / n, sumPlain / n);
    both.Add(sumBoth / n, sumSame / n);
    bothStrings.Add(sumBoth / n, sumPlain / n);
    dropDown.Add(sumBar / n, sumDrop / n);
    pressed.Add(sumPress / n, sumSame / n);
  }
  figures.Report(state, "menubar_us", "same_items_us", "ratio");
  strings.Report(state, "menubar_us", "strings_us", "ratio_strings");
  both.Report(state, "menubar_release_first_us", "same_items_us", "ratio_release_first");
  bothStrings.Report(state, "menubar_release_first_us", "strings_us", "ratio_release_first_strings");
  dropDown.Report(state, "menubar_us", "dropdown_button_us", "ratio_dropdown_button");
  pressed.Report(state, "pressed_button_us", "same_items_us", "ratio_pressed_button");
  state.counters["seen_open"] = asked ? double(seen) / asked : 0;
  ReportLoad(state);
  dlg.DestroyWindow();
}
BENCHMARK(BM_MenuBarPopupBesideTrackPopupMenu)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
