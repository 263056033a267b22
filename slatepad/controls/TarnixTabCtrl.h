// A strip of flat tabs drawn from skin bitmaps, with previous, next and
// close buttons at its right end; keyed like the board strip (tabs carry an
// integer id) with the same handshake to its parent: TCN_SELCHANGING (a
// non-zero answer refuses), TCN_SELCHANGE and the close request TSN_CLOSE.
// The library carries it for owners to come; no window makes one yet.
#pragma once

#include "SkinPushButton.h"
#include "ThreeSliceBitmap.h"
#include "afxwin.h"
#include "critsec.h"

#include <vector>

#define TARNIX_CLOSE_REQUEST (-650)
#define IDC_TARNIX_PREV 1000
#define IDC_TARNIX_NEXT 1001
#define IDC_TARNIX_CLOSE 1002

class TarnixTabCtrl : public CWnd {
public:
    // Loads the skins "Skins\WBTabCtrl*.bmp" from the working folder.
    TarnixTabCtrl();
    ~TarnixTabCtrl() override;

    using CWnd::Create;  // the base class's Create stays callable beside this one
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL AddTab(const char* text, int id);
    void RemoveTab(int id);
    void RemoveAllTabs();
    void SetCurSel(int index);
    void SelectTabById(int id);
    int GetCurSelId();
    int GetTabId(int index);
    void SetTabText(int id, const char* text);
    int GetTabCount();
    int GetDefaultHeight() const { return m_faceActive.GetHeight(); }
    int CalcTabWidth(const char* text);
    int HitTestTab(POINT pt);
    void GetTabAreaRect(RECT* rect);
    BOOL IsOverflowing();
    void UpdateButtons();
    void LayoutButtons();

    int GetCurSel() const { return m_nSel; }
    int GetFirstVisible() const { return m_nFirst; }
    CSkinPushButton& PrevButton() { return m_btnPrev; }
    CSkinPushButton& NextButton() { return m_btnNext; }
    CSkinPushButton& CloseButton() { return m_btnClose; }

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint pt);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void ScrollLeft();
    afx_msg void ScrollRight();
    afx_msg void OnCloseButton();
    DECLARE_MESSAGE_MAP()

private:
    struct Tab {
        CString text;
        int id;
        int width;
    };
    LRESULT Notify(int code);
    // The press handshake: TCN_SELCHANGING, and on a 0 answer the selection
    // and TCN_SELCHANGE.
    void SelectByClick(int index);
    void InvalidateTabArea(BOOL erase);

    CBrush m_brBack;
    CThreeSliceBitmap m_faceActive;
    CThreeSliceBitmap m_faceInactive;
    CSkinPushButton m_btnPrev;
    CSkinPushButton m_btnNext;
    CSkinPushButton m_btnClose;
    int m_nSel = -1;
    int m_nFirst = 0;
    CCritSection m_lock;
    std::vector<Tab*> m_tabs GUARDED_BY(m_lock);
};
