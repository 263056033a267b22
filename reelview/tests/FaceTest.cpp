// The player's face: the skinned frame's hit test and caption buttons, the
// control bar's times, page sizes and commands, the menu bar's keyboard and
// mouse switching, the accelerator text, the about box, the language choice
// and the home-page launcher.
#include "AboutDlg.h"
#include "ChildProcess.h"
#include "DBFrameDlg.h"
#include "DlgMain.h"
#include "FakePlayers.h"
#include "PlayerApp.h"
#include "PlayerGlobals.h"
#include "ReelResources.h"
#include "UrlLaunch.h"
#include "commdlg.h"

#include "platform_internal.h"
#include "platform_test.h"
#include "LogText.h"
#include "PictureCompare.h"
#include "TestWait.h"
#include "write/tapewrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>

// Xlib last: its macros (None, Bool, Status) would meet the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

std::string TempDir(const char* name) {
  const char* dir = getenv("TEST_TMPDIR");
  std::string path = std::string(dir ? dir : "/tmp/") + name + "_" + std::to_string(getpid());
  std::string mk = "mkdir -p '" + path + "'";
  EXPECT_EQ(0, system(mk.c_str()));
  return path + "/";
}

// A frame that records the system commands it is sent instead of acting on them.
class TestFrame : public CDBFrameDlg {
 public:
  explicit TestFrame(UINT id) : CDBFrameDlg(id) { RegisterReelResources(); }
  std::vector<UINT> commands;

 protected:
  afx_msg void OnSysCommand(UINT nID, LPARAM) { commands.push_back(nID & 0xFFF0 ? nID : nID); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TestFrame, CDBFrameDlg)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    g_strPlayerDir = VELMORA_BIN_DIR "/";
    ASSERT_TRUE(m_frame.Create(IDD_REELVIEW_MAIN, nullptr));
    m_frame.MoveWindow(100, 80, 500, 400);
    m_frame.ShowWindow(SW_SHOW);
    m_frame.SetSkinFolder(VELMORA_BIN_DIR "/Skins//ZelPLAYER//");
    m_frame.LoadCaptionSkin();
    PlatformTest_RunUntilIdle();
  }
  void TearDown() override { m_frame.DestroyWindow(); }
  // The screen point whose mapped position is the centre of a button.
  CPoint On(const CRect& button) {
    CRect w;
    m_frame.GetWindowRect(&w);
    return CPoint(w.left + button.CenterPoint().x, w.top + button.CenterPoint().y - 3);
  }
  LPARAM ClientOf(CPoint screen) {
    m_frame.ScreenToClient(&screen);
    return MAKELPARAM(screen.x, screen.y);
  }
  void Press(CPoint at) { m_frame.SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y)); }
  void Release(CPoint at) { m_frame.SendMessage(WM_LBUTTONUP, 0, ClientOf(at)); }
  TestFrame m_frame{IDD_REELVIEW_MAIN};
};

TEST_F(FrameTest, HitTestBands) {
  CRect R;
  m_frame.GetWindowRect(&R);
  const int midX = R.CenterPoint().x, midY = R.CenterPoint().y;
  const struct {
    int x, y;
    LRESULT hit;
  } cases[] = {
      {R.left + 60, R.top + 12, HTCAPTION},
      {midX, midY, HTCLIENT},
      {R.left + 2, midY, HTLEFT},
      {R.right - 4, midY, HTRIGHT},
      {midX, R.bottom - 2, HTBOTTOM},
      {R.left + 2, R.bottom - 2, HTBOTTOMLEFT},
      {R.right - 4, R.bottom - 2, HTBOTTOMRIGHT},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.hit, m_frame.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y))) << c.x << "," << c.y;
}

TEST_F(FrameTest, CaptionButtonsActOnTheButtonUnderTheRelease) {
  CRect w;
  m_frame.GetWindowRect(&w);
  const CPoint outside(w.left + 60, w.top + 12);
  const struct {
    const char* what;
    CPoint press, release;
    std::vector<UINT> want;
  } cases[] = {
      {"close, released outside", On(m_frame.CloseRect()), outside, {SC_CLOSE}},
      {"close, released on close", On(m_frame.CloseRect()), On(m_frame.CloseRect()), {SC_CLOSE}},
      {"minimise, released over close", On(m_frame.MinRect()), On(m_frame.CloseRect()), {SC_CLOSE}},
      {"minimise, released outside", On(m_frame.MinRect()), outside, {}},
      {"maximise, released outside", On(m_frame.MaxRect()), outside, {}},
      {"maximise, released on it", On(m_frame.MaxRect()), On(m_frame.MaxRect()), {SC_MAXIMIZE}},
      {"minimise, released on it", On(m_frame.MinRect()), On(m_frame.MinRect()), {SC_MINIMIZE}},
  };
  for (const auto& c : cases) {
    m_frame.commands.clear();
    Press(c.press);
    EXPECT_EQ(m_frame.m_hWnd, ::GetCapture()) << c.what;
    Release(c.release);
    EXPECT_EQ(c.want, m_frame.commands) << c.what;
    EXPECT_EQ(1, m_frame.CloseState()) << c.what;
  }
}

// One click of the mouse on a caption button acts, also when its release
// reaches the window before the press was handled (a quick click, the
// program busy): the release then comes as a non-client one.
TEST_F(FrameTest, OneQuickClickOnACaptionButtonActs) {
  const struct {
    const char* what;
    CRect button;
    UINT command;
  } cases[] = {{"close", m_frame.CloseRect(), SC_CLOSE},
               {"maximise", m_frame.MaxRect(), SC_MAXIMIZE},
               {"minimise", m_frame.MinRect(), SC_MINIMIZE}};
  int n = 0;
  for (const auto& c : cases) {
    m_frame.commands.clear();
    // Apart from the last click in place: no double click.
    const CPoint at = On(c.button) + CPoint(0, n++ % 2);
    PlatformTest_MouseMove(at.x, at.y);
    PlatformTest_RunUntilIdle();
    PlatformTest_Click(at.x, at.y);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(std::vector<UINT>{c.command}, m_frame.commands) << c.what;
    EXPECT_EQ(nullptr, ::GetCapture()) << c.what;
  }
}

TEST_F(FrameTest, PressOnAnEdgeMovesAndDoubleClicksOnTheButtonsDoNothing) {
  CRect w;
  m_frame.GetWindowRect(&w);
  Press(CPoint(w.left + 2, w.CenterPoint().y));
  EXPECT_EQ(std::vector<UINT>{0xF012}, m_frame.commands);
  m_frame.commands.clear();
  for (const CRect* b : {&m_frame.MinRect(), &m_frame.MaxRect(), &m_frame.CloseRect()}) {
    CPoint p = On(*b);
    m_frame.SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(p.x, p.y));
  }
  EXPECT_TRUE(m_frame.commands.empty());
  m_frame.SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(w.left + 200, w.top + 12));
  ASSERT_EQ(1u, m_frame.commands.size());
  EXPECT_EQ(UINT(SC_MAXIMIZE), m_frame.commands[0] & 0xFFF0);
}

