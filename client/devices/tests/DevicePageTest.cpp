// The device page over the fake media engine and the platform's virtual
// cameras and sound devices: settings in the ini, capture start and Apply,
// the size switch from engine threads, and the remote records 259 to 261.
#include "DlgDevice.h"
#include "DlgSettings.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ByteLayout.h"
#include "FakeMediaEngine.h"
#include "ManualClock.h"
#include "PtyPair.h"
#include "RoomTestSupport.h"
#include "TestWait.h"

using namespace roomtest;
namespace fs = std::filesystem;

namespace {

// A camera that notes the platform time of each capture start.
class TimedVideoLocal : public FakeVideoLocal {
 public:
  std::vector<DWORD> starts;
  BOOL StartCapture(int device, int encoder, int mode, int fps, int q1, int kbps1, int q2, int kbps2, int maxKbps,
                    int width, int height) override {
    starts.push_back(GetTickCount());
    return FakeVideoLocal::StartCapture(device, encoder, mode, fps, q1, kbps1, q2, kbps2, maxKbps, width, height);
  }
};

class Control : public FakeMediaControl {
 public:
  TimedVideoLocal timed;
  IVideoLocal* GetVideoLocal() override { return &timed; }
};

// The page with the cameras the test lists.
class TestPage : public CDlgDevice {
 public:
  TestPage(CWnd* parent, int cameras) : CDlgDevice(parent), m_cameras(cameras) {}
  int prompts = 0;
  void ShowNoCameraPrompt() override { prompts++; }
  int GetVideoDevicesCount() override { return m_cameras; }
  int GetVideoDeviceName(int i, char* buffer, int size) override {
    if (i < 0 || i >= m_cameras) return 0;
    return snprintf(buffer, size, "Virtual Camera %d", i + 1);
  }

 private:
  int m_cameras;
};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

std::vector<std::string> Filter(const std::vector<std::string>& calls, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& c : calls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

class DevicePageTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    home = fs::temp_directory_path() / ("velmora-devpage-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home);
    fs::create_directories(home);
    setenv("VELMORA_HOME", home.c_str(), 1);
    PlatformTest_MediaUseVirtualDevices(1, 1);
    Cameras(1);
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 500, 500, NULL, NULL));
    host.mainDlg = &main;
    host.myUserID = 12;
    g_bModeTCP = 0;
  }
  void TearDown() override {
    if (page) {
      page->DestroyWindow();
      page.reset();
    }
    main.DestroyWindow();
    PlatformTest_MediaUseRealDevices();
    unsetenv("VELMORA_HOME");
    fs::remove_all(home);
    g_bModeTCP = 0;
    RoomTest::TearDown();
  }
  void Cameras(int n) { cameras = n; }
  void Ini(const std::string& text) { std::ofstream(home / "Velmora.ini") << text; }
  std::string IniText() {
    std::ifstream f(home / "Velmora.ini");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // The page as the program makes it, with nControls media controls.
  void Open(int nControls = 1) {
    page = std::make_unique<TestPage>(&main, cameras);
    ASSERT_TRUE(page->CreatePanel(&main));
    page->SetConfManager(&conf);
    page->SetMyUserID(12);
    IMediaControl* list[4] = {};
    for (int i = 0; i < nControls; i++) list[i] = &controls[i];
    page->SetMediaControls(list);
  }
  void Start() {
    BOOL a = FALSE, v = FALSE;
    page->GStartAVCapture(&a, &v);
  }
  std::vector<std::string> VideoCalls(int i) { return controls[i].timed.log.Take(); }

  fs::path home;
  CWnd main;
  Control controls[4];
  std::unique_ptr<TestPage> page;
  int cameras = 1;
};

