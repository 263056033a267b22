// The play viewer with fake players: the layout modes' rectangles, the
// window assignment, split, hide and single video driven by the recorded
// layout state, the routing of records, and the panes' faces.
#include "FakePlayers.h"
#include "PlayViewer.h"
#include "ReelResources.h"
#include "PlayerGlobals.h"
#include "SkinPicture.h"
#include "DlgPlayVideo.h"

#include "platform_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// A 60-byte layout record as the recording client writes it.
struct Rec {
  BYTE b[60] = {};
  Rec() { Ref(800, 600); }
  Rec& Word(int off, WORD v) {
    b[off] = BYTE(v);
    b[off + 1] = BYTE(v >> 8);
    return *this;
  }
  Rec& Mode(int m) { return b[0] = BYTE(m), *this; }
  Rec& Content(int c) { return b[2] = BYTE(c), *this; }
  Rec& Alone(int a) { return b[8] = BYTE(a), *this; }
  Rec& Split(WORD pos, WORD base) { return Word(12, pos).Word(10, base); }
  Rec& Id(int window, WORD id) { return Word(14 + 2 * window, id); }
  Rec& Single(WORD id) { return Word(48, id); }
  Rec& Ref(WORD w, WORD h) { return Word(50, w).Word(52, h); }
  Rec& Hidden(DWORD v) { return memcpy(b + 56, &v, 4), *this; }
};

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    SetReelPlayerFactory(&kFakePlayers);
    m_host =
        ::CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 1100, 700, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(m_viewer.Create(IDD_PLAY_VIEWER, CWnd::FromHandle(m_host)));
    m_viewer.ShowWindow(SW_SHOW);
    Size(800, 600);
    m_viewer.CreatePlayers(0);
    Log().Take();
  }
  void TearDown() override {
    m_viewer.DestroyWindow();
    ::DestroyWindow(m_host);
    SetReelPlayerFactory(nullptr);
  }
  void Size(int w, int h) { m_viewer.MoveWindow(0, 0, w, h); }
  void Apply(const Rec& r) { m_viewer.HandleSyncWinLayout(r.b, 60); }
  CRect Place(CWnd* w) { return m_viewer.PlaceOf(w); }
  // The position of the window showing id (-1: none).
  int WindowOf(WORD id) {
    for (int i = 0; i < CPlayViewer::kWindows; ++i)
      if (m_viewer.VideoWnd(i)->GetVideoId() == id) return i;
    return -1;
  }

  HWND m_host = nullptr;
  CPlayViewer m_viewer;
};

struct ModeCase {
  int mode;
  CRect main;
  std::vector<CRect> small;
};

// Presentation area 800 x 600 from (0, 0).
const ModeCase kModes[] = {
    {0, {0, 0, 800, 600}, {}},
    {1, {0, 0, 400, 300}, {{400, 0, 800, 300}, {0, 300, 400, 600}, {400, 300, 800, 600}}},
    {2, {0, 0, 600, 600}, {{600, 0, 800, 150}, {600, 150, 800, 300}, {600, 300, 800, 450}, {600, 450, 800, 600}}},
    {3,
     {0, 0, 532, 400},
     {{532, 0, 798, 200}, {532, 200, 798, 400}, {532, 400, 798, 600}, {266, 400, 532, 600}, {0, 400, 266, 600}}},
    {4,
     {0, 0, 600, 450},
     {{600, 0, 800, 150},
      {600, 150, 800, 300},
      {600, 300, 800, 450},
      {600, 450, 800, 600},
      {400, 450, 600, 600},
      {200, 450, 400, 600},
      {0, 450, 200, 600}}},
    {5,
     {0, 150, 400, 450},
     {{400, 150, 800, 450},
      {0, 0, 200, 150},
      {200, 0, 400, 150},
      {400, 0, 600, 150},
      {600, 0, 800, 150},
      {0, 450, 200, 600},
      {200, 450, 400, 600},
      {400, 450, 600, 600},
      {600, 450, 800, 600}}},
    {6,
     {200, 150, 600, 450},
     {{0, 0, 200, 150},
      {200, 0, 400, 150},
      {400, 0, 600, 150},
      {600, 0, 800, 150},
      {0, 150, 200, 300},
      {0, 300, 200, 450},
      {600, 150, 800, 300},
      {600, 300, 800, 450},
      {0, 450, 200, 600},
      {200, 450, 400, 600},
      {400, 450, 600, 600},
      {600, 450, 800, 600}}},
    {7, {0, 0, 600, 600}, {{600, 0, 800, 150}, {600, 150, 800, 300}, {600, 300, 800, 450}, {600, 450, 800, 600}}},
    {8,
     {0, 0, 266, 200},
     {{266, 0, 532, 200},
      {532, 0, 798, 200},
      {0, 200, 266, 400},
      {266, 200, 532, 400},
      {532, 200, 798, 400},
      {0, 400, 266, 600},
      {266, 400, 532, 600},
      {532, 400, 798, 600}}},
    {10, {0, 0, 532, 600}, {{532, 0, 798, 200}, {532, 200, 798, 400}, {532, 400, 798, 600}}},
};