TEST_F(FrameTest, MaximiseTipReadsRestoreOnceMaximised) {
  CString tip;
  m_frame.CaptionTips().GetText(tip, &m_frame, ID_TIP_MAX);
  EXPECT_STREQ(velmora::AcpLiteral("最大化窗口"), tip);
  m_frame.ShowWindow(SW_MAXIMIZE);
  PlatformTest_RunUntilIdle();
  m_frame.CaptionTips().GetText(tip, &m_frame, ID_TIP_MAX);
  EXPECT_STREQ(velmora::AcpLiteral("还原窗口"), tip);
}

// Pixels of a skin file, rows top to bottom, 0x00RRGGBB.
struct SkinPixels {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  explicit SkinPixels(const std::string& path) {
    HBITMAP bmp =
        (HBITMAP)::LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    EXPECT_NE(nullptr, bmp) << path;
    if (!bmp) return;
    BITMAP bm = {};
    ::GetObject(bmp, sizeof bm, &bm);
    w = bm.bmWidth, h = bm.bmHeight;
    px.resize(size_t(w) * h);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    HDC dc = ::CreateCompatibleDC(nullptr);
    ::GetDIBits(dc, bmp, 0, h, px.data(), &bi, DIB_RGB_COLORS);
    ::DeleteDC(dc);
    ::DeleteObject(bmp);
    for (uint32_t& p : px) p &= 0xFFFFFF;
  }
  uint32_t At(int x, int y) const { return px[size_t(y) * w + x]; }
};

// The painted frame on its pixels: the caption's three pieces from
// caption.bmp, the title in white, each caption button's face for its state
// and the bottom border strip.
TEST_F(FrameTest, TheCaptionTitleButtonsAndBorderArePainted) {
  const std::string skin = VELMORA_BIN_DIR "/skins/ZelPLAYER/";
  const SkinPixels caption(skin + "caption.bmp"), bottom(skin + "DBFrameSysBorderBottom.bmp");
  ASSERT_EQ(400, caption.w);
  ASSERT_EQ(30, caption.h);
  m_frame.SetWindowText("Reel");
  m_frame.PaintFrame();
  std::vector<uint32_t> px;
  int W = 0, H = 0;
  ASSERT_TRUE(PlatformTest_WindowPixels(m_frame.m_hWnd, px, W, H));
  auto at = [&](int x, int y) { return px[size_t(y) * W + x]; };
  const int cl = ::GetSystemMetrics(SM_CXFRAME) - 4, ct = ::GetSystemMetrics(SM_CYFRAME) - 4;
  // Start cap, tiled middle and end cap, on a row below the title.
  const struct {
    const char* what;
    int x, srcX;
  } pieces[] = {
      {"start cap", cl + 3, 3},
      {"middle", cl + 30 + 5, 35},
      {"middle, second tile", cl + 30 + 340 + 5, 35},
      {"end cap", W - (cl + 30) + 2, 372},
  };
  for (const auto& p : pieces)
    for (int y : {1, 27}) EXPECT_EQ(caption.At(p.srcX, y), at(p.x, ct + y)) << p.what << " y " << y;
  // The title: white pixels at C.left + 38 where the caption has none.
  int white = 0, whiteInSkin = 0;
  for (int y = ct + m_frame.m_nTitleTop; y < ct + m_frame.m_nTitleTop + 13; ++y)
    for (int x = cl + 38; x < cl + 38 + 30; ++x) {
      white += at(x, y) == 0xFFFFFF;
      whiteInSkin += caption.At(30 + (x - cl - 30) % 340, y - ct) == 0xFFFFFF;
    }
  EXPECT_GT(white, 10);
  EXPECT_EQ(0, whiteInSkin);
  // Each button's face for its state: normal, under the mouse, pressed.
  CRect w;
  m_frame.GetWindowRect(&w);
  const CPoint away(w.left + 60, w.top + 12);
  enum { kNormal, kHover, kPress };
  const struct {
    const char* face;
    const CRect& rect;
    int how;
  } buttons[] = {
      {"CloseNormal.bmp", m_frame.CloseRect(), kNormal}, {"MaxNormal.bmp", m_frame.MaxRect(), kNormal},
      {"MinNormal.bmp", m_frame.MinRect(), kNormal},     {"MaxDrap.bmp", m_frame.MaxRect(), kHover},
      {"CloseDrap.bmp", m_frame.CloseRect(), kHover},    {"MinDown.bmp", m_frame.MinRect(), kPress},
      {"CloseDown.bmp", m_frame.CloseRect(), kPress},
  };
  for (const auto& b : buttons) {
    const CPoint on = On(b.rect);
    if (b.how == kHover)
      m_frame.SendMessage(WM_NCMOUSEMOVE, HTCAPTION, MAKELPARAM(on.x, on.y));
    else if (b.how == kPress)
      Press(on);
    ASSERT_TRUE(PlatformTest_WindowPixels(m_frame.m_hWnd, px, W, H));
    if (b.how == kPress) Release(away);
    m_frame.SendMessage(WM_NCMOUSEMOVE, HTCAPTION, MAKELPARAM(away.x, away.y));
    const SkinPixels face(skin + b.face);
    ASSERT_EQ(CSize(face.w, face.h), b.rect.Size()) << b.face;
    int wrong = 0;
    for (int y = 0; y < face.h; ++y)
      for (int x = 0; x < face.w; ++x) wrong += at(b.rect.left + x, b.rect.top + y) != face.At(x, y);
    EXPECT_EQ(0, wrong) << b.face;
  }
  // The bottom strip, 6 rows from 8 above the bottom edge.
  for (int y = 0; y < 6; ++y) EXPECT_EQ(bottom.At(bottom.w / 2, y), at(W / 2, H - 8 + y)) << "bottom border row " << y;
}

TEST(FrameNoCaption, KeepsTheSystemsFrameAndNoSkinFolderPaintsNoCaptionPicture) {
  PlatformTest_UseHeadlessDisplay();
  TestFrame bare(IDD_CONTROL_BAR);
  ASSERT_TRUE(bare.Create(IDD_CONTROL_BAR, nullptr));
  CRect w, c;
  bare.GetWindowRect(&w);
  bare.GetClientRect(&c);
  EXPECT_EQ(w.Size(), c.Size());
  bare.DestroyWindow();
  TestFrame plain(IDD_REELVIEW_MAIN);
  ASSERT_TRUE(plain.Create(IDD_REELVIEW_MAIN, nullptr));
  plain.LoadCaptionSkin();  // no folder: nothing loads
  EXPECT_TRUE(plain.CaptionSkin().IsEmpty());
  plain.GetWindowRect(&w);
  plain.GetClientRect(&c);
  EXPECT_EQ(30, w.Height() - c.Height());
  plain.DestroyWindow();
}

// ---- the player: control bar and menu bar ------------------------------------------------------

