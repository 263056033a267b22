// The microphone/speaker panel over the real media engine in one process:
// libavengine.so's audio stream capturing from a virtual microphone on the
// manual clock. The microphone bar follows what the microphone hears and
// falls to 0 while muted.
#include <gtest/gtest.h>

#include "DlgAudio.h"
#include "RoomTestSupport.h"
#include "ManualClock.h"
#include "TestWait.h"
#include "avengine.h"
#include "platform_test.h"

using namespace roomtest;

namespace {

class AudioEngineTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    PlatformTest_UseManualClock();
    PlatformTest_MediaUseVirtualDevices(1, 1);
    PlatformTest_MediaCaptureSilence(0);
    mc = OrvMedia_CreateMediaControl(0);
    ASSERT_NE(nullptr, mc);
    audio = mc->GetAudioStream();
    ASSERT_NE(nullptr, audio);
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 400, 200, NULL, NULL));
    host.mainDlg = &main;
    ASSERT_TRUE(panel.CreatePanel(&main));
    panel.ShowWindow(SW_SHOW);
    panel.SetMediaControl(audio);
    // As media start does: playback too, with which capture frames pair.
    ASSERT_NE(0, audio->StartPlay(0));
    ASSERT_NE(0, audio->StartCapture(0));
    PlatformTest_RunUntilIdle();
  }
  void TearDown() override {
    panel.Stop();
    panel.DestroyWindow();
    main.DestroyWindow();
    if (mc) {
      veltest::WhileClockMoves([&] {
        audio->StopCapture();
        audio->StopPlay();
        OrvMedia_DestroyMediaControl(mc);
      });
    }
    PlatformTest_UseRealClock();
    RoomTest::TearDown();
  }
  // Runs the microphone and the panel's 100 ms timer until the bar meets
  // the condition (at most 5 s of the clock); the bar's value.
  template <class Cond>
  int BarUntil(Cond cond) {
    int bar = panel.GetMicLevel();
    for (int ms = 0; ms < 5000 && !cond(bar); ms += 100) {
      EXPECT_TRUE(PlatformTest_MediaAdvance(100, 20));
      Pump();
      bar = panel.GetMicLevel();
    }
    return bar;
  }
  IMediaControl* mc = nullptr;
  IAudioStream* audio = nullptr;
  CWnd main;
  CDlgAudio panel;
};

TEST_F(AudioEngineTest, TheMicrophoneBarFollowsAToneAndFallsToZeroWhenMuted) {
  // A tone of amplitude 16384: mean magnitude 16384 x 2 / pi, level 42,
  // shown as 12 / 10 of it.
  PlatformTest_MediaCaptureTone(0, 440, 16384);
  EXPECT_NEAR(50, BarUntil([](int bar) { return bar >= 45; }), 5);
  PlatformTest_MediaCaptureSilence(0);
  EXPECT_EQ(0, BarUntil([](int bar) { return bar == 0; }));
  PlatformTest_MediaCaptureTone(0, 440, 8192);
  EXPECT_NEAR(25, BarUntil([](int bar) { return bar >= 20; }), 5);
  // The microphone button mutes the engine: the bar falls though the tone
  // goes on.
  panel.SendMessage(WM_COMMAND, MAKEWPARAM(1005, BN_CLICKED), (LPARAM)panel.GetDlgItem(1005)->m_hWnd);
  EXPECT_FALSE(panel.IsMicOn());
  int muted = 0;
  EXPECT_EQ(1, audio->GetParam(AUDIO_PARAM_MIC_MUTE, &muted));
  EXPECT_EQ(1, muted);
  EXPECT_EQ(0, BarUntil([](int bar) { return bar == 0; }));
  // Sound on again: the bar comes back.
  panel.SendMessage(WM_COMMAND, MAKEWPARAM(1005, BN_CLICKED), (LPARAM)panel.GetDlgItem(1005)->m_hWnd);
  EXPECT_TRUE(panel.IsMicOn());
  EXPECT_NEAR(25, BarUntil([](int bar) { return bar >= 20; }), 5);
}

}  // namespace
