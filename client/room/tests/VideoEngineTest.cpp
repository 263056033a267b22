// The video window with the real media engine in one process: a media
// control of libavengine.so, logged in to the media-server doubles, previews
// the process's own virtual camera in window 0 (the own media id, message
// 0x9D00), as the main window shows one's own camera. The engine draws into
// the window itself; the test reads the window's pixels back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ManualClock.h"
#include "MediaServerDouble.h"
#include "RoomTestSupport.h"
#include "TestWait.h"
#include "VideoWnd.h"
#include "avengine.h"
#include "platform_test.h"

using namespace roomtest;

namespace {

constexpr WORD kOwnId = 8;
constexpr uint32_t kAccess = 0x5A5A;
constexpr int kW = 320, kH = 240;

struct Notify : IMediaControlNotify {
  std::atomic<int> loginOk{0};
  void OnLoginResult(BOOL ok) override { loginOk += ok ? 1 : 0; }
  void OnTransportMode(BOOL) override {}
  void OnStartSendVideo(WORD, BOOL) override {}
  void OnChangeVideoSize(WORD, WORD) override {}
  void OnStopSendVideo(WORD, BOOL) override {}
  void OnStartSendAudio(BOOL) override {}
  void OnStopSendAudio(BOOL) override {}
};

class VideoEngineTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    PlatformTest_UseManualClock();
    PlatformTest_MediaUseVirtualDevices(1, 1);
    // The engine's own copy of the camera layer takes its virtual camera
    // from the environment.
    setenv("VELMORA_CAMERA", "virtual:320x240:numbered", 1);
    ASSERT_TRUE(servers.Start(kAccess));
    mc = OrvMedia_CreateMediaControl(0);
    ASSERT_NE(nullptr, mc);
    mc->SetNotify(&notify);
    ASSERT_TRUE(mc->LoginMediaServer(kOwnId, "127.0.0.1", servers.control.Port(), kAccess));
    ASSERT_TRUE(veltest::WaitUntil([&] { return notify.loginOk > 0; }));
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, NULL, NULL));
    host.mainDlg = &parent;
    host.rights[RIGHT_RECV_VIDEO] = TRUE;
    wnd = std::make_unique<XDlgBase>(&parent);
    ASSERT_TRUE(wnd->CreatePanel(&parent));
    wnd->SetIndex(0);
    // The picture rectangle is the client less its border: sized so that it
    // takes the camera's picture one to one.
    CRect pic = XDlgBase::PictureRect(CRect(0, 0, kW + 2, kH + 2), CPoint(20, 20), 0, TRUE);
    wnd->MoveWindow(20, 20, kW + 2 + (kW - pic.Width()), kH + 2 + (kH - pic.Height()));
    wnd->ShowWindow(SW_SHOW);
    PlatformTest_RunUntilIdle();
  }
  void TearDown() override {
    if (wnd) {
      wnd->SetMediaID(0);
      wnd->DestroyWindow();
      wnd.reset();
    }
    XDlgBase::ReleaseSharedPictures();
    if (mc) {
      veltest::WhileClockMoves([&] {
        mc->StopRecvVideo(kOwnId);
        mc->GetVideoLocal()->StopCapture();
        OrvMedia_DestroyMediaControl(mc);
      });
      mc = nullptr;
    }
    if (parent.m_hWnd) parent.DestroyWindow();
    unsetenv("VELMORA_CAMERA");
    PlatformTest_UseRealClock();
    RoomTest::TearDown();
  }
  // The picture as the window shows it, bottom-up 32-bit rows.
  std::vector<BYTE> Picture() {
    CRect rc;
    wnd->GetClientRect(&rc);
    CRect pic = XDlgBase::PictureRect(rc, CPoint(20, 20), 0, TRUE);
    std::vector<BYTE> out(size_t(pic.Width()) * pic.Height() * 4);
    for (int y = 0; y < pic.Height(); ++y)
      for (int x = 0; x < pic.Width(); ++x) {
        COLORREF c = PlatformTest_ClientPixel(wnd->m_hWnd, pic.left + x, pic.top + y);
        BYTE* p = &out[(size_t(pic.Height() - 1 - y) * pic.Width() + x) * 4];
        p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c), p[3] = 255;
      }
    return out;
  }
  // The camera frame the window shows; -1 when it shows none (the window's
  // own fill reads as all blocks white, 65535).
  int ShownFrame() {
    PlatformTest_RunUntilIdle();
    std::vector<BYTE> px = Picture();
    int n = PlatformTest_CameraFrameNumber(px.data(), 0, 32, kW, kH);
    return n > 0 && n < 0xFFFF ? n : -1;
  }
  mediadouble::MediaServers servers;
  Notify notify;
  IMediaControl* mc = nullptr;
  CWnd parent;
  std::unique_ptr<XDlgBase> wnd;
};