// A record of `records` stream-2 records whose header gives lenMs as its length.
std::string RecordOf(const std::string& dir, DWORD lenMs, int records = 2) {
  std::string path =
      dir + "len" + std::to_string(lenMs) + (records == 2 ? "" : "_" + std::to_string(records)) + ".zelv";
  HRECWRITER w = OrvRecWtr_Create(path.c_str());
  EXPECT_NE(nullptr, w);
  REC_FILE_INFO info = {};
  info.dwWord0 = 1;
  OrvRecWtr_SetFile(w, &info);
  REC_STREAM_TYPE t = {};
  t.wID = 2;
  OrvRecWtr_AStreTp(w, &t);
  BYTE p[86] = {};
  for (int i = 0; i < records; ++i) OrvRecWtr_Write(w, 2, 1, p, sizeof p);
  OrvRecWtr_Close(w);
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(4);
  f.write(reinterpret_cast<const char*>(&lenMs), 4);  // the play length
  return path;
}

class FaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    SetReelPlayerFactory(&kFakePlayers);
    g_strPlayerDir = VELMORA_BIN_DIR "/";
    g_strPlayerLangFile = VELMORA_SOURCE_DIR "/resources/Lng/English.ini";
    ASSERT_TRUE(m_dlg.Create(IDD_REELVIEW_MAIN, nullptr));
    m_dlg.MoveWindow(40, 30, 800, 600);
    PlatformTest_RunUntilIdle();
  }
  void TearDown() override {
    PlatformTest_SetMenuIdleHook({});
    m_dlg.DestroyWindow();
    SetReelPlayerFactory(nullptr);
    g_strPlayerLangFile.Empty();
  }
  CPoint ButtonCentre(int i) {
    CRect r;
    m_dlg.MenuBar().GetItemRect(i, &r);
    m_dlg.MenuBar().ClientToScreen(&r);
    return r.CenterPoint();
  }
  CDlgMain m_dlg;
};

TEST_F(FaceTest, TimesAndPageSizes) {
  const struct {
    DWORD ms;
    BOOL current;
    const char* text;
  } times[] = {{3725000, FALSE, "01:02:05"},
               {3725000, TRUE, " - 01:02:05"},
               {0, FALSE, "00:00:00"},
               {59999, TRUE, " - 00:00:59"},
               {360000000, FALSE, "100:00:00"}};
  for (const auto& t : times) EXPECT_STREQ(t.text, CDlgControlBar::FormatTime(t.ms, t.current)) << t.ms;

  const std::string dir = TempDir("pages");
  const struct {
    DWORD len;
    int page;
  } pages[] = {{50, 1}, {100, 1}, {3600000, 36000}};
  for (const auto& p : pages) {
    std::string path = RecordOf(dir, p.len);
    m_dlg.ControlBar().OpenFile(path.c_str());
    m_dlg.Pause();
    CSkinSliderCtrl& seek = m_dlg.ControlBar().SeekBar();
    EXPECT_EQ(int(p.len), seek.GetRangeMax()) << p.len;
    EXPECT_EQ(p.page, seek.GetPageSize()) << p.len;
    m_dlg.Stop();
  }
}

TEST_F(FaceTest, StoppedPlayPlaysAgainAndASeekPlaysMuteAndFullScreen) {
  const std::string path = RecordOf(TempDir("seek"), 2000);
  m_dlg.ControlBar().OpenFile(path.c_str());
  ASSERT_TRUE(veltest::WaitPumping([&] { return m_dlg.GetPlayState() == CDlgMain::kStopped; }));
  EXPECT_FALSE(m_dlg.ControlBar().Button(IDC_BAR_PLAY).GetCheckState());
  // Play at the end plays the record again; the stop button stops it.
  m_dlg.ControlBar().SendMessage(WM_COMMAND, IDC_BAR_PLAY);
  EXPECT_EQ(CDlgMain::kPlaying, m_dlg.GetPlayState());
  EXPECT_TRUE(m_dlg.ControlBar().Button(IDC_BAR_PLAY).GetCheckState());
  m_dlg.ControlBar().SendMessage(WM_COMMAND, IDC_BAR_STOP);
  EXPECT_EQ(CDlgMain::kStopped, m_dlg.GetPlayState());
  EXPECT_FALSE(m_dlg.ControlBar().Button(IDC_BAR_PLAY).GetCheckState());
  // A seek runs the record again from the chosen place.
  NMHDR nm = {m_dlg.ControlBar().SeekBar().m_hWnd, IDC_BAR_SEEK, UINT(NM_RELEASEDCAPTURE)};
  m_dlg.ControlBar().SendMessage(WM_NOTIFY, IDC_BAR_SEEK, (LPARAM)&nm);
  EXPECT_EQ(CDlgMain::kPlaying, m_dlg.GetPlayState());
  EXPECT_TRUE(m_dlg.ControlBar().Button(IDC_BAR_PLAY).GetCheckState());
  m_dlg.ControlBar().SendMessage(WM_COMMAND, IDC_BAR_PLAY);
  EXPECT_EQ(CDlgMain::kPaused, m_dlg.GetPlayState());
  m_dlg.ControlBar().SendMessage(WM_COMMAND, IDC_BAR_MUTE);
  EXPECT_TRUE(m_dlg.Viewer().IsMuted());
  EXPECT_TRUE(m_dlg.ControlBar().IsMuteShown());
  m_dlg.ControlBar().SendMessage(WM_COMMAND, IDC_BAR_MUTE);
  EXPECT_FALSE(m_dlg.Viewer().IsMuted());
  // Full screen and back with Escape (the keyboard hook's message).
  m_dlg.ControlBar().SendMessage(WM_COMMAND, IDC_BAR_FULLSCREEN);
  EXPECT_TRUE(m_dlg.IsFullScreen());
  EXPECT_FALSE(m_dlg.ControlBar().IsWindowVisible());
  m_dlg.SendMessage(WM_PLAY_KEYHOOK, 2, VK_ESCAPE);
  EXPECT_FALSE(m_dlg.IsFullScreen());
  EXPECT_TRUE(m_dlg.ControlBar().IsWindowVisible());
  m_dlg.Stop();
}

// Stopped, by the stop button or at the end of the record, the times read
// 00:00:00 and the seek thumb is back at the start with them, also when a
// time the playing record posted arrives after the stop.
TEST_F(FaceTest, AStopPutsTheThumbBackWithTheTimes) {
  const std::string path = RecordOf(TempDir("stopthumb"), 60000);
  const struct {
    const char* name;
    std::function<void()> stop;
  } ways[] = {
      {"stop button", [&] { m_dlg.ControlBar().SendMessage(WM_COMMAND, IDC_BAR_STOP); }},
      {"end of the record",
       [&] {
         m_dlg.HandleData(0, 0, nullptr, 0, 0);  // the reader's end, posted
         PlatformTest_RunUntilIdle();
       }},
  };
  CSkinSliderCtrl& seek = m_dlg.ControlBar().SeekBar();
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    m_dlg.ControlBar().OpenFile(path.c_str());
    ASSERT_EQ(CDlgMain::kPlaying, m_dlg.GetPlayState());
    m_dlg.ControlBar().SendMessage(WM_PLAY_TIME, 30000);
    EXPECT_EQ(30000, seek.GetPos());
    w.stop();
    EXPECT_EQ(CDlgMain::kStopped, m_dlg.GetPlayState());
    EXPECT_EQ(0, seek.GetPos());
    EXPECT_EQ(0u, m_dlg.GetCurTime());
    m_dlg.ControlBar().PostMessage(WM_PLAY_TIME, 30500);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(0, seek.GetPos());
  }
}

