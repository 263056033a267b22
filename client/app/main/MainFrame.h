// The top-level window of the program during a conference: a frame whose
// client area the main dialog fills. It creates the main dialog and starts
// the room, keeps a minimum size of 800 x 600, asks before the user closes
// the program (not when the conference already ended), and releases the
// main window object when it goes.
#pragma once

#include "afxwin.h"

// Ends the program as a lost link does (no question): posted to the frame
// when the process is asked to stop.
#define WM_END_PROGRAM (WM_USER + 9820)

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame() = default;

    void LayoutMainDialog();
    // The deferred start clears it.
    void SetCloseGuard(int nValue) { m_nCloseGuard = nValue; }
    int GetCloseGuard() const { return m_nCloseGuard; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* pInfo);
    afx_msg LRESULT OnEndProgram(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void CloseNow();

    int m_nCloseGuard = 0;  // set while WM_CLOSE is handled
    RECT m_rcRestore = {};
};