TEST_F(ViewerTest, EveryModesRectanglesAtTwoSizes) {
  // 1024 x 600 keeps the presenter's 4:3 with 112-pixel margins left and right.
  for (int width : {800, 1024}) {
    Size(width, 600);
    const int mx = (width - 800) / 2;
    for (const ModeCase& c : kModes) {
      SCOPED_TRACE("mode " + std::to_string(c.mode) + " at width " + std::to_string(width));
      Apply(Rec().Mode(c.mode).Content(16));
      EXPECT_EQ(mx, m_viewer.MarginX());
      EXPECT_EQ(0, m_viewer.MarginY());
      CRect main = c.main;
      main.OffsetRect(mx, 0);
      EXPECT_EQ(main, m_viewer.Rect(4));
      EXPECT_EQ(main, m_viewer.Rect(3)) << "the screen picture takes the main area";
      for (int i = 0; i < 16; ++i) {
        CRect want = size_t(i) < c.small.size() ? c.small[size_t(i)] : CRect(0, 0, 0, 0);
        if (!want.IsRectEmpty()) want.OffsetRect(mx, 0);
        EXPECT_EQ(want, m_viewer.Rect(5 + i)) << "small window " << i;
        // Windows 0..15 take the small places; those without one are gone.
        EXPECT_EQ(want.IsRectEmpty() ? CRect(0, 0, 0, 0) : want, Place(m_viewer.VideoWnd(i))) << i;
      }
    }
  }
  // Mode 9: fifteen small windows, the last at the bottom right.
  Size(800, 600);
  Apply(Rec().Mode(9).Content(16));
  EXPECT_EQ(CRect(0, 0, 200, 150), m_viewer.Rect(4));
  EXPECT_EQ(CRect(600, 450, 800, 600), m_viewer.Rect(19));
  EXPECT_TRUE(m_viewer.Rect(20).IsRectEmpty());
}

TEST_F(ViewerTest, ContentTakesTheMainAreaAloneOrAboveTheScreenPicture) {
  // Video window 0 alone in the main area; the others take the small places.
  Apply(Rec().Mode(1).Content(2).Alone(1));
  EXPECT_EQ(CRect(0, 0, 400, 300), Place(m_viewer.VideoWnd(0)));
  EXPECT_EQ(CRect(400, 0, 800, 300), Place(m_viewer.VideoWnd(1)));
  EXPECT_TRUE(m_viewer.Rect(3).IsRectEmpty());
  // The media window over the top three quarters, the screen from 2 pixels lower.
  Apply(Rec().Mode(0).Content(8).Alone(0));
  EXPECT_EQ(CRect(0, 0, 800, 450), Place(m_viewer.MediaWnd()));
  EXPECT_EQ(CRect(0, 452, 800, 600), m_viewer.Rect(3));
  EXPECT_GT(Log().Count("adjust"), 0) << "the stream playback follows its window";
  // Mode 10 keeps a third for the screen.
  Apply(Rec().Mode(10).Content(8).Alone(0));
  EXPECT_EQ(CRect(0, 0, 532, 400), Place(m_viewer.MediaWnd()));
  // Any other content: the media window goes away.
  Apply(Rec().Mode(10).Content(16).Alone(0));
  EXPECT_EQ(CRect(0, 0, 0, 0), Place(m_viewer.MediaWnd()));
}

