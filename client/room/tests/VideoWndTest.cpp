// The video window: its menu over the states it reads, the picture
// geometry, the name overlay and receipt restart against a recording view,
// the record folder's name, and the camera pad on the manual clock.
#include "CameraPad.h"
#include "RoomTestSupport.h"
#include "VideoWnd.h"
#include "FakeMediaEngine.h"
#include "avengine.h"
#include <filesystem>

using namespace roomtest;

namespace {

// The engine double's view records what the window asks of it.
using RecordingView = FakeVideoRemote;

const VideoMenuItem* Find(const std::vector<VideoMenuItem>& items, UINT id) {
  for (const VideoMenuItem& i : items)
    if (i.id == id) return &i;
  return nullptr;
}

TEST(VideoMenu, OrderAndSeparators) {
  std::vector<VideoMenuItem> items = XDlgBase::MenuItems(VideoMenuState{});
  std::vector<UINT> ids;
  for (const VideoMenuItem& i : items) ids.push_back(i.id);
  std::vector<UINT> want = {32841, 0,     32805, 32807, 32832, 32874, 32846, 0,     32900, 32901,
                            32902, 32903, 32904, 32908, 32905, 32906, 32909, 32907, 0,     32809,
                            32924, 32910, 32911, 0,     32842, 32843, 32844, 32845};
  EXPECT_EQ(want, ids);
}

TEST(VideoMenu, EnableAndCheckRules) {
  struct Case {
    const char* name;
    void (*set)(VideoMenuState&);
    UINT id;
    bool enabled, checked;
  } cases[] = {
      {"empty window: close grayed", [](VideoMenuState&) {}, 32841, false, false},
      {"empty window: name grayed", [](VideoMenuState&) {}, 32807, false, true},
      {"empty window: full video grayed", [](VideoMenuState& s) { s.right9 = true; }, 32809, false, false},
      {"empty window: layouts work", [](VideoMenuState&) {}, 32904, true, false},
      {"video: close enabled", [](VideoMenuState& s) { s.hasVideo = true; }, 32841, true, false},
      {"remote set needs self or 17", [](VideoMenuState& s) { s.hasVideo = true; }, 32805, false, false},
      {"remote set for self", [](VideoMenuState& s) { s.hasVideo = s.self = true; }, 32805, true, false},
      {"remote set with 17", [](VideoMenuState& s) { s.hasVideo = s.right17 = true; }, 32805, true, false},
      {"camera pad with 18, open",
       [](VideoMenuState& s) { s.hasVideo = s.right18 = s.padOpen = true; }, 32832, true, true},
      {"rotation needs right 4", [](VideoMenuState&) {}, 32874, false, false},
      {"recording window cannot rotate", [](VideoMenuState& s) { s.right4 = s.recording = true; }, 32874, false,
       false},
      {"rotating window cannot record",
       [](VideoMenuState& s) { s.hasVideo = s.right3 = s.inCycle = true; }, 32846, false, false},
      {"record with right 3", [](VideoMenuState& s) { s.hasVideo = s.right3 = true; }, 32846, true, false},
      {"recording checked", [](VideoMenuState& s) { s.hasVideo = s.right3 = s.recording = true; }, 32846, true,
       true},
      {"ext 1: four-way grayed", [](VideoMenuState& s) { s.ext = 1; }, 32901, false, false},
      {"ext 3: single stays", [](VideoMenuState& s) { s.ext = 3; }, 32900, true, true},
      {"ext 3: full video grayed",
       [](VideoMenuState& s) { s.hasVideo = s.right9 = true; s.ext = 3; }, 32809, false, false},
      {"ext 1: full layout grayed", [](VideoMenuState& s) { s.ext = 1; }, 32910, false, false},
      {"ext 2: full layout works", [](VideoMenuState& s) { s.ext = 2; }, 32910, true, false},
      {"mode 8 checks nine", [](VideoMenuState& s) { s.mode = 8; }, 32908, true, true},
      {"full main: video area, large empty", [](VideoMenuState&) {}, 32924, false, false},
      {"full main: video area, large shows", [](VideoMenuState& s) { s.mainVideoID = 8; }, 32924, true, false},
      {"full main: documents", [](VideoMenuState& s) { s.area = 4; }, 32924, true, false},
      {"chat always", [](VideoMenuState& s) { s.chatVisible = true; }, 32911, true, true},
      {"main video not in training", [](VideoMenuState& s) { s.mode = 7; }, 32842, false, true},
      {"main doc grayed at ext 4", [](VideoMenuState& s) { s.ext = 4; }, 32843, false, false},
      {"screen needs broadcast and 9",
       [](VideoMenuState& s) { s.screenBroadcast = true; }, 32844, false, false},
      {"screen with broadcast and 9",
       [](VideoMenuState& s) { s.screenBroadcast = s.right9 = true; s.area = 16; }, 32844, true, true},
      {"screen grayed at ext 6",
       [](VideoMenuState& s) { s.screenBroadcast = s.right9 = true; s.ext = 6; }, 32844, false, false},
      {"media grayed at ext 5",
       [](VideoMenuState& s) { s.mediaSharing = s.right9 = true; s.ext = 5; }, 32845, false, false},
      {"media with sharing and 9",
       [](VideoMenuState& s) { s.mediaSharing = s.right9 = true; s.area = 8; }, 32845, true, true},
  };
  for (const Case& c : cases) {
    VideoMenuState s;
    c.set(s);
    const std::vector<VideoMenuItem> items = XDlgBase::MenuItems(s);  // outlives the pointer into it
    const VideoMenuItem* item = Find(items, c.id);
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_EQ(c.enabled, item->enabled) << c.name;
    EXPECT_EQ(c.checked, item->checked) << c.name;
  }
}

TEST(VideoGeometry, PictureRect) {
  struct Case {
    CPoint pos;
    int mode;
    BOOL chat;
    CRect want;
  } cases[] = {
      {{204, 0}, 2, FALSE, {2, 50, 300, 350}},  // the five-way large window letterboxed
      {{204, 0}, 2, TRUE, {1, 1, 299, 399}},
      {{204, 0}, 1, FALSE, {1, 1, 299, 399}},
      {{0, 63}, 0, TRUE, {1, 2, 299, 399}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.want, XDlgBase::PictureRect(CRect(0, 0, 300, 400), c.pos, c.mode, c.chat))
        << c.pos.x << "," << c.pos.y << " mode " << c.mode;
}

TEST(VideoRecordFolder, OneSafeComponent) {
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {{"Alice", "Alice"},       {"..\\..\\x", ".._.._x"}, {"a/b", "a_b"},   {"C:evil", "C_evil"},
               {"..", "12"},             {".", "12"},              {"", "12"},       {nullptr, "12"},
               {"tab\there", "tab_here"}, {" . ", "12"},           {"张三", "张三"}};
  for (const Case& c : cases) EXPECT_EQ(c.want, XDlgBase::SafeFolderName(c.name, 12)) << (c.name ? c.name : "null");
  EXPECT_EQ(64u, XDlgBase::SafeFolderName(std::string(300, 'n').c_str(), 12).size());
}

class VideoWndTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    PlatformTest_UseManualClock(50000);
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, NULL, NULL));
    host.mainDlg = &parent;
    host.rights[RIGHT_RECV_VIDEO] = TRUE;
    wnd = new XDlgBase(&parent);
    ASSERT_TRUE(wnd->CreatePanel(&parent));
    wnd->SetIndex(1);
    wnd->MoveWindow(10, 10, 320, 240);
    wnd->ShowWindow(SW_SHOW);
    PlatformTest_RunUntilIdle();
  }
  void TearDown() override {
    wnd->DestroyWindow();
    delete wnd;
    XDlgBase::ReleaseSharedPictures();
    parent.DestroyWindow();
    PlatformTest_UseRealClock();
    RoomTest::TearDown();
  }
  void Show(WORD id) {
    wnd->SetMediaID(id);
    wnd->SetVideoView(&view);
  }
  std::vector<std::string> CameraCalls() {
    std::vector<std::string> out;
    for (const std::string& c : host.calls)
      if (c.rfind("SendCameraCommand", 0) == 0) out.push_back(c);
    return out;
  }
  CWnd parent;
  XDlgBase* wnd = nullptr;
  RecordingView view;
};

