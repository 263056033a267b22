// Owner-drawn push button painted from bitmaps: normal, pressed, hover and
// disabled looks, and a second normal/pressed/hover set while its own check
// state is set. It tracks the mouse entering and leaving and, when the
// mouse rests on it, shows the shared skinned tooltip under itself. It can
// draw its window text over the bitmap in a colour per state.
//
//   m_btnMode.SubclassDlgItem(1120, this);
//   m_btnMode.LoadBitmapFiles("skins\\a_n.bmp", "skins\\a_p.bmp", "skins\\a_h.bmp", NULL, NULL, NULL, NULL);
//   m_btnMode.SetTipText(LoadLangText("TIP"), LoadLangText("TIP_SET"));
#pragma once

#include "afxwin.h"

class CHoverBitmapButton : public CButton {
 public:
  explicit CHoverBitmapButton(BOOL bShape = FALSE);
  ~CHoverBitmapButton() override;

  // Paths relative to the working folder, NULL where a state has none.
  void LoadBitmapFiles(LPCTSTR normal, LPCTSTR pressed, LPCTSTR hover, LPCTSTR disabled, LPCTSTR normalSet,
                       LPCTSTR pressedSet, LPCTSTR hoverSet);
  // Bitmap resource ids, 0 for none; the normal one is always loaded.
  void LoadBitmapResources(UINT normal, UINT pressed, UINT hover, UINT disabled, UINT normalSet, UINT pressedSet,
                           UINT hoverSet);
  // The caller's bitmaps, not owned.
  void SetBitmaps(CBitmap* normal, CBitmap* pressed, CBitmap* hover, CBitmap* disabled, CBitmap* normalSet,
                  CBitmap* pressedSet, CBitmap* hoverSet);
  void SetTipText(LPCTSTR tip, LPCTSTR tipSet);
  void SetCheckState(BOOL bSet);
  BOOL GetCheckState() const { return m_bCheck; }
  void SetTextColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled);
  void SetShowText(BOOL bShow) { m_bShowText = bShow; }
  void SetBoldText(BOOL bBold) { m_bBoldText = bBold; }
  void ShowToolTip();
  void UpdateWindowShape();

  BOOL IsTracking() const { return m_bTracking; }
  // The font the caption is drawn in (the UI font, or the bold copy made
  // from it), for tests: filled by the last DrawItem that drew text.
  const LOGFONT& LastCaptionFont() const { return m_lfLast; }

 protected:
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;

  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  afx_msg LRESULT OnMouseHover(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  enum { NORMAL, PRESSED, HOVER, NORMAL_SET, PRESSED_SET, HOVER_SET, DISABLED, STATES };
  void FreeBitmaps();
  void SizeToNormal();

  CBitmap* m_pBitmaps[STATES] = {};
  CString m_strTipSet;
  CString m_strTip;
  BOOL m_bCheck = FALSE;
  BOOL m_bShape;
  BOOL m_bShowText = FALSE;
  BOOL m_bBoldText = FALSE;
  COLORREF m_crText[4];  // normal, hover, pressed, disabled
  BOOL m_bTracking = FALSE;
  BOOL m_bOwnsBitmaps = FALSE;
  LOGFONT m_lfLast = {};
};
