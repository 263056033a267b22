// The chat panel (template 156): chat lines and system lines in two rich
// edit panes, an input line, a recipient list ("all" or one participant),
// a colour swatch for one's own messages and a send button. Sends and shows
// relayed data type 257. UI thread, except AddSystemMessage, which may come
// from any thread and is appended on the UI thread.
#pragma once

#include "ChatRecord.h"
#include "ColorPickCtrl.h"
#include "ImageButton.h"
#include "NoticeTip.h"
#include "SkinComboBox.h"
#include "SkinTabButton.h"
#include "afxcmn.h"
#include "RoomPanels.h"
#include "threadcheck.h"

#include <string>

#define IDD_DLG_CHAT 156
#define IDC_CHAT_INPUT 1005
#define IDC_CHAT_SEND 1006
#define IDC_CHAT_SYSPANE 1008
#define IDC_CHAT_CHATPANE 1009
#define IDC_CHAT_RECIPIENT 1048
#define IDC_CHAT_COLOR 1088
#define IDC_CHAT_SYSTAB 1108
#define IDC_CHAT_CHATTAB 1109
#define IDC_CHAT_INPUTBACK 1145
// A system line posted from another thread (lParam: a new CString).
#define WM_CHAT_SYSLINE (WM_USER + 2969)

class CDlgChat : public CDialog, public IChatPanel {
 public:
  CDlgChat(IConfControl* pControl, CWnd* pParent);
  ~CDlgChat() override;
  BOOL CreatePanel(CWnd* pParent);

  // IChatPanel
  CWnd* GetWnd() override { return this; }
  void AddSystemMessage(const char* szText) override;
  void OnRecvChatMsg(WORD wDestUserID, WORD wSrcUserID, const BYTE* pData, WORD wLength) override;
  void AddUser(const ST_USER_INFO* pUser) override;
  void RemoveUser(WORD wUserID) override;
  void EnableRecipient(BOOL bEnable) override;
  void RedrawControls() override;
  void ReloadTexts() override;

  void OnBtnSend();
  void ShowChatLine(const char* name1, const char* name2, const char* text, COLORREF colour);
  // caretAtEnd: the caret is where the text goes (right after an append).
  // follow: afterwards the pane scrolls its newest line into view (a line's
  // two runs scroll once, after the second).
  void AppendText(COLORREF colour, const char* text, int pane, bool caretAtEnd = false, bool follow = false);
  // Whether the pane's newest line is in view, i.e. the user has not scrolled
  // up (a pane not yet laid out follows too).
  static BOOL ShowsNewestLine(CRichEditCtrl& pane);
  static void ScrollNewestLineIntoView(CRichEditCtrl& pane);
  void InitRecipients();
  // "(time) header" of a chat line: CTRLS_SAYTO with the two names when it
  // holds exactly two "%s", else the text as it stands.
  static CString SayToText(const CString& format, const char* name1, const char* name2);

  CColorPickCtrl m_colorPick;
  CSkinComboBox m_cbRecipient;
  CRichEditCtrl m_sysPane;
  CRichEditCtrl m_chatPane;
  CRichEditCtrl m_input;
  CImageButton m_btnSend;
  CSkinTabButton m_tabSys, m_tabChat;
  HBITMAP m_hBarBitmap GUARDED_BY(m_uiThread) = nullptr;
  BOOL m_bFramesMade GUARDED_BY(m_uiThread) = FALSE;
  int m_nFrameW GUARDED_BY(m_uiThread) = 0, m_nFrameH GUARDED_BY(m_uiThread) = 0;
  IConfControl* m_pControl;
  BYTE m_sendBuffer[CHAT_MAX_PAYLOAD + 96] GUARDED_BY(m_uiThread) = {};
  COLORREF m_crMessage GUARDED_BY(m_uiThread) = 0xFF0000;
  int m_nShownTab GUARDED_BY(m_uiThread) = 1;
  std::string m_line GUARDED_BY(m_uiThread);  // the run being appended, kept for its room
  CString m_sayTo GUARDED_BY(m_uiThread);     // CTRLS_SAYTO as read from m_sayToFile
  CString m_sayToFile GUARDED_BY(m_uiThread);
  BOOL m_bSayToRead GUARDED_BY(m_uiThread) = FALSE;

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnOK() override { OnBtnSend(); }
  void OnCancel() override {}
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnSend() { OnBtnSend(); }
  afx_msg void OnSysTab();
  afx_msg void OnChatTab();
  afx_msg LRESULT OnColorChanged(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSysLine(WPARAM wParam, LPARAM lParam);
  // Keeps the input within what one line carries.
  afx_msg void OnInputChange();
  // What went into the input was refused at what a line carries (the rich
  // edit's own limit): the user is told, unless the change it came with was.
  afx_msg void OnInputFull();
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  DECLARE_MESSAGE_MAP()

 public:
  // Tells the user, where she types, that what went in was cut at what a
  // line carries: the bell, and a tip at the input (leftOut characters, or
  // -1 when how many is not known).
  void TellLineFull(int leftOut);
  CNoticeTip m_tip;

 private:
  HBITMAP m_hTabS = nullptr, m_hTabN = nullptr, m_hSend = nullptr, m_hSendHover = nullptr;
  BOOL m_bCutting GUARDED_BY(m_uiThread) = FALSE;  // the input's change is our own cut
  BOOL m_bCutTold GUARDED_BY(m_uiThread) = FALSE;  // the last change was cut and told
  // The main window's thread, the one caller of its panel entry points but
  // AddSystemMessage (which the stream library's observer thread calls too).
  CThreadChecker m_uiThread;
};
