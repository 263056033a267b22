// The second-screen window (template 389, no parent): shows the main
// window's video windows (modes 1-3) or one of its other windows (modes 4-6:
// documents, shared media, screen broadcast) on the second monitor by
// borrowing them (becoming their parent) and giving them back. The monitor
// table is filled once, at construction, by probing along y = 0.
// User-interface thread only: its entry points check the thread.
#pragma once

#include "afxwin.h"
#include "RoomHost.h"
#include "RoomPanels.h"
#include "threadcheck.h"

#define IDD_DLG_DUALSCREEN 389
#define DUAL_MAX_MONITORS 10
#define DUAL_VIDEO_WINDOWS 17

class CDlgDualScreen : public CDialog, public IDualScreen {
 public:
  explicit CDlgDualScreen(CWnd* pParent = nullptr);
  ~CDlgDualScreen() override;
  BOOL CreatePanel(CWnd* pParent);

  // IDualScreen
  CWnd* GetWnd() override { return this; }
  int GetMode() override {
    m_uiThread.Check("CDlgDualScreen::GetMode");
    return m_nMode;
  }
  int GetMonitorCount() override {
    m_uiThread.Check("CDlgDualScreen::GetMonitorCount");
    return m_nMonitorCount;
  }
  void ShowVideoLayout(IVideoWindow** ppWindows, int nMode) override { ShowVideoLayoutEx(ppWindows, nMode); }
  void ShowSingleVideo(IVideoWindow* pWindow, int nMode) override {
    ShowSingleWindow(pWindow ? pWindow->GetWnd() : nullptr, nMode);
  }
  void RestoreVideoWindows(BOOL bHide) override { RestoreWindows(bHide); }
  void LayoutVideos() override;

  // Modes 1-3 over the main window's 17 video windows; FALSE for another mode.
  BOOL ShowVideoLayoutEx(IVideoWindow** ppWindows, int nMode);
  // Modes 4-6 over one window of the main window; FALSE for another mode.
  BOOL ShowSingleWindow(CWnd* pWindow, int nMode);
  BOOL RestoreWindows(BOOL bHide);
  // FALSE when showing needs a second monitor that is not there.
  BOOL ShowOnSecondMonitor(BOOL bShow);
  BOOL IsShown() const {
    m_uiThread.Check("CDlgDualScreen::IsShown");
    return m_bShown;
  }

  int GetMonitorLeft(int n);
  int GetMonitorTop(int n);
  int GetMonitorWidth(int n);
  int GetMonitorHeight(int n);
  int FindPrimaryMonitor();

 protected:
  BOOL OnInitDialog() override;
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  DECLARE_MESSAGE_MAP()

  void EnumMonitors();
  static void GiveBack(CWnd* pWnd, HWND hOwner);

 private:
  // The main window's thread, the one caller of its entry points.
  CThreadChecker m_uiThread;
  int m_nMonitorCount GUARDED_BY(m_uiThread) = 0;
  MONITORINFO m_monitors[DUAL_MAX_MONITORS] GUARDED_BY(m_uiThread) = {};
  BOOL m_bShown GUARDED_BY(m_uiThread) = FALSE;
  IVideoWindow* m_pVideoCells[DUAL_VIDEO_WINDOWS] GUARDED_BY(m_uiThread) = {};
  IVideoWindow* m_pSpareCells[DUAL_VIDEO_WINDOWS] GUARDED_BY(m_uiThread) = {};
  IVideoWindow* m_pWindows[DUAL_VIDEO_WINDOWS] GUARDED_BY(m_uiThread) = {};  // the borrowed array (modes 1-3)
  bool m_bHasArray GUARDED_BY(m_uiThread) = false;
  CRect m_rcCells[DUAL_VIDEO_WINDOWS] GUARDED_BY(m_uiThread);
  CWnd* m_pWindow GUARDED_BY(m_uiThread) = nullptr;  // the borrowed window (modes 4-6)
  HWND m_hLender GUARDED_BY(m_uiThread) = nullptr;   // where the borrowed windows go back to
  int m_nMode GUARDED_BY(m_uiThread) = 0;
};
