// The modeless about box: the client title and a version text over the
// about skin; a click hides it.
#pragma once

#include "SkinDialog.h"
#include "TransparentStatic.h"

class CDlgAbout : public CSkinDialog {
 public:
  CDlgAbout();

  CString m_strTitle;
  CString m_strVersion;
  CTransparentStatic m_stcVersion;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  DECLARE_MESSAGE_MAP()
};

// A new about box, created modeless without a parent, centred on the
// screen, shown and brought to the top (the application's about-box part).
CWnd* OpenAboutBox();