TEST_F(VideoEngineTest, OwnCameraPreviewedInWindowZeroFollowsTheCameraAndSurvivesARepaint) {
  ASSERT_TRUE(mc->GetVideoLocal()->StartCapture(0, 1 /* MPEG-4 */, 0, 15, 85, 256, 85, 512, 1024, kW, kH));
  // As the main window receives its own video: the window gets the id, the
  // engine previews into it and tells it of the first picture with 0x9D00.
  wnd->SetMediaID(kOwnId);
  ASSERT_TRUE(mc->StartRecvVideo(ST_RECV_VIDEO_PARAM{kOwnId, 0, 0, wnd->m_hWnd, WM_VIDEO_FIRSTFRAME}));
  IVideoRemote* view = mc->GetVideoRemote(kOwnId);
  ASSERT_NE(nullptr, view);
  wnd->SetVideoView(view);
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(wnd->HasFirstFrame());

  // The camera's frames show one to one, newer as its clock runs.
  int first = 0;
  // The camera's thread draws in real time: its first picture is waited
  // for with a real-time deadline, the clock moving meanwhile.
  veltest::WaitUntil([&] {
    EXPECT_TRUE(PlatformTest_MediaAdvance(100, 10));
    return (first = ShownFrame()) > 0;
  });
  ASSERT_GT(first, 0) << "no camera frame in the window";
  int later = first;
  veltest::WaitUntil([&] {
    EXPECT_TRUE(PlatformTest_MediaAdvance(100, 10));
    return (later = ShownFrame()) > first;
  });
  EXPECT_GT(later, first);
  // A repaint fills the window and has the engine put its last picture back.
  wnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_EQ(later, ShownFrame());
}

// The name from the engine's report sits at (6, 4) over the camera's
// picture; an id whose first picture has not come shows the waiting text on
// black, the engine's view drawing nothing over it.
TEST_F(VideoEngineTest, TheNameSitsAtSixFourAndAnIdWithoutAPictureWaits) {
  ASSERT_TRUE(mc->GetVideoLocal()->StartCapture(0, 1 /* MPEG-4 */, 0, 15, 85, 256, 85, 512, 1024, kW, kH));
  wnd->SetMediaID(kOwnId);
  ASSERT_TRUE(mc->StartRecvVideo(ST_RECV_VIDEO_PARAM{kOwnId, 0, 0, wnd->m_hWnd, WM_VIDEO_FIRSTFRAME}));
  IVideoRemote* view = mc->GetVideoRemote(kOwnId);
  ASSERT_NE(nullptr, view);
  wnd->SetVideoView(view);
  int frame = -1;
  // The camera's thread draws in real time: its first picture is waited
  // for with a real-time deadline, the clock moving meanwhile.
  veltest::WaitUntil([&] {
    EXPECT_TRUE(PlatformTest_MediaAdvance(100, 10));
    return (frame = ShownFrame()) > 0;
  });
  ASSERT_GT(frame, 0) << "no camera frame in the window";
  // The engine stamps the name into the next pictures in pure blue, its
  // first stroke at (6, 4); the camera's own picture has none there.
  auto blueIn = [](const std::vector<BYTE>& px, int* left, int* top) {
    int n = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 100; ++x) {
        const BYTE* p = &px[(size_t(kH - 1 - y) * kW + x) * 4];
        if (p[0] == 255 && p[1] == 0 && p[2] == 0) {
          ++n;
          *left = std::min(*left, x);
          *top = std::min(*top, y);
        }
      }
    return n;
  };
  int left = kW, top = kH;
  EXPECT_EQ(0, blueIn(Picture(), &left, &top));
  wnd->OnRecVideoDataMsg("alice");
  ASSERT_TRUE(veltest::WaitUntil([&] {
    EXPECT_TRUE(PlatformTest_MediaAdvance(100, 10));
    return ShownFrame() > frame;
  }));
  EXPECT_GT(blueIn(Picture(), &left, &top), 20);
  EXPECT_GE(left, 6);
  EXPECT_GE(top, 4);
  EXPECT_LE(left, 8);
  EXPECT_LE(top, 8);

  // Another id, sent by nobody: no first picture, the waiting text.
  constexpr WORD kSilent = 40;
  wnd->SetMediaID(0);
  mc->StopRecvVideo(kOwnId);
  wnd->SetMediaID(kSilent);
  ASSERT_TRUE(mc->StartRecvVideo(ST_RECV_VIDEO_PARAM{kSilent, 0, 0, wnd->m_hWnd, WM_VIDEO_FIRSTFRAME}));
  IVideoRemote* silent = mc->GetVideoRemote(kSilent);
  ASSERT_NE(nullptr, silent);
  wnd->SetVideoView(silent);
  ASSERT_TRUE(PlatformTest_MediaAdvance(500, 10));
  wnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  PlatformTest_RunUntilIdle();
  EXPECT_FALSE(wnd->HasFirstFrame());
  CRect rc;
  wnd->GetClientRect(&rc);
  EXPECT_EQ(RGB(0, 0, 0), PlatformTest_ClientPixel(wnd->m_hWnd, 20, 20));
  int white = 0;
  for (int x = 0; x < rc.Width(); ++x)
    for (int y = rc.Height() / 2 - 10; y < rc.Height() / 2 + 10; ++y)
      white += PlatformTest_ClientPixel(wnd->m_hWnd, x, y) == RGB(255, 255, 255);
  EXPECT_GT(white, 20);
  mc->StopRecvVideo(kSilent);
}

}  // namespace
