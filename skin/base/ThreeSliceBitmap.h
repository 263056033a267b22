// A skin bitmap cut in three along one direction (start cap, middle, end
// cap): drawn into a rectangle of any length the caps keep their size and
// the middle repeats between them; across the cut the result is stretched.
// With a slice missing the rectangle gets the button-face colour instead.
//
// CBitmapDC is the off-screen DC the skinned controls compose into before
// one copy to the screen.
#pragma once

#include "afxwin.h"

class CThreeSliceBitmap {
 public:
  CThreeSliceBitmap() = default;
  virtual ~CThreeSliceBitmap();
  CThreeSliceBitmap(const CThreeSliceBitmap&) = delete;
  CThreeSliceBitmap& operator=(const CThreeSliceBitmap&) = delete;

  // Paths are relative to the working folder. A load that fails keeps the
  // previous slices; the cuts and the direction are stored either way.
  BOOL LoadFromFile(LPCTSTR lpszPath, int nFirstCut, int nSecondCut, BOOL bHorizontal);
  BOOL LoadFromResource(UINT nID, int nFirstCut, int nSecondCut, BOOL bHorizontal);
  // The caller keeps owning hBitmap.
  BOOL LoadFromHandle(HBITMAP hBitmap, int nFirstCut, int nSecondCut, BOOL bHorizontal);
  // Cuts pBitmap with the stored cuts; cuts outside the source leave the
  // object empty.
  BOOL SetBitmap(CBitmap* pBitmap);

  void Draw(CDC* pDC, CPoint pt, CSize size);

  // Size of the source last cut; 0 x 0 before any.
  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  BOOL IsEmpty() const;

 private:
  void Clear();
  // The slices laid out along len into m_bmpComposed.
  BOOL Compose(int len);

  BOOL m_bHorizontal = TRUE;
  int m_nWidth = 0;
  int m_nHeight = 0;
  CBitmap m_bmpMiddle;
  CBitmap m_bmpStart;
  CBitmap m_bmpEnd;
  int m_nFirstCut = 0;
  int m_nSecondCut = 0;
  // Equal cuts give a middle of no extent: drawn as nothing, never tiled.
  BOOL m_bNoMiddle = FALSE;
  // The slices last composed for a length along the cut, kept selected in
  // their own DC: a repaint at the same length is one copy.
  CBitmap m_bmpComposed;
  CDC m_dcComposed;
  int m_nComposedLen = 0;
};

class CBitmapDC : public CDC {
 public:
  // A memory DC holding a width x height bitmap in the screen's format.
  CBitmapDC(int nWidth, int nHeight);
  ~CBitmapDC() override;

  // The bitmap at (x, y), unscaled, limited to nWidth x nHeight.
  void DrawBitmap(int x, int y, int nWidth, int nHeight, CBitmap* pBitmap);
  // Hands the bitmap out; the caller owns it afterwards.
  HBITMAP Detach();

  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }

 private:
  CBitmap m_bitmap;
  CBitmap* m_pOldBitmap = nullptr;
  int m_nHeight = 0;
  int m_nWidth = 0;
};
