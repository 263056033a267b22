// The whiteboard's board strip: slanted tabs standing on a base line, one
// per open board, with scroll buttons when they do not fit. A keyed layer
// (AddTab/RemoveTab/SelectTabById/GetCurSelId) maps the frame's board ids
// to tabs; the strip reports clicks, double clicks and selection changes to
// its parent with WM_NOTIFY.
#pragma once

#include "afxcmn.h"
#include "afxwin.h"
#include "commctrl.h"
#include "ThemeLoader.h"
#include "critsec.h"

#include <vector>

// Strip styles (low word of the window style).
#define TSS_UNIFORM_WIDTH 0x0001
#define TSS_FIRST_LAST_BUTTONS 0x0002
#define TSS_BUTTONS_ON_OVERFLOW 0x0004
#define TSS_TOOLTIPS 0x0008
#define TSS_MULTI_MARK 0x0010
#define TSS_RENAME 0x0020
#define TSS_DRAG_MOVE 0x0040
#define TSS_DRAG_COPY 0x0080
#define TSS_CLOSE_BUTTON 0x0100
#define TSS_BUTTONS_RIGHT 0x0200
#define TSS_TOP 0x0400
#define TSS_VERTICAL 0x0800

#ifndef WS_EX_LAYOUTRTL
#define WS_EX_LAYOUTRTL 0x00400000L
#endif

// The class library's frame layout message and its parameter block.
#ifndef WM_SIZEPARENT
#define WM_SIZEPARENT 0x0361
struct AFX_SIZEPARENTPARAMS {
    HANDLE hDWP;  // deferred window positions; unused here
    RECT rect;
    SIZE sizeTotal;
    BOOL bStretch;
};
#endif

// Notification codes of the strip besides the common ones.
#define TSN_SELECTED 0
#define TSN_MARKED 1
#define TSN_MOVED 2
#define TSN_COPIED 3
#define TSN_TEXT_EDITED 4
#define TSN_CLOSE (-650)

struct NMTABSTRIPITEM {
    NMHDR hdr;
    int item;
    char text[600];
    DWORD data;
    RECT rect;
    POINT point;
    BOOL selected;
    BOOL marked;
};

class CTabStripItem {
public:
    CString text;
    DWORD data = 0;
    CRect tabRect;
    CRect textRect;
    CRgn rgn;
    BYTE shape = 0;
    BOOL selected = FALSE;
    BOOL marked = FALSE;
    BOOL markChanged = FALSE;
    CString tip;  // tooltip text, kept with the tab through inserts, deletes and moves
};

class CCustomTabCtrl : public CWnd {
public:
    // Tab outlines, set by each layout pass.
    enum { ShapeHidden = 0, ShapeStubSelected = 1, ShapeStub = 2, ShapeFull = 3, ShapeCovered = 4 };
    // Hit codes besides tab indices; also the button numbers.
    enum { HitFirst = -1, HitLeft = -2, HitRight = -3, HitLast = -4, HitClose = -5, HitNone = -6 };
    // Error results of the tab list operations.
    enum {
        ErrMemory = -1, ErrIndex = -2, ErrNoRename = -3, ErrNoMultiMark = -4, ErrNotSelected = -5, ErrEditOpen = -6,
        ErrTextTooLong = -7, ErrNoTooltips = -8, ErrNoTipWindow = -9, ErrVertical = -10
    };
    enum { kMaxText = 599, kDefaultHeight = 23 };

    CCustomTabCtrl();
    ~CCustomTabCtrl() override;

