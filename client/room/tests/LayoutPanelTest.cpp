// The layout popup: pages, time-outs, keys, volume steps, enable rules.
#include "LayoutPanel.h"

#include "RoomTestSupport.h"

#include <string>
#include <utility>
#include <vector>

using namespace roomtest;

namespace {

// Records what is posted to it: the main window's commands and the
// microphone/speaker panel's requests.
class PostSink : public CWnd {
 public:
  std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> got;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    got.push_back({WM_COMMAND, {wParam, lParam}});
    return TRUE;
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_AUDIO_LEVEL_QUERY || message == WM_AUDIO_LEVEL_SET) {
      got.push_back({message, {wParam, lParam}});
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::vector<WPARAM> Commands() const {
    std::vector<WPARAM> out;
    for (auto& g : got)
      if (g.first == WM_COMMAND) out.push_back(g.second.first);
    return out;
  }
};

class AudioPanelWnd : public IAudioPanel {
 public:
  PostSink wnd;
  CWnd* GetWnd() override { return &wnd; }
  void SetMediaControl(IAudioStream*) override {}
  void Stop() override {}
};

class LayoutPanelTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    PlatformTest_UseManualClock(50000);
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, NULL, NULL));
    ASSERT_TRUE(
        audio.wnd.CreateEx(0, AfxRegisterWndClass(0), "audio", WS_POPUP, 0, 0, 10, 10, NULL, NULL));
    host.mainDlg = &main;
    host.audioPanel = &audio;
    host.rights[RIGHT_RECV_VIDEO] = TRUE;
    ASSERT_TRUE(panel.CreatePanel(nullptr));
  }
  void TearDown() override {
    panel.DestroyWindow();
    audio.wnd.DestroyWindow();
    main.DestroyWindow();
    PlatformTest_UseRealClock();
    RoomTest::TearDown();
  }
  CRect ClientRectOf(UINT id) {
    CRect rc;
    panel.GetDlgItem(id)->GetWindowRect(&rc);
    panel.ScreenToClient(&rc);
    return rc;
  }
  PostSink main;
  AudioPanelWnd audio;
  CDlgLayoutPanel panel;
};

TEST_F(LayoutPanelTest, UntouchedPageAppliesItsFocusedLayoutOnceAtTheEnd) {
  host.layoutMode = 2;
  panel.ShowPanel(1, 5);
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(panel.IsWindowVisible());
  EXPECT_EQ(panel.GetDlgItem(32902)->m_hWnd, ::GetFocus());
  PlatformTest_AdvanceAndRun(4999);
  EXPECT_TRUE(panel.IsWindowVisible());
  EXPECT_TRUE(main.got.empty());
  PlatformTest_AdvanceAndRun(1);
  EXPECT_FALSE(panel.IsWindowVisible());
  EXPECT_EQ(std::vector<WPARAM>{MAKEWPARAM(32902, 1)}, main.Commands());
  PlatformTest_AdvanceAndRun(10000);
  EXPECT_EQ(1u, main.Commands().size());
}

TEST_F(LayoutPanelTest, KeysRestartTheTimeOrHide) {
  host.layoutMode = 0;
  panel.ShowPanel(1, 5);
  PlatformTest_RunUntilIdle();
  PlatformTest_AdvanceAndRun(1000);
  // An arrow moves the focus and leaves two seconds from now.
  PlatformTest_Key(VK_RIGHT, TRUE);
  PlatformTest_Key(VK_RIGHT, FALSE);
  Pump();
  EXPECT_EQ(panel.GetDlgItem(32901)->m_hWnd, ::GetFocus());
  PlatformTest_AdvanceAndRun(1999);
  EXPECT_TRUE(panel.IsWindowVisible());
  PlatformTest_AdvanceAndRun(1);
  EXPECT_FALSE(panel.IsWindowVisible());
  EXPECT_EQ(std::vector<WPARAM>{MAKEWPARAM(32901, 1)}, main.Commands());

  // Esc hides with no command; Enter runs the focused one at once.
  main.got.clear();
  panel.ShowPanel(1, 5);
  PlatformTest_RunUntilIdle();
  PlatformTest_Key(VK_ESCAPE, TRUE);
  PlatformTest_Key(VK_ESCAPE, FALSE);
  Pump();
  PlatformTest_AdvanceAndRun(10000);
  EXPECT_FALSE(panel.IsWindowVisible());
  EXPECT_TRUE(main.Commands().empty());
  panel.ShowPanel(1, 5);
  PlatformTest_RunUntilIdle();
  PlatformTest_Key(VK_RETURN, TRUE);
  PlatformTest_Key(VK_RETURN, FALSE);
  Pump();
  EXPECT_FALSE(panel.IsWindowVisible());
  EXPECT_EQ(std::vector<WPARAM>{MAKEWPARAM(32900, 1)}, main.Commands());
}

