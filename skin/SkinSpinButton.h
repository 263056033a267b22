// An up-down control in a flat 3-D look: the arrow that points past a range
// end is greyed, a stepping arrow is drawn pressed, the joint with a buddy
// edit makes the two look like one control, and typing into the buddy keeps
// the look in step (through a thread hook shared by all spin buttons). The
// common control still does the stepping, buddy updates and notifications.
#pragma once

#include "afxcmn.h"

class CSkinSpinButton : public CSpinButtonCtrl {
 public:
  CSkinSpinButton() = default;
  ~CSkinSpinButton() override;

  // Turns the own look on or off; returns the previous setting.
  BOOL EnableSkin(BOOL bEnable);
  // The buddy hook, NULL when no spin button with an edit buddy exists.
  static HHOOK GetBuddyHook();

 protected:
  void PreSubclassWindow() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Reads buddy, style, range and position again.
  virtual void ReadState();

  afx_msg BOOL OnDeltaPos(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC) { return TRUE; }
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnDestroy();
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  enum { SIDE_NONE = 0, SIDE_LEFT = 1, SIDE_RIGHT = 2 };
  enum { END_NONE = 0, END_UPPER = 1, END_LOWER = 2, END_BOTH = 3 };
  void ReleaseBuddy();
  void DrawDisabledArrow(CDC* pDC, const CRect& rect);
  void DrawPressedArrow(CDC* pDC, const CRect& rect);
  void DeletePens();

  HWND m_hBuddy = NULL;
  BYTE m_bSkin = 1;
  BYTE m_bBuddyIsEdit = 0;
  BYTE m_bRangeReversed = 1;
  BYTE m_bArrowPressed = 0;
  BYTE m_bVertical = 1;
  CRect m_rcPressed{0, 0, 0, 0};
  CRect m_rcClient{0, 0, 0, 0};
  int m_nPos = 0;
  int m_nLower = 0, m_nUpper = 0;
  int m_nBuddySide = SIDE_NONE;
  int m_nRangeEnd = END_NONE;
  HPEN m_pen3DLight = NULL, m_pen3DDkShadow = NULL, m_penShadow = NULL, m_penHighlight = NULL, m_penFace = NULL;
};
