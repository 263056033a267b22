// A tab strip with owner-drawn tabs that carry an integer key, a hover
// highlight and a close request on a double click. The library carries it
// for other owners; no window of the program makes one.
#pragma once

#include "afxcmn.h"
#include "afxwin.h"
#include "critsec.h"

#include <vector>

#define ZELETAB_CLOSE (-650)
#define IDC_ZELETAB_CLOSE 1002

class ZelETabCtrl : public CTabCtrl {
public:
    ZelETabCtrl() = default;
    ~ZelETabCtrl() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL AddTab(const char* text, int key);
    int RemoveTab(int key);
    void RemoveAllTabs();
    int GetTabCount();
    void SelectTab(int index);
    void SelectTabByKey(int key);
    int GetSelectedKey();
    int GetKeyAt(int index);
    int GetTabWidth(int index);
    int GetSelection() const { return m_nSel; }
    int GetHotTab() const { return m_nHot; }
    int HitTestTab(CPoint pt);
    CRect GetTabArea();
    int CalcTabWidth(const char* text);
    CButton& CloseButton() { return m_btnClose; }

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void DrawItem(LPDRAWITEMSTRUCT dis);
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint pt);
    afx_msg void OnMouseMove(UINT flags, CPoint pt);
    afx_msg void OnMouseLeave();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnCloseCommand();
    DECLARE_MESSAGE_MAP()

private:
    struct Record {
        int key;
        int width;
        BOOL hot;
    };
    LRESULT Notify(int code);
    void PlaceButton();
    void ClearHot();
    void SelectByClick(int index);

    CButton m_btnClose;
    int m_nSel = -1;
    CCritSection m_lock;
    std::vector<Record*> m_records GUARDED_BY(m_lock);
    int m_nHot = -1;
};