TEST_F(VideoWndTest, ViewOnlyWithVideoAndNameOverlay) {
  wnd->SetVideoView(&view);
  EXPECT_EQ(nullptr, wnd->GetVideoView());
  Show(9);
  EXPECT_EQ(&view, wnd->GetVideoView());
  EXPECT_EQ(CRect(1, 1, 319, 239), CRect(view.pos));
  wnd->OnRecVideoDataMsg("Bob");
  EXPECT_EQ("SetDrawTextAt(Bob,6,4,1)", view.calls.back());
  char name[16];
  wnd->GetUserName(name, sizeof name);
  EXPECT_STREQ("Bob", name);
  wnd->SendMessage(WM_COMMAND, ID_VIDEO_SHOWNAME, 0);
  EXPECT_EQ("SetDrawTextAt(Bob,6,4,0)", view.calls.back());
}

TEST_F(VideoWndTest, SmallRectangleHidesTheView) {
  Show(9);
  wnd->MoveWindow(10, 10, 9, 200);
  EXPECT_FALSE(wnd->IsViewVisible());
  EXPECT_EQ(7, CRect(view.pos).Width());
  wnd->MoveWindow(10, 10, 100, 100);
  EXPECT_TRUE(wnd->IsViewVisible());
}

TEST_F(VideoWndTest, FirstFrameAndEmptying) {
  Show(9);
  wnd->SetRecvParam(5);
  wnd->SendMessage(WM_VIDEO_FIRSTFRAME, 0, 0);
  EXPECT_TRUE(wnd->HasFirstFrame());
  wnd->SetMediaID(0);
  EXPECT_FALSE(wnd->HasFirstFrame());
  EXPECT_EQ(nullptr, wnd->GetVideoView());
}