TEST_F(LayoutPanelTest, ClickedButtonIsTheCommand) {
  host.layoutMode = 0;
  panel.ShowPanel(1, 5);
  PlatformTest_RunUntilIdle();
  CRect rc;
  panel.GetDlgItem(32909)->GetWindowRect(&rc);
  PlatformTest_Click(rc.CenterPoint().x, rc.CenterPoint().y);
  PlatformTest_RunUntilIdle();
  EXPECT_FALSE(panel.IsWindowVisible());
  EXPECT_EQ(std::vector<WPARAM>{MAKEWPARAM(32909, 1)}, main.Commands());
}

TEST_F(LayoutPanelTest, MicrophoneStepsAreClampedAndPosted) {
  for (int i = 0; i < 6; ++i) panel.ChangeMicVolume(+1);
  panel.ChangeSpeakerVolume(-1);
  PlatformTest_RunUntilIdle();
  std::vector<std::pair<WPARAM, LPARAM>> want = {{3, 20}, {3, 40}, {3, 60}, {3, 80}, {3, 100}, {3, 100}, {4, 0}};
  std::vector<std::pair<WPARAM, LPARAM>> got;
  for (auto& g : audio.wnd.got)
    if (g.first == WM_AUDIO_LEVEL_SET) got.push_back(g.second);
  EXPECT_EQ(want, got);
  EXPECT_EQ(5, panel.GetMicStep());
  EXPECT_EQ(0, panel.GetSpeakerStep());
  // Without the main window only the bar moves.
  host.mainDlg = nullptr;
  audio.wnd.got.clear();
  panel.ChangeMicVolume(-1);
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(audio.wnd.got.empty());
  EXPECT_EQ(4, panel.GetMicStep());
  EXPECT_EQ(80, panel.GetLevel());
}

TEST_F(LayoutPanelTest, VolumePageAsksThePanelAndTakesItsAnswer) {
  panel.ShowPanel(3, 3);
  PlatformTest_RunUntilIdle();
  ASSERT_EQ(1u, audio.wnd.got.size());
  EXPECT_EQ(UINT(WM_AUDIO_LEVEL_QUERY), audio.wnd.got[0].first);
  EXPECT_EQ(3u, audio.wnd.got[0].second.first);
  EXPECT_EQ((LPARAM)panel.m_hWnd, audio.wnd.got[0].second.second);
  ::PostMessage(panel.m_hWnd, WM_AUDIO_LEVEL_QUERY, 3, 45);
  Pump();
  EXPECT_EQ(45, panel.GetLevel());
  EXPECT_EQ(2, panel.GetMicStep());
  CString label;
  panel.GetDlgItem(IDC_LAYOUT_LABEL)->GetWindowText(label);
  EXPECT_EQ(CString("Mic"), label);
  // Placed lower: y = ((screen height - 25) / 2) * 5 / 3; a time-out only hides.
  CRect rc;
  panel.GetWindowRect(&rc);
  int cy = ::GetSystemMetrics(SM_CYSCREEN), cx = ::GetSystemMetrics(SM_CXSCREEN);
  EXPECT_EQ(CRect((cx - 250) / 2, (cy - 25) / 2 * 5 / 3, (cx - 250) / 2 + 250, (cy - 25) / 2 * 5 / 3 + 25), rc);
  PlatformTest_AdvanceAndRun(3000);
  EXPECT_FALSE(panel.IsWindowVisible());
  EXPECT_TRUE(main.Commands().empty());
}

