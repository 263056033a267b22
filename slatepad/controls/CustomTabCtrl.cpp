#include "CustomTabCtrl.h"

#include "SlateModule.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

const char* const kClassName = "CCustomTabCtrl";

// Six 8 x 7 glyph cells: first, left, right, last, cross, solid. Clear bits are ink.
const BYTE kGlyphBits[7][6] = {
    {0xbd, 0xfb, 0xdf, 0xbd, 0x3c, 0x00}, {0xb9, 0xf3, 0xcf, 0x9d, 0x99, 0x00},
    {0xb1, 0xe3, 0xc7, 0x8d, 0xc3, 0x00}, {0xa3, 0xc7, 0xe3, 0xc5, 0xe7, 0x00},
    {0xb1, 0xe3, 0xc7, 0x8d, 0xc3, 0x00}, {0xb9, 0xf3, 0xcf, 0x9d, 0x99, 0x00},
    {0xbd, 0xfb, 0xdf, 0xbd, 0x3c, 0x00},
};

bool IsButton(int hit) { return hit <= CCustomTabCtrl::HitFirst && hit >= CCustomTabCtrl::HitClose; }

}  // namespace

BEGIN_MESSAGE_MAP(CCustomTabCtrl, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(WM_THEMECHANGED, OnThemeChanged)
ON_CONTROL(EN_UPDATE, 1, OnEditUpdate)
END_MESSAGE_MAP()

CCustomTabCtrl::CCustomTabCtrl()
{
    HFONT ui = SlateGetUIFont();
    if (!ui || ::GetObject(ui, sizeof m_uiFont, &m_uiFont) != (int)sizeof m_uiFont) {
        std::memset(&m_uiFont, 0, sizeof m_uiFont);
        m_uiFont.lfHeight = -11;
        m_uiFont.lfCharSet = DEFAULT_CHARSET;
        std::strcpy(m_uiFont.lfFaceName, "System");
    }
    SetStripFont(&m_uiFont, FALSE);
    m_glyphs.CreateBitmap(48, 7, 1, 1, kGlyphBits);
    for (COLORREF& c : m_glyphColour)
        c = ::GetSysColor(COLOR_BTNTEXT);
}

CCustomTabCtrl::~CCustomTabCtrl()
{
    if (m_hWnd)
        DestroyWindow();
    ClearFaces();
    CCritScope lock(m_keyLock);
    for (TabKey* k : m_keys)
        delete k;
    m_keys.clear();
    for (CTabStripItem* t : m_tabs)
        delete t;
    m_tabs.clear();
    SetDragCursorPair(NULL, NULL);
}

BOOL CCustomTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    WNDCLASS wc{};
    HINSTANCE inst = AfxGetInstanceHandle();
    if (!::GetClassInfo(inst, kClassName, &wc)) {
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = ::DefWindowProc;
        wc.hInstance = inst;
        wc.hCursor = ::LoadCursor(NULL, IDC_ARROW);
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = kClassName;
        if (!AfxRegisterClass(&wc))
            AfxThrowNotSupportedException();
    }
    return CWnd::Create(kClassName, "", style, rect, parent, id);
}

void CCustomTabCtrl::PreSubclassWindow()
{
    CWnd::PreSubclassWindow();
    LoadThemeFaces();
    ModifyStyle(0, WS_CLIPCHILDREN | TSS_TOP | TSS_BUTTONS_ON_OVERFLOW);
    RecalcLayout(3);
}

void CCustomTabCtrl::OnDestroy()
{
    KillTimer(1);
    KillTimer(2);
    CWnd::OnDestroy();
}

// ---- keyed layer ----------------------------------------------------------

int CCustomTabCtrl::CalcTabWidth(const char* text)
{
    if (!m_hWnd)
        return 30;
    CDC* dc = GetDC();
    if (!dc)
        return 30;
    HFONT ui = SlateGetUIFont();
    HGDIOBJ old = ui ? ::SelectObject(dc->m_hDC, ui) : nullptr;
    int w = dc->GetTextExtent(text ? text : "").cx + 20;
    if (old)
        ::SelectObject(dc->m_hDC, old);
    ReleaseDC(dc);
    return std::max(w, 50);
}