// The screen player draws in the screen window and takes every area the
// screen picture gets: the main area, the part below the content, none.
TEST_F(ViewerTest, TheScreenPlayerFollowsTheScreenPicture) {
  ASSERT_NE(nullptr, m_viewer.ScreenPlay());
  EXPECT_EQ(m_viewer.ScreenWnd()->m_hWnd, Log().screenWindow);
  auto lastPlace = [&] {
    PlayerCall last{"", -1, -1};
    for (const auto& c : Log().Take())
      if (c.what == "screen-place") last = c;
    return CSize(last.value, last.len);
  };
  const struct {
    const char* what;
    Rec rec;
    CRect screen;
  } rows[] = {
      {"screen content: the main area", Rec().Mode(1).Content(16), {0, 0, 400, 300}},
      {"media above the screen", Rec().Mode(0).Content(8).Alone(0), {0, 452, 800, 600}},
      {"video alone", Rec().Mode(0).Content(2).Alone(1), {0, 0, 0, 0}},
      {"videos hidden, screen content", Rec().Mode(1).Content(16).Hidden(1), {0, 0, 400, 300}},
      {"videos hidden, media content", Rec().Mode(0).Content(8).Alone(0).Hidden(1), {0, 0, 0, 0}},
      {"single video", Rec().Mode(1).Content(16).Single(11), {0, 0, 0, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Apply(Rec().Mode(3).Content(2).Alone(1));  // a different layout first
    Log().Take();
    Apply(row.rec);
    EXPECT_EQ(row.screen, Place(m_viewer.ScreenWnd()));
    EXPECT_EQ(row.screen.Size(), lastPlace());
  }
  // A stop destroys the screen player after stopping it; its records are dropped then.
  m_viewer.DestroyPlayers();
  EXPECT_EQ(1, Log().Count("screen-stop"));
  EXPECT_EQ(0, Log().liveScreens);
  BYTE d[4] = {1};
  m_viewer.WriteStream(5, 1, d, 4);
  EXPECT_EQ(0, Log().Count("screen"));
}

TEST_F(ViewerTest, WindowAssignmentSwapsWindowsWithoutRestartingVideos) {
  Apply(Rec().Mode(9).Content(16).Id(0, 11).Id(3, 13).Id(5, 15));
  std::vector<PlayerCall> calls = Log().Take();
  int starts = 0;
  for (const auto& c : calls) starts += c.what == "start";
  EXPECT_EQ(3, starts);
  ASSERT_EQ(3, WindowOf(13));
  CDlgPlayVideo* moved = m_viewer.VideoWnd(3);
  CDlgPlayVideo* other = m_viewer.VideoWnd(7);
  const CRect at3 = Place(moved), at7 = Place(other);
  // Video 13 moves from window 3 to window 7: the two windows swap.
  Apply(Rec().Mode(9).Content(16).Id(0, 11).Id(7, 13).Id(5, 15));
  EXPECT_EQ(0, Log().Count("stop"));
  EXPECT_EQ(0, Log().Count("start"));
  EXPECT_EQ(moved, m_viewer.VideoWnd(7));
  EXPECT_EQ(other, m_viewer.VideoWnd(3));
  EXPECT_EQ(7, moved->GetIndex());
  EXPECT_EQ(at7, Place(moved));
  EXPECT_EQ(at3, Place(other));
  // A video no longer in the table stops; a new one starts.
  Log().Take();
  Apply(Rec().Mode(9).Content(16).Id(0, 11).Id(7, 13).Id(5, 16));
  calls = Log().Take();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ("stop", calls[0].what);
  EXPECT_EQ(15, calls[0].value);
  EXPECT_EQ("start", calls[1].what);
  EXPECT_EQ(16, calls[1].value);
  EXPECT_EQ(5, WindowOf(16));
}

TEST_F(ViewerTest, ShortLongAndRepeatedRecordsChangeNothing) {
  const Rec r = Rec().Mode(1).Content(2).Id(1, 21);
  Apply(r);
  Log().Take();
  PLAY_LAYOUT_STATE before = m_viewer.Layout();
  const CRect place = Place(m_viewer.VideoWnd(1));
  const Rec other = Rec().Mode(4).Content(16).Id(1, 22);
  BYTE longer[61] = {};
  memcpy(longer, other.b, 60);
  m_viewer.HandleSyncWinLayout(other.b, 59);
  m_viewer.HandleSyncWinLayout(longer, 61);
  Apply(r);
  EXPECT_EQ(0, memcmp(&before, &m_viewer.Layout(), 60));
  EXPECT_EQ(place, Place(m_viewer.VideoWnd(1)));
  EXPECT_TRUE(Log().Take().empty());
}

TEST_F(ViewerTest, HiddenValueAloneHidesTheVideos) {
  const Rec r = Rec().Mode(1).Content(16).Id(0, 31).Id(1, 32);
  Apply(r);
  ASSERT_FALSE(Place(m_viewer.VideoWnd(0)).IsRectEmpty());
  Rec hidden = r;
  hidden.Hidden(1);
  Apply(hidden);
  for (int i = 0; i < CPlayViewer::kWindows; ++i) EXPECT_EQ(CRect(0, 0, 0, 0), Place(m_viewer.VideoWnd(i))) << i;
  // They come back with the next layout.
  Apply(Rec().Mode(2).Content(16).Id(0, 31).Id(1, 32));
  EXPECT_FALSE(Place(m_viewer.VideoWnd(0)).IsRectEmpty());
}

TEST_F(ViewerTest, SingleVideoFillsThePresentationArea) {
  Size(1024, 600);
  Apply(Rec().Mode(4).Content(16).Id(0, 41).Id(2, 42));
  Apply(Rec().Mode(4).Content(16).Id(0, 41).Id(2, 42).Single(42));
  const int w = WindowOf(42);
  ASSERT_GE(w, 0);
  EXPECT_EQ(CRect(112, 0, 912, 600), Place(m_viewer.VideoWnd(w)));
  for (int i = 0; i < CPlayViewer::kWindows; ++i)
    if (i != w) {
      EXPECT_EQ(CRect(0, 0, 0, 0), Place(m_viewer.VideoWnd(i))) << i;
    }
  // Off again: the mode's layout comes back.
  Apply(Rec().Mode(4).Content(16).Id(0, 41).Id(2, 42));
  EXPECT_EQ(m_viewer.Rect(5), Place(m_viewer.VideoWnd(0)));
}

TEST_F(ViewerTest, SplitMovesTheContentsBottomEdge) {
  Apply(Rec().Mode(0).Content(2).Alone(0));
  EXPECT_EQ(CRect(0, 0, 800, 450), Place(m_viewer.VideoWnd(0)));
  // Position 384 of 768: the content ends at half the view's height.
  Apply(Rec().Mode(0).Content(2).Alone(0).Split(384, 768));
  EXPECT_EQ(CRect(0, 0, 800, 299), Place(m_viewer.VideoWnd(0)));
  EXPECT_EQ(300, m_viewer.Rect(3).top);
  // Base 0 counts as 768; with the content alone nothing moves.
  Apply(Rec().Mode(0).Content(2).Alone(0).Split(192, 0));
  EXPECT_EQ(CRect(0, 0, 800, 149), Place(m_viewer.VideoWnd(0)));
  Apply(Rec().Mode(0).Content(2).Alone(1).Split(600, 768));
  EXPECT_EQ(CRect(0, 0, 800, 600), Place(m_viewer.VideoWnd(0)));
}

TEST_F(ViewerTest, RecordsReachTheirPlayerAndMuteDropsSoundOnly) {
  BYTE d[8] = {7, 0, 0, 0};
  m_viewer.WriteStream(2, 1, d, 8);
  m_viewer.WriteStream(3, 1, d, 8);
  m_viewer.WriteStream(7, 1, d, 8);
  m_viewer.WriteStream(7, 0, d, 8);
  m_viewer.WriteStream(5, 1, d, 8);
  m_viewer.WriteStream(9, 1, d, 8);  // not a stream of the viewer
  m_viewer.SetMute(TRUE);
  m_viewer.WriteStream(2, 1, d, 8);
  m_viewer.WriteStream(3, 1, d, 8);
  m_viewer.WriteStream(5, 0, d, 8);
  std::vector<std::string> got;
  for (const auto& c : Log().Take()) got.push_back(c.what);
  EXPECT_EQ((std::vector<std::string>{"audio", "video", "media-header", "media", "screen", "video", "screen"}), got);
  // A command record waits in the pool for the user-interface thread.
  const Rec r = Rec().Mode(1).Content(16);
  m_viewer.WriteStream(6, 1, r.b, 60);
  EXPECT_EQ(0, m_viewer.Layout().bytes[0]);
  m_viewer.DrainCommands();
  EXPECT_EQ(1, m_viewer.Layout().bytes[0]);
}

// The play thread waiting for a free command buffer lets go when the pool stops.
TEST_F(ViewerTest, StoppedPoolReleasesAWaitingWriter) {
  const Rec r = Rec().Mode(1);
  for (int i = 0; i < CPlayViewer::kCommandBuffers; ++i) m_viewer.WriteStream(6, 1, r.b, 60);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    m_viewer.WriteStream(6, 1, r.b, 60);
    done = true;
  });
  m_viewer.StopCommandPool();
  writer.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(CPlayViewer::kCommandBuffers, m_viewer.CommandCount());
  m_viewer.ResetCommandPool();
  m_viewer.DrainCommands();
}

