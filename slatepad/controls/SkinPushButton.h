// The library's owner-drawn push button: four state faces (normal, pressed,
// hover, disabled) side by side in one skin file, each cut into a left cap,
// a tiled middle and a right cap. It can act as a check button, or as a
// radio-like one that unchecks the others of its dialog group. While the
// mouse is over it, a tip shows through the shared skinned tooltip; a
// caption that does not fit shows whole in the standard tooltip.
// Pixels of RGB(74, 139, 173) in the faces are left out in the push look.
#pragma once

#include "ThreeSliceBitmap.h"
#include "afxwin.h"

#define SKINBTN_KEY_COLOUR RGB(74, 139, 173)

class CSkinPushButton : public CButton {
public:
    CSkinPushButton();
    ~CSkinPushButton() override;

    // Faces of width / 4 side by side, cut at 6 and 10 (or the given cuts).
    // Size mode 1: the button keeps its width and takes the face height;
    // 0: it takes the face's width and height.
    void LoadStripFile(LPCTSTR file, int sizeMode = 1);
    void LoadStripFileEx(LPCTSTR file, int firstCut, int secondCut, int sizeMode = 1);
    void LoadFaceFiles(LPCTSTR normal, LPCTSTR hover, LPCTSTR pressed, LPCTSTR disabled, int sizeMode = 1);
    // 0 checkable, 1 checkable and radio-like; other values change nothing.
    void SetCheckMode(int mode);
    void SetTipText(const char* unchecked, const char* checked);
    void SetIcon(HICON icon) { m_hIcon = icon; }
    COLORREF SetCaptionColor(COLORREF colour);
    void SetMultiLine(int multiLine) { m_bMultiLine = multiLine; }

    const CThreeSliceBitmap& Face(int index) const { return m_faces[index & 3]; }  // normal, pressed, hover, disabled
    BOOL IsCheckable() const { return m_bCheckable; }
    BOOL IsRadioLike() const { return m_bRadio; }
    BOOL IsChecked() const { return m_bChecked; }
    BOOL IsHover() const { return m_bHover; }
    BOOL IsCaptionTruncated() const { return m_bTruncated; }

    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* ti) const override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    // Copies src onto dst leaving out the pixels of the key colour.
    static void DrawTransparent(CDC* dst, int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh,
                                COLORREF key);

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* wnd);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    void TakeStyleAndSize();
    void DrawFace(CDC* dc, int state);  // 0 normal, 1 hover, 2 pressed, 3 disabled
    void DrawCheckFace(CDC* dc, int face);  // index into m_faces
    void ShowTip();
    void UncheckGroup();

    BOOL m_bMultiLine = FALSE;
    CThreeSliceBitmap m_faces[4];  // normal, pressed, hover, disabled
    BOOL m_bHover = FALSE;
    BOOL m_bTruncated = FALSE;
    BOOL m_bCheckable = FALSE;
    BOOL m_bRadio = FALSE;
    HICON m_hIcon = NULL;
    BOOL m_bChecked = FALSE;
    int m_nSizeMode = 1;
    CFont m_font;
    COLORREF m_clrCaption = RGB(255, 255, 255);
    BOOL m_bDown = FALSE;
    CString m_strCheckedTip;
    CString m_strUncheckedTip;
};
