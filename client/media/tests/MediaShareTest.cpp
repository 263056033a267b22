// The media-sharing window against a recording stand-in of the streaming
// library's functions: what it opens a stream with, the quality levels,
// the end of a file, the open button's pause, the no-video picture and the
// control strip's layout.
#include "DlgMediaShare.h"
#include "SharingTestSupport.h"
#include "commdlg.h"

using namespace sharingtest;

namespace {

// Records every call; answers as a library with one open stream would.
struct FakeStream {
  static inline std::vector<std::string> calls;
  static inline XE_STREAM_OPEN_PARAMS opened;
  static inline double duration = 60;
  static inline double position = 0;
  static inline int openResult = 1;

  static void Log(const char* f, long a = 0, long b = 0, long c = 0) {
    char line[128];
    snprintf(line, sizeof line, f, a, b, c);
    calls.push_back(line);
  }
  static CXEStreamMgr* Create(IXEStreamStatusSink*, DWORD) {
    Log("Create");
    return (CXEStreamMgr*)&calls;
  }
  static int Destroy(CXEStreamMgr** p) {
    Log("Destroy");
    *p = nullptr;
    return 1;
  }
  static int Connect(CXEStreamMgr*, const char*, WORD port, WORD id, DWORD) {
    Log("Connect %ld %ld", port, id);
    return 1;
  }
  static int Disconnect(CXEStreamMgr*) {
    Log("Disconnect");
    return 1;
  }
  static int Req(CXEStreamMgr*, int on, int id, int key) {
    Log("Req %ld %ld %ld", on, id, key);
    return 1;
  }
  static int Open(CXEStreamMgr*, XE_STREAM_OPEN_PARAMS* p) {
    Log("StreamOpen");
    opened = *p;
    return openResult;
  }
  static int Close(CXEStreamMgr*) {
    Log("StreamClose");
    return 1;
  }
  static int Control(CXEStreamMgr*, XE_MEDIA_INFO* info, DWORD op) {
    if (op == 4) {
      info->dDuration = duration;
      info->dPosition = position;
      return 1;
    }
    if (op == 2)
      Log("Control 2 %ld %ld", info->rcVideo[2] - info->rcVideo[0], info->rcVideo[3] - info->rcVideo[1]);
    else
      Log("Control %ld state %ld pos %ld", long(op), long(info->dwPlayState), long(info->dPosition));
    return 1;
  }
  static int SetPlayWindow(CXEStreamMgr*, HWND, int dev) {
    Log("SetPlayWindow %ld", dev);
    return 1;
  }
  static int StopPlay(CXEStreamMgr*) {
    Log("StopPlay");
    return 1;
  }
  static int Adjust(CXEStreamMgr*) {
    Log("Adjust");
    return 1;
  }
  static int Sink(CXEStreamMgr*, int on, IXEStreamDataSink*) {
    Log("Sink %ld", on);
    return 1;
  }
  static HRESULT Param(CXEStreamMgr*, DWORD rate, DWORD q) {
    Log("SetVideoParam %ld %ld", long(rate), long(q));
    return S_OK;
  }
  static constexpr XEStreamCalls table = {Create,  Destroy,       Connect,  Disconnect, Req,  Open, Close,
                                          Control, SetPlayWindow, StopPlay, Adjust,     Sink, Param};
};

class MediaShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    ::GetCurrentDirectory(sizeof m_oldDir, m_oldDir);
    ASSERT_TRUE(fs::exists(std::string(VELMORA_BIN_DIR) + "/skins/ZelPLAY/Play.bmp"))
        << "skins/ZelPLAY/Play.bmp missing: build the skins target";
    ::SetCurrentDirectory(VELMORA_BIN_DIR);
    g_strLangFile = LangFile("English.ini").c_str();
    g_strMainIni = (m_tmp.path / "Velmora.ini").c_str();
    SetStreamCalls(&FakeStream::table);
    FakeStream::calls.clear();
    FakeStream::duration = 60;
    FakeStream::position = 0;
    FakeStream::openResult = 1;
    host = std::make_unique<PeerHost>(&net, 4);
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, NULL, NULL));
    dlg = std::make_unique<CDlgMediaShare>(host.get(), &main);
    ASSERT_TRUE(dlg->CreatePanel(&main));
    dlg->SetMainWnd(&main);
    dlg->MoveWindow(0, 0, 400, 300);
    dlg->ShowWindow(SW_SHOW);
    WriteFile(m_tmp.path / "clip.avi", {1, 2, 3});
    dlg->Login("127.0.0.1", 9000, 4, 77, nullptr);
  }
  void TearDown() override {
    dlg.reset();
    main.DestroyWindow();
    PlatformTest_RunUntilIdle();
    SetStreamCalls(nullptr);
    ::SetCurrentDirectory(m_oldDir);
    g_strLangFile = "";
    g_strMainIni = "";
  }
  // Opens the clip through the window's file choice.
  BOOL Share() {
    DialogScript script({[&](HWND d) {
      ::SetDlgItemText(d, edt1, (m_tmp.path / "clip.avi").c_str());
      PostClick(d, IDOK);
    }});
    FakeStream::calls.clear();
    return dlg->StartShare();
  }
  std::vector<std::string> Take() {
    auto c = FakeStream::calls;
    FakeStream::calls.clear();
    return c;
  }

  TempFolder m_tmp;
  Net net;
  std::unique_ptr<PeerHost> host;
  CWnd main;
  std::unique_ptr<CDlgMediaShare> dlg;
  char m_oldDir[1024] = {};
};

