// One board of the whiteboard: a scrolling window showing one page of the
// board at a time, its background picture and drawing objects, at the
// frame's zoom (or fitted), following the presenter's scrolling and
// pointer. The participant who holds the drawing right edits it with the
// mouse (WBViewEdit.cpp); every finished change leaves as a view-data op
// through the drawing context's send callback, and the ops of the others
// are applied here (WBViewOps.cpp).
//
// Document coordinates are pixels of the page at 100 %; with zoom n/d and
// scroll position (sx, sy): client = doc * n / d - s, doc = (client + s) * d / n.
// Everything runs on the user-interface thread.
#pragma once

#include "PageStore.h"
#include "PointerDot.h"
#include "WBDrawContext.h"
#include "WBTextEdit.h"
#include "afxwin.h"

#include <string>
#include <vector>

// View-data ops.
#define WB_VIEWOP_ADD 1
#define WB_VIEWOP_DELETE 2
#define WB_VIEWOP_MOVE 3
#define WB_VIEWOP_DRAGHANDLE 4
#define WB_VIEWOP_MOVEPAGE 5
#define WB_VIEWOP_POINTER 6
#define WB_VIEWOP_ADD_HEAD 7
#define WB_VIEWOP_ITEM_HEAD 9
#define WB_VIEWOP_DRAGHANDLE_SIZE 17
#define WB_VIEWOP_MOVEPAGE_SIZE 11
#define WB_VIEWOP_POINTER_SIZE 19
// SendAllObjects closes an op before it reaches this many bytes.
#define WB_VIEWOP_SPLIT 0x6000

// Page sizes a board accepts (a hostile size would ask for gigabytes), and
// the largest cached background (it is stretched anyway).
#define WB_MAX_PAGE_SIDE 16384
#define WB_MAX_BACKGROUND_SIDE 8192

#define WB_TIMER_PAGEPOS 1000
#define WB_TIMER_POINTER 2000
#define WB_TEXTEDIT_ID 10001
#define WM_WB_TEXTDONE (WM_USER + 106)
#define WB_COLOR_PAGEFRAME 0xDD882A

// Interaction states of a board.
enum {
    WBS_NORIGHT = 0,
    WBS_DRAWIDLE = 1,
    WBS_DRAWING = 2,
    WBS_DRAGHANDLE = 3,
    WBS_MOVING = 4,
    WBS_SELECTIDLE = 5,
    WBS_SELECTBAND = 6,
    WBS_ERASEIDLE = 7,
    WBS_ERASEBAND = 8,
};

class CWBView : public CScrollView {
    DECLARE_DYNAMIC(CWBView)
public:
    CWBView();
    ~CWBView() override;

    // Nothing without a context or parent.
    using CScrollView::Create;  // the base class's Create stays callable beside this one
    BOOL Create(WB_DRAW_CONTEXT* ctx, const RECT& rect, CWnd* parent);
    BOOL OpenFiles(const char* title, DWORD viewId, int count, char** paths);
    // FALSE as well for a page size outside 1-16384.
    BOOL InitDocPages(const char* title, DWORD viewId, SIZE pageSize, int pageCount, WORD backgroundCount);
    void CancelCreate();

    DWORD GetViewId() const { return m_dwViewId; }
    const char* GetTitle() const { return m_strTitle.c_str(); }
    int GetPageCount() const { return m_store.GetPageCount(); }
    int GetCurPage() const { return m_nCurPage; }
    SIZE GetPageSize() const { return m_sizePage; }
    BOOL IsLocalFiles() const { return m_bLocalFiles; }
    int GetBackgroundCount() const { return m_store.GetBackgroundCount(); }
    void GetBackgroundPaths(char** out, unsigned n) { m_store.GetBackgroundPaths(out, n); }
    const BYTE* GetDocId() const { return m_docId; }
    void SetDocId(const BYTE id[16]);
    CWBPageStore& GetPageStore() { return m_store; }

    BOOL ShowPage(int page);
    BOOL SaveToFile(const char* path) { return m_store.SaveToFile(path); }
    void OnToolChanged();
    void SetOperateRight(BOOL right);
    void SetPointerMode(BOOL on);
    void UpdateZoom();
    void SetZoom(int den, int num);
    void ScrollToTop();
    void Redraw() { Invalidate(FALSE); }
    // The board's running page download and upload (NULL when none).
    class CDlgFileRec* GetRecvTask() const { return m_pRecvDlg; }
    class CDlgFileSend* GetSendTask() const { return m_pSendDlg; }
    void SetRecvTask(class CDlgFileRec* dlg);
    void SetSendTask(class CDlgFileSend* dlg);
    // Forgets the cached background so that the next paint reads the page file again.
    void ReloadBackground();
    void ShowScrollFrame(int cmdShow);
    void MoveScrollFrame(int dx, int dy);
    // Puts the board (its skinned scroll-bar frame) over rc of its container.
    void PlaceOver(const RECT& rc);

    // Ops (WBViewOps.cpp).
    void ProcessViewData(const BYTE* op, int len);
    void ProcessPointer(const BYTE* op, int len);
    void SendAllObjects();
    void ApplyPagePosition(WORD hPos, WORD hRange, WORD vPos, WORD vRange);
    void SendAddObject(CDrawObj* obj);
    void SendDeleteSelected();
    void SendMoveSelected(int dx, int dy);
    void SendDragHandle(DWORD id, int handle, int dx, int dy);
    void SendPagePosition();
    void SendPointer();

