// The program's one skinned tooltip: three small topmost popups side by
// side, a left cap, a text window and a right cap, drawn from bitmap
// resources 195, 196 and 194. The main dialog creates its windows once;
// hover buttons show it under themselves and hide it when the mouse leaves.
// User-interface thread only.
#pragma once

#include "afxwin.h"

#define IDB_TOOLTIP_RIGHT 194
#define IDB_TOOLTIP_LEFT 195
#define IDB_TOOLTIP_BACK 196

// Where the tooltip's three bitmaps come from in the deliverable it lives
// in. loadBitmap NULL: the skin files "skins\\res\\19x.bmp" next to the
// programs. shapeCap NULL: the caps stay rectangular. Set before Create.
struct SkinToolTipArt {
  HBITMAP (*loadBitmap)(UINT id) = nullptr;  // the caller owns what it returns
  void (*shapeCap)(HWND wnd, HBITMAP bitmap) = nullptr;
};
void SetSkinToolTipArt(const SkinToolTipArt& art);

class CSkinToolTip;

// A popup painted with a bitmap pattern; owns its bitmap.
class CToolTipBitmapWnd : public CWnd {
 public:
  ~CToolTipBitmapWnd() override;
  // Creates the window at (0, 0) with the bitmap's size, topmost, owned by
  // the thread's main window (none before it exists); keeps the bitmap.
  using CWnd::Create;  // the base class's Create stays callable beside this one
  BOOL Create(CBitmap* pBitmap);
  CBitmap* GetBitmap() const { return m_pBitmap; }
  // The tooltip the window is a part of, hidden whole when the window's
  // owner is minimised.
  void SetTip(CSkinToolTip* pTip) { m_pTip = pTip; }

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  DECLARE_MESSAGE_MAP()

  CBitmap* m_pBitmap = NULL;
  CSkinToolTip* m_pTip = NULL;
};

class CToolTipTextWnd : public CToolTipBitmapWnd {
 public:
  void SetText(LPCTSTR lpszText) { m_strText = lpszText ? lpszText : ""; }
  const CString& GetText() const { return m_strText; }

 protected:
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

  CString m_strText;
};

class CSkinToolTip {
 public:
  virtual ~CSkinToolTip();

  // Creates the three windows; TRUE when all three exist. Called once.
  BOOL Create();
  // Shows the tooltip with its top-left corner at the screen point, shifted
  // to lie wholly in the work area of the monitor there; an empty text
  // changes nothing.
  void Show(int x, int y, LPCTSTR lpszText, HWND hOwner);
  void Hide();
  BOOL IsVisible() const;
  HWND GetOwnerWnd() const { return m_hOwner; }
  // Destroys the windows (at program exit, or for a fresh Create in tests).
  void Destroy();

  CToolTipBitmapWnd m_wndLeft;
  CToolTipTextWnd m_wndText;
  CToolTipBitmapWnd m_wndRight;

 private:
  HWND m_hOwner = NULL;
};

extern CSkinToolTip g_skinToolTip;
