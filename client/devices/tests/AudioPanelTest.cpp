// The microphone/speaker panel on the manual clock over a fake audio
// stream: level bars, sliders, mutes, and the layout popup's volume
// messages, alone and with the real layout popup.
#include "DlgAudio.h"

#include "FakeMediaEngine.h"
#include "LayoutPanel.h"
#include "RoomTestSupport.h"

#include <utility>
#include <vector>

using namespace roomtest;

namespace {

// A layout popup that records the volume answers posted to it.
class PopupSink : public CWnd, public ILayoutPanel {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> answers;
  CWnd* GetWnd() override { return this; }
  void SetPanelType(int, BOOL) override {}
  void ShowPanel(int, int) override {}
  void ChangeSpeakerVolume(int) override {}
  void ChangeMicVolume(int) override {}
  void ReloadTexts() override {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == 0x7478) {
      answers.push_back({wParam, lParam});
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

class AudioPanelTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    PlatformTest_UseManualClock(50000);
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 400, 200, NULL, NULL));
    ASSERT_TRUE(popup.CreateEx(0, AfxRegisterWndClass(0), "popup", WS_POPUP, 0, 0, 10, 10, NULL, NULL));
    host.mainDlg = &main;
    host.layoutPanel = &popup;
    ASSERT_TRUE(panel.CreatePanel(&main));
    panel.ShowWindow(SW_SHOW);
    PlatformTest_RunUntilIdle();
  }
  void TearDown() override {
    panel.DestroyWindow();
    popup.DestroyWindow();
    main.DestroyWindow();
    PlatformTest_UseRealClock();
    RoomTest::TearDown();
  }
  // One 100 ms tick of the panel's timer.
  void Tick() {
    PlatformTest_AdvanceClock(100);
    Pump();
  }
  void Post(UINT message, WPARAM wParam, LPARAM lParam) {
    panel.PostMessage(message, wParam, lParam);
    Pump();
  }
  CWnd main;
  PopupSink popup;
  CDlgAudio panel;
  FakeAudioStream audio;
};

TEST_F(AudioPanelTest, LevelBarsShowTwelveTenthsCappedAtAHundred) {
  panel.SetMediaControl(&audio);
  const struct {
    int engine, shown;
  } cases[] = {{90, 100}, {50, 60}, {0, 0}, {83, 99}, {84, 100}, {1, 1}, {200, 100}};
  for (const auto& c : cases) {
    audio.params[AUDIO_PARAM_CAPTURE_LEVEL] = c.engine;
    audio.params[AUDIO_PARAM_PLAY_LEVEL] = c.engine;
    Tick();
    EXPECT_EQ(c.shown, panel.GetMicLevel()) << c.engine;
    EXPECT_EQ(c.shown, panel.GetSpeakerLevel()) << c.engine;
  }
  // Without a stream the bars fall to zero.
  panel.SetMediaControl(nullptr);
  Tick();
  EXPECT_EQ(0, panel.GetMicLevel());
}

TEST_F(AudioPanelTest, VolumeMessagesAreAnsweredToTheLayoutPopup) {
  Post(0x7478, 3, 0);  // no stream: answered with 0
  panel.SetMediaControl(&audio);
  audio.params[AUDIO_PARAM_MIC_VOLUME] = 40;
  audio.params[AUDIO_PARAM_SPK_VOLUME] = 70;
  Post(0x7478, 3, 0);
  Post(0x7478, 4, 0);
  Post(0x7478, 5, 0);  // no such volume: no answer
  EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{3, 0}, {3, 40}, {4, 70}}), popup.answers);

  // A set writes the volume; the slider shows it at the next tick.
  Post(0x7479, 4, 60);
  EXPECT_EQ(60, audio.params[AUDIO_PARAM_SPK_VOLUME]);
  Tick();
  EXPECT_EQ(60, panel.GetSpeakerSlider());
  Post(0x7479, 3, 20);
  Tick();
  EXPECT_EQ(20, panel.GetMicSlider());
  audio.log.calls.clear();
  Post(0x7479, 7, 20);
  EXPECT_TRUE(audio.log.calls.empty());
  // Without a stream a set is dropped; without the popup an ask is too.
  panel.SetMediaControl(nullptr);
  Post(0x7479, 4, 100);
  EXPECT_EQ(60, audio.params[AUDIO_PARAM_SPK_VOLUME]);
  host.layoutPanel = nullptr;
  popup.answers.clear();
  Post(0x7478, 3, 0);
  EXPECT_TRUE(popup.answers.empty());
}

