// A bitmap resource read as a strip of equal frames: side by side along x
// when the bitmap is at least as wide as high, stacked along y when it is
// narrower. Draws one frame 1:1, or the whole bitmap into a rectangle,
// copied or stretched. An optional working copy can be painted over by its
// owner and reset from the master bitmap. User-interface thread only.
//
//   CBitmapStrip thumb(IDB_SLIDER_THUMB, 7, 11, 0);  // three 7 x 11 frames
//   thumb.DrawFrame(&dc, 1, FALSE, NULL);            // frame 1 at (0, 0)
//
// A bitmap that cannot be loaded leaves a strip without frames that draws
// nothing.
#pragma once

#include "afxwin.h"

class CBitmapStrip {
 public:
  // A frame size of 0 means the bitmap's own width or height; nWorkingCopy 1
  // keeps a second copy that Draw then reads.
  CBitmapStrip(UINT nBitmapID, int nFrameWidth, int nFrameHeight, int nWorkingCopy);
  ~CBitmapStrip();
  CBitmapStrip(const CBitmapStrip&) = delete;
  CBitmapStrip& operator=(const CBitmapStrip&) = delete;

  // The whole bitmap stretched into the rectangle (stretch mode on), or the
  // rectangle copied 1:1 from the source point (off; width or height 0: the
  // bitmap's). bCenter places the bitmap in the middle of width x height.
  BOOL Draw(CDC* pDC, int x, int y, int nWidth, int nHeight, int xSrc, int ySrc, BOOL bStretch, BOOL bCenter);
  BOOL DrawRect(CDC* pDC, const RECT* pRect, int xSrc, int ySrc, BOOL bStretch, BOOL bCenter);
  // Frame nFrame copied to the origin (pOrigin, else (0, 0)), moved by the
  // frame's own offset in the strip when bOffset is set.
  BOOL DrawFrame(CDC* pDC, int nFrame, BOOL bOffset, const POINT* pOrigin);
  BOOL GetFrameRect(RECT* pRect, int nFrame, BOOL bNoOrigin, const POINT* pOrigin) const;
  BOOL PtInFrame(POINT pt, const POINT* pOrigin) const;
  void GetBitmapRect(RECT* pRect, const POINT* pOrigin) const;
  // The source's first frame into this strip's master bitmap at slot nFrame.
  BOOL CopyFrameFrom(CBitmapStrip* pSource, int nFrame);
  BOOL ResetWorkingCopy();

  void SetStretchMode(BOOL bStretch) { m_bStretch = bStretch; }
  BOOL GetStretchMode() const { return m_bStretch; }
  int GetFrameWidth() const { return m_nFrameWidth; }
  int GetFrameHeight() const { return m_nFrameHeight; }
  int GetFrameCount() const { return (int)m_nFrameCount; }
  int GetBitmapWidth() const { return m_bm.bmWidth; }
  int GetBitmapHeight() const { return m_bm.bmHeight; }
  BOOL IsVertical() const { return m_bVertical; }
  CDC* GetMemDC() { return &m_dcMaster; }

 private:
  POINT Origin(const POINT* pOrigin) const { return pOrigin ? *pOrigin : m_ptOrigin; }
  POINT FrameOffset(int nFrame) const;

  unsigned m_nFrameCount = 0;
  int m_nFrameWidth = 0;
  int m_nFrameHeight = 0;
  int m_nWorkingCopy = 0;
  BOOL m_bVertical = FALSE;
  POINT m_ptOrigin = {0, 0};
  BITMAP m_bm = {};
  CBitmap m_bmpMaster;
  CBitmap m_bmpWorking;
  CDC m_dcMaster;  // declared after the bitmaps: deleted before them
  CDC m_dcWorking;
  BOOL m_bStretch = TRUE;
};