// A receipt without a picture yet is restarted against the engine, whose
// stream thread then reports the first frame; once it has, no restart.
TEST_F(VideoWndTest, ReopenRestartsTheReceiptAndTheEngineThreadsFirstFrameArrives) {
  FakeMediaControl media;
  media.firstFrameOnRecv = true;
  wnd->SetMediaID(9);
  wnd->SetRecvParam(5);
  ASSERT_TRUE(wnd->ReopenVideoEx(&media));
  EXPECT_EQ((std::vector<std::string>{"StopRecvVideo(9)", "StartRecvVideo(9,5," + std::to_string((uintptr_t)wnd) +
                                          "," + std::to_string(WM_VIDEO_FIRSTFRAME) + ")"}),
            media.log.Take());
  EXPECT_EQ(media.View(9), wnd->GetVideoView());
  media.View(9)->Join();  // the engine's thread has posted
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(wnd->HasFirstFrame());
  EXPECT_FALSE(wnd->ReopenVideoEx(&media));
  EXPECT_TRUE(media.log.Take().empty());
  wnd->SetMediaID(0);
}

// The restarted receipt's view draws where the old one drew, also with the
// camera pad open (the user's own camera, reopened before its first frame).
TEST_F(VideoWndTest, AReopenedViewGetsThePicturesRectangle) {
  FakeMediaControl media;
  Show(9);
  wnd->SetRecvParam(5);
  ASSERT_TRUE(wnd->ReopenVideoEx(&media));
  ASSERT_NE(nullptr, media.View(9));
  EXPECT_EQ(CRect(1, 1, 319, 239), CRect(media.View(9)->pos));
  wnd->OpenCameraControl();
  ASSERT_NE(nullptr, wnd->GetCameraPad());
  ASSERT_TRUE(wnd->ReopenVideoEx(&media));
  EXPECT_EQ(CRect(1, 1, 319, 219), CRect(media.View(9)->pos));
  wnd->SetMediaID(0);
}

TEST_F(VideoWndTest, EraseFillsBeforeRefresh) {
  Show(9);
  view.calls.clear();
  wnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  ASSERT_FALSE(view.calls.empty());
  EXPECT_EQ("Refresh", view.calls.back());
}

TEST_F(VideoWndTest, CloseVideoAndFullScreenRequests) {
  Show(9);
  wnd->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(wnd->IsFullScreen());
  MSG msg;
  ASSERT_TRUE(::PeekMessage(&msg, parent.m_hWnd, WM_VIDEO_FULLSCREEN, WM_VIDEO_FULLSCREEN, PM_REMOVE));
  EXPECT_EQ(9u, msg.wParam);
  EXPECT_EQ(1, msg.lParam);
  wnd->SendMessage(WM_COMMAND, ID_VIDEO_CLOSE, 0);
  EXPECT_EQ("OnRecvVideoResult(9, 0)", host.calls.back());
  EXPECT_FALSE(wnd->IsFullScreen());
  ASSERT_TRUE(::PeekMessage(&msg, parent.m_hWnd, WM_VIDEO_FULLSCREEN, WM_VIDEO_FULLSCREEN, PM_REMOVE));
  EXPECT_EQ(0, msg.lParam);
}

