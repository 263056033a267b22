// The skinned frame: geometry of caption, borders and buttons, the caption
// buttons' mouse state machine, maximise/restore faces, the tips that go
// with its minimising, and its pixels.
#include <functional>
#include <memory>

#include "DBFrame.h"
#include "NoticeTip.h"
#include "SkinTestSupport.h"
#include "SkinToolTip.h"

using namespace skintest;

namespace {

// A frame that counts its close commands instead of closing.
class CTestFrame : public CDBFrame {
 public:
  int closes = 0;
  void OnSysClose() override { ++closes; }
  void PostNcDestroy() override {}  // owned by the test
};

const int kX = 100, kY = 80, kW = 600, kH = 400;

class DBFrameTest : public SkinTest {
 protected:
  void Make(DWORD style) {
    frame = std::make_unique<CTestFrame>();
    ASSERT_TRUE(frame->Create(NULL, "Frame title", style, CRect(kX, kY, kX + kW, kY + kH)));
    frame->ShowWindow(SW_SHOW);
    PlatformTest_RunUntilIdle();
  }
  void TearDown() override {
    if (frame && frame->GetSafeHwnd()) frame->DestroyWindow();
    frame.reset();
    PlatformTest_MouseMove(0, 0);
    SkinTest::TearDown();
    PlatformTest_UseRealClock();
  }
  CRect Window() {
    CRect r;
    frame->GetWindowRect(&r);
    return r;
  }
  // Screen point of window coordinates (x, y); x < 0 counts from the right.
  CPoint At(int x, int y) {
    CRect r = Window();
    return CPoint(x < 0 ? r.right + x : r.left + x, r.top + y);
  }

 public:
  void Move(CPoint p) {
    PlatformTest_MouseMove(p.x, p.y);
    PlatformTest_RunUntilIdle();
  }
  void Down(CPoint p) {
    PlatformTest_MouseDown(p.x, p.y);
    PlatformTest_RunUntilIdle();
  }
  // Lets the double-click time pass, so the next press is a press of its own.
  void Pause(CPoint) { PlatformTest_AdvanceAndRun(1000); }
  void Up(CPoint p) {
    PlatformTest_MouseUp(p.x, p.y);
    PlatformTest_RunUntilIdle();
  }
  std::unique_ptr<CTestFrame> frame;
};

TEST_F(DBFrameTest, GeometryCaptionBordersAndButtons) {
  Make(WS_OVERLAPPEDWINDOW);
  const int capH = frame->GetCaptionHeight();
  EXPECT_EQ(28, capH);  // the caption skin's height
  EXPECT_FALSE(frame->GetStyle() & WS_CAPTION);
  // The outer height traded the system caption for the skinned one.
  EXPECT_EQ(kH - ::GetSystemMetrics(SM_CYCAPTION) + 4 + capH, Window().Height());
  CRect cr;
  frame->GetClientRect(&cr);
  EXPECT_EQ(Window().Width() - 8, cr.Width());
  EXPECT_EQ(Window().Height() - capH - 4, cr.Height());
  CPoint org(0, 0);
  frame->ClientToScreen(&org);
  EXPECT_EQ(Window().left + 4, org.x);
  EXPECT_EQ(Window().top + capH, org.y);
  // Hit rectangles mirrored against the right edge, in window coordinates.
  struct {
    CCaptionButton* button;
    int left;
    UINT id;
  } buttons[] = {{&frame->CloseButton(), 30, ID_DBFRAME_CLOSE},
                 {&frame->MaxRestoreButton(), 55, ID_DBFRAME_MAXIMIZE},
                 {&frame->MinimizeButton(), 80, ID_DBFRAME_MINIMIZE}};
  for (auto& b : buttons) {
    CRect hit = b.button->GetHitRect();
    frame->ClientToScreen(&hit);
    EXPECT_EQ(At(-b.left, 5), hit.TopLeft()) << b.id;
    EXPECT_EQ(CSize(25, 25), hit.Size()) << b.id;
    EXPECT_EQ(b.id, b.button->GetCommandId());
    EXPECT_EQ(CSize(25, 25), b.button->GetBitmapSize());
  }
  // Hit test: the caption band (buttons included) drags, the client is the client.
  auto hit = [&](CPoint p) { return (int)frame->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)); };
  EXPECT_EQ(HTCAPTION, hit(At(4, 0)));
  EXPECT_EQ(HTCAPTION, hit(At(-20, 15)));
  EXPECT_EQ(HTCAPTION, hit(At(200, capH - 1)));
  EXPECT_EQ(HTCLIENT, hit(At(200, capH)));
  EXPECT_NE(HTCAPTION, hit(At(1, 10)));  // the side border outside the band
}

