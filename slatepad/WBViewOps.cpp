// View-data ops of a board: built into the drawing context's send buffer
// and handed to its callback, and applied when they arrive from the others.
// All fields little-endian; the layouts are in WBView.h's op ids' users below.
#include "WBView.h"

#include "SlateModule.h"
#include "WBProtocol.h"

#include <algorithm>

using wbproto::Get16;
using wbproto::Get32;
using wbproto::Put16;
using wbproto::Put32;

namespace {

// The largest op a record of kind 1 can carry (its u16 length).
const DWORD kMaxOp = 0xFFFF;

// Builds one op of size bytes in the context's send buffer and sends it.
template <class Fill> void SendOp(WB_DRAW_CONTEXT* ctx, CWBView* view, size_t size, Fill fill)
{
    if (!ctx || !ctx->send)
        return;
    ctx->sendBuffer.Lock();
    if (BYTE* buf = ctx->sendBuffer.GetBuffer(size)) {
        fill(buf);
        ctx->send(ctx->sendUser, view, buf, int(size));
    }
    ctx->sendBuffer.Unlock();
}

}  // namespace

// ---- sending ---------------------------------------------------------------

void CWBView::SendAddObject(CDrawObj* obj)
{
    if (!obj)
        return;
    DWORD blob = obj->GetData(nullptr, 0);
    if (blob == 0 || blob + 16 > kMaxOp) {
        DataLog("CWBView::SendAddObject object %u of %u bytes not sent\n", obj->GetId(), blob);
        return;
    }
    SendOp(m_pCtx, this, blob + 16, [&](BYTE* p) {
        p[0] = WB_VIEWOP_ADD;
        Put32(p + 1, 1);
        Put16(p + 5, WORD(blob + 9));
        Put16(p + 7, WORD(m_nCurPage));
        p[9] = BYTE(obj->GetType());
        Put32(p + 10, obj->GetId());
        Put16(p + 14, WORD(blob));
        obj->GetData(p + 16, blob);
    });
}

void CWBView::SendDeleteSelected()
{
    size_t n = std::min<size_t>(size_t(m_selection.GetCount()), (kMaxOp - 5) / 4);
    SendOp(m_pCtx, this, 5 + 4 * n, [&](BYTE* p) {
        p[0] = WB_VIEWOP_DELETE;
        Put16(p + 1, WORD(m_nCurPage));
        Put16(p + 3, WORD(n));
        size_t i = 0;
        for (POSITION pos = m_selection.GetHeadPosition(); pos && i < n; ++i)
            Put32(p + 5 + 4 * i, static_cast<CDrawObj*>(m_selection.GetNext(pos))->GetId());
    });
}

void CWBView::SendMoveSelected(int dx, int dy)
{
    size_t n = std::min<size_t>(size_t(m_selection.GetCount()), (kMaxOp - 13) / 4);
    SendOp(m_pCtx, this, 13 + 4 * n, [&](BYTE* p) {
        p[0] = WB_VIEWOP_MOVE;
        Put16(p + 1, WORD(m_nCurPage));
        Put32(p + 3, DWORD(dx));
        Put32(p + 7, DWORD(dy));
        Put16(p + 11, WORD(n));
        size_t i = 0;
        for (POSITION pos = m_selection.GetHeadPosition(); pos && i < n; ++i)
            Put32(p + 13 + 4 * i, static_cast<CDrawObj*>(m_selection.GetNext(pos))->GetId());
    });
}

void CWBView::SendDragHandle(DWORD id, int handle, int dx, int dy)
{
    SendOp(m_pCtx, this, WB_VIEWOP_DRAGHANDLE_SIZE, [&](BYTE* p) {
        p[0] = WB_VIEWOP_DRAGHANDLE;
        Put16(p + 1, WORD(m_nCurPage));
        Put32(p + 3, id);
        Put16(p + 7, WORD(handle));
        Put32(p + 9, DWORD(dx));
        Put32(p + 13, DWORD(dy));
    });
}

void CWBView::SendPagePosition()
{
    int hMin = 0, hMax = 0, vMin = 0, vMax = 0;
    if (m_hWnd) {
        GetScrollRange(SB_HORZ, &hMin, &hMax);
        GetScrollRange(SB_VERT, &vMin, &vMax);
    }
    WORD hRange = WORD(hMax - hMin), vRange = WORD(vMax - vMin);
    WORD words[4] = {WORD(m_nScrollX), hRange, WORD(m_nScrollY), vRange};
    if (hRange == 0)
        words[0] = words[1] = 0;
    if (vRange == 0)
        words[0] = words[1] = words[2] = words[3] = 0;
    SendOp(m_pCtx, this, WB_VIEWOP_MOVEPAGE_SIZE, [&](BYTE* p) {
        p[0] = WB_VIEWOP_MOVEPAGE;
        Put16(p + 1, WORD(m_nCurPage));
        for (int i = 0; i < 4; ++i)
            Put16(p + 3 + 2 * i, words[i]);
    });
}