TEST_F(DevicePageTest, EmptyIniGivesTheDefaults) {
  Open();
  const ST_DEVICE_SETTING& s = page->GetCurrent();
  EXPECT_EQ(6, s.EncoderTypeID);
  EXPECT_EQ(1, s.VAD);
  EXPECT_EQ(1, s.AutoVolume);
  EXPECT_EQ(1, s.AEC);
  EXPECT_EQ(1, s.ANS);
  EXPECT_EQ(0, s.AGC);
  EXPECT_EQ(3, page->GetFecType());
  ASSERT_EQ(1, s.VideoDeviceCount);
  const ST_VIDEO_DEVICE_SETTING& v = s.Video[0];
  EXPECT_EQ(1, v.VideoSize);
  EXPECT_EQ(1, v.VideoEncodeMode);
  EXPECT_EQ(15, v.FrameSpeed);
  EXPECT_EQ(15, v.KeyFrame);
  EXPECT_EQ(1, v.LevelRate);
  EXPECT_EQ(-1, v.ComPort);
  EXPECT_EQ(-1, v.CameraMode);
  EXPECT_EQ(60, v.Quality1);  // level 1, MPEG4 VBR
}

TEST_F(DevicePageTest, IniCountsAndSelectionsAreClamped) {
  struct Case {
    const char* ini;
    int count, vedioCap;
  } const cases[] = {
      {"[VideoCFG]\nVideoDeviceCount=6\nVedioCap=7\n", 4, 3},
      {"[VideoCFG]\nVideoDeviceCount=2\nVedioCap=1\n", 2, 1},
      {"[VideoCFG]\nVideoDeviceCount=256\n", 4, 0},  // read whole: 256 does not wrap to 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    Ini(c.ini);
    Open();
    EXPECT_EQ(c.count, page->GetCurrent().VideoDeviceCount);
    EXPECT_EQ(c.vedioCap, page->GetCurrent().VedioCap);
    page->DestroyWindow();
    page.reset();
  }
}

TEST_F(DevicePageTest, SaveAndReloadKeepPortAndProtocolAndNeverWriteTheCount) {
  // Two camera records in the ini, one camera attached.
  Ini("[VideoCFG]\nVideoDeviceCount=2\n[VideoDevice_2]\nFrameSpeed=9\n");
  Open(2);
  EXPECT_EQ(2, page->GetCurrent().VideoDeviceCount);
  EXPECT_EQ(9, page->GetCurrent().Video[1].FrameSpeed);
  Start();
  EXPECT_EQ(1, page->GetCurrent().VideoDeviceCount);  // the cameras handled
  page->Working() = page->GetCurrent();
  page->Working().Video[0].ComPort = 4;
  page->Working().Video[0].CameraMode = 7;
  EXPECT_TRUE(page->ApplySettings());
  page->SaveSettings();
  const std::string text = IniText();
  EXPECT_NE(std::string::npos, text.find("VideoDeviceCount=2"));  // never written by the page
  EXPECT_EQ(1u, Count(text, "VideoDeviceCount"));
  EXPECT_EQ(1u, Count(text, "[VideoDevice_1]"));
  EXPECT_EQ(1u, Count(text, "ComPort=4"));
  page->DestroyWindow();
  page.reset();
  Open(2);
  EXPECT_EQ(4, page->GetCurrent().Video[0].ComPort);
  EXPECT_EQ(7, page->GetCurrent().Video[0].CameraMode);
  EXPECT_EQ(9, page->GetCurrent().Video[1].FrameSpeed);
}

TEST_F(DevicePageTest, CaptureStartSetsTheAudioParametersInOrder) {
  Ini("[AudioCFG]\nArtiHighLost=1\nFECType=5\n");
  Open();
  Start();
  const std::vector<std::string> audio = controls[0].audio.log.Take();
  const std::vector<std::string> want = {"StartCapture(0)",    "SetParam(107,6)", "SetParam(1,1)",  "SetParam(2,1)",
                                         "SetParam(3,0)",      "SetParam(104,5)", "SetParam(103,1)", "SetParam(4,1)",
                                         "SetParam(9,0)",      "StartPlay(0)"};
  EXPECT_EQ(want, audio);
  EXPECT_EQ(1, page->GetVideoMask());
  EXPECT_EQ(1, page->GetAudioStarted());
}