TEST_F(DBFrameTest, CaptionButtonStateMachine) {
  PlatformTest_UseManualClock();
  Make(WS_OVERLAPPEDWINDOW);
  CCaptionButton& close = frame->CloseButton();
  const CPoint in = At(-17, 17), out = At(-120, 17);
  struct Step {
    const char* what;
    void (DBFrameTest::*act)(CPoint);
    CPoint at;
    int state;
    bool captured;
    int closes;
  } steps[] = {
      {"hover", &DBFrameTest::Move, in, 2, true, 0},
      {"press", &DBFrameTest::Down, in, 1, true, 0},
      {"move out while held", &DBFrameTest::Move, out, 2, true, 0},
      {"back in", &DBFrameTest::Move, in, 1, true, 0},
      {"release inside", &DBFrameTest::Up, in, 2, true, 1},
      {"a while", &DBFrameTest::Pause, in, 2, true, 1},
      {"press again", &DBFrameTest::Down, in, 1, true, 1},
      {"out", &DBFrameTest::Move, out, 2, true, 1},
      {"release outside", &DBFrameTest::Up, out, 0, false, 1},
      {"a while later", &DBFrameTest::Pause, in, 0, false, 1},
      {"hover again", &DBFrameTest::Move, in, 2, true, 1},
      {"leave", &DBFrameTest::Move, out, 0, false, 1},
  };
  for (const Step& s : steps) {
    (this->*s.act)(s.at);
    EXPECT_EQ(s.state, close.GetState()) << s.what;
    EXPECT_EQ(s.captured, CCaptionButton::GetCaptured() == &close) << s.what;
    EXPECT_EQ(s.captured, ::GetCapture() == frame->m_hWnd) << s.what;
    EXPECT_EQ(s.closes, frame->closes) << s.what;
  }
  // Another window taking the capture clears the pointer, showing face 0.
  Move(in);
  ASSERT_EQ(&close, CCaptionButton::GetCaptured());
  CTestParent other;
  ASSERT_TRUE(other.Make(0, 0, 50, 50));
  other.SetCapture();
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(nullptr, CCaptionButton::GetCaptured());
  EXPECT_EQ(0, close.GetState());
  ::ReleaseCapture();
  other.DestroyWindow();
  // Destruction while captured clears it too.
  Move(in);
  ASSERT_EQ(&close, CCaptionButton::GetCaptured());
  frame->DestroyWindow();
  EXPECT_EQ(nullptr, CCaptionButton::GetCaptured());
}

