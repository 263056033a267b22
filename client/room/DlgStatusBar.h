// The status bar (template 103): conference name, mode, own name, number
// online and time spent, each an icon and a text; owns the banner window.
// UI thread only.
#pragma once

#include "ImageButton.h"
#include "MarqueeWnd.h"
#include "TransparentStatic.h"
#include "RoomPanels.h"
#include "threadcheck.h"

#define IDD_DLG_STATUSBAR 103
#define IDC_STATUS_CONFNAME 1009
#define IDC_STATUS_MODE 1171
#define IDC_STATUS_USER 1172
#define IDC_STATUS_COUNT 1173
#define IDC_STATUS_TIME 1174
#define IDC_STATUS_MARQUEE 1163
#define STATUS_TIMER 1000

class CDlgStatusBar : public CDialog, public IStatusBar {
 public:
  explicit CDlgStatusBar(CWnd* pParent = nullptr);
  ~CDlgStatusBar() override;
  BOOL CreatePanel(CWnd* pParent);

  // IStatusBar
  CWnd* GetWnd() override { return this; }
  void SetLocalUserName(const char* szName) override;
  void SetConfMode(BYTE bMode) override;
  void SetConfName(const char* szName) override;
  void SetOnlineCount(int nCount) override;
  void KillTimers() override;
  void ReloadTexts() override;
  void SetMarqueeText(const char* szText);

  void UpdateTexts();
  void ArrangeItems();
  void LoadIcons();
  // One status text: the language text used as a format when it takes
  // exactly the one conversion given ("s" or "d"), else as it stands.
  static CString FormatStatus(const CString& format, const char* conv, const char* s, int d);
  // The time text of an elapsed time in milliseconds.
  static CString ElapsedText(DWORD ms);

  CImageButton m_btnTime, m_btnCount, m_btnUser, m_btnConfName, m_btnMode;
  CMarqueeWnd m_marquee;
  CString m_strConfName GUARDED_BY(m_uiThread), m_strUserName GUARDED_BY(m_uiThread);
  BYTE m_bConfMode GUARDED_BY(m_uiThread) = 0;
  int m_nOnlineCount GUARDED_BY(m_uiThread) = 0;
  CString m_strTime GUARDED_BY(m_uiThread) = "00:00";
  CTransparentStatic m_stcConfName, m_stcMode, m_stcUser, m_stcCount, m_stcTime;
  int m_bMarqueeShown GUARDED_BY(m_uiThread) = 0;
  CString m_strMarquee GUARDED_BY(m_uiThread);
  DWORD m_dwStartTime GUARDED_BY(m_uiThread) = 0;
  int m_nLastMinutes GUARDED_BY(m_uiThread) = 0;
  HBITMAP m_hStrip = nullptr, m_hFrame = nullptr, m_hRight = nullptr, m_hLeft = nullptr;

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  DECLARE_MESSAGE_MAP()

 private:
  HBITMAP m_hIcons[5] GUARDED_BY(m_uiThread) = {};
  // The main window's thread, the one caller of its panel entry points.
  CThreadChecker m_uiThread;
};
