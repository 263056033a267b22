// Skinned scroll bars on real list boxes, on the manual clock: attaching,
// refusing a skin, auto-repeat, paging, dragging, double clicks, both bars
// and their corner, the control scrolling itself, and detaching.
#include "SkinScrollBarFrame.h"
#include "SkinTestSupport.h"

using namespace skintest;

namespace {

const int kT = 16;
// Each square of the test skin in its own colour: column c, row r.
COLORREF Square(int c, int r) { return RGB(20 + c * 25, 60 + r * 60, 250 - c * 20); }
uint32_t SkinPixel(int x, int y) {
  COLORREF c = Square(x / kT, y / kT);
  return 0xFF000000u | (uint32_t)GetRValue(c) << 16 | (uint32_t)GetGValue(c) << 8 | GetBValue(c);
}

class SkinScrollTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    PlatformTest_UseManualClock();
    ASSERT_TRUE(parent.Make(0, 0, 500, 400));
    skin = MakeBitmap32(9 * kT, 3 * kT, SkinPixel);
    ASSERT_NE(nullptr, skin);
  }
  void TearDown() override {
    if (parent.m_hWnd) parent.DestroyWindow();
    ::DeleteObject(skin);
    SkinTest::TearDown();
    PlatformTest_UseRealClock();
  }
  // A list box of n items at (10, 10, 210, 210), its frame attached.
  CSkinScrollBarFrame* MakeList(int n, DWORD style = 0, DWORD exStyle = 0) {
    list = ChildControl(parent, "ListBox", WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT | style,
                        CRect(10, 10, 210, 210), 800);
    if (exStyle) ::SetWindowLong(list, GWL_EXSTYLE, ::GetWindowLong(list, GWL_EXSTYLE) | exStyle);
    for (int i = 0; i < n; ++i) ::SendMessage(list, LB_ADDSTRING, 0, (LPARAM)("row " + std::to_string(i)).c_str());
    CSkinScrollBarFrame* frame = AttachSkinScrollBars(CWnd::FromHandle(list), skin);
    PlatformTest_RunUntilIdle();
    return frame;
  }
  int Top() { return (int)::SendMessage(list, LB_GETTOPINDEX, 0, 0); }
  int MaxTop() {
    SCROLLINFO si = {sizeof si, SIF_ALL};
    ::GetScrollInfo(list, SB_VERT, &si);
    return si.nMax - (int)si.nPage + 1;
  }
  // A point of a part of a bar, in screen coordinates.
  CPoint On(CSkinScrollBar& bar, int part, int along = -1) {
    CRect r = bar.GetPartRect(part);
    CPoint p = r.CenterPoint();
    if (along >= 0) (bar.IsVertical() ? p.y : p.x) = along;
    bar.ClientToScreen(&p);
    return p;
  }
  // The WM_VSCROLL codes the list got while f ran.
  template <class F>
  std::vector<std::pair<int, int>> Scrolls(F f) {
    PlatformTest_RecordMessages(list, TRUE);
    f();
    std::vector<std::pair<int, int>> out;
    for (auto& m : PlatformTest_TakeMessages())
      if (m.message == WM_VSCROLL) out.emplace_back(LOWORD(m.wParam), (short)HIWORD(m.wParam));
    PlatformTest_RecordMessages(list, FALSE);
    return out;
  }
  COLORREF Px(CWnd& w, int x, int y) { return PlatformTest_ClientPixel(w.m_hWnd, x, y); }

  CTestParent parent;
  HBITMAP skin = NULL;
  HWND list = NULL;
};