TEST_F(DevicePageTest, ACameraRefusingEverySizeIsRetriedSevenTimes200msApart) {
  Open();
  auto& cam = controls[0].timed;
  for (int w : {176, 320, 352, 640, 704, 720, 800})
    for (int h : {144, 240, 288, 480, 576, 600}) cam.refused.insert({w, h});
  PlatformTest_UseManualClock(100000);
  std::atomic<bool> done{false};
  std::thread clock([&] {
    while (!done) {
      if (PlatformTest_WaitForTimedWaiters(1, 20)) PlatformTest_AdvanceClock(200);
    }
  });
  Start();
  done = true;
  clock.join();
  PlatformTest_UseRealClock();
  ASSERT_EQ(8u, cam.starts.size());
  for (size_t k = 1; k < cam.starts.size(); k++) EXPECT_EQ(200u, cam.starts[k] - cam.starts[k - 1]) << k;
  EXPECT_EQ(0, page->GetVideoMask());
  EXPECT_EQ(1, page->GetCurrent().VideoDeviceCount);
  EXPECT_EQ(nullptr, page->GetHead(0));
}

TEST_F(DevicePageTest, ThreeCamerasTwoControlsStartTwo) {
  Cameras(3);
  Open(2);
  Start();
  EXPECT_EQ(3, page->GetVideoMask());
  EXPECT_EQ(2, page->GetCurrent().VideoDeviceCount);
  EXPECT_EQ(1u, Filter(VideoCalls(0), "StartCapture(0,").size());
  EXPECT_EQ(1u, Filter(VideoCalls(1), "StartCapture(1,").size());
  EXPECT_EQ(3, page->GetOwnSizeCount(0));
}

// Apply changes only what changed.
TEST_F(DevicePageTest, ApplyDiffs) {
  struct Case {
    const char* name;
    std::function<void(ST_DEVICE_SETTING&)> change;
    std::vector<std::string> camera0, camera1, audio, control0;
  };
  const std::vector<Case> cases = {
      {"frame rate of camera 1",
       [](ST_DEVICE_SETTING& w) { w.Video[1].FrameSpeed = 25; },
       {"SetVideoInput(0)"},
       {"StartCapture(1,0,25,0,352,288)", "SetVideoInput(0)"},
       {},
       {}},
      {"network of camera 0", [](ST_DEVICE_SETTING& w) { w.Video[0].NetStatus = 2; },
       {"SetVideoInput(0)", "SetFec(1,12,6)"}, {"SetVideoInput(0)"}, {}, {}},
      {"packet loss on", [](ST_DEVICE_SETTING& w) { w.ArtiHighLost = 1; }, {"SetVideoInput(0)"}, {"SetVideoInput(0)"},
       {"SetParam(104,5)"}, {}},
      {"packet loss off", [](ST_DEVICE_SETTING& w) { w.ArtiHighLost = 0; }, {"SetVideoInput(0)"},
       {"SetVideoInput(0)"}, {"SetParam(104,2)"}, {}},
      {"microphone", [](ST_DEVICE_SETTING& w) { w.AudioCap = 0; w.AEC = 0; }, {"SetVideoInput(0)"},
       {"SetVideoInput(0)"}, {"SetParam(2,0)"}, {}},
      {"media over TCP", [](ST_DEVICE_SETTING& w) { w.ModeTCP = 1; }, {"SetVideoInput(0)"}, {"SetVideoInput(0)"}, {},
       {"SetForceTcp(1)"}},
      {"input of camera 0", [](ST_DEVICE_SETTING& w) { w.Video[0].VideoInput = 1; }, {"SetVideoInput(1)"},
       {"SetVideoInput(0)"}, {}, {}},
  };
  Cameras(2);
  Ini("[AudioCFG]\nFECType=5\n[VideoCFG]\nVideoDeviceCount=2\n");
  Open(2);
  Start();
  for (int i = 0; i < 2; i++) {
    VideoCalls(i);
    controls[i].audio.log.Take();
    controls[i].log.Take();
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page->Working() = page->GetCurrent();
    c.change(page->Working());
    page->ApplySettings();
    EXPECT_EQ(c.camera0, VideoCalls(0));
    EXPECT_EQ(c.camera1, VideoCalls(1));
    EXPECT_EQ(c.audio, controls[0].audio.log.Take());
    EXPECT_EQ(c.control0, controls[0].log.Take());
    const std::vector<std::string> tcp1 = controls[1].log.Take();
    EXPECT_EQ(c.control0, tcp1);  // every control hears the TCP switch
  }
}

