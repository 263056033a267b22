// The top-level window of the program during a conference: a skinned frame
// whose client area the main dialog fills. It creates the main dialog and
// starts the room, adds the tray icon, keeps a minimum size of 800 x 600,
// can cover the whole screen, scrolls the room's banner through its
// caption, asks before the user closes the program (not when the
// conference already ended), and releases the main window object when it
// goes.
#pragma once

#include "DBFrame.h"
#include "ThreeSliceBitmap.h"
#include "afxwin.h"

// Ends the program as a lost link does (no question): posted to the frame
// when the process is asked to stop.
#define WM_END_PROGRAM (WM_USER + 9820)
// The tray icon's callback message.
#define WM_TRAY_NOTIFY (WM_USER + 9819)
#define IDI_TRAY_MAIN 128
#define TIMER_BANNER 100
#define TIMER_HIDE_MINIMIZED 10001

class CMainFrame : public CDBFrame {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    void LayoutMainDialog();
    // The deferred start clears it.
    void SetCloseGuard(int nValue) { m_nCloseGuard = nValue; }
    int GetCloseGuard() const { return m_nCloseGuard; }
    // A non-empty text starts the banner (a step every 400 ms); an empty
    // or missing one stops it. The step is kept either way.
    void SetBannerText(const char* pszText);
    // Non-zero: the client area covers the whole screen; 0: back to the
    // restore rectangle.
    void SetFullScreen(BOOL bFullScreen);
    // FALSE when the desktop has no tray to show it in.
    BOOL AddTrayIcon(UINT nID);
    void RemoveTrayIcon(UINT nID);

    BOOL IsBannerShown() const { return m_bBannerShown; }
    const CString& GetBannerText() const { return m_strBanner; }
    int GetBannerStep() const { return m_nBannerStep; }
    int GetBannerTextWidth() const { return m_nBannerTextWidth; }
    int GetBannerWidth() const;  // the band the banner scrolls through, centred in the caption
    static constexpr int kBannerMargin = 180;
    CRect GetRestoreRect() const { return m_rcRestore; }

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* pInfo);
    afx_msg LRESULT OnSizing(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnNcPaint();
    afx_msg LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEndProgram(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void CloseNow();
    void DrawBannerText(CDC* pDC, const CString& text, int nWidth, int nHeight);

    int m_bBannerShown = 0;
    CThreeSliceBitmap m_bmpBanner;
    int m_nBannerTextWidth = 0;
    CString m_strBanner;
    int m_nBannerStep = 0;
    int m_nCloseGuard = 0;  // set while WM_CLOSE is handled
    BOOL m_bInTray = FALSE;  // the tray icon is shown: a frame hidden when minimised has a way back
    RECT m_rcRestore = {};  // last window rectangle smaller than the screen
};
