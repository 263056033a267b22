// The device page in "Audio and video settings" over the real media engine
// and the virtual camera every demo user has (VELMORA_CAMERA=virtual: one
// YUY2 camera that gives 640 x 480 only), on the manual clock. The own
// picture is watched as the main window shows it: the local preview of the
// own media id, whose frame sink counts the pictures drawn. Apply, from the
// dialog or sent by another participant, keeps the picture: it restarts
// only what changed, and a restart the camera refuses puts back the capture
// that ran and says so.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "DlgDevice.h"
#include "DlgSettings.h"
#include "ManualClock.h"
#include "RoomTestSupport.h"
#include "TestWait.h"
#include "avengine.h"
#include "platform_test.h"

using namespace roomtest;
namespace fs = std::filesystem;

namespace {

constexpr WORD kOwnID = 12, kChairID = 40;

// The page with its boxes counted, not shown.
class CountingPage : public CDlgDevice {
 public:
  using CDlgDevice::CDlgDevice;
  std::vector<std::string> boxes;
  void ShowNoCameraPrompt() override { boxes.push_back(std::string(LoadLangText("CTRLS_MES21"))); }
  void ShowCameraKeptPrompt(const CString& text) override { boxes.push_back(std::string(text)); }
};

// The bytes at which two records differ, for a failure's message.
std::string Differences(const ST_DEVICE_SETTING& a, const ST_DEVICE_SETTING& b) {
  BYTE x[DEVICE_SETTING_SIZE], y[DEVICE_SETTING_SIZE];
  WriteDeviceSetting(a, x);
  WriteDeviceSetting(b, y);
  std::string out;
  for (int i = 0; i < DEVICE_SETTING_SIZE; i++)
    if (x[i] != y[i]) out += " byte " + std::to_string(i) + ": " + std::to_string(x[i]) + " -> " + std::to_string(y[i]);
  return out;
}

struct CountingSink : IVideoFrameSink {
  std::atomic<int> pictures{0};
  void OnVideoFrame(int, int, int, BYTE*, int) override { ++pictures; }
};

class DevicePageEngineTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    home = fs::temp_directory_path() / ("velmora-devengine-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home);
    fs::create_directories(home);
    setenv("VELMORA_HOME", home.c_str(), 1);
    PlatformTest_UseManualClock();
    PlatformTest_MediaUseVirtualDevices(1, 1);
    // The engine's own camera layer takes the demo's camera from the
    // environment.
    setenv("VELMORA_CAMERA", "virtual", 1);
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, NULL, NULL));
    host.mainDlg = &main;
    host.myUserID = kOwnID;
    mc = OrvMedia_CreateMediaControl(0);
    ASSERT_NE(nullptr, mc);
    // The own media id, as after login; the server's port takes nobody.
    refuser = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ASSERT_EQ(0, bind(refuser, (sockaddr*)&a, sizeof a));
    ASSERT_EQ(0, getsockname(refuser, (sockaddr*)&a, &n));
    ASSERT_TRUE(mc->LoginMediaServer(kOwnID, "127.0.0.1", ntohs(a.sin_port), 0));

    // The dialog and its page as the main window makes them.
    ASSERT_TRUE(av.CreatePanel(&main));
    page = std::make_unique<CountingPage>(av.GetTabCtrl());
    ASSERT_TRUE(page->CreatePanel(av.GetTabCtrl()));
    page->SetConfManager(&conf);
    page->SetMyUserID(kOwnID);
    av.AddPage(page.get(), LoadLangText("CTRL_IDD151_2034"));
    av.AddPage(page.get(), LoadLangText("CTRL_IDD151_2035"));
    IMediaControl* list[4] = {mc};
    page->SetMediaControls(list);
    BOOL audioOk = FALSE, videoOk = FALSE;
    veltest::HereWhileClockMoves([&] { page->GStartAVCapture(&audioOk, &videoOk); });
    ASSERT_TRUE(videoOk);

    // The own picture, as the main window's video window shows it.
    ASSERT_TRUE(view.CreateEx(0, AfxRegisterWndClass(0), "own", WS_POPUP | WS_VISIBLE, 0, 0, 176, 144, NULL, NULL));
    ASSERT_TRUE(mc->StartRecvVideo(ST_RECV_VIDEO_PARAM{kOwnID, 0, 0, view.m_hWnd, 0}));
    IVideoRemote* own = mc->GetVideoRemote(kOwnID);
    ASSERT_NE(nullptr, own);
    ASSERT_EQ(1, own->SetFrameSink(1, &sink));
    ASSERT_TRUE(PicturesFlow()) << "no picture before any Apply";
  }
  void TearDown() override {
    if (mc) mc->StopRecvVideo(kOwnID);
    if (page) {
      veltest::HereWhileClockMoves([&] { page->StopAVCapture(); });
      page->DestroyWindow();
      page.reset();
    }
    av.DestroyWindow();
    if (mc) veltest::HereWhileClockMoves([&] { OrvMedia_DestroyMediaControl(mc); });
    if (refuser >= 0) close(refuser);
    view.DestroyWindow();
    main.DestroyWindow();
    unsetenv("VELMORA_CAMERA");
    PlatformTest_UseRealClock();
    unsetenv("VELMORA_HOME");
    fs::remove_all(home);
    RoomTest::TearDown();
  }

  // New pictures of the own camera reach its window as the camera's time
  // goes on (at most 5 s of it).
  bool PicturesFlow() {
    const int before = sink.pictures;
    for (int ms = 0; ms < 5000; ms += 100) {
      PlatformTest_AdvanceClock(100);
      if (veltest::WaitUntil([&] { return sink.pictures > before + 1; }, 300)) return true;
    }
    return false;
  }
  // Ctrl+F8: the page for the own devices in its dialog, on tab 0 or 1.
  void OpenOwn(int tab) {
    page->ShowDeviceParam(kOwnID);
    static_cast<CTabCtrl*>(av.GetTabCtrl())->SetCurSel(tab);
    page->SendMessage(WM_DEVICE_ARRANGE);
    av.ShowWindow(SW_SHOW);
    PlatformTest_RunUntilIdle();
  }
  // The dialog's Apply button, pressed; the page's work runs as the
  // program's loop runs it, with the camera's time going on.
  void PressApply() {
    CWnd* apply = av.GetDlgItem(IDC_SET_APPLY);
    ASSERT_NE(nullptr, apply);
    veltest::HereWhileClockMoves([&] {
      av.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SET_APPLY, BN_CLICKED), (LPARAM)apply->m_hWnd);
      Pump();
    });
    Pump();
  }
  CString ComboText(UINT id) {
    auto* combo = static_cast<CComboBox*>(page->GetDlgItem(id));
    CString text;
    if (combo->GetCurSel() >= 0) combo->GetLBText(combo->GetCurSel(), text);
    return text;
  }

  fs::path home;
  CWnd main, view;
  CDlgAVSetting av;
  std::unique_ptr<CountingPage> page;
  IMediaControl* mc = nullptr;
  int refuser = -1;
  CountingSink sink;
};

