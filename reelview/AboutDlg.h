// The player's about box (dialog 100): its size, outline and background are
// the skin picture "skins\about_32.bmp"; its texts come from the language
// file, and the title and version fields are left empty. OK and Escape end it.
#pragma once

#include "ImageButton.h"
#include "SkinDialog.h"
#include "TransparentStatic.h"

class CAboutDlg : public CSkinDialog {
 public:
  explicit CAboutDlg(CWnd* pParent = nullptr);

  CString m_strTitle;
  CString m_strVersion;
  CImageButton m_btnOK;
  CTransparentStatic m_lblVersionCaption;
  CTransparentStatic m_lblVersion;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  afx_msg void OnOkButton();
  DECLARE_MESSAGE_MAP()
};
