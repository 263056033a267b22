// The screen-broadcast area: which windows it pulls in (platform and X11
// lists), when it refits, the capture rectangle reaching the library on the
// border tick, the regions and the red frame on the composed desktop,
// HideFrame both ways, and its calls on the screen library.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "DlgAppShare.h"
#include "platform_test.h"
#include "test_util.h"

// Xlib last: its macros (None, Bool, Status) would meet the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The screen library, recording the calls that matter.
class RecordingRemote final : public IRemoteControl {
 public:
  static inline std::vector<std::string> calls;
  static void Log(const char* f, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0) {
    char line[160];
    snprintf(line, sizeof line, f, a, b, c, d, e);
    calls.push_back(line);
  }
  BOOL Init(const char* s, WORD port, WORD id, DWORD, IRemoteControlSink*, int r) override {
    Log("Init %ld %ld %ld", port, id, r);
    return strcmp(s, "bad") != 0;
  }
  void Uninit() override { Log("Uninit"); }
  BOOL StartSend(int l, int t, int r, int b, BOOL in) override {
    Log("StartSend %ld %ld %ld %ld %ld", l, t, r, b, in);
    return TRUE;
  }
  void Stop() override { Log("Stop"); }
  void Pause(BOOL p) override { Log("Pause %ld", p); }
  void SetCaptureRect(int l, int t, int r, int b) override { Log("SetCaptureRect %ld %ld %ld %ld", l, t, r, b); }
  void SetSendParam(int, int) override {}
  void AllowInput(WORD id, BOOL on) override { Log("AllowInput %ld %ld", id, on); }
  void SetControlPeer(WORD) override {}
  BOOL StartRecv(WORD id, DWORD key, HWND, COLORREF back, BOOL in) override {
    Log("StartRecv %ld %ld %lx %ld", id, long(key), long(back), in);
    return TRUE;
  }
  BOOL Reconnect() override {
    Log("Reconnect");
    return reconnectOk;
  }
  void SetReconnect(int n) override { Log("SetReconnect %ld", n); }
  void ShowWindow(int n) override { Log("ShowWindow %ld", n); }
  void SetViewWindow(HWND, int l, int t, int r, int b) override { Log("SetViewWindow %ld %ld %ld %ld", l, t, r, b); }
  void EnableControl(BOOL b) override { Log("EnableControl %ld", b); }
  void SendKey(UINT m, WPARAM w, LPARAM) override { Log("SendKey %lx %ld", long(m), long(w)); }
  void SetColorMode(int) override {}
  static inline BOOL reconnectOk = TRUE;
  static IRemoteControl* Create() { return new RecordingRemote; }
  static void Destroy(IRemoteControl* p) {
    Log("Destroy");
    delete static_cast<RecordingRemote*>(p);
  }
  static constexpr DeskShareCalls table = {Create, Destroy};
};

// A window list the test writes: the window in front and what each looks like.
class FakeWindows : public IShareWindows {
 public:
  struct State {
    ShareWindowInfo info;
    std::vector<std::string>* log;
  };
  ShareWindowRef front;
  std::map<unsigned long, ShareWindowInfo> windows;
  std::vector<std::string> log;

  ShareWindowRef Foreground() override { return front; }
  bool Read(ShareWindowRef w, ShareWindowInfo* p) override {
    auto it = windows.find(w.id);
    if (it == windows.end()) return false;
    *p = it->second;
    return true;
  }
  void Fit(ShareWindowRef w, const RECT& rc) override {
    char line[96];
    snprintf(line, sizeof line, "Fit %lu %ld %ld %ld %ld", w.id, long(rc.left), long(rc.top), long(rc.right),
             long(rc.bottom));
    log.push_back(line);
    ShareWindowInfo& i = windows[w.id];
    i.bMaximised = false;
    i.rcNormal = i.rcWindow = rc;
  }
  void BringToFront(ShareWindowRef w) override { log.push_back("Front " + std::to_string(w.id)); }
};

