// A small popup grid of images cut from one bitmap strip; the user picks
// one with the mouse, the owner hears of it (WM_COMMAND with the item's
// command id, or WM_ICONPICKED with its index) and the popup closes. It
// also closes, saying nothing, when it loses the activation. The
// whiteboard frame holds one; nothing in the library opens it yet.
#pragma once

#include "afxcmn.h"
#include "afxwin.h"

#include <vector>

#define WM_ICONPICKED (WM_USER + 600)

class CIconPicker : public CWnd {
public:
    CIconPicker();
    ~CIconPicker() override;

    BOOL SetImages(UINT bitmapId, int imageWidth, COLORREF mask);
    void SetCommandIds(const DWORD* ids, int count);
    void SetItemCount(int count) { m_nCount = count; }
    int SetRows(int rows);
    int GetRows() const { return m_nRows; }
    using CWnd::Create;  // the base class's Create stays callable beside this one
    BOOL Create(int x, int y, CWnd* parent);

    int GetColumns() const { return m_nRows > 0 ? (m_nCount + m_nRows - 1) / m_nRows : m_nCount; }
    CRect CellRect(int item) const;
    int HitTest(CPoint pt) const;
    int GetHotItem() const { return m_nHot; }
    CSize GetCellSize() const { return m_szCell; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg void OnMouseMove(UINT flags, CPoint pt);
    afx_msg void OnLButtonUp(UINT flags, CPoint pt);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    DECLARE_MESSAGE_MAP()

private:
    void DrawCell(CDC& dc, int item, BOOL hot);

    CSize m_szMargin{4, 4};
    std::vector<DWORD> m_ids;  // empty: notify by index
    CBrush m_brBack;
    BOOL m_bTracking = FALSE;
    int m_nHot = -1;
    CSize m_szCell{40, 40};
    CSize m_szImage{0, 0};
    int m_nCount = 0;
    int m_nRows = 1;
    int m_nOuter = 5;
    CImageList m_images;
    HWND m_hOwner = NULL;
};