BOOL CCustomTabCtrl::AddTab(const char* text, int key)
{
    TabKey* rec = new (std::nothrow) TabKey{key, CalcTabWidth(text)};
    if (!rec)
        return FALSE;
    bool wasEmpty;
    {
        CCritScope lock(m_keyLock);
        wasEmpty = m_keys.empty();
        m_keys.push_back(rec);
    }
    if (wasEmpty && m_hWnd)
        ShowWindow(SW_SHOW);
    if (InsertTab((int)m_tabs.size(), text ? text : "", 0) >= 0)
        return TRUE;
    // A refused tab takes its key record with it, so keys and tabs stay in step.
    bool empty;
    {
        CCritScope lock(m_keyLock);
        m_keys.erase(std::find(m_keys.begin(), m_keys.end(), rec));
        empty = m_keys.empty();
    }
    delete rec;
    if (empty && m_hWnd)
        ShowWindow(SW_HIDE);
    return FALSE;
}

void CCustomTabCtrl::RemoveTab(int key)
{
    bool empty;
    {
        CCritScope lock(m_keyLock);
        for (size_t i = 0; i < m_keys.size(); ++i) {
            if (m_keys[i]->key != key)
                continue;
            DeleteTab((int)i);
            delete m_keys[i];
            m_keys.erase(m_keys.begin() + i);
            break;
        }
        empty = m_keys.empty();
    }
    if (empty && m_hWnd)
        ShowWindow(SW_HIDE);
}

void CCustomTabCtrl::RemoveAllTabs()
{
    {
        CCritScope lock(m_keyLock);
        for (TabKey* k : m_keys)
            delete k;
        m_keys.clear();
        DeleteAllTabs();
    }
    if (m_hWnd)
        ShowWindow(SW_HIDE);
}

void CCustomTabCtrl::SelectTabById(int key)
{
    CCritScope lock(m_keyLock);
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i]->key == key)
            SetCurTab((int)i);
}

void CCustomTabCtrl::SetCurTab(int index)
{
    CCritScope lock(m_keyLock);
    if (index < 0 || index >= (int)m_keys.size()) {
        m_nCurKey = -1;
        return;
    }
    m_nCurKey = index;
    SelectTab(index);
}

int CCustomTabCtrl::GetCurSelId()
{
    CCritScope lock(m_keyLock);
    if (m_nCurKey < 0 || m_nCurKey >= (int)m_keys.size())
        return 0;
    return m_keys[m_nCurKey]->key;
}

int CCustomTabCtrl::GetTabCount()
{
    CCritScope lock(m_keyLock);
    return (int)m_keys.size();
}

int CCustomTabCtrl::TabFromPoint(POINT pt)
{
    if (!m_hWnd)
        return -1;
    CRect client;
    GetClientRect(&client);
    CCritScope lock(m_keyLock);
    int x = client.left;
    for (size_t i = 0; i < m_keys.size() && x < client.right; ++i) {
        int right = std::min<int>(x + m_keys[i]->width, client.right);
        if (pt.x >= x && pt.x < right && pt.y >= client.top && pt.y <= client.bottom)
            return (int)i;
        x = right;
    }
    return -1;
}

// ---- tab list -------------------------------------------------------------

int CCustomTabCtrl::InsertTab(int index, const CString& text, DWORD data)
{
    if (index < 0 || index > (int)m_tabs.size())
        return ErrIndex;
    if (text.GetLength() > kMaxText)
        return ErrTextTooLong;
    try {
        CTabStripItem* tab = new CTabStripItem;
        tab->text = text;
        tab->data = data;
        m_tabs.insert(m_tabs.begin() + index, tab);
        SyncTabTools((int)m_tabs.size() - 1);
    } catch (const std::bad_alloc&) {
        return ErrMemory;
    }
    if (m_nSel >= index)
        ++m_nSel;
    RecalcLayout(3);
    Repaint();
    return index;
}

int CCustomTabCtrl::DeleteTab(int index)
{
    if (!InRange(index))
        return ErrIndex;
    if (m_tabs.size() == 1) {
        m_nSel = -1;
    } else if (index == m_nSel) {
        if (index == (int)m_tabs.size() - 1) {
            --m_nSel;
            m_tabs[m_nSel]->selected = TRUE;
        } else {
            m_tabs[index + 1]->selected = TRUE;
        }
    } else if (index < m_nSel) {
        --m_nSel;
    }
    delete m_tabs[index];
    m_tabs.erase(m_tabs.begin() + index);
    SyncTabTools((int)m_tabs.size() + 1);
    RecalcLayout(3);
    Repaint();
    return 0;
}

void CCustomTabCtrl::DeleteAllTabs()
{
    const int old = (int)m_tabs.size();
    for (CTabStripItem* t : m_tabs)
        delete t;
    m_tabs.clear();
    SyncTabTools(old);
    m_nSel = -1;
    RecalcLayout(3);
    Repaint();
}