TEST_F(DevicePageTest, HeadsFollowPortAndProtocol) {
  Ini("[VideoDevice_1]\nComPort=3\nCameraMode=2\n");
  Open();
  Start();
  ASSERT_NE(nullptr, page->GetHead(0));
  page->Working() = page->GetCurrent();
  page->Working().Video[0].ComPort = 0;
  page->ApplySettings();
  EXPECT_EQ(nullptr, page->GetHead(0));
  page->ControlCamera(0, 1);  // no head: nothing
  page->ControlCamera(7, 1);  // no such channel: nothing
}

// A PELCO_D head on a pty mapped as COM1, steered from afar: the left frame
// once, then the stop frame when the one who pressed leaves.
TEST_F(DevicePageTest, AHeadMovedFromAfarStopsWhenItsMoverLeaves) {
  veltest::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  Ini("[SerialPorts]\nCOM1=" + pty.SlavePath() + "\n[VideoDevice_1]\nComPort=1\nCameraMode=6\n");
  Open();
  Start();
  ASSERT_NE(nullptr, page->GetHead(0));
  using Bytes = std::vector<unsigned char>;
  page->ControlRemoteCamera(40, 0, 1);
  EXPECT_EQ((Bytes{0xFF, 1, 0, 4, 0x20, 0, 0x25}), pty.ReadExactly(7, 2000));
  page->ControlRemoteCamera(40, 0, 1);  // the pad's repeat
  page->ControlRemoteCamera(40, 7, 1);  // no such channel
  page->OnUserLeave(41);
  EXPECT_TRUE(pty.ReadAvailable(50).empty());
  page->OnUserLeave(40);
  EXPECT_EQ((Bytes{0xFF, 1, 0, 0, 0, 0, 1}), pty.ReadExactly(7, 2000));
  page->OnUserLeave(40);  // stopped once
  EXPECT_TRUE(pty.ReadAvailable(50).empty());
  page->StopAVCapture();
  EXPECT_EQ(nullptr, page->GetHead(0));
}

// A TAC head's exchanges run on its worker: the page returns at once, and a
// command waiting behind a running exchange is replaced by a newer one.
TEST_F(DevicePageTest, ATacHeadsCommandsRunOnItsWorkerNewestWaitingWins) {
  veltest::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  Ini("[SerialPorts]\nCOM1=" + pty.SlavePath() + "\n[VideoDevice_1]\nComPort=1\nCameraMode=4\n");
  Open();
  Start();
  ASSERT_NE(nullptr, page->GetHead(0));
  using Bytes = std::vector<unsigned char>;
  const Bytes left = {0x2A, 0x30, 0x30, 0x36, 0x03, 0x30, 0x30, 0x32, 0x00, 0x35, 0x35};
  const Bytes stop = {0x2A, 0x30, 0x30, 0x37, 0x35, 0x30, 0x39, 0x30, 0x30, 0x42, 0x46};
  veltest::ManualClockScope clock;
  page->ControlCamera(0, 1);  // returns while the head waits for its reply
  EXPECT_EQ(left, pty.ReadExactly(11, 5000));
  page->ControlCamera(0, 2);  // waits ...
  page->ControlCamera(0, 0);  // ... and is replaced
  // No reply: the left exchange ends after 200 ms of the clock, then the stop.
  Bytes got;
  for (int ms = 0; ms < 2000 && got.size() < 11; ms += 2) {
    PlatformTest_WaitForTimedWaiters(1, 20);
    PlatformTest_AdvanceClock(2);
    Bytes more = pty.ReadAvailable();
    got.insert(got.end(), more.begin(), more.end());
  }
  EXPECT_EQ(stop, got);
  // The stop's own exchange and the head's last stop run out on the clock.
  veltest::WhileClockMoves([&] { page->StopAVCapture(); });
  EXPECT_EQ(nullptr, page->GetHead(0));
}