TEST_F(DBFrameTest, ButtonsByStyle) {
  // Without WS_SYSMENU: no buttons, nothing relayed.
  Make(WS_OVERLAPPED | WS_THICKFRAME | WS_CAPTION);
  EXPECT_EQ(0u, frame->CloseButton().GetCommandId());
  Move(At(-17, 17));
  EXPECT_EQ(nullptr, CCaptionButton::GetCaptured());
  frame->DestroyWindow();
  // WS_SYSMENU alone: the close button only.
  Make(WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU);
  EXPECT_EQ((UINT)ID_DBFRAME_CLOSE, frame->CloseButton().GetCommandId());
  EXPECT_EQ(0u, frame->MaxRestoreButton().GetCommandId());
  EXPECT_EQ(0u, frame->MinimizeButton().GetCommandId());
  frame->DestroyWindow();
  // A minimise box without a maximise box: the maximise button shows face 3, inert.
  Make(WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  EXPECT_EQ(3, frame->MaxRestoreButton().GetState());
  EXPECT_EQ(0, frame->MinimizeButton().GetState());
  Move(At(-42, 17));
  Down(At(-42, 17));
  Up(At(-42, 17));
  EXPECT_EQ(3, frame->MaxRestoreButton().GetState());
  EXPECT_FALSE(frame->IsZoomed());
}

TEST_F(DBFrameTest, MaximiseRestoreFacesAndMaximisedGeometry) {
  Make(WS_OVERLAPPEDWINDOW);
  CMaxRestoreButton& b = frame->MaxRestoreButton();
  EXPECT_EQ((UINT)ID_DBFRAME_MAXIMIZE, b.GetCommandId());
  // A click on the maximise button maximises.
  CPoint in = At(-42, 17);
  Move(in);
  Down(in);
  Up(in);
  ASSERT_TRUE(frame->IsZoomed());
  EXPECT_EQ((UINT)ID_DBFRAME_RESTORE, b.GetCommandId());
  RECT work;
  ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(CRect(work.left - 1, work.top - 1, work.right + 1, work.bottom), Window());
  MINMAXINFO mm{};
  frame->SendMessage(WM_GETMINMAXINFO, 0, (LPARAM)&mm);
  EXPECT_EQ(5000, mm.ptMaxTrackSize.x);
  EXPECT_EQ(5000, mm.ptMaxTrackSize.y);
  // Minimised from maximised keeps the restore face; restored shows maximise.
  frame->SendMessage(WM_COMMAND, ID_DBFRAME_MINIMIZE);
  EXPECT_TRUE(frame->IsIconic());
  EXPECT_EQ((UINT)ID_DBFRAME_RESTORE, b.GetCommandId());
  frame->ShowWindow(SW_RESTORE);  // back to maximised
  EXPECT_TRUE(frame->IsZoomed());
  EXPECT_EQ((UINT)ID_DBFRAME_RESTORE, b.GetCommandId());
  frame->SendMessage(WM_COMMAND, ID_DBFRAME_RESTORE);
  EXPECT_FALSE(frame->IsZoomed());
  EXPECT_EQ((UINT)ID_DBFRAME_MAXIMIZE, b.GetCommandId());
  // Minimised from normal shows the restore face, restored the maximise one.
  frame->ShowWindow(SW_SHOWMINNOACTIVE);
  EXPECT_EQ((UINT)ID_DBFRAME_RESTORE, b.GetCommandId());
  frame->ShowWindow(SW_RESTORE);
  EXPECT_EQ((UINT)ID_DBFRAME_MAXIMIZE, b.GetCommandId());
}

// The frame minimised by its own button takes the tips it owns off the
// desktop for good: a notice at a box of the frame, and the skinned tip
// (owned by the main window, as the program's frame is). Neither stays
// alone on the desktop nor comes back with the frame.
TEST_F(DBFrameTest, TipsGoForGoodWithTheFrameMinimisedByItsOwnButton) {
  PlatformTest_UseManualClock();
  Make(WS_OVERLAPPEDWINDOW);
  CEdit box;
  ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(150, 100, 400, 124), frame.get(), 1001));
  CNoticeTip notice;
  ASSERT_TRUE(g_skinToolTip.Create());
  for (CWnd* w : {(CWnd*)&g_skinToolTip.m_wndLeft, (CWnd*)&g_skinToolTip.m_wndText, (CWnd*)&g_skinToolTip.m_wndRight})
    ::SetWindowLongPtr(w->m_hWnd, GWLP_HWNDPARENT, (LONG_PTR)frame->m_hWnd);
  const struct {
    const char* name;
    std::function<void()> show;
    std::function<bool()> shown;
  } cases[] = {
      {"notice tip", [&] { notice.Show(&box, "The address was cut at its end."); },
       [&] { return notice.IsShown() || ::IsWindowVisible(notice.m_hWnd); }},
      {"skinned tip", [&] { g_skinToolTip.Show(300, 260, "Stop screen broadcast", box.m_hWnd); },
       [&] {
         return g_skinToolTip.IsVisible() || ::IsWindowVisible(g_skinToolTip.m_wndText.m_hWnd) ||
                ::IsWindowVisible(g_skinToolTip.m_wndRight.m_hWnd) || g_skinToolTip.GetOwnerWnd();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.show();
    PlatformTest_RunUntilIdle();
    ASSERT_TRUE(c.shown());
    const CPoint minimise = At(-67, 17);
    Move(minimise);
    Down(minimise);
    Up(minimise);
    ASSERT_TRUE(frame->IsIconic());
    EXPECT_FALSE(c.shown()) << "left on the desktop";
    frame->ShowWindow(SW_RESTORE);
    PlatformTest_AdvanceAndRun(1000);
    ASSERT_FALSE(frame->IsIconic());
    EXPECT_FALSE(c.shown()) << "back with the frame";
  }
  g_skinToolTip.Destroy();
}

TEST_F(DBFrameTest, CaptionDragMovesExceptWhileAButtonHoldsTheCapture) {
  Make(WS_OVERLAPPEDWINDOW);
  CRect before = Window();
  CPoint grip = At(200, 10);
  Move(grip);
  Down(grip);
  Move(grip + CPoint(30, 20));
  Up(grip + CPoint(30, 20));
  EXPECT_EQ(before.TopLeft() + CPoint(30, 20), Window().TopLeft());
  // A press on a hovered button does not move the frame.
  before = Window();
  CPoint in = At(-67, 17);  // minimise button, its command ignored below
  Move(in);
  Down(in);
  Move(in + CPoint(40, 30));
  EXPECT_EQ(before, Window());
  Up(in + CPoint(40, 30));
  EXPECT_EQ(before, Window());
  EXPECT_FALSE(frame->IsIconic());
}

TEST_F(DBFrameTest, PixelsTitleBordersCornersAndInactiveCaption) {
  Make(WS_OVERLAPPEDWINDOW);
  frame->SetWindowText("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM");
  frame->SendMessage(WM_NCPAINT, 1, 0);
  PlatformTest_RunUntilIdle();
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(PlatformTest_WindowPixels(frame->m_hWnd, px, w, h));
  auto at = [&](int x, int y) { return px[(size_t)y * w + x]; };
  auto white = [&](int x, int y) { return at(x, y) == 0xFFFFFF; };
  // White title text: starts at x >= 35 and y >= 13, clipped to the title
  // background (5..160 wide, 28 high).
  int minX = w, minY = h, maxX = -1;
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < w; ++x)
      if (white(x, y)) minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x);
  ASSERT_LE(minX, maxX) << "no title text drawn";
  EXPECT_GE(minX, 35);
  EXPECT_LE(minX, 40);
  EXPECT_GE(minY, 13);
  EXPECT_LT(maxX, 160);
  // Borders from their skins: the left border's outer column, the bottom
  // border one row above the bottom edge.
  COLORREF leftOuter = at(0, 100), bottomRow = at(100, h - 2);
  EXPECT_NE(leftOuter, at(5, 100));
  EXPECT_NE(bottomRow, at(100, h - 10));
  // Corners cut by the rounded region: the desktop shows through at (0, 0).
  CRect r = Window();
  COLORREF corner = PlatformTest_ScreenPixel(r.left, r.top);
  COLORREF inside = PlatformTest_ScreenPixel(r.left + 6, r.top + 1);
  EXPECT_NE(corner, inside);
  EXPECT_EQ(RGB((at(6, 1) >> 16) & 255, (at(6, 1) >> 8) & 255, at(6, 1) & 255), inside);
  // Deactivation selects the inactive caption and repaints.
  EXPECT_TRUE(frame->IsCaptionActive());
  CTestParent other;
  ASSERT_TRUE(other.Make(0, 700, 50, 50));
  other.SetActiveWindow();
  PlatformTest_RunUntilIdle();
  EXPECT_FALSE(frame->IsCaptionActive());
  other.DestroyWindow();
}

}  // namespace