int CCustomTabCtrl::SelectTab(int index)
{
    if (!InRange(index))
        return ErrIndex;
    if (InRange(m_nSel))
        m_tabs[m_nSel]->selected = FALSE;
    m_tabs[index]->selected = TRUE;
    m_nSel = index;
    m_nFirstVisible = index;
    RecalcLayout(3);
    Repaint();
    ApplyMarking(index, FALSE, FALSE);
    return 0;
}

int CCustomTabCtrl::GetTabText(int index, CString& text) const
{
    if (!InRange(index))
        return ErrIndex;
    text = m_tabs[index]->text;
    return 0;
}

int CCustomTabCtrl::SetTabText(int index, const CString& text)
{
    if (!InRange(index))
        return ErrIndex;
    if (text.GetLength() > kMaxText)
        return ErrTextTooLong;
    m_tabs[index]->text = text;
    RecalcLayout(3);
    Repaint();
    return 0;
}

int CCustomTabCtrl::GetTabData(int index, DWORD* data) const
{
    if (!InRange(index))
        return ErrIndex;
    if (data)
        *data = m_tabs[index]->data;
    return 0;
}

int CCustomTabCtrl::SetTabData(int index, DWORD data)
{
    if (!InRange(index))
        return ErrIndex;
    m_tabs[index]->data = data;
    return 0;
}

int CCustomTabCtrl::GetTabRect(int index, RECT* rect) const
{
    if (!InRange(index))
        return ErrIndex;
    if (rect)
        *rect = m_tabs[index]->textRect;
    return 0;
}

int CCustomTabCtrl::MarkTab(int index, BOOL mark)
{
    if (!(GetStyle() & TSS_MULTI_MARK))
        return ErrNoMultiMark;
    if (!InRange(index))
        return ErrIndex;
    if (m_nSel < 0) {
        if (mark)
            SelectTab(index);
        return 0;
    }
    if (index != m_nSel)
        m_tabs[index]->marked = mark;
    return 0;
}

int CCustomTabCtrl::IsTabMarked(int index) const
{
    if (!InRange(index))
        return ErrIndex;
    return m_tabs[index]->marked ? 1 : 0;
}

void CCustomTabCtrl::SetStripFont(const LOGFONT* font, BOOL redraw)
{
    m_fontNormal.DeleteObject();
    m_fontBold.DeleteObject();
    LOGFONT lf = font ? *font : m_uiFont;
    if (!m_fontNormal.CreateFontIndirect(&lf)) {
        lf = m_uiFont;
        m_fontNormal.CreateFontIndirect(&lf);
    }
    lf.lfWeight = FW_BOLD;
    m_fontBold.CreateFontIndirect(&lf);
    if (redraw && m_hWnd) {
        RecalcLayout(3);
        Invalidate(TRUE);
    }
}

BOOL CCustomTabCtrl::ModifyStripStyle(DWORD remove, DWORD add, UINT flags)
{
    if ((remove & TSS_TOOLTIPS) && m_tip.GetSafeHwnd())
        m_tip.DestroyWindow();
    if (remove & TSS_MULTI_MARK)
        for (CTabStripItem* t : m_tabs)
            t->marked = FALSE;
    if ((add & TSS_MULTI_MARK) && InRange(m_nSel))
        m_tabs[m_nSel]->marked = TRUE;
    ModifyStyle(remove, add, flags);
    RecalcLayout(3);
    Repaint();
    return TRUE;
}

BOOL CCustomTabCtrl::ModifyStripStyleEx(DWORD remove, DWORD add, UINT flags)
{
    ModifyStyleEx(remove, add, flags);
    RecalcLayout(3);
    Repaint();
    return TRUE;
}

// ---- layout ---------------------------------------------------------------

CSize CCustomTabCtrl::StripSize() const
{
    CRect rc(0, 0, 0, 0);
    if (m_hWnd)
        GetClientRect(&rc);
    if (GetStyle() & TSS_VERTICAL)
        return CSize(rc.Height(), rc.Width());
    return CSize(rc.Width(), rc.Height());
}

CPoint CCustomTabCtrl::ToStrip(CPoint pt) const
{
    if (!(GetStyle() & TSS_VERTICAL))
        return pt;
    CRect rc;
    GetClientRect(&rc);
    return CPoint(rc.Height() - pt.y, pt.x);
}

int CCustomTabCtrl::ButtonCount() const
{
    int n = 0;
    for (int s : m_btnState)
        if (s)
            ++n;
    return n;
}