TEST_F(ViewerTest, VideoWindowFacesAndKeys) {
  CDlgPlayVideo* w = m_viewer.VideoWnd(0);
  m_viewer.MoveWindow(0, 0, 800, 600);
  Apply(Rec().Mode(0).Content(2).Alone(1).Id(0, 51));
  ASSERT_EQ(51, w->GetVideoId());
  PlatformTest_RunUntilIdle();
  // Waiting: black with the text in white.
  CRect rc;
  w->GetClientRect(&rc);
  EXPECT_EQ(RGB(0, 0, 0), PlatformTest_ClientPixel(w->m_hWnd, 2, 2));
  int white = 0;
  for (int y = rc.Height() / 2 - 8; y < rc.Height() / 2 + 8; ++y)
    for (int x = rc.Width() / 4; x < rc.Width() * 3 / 4; ++x) {
      COLORREF c = PlatformTest_ClientPixel(w->m_hWnd, x, y);
      white += GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 200;
    }
  EXPECT_GT(white, 0) << "the waiting text";
  // After the first frame: grey 229.
  w->PostMessage(WM_PLAY_FIRSTFRAME, 0, 0);
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(w->HasFirstFrame());
  EXPECT_EQ(RGB(229, 229, 229), PlatformTest_ClientPixel(w->m_hWnd, 2, 2));
  EXPECT_EQ(RGB(229, 229, 229), PlatformTest_ClientPixel(w->m_hWnd, rc.Width() / 2, rc.Height() / 2));
  // Enter and Escape are swallowed.
  MSG key = {w->m_hWnd, WM_KEYDOWN, VK_RETURN, 0};
  EXPECT_TRUE(static_cast<CWnd*>(w)->PreTranslateMessage(&key));
  key.wParam = VK_ESCAPE;
  EXPECT_TRUE(static_cast<CWnd*>(w)->PreTranslateMessage(&key));
}