TEST_F(DevicePageTest, TheLastCameraLostPromptsAfterwards) {
  Open();
  Start();
  ASSERT_EQ(1, page->GetVideoMask());
  // The new size refused, and, put back, the size it ran with too.
  controls[0].timed.refused.insert({640, 480});
  controls[0].timed.refused.insert({320, 240});
  page->Working() = page->GetCurrent();
  page->Working().Video[0].VideoSize = 2;  // 640 x 480 in the camera's own list
  page->ApplySettings();
  EXPECT_EQ(0, page->GetVideoMask());
  EXPECT_EQ(0, page->prompts);  // not inside the caller
  EXPECT_NE(host.calls.end(), std::find(host.calls.begin(), host.calls.end(), "OnRecvVideoResult(12, 0)"));
  Pump();
  EXPECT_EQ(1, page->prompts);
}

TEST_F(DevicePageTest, RestoreDefaultsThenCancelChangesNothingRunning) {
  Open();
  Start();
  const ST_DEVICE_SETTING before = page->GetCurrent();
  page->SendMessage(WM_COMMAND, IDC_DEV_DEFAULTS, 0);
  EXPECT_EQ(5, page->GetWorking().Video[0].LevelRate);
  page->SendMessage(WM_COMMAND, IDC_DEV_CANCEL, 0);
  EXPECT_TRUE(SameDeviceSetting(before, page->GetCurrent()));
  EXPECT_TRUE(Filter(VideoCalls(0), "StartCapture").size() == 1u);  // only the start
}

TEST_F(DevicePageTest, OwnPageForAChannelWithoutCameraShowsCameraZero) {
  Cameras(2);
  Open(2);
  Start();
  page->ShowDeviceParam(12 + 2);
  EXPECT_EQ(0, page->GetCurrent().VedioCap);
  page->ShowDeviceParam(12 + 1);
  EXPECT_EQ(1, page->GetCurrent().VedioCap);
  EXPECT_FALSE(page->IsRemoteMode());
}

// Two size switches for different channels from engine threads within 10 ms
// both apply, on the page's own thread.
TEST_F(DevicePageTest, SizeSwitchesFromEngineThreads) {
  Cameras(2);
  Open(2);
  std::thread a([&] { page->PostCaptureCommand(12 + 0, 3); });
  std::thread b([&] { page->PostCaptureCommand(12 + 1, 2); });
  a.join();
  b.join();
  page->PostCaptureCommand(12 + 1, 0x105);  // the last per channel wins; the low 8 bits
  ASSERT_TRUE(veltest::WaitUntil([&] {
    Pump();
    return !controls[0].timed.log.calls.empty() && !controls[1].timed.log.calls.empty();
  }, 5000));
  EXPECT_EQ(std::vector<std::string>{"SetVideoWidth(3)"}, VideoCalls(0));
  EXPECT_EQ(std::vector<std::string>{"SetVideoWidth(5)"}, VideoCalls(1));
}

// ---- remote records -----------------------------------------------------------------------------

std::vector<BYTE> Record260(const ST_DEVICE_SETTING& s) {
  std::vector<BYTE> r(DEVICE_PARAM_SIZE, 0);
  WriteDeviceSetting(s, r.data());
  return r;
}

