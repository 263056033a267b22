// The record list (template 336): the record files of the record folder,
// sorted; playing one starts the record player on it and closes the list.
// The main window runs it modally from its menu.
#pragma once

#include "ImageButton.h"
#include "TransparentStatic.h"
#include "afxwin.h"

#include <string>
#include <vector>

#define IDD_RECORD_LIST 336
#define IDC_RECORD_LIST_BOX 1116
#define IDC_RECORD_LIST_CLOSE 1118
#define IDC_RECORD_LIST_TITLE 1120
#define RECORD_LIST_SHOW_TIMER 101

class CDlgRecordList : public CDialog {
 public:
  explicit CDlgRecordList(CWnd* pParent = nullptr);
  ~CDlgRecordList() override;

  // How the player is started: its program and the record's path as one
  // argument, with settings ("NAME=value") for its environment. Tests put
  // in their own.
  using Launcher = bool (*)(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  static void SetLauncher(Launcher launch);

  // Where the player's desktop goes: a desktop of the player's size (at
  // most the opener's) centred over the opener's window and inside the
  // opener's desktop, which lies at openerPos ("X,Y") on the window
  // system's screen (null: at 0,0). As VELMORA_REELVIEW_SCREEN and
  // VELMORA_REELVIEW_SCREEN_POS settings; none when the player already has
  // a place of its own (either setting given).
  static std::vector<std::string> PlayerScreen(const RECT& opener, SIZE desktop, const char* openerPos,
                                               const char* ownSize, const char* ownPos);

  // The names listed (the record files of the folder, regular files only).
  static std::vector<CString> ListRecords(const CString& folder);

  // The player program: in the program folder, else beside the running
  // program file (a program folder of its own, such as the demo's home,
  // holds the user's files rather than every program). Empty when neither
  // holds it.
  static std::string FindPlayer(const std::string& programFolder, const std::string& exeFolder);

  CString m_strPlayCommand;  // the quoted path of the chosen file
  CListBox m_list;
  CImageButton m_btnPlay;
  CImageButton m_btnCancel;
  CImageButton m_btnClose;
  CTransparentStatic m_stcTitle;
  HBITMAP m_hBackground = nullptr;
  HBITMAP m_hListSkin = nullptr;
  BOOL m_bShown = FALSE;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnCloseButton();
  afx_msg void OnListDblClk();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  DECLARE_MESSAGE_MAP()
};
