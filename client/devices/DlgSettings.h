// The two settings dialogs the main window creates hidden and shows from its
// menu, and the option page of the second:
// - CDlgAVSetting (template 409) hosts the device settings page on two tabs
//   (audio, video); Apply posts WM_COMMAND 1015 to the page and hides the
//   dialog, Restore defaults posts WM_COMMAND 1092 and keeps it open.
// - CDlgSysSetting (template 405) hosts CDlgOption (template 272) on one
//   tab; its OK posts IDOK to the page, which stores the settings.
// - CDlgOption: the record and receive folders, the video rotation's
//   interval (5..500 s) and whether it shows the local user's own videos,
//   written to [ClientInfo] of the program's ini file and handed to the
//   conference wrapper's settings and the main window's rotation.
// User-interface thread only.
#pragma once

#include "ImageButton.h"
#include "SkinTabCtrl.h"
#include "TransparentStatic.h"
#include "afxcmn.h"
#include "afxwin.h"
#include "DevicePanels.h"

#define IDD_DLG_AVSETTING 409
#define IDD_DLG_SYSSETTING 405
#define IDD_DLG_OPTION 272
#define IDC_SET_TAB 1166
#define IDC_SET_DEFAULTS 1092
#define IDC_SET_APPLY 1108
#define IDC_SET_SYSCANCEL 1181
// Commands to the device page.
#define IDC_DEVICE_APPLY 1015
#define IDC_DEVICE_DEFAULTS 1092

// Option page controls.
enum {
  IDC_OPT_RECORDPATH = 1059,
  IDC_OPT_RECEIVEPATH = 1160,
  IDC_OPT_INTERVAL = 1159,
  IDC_OPT_REENTRY = 1060,
  IDC_OPT_USELVCYCLE = 1107,
  IDC_OPT_AUTOCHAT = 1110,
  IDC_OPT_AUTORECORD = 1111,
  IDC_OPT_FREEVIEW = 1112,
  IDC_OPT_DRAGVIDEO = 1113,
  IDC_OPT_CLOSE = 1118,
  IDC_OPT_BROWSERECORD = 1108,
  IDC_OPT_BROWSERECEIVE = 1161,
};

class CDlgAVSetting : public CDialog, public IAVSetting {
 public:
  explicit CDlgAVSetting(CWnd* pParent = nullptr);
  ~CDlgAVSetting() override;
  BOOL CreatePanel(CWnd* pParent);

  // IAVSetting
  CWnd* GetWnd() override { return this; }
  CWnd* GetTabCtrl() override { return &m_tab; }
  void AddPage(CWnd* pPage, LPCTSTR lpszText) override;
  void ReloadTexts() override;
  // The caption says whose devices the page shows: another participant's
  // name after the title while the page edits that participant's devices.
  void UpdateCaption();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void SetButtonTexts();
  // The device page the tabs show, NULL before one was added.
  CWnd* DevicePage() { return m_tab.m_hWnd ? m_tab.GetCurPage() : nullptr; }

 private:
  CImageButton m_btnDefaults;
  CImageButton m_btnApply;
  CImageButton m_btnCancel;
  CSkinTabCtrl m_tab;
};

class CDlgOption;

class CDlgSysSetting : public CDialog, public ISysSetting {
 public:
  explicit CDlgSysSetting(CWnd* pParent = nullptr);
  ~CDlgSysSetting() override;
  BOOL CreatePanel(CWnd* pParent);

  // ISysSetting
  CWnd* GetWnd() override { return this; }
  void ReloadTexts() override;

  CDlgOption* GetOptionPage() { return m_pOption; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  CDlgOption* m_pOption = nullptr;
  CImageButton m_btnCancel;
  CImageButton m_btnOK;
  CSkinTabCtrl m_tab;
};

class CDlgOption : public CDialog {
 public:
  explicit CDlgOption(CWnd* pParent = nullptr);
  ~CDlgOption() override;

  // The folder chooser's answer for a button: TRUE with the chosen path.
  // Tests replace it; by default the shell's folder dialog.
  virtual BOOL ChooseFolder(CString& strPath);

  CString m_strRecordPath;
  CString m_strReceivePath;
  UINT m_nInterval = 0;
  int m_bUseLVCycle = 0;
  CString m_strReentry = "20";
  int m_bAutoChat = 1;
  int m_bFreeView = 1;
  int m_bAutoRecord = 0;
  int m_bDragVideo = 1;
  CString m_strIniPath;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  DECLARE_MESSAGE_MAP()

  // Makes a changed folder exist; FALSE (after the prompt) when it cannot.
  BOOL PrepareFolder(const CString& strPath);

 private:
  CTransparentStatic m_labels[6];
  HBRUSH m_hLabelBrush = nullptr;
  CImageButton m_btnCancel, m_btnOK, m_btnClose, m_btnBrowseRecord, m_btnBrowseReceive;
  HBITMAP m_hBackground = nullptr;
  BOOL m_bShown = FALSE;
};