TEST_F(MediaShareTest, OpensTheFileWithTheLevelsPair) {
  ASSERT_TRUE(Share());
  const XE_STREAM_OPEN_PARAMS& p = FakeStream::opened;
  EXPECT_EQ(p.wVideoQuality, 75);
  EXPECT_EQ(p.wVideoQuality2, 75);
  EXPECT_EQ(p.dwVideoBitrate, 100000u);
  EXPECT_EQ(p.dwSourceKind, 1u);
  EXPECT_EQ(p.hOwnerWnd, dlg->m_hWnd);
  EXPECT_EQ(p.hVideoWnd, dlg->m_hWnd);
  EXPECT_EQ(p.dwEndMessage, 2030u);
  std::string path;
  for (const WCHAR* w = p.szPath; *w; ++w) path += char(*w);
  EXPECT_EQ(path, (m_tmp.path / "clip.avi").string());
  EXPECT_TRUE(dlg->IsSharing());
  EXPECT_FALSE(dlg->m_bOpening);
  EXPECT_FALSE(dlg->m_btnPlay.IsWindowEnabled());
  EXPECT_TRUE(dlg->m_btnPause.IsWindowEnabled());
  EXPECT_EQ(dlg->m_slider.GetRangeMax(), 60);
  EXPECT_EQ(dlg->m_slider.GetPageSize(), 10);
}

