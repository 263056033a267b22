// Dialog base painted from one skin bitmap; a 32-bit bitmap also shapes the
// window (every pixel with alpha 0 is cut out of it).
#pragma once

#include "afxwin.h"

// Sizes wnd to the bitmap and, for a 32-bit bitmap, sets the window region
// that leaves out every pixel whose alpha is 0. Shared by every window cut
// to the shape of its skin.
void ApplyAlphaCutRegion(HWND wnd, HBITMAP bitmap);
// The region alone (NULL when the bitmap is not 32 bits per pixel or
// cannot be read); the caller owns it.
HRGN BuildAlphaCutRegion(HBITMAP bitmap);
// TRUE when a 32-bit bitmap carries a real alpha channel (some alpha byte
// is not 0); 24-bit pictures loaded as 32-bit bitmaps have none.
BOOL BitmapHasAlpha(HBITMAP bitmap);
// A skin bitmap read from its file as a DIB section; NULL, and a trace
// line naming the file (SkinLog), when it cannot be read.
HBITMAP LoadSkinBitmap(LPCTSTR path);

class CSkinDialog : public CDialog {
 public:
  explicit CSkinDialog(UINT nIDTemplate, CWnd* pParentWnd = NULL) : CDialog(nIDTemplate, pParentWnd) {}
  ~CSkinDialog() override;

  BOOL SetBitmapFile(LPCTSTR lpszPath);
  BOOL SetBitmapResource(UINT nID);
  BOOL AttachBitmap(CBitmap* pBitmap);
  CBitmap* GetBitmap() const { return m_pBitmap; }

  virtual void UpdateWindowShape();
  virtual void PaintBackground(HDC hdc);

 protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  CBitmap* m_pBitmap = NULL;
  BOOL m_bShaping = FALSE;  // the resize of a reshape sends WM_SIZE again
};
