// A notice told at the box the user is looking at: the standard tooltip as a
// tracking tip just below the box (above it where the screen ends below),
// its text wrapped at 360 pixels in the program's UI font. It stays ten
// seconds, or until its owner hides it (a key or a click in the box, the
// box's panel hidden, the box's window minimised); a new text replaces the
// one on show. It never takes the focus. Its window text is the notice
// (what a screen reader, or a test reading the windows, reads).
// User-interface thread only.
//
//   CNoticeTip m_tip;                          // a member of the box's panel
//   m_tip.Show(&m_input, LoadLangText("CTRLS_CHATLINEFULL"));
#pragma once

#include "afxcmn.h"

class CNoticeTip : public CToolTipCtrl {
 public:
  enum { kShowMs = 10000, kMaxWidth = 360 };
  ~CNoticeTip() override;
  // Shows text at the box; FALSE, with nothing shown, when the box is not
  // on the screen (hidden, or of no size) or the text is empty.
  BOOL Show(CWnd* pBox, LPCTSTR lpszText);
  void Hide();
  BOOL IsShown() const;
  // The notice on show ("" when none).
  CString Text() const;
  // The box it points at while shown.
  HWND Box() const { return m_hBox; }

 protected:
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  DECLARE_MESSAGE_MAP()

 private:
  enum { kHideTimer = 0x4E54 };
  HWND m_hBox = NULL;
  CString m_strText;
};
