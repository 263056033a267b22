// The second-screen window: monitor probing, borrowing, the layouts of modes
// 1, 3 and 4-6, giving back.
#include "DualScreen.h"

#include "RoomTestSupport.h"

#include <memory>
#include <vector>

using namespace roomtest;

namespace {

// A video window of the main window: a plain child with a media id.
class FakeVideo : public IVideoWindow {
 public:
  CWnd wnd;
  WORD id = 0;
  int index = 0;
  CWnd* GetWnd() override { return &wnd; }
  void SetIndex(int n) override { index = n; }
  int GetIndex() override { return index; }
  WORD GetMediaID() override { return id; }
  void SetMediaID(WORD w) override { id = w; }
  void SetRecvParam(DWORD) override {}
  void SetVideoView(IVideoRemote*) override {}
  void OnRecVideoDataMsg(const char*) override {}
  void ReopenVideo(avengine::IMediaControl*) override {}
  void StopLocalRecord() override {}
  void ResetFullScreen() override {}
  void PostFullScreen(BOOL) override {}
};

const RECT kPrimary = {0, 0, 1280, 1024};
const RECT kSecond = {1280, 0, 2304, 768};

class DualScreenTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, NULL, NULL));
    host.mainDlg = &main;
    for (int i = 0; i < DUAL_VIDEO_WINDOWS; ++i) {
      videos[i] = std::make_unique<FakeVideo>();
      videos[i]->index = i;
      ASSERT_TRUE(videos[i]->wnd.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, 10 + i, 10, 40, 30,
                                          main.m_hWnd, NULL));
      array[i] = videos[i].get();
    }
    Monitors({kPrimary, kSecond});
  }
  void TearDown() override {
    if (dual) {
      dual->DestroyWindow();
      dual.reset();
    }
    for (auto& v : videos) v->wnd.DestroyWindow();
    main.DestroyWindow();
    const RECT one = kPrimary;
    PlatformTest_SetMonitors(&one, 1);
    RoomTest::TearDown();
  }
  void Monitors(const std::vector<RECT>& list) {
    PlatformTest_SetMonitors(list.data(), (int)list.size());
    if (dual) dual->DestroyWindow();
    dual = std::make_unique<CDlgDualScreen>();
    ASSERT_TRUE(dual->CreatePanel(nullptr));
  }
  // A window's place in its parent's client area.
  CRect Place(CWnd& w) {
    CRect rc;
    w.GetWindowRect(&rc);
    ::MapWindowPoints(NULL, ::GetParent(w.m_hWnd), (POINT*)&rc, 2);
    return rc;
  }
  CRect Client() {
    CRect rc;
    dual->GetClientRect(&rc);
    return rc;
  }
  CWnd main;
  std::unique_ptr<FakeVideo> videos[DUAL_VIDEO_WINDOWS];
  IVideoWindow* array[DUAL_VIDEO_WINDOWS] = {};
  std::unique_ptr<CDlgDualScreen> dual;
};

TEST_F(DualScreenTest, MonitorTable) {
  EXPECT_EQ(2, dual->GetMonitorCount());
  EXPECT_EQ(1280, dual->GetMonitorLeft(1));
  EXPECT_EQ(1024, dual->GetMonitorWidth(1));
  EXPECT_EQ(768, dual->GetMonitorHeight(1));
  EXPECT_EQ(0, dual->FindPrimaryMonitor());
  for (int n : {-1, 2, 5}) {
    EXPECT_EQ(-1, dual->GetMonitorLeft(n)) << n;
    EXPECT_EQ(-1, dual->GetMonitorTop(n)) << n;
    EXPECT_EQ(0, dual->GetMonitorWidth(n)) << n;
    EXPECT_EQ(0, dual->GetMonitorHeight(n)) << n;
  }
  // Twelve side by side along y = 0: ten are kept. A monitor below the line
  // and one after a gap are not found.
  std::vector<RECT> many;
  for (int i = 0; i < 12; ++i) many.push_back({i * 400, 0, i * 400 + 400, 300});
  Monitors(many);
  EXPECT_EQ(10, dual->GetMonitorCount());
  EXPECT_EQ(3600, dual->GetMonitorLeft(9));
  Monitors({kPrimary, {0, 1024, 800, 1624}, {1680, 0, 2480, 600}});
  EXPECT_EQ(1, dual->GetMonitorCount());
}

