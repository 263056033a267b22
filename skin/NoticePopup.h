// Short notices that slide out of the main window's left edge near its
// bottom, stay three seconds and slide back: CNoticePopup owns the one
// notice on screen, CNoticeDlg (template 273) animates itself with timers
// and hands itself back to its owner when its slide-out ends. A text that
// arrives while a notice shows replaces its text; one that arrives while it
// holds or slides out makes it slide in again once more with the new text.
// User-interface thread only.
//
//   CNoticePopup m_notice{this};      // a member of the main window
//   m_notice.ShowNotice(LoadLangText("CTRLS_TOOLTIP_RECORD"));
//   m_notice.OnNoticeClosed(NULL);    // at release: gone at once
#pragma once

#include "SkinResources.h"
#include "TransparentStatic.h"

class CNoticeDlg;

class CNoticePopup {
 public:
  // pMainWnd: the window the notices slide out of and are owned by; its
  // window need not exist yet.
  explicit CNoticePopup(CWnd* pMainWnd = NULL) : m_pMainWnd(pMainWnd) {}
  void SetMainWnd(CWnd* pMainWnd) { m_pMainWnd = pMainWnd; }

  // A NULL or empty text is ignored.
  void ShowNotice(LPCTSTR lpszText);
  // With a notice: destroys and deletes it (forgetting it when current).
  // With NULL: the current notice, if any.
  void OnNoticeClosed(CNoticeDlg* pNotice);
  CNoticeDlg* GetNotice() const { return m_pNotice; }

 private:
  CNoticeDlg* m_pNotice = NULL;
  CWnd* m_pMainWnd;
};

class CNoticeDlg : public CDialog {
 public:
  enum { TIMER_SLIDE_IN = 100, TIMER_SLIDE_OUT = 101, TIMER_HOLD = 102 };
  enum { STATE_SLIDE_IN = 0, STATE_HOLD = 1, STATE_SLIDE_OUT = 2, STATE_IDLE = 3 };
  enum { kWidth = 203, kHeight = 70, kStep = 60, kHoldMs = 3000, kStepMs = 3 };

  CNoticeDlg(LPCTSTR lpszText, CNoticePopup* pOwner, CWnd* pParent);
  ~CNoticeDlg() override;

  void SetText(LPCTSTR lpszText);
  int GetState() const { return m_nState; }
  BOOL GetReplay() const { return m_bReplay; }
  const CString& GetText() const { return m_strText; }

  CTransparentStatic m_stcText;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void Resize(int width);

  CString m_strText;
  int m_nState = STATE_IDLE;
  BOOL m_bReplay = FALSE;
  HBITMAP m_hBackground = NULL;
  CNoticePopup* m_pOwner;
};