ShareWindowInfo Maximised(const char* title) {
  ShareWindowInfo i;
  i.strTitle = title;
  i.bVisible = true;
  i.bMaximised = true;
  i.screen = {1280, 1024};
  i.rcNormal = {100, 100, 500, 400};
  i.rcWindow = {0, 0, 1280, 1024};
  return i;
}

LRESULT Paint(HWND hwnd, UINT msg, WPARAM wp, LPARAM, bool* handled);

class AppShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    usertest::RegisterClasses();
    usertest::SetOverride(Paint);
    RecordingRemote::calls.clear();
    RecordingRemote::reconnectOk = TRUE;
    SetDeskCalls(&RecordingRemote::table);
    // An application behind, the main frame over it, the main dialog filling the frame.
    s_behind = usertest::MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 1024);
    frameWnd = usertest::MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 40, 30, 1000, 700);
    s_mainDlg = usertest::MakeChild(frameWnd, WS_VISIBLE, 0, 0, 1000, 700);
    frame.Attach(frameWnd);
    mainDlg.Attach(s_mainDlg);
    share = new CDlgAppShare(&mainDlg);
    auto fake = std::make_unique<FakeWindows>();
    windows = fake.get();
    share->SetShareWindows(std::move(fake));
    share->SetMainFrame(&frame);
    ASSERT_TRUE(share->CreatePanel(&mainDlg));
    share->SetMainWnd(&mainDlg);
    share->MoveWindow(200, 100, 400, 300);
    PlatformTest_RunUntilIdle();
  }
  void TearDown() override {
    delete share;
    frame.Detach();
    mainDlg.Detach();
    DestroyWindow(frameWnd);
    DestroyWindow(s_behind);
    PlatformTest_RunUntilIdle();
    SetDeskCalls(nullptr);
    usertest::SetOverride(nullptr);
  }
  // The area broadcasting: logged in, display area (200, 100)-(600, 400).
  void Broadcast() {
    ASSERT_TRUE(share->Login("srv", 7006, 3, 99, nullptr));
    const RECT disp{200, 100, 600, 400};
    share->SetDispArea(&disp);
    share->EnableTrack(TRUE);
    share->OnTimer(APPSHARE_TIMER_BORDER);
    RecordingRemote::calls.clear();
  }

 public:
  static inline HWND s_behind = nullptr, s_mainDlg = nullptr;

 protected:
  HWND frameWnd = nullptr;
  CWnd frame, mainDlg;
  CDlgAppShare* share = nullptr;
  FakeWindows* windows = nullptr;
};

// The application behind is green, the main dialog blue.
LRESULT Paint(HWND hwnd, UINT msg, WPARAM wp, LPARAM, bool* handled) {
  if (msg != WM_ERASEBKGND || (hwnd != AppShareTest::s_behind && hwnd != AppShareTest::s_mainDlg)) return 0;
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH b = CreateSolidBrush(hwnd == AppShareTest::s_behind ? RGB(0, 160, 0) : RGB(0, 0, 160));
  FillRect(HDC(wp), &rc, b);
  DeleteObject(b);
  *handled = true;
  return 1;
}