TEST_F(VideoWndTest, WithoutRight9NoFullScreenNoDrag) {
  host.rights[RIGHT_RECV_VIDEO] = FALSE;
  Show(9);
  wnd->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 5));
  wnd->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_FALSE(wnd->IsFullScreen());
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(VideoWndTest, RecordingRefusedShowsNoDot) {
  host.rights[RIGHT_RECORD] = TRUE;
  std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "velmora-videownd-rec";
  std::filesystem::remove_all(folder);
  g_strRecordPath = folder.string().c_str();
  Show(9);
  EXPECT_FALSE(wnd->StartLocalRecord());
  EXPECT_FALSE(wnd->IsRecording());
  // The missing record folder was made for what others show: owner-only.
  EXPECT_EQ(std::filesystem::perms::owner_all, std::filesystem::status(folder).permissions());
}

TEST_F(VideoWndTest, PadTakesBottomTwentyPixelsAndGivesThemBack) {
  Show(9);
  wnd->SendMessage(WM_COMMAND, ID_VIDEO_CAMERACTRL, 0);
  ASSERT_NE(nullptr, wnd->GetCameraPad());
  EXPECT_EQ(239 - 20, view.pos.bottom);
  wnd->SendMessage(WM_CAMERAPAD_CLOSE, 0, 0);
  EXPECT_EQ(nullptr, wnd->GetCameraPad());
  EXPECT_EQ(239, view.pos.bottom);
}

TEST_F(VideoWndTest, PadHoldRepeatsAndReleaseStops) {
  Show(9);
  wnd->SendMessage(WM_COMMAND, ID_VIDEO_CAMERACTRL, 0);
  CDlgCameraControl* pad = wnd->GetCameraPad();
  ASSERT_NE(nullptr, pad);
  PlatformTest_RunUntilIdle();
  CRect rc;
  pad->GetDlgItem(IDC_CAM_LEFT)->GetWindowRect(&rc);
  PlatformTest_MouseDown(rc.CenterPoint().x, rc.CenterPoint().y);
  Pump();
  for (int i = 0; i < 7; ++i) PlatformTest_AdvanceAndRun(50);
  PlatformTest_MouseUp(rc.CenterPoint().x, rc.CenterPoint().y);
  Pump();
  std::vector<std::string> want = {"SendCameraCommand(9, 1)", "SendCameraCommand(9, 1)", "SendCameraCommand(9, 1)",
                                   "SendCameraCommand(9, 1)", "SendCameraCommand(9, 0)"};
  EXPECT_EQ(want, CameraCalls());
}

TEST_F(VideoWndTest, PadNewTargetOrCloseWhileHeldStopsTheOldCamera) {
  Show(9);
  wnd->SendMessage(WM_COMMAND, ID_VIDEO_CAMERACTRL, 0);
  CDlgCameraControl* pad = wnd->GetCameraPad();
  ASSERT_NE(nullptr, pad);
  PlatformTest_RunUntilIdle();
  CRect rc;
  pad->GetDlgItem(IDC_CAM_ZOOMIN)->GetWindowRect(&rc);
  PlatformTest_MouseDown(rc.CenterPoint().x, rc.CenterPoint().y);
  Pump();
  pad->SetTarget(13, wnd);
  PlatformTest_AdvanceAndRun(100);
  wnd->SendMessage(WM_COMMAND, ID_VIDEO_CAMERACTRL, 0);  // closed while still held
  EXPECT_EQ(nullptr, wnd->GetCameraPad());
  std::vector<std::string> want = {"SendCameraCommand(9, 6)", "SendCameraCommand(9, 0)", "SendCameraCommand(13, 6)",
                                   "SendCameraCommand(13, 0)"};
  EXPECT_EQ(want, CameraCalls());
  PlatformTest_MouseUp(rc.CenterPoint().x, rc.CenterPoint().y);
  Pump();
}

TEST_F(VideoWndTest, PadCloseButtonSendsStopThenCloses) {
  Show(9);
  wnd->SendMessage(WM_COMMAND, ID_VIDEO_CAMERACTRL, 0);
  CDlgCameraControl* pad = wnd->GetCameraPad();
  ASSERT_NE(nullptr, pad);
  PlatformTest_RunUntilIdle();
  CRect rc;
  pad->GetDlgItem(IDC_CAM_CLOSE)->GetWindowRect(&rc);
  PlatformTest_Click(rc.CenterPoint().x, rc.CenterPoint().y);
  Pump();
  Pump();
  EXPECT_EQ(nullptr, wnd->GetCameraPad());
  EXPECT_EQ(std::vector<std::string>{"SendCameraCommand(9, 0)"}, CameraCalls());
}