int CCustomTabCtrl::MeasureTabs()
{
    HDC screen = nullptr;
    CDC* dc = m_hWnd ? GetDC() : nullptr;
    HDC hdc = dc ? dc->m_hDC : (screen = ::GetDC(NULL));
    m_textWidths.assign(m_tabs.size(), 0);
    if (hdc) {
        HGDIOBJ old = ::SelectObject(hdc, (HFONT)m_fontBold.GetSafeHandle());
        for (size_t i = 0; i < m_tabs.size(); ++i) {
            CRect r(0, 0, 0, 0);
            int h = ::DrawText(hdc, m_tabs[i]->text, -1, &r, DT_CALCRECT);
            m_textWidths[i] = h > 0 ? r.Width() : 0;
        }
        ::SelectObject(hdc, old);
        if (dc)
            ReleaseDC(dc);
        else
            ::ReleaseDC(NULL, screen);
    }
    return SetBaseRects();
}

// The tabs side by side from x 0 by the widths last measured, each
// overlapping the one before by half the strip's height.
int CCustomTabCtrl::SetBaseRects()
{
    if (m_textWidths.size() != m_tabs.size())
        return MeasureTabs();
    const int H = StripSize().cy;
    const BOOL top = (GetStyle() & TSS_TOP) != 0;
    const int t = top ? 0 : 1, b = top ? H - 2 : H - 1;
    const int widest = m_textWidths.empty() ? 0 : *std::max_element(m_textWidths.begin(), m_textWidths.end());
    const BOOL uniform = (GetStyle() & TSS_UNIFORM_WIDTH) != 0;
    int x = 0, right = 0;
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        int w = uniform ? widest : m_textWidths[i];
        CTabStripItem* tab = m_tabs[i];
        tab->tabRect.SetRect(x, t, x + w + H + 4, b);
        tab->textRect.SetRect(x + H / 2, t, x + H / 2 + w + 4, b);
        right = tab->tabRect.right;
        x += tab->tabRect.Width() - H / 2;
    }
    return right;
}

void CCustomTabCtrl::PositionTabs(int offset, int first)
{
    SetBaseRects();
    const CSize size = StripSize();
    const int H = size.cy, B = H - 3;
    const DWORD style = GetStyle();
    const int fullButtons = 2 + ((style & TSS_FIRST_LAST_BUTTONS) ? 2 : 0) + ((style & TSS_CLOSE_BUTTON) ? 1 : 0);
    const int fullArea = fullButtons * B + 3;
    const int last = (int)m_tabs.size() - 1;
    int a = offset;
    for (int i = 0; i <= last; ++i) {
        CTabStripItem* tab = m_tabs[i];
        if (i < first - 1) {
            tab->shape = ShapeHidden;
            a -= tab->tabRect.Width() - H / 2;
            tab->textRect.SetRectEmpty();
        } else if (i == first - 1) {
            a -= tab->tabRect.Width() - H / 2;
            tab->tabRect.SetRect(0, 1, H / 2, H - 1);
            if (!(style & TSS_BUTTONS_RIGHT))
                tab->tabRect.OffsetRect(fullArea, 0);
            tab->textRect.SetRectEmpty();
            tab->shape = i == m_nSel ? ShapeStubSelected : ShapeStub;
        } else {
            tab->shape = (i == m_nSel || i == last) ? ShapeFull : ShapeCovered;
            tab->tabRect.OffsetRect(a, 0);
            tab->textRect.OffsetRect(a, 0);
        }
    }
    for (CTabStripItem* tab : m_tabs)
        if (tab->shape != ShapeHidden)
            BuildRegion(*tab, H);
}

void CCustomTabCtrl::BuildRegion(CTabStripItem& tab, int /*H*/)
{
    const CRect& r = tab.tabRect;
    const int h = r.Height(), q = h / 4, m = h / 2;
    const BOOL top = (GetStyle() & TSS_TOP) != 0;
    const int y0 = top ? r.bottom + 1 : r.top, y1 = top ? r.top : r.bottom;
    POINT pts[6];
    int n = 0;
    switch (tab.shape) {
    case ShapeFull:
    case ShapeCovered:
        pts[0] = {r.left, y0};
        pts[1] = {r.left + q, m};
        pts[2] = {r.left + m, y1};
        pts[3] = {r.right - m, y1};
        pts[4] = {r.right - q, m};
        pts[5] = tab.shape == ShapeFull ? POINT{r.right, y0} : POINT{r.right - m, y0};
        n = 6;
        break;
    case ShapeStubSelected:
        pts[0] = {r.left, y0};
        pts[1] = {r.left, y1};
        pts[2] = {r.left + m, y0};
        n = 3;
        break;
    case ShapeStub:
        pts[0] = {r.left, y0};
        pts[1] = {r.left + q, m};
        pts[2] = {r.left, y1};
        n = 3;
        break;
    default:
        return;
    }
    tab.rgn.DeleteObject();
    tab.rgn.CreatePolygonRgn(pts, n, WINDING);
}

