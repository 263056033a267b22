// The play viewer's two panes: the window the streaming library plays the
// recorded media stream in, and the one the screen player draws the
// recorded screen in.
#pragma once

#include "SkinPicture.h"
#include "afxwin.h"

// The stream player's notice to its play window: wParam 0x6000 the stream
// has no video, 0x6001 video without sound.
#define WM_STREAM_NOTICE 27782

class CDlgMediaWnd : public CDialog {
 public:
  explicit CDlgMediaWnd(CWnd* pParent = nullptr);
  BOOL IsShowingPicture() const { return m_bShowPicture; }

 protected:
  BOOL OnInitDialog() override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  DECLARE_MESSAGE_MAP()

 private:
  CSkinPicture m_picture;
  BOOL m_bShowPicture = FALSE;
};

class CDlgScreenWnd : public CDialog {
 public:
  explicit CDlgScreenWnd(CWnd* pParent = nullptr);

 protected:
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  DECLARE_MESSAGE_MAP()
};