    // For the frame and tests.
    int GetState() const { return m_nState; }
    int GetSelectionCount() const { return int(m_selection.GetCount()); }
    CDrawObj* GetSelected(int i) const;
    CDrawObj* GetActiveObject() const { return m_pActive; }
    CWBTextEdit& GetTextEdit() { return m_edit; }
    int GetZoomNum() const { return m_nZoomNum; }
    int GetZoomDen() const { return m_nZoomDen; }
    CPoint GetMargins() const { return CPoint(m_nMarginX, m_nMarginY); }
    CPointerDot& GetPointerDot() { return m_dot; }
    HCURSOR GetViewCursor() const { return m_hCursor; }
    HBITMAP GetCachedBackground() const { return m_hBackground; }
    // Document <-> client coordinates at the board's zoom and scroll.
    CPoint DocToClient(POINT p) const;
    CPoint ClientToDoc(POINT p) const;

    void OnDraw(CDC* pDC) override;
    void OnInitialUpdate() override;
    BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override {}

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg void OnRButtonDown(UINT flags, CPoint p);
    afx_msg void OnRButtonUp(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg LRESULT OnTextDone(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    friend class CWBViewTestAccess;
    void FitZoom(BOOL* byWidth);
    void SetScrollSize(SIZE s);
    void FreeBackground();
    // A DC of at least w x h pixels compatible with dc, its state the
    // defaults; NULL when none can be made.
    HDC PaintBuffer(HDC dc, int w, int h);
    void FreePaintBuffer();
    BOOL RenderBackground(const std::string& path, SIZE scroll);
    void PaintPage(CDC* dc, const CRect& area);
    void RepaintDocRect(RECT doc);
    void RepaintObject(CDrawObj* obj);
    // The document area an object may paint: its bounds grown by its pen.
    static RECT PaintedArea(CDrawObj* obj, RECT bounds);
    // A line, polygon, pen or pencil stroke, whose pixels lie within its
    // pen's width of its points; StrokeArea is where they can be in the
    // document at the view's zoom num/den (a pen is at least one pixel).
    static bool IsStroke(const CDrawObj* obj);
    static RECT StrokeArea(const CDrawObj* obj, RECT bounds, int num, int den);
    // The document point of a mouse message: margins off, converted, at least 1.
    CPoint MouseDocPoint(POINT client) const;
    // Asks the running transfers for the shown page and its neighbours first.
    void PrioritizePages();

    // Editing (WBViewEdit.cpp).
    void ResetToolState();
    CDrawObj* NewToolObject(POINT doc, POINT client);
    void EndCreate();
    void DropActive();
    void EndHandleDrag(POINT doc);
    void EndMove(POINT doc);
    void DrawRubberBand();
    void SelectInRect(POINT a, POINT b, BOOL toggle);
    void EraseInRect(POINT a, POINT b);
    void DeleteSelected();
    void ClearSelection();
    void UpdateCursor();
    // The answer of an object being drawn to a mouse call: ends, drops or repaints it.
    void AfterDrawCall(int result, BOOL release);
    BOOL IsDrawingTool() const;

    HBITMAP m_hScrollSkin = nullptr;
    BYTE m_docId[17] = {};
    WB_DRAW_CONTEXT* m_pCtx = nullptr;
    CWBPageStore m_store;
    CObList m_selection;  // does not own its objects
    std::string m_strTitle;
    DWORD m_dwViewId = 0;
    int m_nCurPage = 0;
    SIZE m_sizePage = {600, 800};
    int m_nState = WBS_DRAWIDLE;
    CDrawObj* m_pActive = nullptr;
    CWBTextEdit m_edit;
    int m_nHandle = 0;
    CPoint m_ptDragStart;
    CPoint m_ptLastDrag;
    CPoint m_ptSelStart;
    HCURSOR m_hCursor = nullptr;
    HBITMAP m_hBackground = nullptr;
    // The off-screen buffer OnDraw composes in, kept from paint to paint
    // (a fresh one per paint cost more than the drawing of a stroke).
    HDC m_hPaintDC = nullptr;
    HBITMAP m_hPaintBmp = nullptr;
    HGDIOBJ m_hPaintOld = nullptr;
    SIZE m_szPaint = {0, 0};
    class CDlgFileRec* m_pRecvDlg = nullptr;
    class CDlgFileSend* m_pSendDlg = nullptr;
    BOOL m_bBackgroundFailed = FALSE;
    BOOL m_bOperateRight = TRUE;
    BOOL m_bLocalFiles = FALSE;
    int m_nZoomNum = 100;
    int m_nZoomDen = 100;
    int m_nMarginX = 0;
    int m_nMarginY = 0;
    int m_nScrollX = 0;
    int m_nScrollY = 0;
    CPoint m_ptRemote;
    CPoint m_ptMouse;
    CPoint m_ptSent;
    CPointerDot m_dot;
};

// A cursor of the library's resources (1036 drawing, 1520 erase, 1521
// select), else the nearest system cursor.
HCURSOR WBLoadCursor(UINT id);
