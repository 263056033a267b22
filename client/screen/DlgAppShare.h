// The screen-broadcast area (dialog 172), a child of the main dialog on
// both sides of a broadcast. The broadcaster's: the main dialog and the
// main frame get a hole over it so the application behind shows through,
// the application in front (maximised or screen-sized) is fitted into it,
// a red frame marks it, and the screen library captures its rectangle. The
// viewer's: the library draws the broadcaster's picture in it.
// User-interface thread only (its entry points and messages check it); the
// library's events go to the main window's sink, not here.
#pragma once

#include "ShareWindows.h"
#include "afxwin.h"
#include "deskshare.h"
#include "SharingPanels.h"
#include "threadcheck.h"

#include <memory>

#define IDD_APP_SHARE 172
#define APPSHARE_TIMER_TRACK 9898
#define APPSHARE_TIMER_BORDER 9899                // the tracking timer's id + 1
#define APPSHARE_VIEW_BACK RGB(0xA2, 0xB3, 0xDF)  // 0xDFB3A2

// The screen library's exports as the area calls them: libdeskshare.so's,
// loaded on first use (missing: Create answers NULL); tests put their own in.
struct DeskShareCalls {
  IRemoteControl* (*Create)();
  void (*Destroy)(IRemoteControl* p);
};
const DeskShareCalls& DeskCalls();
// NULL puts the library's back.
void SetDeskCalls(const DeskShareCalls* pCalls);

class CDlgAppShare : public CDialog, public IAppShare {
 public:
  explicit CDlgAppShare(CWnd* pParent = nullptr);
  ~CDlgAppShare() override;
  BOOL CreatePanel(CWnd* pParent);

  // IAppShare
  CWnd* GetWnd() override { return this; }
  void SetMainWnd(CWnd* pMainDlg) override {
    m_uiThread.Check("CDlgAppShare::SetMainWnd");
    m_pMainDlg = pMainDlg;
  }
  BOOL Login(const char* szServer, WORD wPort, WORD wUserID, DWORD dwKey, IRemoteControlSink* pSink) override;
  void Logout() override;
  BOOL StartSend() override;
  void Stop() override;
  BOOL StartView(WORD wSenderID, DWORD dwKey) override;
  void Reconnect() override;
  void SetReconnect(BOOL bReconnect) override;
  void EnableControl(BOOL bEnable) override;
  void AllowInput(WORD wUserID, BOOL bOn) override;
  void ShowShare(int nCmdShow) override;
  void EnableTrack(BOOL bTrack) override;
  void SetDispArea(const RECT* pRect) override;
  void HideFrame(BOOL bHide) override;

  // The tracking rule: may this window be pulled into the area?
  static bool IsTrackable(const ShareWindowInfo& info);

  // Tests put a fake window list in (the area owns it) and a main frame.
  void SetShareWindows(std::unique_ptr<IShareWindows> pWindows) {
    m_uiThread.Check("CDlgAppShare::SetShareWindows");
    m_pWindows = std::move(pWindows);
  }
  void SetMainFrame(CWnd* pFrame) {
    m_uiThread.Check("CDlgAppShare::SetMainFrame");
    m_pMainFrame = pFrame;
  }

  afx_msg void OnTimer(UINT_PTR nIDEvent);
  // Every key pressed in the area goes to the library and stops here.
  BOOL PreTranslateMessage(MSG* pMsg) override;

  // The main window's thread, the one caller of its entry points.
  CThreadChecker m_uiThread;
  IRemoteControl* m_pRemoteControl GUARDED_BY(m_uiThread) = nullptr;
  BYTE m_bControl GUARDED_BY(m_uiThread) = 0;
  CRect m_rcCapture GUARDED_BY(m_uiThread);
  CRect m_rcBorder GUARDED_BY(m_uiThread);
  CRect m_rcDisp GUARDED_BY(m_uiThread);
  UINT m_nTrackPeriod GUARDED_BY(m_uiThread) = 100;
  UINT_PTR m_nTrackTimer GUARDED_BY(m_uiThread) = APPSHARE_TIMER_TRACK;
  CWnd* m_pMainDlg GUARDED_BY(m_uiThread) = nullptr;
  CWnd* m_pMainFrame GUARDED_BY(m_uiThread) = nullptr;
  BOOL m_bTracking GUARDED_BY(m_uiThread) = FALSE;
  ShareWindowRef m_tracked GUARDED_BY(m_uiThread);
  BOOL m_bRefit GUARDED_BY(m_uiThread) = FALSE;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnMove(int x, int y);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void CutRegions();
  void ResetRegions();
  void DrawBorder(COLORREF cr);
  void EraseBorder();
  void Fit(ShareWindowRef w);
  void KillTimers();
  void MovedOrSized();
  IShareWindows& Windows();

  std::unique_ptr<IShareWindows> m_pWindows GUARDED_BY(m_uiThread);
};