// The times are drawn on the bar's picture. After a stop (by the button or
// at the end of the record), after a seek that plays the record again from
// the stopped state (its length read anew) and after the time of a playing
// record goes back (a seek), the bar looks as a fresh paint of it does: the
// times are up to date and no pixel of the digits shown before remains.
// The record holds one audio record at its start; the test sets the
// current time once the reader is through with it.
TEST_F(FaceTest, TheTimesKeepNoTraceOfTheirOldDigits) {
  const std::string path = RecordOf(TempDir("traces"), 3725000, 1);
  CDlgControlBar& bar = m_dlg.ControlBar();
  const BYTE audio[86] = {};
  // The pixels of the two time rectangles, (130, 9)-(260, 24).
  auto times = [&] {
    std::vector<COLORREF> px;
    for (int y = 9; y < 24; ++y)
      for (int x = 130; x < 260; ++x) px.push_back(PlatformTest_ClientPixel(bar.m_hWnd, x, y));
    return px;
  };
  auto fresh = [&] {
    bar.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return times();
  };
  const struct {
    const char* name;
    std::function<void()> change;
  } ways[] = {
      {"stop button",
       [&] {
         bar.SendMessage(WM_COMMAND, IDC_BAR_STOP);
         bar.UpdateWindow();
       }},
      {"end of the record",
       [&] {
         m_dlg.HandleData(0, 0, nullptr, 0, 0);  // the reader's end, posted
         PlatformTest_RunUntilIdle();
       }},
      {"a seek after the end",
       [&] {
         m_dlg.HandleData(0, 0, nullptr, 0, 0);
         PlatformTest_RunUntilIdle();
         NMHDR nm = {bar.SeekBar().m_hWnd, IDC_BAR_SEEK, UINT(NM_RELEASEDCAPTURE)};
         bar.SendMessage(WM_NOTIFY, IDC_BAR_SEEK, (LPARAM)&nm);
         bar.UpdateWindow();
       }},
      {"a seek back",
       [&] {
         m_dlg.HandleData(2, 1, audio, sizeof audio, 1000);
         bar.SendMessage(WM_PLAY_TIME, 1000);
         bar.UpdateWindow();
       }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    // The last run halted, what it left (its end too) is taken first.
    m_dlg.Stop();
    PlatformTest_RunUntilIdle();
    bar.OpenFile(path.c_str());
    ASSERT_EQ(CDlgMain::kPlaying, m_dlg.GetPlayState());
    // The reader is done with the record once it has posted its end (which
    // stays queued); then the time is the test's own.
    MSG msg;
    ASSERT_TRUE(veltest::WaitUntil(
        [&] { return ::PeekMessage(&msg, m_dlg.m_hWnd, WM_PLAY_ENDOFFILE, WM_PLAY_ENDOFFILE, PM_NOREMOVE) != FALSE; }));
    m_dlg.HandleData(2, 1, audio, sizeof audio, 1845000);  // " - 00:30:45"
    while (::PeekMessage(&msg, bar.m_hWnd, WM_PLAY_TIME, WM_PLAY_TIME, PM_REMOVE)) ::DispatchMessage(&msg);
    const std::vector<COLORREF> before = fresh();
    w.change();
    const std::vector<COLORREF> after = times();
    EXPECT_NE(before, after);
    EXPECT_EQ(fresh(), after);
  }
}

// The player as a user drives it: the record opened from the file dialog
// (which starts in the record folder of the settings), then play from a
// seek, pause, mute, full screen and Escape.
std::function<void(HWND)> g_fileDialogScript;
LRESULT CALLBACK FileDialogHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_ACTIVATE && g_fileDialogScript) {
    char cls[16] = {};
    ::GetClassName((HWND)wp, cls, sizeof cls);
    if (!strcmp(cls, "#32770")) g_fileDialogScript((HWND)wp);
  }
  return ::CallNextHookEx(nullptr, code, wp, lp);
}

TEST_F(FaceTest, TheRecordOpensFromTheFileDialogAndPlays) {
  const std::string dir = TempDir("dialog");
  const std::string path = RecordOf(dir, 2000);
  const CString oldIni = g_strPlayerIni;
  g_strPlayerIni = (dir + "Velmora.ini").c_str();
  ::WritePrivateProfileString("ClientInfo", "recordpath", dir.c_str(), g_strPlayerIni);
  std::vector<std::string> listed;
  CString title;
  g_fileDialogScript = [&](HWND dlg) {
    g_fileDialogScript = nullptr;
    char t[64] = {};
    ::GetWindowText(dlg, t, sizeof t);
    title = t;
    HWND list = ::GetDlgItem(dlg, lst1);
    const int n = (int)::SendMessage(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
      char b[MAX_PATH] = {};
      ::SendMessage(list, LB_GETTEXT, i, (LPARAM)b);
      listed.push_back(b);
    }
    ::SetDlgItemText(dlg, edt1, "len2000.zelv");
    ::PostMessage(dlg, WM_COMMAND, IDOK, 0);
  };
  HHOOK hook = ::SetWindowsHookEx(WH_CBT, FileDialogHook, nullptr, ::GetCurrentThreadId());
  m_dlg.ControlBar().SendMessage(WM_COMMAND, IDC_BAR_OPEN);
  ::UnhookWindowsHookEx(hook);
  g_fileDialogScript = nullptr;
  g_strPlayerIni = oldIni;
  EXPECT_EQ("Open File...", std::string(title));
  EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), "len2000.zelv"));
  ASSERT_TRUE(veltest::WaitPumping([&] { return m_dlg.GetPlayState() == CDlgMain::kStopped; }));
  EXPECT_EQ(2000, m_dlg.ControlBar().SeekBar().GetRangeMax());
  NMHDR nm = {m_dlg.ControlBar().SeekBar().m_hWnd, IDC_BAR_SEEK, UINT(NM_RELEASEDCAPTURE)};
  m_dlg.ControlBar().SendMessage(WM_NOTIFY, IDC_BAR_SEEK, (LPARAM)&nm);
  EXPECT_EQ(CDlgMain::kPlaying, m_dlg.GetPlayState());
  m_dlg.ControlBar().SendMessage(WM_COMMAND, IDC_BAR_PLAY);
  EXPECT_EQ(CDlgMain::kPaused, m_dlg.GetPlayState());
  m_dlg.ControlBar().SendMessage(WM_COMMAND, IDC_BAR_MUTE);
  EXPECT_TRUE(m_dlg.Viewer().IsMuted());
  m_dlg.ControlBar().SendMessage(WM_COMMAND, IDC_BAR_FULLSCREEN);
  EXPECT_TRUE(m_dlg.IsFullScreen());
  m_dlg.SendMessage(WM_PLAY_KEYHOOK, 2, VK_ESCAPE);
  EXPECT_FALSE(m_dlg.IsFullScreen());
  m_dlg.Stop();
}