void CCustomTabCtrl::RecalcLayout(int mode, int index)
{
    if (!m_hWnd)
        return;
    Layout(mode, index);
    UpdateToolRects();
}

void CCustomTabCtrl::Layout(int mode, int index)
{
    const DWORD style = GetStyle();
    int& closeState = m_btnState[-HitClose - 1];
    if (style & TSS_CLOSE_BUTTON) {
        if (!closeState)
            closeState = 1;
    } else {
        closeState = 0;
    }
    const CSize size = StripSize();
    const int W = size.cx, H = size.cy, B = H - 3;
    const int total = MeasureTabs();
    const int closeShare = closeState ? B + 3 : 0;
    const bool scroll = !(style & TSS_BUTTONS_ON_OVERFLOW) || (m_tabs.size() >= 2 && W - closeShare < total);
    if (!scroll) {
        for (int i = 0; i < 4; ++i)
            m_btnState[i] = 0;
        m_nFirstVisible = 0;
        if (!m_tabs.empty()) {
            PositionTabs((style & TSS_BUTTONS_RIGHT) ? 0 : closeShare, 0);
            if (mode == 6)
                PlaceRenameEdit((style & TSS_BUTTONS_RIGHT) ? 0 : closeShare,
                                (style & TSS_BUTTONS_RIGHT) ? W - closeShare : W);
        }
        return;
    }
    for (int hit : {HitLeft, HitRight})
        if (!m_btnState[-hit - 1])
            m_btnState[-hit - 1] = 1;
    for (int hit : {HitFirst, HitLast}) {
        int& s = m_btnState[-hit - 1];
        if (!(style & TSS_FIRST_LAST_BUTTONS))
            s = 0;
        else if (!s)
            s = 1;
    }
    if (m_tabs.empty())
        return;
    const bool right = (style & TSS_BUTTONS_RIGHT) != 0;
    const int A = ButtonCount() * B + 3;
    const int offset = right ? 0 : A;
    const int areaEnd = right ? W - A : W;
    const int last = (int)m_tabs.size() - 1;
    int& F = m_nFirstVisible;
    F = std::max(0, std::min(F, last));
    switch (mode) {
    case 0:
        PositionTabs(offset, F);
        if (F > 0)
            PositionTabs(offset, --F);
        break;
    case 1:
        PositionTabs(offset, F);
        if (m_tabs[last]->tabRect.right > areaEnd && F != last)
            PositionTabs(offset, ++F);
        break;
    case 2:
        PositionTabs(offset, F);
        if (!InRange(index))
            break;
        if (m_tabs[index]->shape == ShapeStub || m_tabs[index]->shape == ShapeStubSelected) {
            if (F > 0)
                --F;
            PositionTabs(offset, F);
        } else {
            while (F < index && m_tabs[index]->shape == ShapeFull && m_tabs[index]->tabRect.right > areaEnd &&
                   m_tabs[index]->tabRect.left > (right ? 0 : A))
                PositionTabs(offset, ++F);
        }
        break;
    case 4:
        F = 0;
        PositionTabs(offset, F);
        break;
    case 6:
        PositionTabs(offset, F);
        PlaceRenameEdit(offset, areaEnd);
        break;
    case 7:
        PositionTabs(offset, F);
        break;
    case 5:
        F = last;
        // fall through
    default: {
        PositionTabs(offset, F);
        int steps = 0;
        while (F >= 0 && m_tabs[last]->tabRect.right < areaEnd) {
            --F;
            ++steps;
            if (F >= 0)
                PositionTabs(offset, F);
        }
        if (steps)
            PositionTabs(offset, ++F);
        break;
    }
    }
}

// ---- hit testing ----------------------------------------------------------