void CWBView::SendPointer()
{
    CRect rc(0, 0, 0, 0);
    if (m_hWnd)
        GetClientRect(&rc);
    SendOp(m_pCtx, this, WB_VIEWOP_POINTER_SIZE, [&](BYTE* p) {
        p[0] = WB_VIEWOP_POINTER;
        Put16(p + 1, WORD(m_nCurPage));
        Put32(p + 3, DWORD(rc.Width()));
        Put32(p + 7, DWORD(rc.Height()));
        Put32(p + 11, DWORD(m_ptMouse.x));
        Put32(p + 15, DWORD(m_ptMouse.y));
    });
    m_ptSent = m_ptMouse;
}

void CWBView::SendAllObjects()
{
    if (!m_pCtx || !m_pCtx->send)
        return;
    int count = m_store.GetObjectCount();
    if (count <= 0)
        return;
    size_t need = WB_VIEWOP_ADD_HEAD + size_t(count) * WB_VIEWOP_ITEM_HEAD + size_t(std::max(0, m_store.GetDataSize()));
    // Every op is sent from the start of the buffer, never longer than a split.
    need = std::max<size_t>(need, WB_VIEWOP_ADD_HEAD);
    WB_DRAW_CONTEXT* ctx = m_pCtx;
    ctx->sendBuffer.Lock();
    BYTE* buf = ctx->sendBuffer.GetBuffer(need);
    if (!buf) {
        ctx->sendBuffer.Unlock();
        return;
    }
    size_t len = WB_VIEWOP_ADD_HEAD;
    DWORD items = 0;
    auto close = [&]() {
        buf[0] = WB_VIEWOP_ADD;
        Put32(buf + 1, items);
        Put16(buf + 5, WORD(len - WB_VIEWOP_ADD_HEAD));
        ctx->send(ctx->sendUser, this, buf, int(len));
        len = WB_VIEWOP_ADD_HEAD;
        items = 0;
    };
    int pages = m_store.GetPageCount();
    for (int page = 0; page < pages; ++page) {
        m_store.ForEachObject(page, [&](CDrawObj* o) {
            DWORD blob = o->GetData(nullptr, 0);
            size_t item = WB_VIEWOP_ITEM_HEAD + blob;
            if (blob == 0 || blob > kMaxOp - WB_VIEWOP_ADD_HEAD - WB_VIEWOP_ITEM_HEAD) {
                DataLog("CWBView::SendAllObjects object %u of %u bytes not sent\n", o->GetId(), blob);
                return true;
            }
            if (len + item >= WB_VIEWOP_SPLIT)
                close();
            BYTE* p = buf + len;
            Put16(p, WORD(page));
            p[2] = BYTE(o->GetType());
            Put32(p + 3, o->GetId());
            Put16(p + 7, WORD(blob));
            o->GetData(p + 9, blob);
            len += item;
            ++items;
            return true;
        });
    }
    if (items > 0)
        close();
    ctx->sendBuffer.Unlock();
}

// ---- receiving -------------------------------------------------------------