TEST_F(FaceTest, ControlBarFollowsTheWindow) {
  for (CSize size : {CSize(800, 600), CSize(400, 330)}) {
    m_dlg.MoveWindow(40, 30, size.cx, size.cy);
    CRect w, bar;
    m_dlg.GetWindowRect(&w);
    m_dlg.ControlBar().GetWindowRect(&bar);
    EXPECT_EQ(w.bottom - 73, bar.top) << size.cx;
    EXPECT_EQ(68, bar.Height());
    EXPECT_EQ(w.Width() - 4, bar.Width());
    // The close button keeps 8 pixels from the bar's right end.
    CRect close;
    m_dlg.ControlBar().Button(IDC_BAR_CLOSE).GetWindowRect(&close);
    EXPECT_EQ(bar.right - 8, close.right);
  }
}

TEST_F(FaceTest, MenuBarSwitchesWithArrowsMouseAndClicks) {
  CMenuBarCtrl& bar = m_dlg.MenuBar();
  ASSERT_EQ(3, bar.ItemCount());
  EXPECT_FALSE(bar.HasImageList());  // the icons are on the popups' items
  struct Case {
    const char* what;
    int first;
    std::function<void()> act;
    std::vector<int> opened;
  };
  const Case cases[] = {
      {"right on the last wraps",
       2,
       [] { PlatformTest_Key(VK_RIGHT, TRUE), PlatformTest_Key(VK_RIGHT, FALSE); },
       {2, 0}},
      {"left on the first wraps", 0, [] { PlatformTest_Key(VK_LEFT, TRUE), PlatformTest_Key(VK_LEFT, FALSE); }, {0, 2}},
      {"mouse onto a neighbour", 0, [&] { PlatformTest_MouseMove(ButtonCentre(1).x, ButtonCentre(1).y); }, {0, 1}},
      {"click on the open button", 1, [&] { PlatformTest_Click(ButtonCentre(1).x, ButtonCentre(1).y); }, {1}},
  };
  for (const Case& c : cases) {
    const size_t before = bar.Opened().size();
    bool acted = false;
    PlatformTest_SetMenuIdleHook([&] {
      if (!acted) {
        acted = true;
        c.act();
      } else {
        PlatformTest_Key(VK_ESCAPE, TRUE), PlatformTest_Key(VK_ESCAPE, FALSE);
      }
    });
    PlatformTest_Click(ButtonCentre(c.first).x, ButtonCentre(c.first).y);
    PlatformTest_RunUntilIdle();
    std::vector<int> opened(bar.Opened().begin() + before, bar.Opened().end());
    EXPECT_EQ(c.opened, opened) << c.what;
    EXPECT_FALSE(bar.InMenu()) << c.what;
  }
}

// The skinned bar frames a lit item (hot, pressed or checked) with two fills
// in MM_TEXT; in another mapping mode (here of the same scale) it takes the
// general fill and frame: the pictures are the same, and not the unlit bar's.
TEST(SkinToolBar, LitItemLooksTheSameThroughEitherDrawing) {
  PlatformTest_UseHeadlessDisplay();
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "p", WS_POPUP, CRect(0, 0, 300, 60), nullptr, 0));
  CSkinToolBarCtrl bar;
  ASSERT_TRUE(bar.Create(
      WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TRANSPARENT | TBSTYLE_LIST | CCS_NODIVIDER | CCS_NORESIZE,
      CRect(0, 0, 300, 24), &parent, 20));
  bar.SetBitmapSize(CSize(0, 0));
  int first = bar.AddStrings("System\0Request\0Help\0");
  for (int i = 0; i < 3; ++i) {
    TBBUTTON b = {};
    b.iBitmap = -1;
    b.idCommand = 30 + i;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = TBSTYLE_AUTOSIZE;
    b.iString = first + i;
    ASSERT_TRUE(bar.AddButtons(1, &b));
  }
  auto picture = [&](bool mapped) {
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bmp = ::CreateCompatibleBitmap(screen, 300, 24);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, bmp);
    // MM_ANISOTROPIC, whose units the platform keeps at one pixel.
    if (mapped) ::SetMapMode(dc, 8);
    bar.SendMessage(WM_PRINTCLIENT, (WPARAM)dc, PRF_CLIENT);
    ::SelectObject(dc, old);
    std::string digest = PlatformTest_BitmapDigest(bmp);
    ::DeleteObject(bmp);
    ::DeleteDC(dc);
    return digest;
  };
  const std::string unlit = picture(false);
  EXPECT_EQ(unlit, picture(true));
  const struct {
    const char* what;
    std::function<void()> light, unlight;
  } cases[] = {
      {"hot", [&] { bar.SetHotItem(1); }, [&] { bar.SetHotItem(-1); }},
      {"pressed", [&] { bar.PressButton(30, TRUE); }, [&] { bar.PressButton(30, FALSE); }},
      {"checked", [&] { bar.CheckButton(32, TRUE); }, [&] { bar.CheckButton(32, FALSE); }},
  };
  for (const auto& c : cases) {
    c.light();
    const std::string lit = picture(false);
    EXPECT_NE(unlit, lit) << c.what;
    EXPECT_EQ(lit, picture(true)) << c.what;
    c.unlight();
  }
  bar.DestroyWindow();
  parent.DestroyWindow();
}

TEST(MenuXP, AcceleratorTextAndAMenuWithoutIcons) {
  const struct {
    ACCEL accel;
    const char* text;
  } cases[] = {{{FVIRTKEY | FCONTROL | FSHIFT, VK_F5, 1}, "Ctrl+Shift+F5"},
               {{FVIRTKEY | FALT, 'X', 1}, "Alt+X"},
               {{FCONTROL, 'q', 1}, "Ctrl+q"},
               {{0, 27, 1}, ""}};
  for (const auto& c : cases) EXPECT_STREQ(c.text, CAccelText(&c.accel).Format()) << c.text;
  EXPECT_STREQ("", CAccelText(nullptr).Format());

  PlatformTest_UseHeadlessDisplay();
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "p", WS_POPUP, CRect(0, 0, 300, 60), nullptr, 0));
  CMenuBarCtrl bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST, CRect(0, 0, 300, 20), &parent, 20));
  auto* menu = new CMenuXP;
  menu->CreateMenu();
  auto* file = new CMenuXP;
  file->CreatePopupMenu();
  file->AppendODMenu("&Open", MF_ENABLED, 1003);
  menu->AppendODPopup("&File", file);
  auto* help = new CMenuXP;
  help->CreatePopupMenu();
  menu->AppendODPopup("&Help", help);
  ASSERT_TRUE(bar.SetMenu(menu));
  EXPECT_EQ(2, bar.ItemCount());
  EXPECT_FALSE(bar.HasImageList());
  EXPECT_EQ(0, bar.SendMessage(TB_GETIMAGELIST));
  EXPECT_FALSE(bar.OpenByMnemonic('x'));
  EXPECT_EQ(MAKELRESULT(0, MNC_EXECUTE), CMenuXP::MenuChar('o', MF_POPUP, file));
  EXPECT_EQ(0, CMenuXP::MenuChar('z', MF_POPUP, file));
  bar.DestroyWindow();
  parent.DestroyWindow();
}