TEST_F(LayoutPanelTest, PageSizesAndPlaces) {
  struct Case {
    int page;
    CSize size;
    std::vector<std::pair<UINT, CRect>> places;
  };
  const Case cases[] = {
      {1, {420, 239}, {{32900, {20, 15, 115, 78}}, {32903, {305, 15, 400, 78}}, {32908, {20, 161, 115, 224}}}},
      {2, {325, 93}, {{32843, {20, 15, 115, 78}}, {32845, {210, 15, 305, 78}}}},
      {3, {250, 25}, {{IDC_LAYOUT_LABEL, {0, 0, 50, 25}}, {IDC_LAYOUT_LEVEL, {50, 0, 250, 25}}}},
      {5, {230, 166}, {{32912, {20, 15, 115, 78}}, {32915, {115, 88, 210, 151}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    panel.SetPanelType(c.page, TRUE);
    CRect rc;
    panel.GetWindowRect(&rc);
    EXPECT_EQ(c.size, rc.Size());
    for (auto& [id, want] : c.places) EXPECT_EQ(want, ClientRectOf(id)) << id;
    for (UINT id : CDlgLayoutPanel::kButtonIds)
      EXPECT_EQ(CDlgLayoutPanel::PageOf(id) == c.page, panel.GetDlgItem(id)->IsWindowVisible() != FALSE) << id;
  }
}

TEST_F(LayoutPanelTest, EnableRulesAndLabels) {
  // Page 1 over the second-screen mode.
  for (int ext = 0; ext <= 6; ++ext) {
    host.extDisplayMode = ext;
    for (UINT id = 32900; id <= 32911; ++id) {
      bool always = id == 32900 || id == 32910 || id == 32911;
      EXPECT_EQ(always || (ext != 1 && ext != 3), CDlgLayoutPanel::IsEnabledFor(id, &host) != FALSE)
          << "ext " << ext << " id " << id;
    }
  }
  host.extDisplayMode = 0;
  struct Case {
    const char* what;
    UINT id;
    std::function<void()> set;
    bool enabled;
    const char* key;
  };
  const Case cases[] = {
      {"no right 9", 32900, [&] { host.rights[RIGHT_RECV_VIDEO] = FALSE; }, false, "CTRLS_MENU_1V"},
      {"chat shown", 32911, [&] { host.chatVisible = TRUE; }, true, "CTRLS_HIDECHAT"},
      {"chat hidden", 32911, [&] { host.chatVisible = FALSE; }, true, "CTRLS_SHOWCHAT"},
      {"documents away", 32843, [&] { host.extDisplayMode = 4; }, false, "CTRLS_MENU_MAINDOC"},
      {"no broadcast", 32844, [] {}, false, "CTRLS_MENU_SCREEN"},
      {"broadcast", 32844, [&] { host.screenBroadcasting = 1; }, true, "CTRLS_MENU_SCREEN"},
      {"broadcast viewed", 32844, [&] { host.screenBroadcastState = 2; }, true, "CTRLS_MENU_SCREEN"},
      {"broadcast away", 32844, [&] { host.screenBroadcasting = 1, host.extDisplayMode = 6; }, false, nullptr},
      {"sharing", 32845, [&] { host.mediaSharing = 1; }, true, "CTRLS_MENU_MEDIA"},
      {"sharing received", 32845, [&] { host.mediaShareState = 2; }, true, "CTRLS_MENU_MEDIA"},
      {"sharing away", 32845, [&] { host.mediaSharing = 1, host.extDisplayMode = 5; }, false, nullptr},
      {"chair, locked", 32912, [&] { host.myUserType = 0, host.confLocked = 1; }, true, "CTRLS_UNLOCKCONF"},
      {"not chair", 32912, [&] { host.myUserType = 1; }, false, "CTRLS_LOCKCONF"},
      {"chair", 32913, [&] { host.myUserType = 0; }, true, "CTRLS_ACHAIR"},
      {"not chair", 32913, [&] { host.myUserType = 1; }, true, "CTRLS_RCHAIR"},
      {"chair following", 32914, [&] { host.myUserType = 0; }, true, "CTRLS_NOTFOLLOW"},
      {"not following", 32914, [&] { host.myUserType = 0, host.notFollowing = TRUE; }, true, "CTRLS_FOLLOW"},
      {"presenter", 32915, [&] { host.myLeading = 2; }, true, "CTRLS_MENU_SYSBROVIDEO"},
      {"not presenter", 32915, [&] { host.myLeading = 1; }, false, nullptr},
  };
  for (const Case& c : cases) {
    FakeRoomHost fresh;
    fresh.rights[RIGHT_RECV_VIDEO] = TRUE;
    std::swap(host.rights, fresh.rights);
    host.chatVisible = TRUE, host.extDisplayMode = 0, host.screenBroadcasting = 0, host.mediaSharing = 0;
    host.screenBroadcastState = 0, host.mediaShareState = 0;
    host.myUserType = 1, host.confLocked = 0, host.notFollowing = FALSE, host.myLeading = 0;
    c.set();
    EXPECT_EQ(c.enabled, CDlgLayoutPanel::IsEnabledFor(c.id, &host) != FALSE) << c.what;
    if (c.key) {
      EXPECT_STREQ(c.key, CDlgLayoutPanel::LabelKey(c.id, &host)) << c.what;
    }
  }
}

TEST_F(LayoutPanelTest, ShownPageCarriesItsStatesAndFocus) {
  host.extDisplayMode = 3;
  host.mainArea = 4;
  host.mediaSharing = 1;
  panel.ShowPanel(1, 5);
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(panel.GetDlgItem(32910)->IsWindowEnabled());
  EXPECT_FALSE(panel.GetDlgItem(32904)->IsWindowEnabled());
  CString text;
  panel.GetDlgItem(32907)->GetWindowText(text);
  EXPECT_EQ(CString("Training layout"), text);
  panel.ShowPanel(2, 5);
  PlatformTest_RunUntilIdle();
  EXPECT_FALSE(panel.GetDlgItem(32844)->IsWindowEnabled());
  EXPECT_EQ(panel.GetDlgItem(32843)->m_hWnd, ::GetFocus());
  // The focused control carries the green frame once the 1 ms timer runs
  // (timers run at the system's 10 ms minimum).
  PlatformTest_AdvanceAndRun(10);
  CRect rc = ClientRectOf(32843);
  EXPECT_EQ(RGB(0, 255, 0), PlatformTest_ClientPixel(panel.m_hWnd, rc.left - 1, rc.top + 20));
  EXPECT_EQ(RGB(0, 255, 0), PlatformTest_ClientPixel(panel.m_hWnd, rc.left - 2, rc.top + 20));
  panel.ShowPanel(5, 5);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(panel.GetDlgItem(32913)->m_hWnd, ::GetFocus());
}

}  // namespace