CRect CCustomTabCtrl::ButtonHitRect(int hit) const
{
    const CSize size = StripSize();
    const int W = size.cx, H = size.cy, B = H - 3;
    if (!m_btnState[-hit - 1])
        return CRect(0, 0, 0, 0);
    const bool right = (GetStyle() & TSS_BUTTONS_RIGHT) != 0;
    const bool firstLast = m_btnState[-HitFirst - 1] != 0;
    const int o = m_btnState[-HitClose - 1] ? B : 0;
    // Laid out for the left end; the right end mirrors it (first and last,
    // left and right swap places).
    int probe = hit;
    if (right) {
        static const int kMirror[5] = {HitLast, HitRight, HitLeft, HitFirst, HitClose};
        probe = kMirror[-hit - 1];
    }
    int l = 0, r = 0;
    switch (probe) {
    case HitClose: l = 0; r = B + 1; break;
    case HitFirst: l = o; r = o + B + 1; break;
    case HitLast: l = o + 3 * B + 2; r = o + 4 * B + 3; break;
    case HitLeft:
        l = firstLast ? o + B + 1 : o;
        r = firstLast ? o + 2 * B + 1 : o + B + 1;
        break;
    case HitRight:
        l = firstLast ? o + 2 * B + 1 : o + B + 1;
        r = firstLast ? o + 3 * B + 2 : o + 2 * B + 3;
        break;
    }
    if (right)
        return CRect(W - r, 0, W - l, H);
    return CRect(l, 0, r, H);
}

int CCustomTabCtrl::HitTest(POINT pt)
{
    if (!m_hWnd)
        return HitNone;
    CPoint p = ToStrip(pt);
    for (int hit : {HitClose, HitFirst, HitLeft, HitRight, HitLast})
        if (m_btnState[-hit - 1] && ButtonHitRect(hit).PtInRect(p))
            return hit;
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        CTabStripItem* tab = m_tabs[i];
        if (tab->shape != ShapeHidden && tab->rgn.GetSafeHandle() && tab->rgn.PtInRegion(p))
            return (int)i;
    }
    return HitNone;
}

// ---- notifications --------------------------------------------------------

LRESULT CCustomTabCtrl::NotifyCode(int code)
{
    CWnd* parent = GetParent();
    if (!parent)
        return 0;
    NMHDR hdr{};
    hdr.hwndFrom = m_hWnd;
    hdr.idFrom = GetDlgCtrlID();
    hdr.code = (UINT)code;
    return parent->SendMessage(WM_NOTIFY, hdr.idFrom, (LPARAM)&hdr);
}

LRESULT CCustomTabCtrl::NotifyItem(int code, int item, CPoint pt)
{
    CWnd* parent = GetParent();
    if (!parent)
        return 0;
    NMTABSTRIPITEM nm;
    std::memset(&nm, 0, sizeof nm);
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = GetDlgCtrlID();
    nm.hdr.code = (UINT)code;
    nm.item = item;
    nm.point = pt;
    if (InRange(item)) {
        const CTabStripItem* tab = m_tabs[item];
        std::strncpy(nm.text, tab->text, sizeof nm.text - 1);
        nm.data = tab->data;
        nm.rect = tab->textRect;
        nm.selected = tab->selected;
        nm.marked = tab->marked;
    }
    return parent->SendMessage(WM_NOTIFY, nm.hdr.idFrom, (LPARAM)&nm);
}

// ---- mouse ----------------------------------------------------------------

int CCustomTabCtrl::ModeOfButton(int hit) const
{
    switch (hit) {
    case HitFirst: return 4;
    case HitLeft: return 0;
    case HitRight: return 1;
    case HitLast: return 5;
    default: return 7;
    }
}

void CCustomTabCtrl::ApplyMarking(int t, BOOL ctrl, BOOL notify)
{
    if (!(GetStyle() & TSS_MULTI_MARK) || !InRange(t))
        return;
    for (CTabStripItem* tab : m_tabs)
        tab->markChanged = FALSE;
    if (ctrl) {
        if (t != m_nSel) {
            m_tabs[t]->marked = !m_tabs[t]->marked;
            if (notify)
                m_tabs[t]->markChanged = TRUE;
        }
    } else {
        if (!m_tabs[t]->marked) {
            m_tabs[t]->marked = TRUE;
            m_tabs[t]->markChanged = TRUE;
        }
        for (int i = 0; i < (int)m_tabs.size(); ++i) {
            if (i == t || i == m_nSel || !m_tabs[i]->marked)
                continue;
            m_tabs[i]->marked = FALSE;
            if (notify)
                m_tabs[i]->markChanged = TRUE;
        }
    }
    if (notify)
        RecalcLayout(2, t);
    Repaint();
}