// ---- about box, language, home page -------------------------------------------------------------

class ClosingAbout : public CAboutDlg {
 public:
  explicit ClosingAbout(int how) : m_how(how) {}
  CString version, versionLabel;

 protected:
  BOOL OnInitDialog() override {
    CAboutDlg::OnInitDialog();
    GetDlgItemText(IDC_ABOUT_VERSION, version);
    GetDlgItemText(IDC_ABOUT_VERSION_LABEL, versionLabel);
    if (m_how == 0)
      PostMessage(WM_COMMAND, MAKEWPARAM(IDC_ABOUT_OK, BN_CLICKED), (LPARAM)m_btnOK.m_hWnd);
    else  // Escape pressed on the OK button
      m_btnOK.PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    return TRUE;
  }
  int m_how;
};

TEST(AboutBox, NoVersionTextAndOkOrEscapeCloseIt) {
  PlatformTest_UseHeadlessDisplay();
  g_strPlayerDir = VELMORA_BIN_DIR "/";
  const std::string dir = TempDir("about");
  // A language file that carries a version text: it is not shown.
  std::ofstream(dir + "lang.ini") << "[StrInfo]\nCTRL_IDD100_1068=9.9.9\nCTRL_IDD100_1095=Version:\n";
  g_strPlayerLangFile = (dir + "lang.ini").c_str();
  for (int how : {0, 1}) {
    ClosingAbout about(how);
    about.DoModal();
    EXPECT_STREQ("", about.version) << how;
    EXPECT_STREQ("Version:", about.versionLabel) << how;
  }
  g_strPlayerLangFile.Empty();
}

TEST(Language, TheFileWhoseOwnNameMatchesAndTheNameWrittenBack) {
  const std::string dir = TempDir("lang");
  ASSERT_EQ(0, system(("mkdir -p '" + dir + "Lng/sub.ini'").c_str()));
  std::ofstream(dir + "Lng/a.ini") << "[ClientInfo]\nLanguage=Deutsch\n";
  std::ofstream(dir + "Lng/b.ini") << "[ClientInfo]\nLanguage=English\n";
  std::ofstream(dir + "Lng/c.ini") << "[ClientInfo]\nLanguage=Simplified Chinese\n";
  CPlayerApp app;
  app.m_strAppDir = dir.c_str();
  g_strPlayerIni = (dir + "Velmora.ini").c_str();
  const struct {
    const char* ini;  // [ClientInfo] Language in the main ini, "" for none
    const char* wanted;
    const char* file;  // "" for none
    const char* name;
    LANGID ui;  // the thread's user-interface language after the choice
  } cases[] = {{"", "", "b.ini", "English", 0x0409},
               {"Deutsch", "", "a.ini", "Deutsch", 0x0409},
               {"", "Simplified Chinese", "c.ini", "Simplified Chinese", 0x0804},
               {"", "Klingon", "", "Klingon", 0x0409},
               {"Simplified Chinese", "", "c.ini", "Simplified Chinese", 0x0804},
               {"Klingon", "English", "b.ini", "English", 0x0409}};
  for (const auto& c : cases) {
    std::ofstream(dir + "Velmora.ini") << "[ClientInfo]\n" << (c.ini[0] ? std::string("Language=") + c.ini + "\n" : "");
    app.ChooseLanguage(c.wanted);
    std::string file = (LPCTSTR)g_strPlayerLangFile;
    EXPECT_EQ(c.file, file.empty() ? std::string() : file.substr(file.find_last_of("/\\") + 1)) << c.name;
    EXPECT_STREQ(c.name, app.m_strLanguage);
    EXPECT_EQ(c.ui, ::GetThreadUILanguage()) << c.name;
    char back[64] = {};
    ::GetPrivateProfileString("ClientInfo", "Language", "", back, sizeof back, g_strPlayerIni);
    EXPECT_STREQ(c.name, back);
    struct stat st = {};
    ASSERT_EQ(0, stat((dir + "Velmora.ini").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
  }
  g_strPlayerLangFile.Empty();
  ::SetThreadUILanguage(0);
}

std::vector<std::vector<std::string>> g_launched;
bool RecordLaunch(const char* const* argv) {
  std::vector<std::string> v;
  for (; *argv; ++argv) v.push_back(*argv);
  g_launched.push_back(v);
  return true;
}

TEST(HomePage, OnlyAddressesWithAnInnerDotOverHttpAsOneArgument) {
  SetBrowserLauncher(&RecordLaunch);
  const struct {
    const char* url;
    BOOL opened;
  } cases[] = {{"", FALSE},
               {"localhost", FALSE},
               {".example", FALSE},
               {"example.", FALSE},
               {"https://www.example.com/", TRUE},
               {"http://example.com/a b", FALSE},
               {"ftp://example.com/", FALSE},
               {"https://example.com/;$(reboot)", TRUE}};
  for (const auto& c : cases) {
    g_launched.clear();
    EXPECT_EQ(c.opened, OpenHomePage(c.url)) << c.url;
    if (c.opened)
      EXPECT_EQ((std::vector<std::vector<std::string>>{{"xdg-open", c.url}}), g_launched) << c.url;
    else
      EXPECT_TRUE(g_launched.empty()) << c.url;
  }
  EXPECT_FALSE(OpenHomePage(nullptr));
  SetBrowserLauncher(nullptr);
}

}  // namespace

// ---- the program itself ------------------------------------------------------------------------

namespace {

// Whether the picture (w x h) shows the small one (fw x fh) somewhere, pixel
// for pixel; at gets the small one's centre there.
bool ContainsPicture(const std::vector<uint32_t>& px, int w, int h, const std::vector<uint32_t>& f, int fw, int fh,
                     CPoint* at = nullptr) {
  for (int y = 0; y + fh <= h; ++y)
    for (int x = 0; x + fw <= w; ++x) {
      bool same = true;
      for (int fy = 0; fy < fh && same; ++fy)
        same = std::equal(f.begin() + size_t(fy) * fw, f.begin() + size_t(fy + 1) * fw,
                          px.begin() + size_t(y + fy) * w + x);
      if (same) {
        if (at) *at = CPoint(x + fw / 2, y + fh / 2);
        return true;
      }
    }
  return false;
}

// A record of n sound records stepMs apart (the manual clock gives their times).
void WriteTimedRecord(const std::string& record, int n, int stepMs) {
  namespace fs = std::filesystem;
  PlatformTest_UseManualClock();
  HRECWRITER w = OrvRecWtr_Create(record.c_str());
  ASSERT_NE(nullptr, w);
  REC_FILE_INFO info = {};
  info.dwWord0 = 1;
  OrvRecWtr_SetFile(w, &info);
  REC_STREAM_TYPE t = {};
  t.wID = 2;
  OrvRecWtr_AStreTp(w, &t);
  BYTE p[86] = {};
  for (int i = 0; i < n; ++i) {
    // The writer's thread stamps a record when it writes it to the file.
    std::error_code ec;
    const auto before = fs::file_size(record, ec);
    OrvRecWtr_Write(w, 2, 1, p, sizeof p);
    ASSERT_TRUE(veltest::WaitUntil([&] { return fs::file_size(record, ec) > before; })) << i;
    PlatformTest_AdvanceClock(stepMs);
  }
  OrvRecWtr_Close(w);
  PlatformTest_UseRealClock();
}

// Whether process pid holds the file open.
bool HoldsOpen(pid_t pid, const std::string& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path want = fs::canonical(file, ec);
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code e2;
    if (fs::read_symlink(fd.path(), e2) == want) return true;
  }
  return false;
}

}  // namespace

