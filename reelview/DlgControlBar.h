// The strip of controls under the player's view (dialog 102): play/pause,
// stop, full screen, mute, the seek bar, the record's length and the
// current time; it opens records from a file dialog, from a drop or from
// the command line, and drags the main dialog when the user drags it. A
// popup owned by the main dialog, 68 pixels high. User-interface thread.
#pragma once

#include "HoverBitmapButton.h"
#include "SkinSliderCtrl.h"
#include "ThreeSliceBitmap.h"
#include "afxcmn.h"
#include "afxwin.h"

class CDlgMain;

class CDlgControlBar : public CDialog {
 public:
  explicit CDlgControlBar(CDlgMain* pMain);
  ~CDlgControlBar() override;

  BOOL Create(CWnd* pOwner);
  void OpenFile(const char* path);
  void ResetSeekBar();
  void UpdatePlayButton();

  // "01:02:05" for the length; the current time as " - 01:02:05".
  static CString FormatTime(DWORD ms, BOOL current);
  // The folder the open dialog starts in: [ClientInfo] recordpath, or
  // the program's Rec folder when it is empty.
  static CString RecordFolder();

  CHoverBitmapButton& Button(UINT id);
  CSkinSliderCtrl& SeekBar() { return m_slider; }
  CToolTipCtrl& Tips() { return m_tip; }
  BOOL IsMuteShown() const { return m_btnMute.GetCheckState(); }

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnDropFiles(HDROP hDrop);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg LRESULT OnPlayTime(WPARAM wParam, LPARAM);
  afx_msg LRESULT OnHelpMsg(WPARAM, LPARAM) { return TRUE; }
  DECLARE_MESSAGE_MAP()

 private:
  void OnOpen();
  // The buttons at the right end and the seek bar's right edge for width cx.
  void Place(int cx);
  void RepaintTimes();

  CDlgMain* m_pMain;
  CHoverBitmapButton m_btnPlay, m_btnPause, m_btnStop, m_btnFull, m_btnMute, m_btnOpen, m_btnMin, m_btnClose;
  CSkinSliderCtrl m_slider;
  CThreeSliceBitmap m_back;
  CToolTipCtrl m_tip;
  CRect m_rcLength{130, 9, 200, 24};
  CRect m_rcCurrent{190, 9, 260, 24};
  CPoint m_ptDrag;
  BOOL m_bDragging = FALSE;
  CFont m_font;
};