void CWBView::ProcessViewData(const BYTE* op, int len)
{
    if (!op || len < 1)
        return;
    int pages = m_store.GetPageCount();
    switch (op[0]) {
    case WB_VIEWOP_ADD: {
        if (len <= WB_VIEWOP_ADD_HEAD || len != Get16(op + 5) + WB_VIEWOP_ADD_HEAD)
            return;
        DWORD count = Get32(op + 1);
        const BYTE* p = op + WB_VIEWOP_ADD_HEAD;
        int left = len - WB_VIEWOP_ADD_HEAD;
        CRect repaint;
        BOOL any = FALSE;
        for (DWORD i = 0; i < count && left >= WB_VIEWOP_ITEM_HEAD; ++i) {
            int blob = Get16(p + 7);
            if (WB_VIEWOP_ITEM_HEAD + blob > left)
                break;
            int page = Get16(p);
            DWORD type = p[2];
            CDrawObj* obj = page < pages ? CreateDrawObjByType(type, Get32(p + 3)) : nullptr;
            if (obj) {
                obj->SetData(p + WB_VIEWOP_ITEM_HEAD, DWORD(blob));
                m_store.AddObject(page, obj);
                if (page == m_nCurPage) {
                    // Nothing of a new object was drawn before: its own
                    // bounds are the area, not their union with the empty
                    // bounds it starts with, which reached to the origin;
                    // a stroke's no further than its pen reaches.
                    RECT r;
                    obj->UpdateBoundRect(nullptr);
                    obj->GetBoundRect(&r);
                    r = IsStroke(obj) ? StrokeArea(obj, r, m_nZoomNum, m_nZoomDen) : PaintedArea(obj, r);
                    if (any)
                        repaint.UnionRect(&repaint, &r);
                    else
                        repaint = r;
                    any = TRUE;
                }
            }
            p += WB_VIEWOP_ITEM_HEAD + blob;
            left -= WB_VIEWOP_ITEM_HEAD + blob;
        }
        if (any)
            RepaintDocRect(repaint);
        return;
    }
    case WB_VIEWOP_DELETE: {
        if (len <= 4 || len != 5 + 4 * Get16(op + 3))
            return;
        int page = Get16(op + 1), n = Get16(op + 3);
        for (int i = 0; i < n; ++i) {
            CDrawObj* obj = m_store.RemoveObject(page, Get32(op + 5 + 4 * i));
            if (!obj)
                continue;
            if (POSITION pos = m_selection.Find(obj))
                m_selection.RemoveAt(pos);
            if (obj == m_pActive)
                m_pActive = nullptr;
            if (page == m_nCurPage)
                RepaintObject(obj);
            delete obj;
        }
        return;
    }
    case WB_VIEWOP_MOVE: {
        if (len <= 12 || len != 13 + 4 * Get16(op + 11))
            return;
        int page = Get16(op + 1), n = Get16(op + 11);
        int dx = int(Get32(op + 3)), dy = int(Get32(op + 7));
        for (int i = 0; i < n; ++i)
            if (CDrawObj* obj = m_store.FindObject(page, Get32(op + 13 + 4 * i)))
                obj->Offset(dx, dy);
        if (page == m_nCurPage && m_hWnd)
            Invalidate(TRUE);
        return;
    }
    case WB_VIEWOP_DRAGHANDLE: {
        if (len != WB_VIEWOP_DRAGHANDLE_SIZE)
            return;
        int page = Get16(op + 1);
        if (CDrawObj* obj = m_store.FindObject(page, Get32(op + 3))) {
            obj->MoveHandle(Get16(op + 7), int(Get32(op + 9)), int(Get32(op + 13)));
            if (page == m_nCurPage)
                RepaintObject(obj);
        }
        return;
    }
    case WB_VIEWOP_MOVEPAGE:
        if (len > 10)
            ApplyPagePosition(Get16(op + 3), Get16(op + 5), Get16(op + 7), Get16(op + 9));
        else
            DataLog("CWBView::ProcessMovePage receive error data size=%d\n", len);
        return;
    default:
        return;
    }
}

void CWBView::ApplyPagePosition(WORD hPos, WORD hRange, WORD vPos, WORD vRange)
{
    if (!m_hWnd)
        return;
    auto axis = [](int bar, HWND h, WORD pos, WORD range) {
        int lo = 0, hi = 0;
        ::GetScrollRange(h, bar, &lo, &hi);
        int64_t r = int64_t(hi) - lo;
        if (range == 0 && pos == 0)
            return LONG(0);
        if (range != 0)
            return LONG(int64_t(pos) * r / range);
        return LONG(r);
    };
    CPoint p(axis(SB_HORZ, m_hWnd, hPos, hRange), axis(SB_VERT, m_hWnd, vPos, vRange));
    ScrollToPosition(p);
    CPoint s = GetScrollPosition();
    SetScrollPos(SB_HORZ, s.x, TRUE);
    SetScrollPos(SB_VERT, s.y, TRUE);
}

void CWBView::ProcessPointer(const BYTE* op, int len)
{
    if (!op || len < WB_VIEWOP_POINTER_SIZE || op[0] != WB_VIEWOP_POINTER || !m_hWnd)
        return;
    CRect rc;
    GetClientRect(&rc);
    if (rc.Width() == 0 || rc.Height() == 0 || Get32(op + 3) == 0 || Get32(op + 7) == 0)
        return;
    POINT doc = {ClampCoord(int32_t(Get32(op + 11))), ClampCoord(int32_t(Get32(op + 15)))};
    CPoint c = DocToClient(doc);
    c.x = ClampCoord(int64_t(c.x) + m_nMarginX);
    c.y = ClampCoord(int64_t(c.y) + m_nMarginY);
    m_ptRemote = c;
    if (!m_dot.m_hWnd)
        return;
    if (!m_dot.IsWindowVisible())
        m_dot.ShowWindow(SW_SHOW);
    m_dot.MoveTo(c.x, c.y);
}
