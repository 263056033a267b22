// The whiteboard's modal message box: a borderless 260 x 100 rounded box
// with a painted background, a bold title, a centred message, one or two
// answer buttons (0 OK, 1 OK and Cancel, 2 Yes and No), a close box and an
// optional countdown after which it answers OK by itself. The whole box can
// be dragged.
//
//   CPromptDlg dlg(title, LoadLangText("CTRLS_..."), 0, 1, this);
//   if (dlg.DoModal() == IDOK) ...
#pragma once

#include "ImageButton.h"
#include "SlateResources.h"
#include "TransparentStatic.h"

class CPromptDlg : public CDialog {
public:
    enum { TIMER_COUNTDOWN = 100, TIMER_SHOW = 101 };
    CPromptDlg(CString title, CString message, int seconds, int buttonSet, CWnd* parent = NULL);
    ~CPromptDlg() override = default;

    int GetSecondsLeft() const { return m_nSeconds; }
    BOOL HasBackground() const { return m_bmpBack.GetSafeHandle() != NULL; }

    CImageButton m_btnOK;
    CImageButton m_btnCancel;
    CImageButton m_btnClose;
    CTransparentStatic m_stcMessage;
    CTransparentStatic m_stcTitle;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override { CDialog::OnOK(); }
    void OnCancel() override { CDialog::OnCancel(); }

    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnCloseButton();
    DECLARE_MESSAGE_MAP()

protected:
    // The background bitmap's resource (tests replace it by a missing one).
    UINT m_nBackId = IDB_PROMPT_BACK;

private:
    CBitmap m_bmpBack;
    int m_nSeconds;
    int m_nButtonSet;
    CString m_strTitle;
    CString m_strMessage;
    BOOL m_bShown = FALSE;
};