TEST(AppShareRule, WhichWindowsArePulledIn) {
  struct Case {
    const char* what;
    void (*change)(ShareWindowInfo&);
    bool taken;
  } cases[] = {
      {"maximised", [](ShareWindowInfo&) {}, true},
      {"screen-sized, not maximised",
       [](ShareWindowInfo& i) {
         i.bMaximised = false;
         i.rcNormal = {-5, 7, 1275, 1031};
       },
       true},
      {"neither", [](ShareWindowInfo& i) { i.bMaximised = false; }, false},
      {"screen wide, not high",
       [](ShareWindowInfo& i) {
         i.bMaximised = false;
         i.rcNormal = {0, 0, 1280, 1000};
       },
       false},
      {"minimised", [](ShareWindowInfo& i) { i.bMinimised = true; }, false},
      {"hidden", [](ShareWindowInfo& i) { i.bVisible = false; }, false},
      {"untitled", [](ShareWindowInfo& i) { i.strTitle.clear(); }, false},
      {"program manager", [](ShareWindowInfo& i) { i.strTitle = "Program Manager"; }, false},
      {"PROGRAM MANAGER", [](ShareWindowInfo& i) { i.strTitle = "PROGRAM MANAGER"; }, false},
      {"program managers", [](ShareWindowInfo& i) { i.strTitle = "program managers"; }, true},
      {"the desktop", [](ShareWindowInfo& i) { i.bDesktop = true; }, false},
      {"own", [](ShareWindowInfo& i) { i.bOwn = true; }, false},
  };
  for (const Case& c : cases) {
    ShareWindowInfo i = Maximised("Editor");
    c.change(i);
    EXPECT_EQ(CDlgAppShare::IsTrackable(i), c.taken) << c.what;
  }
}

TEST_F(AppShareTest, FitsTheWindowInFrontButNeverItsOwnTwo) {
  Broadcast();
  // Both of the program's windows look maximised: neither is taken.
  windows->windows[(unsigned long)(uintptr_t)frameWnd] = Maximised("Velmora");
  windows->windows[(unsigned long)(uintptr_t)s_mainDlg] = Maximised("Velmora");
  for (HWND own : {frameWnd, s_mainDlg}) {
    windows->front = {1, (unsigned long)(uintptr_t)own};
    share->OnTimer(APPSHARE_TIMER_TRACK);
  }
  EXPECT_TRUE(windows->log.empty());
  // Another program's maximised window in front: fitted to the capture rectangle once.
  windows->windows[77] = Maximised("Editor");
  windows->front = {2, 77};
  share->OnTimer(APPSHARE_TIMER_TRACK);
  share->OnTimer(APPSHARE_TIMER_TRACK);
  EXPECT_EQ(windows->log, (std::vector<std::string>{"Fit 77 240 130 640 430"}));
  EXPECT_EQ(share->m_tracked, (ShareWindowRef{2, 77}));
}

TEST_F(AppShareTest, RefitsOnlyAfterTheAreaMovedOrWasGivenAnArea) {
  Broadcast();
  windows->windows[77] = Maximised("Editor");
  windows->front = {2, 77};
  share->OnTimer(APPSHARE_TIMER_TRACK);
  windows->front = {};
  windows->log.clear();
  // The user drags it away: left there.
  windows->windows[77].rcWindow = {10, 10, 300, 300};
  share->OnTimer(APPSHARE_TIMER_TRACK);
  EXPECT_TRUE(windows->log.empty());
  struct Case {
    const char* what;
    void (*act)(CDlgAppShare*);
    std::vector<std::string> expected;
  } cases[] = {
      {"a display area",
       [](CDlgAppShare* s) {
         const RECT r{200, 100, 600, 400};
         s->SetDispArea(&r);
       },
       {"Fit 77 240 130 640 430"}},
      {"a move", [](CDlgAppShare* s) { s->MoveWindow(210, 100, 400, 300); }, {"Fit 77 250 130 650 430"}},
      {"a size", [](CDlgAppShare* s) { s->MoveWindow(210, 100, 300, 300); }, {"Fit 77 250 130 550 430"}},
  };
  for (const Case& c : cases) {
    windows->windows[77].rcWindow = {10, 10, 300, 300};
    windows->log.clear();
    c.act(share);
    share->OnTimer(APPSHARE_TIMER_TRACK);
    share->OnTimer(APPSHARE_TIMER_TRACK);
    EXPECT_EQ(windows->log, c.expected) << c.what;
  }
  // Moved off the screen's top-left (right and bottom not above 0): left alone.
  windows->windows[77].rcWindow = {-400, -300, 0, 0};
  windows->log.clear();
  share->MoveWindow(200, 100, 400, 300);
  share->OnTimer(APPSHARE_TIMER_TRACK);
  EXPECT_TRUE(windows->log.empty());
  // Given an area while refitting is still allowed (the move above fitted
  // nothing): brought to the front too.
  windows->windows[77].rcWindow = {10, 10, 300, 300};
  windows->log.clear();
  const RECT again{200, 100, 600, 400};
  share->SetDispArea(&again);
  share->OnTimer(APPSHARE_TIMER_TRACK);
  EXPECT_EQ(windows->log, (std::vector<std::string>{"Front 77", "Fit 77 240 130 640 430"}));
  // Gone: nothing.
  windows->log.clear();
  windows->windows.erase(77);
  const RECT r{200, 100, 600, 400};
  share->SetDispArea(&r);
  share->OnTimer(APPSHARE_TIMER_TRACK);
  EXPECT_TRUE(windows->log.empty());
}

