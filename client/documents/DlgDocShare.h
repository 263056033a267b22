// The document-share dialog (dialog 408): the user picks a local file to
// share; the main window's document-share (32853) and web-share (32888)
// commands run it modally and act on the path and the two options.
#pragma once

#include <string>

#include "ThemedButton.h"
#include "afxwin.h"

#define IDD_DOC_SHARE 408
#define IDC_DS_TITLE 2033
#define IDC_DS_GROUP 9104
#define IDC_DS_LABEL 9105
#define IDC_DS_PATH 9106
#define IDC_DS_BROWSE 9107
#define IDC_DS_OPENHERE 9108
#define IDC_DS_SAVE 9109
#define IDC_DS_OK 9110
#define IDC_DS_CANCEL 9111
#define IDC_DS_CLOSE 1023
#define DS_TIMER_SHOW 1000

class CDlgDocShare : public CDialog {
 public:
  // nRight 1: the user may open documents here.
  explicit CDlgDocShare(int nRight, CWnd* pParent = nullptr);

  BOOL m_bFilterChoice = TRUE;  // FALSE: the web share's all-files filters
  BOOL m_bOpenHere = TRUE;
  BOOL m_bSaveToServer = TRUE;
  CString m_strPath;

  // The browse dialog's filter block for the filter choice (pairs of texts,
  // each ended by a terminator, the block by another).
  static std::string Filters(BOOL bShareFiles);
  // Answers the browse dialog in tests; NULL restores it. (Its prompt
  // boxes are answered through SetPromptBoxRunner.)
  using BrowseFn = BOOL (*)(HWND owner, const char* filters, char* path, int size);
  static void SetBrowseForTest(BrowseFn browse);

  void OnBrowse();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCheck();
  void OnTimer(UINT_PTR nIDEvent);
  BOOL OnEraseBkgnd(CDC* pDC);
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  LRESULT OnNcHitTest(CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  int m_nRight;
  BOOL m_bShown = FALSE;
  CFont m_titleFont;
  CThemedButton m_group;
  HBITMAP m_hBack = nullptr;
};