// The position of an audio codec in the engine's list (-1: not there).
int CodecIndex(int id) {
  for (int i = 0; i < OrvMedia_Audio_GetCodecCount(); i++) {
    unsigned char got = 0;
    char name[260];
    if (OrvMedia_Audio_GetCodecName(BYTE(i), &got, name, sizeof name) != 0 && got == id) return i;
  }
  return -1;
}

// Apply with nothing changed, from the audio tab and from the video tab:
// the picture goes on, no box comes, nothing changes but the index of the
// audio codec that runs, which the defaults (0 beside codec 6) had wrong.
TEST_F(DevicePageEngineTest, ApplyWithNothingChangedKeepsThePicture) {
  ST_DEVICE_SETTING before = page->GetCurrent();
  ASSERT_EQ(6, before.EncoderTypeID);
  before.EncoderType = BYTE(CodecIndex(6));
  ASSERT_NE(0, before.EncoderType);
  for (int tab : {0, 1}) {
    SCOPED_TRACE(tab == 0 ? "audio tab" : "video tab");
    OpenOwn(tab);
    if (tab == 1) {
      // The camera's one size is shown and can be chosen; it has no inputs
      // to choose from.
      EXPECT_STREQ("640 x 480", ComboText(IDC_DEV_SIZE));
      EXPECT_TRUE(page->GetDlgItem(IDC_DEV_SIZE)->IsWindowEnabled());
      EXPECT_EQ(0, static_cast<CComboBox*>(page->GetDlgItem(IDC_DEV_INPUT))->GetCount());
    }
    PressApply();
    EXPECT_FALSE(page->IsWindowVisible());
    EXPECT_TRUE(PicturesFlow()) << "the picture stopped";
    EXPECT_EQ(1, page->GetVideoMask());
    EXPECT_EQ(std::vector<std::string>{}, page->boxes);
    EXPECT_TRUE(SameDeviceSetting(before, page->GetCurrent())) << Differences(before, page->GetCurrent());
  }
}

