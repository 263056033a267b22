// The banner-text dialog (template 275): a 256-character edit with send,
// clear, cancel and close buttons. The caller sets m_strText, runs it
// modally and on IDOK reads m_strText (empty: no banner).
#pragma once

#include "ImageButton.h"
#include "TransparentStatic.h"
#include "afxwin.h"

#define IDD_DLG_MARQUEE 275
#define IDC_MARQUEE_EDIT 1059
#define IDC_MARQUEE_CLEAR 3
#define IDC_MARQUEE_LABEL 1114
#define IDC_MARQUEE_CLOSE 1118
#define IDC_MARQUEE_TITLE 1119
#define MARQUEE_SHOW_TIMER 101
#define MARQUEE_MAX_CHARS 256

class CDlgMarquee : public CDialog {
 public:
  explicit CDlgMarquee(CWnd* pParent = nullptr);
  ~CDlgMarquee() override;

  CImageButton m_btnSend, m_btnCancel, m_btnClose, m_btnClear;
  CString m_strText;
  CTransparentStatic m_stcLabel, m_stcTitle;
  HBITMAP m_hBackground = nullptr;
  int m_bShown = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  afx_msg void OnClear();
  afx_msg void OnClose();
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  DECLARE_MESSAGE_MAP()

 private:
  HBITMAP m_hPics[8] = {};
};
