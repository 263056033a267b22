// Bitmap scroll bars. The skin bitmap has 9 columns of t x t squares (t is
// its width / 9, also the bars' thickness) in three rows of states:
//   columns 0-3  vertical bar: up arrow, down arrow, thumb, track
//   columns 4-7  horizontal bar: left arrow, right arrow, thumb, track
//   column 8     the corner where both bars meet: row 0 with the vertical
//                bar on the right, row 1 with it on the left
//   rows         0 normal, 1 hover, 2 pressed
// A part's code is the SB_ code a press on it sends: SB_LINEUP (0) and
// SB_LINEDOWN (1) the arrows, SB_PAGEUP (2) and SB_PAGEDOWN (3) the track
// before and after the thumb, SB_THUMBTRACK (5) the thumb, -1 none.
//
// The geometry is a set of pure functions over the bar's length, t and its
// scroll state; CSkinScrollBar paints, hit-tests, drags and repeats with
// them. The bars live in a CSkinScrollBarFrame (SkinScrollBarFrame.h).
#pragma once

#include "afxwin.h"

// Where the parts of a bar lie along it: [0, arrow) first arrow, [arrow,
// thumbAt) track before, [thumbAt, thumbAt + thumb) thumb, then the track
// after up to length - arrow, then the second arrow.
struct SkinScrollLayout {
  int length;   // L
  int arrow;    // a: t, or L / 2 when no track is left
  int track;    // m = L - 2t, at least 0
  int thumb;    // r, 0: no thumb
  int thumbAt;  // thumb start
};

// The layout at position p = nTrackPos (when not -1) or nPos. Computed in
// 64 bits: the thumb is nPage / range of the track, at least 6 pixels,
// none when the track is under 6 pixels or the range is empty, never longer
// than the track; positions count from nMin and are held to the range.
// forPaint also leaves out the thumb when nothing can scroll (page at
// least the range), as painting does; hit testing keeps it.
SkinScrollLayout LayoutSkinScroll(int length, int t, const SCROLLINFO& si, bool forPaint);
// The part code at a coordinate along the bar (-1 for a negative one).
int HitTestSkinScroll(int coord, int length, int t, const SCROLLINFO& si);
// A part's span along the bar, painted layout: [from, to).
void SkinScrollPartSpan(int part, int length, int t, const SCROLLINFO& si, int* from, int* to);
// The position a drag of the thumb by delta pixels gives, from the
// position at the press, held to nMin .. nMax - nPage + 1.
int SkinScrollDragPos(int length, int t, const SCROLLINFO& si, int startPos, int delta);
// The highest position the bar can reach: nMax - (nPage - 1).
int SkinScrollTopPos(const SCROLLINFO& si);

class CSkinScrollBar : public CScrollBar {
 public:
  CSkinScrollBar();
  // The skin (not owned); the bar takes its part size as thickness.
  void SetBitmap(HBITMAP hBitmap);
  BOOL IsVertical() const { return (GetStyle() & SBS_VERT) != 0; }
  int HitTest(CPoint point) const;
  CRect GetPartRect(int nPart) const;
  CRect GetPartSource(int nPart, int nState) const;
  void DrawPart(int nPart, int nState);
  void DrawThumb(CDC* pDC, const CRect& rc, CDC* pMemDC, const CRect& src);
  void TileBitmap(CDC* pDC, const CRect& rc, CDC* pMemDC, const CRect& src);

  const SCROLLINFO& GetState() const { return m_si; }
  BOOL IsDragging() const { return m_bDragging; }
  int GetPressedPart() const { return m_nPressed; }
  int GetHoverPart() const { return m_nHover; }
  int GetPartSize() const { return m_nPart; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnMouseLeave();
  DECLARE_MESSAGE_MAP()

 private:
  int Along(CPoint point) const { return IsVertical() ? point.y : point.x; }
  CRect Across(int from, int to) const;
  void SendScroll(int nCode, int nPos = 0);
  // One part in a state through a window DC: arrows and the thumb.
  void DrawState(int nPart, int nState);
  void DrawTracksAndThumb(CDC* pDC, CDC* pMemDC, int nThumbState);
  void Tick();

  HBITMAP m_hBitmap = NULL;
  int m_nPart = 0;
  int m_nLength = 0;
  SCROLLINFO m_si;
  BOOL m_bDragging = FALSE;
  CPoint m_ptDrag;
  int m_nDragPos = 0;
  int m_nPressed = -1;
  BOOL m_bRepeating = FALSE;
  int m_nHover = -1;
  BOOL m_bPaused = FALSE;
  BOOL m_bLeaveTracking = FALSE;
};