// The press processing of a left press or double click; oldSel is the
// selected index before the click, so TSN_SELECTED reports a click that
// made another tab the selected one even when the keyed layer moved first.
// allowed is FALSE for a tab whose selection the parent refused: it is
// neither drawn as selected nor dragged, the shown tab stays selected (a
// Ctrl press of a marking strip still marks it).
int CCustomTabCtrl::PressTab(int hit, UINT flags, CPoint pt, int oldSel, BOOL allowed)
{
    SetCapture();
    if (hit == HitNone) {
        m_nPressed = HitNone;
        return hit;
    }
    if (IsButton(hit)) {
        m_nPressed = hit;
        m_btnState[-hit - 1] = 3;
        RecalcLayout(ModeOfButton(hit), m_nSel);
        Repaint();
        if (hit != HitClose) {
            m_dwRepeatTick = ::GetTickCount();
            SetTimer(1, 100, NULL);
        }
        return hit;
    }
    const BOOL ctrl = (flags & MK_CONTROL) != 0;
    const DWORD style = GetStyle();
    if (!allowed) {
        m_nPressed = HitNone;
        if (!((style & TSS_MULTI_MARK) && ctrl))
            return hit;
    } else if (((style & TSS_DRAG_MOVE) && !ctrl && m_hMoveCursor) ||
               ((style & TSS_DRAG_COPY) && ctrl && m_hCopyCursor)) {
        m_nPressed = hit;
        m_nDrop = -6;
        SetTimer(2, 300, NULL);
    } else {
        m_nPressed = HitNone;
    }
    if ((GetStyle() & TSS_MULTI_MARK) && ctrl) {
        ApplyMarking(hit, TRUE, TRUE);
    } else {
        if (InRange(m_nSel))
            m_tabs[m_nSel]->selected = FALSE;
        m_tabs[hit]->selected = TRUE;
        m_nSel = hit;
        m_nFirstVisible = hit;
        RecalcLayout(2, hit);
        Repaint();
        ApplyMarking(hit, ctrl, TRUE);
        if (m_nSel != oldSel)
            NotifyItem(TSN_SELECTED, hit, pt);
    }
    for (int i = 0; i < (int)m_tabs.size(); ++i)
        if (m_tabs[i]->markChanged)
            NotifyItem(TSN_MARKED, i, pt);
    return hit;
}

void CCustomTabCtrl::OnLButtonDown(UINT flags, CPoint pt)
{
    const int oldSel = m_nSel;
    const int hit = HitTest(pt);
    int cur;
    {
        CCritScope lock(m_keyLock);
        cur = m_nCurKey;
    }
    BOOL allowed = TRUE;
    if (hit >= 0 && hit != cur) {
        allowed = NotifyCode(TCN_SELCHANGING) == 0;
        if (allowed) {
            SetCurTab(hit);
            NotifyCode(TCN_SELCHANGE);
        }
    }
    NotifyItem(NM_CLICK, hit, pt);
    PressTab(hit, flags, pt, oldSel, allowed);
    CWnd::OnLButtonDown(flags, pt);
}

void CCustomTabCtrl::OnLButtonDblClk(UINT flags, CPoint pt)
{
    // The press before it moved the keyed layer to this tab, unless the
    // parent refused that change: then the tab is not selected now either.
    const int hit = HitTest(pt);
    int cur;
    {
        CCritScope lock(m_keyLock);
        cur = m_nCurKey;
    }
    const int r = PressTab(hit, flags, pt, m_nSel, hit < 0 || hit == cur);
    if (r >= 0 && NotifyCode(TSN_CLOSE) == 0 && NotifyCode(TCN_SELCHANGING) == 0) {
        {
            CCritScope lock(m_keyLock);
            if (m_nCurKey >= (int)m_keys.size())
                m_nCurKey = (int)m_keys.size() - 1;
        }
        NotifyCode(TCN_SELCHANGE);
    }
    if (!m_hWnd)
        return;
    if (GetTabCount() == 0)
        ShowWindow(SW_HIDE);
    KillTimer(2);
    m_nPressed = HitNone;
    m_nDrop = -6;
    if (r >= 0 && HitTest(pt) == r) {
        const HWND self = m_hWnd;
        RenameTab(r, TRUE);
        if (!::IsWindow(self))
            return;
    }
    NotifyItem(NM_DBLCLK, HitTest(pt), pt);
    CWnd::OnLButtonDblClk(flags, pt);
}