    using CWnd::Create;  // the base class's Create stays callable beside this one
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Keyed layer (the whiteboard frame's view of the strip). Its lock is
    // re-entrant and never held while the parent is notified, so the parent
    // may call back from its handlers; a caller holding a lock of its own
    // takes that one first.
    BOOL AddTab(const char* text, int key);
    void RemoveTab(int key);
    void RemoveAllTabs();
    void SelectTabById(int key);
    void SetCurTab(int index);
    int GetCurSelId();
    int GetTabCount();
    int GetDefaultHeight() const { return kDefaultHeight; }
    int CalcTabWidth(const char* text);
    int TabFromPoint(POINT pt);

    // Tab list.
    int InsertTab(int index, const CString& text, DWORD data);
    int DeleteTab(int index);
    void DeleteAllTabs();
    int SelectTab(int index);
    int GetTabText(int index, CString& text) const;
    int SetTabText(int index, const CString& text);
    int GetTabData(int index, DWORD* data) const;
    int SetTabData(int index, DWORD data);
    int GetTabRect(int index, RECT* rect) const;
    int MarkTab(int index, BOOL mark);
    int IsTabMarked(int index) const;
    int HitTest(POINT pt);
    void SetStripFont(const LOGFONT* font, BOOL redraw);
    BOOL ModifyStripStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStripStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    void RecalcLayout(int mode, int index = -1);

    // Tooltips, moving and duplicating tabs, renaming in place.
    int SetTabTip(int index, const CString& text);
    CString GetTabTip(int index);
    int MoveTab(int from, int to, BOOL notify = FALSE);
    int DuplicateTab(int from, int to, BOOL notify = FALSE);
    int RenameTab(int index, BOOL byMouse = FALSE);
    void SetDragCursorPair(HCURSOR move, HCURSOR copy);
    CToolTipCtrl& ToolTip() { return m_tip; }
    int GetDropPosition() const { return m_nDrop; }

    // State as the strip shows it.
    int GetItemCount() const { return (int)m_tabs.size(); }
    int GetSelectedIndex() const { return m_nSel; }
    int GetFirstVisible() const { return m_nFirstVisible; }
    int GetButtonState(int hit) const { return hit <= HitFirst && hit >= HitClose ? m_btnState[-hit - 1] : 0; }
    int GetTabShape(int index) const { return InRange(index) ? m_tabs[index]->shape : -1; }
    const CTabStripItem* GetItem(int index) const { return InRange(index) ? m_tabs[index] : nullptr; }
    int GetPressedTarget() const { return m_nPressed; }
    // Visual-style faces of the buttons (NULL: the classic look) and the glyph
    // colour of a state (0 normal, 1 hot, 2 pressed, 3 fourth).
    HBITMAP GetFaceImage(BOOL right) const { return right ? m_hFaceRight : m_hFaceLeft; }
    BOOL IsFaceHorizontal(BOOL right) const { return right ? m_bFaceRightHorz : m_bFaceLeftHorz; }
    COLORREF GetGlyphColour(int state) const { return m_glyphColour[state & 3]; }

    // Where the strips reach the visual-styles theme; NULL: the library's
    // own provider (which finds none). Tests give one of their own.
    using ThemeProviderFactory = std::unique_ptr<IThemeProvider> (*)();
    static void SetThemeProviderFactory(ThemeProviderFactory factory);

protected:
    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnEditUpdate();

    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg LRESULT OnSizeParent(WPARAM wParam, LPARAM lParam);
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnLButtonUp(UINT flags, CPoint pt);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint pt);
    afx_msg void OnRButtonDown(UINT flags, CPoint pt);
    afx_msg void OnRButtonDblClk(UINT flags, CPoint pt);
    afx_msg void OnMouseMove(UINT flags, CPoint pt);
    afx_msg void OnMouseLeave();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnThemeChanged(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    struct TabKey {
        int key;
        int width;
    };
    bool InRange(int index) const { return index >= 0 && index < (int)m_tabs.size(); }

    // Geometry in strip coordinates: along the strip (x) and across it (y);
    // a vertical strip runs along the window's height.
    CSize StripSize() const;
    CPoint ToStrip(CPoint pt) const;
    int ButtonCount() const;
    int MeasureTabs();
    int SetBaseRects();
    void PositionTabs(int offset, int first);
    void BuildRegion(CTabStripItem& tab, int h);
    CRect ButtonHitRect(int hit) const;
    CRect ButtonFaceRect(int hit) const;
    int ModeOfButton(int hit) const;

    int PressTab(int hit, UINT flags, CPoint pt, int oldSel, BOOL allowed);
    void ApplyMarking(int tab, BOOL ctrl, BOOL notify);
    LRESULT NotifyCode(int code);
    LRESULT NotifyItem(int code, int item, CPoint pt);
    void Repaint() { if (m_hWnd) Invalidate(FALSE); }

    void Layout(int mode, int index);
    void PlaceRenameEdit(int offset, int areaEnd);
    void SyncTabTools(int oldCount);
    void UpdateToolRects();
    CRect PlaceEdit();
    LRESULT SendTextEdited(int index);
    void TrackDrag(CPoint stripPt);
    void EndDrag(UINT flags);

    void DrawTab(CDC& dc, CTabStripItem& tab, CFont& font, BOOL rtl);
    void DrawButton(CDC& dc, int hit, BOOL rtl);
    void DrawGlyph(CDC& dc, int cell, int x, int y, COLORREF colour);
    // Reads the "SPIN" faces and glyph colours of the theme; any failure
    // leaves the classic look.
    void LoadThemeFaces();
    void ClearFaces();
    BOOL ReadGlyphColours(CThemeLoader& theme);
    void DrawFaceImage(CDC& dc, HBITMAP image, BOOL horizontal, const MARGINS& m, int frame, const CRect& r);

    CCritSection m_keyLock;
    int m_nCurKey GUARDED_BY(m_keyLock) = -1;
    std::vector<TabKey*> m_keys GUARDED_BY(m_keyLock);

    LOGFONT m_uiFont{};
    CFont m_fontNormal;
    CFont m_fontBold;
    int m_nSel = -1;
    int m_nFirstVisible = 0;
    int m_nDrop = -6;
    int m_btnState[5] = {0, 0, 0, 0, 0};  // first, left, right, last, close
    int m_nPressed = HitNone;
    DWORD m_dwRepeatTick = 0;
    COLORREF m_glyphColour[4];
    HBITMAP m_hFaceLeft = NULL;
    HBITMAP m_hFaceRight = NULL;
    BOOL m_bFaceLeftHorz = FALSE;
    BOOL m_bFaceRightHorz = FALSE;
    MARGINS m_mgLeft{};
    MARGINS m_mgRight{};
    CBitmap m_glyphs;
    std::vector<CTabStripItem*> m_tabs;
    std::vector<int> m_textWidths;  // of the last measuring pass, one per tab
    CToolTipCtrl m_tip;
    CEdit m_edit;
    HCURSOR m_hMoveCursor = NULL;
    HCURSOR m_hCopyCursor = NULL;
};