// A change the camera takes restarts its coding and the picture goes on; a
// change it refuses (a size it does not give, sent by the chair) puts back
// the capture that ran, keeps the settings that run, and says so once.
TEST_F(DevicePageEngineTest, ARefusedChangePutsBackTheCaptureThatRan) {
  OpenOwn(1);
  static_cast<CSpinButtonCtrl*>(page->GetDlgItem(IDC_DEV_FRAMESPIN))->SetPos(25);
  PressApply();
  EXPECT_TRUE(PicturesFlow());
  EXPECT_EQ(25, page->GetCurrent().Video[0].FrameSpeed);
  EXPECT_EQ(std::vector<std::string>{}, page->boxes);

  const ST_DEVICE_SETTING running = page->GetCurrent();
  ST_DEVICE_SETTING asked = running;
  asked.Video[0].VideoSize = 3;  // past the camera's one size: 352 x 288
  asked.Video[0].FrameSpeed = 10;
  asked.Video[0].NetStatus = 2;  // taken: no restart needed for it
  BYTE wire[DEVICE_SETTING_SIZE];
  WriteDeviceSetting(asked, wire);
  std::vector<std::string> told;
  for (const char* file : {"English.ini", "SimplifiedChinese.ini"}) {
    SCOPED_TRACE(file);
    g_strLangFile = LangFile(file).c_str();
    page->boxes.clear();
    veltest::HereWhileClockMoves([&] {
      page->OnHandleSetParam(kChairID, wire, DEVICE_SETTING_SIZE);
      Pump();
    });
    Pump();
    EXPECT_TRUE(PicturesFlow()) << "the picture stopped";
    EXPECT_EQ(1, page->GetVideoMask());
    EXPECT_EQ(running.Video[0].VideoSize, page->GetCurrent().Video[0].VideoSize);
    EXPECT_EQ(25, page->GetCurrent().Video[0].FrameSpeed);
    EXPECT_EQ(2, page->GetCurrent().Video[0].NetStatus);
    EXPECT_EQ(host.calls.end(), std::find(host.calls.begin(), host.calls.end(), "OnRecvVideoResult(12, 0)"));
    // One box, in the language in use, naming the camera.
    ASSERT_EQ(1u, page->boxes.size());
    const std::string& box = page->boxes[0];
    EXPECT_NE(std::string::npos, box.find("Virtual Camera")) << box;
    EXPECT_EQ(std::string::npos, box.find('%')) << box;
    EXPECT_EQ(std::string::npos, box.find("Not found")) << box;
    told.push_back(box);
  }
  EXPECT_NE(told[0], told[1]);
}

// The chair's "Device settings..." for this participant: the answer to her
// request fills her page, her Apply with nothing changed comes back as the
// settings to apply here, and the picture goes on.
TEST_F(DevicePageEngineTest, TheChairsApplyWithNothingChangedKeepsThePicture) {
  RecordingConf chairConf;
  chairConf.users = {UserInfo(kOwnID, 1, "carol")};
  CountingPage chair(&main);
  ASSERT_TRUE(chair.CreatePanel(&main));
  chair.SetConfManager(&chairConf);
  chair.SetMyUserID(kChairID);
  ST_DEVICE_SETTING before = page->GetCurrent();
  before.EncoderType = BYTE(CodecIndex(6));  // as above

  chair.ShowDeviceParam(kOwnID);
  ASSERT_EQ(1u, chairConf.sent.size());  // 259
  page->OnHandleGetParam(kChairID);
  ASSERT_EQ(1u, conf.sent.size());  // 260
  chair.OnHandleRespParam(kOwnID, conf.sent[0].data.data(), WORD(conf.sent[0].data.size()));
  CString size;
  auto* sizes = static_cast<CComboBox*>(chair.GetDlgItem(IDC_DEV_SIZE));
  ASSERT_GE(sizes->GetCurSel(), 0);
  sizes->GetLBText(sizes->GetCurSel(), size);
  EXPECT_STREQ("640 x 480", size);
  chair.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DEV_APPLY, BN_CLICKED), (LPARAM)chair.GetDlgItem(IDC_DEV_APPLY)->m_hWnd);
  ASSERT_EQ(2u, chairConf.sent.size());  // 261
  veltest::HereWhileClockMoves([&] {
    page->OnHandleSetParam(kChairID, chairConf.sent[1].data.data(), WORD(chairConf.sent[1].data.size()));
    Pump();
  });
  Pump();
  EXPECT_TRUE(PicturesFlow()) << "the picture stopped";
  EXPECT_EQ(std::vector<std::string>{}, page->boxes);
  EXPECT_TRUE(SameDeviceSetting(before, page->GetCurrent())) << Differences(before, page->GetCurrent());
  chair.DestroyWindow();
}

}  // namespace