void PutNames(std::vector<BYTE>& r, int at, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    memcpy(r.data() + at, n, strlen(n) + 1);
    at += int(strlen(n)) + 1;
  }
}

TEST_F(DevicePageTest, AnswerAndTakeAnotherParticipantsSettings) {
  Open();
  Start();
  // The owner answers 259 with its 2,849 bytes.
  page->OnHandleGetParam(40);
  ASSERT_EQ(1u, conf.sent.size());
  const auto& answer = conf.sent[0];
  EXPECT_EQ(40, answer.dest);
  EXPECT_EQ(260, answer.type);
  ASSERT_EQ(size_t(DEVICE_PARAM_SIZE), answer.data.size());
  EXPECT_EQ("Virtual Camera 1", std::string((const char*)answer.data.data() + 87));
  EXPECT_EQ("Virtual Microphone 1", std::string((const char*)answer.data.data() + 2099));
  EXPECT_EQ("176 x 144", std::string((const char*)answer.data.data() + 1587));
  // Offset 0: the owner's current settings; 2599: codec 0 as three digits
  // and its name.
  BYTE own[DEVICE_SETTING_SIZE];
  WriteDeviceSetting(page->GetCurrent(), own);
  EXPECT_EQ(std::vector<BYTE>(own, own + DEVICE_SETTING_SIZE),
            std::vector<BYTE>(answer.data.begin(), answer.data.begin() + DEVICE_SETTING_SIZE));
  unsigned char id = 0;
  char codec[260] = {};
  ASSERT_NE(0u, OrvMedia_Audio_GetCodecName(0, &id, codec, sizeof codec));
  char entry[300];
  snprintf(entry, sizeof entry, "%03d%s", id, codec);
  EXPECT_EQ(entry, std::string((const char*)answer.data.data() + 2599));
  conf.sent.clear();

  // The editor: asks bob (user 40) for channel 3; bob has one camera.
  page->ShowDeviceParam(40 + 3);
  EXPECT_TRUE(page->IsRemoteMode());
  ASSERT_EQ(1u, conf.sent.size());
  EXPECT_EQ(259, conf.sent[0].type);
  EXPECT_EQ(0u, conf.sent[0].data.size());
  conf.sent.clear();

  ST_DEVICE_SETTING bob;
  bob.VideoDeviceCount = 1;
  bob.EncoderType = 0;
  bob.Video[0].FrameSpeed = 10;
  bob.Video[0].KeyFrame = 15;
  std::vector<BYTE> r = Record260(bob);
  PutNames(r, 87, {"Bob Camera"});
  PutNames(r, 587, {"Composite", "S-Video"});
  PutNames(r, 1587, {"320 x 240"});
  PutNames(r, 2599, {"007Speex 7", "xyzBad"});
  // No audio devices: a single zero at 2099.
  page->OnHandleRespParam(41, r.data(), WORD(r.size()));  // not the user asked
  EXPECT_EQ(0, page->GetRemoteInputCount(0));
  page->OnHandleRespParam(40, r.data(), WORD(r.size()));
  EXPECT_EQ(2, page->GetRemoteInputCount(0));
  EXPECT_EQ(0, page->GetWorking().VedioCap);  // channel 3, one camera: camera 0
  CComboBox* codecs = (CComboBox*)page->GetDlgItem(IDC_DEV_AUDIOCODEC);
  ASSERT_EQ(1, codecs->GetCount());
  CString text;
  codecs->GetLBText(0, text);
  EXPECT_STREQ("Speex 7", text);
  EXPECT_EQ(7u, codecs->GetItemData(0));
  EXPECT_EQ(0, ((CComboBox*)page->GetDlgItem(IDC_DEV_AUDIOCAP))->GetCount());
  // A second answer to the same request is dropped.
  bob.Video[0].FrameSpeed = 30;
  std::vector<BYTE> late = Record260(bob);
  page->OnHandleRespParam(40, late.data(), WORD(late.size()));
  EXPECT_EQ(10, page->GetWorking().Video[0].FrameSpeed);

  // Apply sends the edit as 261; nothing applies here.
  const ST_DEVICE_SETTING mine = page->GetCurrent();
  page->SendMessage(WM_COMMAND, IDC_DEV_APPLY, 0);
  ASSERT_EQ(1u, conf.sent.size());
  EXPECT_EQ(261, conf.sent[0].type);
  EXPECT_EQ(40, conf.sent[0].dest);
  EXPECT_EQ(size_t(DEVICE_SETTING_SIZE), conf.sent[0].data.size());
  EXPECT_TRUE(SameDeviceSetting(mine, page->GetCurrent()));
}