TEST_F(VideoWndTest, EmptyingARecordingWindowWithPadClosesIt) {
  Show(9);
  wnd->SendMessage(WM_COMMAND, ID_VIDEO_CAMERACTRL, 0);
  ASSERT_NE(nullptr, wnd->GetCameraPad());
  wnd->SetMediaID(0);
  EXPECT_EQ(nullptr, wnd->GetCameraPad());
  EXPECT_FALSE(wnd->IsRecording());
}

TEST_F(VideoWndTest, PaintStates) {
  // Empty: the small picture stretched (the generated one is dark blue).
  wnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  COLORREF empty = PlatformTest_ClientPixel(wnd->m_hWnd, 20, 20);
  EXPECT_GT(GetBValue(empty), GetRValue(empty) + 10) << std::hex << empty;
  // Waiting: black with the white text across the middle row.
  wnd->SetMediaID(9);
  wnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_EQ(RGB(0, 0, 0), PlatformTest_ClientPixel(wnd->m_hWnd, 20, 20));
  int white = 0;
  for (int x = 0; x < 320; ++x)
    for (int y = 110; y < 130; ++y) white += PlatformTest_ClientPixel(wnd->m_hWnd, x, y) == RGB(255, 255, 255);
  EXPECT_GT(white, 20);
}

// The parent sees the layout commands the window does not handle itself.
class CommandParent : public CWnd {
 public:
  std::vector<UINT> commands;
  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    commands.push_back(LOWORD(wParam));
    return TRUE;
  }
};

TEST_F(VideoWndTest, LayoutCommandsReachTheParent) {
  CommandParent main;
  ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main2", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, NULL, NULL));
  XDlgBase* child = new XDlgBase(&main);
  ASSERT_TRUE(child->CreatePanel(&main));
  for (UINT id : {32900u, 32909u, 32911u, 32842u}) child->SendMessage(WM_COMMAND, id, 0);
  EXPECT_EQ((std::vector<UINT>{32900, 32909, 32911, 32842}), main.commands);
  child->DestroyWindow();
  delete child;
  main.DestroyWindow();
}