namespace {

// Without its skins the frame keeps a caption band of the system caption's
// height to drag by, and caption buttons without strips neither draw nor react.
TEST_F(DBFrameTest, MissingSkinsKeepTheSystemCaptionAndInertButtons) {
  const std::filesystem::path empty = std::filesystem::temp_directory_path() / ("dbframe_noskins_" + std::to_string(::getpid()));
  std::filesystem::create_directories(empty);
  ::SetCurrentDirectory(empty.c_str());
  Make(WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(::GetSystemMetrics(SM_CYCAPTION), frame->GetCaptionHeight());
  for (CCaptionButton* b : {&frame->CloseButton(), (CCaptionButton*)&frame->MaxRestoreButton(), &frame->MinimizeButton()}) {
    EXPECT_EQ(0u, b->GetCommandId());
    EXPECT_EQ(CSize(0, 0), b->GetBitmapSize());
  }
  // The band drags; a press where the close button would be does nothing.
  EXPECT_EQ(HTCAPTION, (int)frame->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(At(200, 5).x, At(200, 5).y)));
  Move(At(-17, 12));
  EXPECT_EQ(nullptr, CCaptionButton::GetCaptured());
  frame->SendMessage(WM_NCPAINT, 1, 0);  // paints with button-face fills, no bitmaps
  frame->ShowWindow(SW_SHOWMAXIMIZED);
  EXPECT_TRUE(frame->IsZoomed());
  frame->DestroyWindow();
  ::SetCurrentDirectory(VELMORA_TEST_BIN_DIR);
  std::filesystem::remove_all(empty);
}

}  // namespace