TEST_F(AppShareTest, BadDisplayAreasAreIgnored) {
  Broadcast();
  const RECT bad[] = {{0, 0, 0, 50}, {0, 0, 50, 0}, {-50, -50, 0, 10}, {30, 10, 30, 40}, {10, 40, 30, 40}};
  for (const RECT& r : bad) {
    share->SetDispArea(&r);
    EXPECT_EQ(share->m_rcDisp, CRect(200, 100, 600, 400))
        << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  share->SetDispArea(nullptr);
  EXPECT_EQ(share->m_rcDisp, CRect(200, 100, 600, 400));
}

TEST_F(AppShareTest, AMovedOrResizedAreaIsCapturedFromTheNextBorderTick) {
  Broadcast();
  EXPECT_EQ(share->m_rcCapture, CRect(240, 130, 640, 430));
  struct Case {
    int x, y, cx, cy;
    const char* expected;
  } cases[] = {
      {250, 120, 400, 300, "SetCaptureRect 290 150 690 450"},
      {250, 120, 320, 200, "SetCaptureRect 290 150 610 350"},
  };
  for (const Case& c : cases) {
    share->MoveWindow(c.x, c.y, c.cx, c.cy);
    share->OnTimer(APPSHARE_TIMER_BORDER);
    ASSERT_FALSE(RecordingRemote::calls.empty());
    EXPECT_EQ(RecordingRemote::calls.back(), c.expected);
    // Unchanged: the next tick says nothing.
    RecordingRemote::calls.clear();
    share->OnTimer(APPSHARE_TIMER_BORDER);
    EXPECT_TRUE(RecordingRemote::calls.empty());
  }
}

TEST_F(AppShareTest, HoleAndRedFrameOnTheDesktopAndHideFrameBothWays) {
  Broadcast();
  PlatformTest_RunUntilIdle();
  share->OnTimer(APPSHARE_TIMER_BORDER);
  // The dialog and the frame have a hole over the area; the application
  // behind shows there, the frame is red around it, the main dialog
  // blue elsewhere.
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(s_mainDlg, rgn), ERROR);
  EXPECT_FALSE(PtInRegion(rgn, 300, 200));
  EXPECT_TRUE(PtInRegion(rgn, 100, 50));
  ASSERT_NE(GetWindowRgn(frameWnd, rgn), ERROR);
  EXPECT_FALSE(PtInRegion(rgn, 300, 200));
  EXPECT_TRUE(PtInRegion(rgn, 100, 50));
  // The area's picture sits in the hole; hidden, the application behind shows.
  share->ShowShare(0);
  PlatformTest_RunUntilIdle();
  share->OnTimer(APPSHARE_TIMER_BORDER);
  EXPECT_EQ(PlatformTest_ScreenPixel(400, 300), RGB(0, 160, 0));
  EXPECT_EQ(PlatformTest_ScreenPixel(100, 100), RGB(0, 0, 160));
  for (POINT p : {POINT{400, 129}, POINT{239, 300}, POINT{400, 430}, POINT{640, 300}})
    EXPECT_EQ(PlatformTest_ScreenPixel(p.x, p.y), RGB(255, 0, 0)) << p.x << "," << p.y;
  // Hidden frame: the area's own region is empty.
  share->HideFrame(TRUE);
  ASSERT_NE(GetWindowRgn(share->m_hWnd, rgn), ERROR);
  EXPECT_FALSE(PtInRegion(rgn, 10, 10));
  // Shown again: tracking off, the program's windows whole again, the frame erased.
  share->HideFrame(FALSE);
  EXPECT_FALSE(share->m_bTracking);
  ASSERT_NE(GetWindowRgn(share->m_hWnd, rgn), ERROR);
  EXPECT_TRUE(PtInRegion(rgn, 10, 10));
  for (HWND h : {s_mainDlg, frameWnd}) {
    ASSERT_NE(GetWindowRgn(h, rgn), ERROR);
    EXPECT_TRUE(PtInRegion(rgn, 300, 200));
  }
  DeleteObject(rgn);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(PlatformTest_ScreenPixel(400, 300), RGB(0, 0, 160));
  EXPECT_EQ(PlatformTest_ScreenPixel(400, 129), RGB(0, 0, 160));
}