// The control shows through the frame's clip whatever border it had: one
// without a border keeps its size when it moves into the frame, and the
// clip is laid out all the same (it stayed empty, hiding the control).
TEST_F(SkinScrollTest, TheClipLeavesTheBarWithOrWithoutABorder) {
  const struct {
    const char* what;
    DWORD style, exStyle;
    int inner;  // the frame's client width and height
  } cases[] = {
      {"border", WS_BORDER, 0, 198},
      {"no border", 0, 0, 200},
      {"client edge", 0, WS_EX_CLIENTEDGE, 200 - 2 * ::GetSystemMetrics(SM_CXEDGE)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HWND ctl = ChildControl(parent, "ListBox", WS_VSCROLL | LBS_NOINTEGRALHEIGHT | c.style, CRect(10, 10, 210, 210), 801);
    if (c.exStyle) ::SetWindowLong(ctl, GWL_EXSTYLE, ::GetWindowLong(ctl, GWL_EXSTYLE) | c.exStyle);
    for (int i = 0; i < 40; ++i) ::SendMessage(ctl, LB_ADDSTRING, 0, (LPARAM) "row");
    CSkinScrollBarFrame* frame = AttachSkinScrollBars(CWnd::FromHandle(ctl), skin);
    ASSERT_NE(nullptr, frame);
    PlatformTest_RunUntilIdle();
    CRect clip;
    frame->m_wndLimit.GetWindowRect(&clip);
    frame->ScreenToClient(&clip);
    EXPECT_EQ(CRect(0, 0, c.inner - kT, c.inner), clip);
    EXPECT_TRUE(::IsWindowVisible(ctl));
    frame->DestroyWindow();
  }
}

TEST_F(SkinScrollTest, TheFrameTakesTheControlsPlace) {
  CSkinScrollBarFrame* frame = MakeList(100);
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(frame, SkinScrollFrameOf(list));
  EXPECT_EQ(frame->m_hWnd, ::GetDlgItem(parent.m_hWnd, 800));
  CRect fr;
  frame->GetWindowRect(&fr);
  EXPECT_EQ(CRect(10, 10, 210, 210), fr);
  EXPECT_TRUE(frame->GetStyle() & WS_BORDER);
  EXPECT_FALSE(::GetWindowLong(list, GWL_STYLE) & WS_BORDER);
  EXPECT_EQ(frame->m_wndLimit.m_hWnd, ::GetParent(list));
  char text[32] = {};
  ::GetWindowText(frame->m_hWnd, text, sizeof text);
  EXPECT_STREQ("SkinScrollBarFrame", text);
  // The list's client area leaves exactly t pixels for the skinned bar.
  CRect c;
  ::GetClientRect(list, &c);
  EXPECT_EQ(198 - kT, c.right);
  CRect vb;
  frame->m_barVert.GetWindowRect(&vb);
  frame->ScreenToClient(&vb);
  EXPECT_EQ(CRect(198 - kT, 0, 198, 198), vb);
  EXPECT_TRUE(frame->m_barVert.IsWindowVisible());
  EXPECT_FALSE(frame->m_barHorz.IsWindowVisible());
  EXPECT_EQ(0, frame->GetCornerMode());
  CRect clip;
  frame->m_wndLimit.GetWindowRect(&clip);
  frame->ScreenToClient(&clip);
  EXPECT_EQ(CRect(0, 0, 198 - kT, 198), clip);
  // The bar holds the list's scroll state and paints from the skin.
  SCROLLINFO si = {sizeof si, SIF_ALL};
  ::GetScrollInfo(list, SB_VERT, &si);
  const SCROLLINFO& bar = frame->m_barVert.GetState();
  EXPECT_EQ(si.nMax, bar.nMax);
  EXPECT_EQ(si.nPage, bar.nPage);
  EXPECT_TRUE(frame->m_barVert.IsWindowEnabled());
  EXPECT_EQ(Square(0, 0), Px(frame->m_barVert, 5, 5));    // up arrow
  EXPECT_EQ(Square(1, 0), Px(frame->m_barVert, 5, 190));  // down arrow
  EXPECT_EQ(Square(2, 0), Px(frame->m_barVert, 5, 20));   // thumb
  EXPECT_EQ(Square(3, 0), Px(frame->m_barVert, 5, 120));  // track

  // Attaching again returns the same frame and makes nothing new.
  int children = 0;
  for (HWND h = ::GetWindow(frame->m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) ++children;
  EXPECT_EQ(frame, AttachSkinScrollBars(CWnd::FromHandle(list), skin));
  int again = 0;
  for (HWND h = ::GetWindow(frame->m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) ++again;
  EXPECT_EQ(children, again);
}

TEST_F(SkinScrollTest, AMissingOrTooSmallSkinLeavesTheSystemBars) {
  HBITMAP small = MakeBitmap32(54, 18, [](int, int) { return 0xFF808080u; });  // t = 6
  HBITMAP seven = MakeBitmap32(63, 21, [](int, int) { return 0xFF808080u; });  // t = 7
  struct Case {
    const char* what;
    HBITMAP skin;
    bool attached;
  } cases[] = {{"no bitmap", NULL, false}, {"t of 6", small, false}, {"t of 7", seven, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND h = ChildControl(parent, "ListBox", WS_VSCROLL | WS_BORDER, CRect(250, 10, 400, 150), 801);
    CSkinScrollBarFrame* frame = AttachSkinScrollBars(CWnd::FromHandle(h), c.skin);
    EXPECT_EQ(c.attached, frame != nullptr);
    EXPECT_EQ(c.attached, ::GetParent(h) != parent.m_hWnd);
    EXPECT_EQ(!c.attached, (::GetWindowLong(h, GWL_STYLE) & WS_BORDER) != 0);
    ::DestroyWindow(h);
    PlatformTest_RunUntilIdle();
  }
  // A control whose GWLP_USERDATA is taken for something else.
  HWND h = ChildControl(parent, "ListBox", WS_VSCROLL, CRect(250, 10, 400, 150), 802);
  ::SetWindowLongPtr(h, GWLP_USERDATA, 1234);
  EXPECT_EQ(nullptr, AttachSkinScrollBars(CWnd::FromHandle(h), skin));
  EXPECT_EQ(0, ShowSkinScrollFrame(CWnd::FromHandle(h), SW_HIDE));
  EXPECT_TRUE(::IsWindowVisible(h));
  ::DestroyWindow(h);
  ::DeleteObject(small);
  ::DeleteObject(seven);
}

TEST_F(SkinScrollTest, HoldingAnArrowStepsThenRepeatsAndStopsAtTheEnd) {
  CSkinScrollBarFrame* frame = MakeList(40);
  ASSERT_NE(nullptr, frame);
  CSkinScrollBar& bar = frame->m_barVert;
  CPoint down = On(bar, SB_LINEDOWN);
  auto sent = Scrolls([&] {
    PlatformTest_MouseDown(down.x, down.y);
    PlatformTest_RunUntilIdle();
  });
  EXPECT_EQ((std::vector<std::pair<int, int>>{{SB_LINEDOWN, 0}}), sent);
  EXPECT_EQ(1, Top());
  EXPECT_EQ(Square(1, 2), Px(bar, 5, bar.GetPartRect(SB_LINEDOWN).CenterPoint().y));  // pressed
  PlatformTest_AdvanceAndRun(499);
  EXPECT_EQ(1, Top());
  PlatformTest_AdvanceAndRun(1);  // 500 ms: the first repeat
  EXPECT_EQ(2, Top());
  for (int i = 0; i < 3; ++i) PlatformTest_AdvanceAndRun(100);
  EXPECT_EQ(5, Top());
  // On to the end, where the repeat stops: nothing more is sent.
  for (int i = 0; i < 40; ++i) PlatformTest_AdvanceAndRun(100);
  EXPECT_EQ(MaxTop(), Top());
  sent = Scrolls([&] {
    for (int i = 0; i < 5; ++i) PlatformTest_AdvanceAndRun(100);
  });
  EXPECT_TRUE(sent.empty());
  PlatformTest_MouseUp(down.x, down.y);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(Square(1, 0), Px(bar, 5, bar.GetPartRect(SB_LINEDOWN).CenterPoint().y));

  // The first arrow stops at nMin.
  CPoint up = On(bar, SB_LINEUP);
  PlatformTest_MouseDown(up.x, up.y);
  for (int i = 0; i < 60; ++i) PlatformTest_AdvanceAndRun(100);
  EXPECT_EQ(0, Top());
  sent = Scrolls([&] { PlatformTest_AdvanceAndRun(300); });
  EXPECT_TRUE(sent.empty());
  PlatformTest_MouseUp(up.x, up.y);
  PlatformTest_RunUntilIdle();
}

TEST_F(SkinScrollTest, PressingTheOutsideOfTheBarPausesTheRepeat) {
  CSkinScrollBarFrame* frame = MakeList(40);
  CSkinScrollBar& bar = frame->m_barVert;
  CPoint down = On(bar, SB_LINEDOWN);
  PlatformTest_MouseDown(down.x, down.y);
  PlatformTest_RunUntilIdle();
  PlatformTest_MouseMove(down.x - 60, down.y);  // off the arrow: paused
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(Square(1, 0), Px(bar, 5, bar.GetPartRect(SB_LINEDOWN).CenterPoint().y));
  for (int i = 0; i < 5; ++i) PlatformTest_AdvanceAndRun(200);
  EXPECT_EQ(1, Top());
  PlatformTest_MouseMove(down.x, down.y);  // back on it: on again
  PlatformTest_AdvanceAndRun(100);
  EXPECT_EQ(2, Top());
  PlatformTest_MouseUp(down.x, down.y);
  PlatformTest_RunUntilIdle();
}

TEST_F(SkinScrollTest, HoldingTheTrackPagesUntilTheThumbReachesThePointer) {
  CSkinScrollBarFrame* frame = MakeList(200);
  CSkinScrollBar& bar = frame->m_barVert;
  CPoint p = On(bar, SB_PAGEDOWN, 150);
  PlatformTest_MouseDown(p.x, p.y);
  PlatformTest_RunUntilIdle();
  int page = Top();
  EXPECT_GT(page, 1);
  for (int i = 0; i < 50; ++i) PlatformTest_AdvanceAndRun(100);
  CPoint local = p;
  bar.ScreenToClient(&local);
  EXPECT_TRUE(bar.GetPartRect(SB_THUMBTRACK).PtInRect(local));
  EXPECT_LT(Top(), MaxTop());
  auto sent = Scrolls([&] { PlatformTest_AdvanceAndRun(500); });
  EXPECT_TRUE(sent.empty());
  PlatformTest_MouseUp(p.x, p.y);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(Top(), bar.GetState().nPos);
}

TEST_F(SkinScrollTest, ADragSendsEachNewPositionOnceAndOneThumbPosition) {
  CSkinScrollBarFrame* frame = MakeList(100);
  CSkinScrollBar& bar = frame->m_barVert;
  CPoint grab = On(bar, SB_THUMBTRACK);
  std::vector<std::pair<int, int>> sent = Scrolls([&] {
    PlatformTest_MouseDown(grab.x, grab.y);
    PlatformTest_RunUntilIdle();
    for (int dy = 1; dy <= 60; ++dy) {
      PlatformTest_MouseMove(grab.x, grab.y + dy);
      PlatformTest_RunUntilIdle();
    }
    PlatformTest_MouseMove(grab.x, grab.y + 60);  // no move: nothing
    PlatformTest_RunUntilIdle();
    EXPECT_TRUE(bar.IsDragging());
    // A move draws the thumb pressed at its new place and the track behind it
    // (seen before the list repaints, which copies its state back in).
    CPoint local = grab;
    bar.ScreenToClient(&local);
    bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(local.x, local.y + 70));
    CRect dragged = bar.GetPartRect(SB_THUMBTRACK);
    EXPECT_EQ(Square(2, 2), Px(bar, 5, dragged.CenterPoint().y));
    EXPECT_EQ(Square(3, 0), Px(bar, 5, dragged.top - 1));
    PlatformTest_RunUntilIdle();
    PlatformTest_MouseUp(grab.x, grab.y + 70);
    PlatformTest_RunUntilIdle();
  });
  ASSERT_GE(sent.size(), 3u);
  int last = 0;
  for (size_t i = 0; i + 1 < sent.size(); ++i) {
    EXPECT_EQ(SB_THUMBTRACK, sent[i].first);
    EXPECT_GT(sent[i].second, last);  // a new position each time
    last = sent[i].second;
  }
  EXPECT_LT(sent.size() - 1, 61u);  // fewer than the moves: not every pixel is a new position
  EXPECT_EQ(std::make_pair((int)SB_THUMBPOSITION, last), sent.back());
  EXPECT_EQ(SkinScrollDragPos(198, kT, bar.GetState(), 0, 70), last);
  EXPECT_EQ(last, Top());
  EXPECT_FALSE(bar.IsDragging());
  EXPECT_EQ(-1, bar.GetState().nTrackPos);
  EXPECT_EQ(last, bar.GetState().nPos);
}

TEST_F(SkinScrollTest, TheThumbAndArrowsLightUpUnderThePointer) {
  CSkinScrollBarFrame* frame = MakeList(100);
  CSkinScrollBar& bar = frame->m_barVert;
  const int thumbY = bar.GetPartRect(SB_THUMBTRACK).CenterPoint().y,
            downY = bar.GetPartRect(SB_LINEDOWN).CenterPoint().y;
  CPoint thumb = On(bar, SB_THUMBTRACK), down = On(bar, SB_LINEDOWN), track = On(bar, SB_PAGEDOWN);
  PlatformTest_MouseMove(thumb.x, thumb.y);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(SB_THUMBTRACK, bar.GetHoverPart());
  EXPECT_EQ(Square(2, 1), Px(bar, 5, thumbY));
  PlatformTest_MouseMove(track.x, track.y);  // tracks have no hover look
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(Square(2, 0), Px(bar, 5, thumbY));
  EXPECT_EQ(Square(3, 0), Px(bar, 5, bar.GetPartRect(SB_PAGEDOWN).CenterPoint().y));
  PlatformTest_MouseMove(down.x, down.y);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(Square(1, 1), Px(bar, 5, downY));
  PlatformTest_MouseMove(down.x - 100, down.y);  // off the bar: the leave clears it
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(-1, bar.GetHoverPart());
  EXPECT_EQ(Square(1, 0), Px(bar, 5, downY));
}

TEST_F(SkinScrollTest, ADoubleClickOnAnArrowStepsOnce) {
  CSkinScrollBarFrame* frame = MakeList(40);
  CPoint down = On(frame->m_barVert, SB_LINEDOWN);
  PlatformTest_Click(down.x, down.y);
  PlatformTest_Click(down.x, down.y);  // the same instant: a double click
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(1, Top());
  PlatformTest_AdvanceAndRun(1000);
  PlatformTest_Click(down.x, down.y);  // a click of its own later on
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(2, Top());
}

TEST_F(SkinScrollTest, BothBarsShowTheCornerSquareOfTheirSide) {
  struct Case {
    const char* what;
    DWORD exStyle;
    int mode, cornerRow;
  } cases[] = {{"vertical bar on the right", 0, 2, 0}, {"vertical bar on the left", WS_EX_LEFTSCROLLBAR, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSkinScrollBarFrame* frame = MakeList(100, WS_HSCROLL, c.exStyle);
    ASSERT_NE(nullptr, frame);
    ::SendMessage(list, LB_SETHORIZONTALEXTENT, 600, 0);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(c.mode, frame->GetCornerMode());
    ASSERT_TRUE(frame->m_barHorz.IsWindowVisible());
    ASSERT_TRUE(frame->m_barVert.IsWindowVisible());
    CRect v, h, clip;
    frame->m_barVert.GetWindowRect(&v);
    frame->m_barHorz.GetWindowRect(&h);
    frame->m_wndLimit.GetWindowRect(&clip);
    frame->ScreenToClient(&v);
    frame->ScreenToClient(&h);
    frame->ScreenToClient(&clip);
    const int left = c.exStyle ? 0 : 198 - kT;
    EXPECT_EQ(CRect(left, 0, left + kT, 198 - kT), v);
    EXPECT_EQ(CRect(c.exStyle ? kT : 0, 198 - kT, c.exStyle ? 198 : 198 - kT, 198), h);
    EXPECT_EQ(CRect(c.exStyle ? kT : 0, 0, c.exStyle ? 198 : 198 - kT, 198 - kT), clip);
    EXPECT_EQ(Square(8, c.cornerRow), Px(*frame, left + 3, 198 - 3));
    EXPECT_EQ(Square(4, 0), Px(frame->m_barHorz, 3, 3));  // left arrow
    // The list's text starts right of the bar.
    CRect lc;
    ::GetClientRect(list, &lc);
    ::MapWindowPoints(list, frame->m_hWnd, (POINT*)&lc, 2);
    EXPECT_EQ(c.exStyle ? kT : 0, lc.left);
    ::DestroyWindow(list);
    PlatformTest_RunUntilIdle();
  }
}

TEST_F(SkinScrollTest, TheBarFollowsTheWheelAndTheKeys) {
  CSkinScrollBarFrame* frame = MakeList(100);
  ::SetFocus(list);
  CRect r;
  ::GetWindowRect(list, &r);
  PlatformTest_MouseWheel(r.left + 20, r.top + 20, -120);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(3, Top());
  EXPECT_EQ(3, frame->m_barVert.GetState().nPos);
  PlatformTest_Key(VK_END, TRUE);
  PlatformTest_Key(VK_END, FALSE);
  PlatformTest_RunUntilIdle();
  PlatformTest_AdvanceAndRun(500);  // the frame's timer catches what the erase did not
  EXPECT_GT(Top(), 3);
  EXPECT_EQ(Top(), frame->m_barVert.GetState().nPos);
  // A thumb painted where the position says.
  CRect thumb = frame->m_barVert.GetPartRect(SB_THUMBTRACK);
  EXPECT_EQ(Square(2, 0), Px(frame->m_barVert, 5, thumb.CenterPoint().y));
  EXPECT_EQ(Square(3, 0), Px(frame->m_barVert, 5, thumb.top - 1));
}

TEST_F(SkinScrollTest, ABarWithMoreThanItsRangeInThePageIsDisabled) {
  CSkinScrollBarFrame* frame = MakeList(3, LBS_DISABLENOSCROLL);
  ASSERT_TRUE(frame->m_barVert.IsWindowVisible());
  EXPECT_FALSE(frame->m_barVert.IsWindowEnabled());
  for (int i = 0; i < 40; ++i) ::SendMessage(list, LB_ADDSTRING, 0, (LPARAM) "more");
  ::InvalidateRect(list, NULL, TRUE);
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(frame->m_barVert.IsWindowEnabled());
}

// A bar shorter than two arrows shows two arrows of half its length each.
TEST_F(SkinScrollTest, AShortBarIsTwoHalfArrows) {
  HWND h = ChildControl(parent, "ListBox", WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT, CRect(10, 10, 210, 32), 804);
  for (int i = 0; i < 20; ++i) ::SendMessage(h, LB_ADDSTRING, 0, (LPARAM) "row");
  CSkinScrollBarFrame* frame = AttachSkinScrollBars(CWnd::FromHandle(h), skin);
  ASSERT_NE(nullptr, frame);
  PlatformTest_RunUntilIdle();
  CSkinScrollBar& bar = frame->m_barVert;
  EXPECT_EQ(CRect(0, 0, kT, 10), bar.GetPartRect(SB_LINEUP));
  EXPECT_EQ(CRect(0, 10, kT, 20), bar.GetPartRect(SB_LINEDOWN));
  EXPECT_TRUE(bar.GetPartRect(SB_THUMBTRACK).IsRectEmpty());
  EXPECT_EQ(Square(0, 0), Px(bar, 5, 0));
  EXPECT_EQ(Square(0, 0), Px(bar, 5, 9));
  EXPECT_EQ(Square(1, 0), Px(bar, 5, 10));
  EXPECT_EQ(Square(1, 0), Px(bar, 5, 19));
}

TEST_F(SkinScrollTest, TheFrameIsShownHiddenAndMovedForTheControl) {
  CSkinScrollBarFrame* frame = MakeList(100);
  CWnd* control = CWnd::FromHandle(list);
  ShowSkinScrollFrame(control, SW_HIDE);
  EXPECT_FALSE(frame->IsWindowVisible());
  ShowSkinScrollFrame(control, SW_SHOW);
  EXPECT_TRUE(frame->IsWindowVisible());
  EXPECT_EQ(0, MoveSkinScrollFrame(control, 1, 1, 30, 40));
  EXPECT_EQ(0, MoveSkinScrollFrame(control, -1, -1, 30, 40));
  PlatformTest_RunUntilIdle();
  CRect fr, c;
  frame->GetWindowRect(&fr);
  EXPECT_EQ(CRect(30, 40, 230, 240), fr);
  ::GetClientRect(list, &c);
  EXPECT_EQ(CSize(198 - kT, 198), c.Size());
  EXPECT_EQ(0, MoveSkinScrollFrame(CWnd::FromHandle(parent.m_hWnd), 1, 1, 0, 0));  // no frame: nothing
  EXPECT_EQ(0, ShowSkinScrollFrame(CWnd::FromHandle(parent.m_hWnd), SW_HIDE));
  EXPECT_TRUE(parent.IsWindowVisible());
}

TEST_F(SkinScrollTest, DestroyingTheControlTakesTheFrameWithIt) {
  CSkinScrollBarFrame* frame = MakeList(100);
  HWND f = frame->m_hWnd, bar = frame->m_barVert.m_hWnd;
  ::DestroyWindow(list);
  PlatformTest_RunUntilIdle();
  EXPECT_FALSE(::IsWindow(f));
  EXPECT_FALSE(::IsWindow(bar));
  EXPECT_EQ(nullptr, ::GetDlgItem(parent.m_hWnd, 800));

  // Destroyed with its parent, in the middle of a drag.
  frame = MakeList(100);
  CPoint grab = On(frame->m_barVert, SB_THUMBTRACK);
  PlatformTest_MouseDown(grab.x, grab.y);
  PlatformTest_MouseMove(grab.x, grab.y + 20);
  PlatformTest_RunUntilIdle();
  parent.DestroyWindow();
  PlatformTest_MouseUp(grab.x, grab.y + 20);
  PlatformTest_AdvanceAndRun(1000);
  EXPECT_FALSE(::IsWindow(list));
}

TEST_F(SkinScrollTest, ATreeGetsItsBarsToo) {
  ::InitCommonControls();
  HWND tree = ChildControl(parent, WC_TREEVIEW, WS_BORDER | TVS_HASLINES, CRect(220, 10, 420, 110), 803);
  for (int i = 0; i < 30; ++i) {
    TVINSERTSTRUCT ins = {};
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    std::string text = "node " + std::to_string(i);
    ins.item.pszText = (LPSTR)text.c_str();
    ::SendMessage(tree, TVM_INSERTITEM, 0, (LPARAM)&ins);
  }
  CSkinScrollBarFrame* frame = AttachSkinScrollBars(CWnd::FromHandle(tree), skin);
  ASSERT_NE(nullptr, frame);
  PlatformTest_RunUntilIdle();
  ASSERT_TRUE(frame->m_barVert.IsWindowVisible());
  CPoint down = On(frame->m_barVert, SB_LINEDOWN);
  PlatformTest_Click(down.x, down.y);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(1, ::GetScrollPos(tree, SB_VERT));
  EXPECT_EQ(1, frame->m_barVert.GetState().nPos);
}

}  // namespace
