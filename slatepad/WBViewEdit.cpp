// Editing a board with the mouse and keyboard: the frame's current tool
// decides what a press does; objects are made, selected, moved, resized and
// erased here, and every finished change goes out as a view-data op.
#include "WBView.h"

#include "SlateModule.h"
#include "SlateResources.h"
#include "afxwin.h"

#include <algorithm>

namespace {

BOOL CtrlHeld()
{
    return (GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

HCURSOR HandleCursor(int kind)
{
    static const LPCSTR ids[] = {IDC_ARROW, IDC_SIZEALL, IDC_SIZENS, IDC_SIZEWE, IDC_SIZENWSE, IDC_SIZENESW};
    if (kind < 0 || kind > 5)
        kind = 0;
    return LoadCursor(nullptr, ids[kind]);
}

DWORD TypeOfTool(int tool)
{
    static const DWORD types[] = {13, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 11, 12};
    return tool >= WB_TOOL_ICON && tool <= WB_TOOL_PENCIL ? types[tool - WB_TOOL_ICON] : 0;
}

}  // namespace

HCURSOR WBLoadCursor(UINT id)
{
    // Loaded once each: the board sets them at every move.
    auto load = [](UINT cursor, LPCSTR fallback) {
        RegisterSlateResources();
        if (HCURSOR c = LoadCursor(AfxGetInstanceHandle(), MAKEINTRESOURCE(cursor)))
            return c;
        // Without the skin folder's cursor file: the system's nearest.
        return LoadCursor(nullptr, fallback);
    };
    static const HCURSOR draw = load(IDC_WB_DRAW, IDC_CROSS);
    static const HCURSOR erase = load(IDC_WB_ERASE, IDC_NO);
    static const HCURSOR select = load(IDC_WB_SELECT, IDC_ARROW);
    switch (id) {
    case IDC_WB_DRAW:
        return draw;
    case IDC_WB_ERASE:
        return erase;
    case IDC_WB_SELECT:
        return select;
    default:
        return LoadCursor(nullptr, IDC_ARROW);
    }
}

BOOL CWBView::IsDrawingTool() const
{
    return m_pCtx && m_pCtx->tool >= WB_TOOL_ICON && m_pCtx->tool <= WB_TOOL_PENCIL;
}

// ---- tool and right --------------------------------------------------------

void CWBView::ResetToolState()
{
    int tool = m_pCtx ? m_pCtx->tool : WB_TOOL_NONE;
    if (tool == WB_TOOL_ERASE) {
        DeleteSelected();
        m_nState = WBS_ERASEIDLE;
    } else if (tool == WB_TOOL_SELECT) {
        m_nState = WBS_SELECTIDLE;
    } else {
        m_nState = WBS_DRAWIDLE;
    }
}

void CWBView::OnToolChanged()
{
    EndCreate();
    if (!m_pCtx || m_pCtx->tool != WB_TOOL_SELECT)
        ClearSelection();
    ResetToolState();
}

void CWBView::SetOperateRight(BOOL right)
{
    right = right ? TRUE : FALSE;
    if (right == m_bOperateRight)
        return;
    m_bOperateRight = right;
    if (right) {
        ResetToolState();
        UpdateCursor();
        return;
    }
    CPoint at(0, 0);
    if (m_hWnd) {
        GetCursorPos(&at);
        ScreenToClient(&at);
    }
    switch (m_nState) {
    case WBS_DRAWING:
        EndCreate();
        break;
    case WBS_DRAGHANDLE:
        EndHandleDrag(ClientToDoc(at));
        break;
    case WBS_MOVING:
        EndMove(ClientToDoc(at));
        break;
    case WBS_SELECTBAND:
    case WBS_ERASEBAND:
        DrawRubberBand();
        break;
    default:
        break;
    }
    if (m_hWnd && GetCapture() == this)
        ReleaseCapture();
    m_nState = WBS_NORIGHT;
    UpdateCursor();
}

// ---- objects ---------------------------------------------------------------

CDrawObj* CWBView::NewToolObject(POINT doc, POINT client)
{
    (void)client;
    if (!m_pCtx)
        return nullptr;
    CDrawObj* obj = CreateDrawObjByType(TypeOfTool(m_pCtx->tool), NewObjectId());
    if (!obj)
        return nullptr;
    if (m_pCtx->tool == WB_TOOL_ICON)
        static_cast<CIconObj*>(obj)->SetIcon(1137, doc);
    if (m_pCtx->tool == WB_TOOL_TEXT) {
        if (m_edit.m_hWnd)
            m_edit.DestroyWindow();
        m_edit.SetBkColor(RGB(255, 255, 255));
        LOGFONT lf = m_pCtx->font;
        if (m_nZoomNum != m_nZoomDen && m_nZoomDen != 0)
            lf.lfHeight = ScaleCoord(lf.lfHeight, m_nZoomNum, m_nZoomDen);
        m_edit.SetFont(&lf);
        m_edit.SetTextColor(m_pCtx->clr);
        CPoint at = DocToClient(doc);
        at.Offset(m_nMarginX, m_nMarginY);
        if (m_edit.Create(&at, this, WB_TEXTEDIT_ID))
            m_edit.SetFocus();
    }
    obj->SetColor(&m_pCtx->clr);
    obj->SetPenWidth(m_pCtx->penWidth);
    obj->SetPenStyle(m_pCtx->penStyle);
    obj->SetFillMode(m_pCtx->fillMode);
    return obj;
}

void CWBView::EndCreate()
{
    if (m_nState != WBS_DRAWING || !m_pActive)
        return;
    if (m_hWnd && GetCapture() == this)
        ReleaseCapture();
    CDrawObj* obj = m_pActive;
    m_pActive = nullptr;
    if (obj->GetType() == 10) {
        CString text;
        if (m_edit.m_hWnd)
            m_edit.GetWindowText(text);
        if (text.IsEmpty()) {
            delete obj;
            obj = nullptr;
        } else {
            obj->SetFont(&m_pCtx->font);
            obj->SetText(text);
            CRect r;
            m_edit.GetWindowRect(&r);
            ScreenToClient(&r);
            r.OffsetRect(-m_nMarginX, -m_nMarginY);
            CPoint a = ClientToDoc(r.TopLeft()), b = ClientToDoc(r.BottomRight());
            obj->SetPosition(CRect(a, b));
        }
        if (m_edit.m_hWnd)
            m_edit.DestroyWindow();
    }
    if (obj) {
        m_store.AddObject(m_nCurPage, obj);
        SendAddObject(obj);
        RepaintObject(obj);
    }
    m_nState = WBS_DRAWIDLE;
}

void CWBView::DropActive()
{
    if (m_hWnd && GetCapture() == this)
        ReleaseCapture();
    if (m_pActive) {
        RepaintObject(m_pActive);
        delete m_pActive;
        m_pActive = nullptr;
    }
    m_nState = WBS_DRAWIDLE;
}

void CWBView::AfterDrawCall(int result, BOOL release)
{
    (void)release;
    if (!m_pActive)
        return;
    if (result == DRAW_FINISHED) {
        EndCreate();
    } else {
        RepaintObject(m_pActive);
        if (result == DRAW_DROPPED)
            DropActive();
    }
}

// ---- selection -------------------------------------------------------------

namespace {

CRect BandRect(POINT a, POINT b)
{
    CRect r(a.x, a.y, b.x, b.y);
    r.NormalizeRect();
    r.InflateRect(1, 1);
    return r;
}

}  // namespace

void CWBView::SelectInRect(POINT a, POINT b, BOOL toggle)
{
    CRect band = BandRect(a, b);
    BOOL click = band.Width() <= 2 && band.Height() <= 2;
    std::vector<CDrawObj*> touched;
    m_store.ForEachObject(
        m_nCurPage,
        [&](CDrawObj* o) {
            if (!o->Intersects(band))
                return true;
            touched.push_back(o);
            return !click;
        },
        TRUE);
    std::vector<CDrawObj*> repaint;
    if (!toggle) {
        for (POSITION pos = m_selection.GetHeadPosition(); pos;)
            repaint.push_back(static_cast<CDrawObj*>(m_selection.GetNext(pos)));
        m_selection.RemoveAll();
        for (CDrawObj* o : touched)
            m_selection.AddTail(o);
    } else {
        for (CDrawObj* o : touched) {
            if (POSITION pos = m_selection.Find(o))
                m_selection.RemoveAt(pos);
            else
                m_selection.AddTail(o);
        }
    }
    repaint.insert(repaint.end(), touched.begin(), touched.end());
    for (CDrawObj* o : repaint)
        RepaintObject(o);
}

void CWBView::EraseInRect(POINT a, POINT b)
{
    m_selection.RemoveAll();
    CRect band = BandRect(a, b);
    BOOL click = band.Width() <= 2 && band.Height() <= 2;
    m_store.ForEachObject(m_nCurPage, [&](CDrawObj* o) {
        if (!o->Intersects(band))
            return true;
        m_selection.AddTail(o);
        return !click;
    });
    DeleteSelected();
}

void CWBView::DeleteSelected()
{
    if (m_selection.IsEmpty())
        return;
    SendDeleteSelected();
    while (!m_selection.IsEmpty()) {
        auto* o = static_cast<CDrawObj*>(m_selection.RemoveHead());
        RepaintObject(o);
        // The object itself leaves the page (never another with its id).
        m_store.RemoveObjectPtr(m_nCurPage, o);
        delete o;
    }
}

void CWBView::ClearSelection()
{
    while (!m_selection.IsEmpty())
        RepaintObject(static_cast<CDrawObj*>(m_selection.RemoveHead()));
}

// ---- drags -----------------------------------------------------------------

void CWBView::DrawRubberBand()
{
    if (!m_hWnd)
        return;
    CClientDC dc(this);
    OnPrepareDC(&dc);
    int n = m_nZoomNum ? m_nZoomNum : 1, d = m_nZoomNum ? m_nZoomDen : 1;
    HPEN pen = CreatePen(PS_DOT, 1, RGB(255, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc.m_hDC, pen);
    HGDIOBJ oldBrush = SelectObject(dc.m_hDC, GetStockObject(NULL_BRUSH));
    int oldRop = SetROP2(dc.m_hDC, R2_XORPEN);
    Rectangle(dc.m_hDC, ScaleCoord(m_ptDragStart.x, n, d), ScaleCoord(m_ptDragStart.y, n, d),
              ScaleCoord(m_ptLastDrag.x, n, d), ScaleCoord(m_ptLastDrag.y, n, d));
    SetROP2(dc.m_hDC, oldRop);
    SelectObject(dc.m_hDC, oldBrush);
    SelectObject(dc.m_hDC, oldPen);
    DeleteObject(pen);
}

void CWBView::EndHandleDrag(POINT doc)
{
    if (m_pActive) {
        m_pActive->MoveHandle(m_nHandle, doc.x - m_ptLastDrag.x, doc.y - m_ptLastDrag.y);
        RepaintObject(m_pActive);
        SendDragHandle(m_pActive->GetId(), m_nHandle, doc.x - m_ptDragStart.x, doc.y - m_ptDragStart.y);
    }
    // The resized object belongs to the page: only the reference goes.
    m_pActive = nullptr;
    m_ptLastDrag = doc;
}

void CWBView::EndMove(POINT doc)
{
    SendMoveSelected(doc.x - m_ptDragStart.x, doc.y - m_ptDragStart.y);
    int dx = doc.x - m_ptLastDrag.x, dy = doc.y - m_ptLastDrag.y;
    for (POSITION pos = m_selection.GetHeadPosition(); pos;) {
        auto* o = static_cast<CDrawObj*>(m_selection.GetNext(pos));
        o->Offset(dx, dy);
        RepaintObject(o);
    }
    m_ptLastDrag = doc;
}

// ---- mouse -----------------------------------------------------------------

void CWBView::OnLButtonDown(UINT flags, CPoint p)
{
    (void)flags;
    if (!m_bOperateRight || m_nState == WBS_NORIGHT || !m_pCtx)
        return;
    CPoint doc = MouseDocPoint(p);
    CPoint drag = ClientToDoc(p);
    int tool = m_pCtx->tool;
    if (tool == WB_TOOL_ERASE) {
        m_ptDragStart = m_ptLastDrag = drag;
        m_ptSelStart = doc;
        m_nState = WBS_ERASEBAND;
        SetCapture();
        DrawRubberBand();
    } else if (tool == WB_TOOL_SELECT) {
        m_ptDragStart = m_ptLastDrag = drag;
        m_ptSelStart = doc;
        m_nState = WBS_SELECTBAND;
        if (!CtrlHeld()) {
            for (POSITION pos = m_selection.GetHeadPosition(); pos;) {
                auto* o = static_cast<CDrawObj*>(m_selection.GetNext(pos));
                int h = o->HitTestHandle(doc);
                if (h >= 0) {
                    m_pActive = o;
                    m_nHandle = h;
                    m_nState = WBS_DRAGHANDLE;
                    break;
                }
            }
            if (m_nState == WBS_SELECTBAND) {
                for (POSITION pos = m_selection.GetHeadPosition(); pos;) {
                    if (static_cast<CDrawObj*>(m_selection.GetNext(pos))->HitTest(doc)) {
                        m_nState = WBS_MOVING;
                        break;
                    }
                }
            }
        }
        SetCapture();
        if (m_nState == WBS_SELECTBAND)
            DrawRubberBand();
    } else if (IsDrawingTool()) {
        if (m_pActive && m_nState == WBS_DRAWING) {
            AfterDrawCall(m_pActive->OnLButtonDown(doc), TRUE);
        } else {
            CDrawObj* obj = NewToolObject(doc, p);
            if (obj) {
                m_pActive = obj;
                m_nState = WBS_DRAWING;
                if (tool != WB_TOOL_TEXT) {
                    int r = obj->OnLButtonDown(doc);
                    if (r == DRAW_GOES_ON)
                        SetCapture();
                    else
                        AfterDrawCall(r, TRUE);
                }
            }
        }
    }
    UpdateCursor();
}

void CWBView::OnMouseMove(UINT flags, CPoint p)
{
    (void)flags;
    m_ptMouse = ClientToDoc(CPoint(p.x - m_nMarginX, p.y - m_nMarginY));
    UpdateCursor();
    CRect rc;
    GetClientRect(&rc);
    ::SetCursor(rc.PtInRect(p) ? m_hCursor : LoadCursor(nullptr, IDC_ARROW));
    if (!m_bOperateRight || m_nState == WBS_NORIGHT)
        return;
    CPoint drag = ClientToDoc(p);
    switch (m_nState) {
    case WBS_DRAGHANDLE:
        if (m_pActive) {
            m_pActive->MoveHandle(m_nHandle, drag.x - m_ptLastDrag.x, drag.y - m_ptLastDrag.y);
            RepaintObject(m_pActive);
        }
        m_ptLastDrag = drag;
        return;
    case WBS_MOVING:
        for (POSITION pos = m_selection.GetHeadPosition(); pos;) {
            auto* o = static_cast<CDrawObj*>(m_selection.GetNext(pos));
            o->Offset(drag.x - m_ptLastDrag.x, drag.y - m_ptLastDrag.y);
            RepaintObject(o);
        }
        m_ptLastDrag = drag;
        return;
    case WBS_SELECTBAND:
    case WBS_ERASEBAND:
        DrawRubberBand();
        m_ptLastDrag = drag;
        DrawRubberBand();
        return;
    case WBS_DRAWING:
        if (m_pActive && IsDrawingTool())
            AfterDrawCall(m_pActive->OnMouseMove(MouseDocPoint(p)), FALSE);
        return;
    default:
        return;
    }
}

void CWBView::OnLButtonUp(UINT flags, CPoint p)
{
    (void)flags;
    if (!m_bOperateRight || m_nState == WBS_NORIGHT || !m_pCtx)
        return;
    CPoint doc = MouseDocPoint(p);
    CPoint drag = ClientToDoc(p);
    int tool = m_pCtx->tool;
    if (tool == WB_TOOL_ERASE && m_nState == WBS_ERASEBAND) {
        DrawRubberBand();
        if (GetCapture() == this)
            ReleaseCapture();
        EraseInRect(m_ptSelStart, doc);
        m_nState = WBS_ERASEIDLE;
    } else if (tool == WB_TOOL_SELECT) {
        if (GetCapture() == this)
            ReleaseCapture();
        if (m_nState == WBS_DRAGHANDLE) {
            CPoint at;
            GetCursorPos(&at);
            ScreenToClient(&at);
            EndHandleDrag(ClientToDoc(at));
        } else if (m_nState == WBS_MOVING) {
            EndMove(drag);
        } else if (m_nState == WBS_SELECTBAND) {
            DrawRubberBand();
            SelectInRect(m_ptSelStart, doc, CtrlHeld());
        }
        m_nState = WBS_SELECTIDLE;
    } else if (IsDrawingTool() && m_pActive && m_nState == WBS_DRAWING) {
        AfterDrawCall(m_pActive->OnLButtonUp(doc), TRUE);
    }
    UpdateCursor();
}

void CWBView::OnRButtonDown(UINT flags, CPoint p)
{
    (void)flags;
    if (!m_bOperateRight || m_nState == WBS_NORIGHT)
        return;
    if (IsDrawingTool() && m_pActive && m_nState == WBS_DRAWING)
        AfterDrawCall(m_pActive->OnRButtonDown(ClientToDoc(p)), TRUE);
    UpdateCursor();
}

void CWBView::OnRButtonUp(UINT flags, CPoint p)
{
    (void)flags;
    if (!m_bOperateRight || m_nState == WBS_NORIGHT)
        return;
    if (IsDrawingTool() && m_pActive && m_nState == WBS_DRAWING)
        AfterDrawCall(m_pActive->OnRButtonUp(ClientToDoc(p)), TRUE);
    UpdateCursor();
}

LRESULT CWBView::OnTextDone(WPARAM, LPARAM)
{
    if (!m_edit.m_hWnd)
        return 0;
    CRect r;
    m_edit.GetWindowRect(&r);
    ScreenToClient(&r);
    EndCreate();
    if (m_pCtx && m_pCtx->tool == WB_TOOL_TEXT && m_bOperateRight) {
        CPoint at(r.left, r.bottom + 1);
        CPoint doc = ClientToDoc(at);
        if (CDrawObj* obj = NewToolObject(doc, at)) {
            m_pActive = obj;
            m_nState = WBS_DRAWING;
        }
    }
    return 0;
}

BOOL CWBView::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && m_bOperateRight && m_nState != WBS_NORIGHT) {
        if (pMsg->wParam == VK_ESCAPE && m_pActive && m_nState == WBS_DRAWING && m_pActive->GetType() != 10) {
            DropActive();
        } else if (pMsg->wParam == VK_DELETE && !(m_edit.m_hWnd && pMsg->hwnd == m_edit.m_hWnd)) {
            DeleteSelected();
        }
    }
    return CScrollView::PreTranslateMessage(pMsg);
}

// ---- cursor ----------------------------------------------------------------

void CWBView::UpdateCursor()
{
    switch (m_nState) {
    case WBS_NORIGHT:
        m_hCursor = LoadCursor(nullptr, IDC_ARROW);
        return;
    case WBS_DRAWIDLE:
    case WBS_DRAWING:
        m_hCursor = WBLoadCursor(1036);
        return;
    case WBS_DRAGHANDLE:
        m_hCursor = HandleCursor(m_pActive ? m_pActive->GetHandleCursor(m_nHandle) : 0);
        return;
    case WBS_MOVING:
        m_hCursor = LoadCursor(nullptr, IDC_SIZEALL);
        return;
    case WBS_SELECTIDLE: {
        m_hCursor = WBLoadCursor(1521);
        if (CtrlHeld() || !m_hWnd)
            return;
        CPoint at;
        GetCursorPos(&at);
        ScreenToClient(&at);
        CPoint doc = ClientToDoc(CPoint(at.x - m_nMarginX, at.y - m_nMarginY));
        for (POSITION pos = m_selection.GetHeadPosition(); pos;) {
            auto* o = static_cast<CDrawObj*>(m_selection.GetNext(pos));
            int h = o->HitTestHandle(doc);
            if (h >= 0) {
                m_hCursor = HandleCursor(o->GetHandleCursor(h));
                return;
            }
        }
        for (POSITION pos = m_selection.GetHeadPosition(); pos;) {
            if (static_cast<CDrawObj*>(m_selection.GetNext(pos))->HitTest(doc)) {
                m_hCursor = LoadCursor(nullptr, IDC_SIZEALL);
                return;
            }
        }
        return;
    }
    case WBS_SELECTBAND:
        m_hCursor = WBLoadCursor(1521);
        return;
    default:
        m_hCursor = WBLoadCursor(1520);
        return;
    }
}

BOOL CWBView::OnSetCursor(CWnd* wnd, UINT hit, UINT message)
{
    if (hit == HTCLIENT) {
        if (!m_hCursor)
            UpdateCursor();
        ::SetCursor(m_hCursor);
        return TRUE;
    }
    return CScrollView::OnSetCursor(wnd, hit, message);
}
