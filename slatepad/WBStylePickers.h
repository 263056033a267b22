// The tool palette's three style pickers: flat combo boxes whose items are
// drawn as samples of a pen width, a line style or a fill pattern (the item
// data holds the value), each item 14 pixels high.
#pragma once

#include "afxwin.h"

// A combo box with a flat frame and a flat drop button.
class CCJFlatComboBox : public CComboBox {
public:
    CCJFlatComboBox() = default;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

class CPenWidthCombo : public CCJFlatComboBox {
public:
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
};

class CLineStyleCombo : public CCJFlatComboBox {
public:
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
};

class CFillStyleCombo : public CCJFlatComboBox {
public:
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
};

#define WB_PICKER_ITEM_HEIGHT 14
