// The view manager of the whiteboard frame.
#include "WBViewManView.h"

#include <algorithm>

#include "SlateModule.h"

IMPLEMENT_DYNCREATE(CWBViewManView, CView)

BEGIN_MESSAGE_MAP(CWBViewManView, CView)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

std::string WBBoardTitle(const std::string& pattern, int n)
{
    std::string out;
    bool done = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            char c = pattern[i + 1];
            if (c == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (c == 'd' && !done) {
                out += std::to_string(n);
                done = true;
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

int WBBoardNumber(const std::string& pattern, const std::string& title)
{
    // The two renderings differ only where the number stands.
    const std::string r0 = WBBoardTitle(pattern, 0), r1 = WBBoardTitle(pattern, 1);
    if (r0 == r1 || r0.size() != r1.size())
        return -1;
    size_t at = 0;
    while (r0[at] == r1[at])
        ++at;
    const std::string prefix = r0.substr(0, at), suffix = r0.substr(at + 1);
    if (title.size() <= prefix.size() + suffix.size() || title.compare(0, prefix.size(), prefix) != 0 ||
        title.compare(title.size() - suffix.size(), suffix.size(), suffix) != 0)
        return -1;
    const std::string digits = title.substr(prefix.size(), title.size() - prefix.size() - suffix.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(digits);
}

CWBViewManView::CWBViewManView() : m_boards(10) {}

CWBViewManView::~CWBViewManView()
{
    RemoveAllBoards();
}

template <class F> void CWBViewManView::ForEachBoard(F f) const
{
    for (POSITION pos = m_boards.GetHeadPosition(); pos;) {
        auto* o = static_cast<CObject*>(m_boards.GetNext(pos));
        if (o && o->IsKindOf(RUNTIME_CLASS(CWBView)))
            f(static_cast<CWBView*>(o));
    }
}

std::vector<DWORD> CWBViewManView::GetBoardIds() const
{
    std::vector<DWORD> ids;
    ForEachBoard([&](CWBView* v) { ids.push_back(v->GetViewId()); });
    return ids;
}

DWORD CWBViewManView::NewViewId()
{
    return (GetTickCount() << 16) + GetCurrentThreadId() * 256u + DWORD(m_nCreated);
}

void CWBViewManView::DropBoard(CWBView* v)
{
    if (m_pCurrent == v)
        m_pCurrent = nullptr;
    v->CancelCreate();
    if (v->m_hWnd)
        v->DestroyWindow();
    delete v;
}

CWBView* CWBViewManView::AddBoard(CWBView* v, BOOL ok)
{
    if (!ok) {
        DropBoard(v);
        return nullptr;
    }
    ++m_nCreated;
    m_boards.AddTail(v);
    v->SetOperateRight(m_bOperateRight);
    return v;
}

namespace {

CWBView* MakeBoard(CWBViewManView* parent, WB_DRAW_CONTEXT* ctx)
{
    auto* v = new CWBView;
    CRect rc;
    parent->GetClientRect(&rc);
    if (!v->Create(ctx, rc, parent)) {
        delete v;
        return nullptr;
    }
    v->OnInitialUpdate();
    v->ShowScrollFrame(SW_HIDE);
    v->ShowWindow(SW_HIDE);
    return v;
}

}  // namespace

CWBView* CWBViewManView::CreateBoard(WB_DRAW_CONTEXT* ctx, int count, const char* title, char** paths, DWORD viewId)
{
    if (!ctx || !m_hWnd)
        return nullptr;
    CWBView* v = MakeBoard(this, ctx);
    if (!v)
        return nullptr;
    std::string t;
    if (title) {
        t = title;
    } else {
        // Numbered past every board open here, those the others announced
        // among them, so that a board never takes a name the room shows.
        const std::string pattern = LoadLangText("CTRLS_WB");
        int highest = 0;
        ForEachBoard([&](CWBView* b) { highest = std::max(highest, WBBoardNumber(pattern, b->GetTitle())); });
        t = WBBoardTitle(pattern, highest + 1);
    }
    return AddBoard(v, v->OpenFiles(t.c_str(), viewId ? viewId : NewViewId(), count, paths));
}

CWBView* CWBViewManView::CreateDocBoard(WB_DRAW_CONTEXT* ctx, DWORD viewId, const char* title, SIZE pageSize,
                                        int pageCount, WORD backgroundCount)
{
    if (!ctx || !m_hWnd)
        return nullptr;
    CWBView* v = MakeBoard(this, ctx);
    if (!v)
        return nullptr;
    return AddBoard(v, v->InitDocPages(title, viewId, pageSize, pageCount, backgroundCount));
}

void CWBViewManView::SelectBoard(DWORD viewId)
{
    CWBView* v = FindBoard(viewId);
    if (!v || v == m_pCurrent)
        return;
    if (m_pCurrent && m_pCurrent->m_hWnd) {
        m_pCurrent->ShowWindow(SW_HIDE);
        m_pCurrent->ShowScrollFrame(SW_HIDE);
    }
    m_pCurrent = v;
    CRect rc;
    GetClientRect(&rc);
    v->ShowWindow(SW_SHOW);
    v->ShowScrollFrame(SW_SHOW);
    v->PlaceOver(rc);
}

BOOL CWBViewManView::RemoveBoard(DWORD viewId)
{
    for (POSITION pos = m_boards.GetHeadPosition(); pos;) {
        POSITION at = pos;
        auto* o = static_cast<CObject*>(m_boards.GetNext(pos));
        if (!o || !o->IsKindOf(RUNTIME_CLASS(CWBView)) || static_cast<CWBView*>(o)->GetViewId() != viewId)
            continue;
        m_boards.RemoveAt(at);
        DropBoard(static_cast<CWBView*>(o));
        return TRUE;
    }
    return FALSE;
}

void CWBViewManView::RemoveAllBoards()
{
    m_pCurrent = nullptr;
    while (!m_boards.IsEmpty()) {
        auto* o = static_cast<CObject*>(m_boards.RemoveHead());
        if (o && o->IsKindOf(RUNTIME_CLASS(CWBView)))
            DropBoard(static_cast<CWBView*>(o));
    }
}

CWBView* CWBViewManView::FindBoard(DWORD viewId) const
{
    CWBView* found = nullptr;
    ForEachBoard([&](CWBView* v) {
        if (!found && v->GetViewId() == viewId)
            found = v;
    });
    return found;
}

CWBView* CWBViewManView::FindBoardByDocId(const BYTE id[16]) const
{
    CWBView* found = nullptr;
    if (!id)
        return nullptr;
    ForEachBoard([&](CWBView* v) {
        if (!found && memcmp(v->GetDocId(), id, 16) == 0)
            found = v;
    });
    return found;
}

void CWBViewManView::RelayoutBoards()
{
    ForEachBoard([](CWBView* v) { v->UpdateZoom(); });
}

void CWBViewManView::OnToolChanged()
{
    ForEachBoard([](CWBView* v) { v->OnToolChanged(); });
}

void CWBViewManView::SetOperateRight(BOOL right)
{
    right = right ? TRUE : FALSE;
    if (right == m_bOperateRight)
        return;
    m_bOperateRight = right;
    ForEachBoard([right](CWBView* v) { v->SetOperateRight(right); });
}

int CWBViewManView::SetPointerMode(BOOL on)
{
    ForEachBoard([on](CWBView* v) { v->SetPointerMode(on); });
    return 1;
}

void CWBViewManView::ResizeBoards(int dx, int dy)
{
    ForEachBoard([dx, dy](CWBView* v) { v->MoveScrollFrame(dx, dy); });
    if (m_pCurrent && m_pCurrent->m_hWnd) {
        CRect rc;
        GetClientRect(&rc);
        m_pCurrent->PlaceOver(rc);
    }
}

void CWBViewManView::OnDraw(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(&rc, g_clrLibGrey);
    CRect left(rc.left, rc.top, rc.left + 2, rc.bottom), right(rc.right - 2, rc.top, rc.right, rc.bottom);
    pDC->FillSolidRect(&left, 0x616161);
    pDC->FillSolidRect(&right, 0x949494);
}

void CWBViewManView::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    if (m_pCurrent && m_pCurrent->m_hWnd) {
        CRect rc;
        GetClientRect(&rc);
        m_pCurrent->PlaceOver(rc);
    }
}