TEST_F(VideoWndTest, MenuBuiltFromHost) {
  Show(9);
  wnd->BuildMenu();
  BCMenu& m = wnd->GetMenu();
  EXPECT_EQ(28u, m.GetMenuItemCount());
  EXPECT_EQ(0u, m.GetMenuState(32841, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_NE(0u, m.GetMenuState(32846, MF_BYCOMMAND) & MF_GRAYED);  // no right 3
  EXPECT_FALSE(m.GetMenuText(32841).IsEmpty());
}

// The main-area entries for a screen broadcast and a shared media file are
// offered to whoever sends or receives them, as the main menu's are.
TEST_F(VideoWndTest, MainAreaEntriesFollowTheSentOrReceivedShares) {
  Show(9);
  for (int state : {0, 1, 2}) {
    host.screenBroadcastState = host.mediaShareState = state;
    host.screenBroadcasting = host.mediaSharing = state == 1;
    VideoMenuState s = wnd->MenuState();
    EXPECT_EQ(state != 0, s.screenBroadcast) << "state " << state;
    EXPECT_EQ(state != 0, s.mediaSharing) << "state " << state;
  }
}

// A right click tracks the menu; read back while it is open, it holds the
// table's items for the window's state, in order, and Esc closes it.
TEST_F(VideoWndTest, MenuReadBackFromTheTrackedPopup) {
  Show(9);
  host.rights[RIGHT_VIDEO_CYCLE] = TRUE;
  VideoMenuState state = wnd->MenuState();
  std::vector<VideoMenuItem> want = XDlgBase::MenuItems(state);
  struct Seen {
    UINT id;
    bool separator, grayed, checked;
  };
  std::vector<Seen> seen;
  bool popupShown = false;
  CRect popup;
  PlatformTest_SetMenuIdleHook([&] {
    if (!seen.empty()) return;
    HMENU menu = wnd->GetMenu().GetSafeHmenu();
    HWND shown = PlatformTest_MenuPopupWindow(menu);
    popupShown = shown != NULL;
    if (shown) ::GetWindowRect(shown, &popup);
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
      MENUITEMINFO mii = {};
      mii.cbSize = sizeof mii;
      mii.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE;
      ::GetMenuItemInfo(menu, (UINT)i, TRUE, &mii);
      seen.push_back({mii.wID, (mii.fType & MFT_SEPARATOR) != 0, (mii.fState & MFS_GRAYED) != 0,
                      (mii.fState & MFS_CHECKED) != 0});
    }
    PlatformTest_Key(VK_ESCAPE, TRUE);
    PlatformTest_Key(VK_ESCAPE, FALSE);
  });
  CRect rc;
  wnd->GetWindowRect(&rc);
  PlatformTest_MouseDown(rc.CenterPoint().x, rc.CenterPoint().y, 1);
  PlatformTest_MouseUp(rc.CenterPoint().x, rc.CenterPoint().y, 1);
  Pump();
  PlatformTest_SetMenuIdleHook(nullptr);
  EXPECT_TRUE(popupShown);
  // The owner-drawn items were measured from their captions by this window.
  EXPECT_GT(popup.Width(), 100);
  ASSERT_EQ(want.size(), seen.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(want[i].id == 0, seen[i].separator);
    if (want[i].id == 0) continue;
    EXPECT_EQ(want[i].id, seen[i].id);
    EXPECT_EQ(!want[i].enabled, seen[i].grayed);
    EXPECT_EQ(want[i].checked, seen[i].checked);
  }
  EXPECT_EQ(nullptr, PlatformTest_MenuPopupWindow(wnd->GetMenu().GetSafeHmenu()));
}

// A 32-bit corner picture: alpha 0 at the listed pixels, opaque elsewhere.
HBITMAP CornerBitmap(int w, int h, std::initializer_list<POINT> clear, int bits = 32) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = WORD(bits);
  void* bitsPtr = nullptr;
  HBITMAP b = ::CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &bitsPtr, NULL, 0);
  if (bits == 32) {
    auto* px = static_cast<uint32_t*>(bitsPtr);
    for (int i = 0; i < w * h; ++i) px[i] = 0xFF000000u;
    for (POINT p : clear) px[p.y * w + p.x] = 0x00FFFFFFu;
  }
  return b;
}

TEST_F(VideoWndTest, RegionCutByTheCornerPicturesAndNoneWithoutThem) {
  PlatformTest_CaptureOutput(TRUE);
  PlatformTest_TakeConsoleOutput();
  // Nothing loads the corners: a log line and no region.
  wnd->SetRgnVideo();
  EXPECT_NE(std::string::npos, PlatformTest_TakeConsoleOutput().find("XDlgBase =1, SetRgnVideo Failed"));
  HRGN probe = ::CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(ERROR, ::GetWindowRgn(wnd->m_hWnd, probe));

  // Each corner cuts its transparent pixels at its own corner of the 320 x
  // 240 window; a corner that is not 32-bit cuts nothing.
  HBITMAP tl = CornerBitmap(3, 3, {{0, 0}, {1, 0}, {0, 1}});
  HBITMAP tr = CornerBitmap(3, 3, {{1, 0}, {2, 0}, {2, 1}});
  HBITMAP bl = CornerBitmap(2, 2, {{0, 1}});
  HBITMAP br = CornerBitmap(2, 2, {}, 24);
  XDlgBase::SetCornerBitmaps(tl, tr, bl, br);
  wnd->SetRgnVideo();
  ASSERT_NE(ERROR, ::GetWindowRgn(wnd->m_hWnd, probe));
  const struct {
    int x, y;
    bool in;
  } points[] = {{0, 0, false},    {1, 0, false},    {0, 1, false},    {2, 0, true},     {1, 1, true},
                {318, 0, false},  {319, 0, false},  {319, 1, false},  {317, 0, true},   {318, 1, true},
                {0, 239, false},  {1, 239, true},   {0, 238, true},   {319, 239, true}, {160, 120, true},
                {320, 120, false}};
  for (const auto& p : points) EXPECT_EQ(p.in, ::PtInRegion(probe, p.x, p.y) != FALSE) << p.x << "," << p.y;
  XDlgBase::SetCornerBitmaps(NULL, NULL, NULL, NULL);
  for (HBITMAP b : {tl, tr, bl, br}) ::DeleteObject(b);
  ::DeleteObject(probe);
  PlatformTest_CaptureOutput(FALSE);
}

}  // namespace
