// A 12 x 12 round dot in one colour that marks where the remote
// presenter's pointer is on a board; the board view creates it hidden and
// moves it centred on each pointer position it receives.
#pragma once

#include "afxwin.h"

class CPointerDot : public CWnd {
public:
    CPointerDot() = default;
    void MoveTo(int x, int y);
    COLORREF GetColour() const { return m_clr; }
    CPoint GetPoint() const { return CPoint(m_x, m_y); }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_clr = 255;
    int m_x = 0;
    int m_y = 0;
};