void CCustomTabCtrl::OnLButtonUp(UINT flags, CPoint pt)
{
    if (ButtonCount()) {
        for (int& s : m_btnState)
            if (s)
                s = 1;
        Repaint();
        KillTimer(1);
    }
    if (m_nPressed >= 0)
        EndDrag(flags);
    m_nPressed = HitNone;
    m_nDrop = -6;
    Repaint();
    if (GetCapture() == this)
        ReleaseCapture();
    CWnd::OnLButtonUp(flags, pt);
}

void CCustomTabCtrl::OnRButtonDown(UINT flags, CPoint pt)
{
    NotifyItem(NM_RCLICK, HitTest(pt), pt);
    CWnd::OnRButtonDown(flags, pt);
}

void CCustomTabCtrl::OnRButtonDblClk(UINT flags, CPoint pt)
{
    NotifyItem(NM_RDBLCLK, HitTest(pt), pt);
    CWnd::OnRButtonDblClk(flags, pt);
}

void CCustomTabCtrl::OnMouseMove(UINT flags, CPoint pt)
{
    TRACKMOUSEEVENT tme{};
    tme.cbSize = sizeof tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = m_hWnd;
    ::TrackMouseEvent(&tme);
    if (ButtonCount()) {
        const CPoint p = ToStrip(pt);
        for (int hit : {HitFirst, HitLeft, HitRight, HitLast, HitClose}) {
            int& s = m_btnState[-hit - 1];
            if (!s)
                continue;
            const bool over = ButtonHitRect(hit).PtInRect(p) != FALSE;
            if (over && m_nPressed == hit)
                s = 3;
            else if (over && m_nPressed == HitNone && !(flags & MK_LBUTTON))
                s = 2;
            else
                s = 1;
        }
        Repaint();
    }
    if (m_nPressed >= 0 && m_nDrop >= 0)
        TrackDrag(ToStrip(pt));
    CWnd::OnMouseMove(flags, pt);
}

void CCustomTabCtrl::OnMouseLeave()
{
    if (ButtonCount()) {
        for (int& s : m_btnState)
            if (s)
                s = 1;
        Repaint();
        KillTimer(1);
    }
    CWnd::OnMouseLeave();
}

void CCustomTabCtrl::OnTimer(UINT_PTR id)
{
    if (id == 2) {
        // The drag starts (300 ms after the press), then follows at 10 ms.
        KillTimer(2);
        if (m_nPressed < 0)
            return;
        if (m_nDrop == -6)
            m_nDrop = m_nPressed;
        SetTimer(2, 10, NULL);
        const BOOL ctrl = ::GetKeyState(VK_CONTROL) < 0;
        const DWORD style = GetStyle();
        if ((style & TSS_DRAG_COPY) && ctrl && m_hCopyCursor) {
            ::SetCursor(m_hCopyCursor);
        } else if ((style & TSS_DRAG_MOVE) && !ctrl && m_hMoveCursor) {
            ::SetCursor(m_hMoveCursor);
        } else {
            KillTimer(2);
            m_nPressed = HitNone;
            m_nDrop = -6;
            if (GetCapture() == this)
                ReleaseCapture();
        }
        Repaint();
        return;
    }
    if (id != 1) {
        CWnd::OnTimer(id);
        return;
    }
    const DWORD now = ::GetTickCount();
    for (int hit : {HitFirst, HitLeft, HitRight, HitLast}) {
        if (m_btnState[-hit - 1] != 3 || (DWORD)(now - m_dwRepeatTick) < 250)
            continue;
        RecalcLayout(ModeOfButton(hit), m_nSel);
        Repaint();
        m_dwRepeatTick = now;
        break;
    }
}

void CCustomTabCtrl::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (cx && cy)
        RecalcLayout(3);
}

LRESULT CCustomTabCtrl::OnSizeParent(WPARAM, LPARAM lParam)
{
    AFX_SIZEPARENTPARAMS* p = (AFX_SIZEPARENTPARAMS*)lParam;
    if (!p)
        return 0;
    CRect win;
    GetWindowRect(&win);
    const DWORD style = GetStyle();
    CRect band = p->rect;
    if (style & TSS_VERTICAL) {
        if (style & TSS_TOP) {
            band.right = band.left + win.Width();
            p->rect.left += win.Width();
        } else {
            band.left = band.right - win.Width();
            p->rect.right -= win.Width();
        }
    } else if (style & TSS_TOP) {
        band.bottom = band.top + win.Height();
        p->rect.top += win.Height();
    } else {
        band.top = band.bottom - win.Height();
        p->rect.bottom -= win.Height();
    }
    MoveWindow(&band);
    return 0;
}

BOOL CCustomTabCtrl::OnEraseBkgnd(CDC*)
{
    return TRUE;
}