// SIGTERM closes the main dialog and the program ends with status 0: asked
// as soon as the program can take it (its dialog maybe not up yet), and
// while it holds a record open.
TEST(PlayerProgram, SigtermEndsItInOrder) {
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    bool record;
  } cases[] = {{"at the start", false}, {"with a record open", true}};
  int n = 0;
  for (const auto& c : cases) {
    const fs::path home = TempDir(("reelterm" + std::to_string(n++)).c_str());
    fs::create_directories(home / "Lng");
    fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "resources/Lng/English.ini", home / "Lng/English.ini",
                  fs::copy_options::overwrite_existing);
    if (!fs::exists(home / "skins")) fs::create_directory_symlink(fs::path(VELMORA_BIN_DIR) / "skins", home / "skins");
    std::ofstream(home / "Velmora.ini") << "[ClientInfo]\n";
    const std::string record = c.record ? RecordOf(home.string() + "/", 60000) : "";
    setenv("VELMORA_HOME", home.c_str(), 1);
    setenv("VELMORA_DISPLAY", "headless", 1);
    ChildProcess p;
    p.TakeErrorsToo();
    const bool started =
        p.Start(VELMORA_BIN_DIR "/reelview", c.record ? std::vector<std::string>{record} : std::vector<std::string>{});
    unsetenv("VELMORA_HOME");
    ASSERT_TRUE(started) << c.what;
    // The language written back follows the handler's registration; the
    // record is opened once the dialog is up.
    const bool ready = veltest::WaitUntil([&] {
      return c.record ? HoldsOpen(p.Pid(), record)
                      : veltest::ReadText((home / "Velmora.ini").string()).find("Language=") != std::string::npos;
    });
    EXPECT_TRUE(ready) << c.what;
    p.Signal(SIGTERM);
    const int st = p.Finish();
    ASSERT_TRUE(WIFEXITED(st)) << c.what << "\n" << p.Output();
    EXPECT_EQ(0, WEXITSTATUS(st)) << c.what << "\n" << p.Output();
  }
}

// A record file the player refuses, with nobody at the screen (headless):
// instead of idling in its window the player says why on standard error
// and ends with status 1.
TEST(PlayerProgram, ARefusedRecordEndsAHeadlessPlayerWithItsReason) {
  namespace fs = std::filesystem;
  const fs::path home = TempDir("reelrefused");
  fs::create_directories(home / "Lng");
  fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "resources/Lng/English.ini", home / "Lng/English.ini",
                fs::copy_options::overwrite_existing);
  if (!fs::exists(home / "skins")) fs::create_directory_symlink(fs::path(VELMORA_BIN_DIR) / "skins", home / "skins");
  std::ofstream(home / "Velmora.ini") << "[ClientInfo]\n";
  std::ofstream(home / "garbage.rec") << "not a record at all, only text";
  const struct {
    const char* what;
    fs::path file;
    const char* why;
  } cases[] = {
      {"missing", home / "missing.rec", "No such file or directory"},
      {"not a record", home / "garbage.rec", "not a record the player can play"},
  };
  for (const auto& c : cases) {
    setenv("VELMORA_HOME", home.c_str(), 1);
    setenv("VELMORA_DISPLAY", "headless", 1);
    ChildProcess p;
    p.TakeErrorsToo();
    const bool started = p.Start(VELMORA_BIN_DIR "/reelview", {c.file.string()});
    unsetenv("VELMORA_HOME");
    ASSERT_TRUE(started) << c.what;
    bool timedOut = false;
    const int st = p.FinishWithin(30000, &timedOut);
    EXPECT_FALSE(timedOut) << c.what;
    ASSERT_TRUE(WIFEXITED(st)) << c.what;
    EXPECT_EQ(1, WEXITSTATUS(st)) << c.what;
    EXPECT_NE(std::string::npos, p.Output().find("reelview: " + c.file.string() + ": " + c.why)) << c.what << "\n"
                                                                                                 << p.Output();
  }
}