// The settings dialog says whose devices its page shows: another
// participant's name after its title while the page edits that
// participant's devices, the title alone for the own, in either language.
TEST_F(DevicePageTest, TheSettingsCaptionNamesWhoseDevicesItShows) {
  CDlgAVSetting av;
  ASSERT_TRUE(av.CreatePanel(&main));
  page = std::make_unique<TestPage>(&main, cameras);
  ASSERT_TRUE(page->CreatePanel(av.GetTabCtrl()));
  page->SetConfManager(&conf);
  page->SetMyUserID(12);
  av.AddPage(page.get(), "Audio");
  conf.users = {UserInfo(12, 1, "alice"), UserInfo(40, 2, "carol")};
  for (const char* file : {"English.ini", "SimplifiedChinese.ini"}) {
    SCOPED_TRACE(file);
    g_strLangFile = LangFile(file).c_str();
    const CString title = LoadLangText("CTRLS_MENU_OPTION");
    CString caption;
    page->ShowDeviceParam(40 + 1);
    av.GetWindowText(caption);
    EXPECT_EQ(title + " - carol", caption);
    av.ReloadTexts();  // a language switch keeps the name
    av.GetWindowText(caption);
    EXPECT_EQ(title + " - carol", caption);
    page->ShowDeviceParam(12);
    av.GetWindowText(caption);
    EXPECT_EQ(title, caption);
  }
  page->DestroyWindow();
  page.reset();
  av.DestroyWindow();
}

TEST_F(DevicePageTest, SettingsFromAnotherParticipantApplyAndSave) {
  Open();
  Start();
  VideoCalls(0);
  ST_DEVICE_SETTING s = page->GetCurrent();
  s.Video[0].FrameSpeed = 20;
  BYTE wire[DEVICE_SETTING_SIZE];
  WriteDeviceSetting(s, wire);
  page->OnHandleSetParam(40, wire, DEVICE_SETTING_SIZE);
  EXPECT_EQ(20, page->GetCurrent().Video[0].FrameSpeed);
  EXPECT_EQ(1u, Filter(VideoCalls(0), "StartCapture(0,").size());
  EXPECT_NE(std::string::npos, IniText().find("FrameSpeed=20"));
}