TEST_F(MediaShareTest, QualityLevelChangesOnlyOnANewLevel) {
  const struct {
    UINT command;
    const char* call;  // nullptr: nothing
  } cases[] = {
      {32920, nullptr},  // low is the level at start
      {32918, "SetVideoParam 250000 95"},
      {32918, nullptr},
      {32919, "SetVideoParam 150000 85"},
      {32927, "SetVideoParam 70000 35"},
      {32920, "SetVideoParam 100000 75"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Take();
    dlg->SendMessage(WM_COMMAND, c.command, 0);
    auto calls = Take();
    if (c.call)
      EXPECT_EQ(calls, std::vector<std::string>{c.call});
    else
      EXPECT_TRUE(calls.empty());
  }
}

TEST_F(MediaShareTest, EndOfFilePlaysFromTheStart) {
  ASSERT_TRUE(Share());
  FakeStream::position = 60;
  Take();
  dlg->SendMessage(WM_MS_END_OF_MEDIA, 1, 0);
  EXPECT_EQ(Take(), (std::vector<std::string>{"Control 3 state 0 pos 0", "Control 0 state 0 pos 0"}));
  EXPECT_EQ(dlg->m_slider.GetPos(), 0);
}

TEST_F(MediaShareTest, ShortFileGetsNoPageSize) {
  FakeStream::duration = 8;
  const int before = dlg->m_slider.GetPageSize();
  ASSERT_TRUE(Share());
  EXPECT_EQ(dlg->m_slider.GetRangeMax(), 8);
  EXPECT_EQ(dlg->m_slider.GetPageSize(), before);
  EXPECT_NE(dlg->m_slider.GetPageSize(), 10);
}

TEST_F(MediaShareTest, OpenStaysDisabledFiveSeconds) {
  ASSERT_TRUE(Share());
  PlatformTest_UseManualClock();
  DialogScript script({[&](HWND d) {
    ::SetDlgItemText(d, edt1, (m_tmp.path / "clip.avi").c_str());
    PostClick(d, IDOK);
  }});
  dlg->OnOpen();
  EXPECT_FALSE(dlg->m_btnOpen.IsWindowEnabled());
  PlatformTest_AdvanceAndRun(4999);
  EXPECT_FALSE(dlg->m_btnOpen.IsWindowEnabled());
  PlatformTest_AdvanceAndRun(1);
  const BOOL enabled = dlg->m_btnOpen.IsWindowEnabled();
  PlatformTest_UseRealClock();
  EXPECT_TRUE(enabled);
}

// The open failures leave no empty strip: the right refused, the file not opened.
TEST_F(MediaShareTest, FailuresLeaveTheOpeningState) {
  host->rights[RIGHT_MEDIA_SHARE] = FALSE;
  EXPECT_FALSE(Share());
  EXPECT_FALSE(dlg->m_bOpening);
  EXPECT_FALSE(dlg->m_btnPlay.IsWindowVisible());
  host->rights[RIGHT_MEDIA_SHARE] = TRUE;
  FakeStream::openResult = 0;
  // The file choice first, then the prompt.
  DialogScript script({[&](HWND d) {
                         ::SetDlgItemText(d, edt1, (m_tmp.path / "clip.avi").c_str());
                         PostClick(d, IDOK);
                       },
                       [](HWND d) { PostClick(d, IDOK); }});
  EXPECT_FALSE(dlg->StartShare());
  EXPECT_EQ(DialogScript::Left(), 0u) << "the prompt showed";
  EXPECT_FALSE(dlg->m_bOpening);
  EXPECT_FALSE(dlg->IsSharing());
  EXPECT_FALSE(dlg->m_btnPlay.IsWindowVisible());
}

TEST_F(MediaShareTest, NoVideoShowsThePicture) {
  ASSERT_TRUE(Share());
  dlg->SendMessage(WM_XE_STREAM_FORMAT, 0x6001, 0);
  EXPECT_FALSE(dlg->m_bNoVideo);
  dlg->SendMessage(WM_XE_STREAM_FORMAT, 0x6000, 0);
  EXPECT_TRUE(dlg->m_bNoVideo);
  dlg->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // The picture's dark blue field above the strip, the strip's grey below.
  COLORREF above = PlatformTest_ClientPixel(dlg->m_hWnd, 5, 5);
  EXPECT_LT(GetRValue(above), 80);
  EXPECT_GT(GetBValue(above), GetRValue(above));
  EXPECT_EQ(PlatformTest_ClientPixel(dlg->m_hWnd, 300, 300 - 2), RGB(232, 232, 232));
}

// The strip: the slider and the time boxes around a width of 308 (248 + 60).
TEST_F(MediaShareTest, StripLayoutAroundItsWidth) {
  ASSERT_TRUE(Share());
  const struct {
    int width;
    int slider;
    bool times;
  } cases[] = {{300, 176, false}, {307, 183, false}, {308, 60, true}, {400, 152, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    dlg->Relayout(CRect(0, 0, c.width, 200));
    CRect rc;
    dlg->m_slider.GetWindowRect(&rc);
    dlg->ScreenToClient(&rc);
    EXPECT_EQ(rc.left, 124);
    EXPECT_EQ(rc.top, 200 - 25 + 5);
    EXPECT_EQ(rc.Width(), c.slider);
    EXPECT_EQ(!dlg->m_rcElapsed.IsRectEmpty(), c.times);
    if (c.times) {
      EXPECT_EQ(dlg->m_rcElapsed, CRect(c.width - 124, 185, c.width - 64, 207));
      EXPECT_EQ(dlg->m_rcTotal, CRect(c.width - 64, 185, c.width, 207));
    }
    EXPECT_EQ(dlg->m_rcPicture, CRect(0, 0, c.width, 175));
    CRect play;
    dlg->m_btnPlay.GetWindowRect(&play);
    dlg->ScreenToClient(&play);
    EXPECT_EQ(play, CRect(0, 179, 21, 200));
  }
  // Full view: no strip.
  dlg->m_bFullView = TRUE;
  dlg->Relayout(CRect(0, 0, 400, 200));
  EXPECT_EQ(dlg->m_rcPicture, CRect(0, 0, 400, 200));
  EXPECT_FALSE(dlg->m_slider.IsWindowVisible());
}

// The receiving side: start, restart and stop of a share by another participant.
TEST_F(MediaShareTest, ReceivingAShare) {
  Take();
  dlg->StartRecv(12, 99);
  dlg->RestartRecv(12, 99);
  dlg->StopRecv();
  dlg->StopRecv();
  EXPECT_EQ(Take(), (std::vector<std::string>{"Adjust", "SetPlayWindow 0", "Req 1 12 99", "Req 1 12 99", "Req 0 12 99",
                                              "StopPlay"}));
  dlg->Logout();
  Take();
  dlg->StartRecv(12, 99);
  dlg->SetDataSink(TRUE, nullptr);
  EXPECT_TRUE(Take().empty()) << "no manager, no call";
}

}  // namespace