// The player program replays a record to its end and saves its picture
// (VELMORA_SHOT), headless and on the SDL screen under Xvfb: the control
// bar under the view shows its play and stop buttons and its seek bar,
// not a black strip. The pictures are in build/shots.
TEST(PlayerProgram, TheControlBarIsDrawnOnEveryScreen) {
  namespace fs = std::filesystem;
  const fs::path home = TempDir("reelbar");
  fs::create_directories(home / "Lng");
  fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "resources/Lng/English.ini", home / "Lng/English.ini",
                fs::copy_options::overwrite_existing);
  if (!fs::exists(home / "skins")) fs::create_directory_symlink(fs::path(VELMORA_BIN_DIR) / "skins", home / "skins");
  std::ofstream(home / "Velmora.ini") << "[ClientInfo]\n";
  // A record of a second and a half: sound records every 100 ms (the
  // manual clock gives their times), so that the player runs a while.
  const std::string record = home.string() + "/bar.zelv";
  ASSERT_NO_FATAL_FAILURE(WriteTimedRecord(record, 16, 100));
  // Faces of the bar as the skin has them: the play button while playing
  // (the picture is taken at the record's end, before the stop), stop and
  // mute (the seek thumb may be on its way at that moment).
  struct Face {
    const char* name;
    std::vector<uint32_t> px;
    int w = 0, h = 0;
  } faces[] = {{"play button", {}, 0, 0}, {"stop button", {}, 0, 0}, {"mute button", {}, 0, 0}};
  const char* files[] = {"158.bmp", "144.bmp", "142.bmp"};
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(picturetest::LoadPng(std::string(VELMORA_BIN_DIR) + "/skins/reel/" + files[i], faces[i].px, faces[i].w,
                                     faces[i].h))
        << files[i];
  const fs::path shots = fs::path(VELMORA_BIN_DIR).parent_path() / "shots";
  fs::create_directories(shots);
  for (bool sdl : {false, true}) {
    SCOPED_TRACE(sdl ? "SDL screen under Xvfb" : "headless");
    pid_t xvfb = -1;
    std::string why, display;
    if (sdl) {
      const int n = usertest::StartXvfb(xvfb, why);
      if (n < 0) {
        std::printf("no Xvfb, the SDL case is left out: %s\n", why.c_str());
        continue;
      }
      display = ":" + std::to_string(n);
    }
    const fs::path shot = shots / (sdl ? "player_bar_sdl.png" : "player_bar_headless.png");
    fs::remove(shot);
    const std::string oldDisplay = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    setenv("VELMORA_HOME", home.c_str(), 1);
    setenv("VELMORA_DISPLAY", sdl ? "sdl" : "headless", 1);
    setenv("VELMORA_SHOT", shot.c_str(), 1);
    if (sdl) setenv("DISPLAY", display.c_str(), 1);
    ChildProcess p;
    p.TakeErrorsToo();
    const bool started = p.Start(VELMORA_BIN_DIR "/reelview", {record});
    unsetenv("VELMORA_HOME");
    unsetenv("VELMORA_SHOT");
    setenv("VELMORA_DISPLAY", "headless", 1);
    if (oldDisplay.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", oldDisplay.c_str(), 1);
    bool timedOut = false;
    const int st = started ? p.FinishWithin(60000, &timedOut) : -1;
    if (xvfb > 0) kill(xvfb, SIGTERM), waitpid(xvfb, nullptr, 0);
    ASSERT_TRUE(started);
    EXPECT_FALSE(timedOut) << p.Output();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << p.Output();
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(picturetest::LoadPng(shot.string(), px, w, h)) << shot << "\n" << p.Output();
    for (const Face& f : faces)
      EXPECT_TRUE(ContainsPicture(px, w, h, f.px, f.w, f.h)) << f.name << " not shown: see " << shot << "\n"
                                                             << p.Output();
  }
}

// The player program on an X screen, driven with the X server's pointer as
// a user drives it: Stop in the middle of the record, then Play plays it
// again; played to its end, Play plays it again. The play button's face
// tells the state (its checked face while playing).
TEST(PlayerProgram, PlayAgainAfterAStopAndAfterTheEnd) {
  namespace fs = std::filesystem;
  pid_t xvfb = -1;
  std::string why;
  const int n = usertest::StartXvfb(xvfb, why);
  if (n < 0) GTEST_SKIP() << "no Xvfb: " << why;
  struct XvfbEnd {
    pid_t pid;
    ~XvfbEnd() { kill(pid, SIGTERM), waitpid(pid, nullptr, 0); }
  } xvfbEnd{xvfb};
  const std::string display = ":" + std::to_string(n);
  const fs::path home = TempDir("reelagain");
  fs::create_directories(home / "Lng");
  fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "resources/Lng/English.ini", home / "Lng/English.ini",
                fs::copy_options::overwrite_existing);
  if (!fs::exists(home / "skins")) fs::create_directory_symlink(fs::path(VELMORA_BIN_DIR) / "skins", home / "skins");
  std::ofstream(home / "Velmora.ini") << "[ClientInfo]\n";
  // Six seconds of sound records.
  const std::string record = home.string() + "/again.zelv";
  ASSERT_NO_FATAL_FAILURE(WriteTimedRecord(record, 13, 500));
  // Each state's faces: plain, under the pointer and pressed (a button
  // clicked may keep one of the last two after the pointer left it).
  struct Face {
    const char* files[3];
    std::vector<uint32_t> px[3];
    int w[3] = {}, h[3] = {};
  } playing{{"158.bmp", "159.bmp", "158.bmp"}}, stopped{{"137.bmp", "138.bmp", "136.bmp"}},
      stop{{"144.bmp", "132.bmp", "145.bmp"}};
  for (Face* f : {&playing, &stopped, &stop})
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(
          picturetest::LoadPng(std::string(VELMORA_BIN_DIR) + "/skins/reel/" + f->files[i], f->px[i], f->w[i], f->h[i]))
          << f->files[i];

  const std::string oldDisplay = getenv("DISPLAY") ? getenv("DISPLAY") : "";
  setenv("VELMORA_HOME", home.c_str(), 1);
  setenv("VELMORA_DISPLAY", "sdl", 1);
  setenv("DISPLAY", display.c_str(), 1);
  ChildProcess p;
  p.TakeErrorsToo();
  const bool started = p.Start(VELMORA_BIN_DIR "/reelview", {record});
  unsetenv("VELMORA_HOME");
  setenv("VELMORA_DISPLAY", "headless", 1);
  if (oldDisplay.empty())
    unsetenv("DISPLAY");
  else
    setenv("DISPLAY", oldDisplay.c_str(), 1);
  ASSERT_TRUE(started);
  Display* d = XOpenDisplay(display.c_str());
  ASSERT_NE(nullptr, d);
  // Whether the X screen shows the face now, and where.
  auto shows = [&](const Face& f, CPoint* at = nullptr) {
    const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
    XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, w, h, AllPlanes, ZPixmap);
    if (!img) return false;
    std::vector<uint32_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = uint32_t(XGetPixel(img, x, y)) & 0xFFFFFF;
    XDestroyImage(img);
    for (int i = 0; i < 3; ++i)
      if (ContainsPicture(px, w, h, f.px[i], f.w[i], f.h[i], at)) return true;
    return false;
  };
  auto waitFor = [&](const Face& f, CPoint* at = nullptr) {
    return veltest::WaitUntil([&] { return shows(f, at); }, 60000);
  };
  // A click, then the pointer off the buttons (no hover face).
  auto click = [&](CPoint at) {
    XTestFakeMotionEvent(d, -1, at.x, at.y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XTestFakeMotionEvent(d, -1, 2, 2, CurrentTime);
    XFlush(d);
  };
  CPoint at;
  ASSERT_TRUE(waitFor(playing)) << "never played\n" << p.Output();
  ASSERT_TRUE(shows(stop, &at) || waitFor(stop, &at));
  click(at);  // stop, in the middle (or after the end on a slow machine: stopped all the same)
  ASSERT_TRUE(waitFor(stopped, &at)) << "not stopped\n" << p.Output();
  click(at);
  EXPECT_TRUE(waitFor(playing)) << "Play after Stop did not play\n" << p.Output();
  // To its end, then Play once more.
  ASSERT_TRUE(waitFor(stopped, &at)) << "not at the end\n" << p.Output();
  click(at);
  EXPECT_TRUE(waitFor(playing)) << "Play after the end did not play\n" << p.Output();
  XCloseDisplay(d);
  p.Signal(SIGTERM);
  bool timedOut = false;
  const int st = p.FinishWithin(60000, &timedOut);
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << p.Output();
}
