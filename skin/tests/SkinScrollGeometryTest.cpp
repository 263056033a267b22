// Scroll-bar geometry as tables: bar length, part size and scroll state to
// the parts' places, hit tests and drag positions.
#include <climits>

#include "SkinScrollBar.h"
#include "gtest/gtest.h"

namespace {

SCROLLINFO Info(int nMin, int nMax, UINT nPage, int nPos, int nTrackPos = -1) {
  SCROLLINFO si = {sizeof si, SIF_ALL, nMin, nMax, nPage, nPos, nTrackPos};
  return si;
}

TEST(SkinScrollGeometry, PartsAlongTheBar) {
  struct Case {
    const char* what;
    int length, t;
    SCROLLINFO si;
    int arrow, thumb, thumbAt;  // as painted
  } cases[] = {
      {"at the top", 200, 16, Info(0, 99, 10, 0), 16, 16, 16},
      {"at the bottom", 200, 16, Info(0, 99, 10, 90), 16, 16, 168},
      {"half way", 200, 16, Info(0, 99, 10, 45), 16, 16, 92},
      {"dragged half way", 200, 16, Info(0, 99, 10, 0, 45), 16, 16, 92},
      {"a thumb never under 6 pixels", 200, 16, Info(0, 9999, 1, 5000), 16, 6, 97},
      {"a track under 6 pixels has no thumb", 37, 16, Info(0, 99, 10, 0), 16, 0, 16},
      {"two arrows of half the bar", 20, 16, Info(0, 99, 10, 50), 10, 0, 10},
      {"an odd bar shorter than two arrows", 21, 16, Info(0, 99, 10, 50), 10, 0, 10},
      {"a page larger than the range", 200, 16, Info(0, 5, 20, 0), 16, 0, 100},
      {"a page as large as the range", 200, 16, Info(0, 9, 10, 0), 16, 0, 100},
      {"an empty range", 200, 16, Info(0, -1, 0, 0), 16, 0, 100},
      {"a range below its start", 200, 16, Info(10, 0, 0, 0), 16, 0, 100},
      {"a range from 100, at its start", 200, 16, Info(100, 199, 10, 100), 16, 16, 16},
      {"a range from 100, at its end", 200, 16, Info(100, 199, 10, 190), 16, 16, 168},
      {"a negative range", 200, 16, Info(-50, 49, 10, -5), 16, 16, 92},
      {"a position past the end is held", 200, 16, Info(0, 99, 10, 500), 16, 16, 168},
      {"a position before the start is held", 200, 16, Info(0, 99, 10, -30), 16, 16, 16},
      {"the whole int range", 200, 16, Info(INT_MIN, INT_MAX, 0x80000000u, INT_MIN), 16, 84, 16},
      {"the whole int range at its end", 200, 16, Info(INT_MIN, INT_MAX, 0x80000000u, INT_MAX), 16, 84, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SkinScrollLayout l = LayoutSkinScroll(c.length, c.t, c.si, true);
    EXPECT_EQ(c.arrow, l.arrow);
    EXPECT_EQ(c.thumb, l.thumb);
    EXPECT_EQ(c.thumbAt, l.thumbAt);
    // The parts tile the bar in order.
    int at = 0;
    for (int part : {SB_LINEUP, SB_PAGEUP, SB_THUMBTRACK, SB_PAGEDOWN, SB_LINEDOWN}) {
      int from = 0, to = 0;
      SkinScrollPartSpan(part, c.length, c.t, c.si, &from, &to);
      EXPECT_EQ(at, from) << "part " << part;
      EXPECT_LE(from, to) << "part " << part;
      at = to;
    }
    EXPECT_EQ(c.length, at);
  }
}

TEST(SkinScrollGeometry, HitTestsFindThePartUnderACoordinate) {
  struct Case {
    const char* what;
    int length;
    SCROLLINFO si;
    int coord, part;
  } cases[] = {
      {"before the bar", 200, Info(0, 99, 10, 45), -1, -1},
      {"first arrow", 200, Info(0, 99, 10, 45), 0, SB_LINEUP},
      {"end of the first arrow", 200, Info(0, 99, 10, 45), 15, SB_LINEUP},
      {"track before the thumb", 200, Info(0, 99, 10, 45), 91, SB_PAGEUP},
      {"thumb start", 200, Info(0, 99, 10, 45), 92, SB_THUMBTRACK},
      {"thumb end", 200, Info(0, 99, 10, 45), 107, SB_THUMBTRACK},
      {"track after the thumb", 200, Info(0, 99, 10, 45), 108, SB_PAGEDOWN},
      {"second arrow", 200, Info(0, 99, 10, 45), 184, SB_LINEDOWN},
      {"past the bar", 200, Info(0, 99, 10, 45), 500, SB_LINEDOWN},
      {"no track: the halves are the arrows", 20, Info(0, 99, 10, 45), 9, SB_LINEUP},
      {"no track, second half", 20, Info(0, 99, 10, 45), 10, SB_LINEDOWN},
      {"nothing to scroll keeps a thumb for the hit test", 200, Info(0, 9, 10, 0), 100, SB_THUMBTRACK},
      {"a page larger than the range: the thumb fills the track", 200, Info(0, 5, 20, 0), 16, SB_THUMBTRACK},
      {"an empty range has no thumb", 200, Info(0, -1, 0, 0), 99, SB_PAGEUP},
      {"an empty range, after the middle", 200, Info(0, -1, 0, 0), 100, SB_PAGEDOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.part, HitTestSkinScroll(c.coord, c.length, 16, c.si));
  }
}

TEST(SkinScrollGeometry, DragsMoveByTheirShareOfTheFreeTrack) {
  struct Case {
    const char* what;
    SCROLLINFO si;
    int start, delta, pos;
  } cases[] = {
      {"half the free track", Info(0, 99, 10, 0), 0, 76, 45},
      {"one pixel", Info(0, 99, 10, 0), 0, 1, 0},
      {"two pixels", Info(0, 99, 10, 0), 0, 2, 1},
      {"back from the middle", Info(0, 99, 10, 45), 45, -76, 0},
      {"held at the end", Info(0, 99, 10, 0), 0, 1000, 90},
      {"held at the start", Info(0, 99, 10, 30), 30, -1000, 0},
      {"a range from 100", Info(100, 199, 10, 100), 100, 76, 145},
      {"a range from 100, held at its end", Info(100, 199, 10, 100), 100, 1000, 190},
      {"a page larger than the range", Info(0, 5, 20, 0), 0, 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.pos, SkinScrollDragPos(200, 16, c.si, c.start, c.delta));
  }
}

TEST(SkinScrollGeometry, TheTopPositionLeavesThePage) {
  EXPECT_EQ(90, SkinScrollTopPos(Info(0, 99, 10, 0)));
  EXPECT_EQ(99, SkinScrollTopPos(Info(0, 99, 1, 0)));
  EXPECT_EQ(99, SkinScrollTopPos(Info(0, 99, 0, 0)));
  EXPECT_EQ(0, SkinScrollTopPos(Info(0, 5, 20, 0)));
  EXPECT_EQ(190, SkinScrollTopPos(Info(100, 199, 10, 0)));
}

}  // namespace
