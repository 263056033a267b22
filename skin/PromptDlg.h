// The program's message box: a 260 x 100 rounded (taller for a long message), topmost skinned box with
// a bold title, a centred message, one or two buttons and a close box. It
// can close itself after a countdown, and runs modally (DoModal answers
// IDOK or IDCANCEL) or modelessly (the answer is posted to the notify
// window as WM_PROMPT_RESULT and the box deletes itself).
//
//   CPromptDlg dlg(LoadLangText("CTRLS_Zel"), text, 0, 0, NULL);
//   dlg.DoModal();
//
//   CPromptDlg* p = new CPromptDlg(title, text, 0, 1, pOwner);
//   p->Create(IDD_PROMPT, pOwner); p->SetNotifyData(7); p->SetModal(FALSE); p->CenterWindow();
#pragma once

#include "ImageButton.h"
#include "SkinResources.h"
#include "TransparentStatic.h"

#include <functional>

#define WM_PROMPT_RESULT (WM_USER + 1007)

class CPromptDlg : public CDialog {
 public:
  enum { TIMER_SHOW = 101, TIMER_COUNTDOWN = 100 };
  CPromptDlg(CString strTitle, CString strMessage, int nSeconds, int nMode, CWnd* pParent = NULL);
  ~CPromptDlg() override;

  void SetModal(BOOL bModal) { m_bIsModal = bModal; }
  void SetNotifyData(int nData) { m_nNotifyData = nData; }
  int GetResult() const { return m_nResult; }
  int GetSecondsLeft() const { return m_nSeconds; }

  CImageButton m_btnOK;
  CImageButton m_btnCancel;
  CImageButton m_btnClose;
  CTransparentStatic m_stcMessage;
  CTransparentStatic m_stcTitle;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;  // a modeless box deletes itself

  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg void OnCloseButton();
  afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  DECLARE_MESSAGE_MAP()

 private:
  void Answer(int nResult);  // modeless end: hide, post, destroy

  HBITMAP m_hBackground = NULL;
  int m_nResult = 0;
  BOOL m_bIsModal = TRUE;
  HWND m_hNotifyWnd = NULL;  // checked with IsWindow before posting
  int m_nNotifyData = 0;
  int m_nSeconds = 0;
  int m_nMode = 0;
  CString m_strTitle;
  CString m_strMessage;
  BOOL m_bShown = FALSE;
  int m_nGrow = 0;  // pixels the box grew for a long message
};

// A modal prompt box: (title, message, seconds before it closes by itself
// (0: never), buttons (0 OK, 1 OK and Cancel), parent) -> IDOK or IDCANCEL.
// Every panel's modal box runs through RunPromptBox, so that a test answers
// them all in one place with SetPromptBoxRunner (empty: the real box again).
using PromptBoxRunner =
    std::function<int(const CString& title, const CString& message, int seconds, int mode, CWnd* parent)>;
void SetPromptBoxRunner(PromptBoxRunner runner);
int RunPromptBox(const CString& title, const CString& message, int seconds, int mode, CWnd* parent);