// An empty video window shows the player's background picture: its camera
// outline stays whole when the picture shrinks into the small windows, at
// two view sizes (every edge of the outline's box has its line).
TEST_F(ViewerTest, EmptyWindowsShowTheWholeCameraOutline) {
  CSkinPicture background;
  ASSERT_TRUE(background.Load(VELMORA_BIN_DIR "/skins/ZelPLAYER/ZelPlayerBk.jpg"));
  SetPlayerBackground(&background);
  auto ink = [](COLORREF c) { return GetBValue(c) > 130 && GetBValue(c) > GetRValue(c) + 50; };
  for (const CSize view : {CSize(800, 600), CSize(1280, 720)}) {
    Size(view.cx, view.cy);
    Apply(Rec().Mode(6).Id(0, 51));
    PlatformTest_RunUntilIdle();
    for (int i = 1; i <= 12; ++i) {
      CDlgPlayVideo* w = m_viewer.VideoWnd(i);
      ASSERT_EQ(0, w->GetVideoId());
      CRect rc;
      w->GetClientRect(&rc);
      SCOPED_TRACE(testing::Message() << view.cx << "x" << view.cy << " window " << i << " " << rc.Width() << "x"
                                      << rc.Height());
      // The outline's box in the 640 x 480 picture, scaled to the window.
      const double sx = rc.Width() / 640.0, sy = rc.Height() / 480.0;
      const int left = int(220 * sx), right = int(379 * sx), top = int(192 * sy), bottom = int(287 * sy);
      auto near = [&](int x, int y, bool across) {
        for (int d = -2; d <= 2; ++d)
          if (ink(PlatformTest_ClientPixel(w->m_hWnd, across ? x + d : x, across ? y : y + d))) return true;
        return false;
      };
      int gaps = 0;
      for (int x = left + 2; x <= right - 2; ++x) gaps += !near(x, top, false) + !near(x, bottom, false);
      for (int y = top + 2; y <= bottom - 2; ++y) gaps += !near(left, y, true) + !near(right, y, true);
      EXPECT_EQ(0, gaps) << "pixels of the outline missing";
    }
  }
  SetPlayerBackground(nullptr);
}

TEST_F(ViewerTest, MediaPaneShowsItsPictureOnceTheStreamHasNoVideo) {
  CDlgMediaWnd* m = m_viewer.MediaWnd();
  m->SendMessage(WM_STREAM_NOTICE, 0x6001, 0);
  EXPECT_FALSE(m->IsShowingPicture());
  m->SendMessage(WM_STREAM_NOTICE, 0x6000, 0);
  EXPECT_TRUE(m->IsShowingPicture());
  m->SendMessage(WM_STREAM_NOTICE, 0x6001, 0);
  EXPECT_TRUE(m->IsShowingPicture()) << "on for the pane's life";
  MSG key = {m_viewer.ScreenWnd()->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0};
  EXPECT_TRUE(static_cast<CWnd*>(m_viewer.ScreenWnd())->PreTranslateMessage(&key));
}

}  // namespace
