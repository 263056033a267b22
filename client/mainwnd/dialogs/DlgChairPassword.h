// The chair application's password prompt (template 158): one password
// edit, OK, Cancel and a close box. OK refuses an empty password and one
// longer than 32 characters with a prompt box; the caller runs it modally
// and reads m_strPassword on IDOK, then wipes it.
#pragma once

#include "ImageButton.h"
#include "TransparentStatic.h"
#include "afxwin.h"

#define IDD_CHAIR_PASSWORD 158
#define IDC_CHAIR_PASSWORD_EDIT 1046
#define IDC_CHAIR_PASSWORD_LABEL 1110
#define IDC_CHAIR_PASSWORD_CLOSE 1118
#define IDC_CHAIR_PASSWORD_TITLE 1121
#define CHAIR_PASSWORD_SHOW_TIMER 101
#define CHAIR_PASSWORD_MAX 32

class CDlgChairPassword : public CDialog {
public:
    explicit CDlgChairPassword(CWnd* pParent = nullptr);
    ~CDlgChairPassword() override;

    // Overwrites the password's characters and empties it (also the edit's
    // text while the window exists).
    void WipePassword();

    CString m_strPassword;
    CImageButton m_btnCancel;
    CImageButton m_btnOK;
    CImageButton m_btnClose;
    CTransparentStatic m_stcLabel;
    CTransparentStatic m_stcTitle;
    HBITMAP m_hBackground = nullptr;
    BOOL m_bShown = FALSE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnCloseButton();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
