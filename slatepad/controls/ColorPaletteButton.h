// The whiteboard tool palette's colour chooser. The button shows the
// current colour; pressing it drops a topmost "ColorPalette" window of 228
// colours with a preview, a more-colours button (the colour dialog, opened
// full) and an eyedropper: while the palette is open, the pointer picks the
// colour of the pixel it is over (on this system: of the program's own
// windows). A chosen colour reaches the button only through the palette's
// own message, and the button then tells its parent with WM_COMMAND.
//
// CColorPickCtrl: a plain swatch; a click opens the colour dialog and
// posts WM_COLORPICKED (3992) with the colour to its owner.
#pragma once

#include "afxdlgs.h"
#include "afxwin.h"

#define WM_PALETTE_SETCOLOUR (WM_USER + 1)  // button to palette: the colour
#define WM_PALETTE_MORE (WM_USER + 2)       // palette to button: the more-colours button
#define WM_PALETTE_PICKED (WM_USER + 3)     // palette to button: wParam the chosen colour
#define WM_COLORPICKED (WM_USER + 2968)

// The palette's geometry and colours.
namespace colourpalette {
enum { kWidth = 191, kHeight = 150, kColumns = 19, kRows = 12, kMoreButton = 100 };
COLORREF CellColour(int column, int row);
// The cell under a point given from the window's top-left corner; -1 on a
// grid line or below the grid.
int CellAt(int x, int y);
// Where a palette opens for a button's window rectangle on a screen of w x h.
CRect Placement(const CRect& button, int screenW, int screenH);
}  // namespace colourpalette

class CColorPaletteButton : public CButton {
public:
    CColorPaletteButton();
    ~CColorPaletteButton() override;

    void SetColor(COLORREF colour);
    COLORREF GetColor() const { return m_clr; }
    CString GetColorText() const;
    void SetTextWindow(HWND wnd) { m_hTextWnd = wnd; }
    BOOL ShowPalette();
    void ClosePalette();
    HWND GetPaletteWnd() const { return m_hPalette; }
    BOOL IsPaletteOpen() const { return m_bOpen; }
    HCURSOR GetPickCursor() const { return m_hPickCursor; }

    void DrawItem(LPDRAWITEMSTRUCT) override {}

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The colour dialog of the more-colours button (tests answer it).
    virtual INT_PTR RunColourDialog(CColorDialog& dlg) { return dlg.DoModal(); }
    // Makes the palette window; NULL when it cannot be made.
    virtual HWND MakePaletteWindow(const CRect& at);

    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg LRESULT OnPicked(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    HWND m_hTextWnd = NULL;
    COLORREF m_clr;
    HWND m_hPalette = NULL;
    BOOL m_bOpen = FALSE;
    HCURSOR m_hPickCursor = NULL;
};

class CColorPickCtrl : public CWnd {
public:
    void SetColor(COLORREF colour);
    COLORREF GetColor() const { return m_clr; }
    CWnd* m_pOwner = nullptr;

protected:
    virtual INT_PTR RunColourDialog(CColorDialog& dlg) { return dlg.DoModal(); }
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void Fill();
    COLORREF m_clr = RGB(0, 0, 0);
};
