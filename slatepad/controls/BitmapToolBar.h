// A toolbar over a stretched background bitmap (resource 1032) with a dark
// frame at its top, left and bottom edges. Carried for owners to come.
#pragma once

#include "afxext.h"
#include "afxwin.h"

class CBitmapToolBar : public CToolBar {
public:
    CBitmapToolBar();
    ~CBitmapToolBar() override;

    CBitmap& Background() { return m_bmpBack; }

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnNcPaint();
    DECLARE_MESSAGE_MAP()

private:
    CBitmap m_bmpBack;
};