TEST_F(AudioPanelTest, MutesToggleTheLookAndTheStream) {
  // Before media start: the look only.
  EXPECT_TRUE(panel.IsMicOn());
  panel.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_AUDIO_MICMUTE, BN_CLICKED), (LPARAM)panel.GetDlgItem(IDC_AUDIO_MICMUTE)->m_hWnd);
  EXPECT_FALSE(panel.IsMicOn());
  // After media start the next tick shows the engine's state again.
  audio.params[AUDIO_PARAM_MIC_MUTE] = 0;
  audio.params[AUDIO_PARAM_SPK_MUTE] = 1;
  panel.SetMediaControl(&audio);
  Tick();
  EXPECT_TRUE(panel.IsMicOn());
  EXPECT_FALSE(panel.IsSpeakerOn());
  audio.log.calls.clear();
  panel.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_AUDIO_SPKMUTE, BN_CLICKED), (LPARAM)panel.GetDlgItem(IDC_AUDIO_SPKMUTE)->m_hWnd);
  panel.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_AUDIO_MICMUTE, BN_CLICKED), (LPARAM)panel.GetDlgItem(IDC_AUDIO_MICMUTE)->m_hWnd);
  EXPECT_EQ((std::vector<std::string>{"SetParam(7,0)", "SetParam(8,1)"}), audio.log.calls);
  EXPECT_TRUE(panel.IsSpeakerOn());
  EXPECT_FALSE(panel.IsMicOn());
}

TEST_F(AudioPanelTest, ADragWritesOnlyWhenReleased) {
  panel.SetMediaControl(&audio);
  audio.params[AUDIO_PARAM_MIC_VOLUME] = 0;
  Tick();
  CWnd* slider = panel.GetDlgItem(IDC_AUDIO_MICSLIDER);
  CRect rc;
  slider->GetWindowRect(&rc);
  audio.log.calls.clear();
  // Pressed on the channel, moved and held: nothing is written.
  PlatformTest_MouseDown(rc.left + 50, rc.top + 3);
  Pump();
  PlatformTest_MouseMove(rc.left + 60, rc.top + 3);
  Pump();
  EXPECT_TRUE(audio.log.calls.empty());
  EXPECT_GT(panel.GetMicSlider(), 0);
  PlatformTest_MouseUp(rc.left + 60, rc.top + 3);
  Pump();
  ASSERT_EQ(1u, audio.log.calls.size());
  int pos = panel.GetMicSlider();
  EXPECT_GT(pos, 0);
  EXPECT_EQ("SetParam(6," + std::to_string(pos) + ")", audio.log.calls[0]);
}

TEST_F(AudioPanelTest, StopEndsTheTimerForGood) {
  panel.SetMediaControl(&audio);
  audio.params[AUDIO_PARAM_CAPTURE_LEVEL] = 50;
  Tick();
  EXPECT_EQ(60, panel.GetMicLevel());
  panel.Stop();
  audio.params[AUDIO_PARAM_CAPTURE_LEVEL] = 10;
  panel.SetMediaControl(&audio);
  Tick();
  Tick();
  EXPECT_EQ(60, panel.GetMicLevel());
}

// With the real layout popup: its microphone page shows the panel's answer,
// and six steps up write 20, 40, ... 100 and stop there.
class AudioWithLayoutPopupTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    PlatformTest_UseManualClock(50000);
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 400, 200, NULL, NULL));
    host.mainDlg = &main;
    ASSERT_TRUE(panel.CreatePanel(&main));
    ASSERT_TRUE(popup.CreatePanel(nullptr));
    host.layoutPanel = &popup;
    host.audioPanel = &panel;
  }
  void TearDown() override {
    popup.DestroyWindow();
    panel.DestroyWindow();
    main.DestroyWindow();
    PlatformTest_UseRealClock();
    RoomTest::TearDown();
  }
  CWnd main;
  CDlgAudio panel;
  CDlgLayoutPanel popup;
  FakeAudioStream audio;
};

TEST_F(AudioWithLayoutPopupTest, TheMicrophonePageShowsAndStepsThePanelsVolume) {
  panel.SetMediaControl(&audio);
  audio.params[AUDIO_PARAM_MIC_VOLUME] = 40;
  popup.ShowPanel(3, 5);
  Pump();
  EXPECT_EQ(40, popup.GetLevel());
  EXPECT_EQ(2, popup.GetMicStep());
  audio.log.calls.clear();
  for (int i = 0; i < 6; ++i) {
    popup.ChangeMicVolume(1);
    Pump();
  }
  EXPECT_EQ((std::vector<std::string>{"SetParam(6,60)", "SetParam(6,80)", "SetParam(6,100)", "SetParam(6,100)",
                                      "SetParam(6,100)", "SetParam(6,100)"}),
            audio.log.calls);
  // From silence the steps are 20 to 100.
  audio.params[AUDIO_PARAM_MIC_VOLUME] = 0;
  popup.ShowPanel(4, 5);
  Pump();
  popup.ShowPanel(3, 5);
  Pump();
  EXPECT_EQ(0, popup.GetMicStep());
  audio.log.calls.clear();
  for (int i = 0; i < 6; ++i) {
    popup.ChangeMicVolume(1);
    Pump();
  }
  EXPECT_EQ((std::vector<std::string>{"SetParam(6,20)", "SetParam(6,40)", "SetParam(6,60)", "SetParam(6,80)",
                                      "SetParam(6,100)", "SetParam(6,100)"}),
            audio.log.calls);
  EXPECT_EQ(100, popup.GetLevel());
}

}  // namespace