// The broadcaster's main area leaves the screen (the broadcast stopped, or
// another main area picked): tracking stops and the hole goes with it, so
// that the documents shown there next are not cut out of the program's
// windows, and the red frame is erased.
TEST_F(AppShareTest, TrackingTurnedOffMakesTheProgramsWindowsWholeAgain) {
  Broadcast();
  PlatformTest_RunUntilIdle();
  share->OnTimer(APPSHARE_TIMER_BORDER);
  share->ShowShare(0);
  share->EnableTrack(FALSE);
  EXPECT_FALSE(share->m_bTracking);
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  for (HWND h : {s_mainDlg, frameWnd}) {
    ASSERT_NE(GetWindowRgn(h, rgn), ERROR);
    EXPECT_TRUE(PtInRegion(rgn, 300, 200)) << "a hole stays in " << (h == s_mainDlg ? "the main dialog" : "the frame");
  }
  DeleteObject(rgn);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(PlatformTest_ScreenPixel(400, 300), RGB(0, 0, 160));
  EXPECT_EQ(PlatformTest_ScreenPixel(400, 129), RGB(0, 0, 160));
}

TEST_F(AppShareTest, CallsOnTheScreenLibrary) {
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    void (*act)(CDlgAppShare*);
    V expected;
  } cases[] = {
      {"login", [](CDlgAppShare* s) { s->Login("srv", 7006, 3, 99, nullptr); }, {"Init 7006 3 0"}},
      {"send", [](CDlgAppShare* s) { s->StartSend(); }, {"Stop", "SetReconnect 1", "StartSend 240 130 640 430 0"}},
      {"a viewer granted", [](CDlgAppShare* s) { s->AllowInput(7, TRUE); }, {"AllowInput 7 1"}},
      {"and withdrawn", [](CDlgAppShare* s) { s->AllowInput(7, FALSE); }, {"AllowInput 7 0"}},
      {"view", [](CDlgAppShare* s) { s->StartView(5, 1234); }, {"Stop", "SetReconnect 1", "StartRecv 5 1234 dfb3a2 0"}},
      {"reconnect, no control", [](CDlgAppShare* s) { s->Reconnect(); }, {"Reconnect"}},
      {"control", [](CDlgAppShare* s) { s->EnableControl(TRUE); }, {"EnableControl 1"}},
      {"reconnect with control", [](CDlgAppShare* s) { s->Reconnect(); }, {"Reconnect", "EnableControl 1"}},
      {"shown", [](CDlgAppShare* s) { s->ShowShare(SW_SHOW); }, {"ShowWindow 5"}},
      {"hidden", [](CDlgAppShare* s) { s->ShowShare(0); }, {"ShowWindow 0"}},
      {"shown another way", [](CDlgAppShare* s) { s->ShowShare(SW_SHOWNA); }, {}},
      {"track", [](CDlgAppShare* s) { s->EnableTrack(TRUE); }, {"Pause 0"}},
      {"untrack", [](CDlgAppShare* s) { s->EnableTrack(FALSE); }, {"Pause 1"}},
      {"logout", [](CDlgAppShare* s) { s->Logout(); }, {"Stop", "SetReconnect 1", "Uninit", "Destroy"}},
      {"logged out", [](CDlgAppShare* s) { EXPECT_FALSE(s->StartSend()); }, {}},
  };
  share->MoveWindow(200, 100, 400, 300);
  share->OnTimer(APPSHARE_TIMER_BORDER);
  for (const Case& c : cases) {
    RecordingRemote::calls.clear();
    c.act(share);
    EXPECT_EQ(RecordingRemote::calls, c.expected) << c.what;
  }
}

