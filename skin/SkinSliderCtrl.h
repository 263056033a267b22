// A trackbar drawn from bitmap strips. The common control keeps doing the
// slider's work (range, position, keys, dragging, notifications); this class
// paints the channel from two strips (before and after the thumb) and shows
// the thumb as a small child window, CSkinSliderThumb, with one frame per
// state (normal, hover, pressed) that passes its mouse input on to the
// slider. An optional tooltip shows the position and a percent sign.
//
// Owners subclass a dialog's trackbar, then configure it once, in order:
//   m_volume.SubclassDlgItem(IDC_VOLUME, this);
//   m_volume.SetThumbBitmap(IDB_SLIDER_THUMB, 7, 11);
//   m_volume.SetChannelBitmaps(IDB_SLIDER_AFTER, IDB_SLIDER_BEFORE);
//   m_volume.EnablePercentTip(TRUE);
//   m_volume.SetStretchMode(FALSE);
//   m_volume.SetMargin(4);
// Full-size channel images are composed pixel-aligned (percent tip on,
// stretch off); one-column images are stretched over their parts and a
// left end cap closes the channel (stretch on). User-interface thread only.
#pragma once

#include "BitmapStrip.h"
#include "afxcmn.h"

class CSkinSliderThumb : public CWnd {
 public:
  ~CSkinSliderThumb() override;
  using CWnd::Create;  // the base class's Create stays callable beside this one
  BOOL Create(DWORD dwStyle, CWnd* pParentWnd, UINT nID);
  // A strip of its own (frame 0 normal, 1 hover, 2 pressed); the window takes
  // the frame's size at (0, 0).
  void LoadStrip(UINT nBitmapID, int nFrameWidth, int nFrameHeight);
  void SetForward(BOOL bForward) { m_bForward = bForward; }
  int GetFrame() const { return m_nFrame; }
  CBitmapStrip* GetStrip() const { return m_pStrip; }

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg LRESULT OnMouseHover(WPARAM wParam, LPARAM lParam);
  afx_msg void OnMouseLeave();
  DECLARE_MESSAGE_MAP()

 private:
  void ShowFrame(int nWanted);
  void Forward(UINT message, UINT nFlags, CPoint point);

  int m_nFrame = 0;
  CBitmapStrip* m_pStrip = nullptr;
  BOOL m_bForward = FALSE;
  BOOL m_bTracking = FALSE;
  BOOL m_bOwnsStrip = FALSE;
};

class CSkinSliderCtrl : public CSliderCtrl {
 public:
  ~CSkinSliderCtrl() override;
  // Once: a second call, or id 0, does nothing.
  void SetThumbBitmap(UINT nBitmapID, int nFrameWidth, int nFrameHeight);
  // Each a whole bitmap; the control takes the before bitmap's size.
  void SetChannelBitmaps(UINT nAfterID, UINT nBeforeID);
  void EnablePercentTip(BOOL bEnable) { m_bPercentTip = bEnable; }
  void SetStretchMode(BOOL bStretch);
  void SetMargin(int nMargin) { m_nMargin = nMargin; }
  void FreeChannelBitmaps();
  // The position as "25%" on both tools (the slider and its thumb).
  void UpdateTipText();
  void GetThumbRect(CRect& rc) const;
  // bMoveThumb: the thumb window is moved to the thumb rectangle; without it
  // the channel is drawn around that rectangle and the thumb left alone.
  void DrawChannel(CDC* pDC, BOOL bMoveThumb);
  BOOL PreTranslateMessage(MSG* pMsg) override;

  CSkinSliderThumb m_thumb;
  CToolTipCtrl m_toolTip;

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  BOOL IsVertical() const { return (GetStyle() & TBS_VERT) != 0; }

  CBitmapStrip* m_pBefore = nullptr;
  CBitmapStrip* m_pAfter = nullptr;
  BOOL m_bOwnsStrips = FALSE;
  int m_nMargin = 0;
  BOOL m_bPercentTip = FALSE;
  CBitmap m_bmpCap;  // the left end cap, loaded on first use
  BITMAP m_bmCap = {};
  CDC m_dcCap;  // holds m_bmpCap; declared after it, so deleted before it
  BOOL m_bCapTried = FALSE;
};