TEST_F(DualScreenTest, ModeOneFillsWithTheFirstVideoAndShrinksTheRest) {
  videos[3]->id = 12;
  videos[7]->id = 16;
  dual->ShowVideoLayout(array, 1);
  EXPECT_EQ(1, dual->GetMode());
  EXPECT_TRUE(dual->IsWindowVisible());
  CRect rc;
  dual->GetWindowRect(&rc);
  EXPECT_EQ(CRect(kSecond), rc);
  EXPECT_EQ(std::vector<std::string>{"SetTopMostTimer(1)"}, host.calls);
  for (int i = 0; i < DUAL_VIDEO_WINDOWS; ++i) {
    EXPECT_EQ(dual->m_hWnd, ::GetParent(videos[i]->wnd.m_hWnd)) << i;
    EXPECT_EQ(i == 3 ? Client() : CRect(0, 0, 1, 1), Place(videos[i]->wnd)) << i;
  }
  // No window with video: all shrink, nothing fills the area.
  videos[3]->id = videos[7]->id = 0;
  dual->LayoutVideos();
  for (auto& v : videos) EXPECT_EQ(CRect(0, 0, 1, 1), Place(v->wnd));

  dual->RestoreVideoWindows(TRUE);
  EXPECT_EQ(0, dual->GetMode());
  EXPECT_FALSE(dual->IsWindowVisible());
  EXPECT_EQ("SetTopMostTimer(0)", host.calls.back());
  for (auto& v : videos) EXPECT_EQ(main.m_hWnd, ::GetParent(v->wnd.m_hWnd));
}

TEST_F(DualScreenTest, ModeThreeGrid) {
  struct Case {
    const char* what;
    std::vector<int> withVideo;
    std::vector<std::pair<int, int>> cells;  // (window, cell), cell -1: the whole area
  };
  const Case cases[] = {
      {"two videos, two spares below", {2, 5}, {{2, 0}, {5, 1}, {0, 2}, {1, 3}}},
      {"one video fills", {4}, {{4, -1}}},
      {"four videos found early: no spare fits", {0, 1, 2, 3}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"three videos after spares", {6, 8, 9}, {{6, 0}, {8, 1}, {9, 2}, {0, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto& v : videos) v->id = 0, v->wnd.MoveWindow(10, 10, 40, 30);
    for (int i : c.withVideo) videos[i]->id = WORD(8 + 4 * i);
    dual->ShowVideoLayout(array, 3);
    CRect r = Client();
    int w2 = r.Width() / 2, h2 = r.Height() / 2;
    const CRect cell[4] = {{0, 0, w2, h2}, {w2, 0, 2 * w2, h2}, {0, h2, w2, 2 * h2}, {w2, h2, 2 * w2, 2 * h2}};
    for (int i = 0; i < DUAL_VIDEO_WINDOWS; ++i) {
      CRect want(0, 0, 1, 1);
      for (auto& [win, at] : c.cells)
        if (win == i) want = at < 0 ? r : cell[at];
      EXPECT_EQ(want, Place(videos[i]->wnd)) << i;
    }
    EXPECT_TRUE(videos[0]->wnd.IsWindowVisible());
  }
}

TEST_F(DualScreenTest, SingleWindowModesAndSwitching) {
  CWnd doc;
  ASSERT_TRUE(doc.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD, 5, 5, 50, 50, main.m_hWnd, NULL));
  EXPECT_TRUE(dual->ShowSingleWindow(&doc, 4));
  EXPECT_EQ(dual->m_hWnd, ::GetParent(doc.m_hWnd));
  EXPECT_EQ(Client(), Place(doc));
  EXPECT_TRUE(doc.IsWindowVisible());
  // 4 then 1: the document area goes back first.
  videos[0]->id = 8;
  dual->ShowVideoLayout(array, 1);
  EXPECT_EQ(main.m_hWnd, ::GetParent(doc.m_hWnd));
  EXPECT_EQ(1, dual->GetMode());
  // Mode 6 shows the application-sharing frame.
  host.calls.clear();
  EXPECT_TRUE(dual->ShowSingleWindow(&doc, 6));
  for (auto& v : videos) EXPECT_EQ(main.m_hWnd, ::GetParent(v->wnd.m_hWnd));
  EXPECT_EQ(std::vector<std::string>{"ShowAppShareFrame(5)"}, host.calls);
  // A mode out of range borrows nothing, after giving back.
  EXPECT_FALSE(dual->ShowSingleWindow(&doc, 2));
  EXPECT_FALSE(dual->ShowVideoLayoutEx(array, 4));
  EXPECT_EQ(0, dual->GetMode());
  EXPECT_EQ(main.m_hWnd, ::GetParent(doc.m_hWnd));
  for (auto& v : videos) EXPECT_EQ(main.m_hWnd, ::GetParent(v->wnd.m_hWnd));
  doc.DestroyWindow();
}

TEST_F(DualScreenTest, OneMonitorStillBorrowsButStaysHidden) {
  Monitors({kPrimary});
  EXPECT_EQ(1, dual->GetMonitorCount());
  EXPECT_FALSE(dual->ShowOnSecondMonitor(TRUE));
  CWnd doc;
  ASSERT_TRUE(doc.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD, 5, 5, 50, 50, main.m_hWnd, NULL));
  EXPECT_TRUE(dual->ShowSingleWindow(&doc, 5));
  EXPECT_EQ(5, dual->GetMode());
  EXPECT_EQ(dual->m_hWnd, ::GetParent(doc.m_hWnd));
  EXPECT_FALSE(dual->IsWindowVisible());
  EXPECT_TRUE(host.calls.empty());
  dual->RestoreVideoWindows(TRUE);
  EXPECT_EQ(main.m_hWnd, ::GetParent(doc.m_hWnd));
  doc.DestroyWindow();
}

}  // namespace