TEST_F(AppShareTest, KeysGoToTheLibraryAndAreConsumed) {
  MSG m{share->m_hWnd, WM_KEYDOWN, 'A', 0};
  EXPECT_TRUE(share->PreTranslateMessage(&m));  // logged out: consumed all the same
  ASSERT_TRUE(share->Login("srv", 7006, 3, 99, nullptr));
  RecordingRemote::calls.clear();
  EXPECT_TRUE(share->PreTranslateMessage(&m));
  EXPECT_EQ(RecordingRemote::calls, (std::vector<std::string>{"SendKey 100 65"}));
}

// ---- other programs' windows on an X11 screen --------------------------------

// Xvfb with this test as its window manager: it sees the requests other
// clients send to the root.
class X11Screen {
 public:
  X11Screen() {
    display = usertest::StartXvfb(pid, why, "1280x1024x24");
    if (display < 0) return;
    const std::string name = ":" + std::to_string(display);
    setenv("DISPLAY", name.c_str(), 1);
    wm = XOpenDisplay(name.c_str());
    if (!wm) {
      why = "the display does not open";
      return;
    }
    XSelectInput(wm, DefaultRootWindow(wm), SubstructureRedirectMask);
    XSync(wm, False);
  }
  ~X11Screen() {
    if (wm) XCloseDisplay(wm);
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    unsetenv("DISPLAY");
  }
  Atom A(const char* n) { return XInternAtom(wm, n, False); }
  // A top-level window at (x, y), mapped directly (this test is the manager).
  Window Make(int x, int y, int w, int h, const char* title, std::vector<const char*> states, long pidValue = 0,
              const char* type = nullptr) {
    Window win = XCreateSimpleWindow(wm, DefaultRootWindow(wm), x, y, w, h, 0, 0, 0);
    if (title) XStoreName(wm, win, title);
    std::vector<Atom> s;
    for (const char* n : states) s.push_back(A(n));
    if (!s.empty())
      XChangeProperty(wm, win, A("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(s.data()), int(s.size()));
    if (pidValue)
      XChangeProperty(wm, win, A("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&pidValue), 1);
    if (type) {
      Atom t = A(type);
      XChangeProperty(wm, win, A("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&t), 1);
    }
    XMapWindow(wm, win);
    XSync(wm, False);
    return win;
  }
  void Activate(Window w) {
    XChangeProperty(wm, DefaultRootWindow(wm), A("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&w), 1);
    XSync(wm, False);
  }
  // The client messages that reached the root.
  std::vector<XClientMessageEvent> Requests() {
    std::vector<XClientMessageEvent> out;
    XSync(wm, False);
    while (XPending(wm)) {
      XEvent e;
      XNextEvent(wm, &e);
      if (e.type == ClientMessage) out.push_back(e.xclient);
    }
    return out;
  }
  int display = -1;
  pid_t pid = -1;
  std::string why;
  Display* wm = nullptr;
};

TEST(AppShareX11, OtherProgramsWindowsReadAndFittedThroughTheWindowManager) {
  PlatformTest_UseHeadlessDisplay();
  X11Screen x;
  if (x.display < 0 || !x.wm) GTEST_SKIP() << x.why;
  const Window ours = x.Make(0, 0, 1280, 1024, "Ours", {}, long(getpid()));
  // This program's screen window lies at (100, 50) of the X screen.
  x.Make(100, 50, 800, 600, "Velmora", {}, long(getpid()));
  const Window editor =
      x.Make(0, 0, 1280, 1024, "Editor", {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
  auto list = CreateX11ShareWindows(CreatePlatformShareWindows());
  ASSERT_TRUE(list);
  struct Case {
    const char* what;
    Window w;
    bool taken;
  } cases[] = {
      {"maximised", editor, true},
      {"screen-sized", x.Make(0, 0, 1280, 1024, "Viewer", {}), true},
      {"half maximised", x.Make(0, 0, 640, 1024, "Half", {"_NET_WM_STATE_MAXIMIZED_VERT"}), false},
      {"minimised", x.Make(0, 0, 1280, 1024, "Min", {"_NET_WM_STATE_HIDDEN"}), false},
      {"untitled", x.Make(0, 0, 1280, 1024, nullptr, {}), false},
      {"program manager", x.Make(0, 0, 1280, 1024, "program MANAGER", {}), false},
      {"the desktop", x.Make(0, 0, 1280, 1024, "Desktop", {}, 0, "_NET_WM_WINDOW_TYPE_DESKTOP"), false},
      {"another of ours", ours, false},
  };
  for (const Case& c : cases) {
    x.Activate(c.w);
    // One of ours in front stands for the platform's window in front.
    EXPECT_EQ(list->Foreground().nKind == 2, c.w != ours) << c.what;
    ShareWindowInfo info;
    ASSERT_TRUE(list->Read({2, c.w}, &info)) << c.what;
    EXPECT_EQ(CDlgAppShare::IsTrackable(info), c.taken) << c.what;
  }
  // Positions are the program's desktop coordinates.
  ShareWindowInfo info;
  ASSERT_TRUE(list->Read({2, editor}, &info));
  EXPECT_EQ(CRect(info.rcWindow), CRect(-100, -50, 1180, 974));
  // Our screen window in front: the platform's window in front.
  x.Activate(0);
  EXPECT_EQ(list->Foreground().nKind != 2, true);
  // Fitting: maximised off, then moved and sized to the rectangle on the X screen.
  x.Requests();
  list->Fit({2, editor}, RECT{240, 130, 640, 430});
  std::vector<XClientMessageEvent> got = x.Requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].window, editor);
  EXPECT_EQ(got[0].message_type, x.A("_NET_WM_STATE"));
  EXPECT_EQ(got[0].data.l[0], 0);
  EXPECT_EQ(Atom(got[0].data.l[1]), x.A("_NET_WM_STATE_MAXIMIZED_VERT"));
  EXPECT_EQ(Atom(got[0].data.l[2]), x.A("_NET_WM_STATE_MAXIMIZED_HORZ"));
  EXPECT_EQ(got[1].message_type, x.A("_NET_MOVERESIZE_WINDOW"));
  EXPECT_EQ((std::vector<long>{got[1].data.l[1], got[1].data.l[2], got[1].data.l[3], got[1].data.l[4]}),
            (std::vector<long>{340, 180, 400, 300}));
  list->BringToFront({2, editor});
  got = x.Requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message_type, x.A("_NET_ACTIVE_WINDOW"));
  // A window gone: not read, nothing fitted.
  XDestroyWindow(x.wm, editor);
  XSync(x.wm, False);
  EXPECT_FALSE(list->Read({2, editor}, &info));
}

}  // namespace