// Hostile records: nothing crashes, nothing changes.
TEST_F(DevicePageTest, HostileRecordsChangeNothing) {
  Open();
  Start();
  page->ShowDeviceParam(40);
  conf.sent.clear();
  const ST_DEVICE_SETTING before = page->GetCurrent();
  BYTE good[DEVICE_SETTING_SIZE];
  WriteDeviceSetting(before, good);
  auto spoiled = [&](int at, BYTE v) {
    std::vector<BYTE> b(good, good + DEVICE_SETTING_SIZE);
    b[at] = v;
    return b;
  };
  std::vector<BYTE> noTerminators(DEVICE_PARAM_SIZE, 'A');
  std::vector<BYTE> count255(DEVICE_PARAM_SIZE, 0xFF);
  struct Case {
    const char* name;
    WORD type, sender;
    std::vector<BYTE> data;
  } const cases[] = {
      {"86-byte 261", 261, 40, std::vector<BYTE>(good, good + 86)},
      {"261 from nobody", 261, 0, std::vector<BYTE>(good, good + 87)},
      {"261 from myself", 261, 12, std::vector<BYTE>(good, good + 87)},
      {"261 count 255 and frame rate 0", 261, 40, spoiled(12, 255)},
      {"261 MaxBitrate 20", 261, 40, [&] { auto b = spoiled(15 + 13, 20); return b; }()},
      {"261 VedioCap 7", 261, 40, spoiled(14, 7)},
      {"261 ComPort 9", 261, 40, spoiled(15 + 15, 9)},
      {"2,848-byte 260", 260, 40, std::vector<BYTE>(2848, 0)},
      {"260 without terminators", 260, 41, noTerminators},
      {"260 count 255", 260, 41, count255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.type == 261)
      page->OnHandleSetParam(c.sender, c.data.data(), WORD(c.data.size()));
    else
      page->OnHandleRespParam(c.sender, c.data.data(), WORD(c.data.size()));
    EXPECT_TRUE(SameDeviceSetting(before, page->GetCurrent()));
  }
  // The asked user's hostile answer is read inside its areas only.
  page->OnHandleRespParam(40, noTerminators.data(), WORD(noTerminators.size()));
  page->ShowDeviceParam(40);
  page->OnHandleRespParam(40, count255.data(), WORD(count255.size()));
  EXPECT_LE(page->GetRemoteInputCount(3), MAX_CAMERA_INPUTS);
  EXPECT_TRUE(SameDeviceSetting(before, page->GetCurrent()));
  EXPECT_TRUE(conf.sent.size() <= 1u);  // at most the second 259
}

// The whole 2,849-byte answer, typed in from the record's layout: the
// settings at 0, the cameras at 87 (thirty names, the area filled up to the
// last that fits with its closing zero), the encoders at 487, camera 0's
// inputs at 587 and sizes at 1587, microphones at 2099, speakers at 2349,
// codecs as three digits and a name at 2599; zeros everywhere else.
TEST_F(DevicePageTest, AnswerIsTheWholeRecordByteForByte) {
  Cameras(30);
  Open();
  Start();
  page->OnHandleGetParam(40);
  ASSERT_EQ(1u, conf.sent.size());
  const std::vector<BYTE>& got = conf.sent[0].data;
  std::vector<BYTE> want(2849, 0);
  WriteDeviceSetting(page->GetCurrent(), want.data());
  std::vector<const char*> cameras;
  static char names[30][32];
  for (int i = 0; i < 30; i++) {
    snprintf(names[i], sizeof names[i], "Virtual Camera %d", i + 1);
    cameras.push_back(names[i]);
  }
  // 9 names of 17 bytes and 13 of 18 end at 87 + 387; the 23rd (18 bytes
  // and the list's closing zero) would pass 87 + 400.
  cameras.resize(22);
  int at = 87;
  for (const char* n : cameras) {
    memcpy(want.data() + at, n, strlen(n));
    at += int(strlen(n)) + 1;
  }
  EXPECT_EQ(87 + 387, at);
  PutNames(want, 487, {"MPEG4 VBR", "MPEG4 CBR", "H264 VBR", "H264 CBR"});
  PutNames(want, 587, {"Virtual Camera 1"});
  PutNames(want, 1587, {"176 x 144", "352 x 288", "640 x 480"});
  PutNames(want, 2099, {"Virtual Microphone 1"});
  PutNames(want, 2349, {"Virtual Speaker 1"});
  PutNames(want, 2599, {"008Velmora_CODEC,  6 kbps", "009Velmora_CODEC, 12 kbps", "006Velmora_CODEC, 24 kbps"});
  ASSERT_EQ(want.size(), got.size());
  size_t first = 0;
  while (first < want.size() && want[first] == got[first]) first++;
  EXPECT_EQ(want.size(), first) << "first differing byte at " << first;
}

}  // namespace
