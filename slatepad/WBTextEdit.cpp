// The growing text box of the text tool.
#include "WBTextEdit.h"

#include "DlgConvert.h"
#include "SlateModule.h"
#include "WBDrawContext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The characters of a text in the code page, a line break ("\r\n") as one.
int Characters(const std::string& s)
{
    int n = 0;
    for (const char* p = s.c_str(); *p; ++n) {
        const char* next = (p[0] == '\r' && p[1] == '\n') ? p + 2 : CharNextA(p);
        p = next > p ? next : p + 1;
    }
    return n;
}

}  // namespace

BEGIN_MESSAGE_MAP(CWBTextEdit, CEdit)
ON_WM_CHAR()
ON_MESSAGE(WM_PASTE, OnPaste)
ON_WM_CTLCOLOR_REFLECT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CWBTextEdit::CWBTextEdit()
{
    WBDefaultFont(&m_lf);
}

CWBTextEdit::~CWBTextEdit()
{
    if (m_hWnd)
        DestroyWindow();
    if (m_hFont)
        DeleteObject(m_hFont);
    if (m_hBrush)
        DeleteObject(m_hBrush);
}

BOOL CWBTextEdit::Create(const POINT* at, CWnd* parent, UINT id)
{
    if (!at || !parent)
        return FALSE;
    CRect r(at->x, at->y, at->x + 1, at->y + 1);
    if (!CEdit::Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_WANTRETURN | ES_AUTOHSCROLL |
                           ES_AUTOVSCROLL,
                       r, parent, id))
        return FALSE;
    LimitText(kLimit);
    ApplyFont();
    m_nLongest = 0;
    m_nLines = 0;
    return TRUE;
}

void CWBTextEdit::OnDestroy()
{
    m_tip.Hide();
    CEdit::OnDestroy();
}

void CWBTextEdit::SetTextColor(COLORREF clr)
{
    m_clrText = clr;
    if (m_hWnd)
        Invalidate();
}

void CWBTextEdit::SetBkColor(COLORREF clr)
{
    m_clrBack = clr;
    if (m_hBrush) {
        DeleteObject(m_hBrush);
        m_hBrush = nullptr;
    }
    if (m_hWnd)
        Invalidate();
}

void CWBTextEdit::SetFont(const LOGFONT* lf)
{
    if (!lf)
        return;
    m_lf = *lf;
    if (m_hWnd)
        ApplyFont();
}

void CWBTextEdit::ApplyFont()
{
    HFONT f = CreateFontIndirect(&m_lf);
    if (!f)
        return;
    SendMessage(WM_SETFONT, WPARAM(f), TRUE);
    if (m_hFont)
        DeleteObject(m_hFont);
    m_hFont = f;
    Resize();
}

HBRUSH CWBTextEdit::CtlColor(CDC* dc, UINT)
{
    if (!m_hBrush)
        m_hBrush = CreateSolidBrush(m_clrBack);
    dc->SetTextColor(m_clrText);
    dc->SetBkColor(m_clrBack);
    return m_hBrush;
}

CSize CWBTextEdit::GetCharCell()
{
    CSize cell(0, 0);
    if (!m_hWnd)
        return cell;
    HDC dc = ::GetDC(m_hWnd);
    if (!dc)
        return cell;
    HGDIOBJ old = m_hFont ? SelectObject(dc, m_hFont) : nullptr;
    SIZE s = {};
    if (GetTextExtentPoint32(dc, "A", 1, &s))
        cell = CSize(s.cx, s.cy);
    if (old)
        SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    return cell;
}

std::string CWBTextEdit::Text() const
{
    if (!m_hWnd)
        return std::string();
    int n = GetWindowTextLength();
    std::string s(size_t(std::max(n, 0)) + 1, '\0');
    int got = GetWindowText(s.data(), n + 1);
    s.resize(size_t(std::max(got, 0)));
    return s;
}

int CWBTextEdit::CountLines(int* longest)
{
    std::string t = Text();
    int lines = 1, run = 0, best = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        ++run;
        if (t[i] == '\r') {
            best = std::max(best, run);
            run = 0;
            if (i + 1 != t.size())
                ++lines;
        }
    }
    best = std::max(best, run);
    if (!t.empty() && t.back() == '\n' && m_nLastChar == 8)
        --lines;
    m_nLongest = best;
    m_nLines = lines;
    if (longest)
        *longest = best;
    return lines;
}

void CWBTextEdit::SizeTo(int w, int h)
{
    if (m_hWnd)
        SetWindowPos(nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWBTextEdit::Resize()
{
    int longest = 0;
    int lines = CountLines(&longest);
    CSize c = GetCharCell();
    SizeTo(c.cx * (longest + 1) + c.cx / 2 + 6, c.cy * lines + 4);
}

void CWBTextEdit::Grow(int extra)
{
    CSize c = GetCharCell();
    std::string t = Text();
    int w, h;
    if (m_nLongest == 0) {
        w = c.cx * (int(t.size()) + extra + 1) + c.cx / 2;
        h = c.cy;
    } else {
        // From the terminating position back to the last carriage return,
        // the first character not looked at.
        size_t i = t.size();
        int count = 0;
        auto at = [&](size_t k) { return k < t.size() ? t[k] : '\0'; };
        while (i > 0 && at(i) != '\r') {
            ++count;
            --i;
        }
        bool onReturn = at(i) == '\r';
        m_nLongest = std::max(m_nLongest, count);
        w = c.cx * (extra + m_nLongest) + c.cx / 2;
        h = onReturn ? c.cy * (m_nLines + 1) : c.cy * m_nLines;
    }
    SizeTo(w + 6, h + 4);
}

void CWBTextEdit::OnChar(UINT ch, UINT repeat, UINT flags)
{
    // The user goes on: a notice of a cut has been seen.
    m_tip.Hide();
    if (ch == 13) {
        int longest = 0;
        int lines = CountLines(&longest);
        CSize c = GetCharCell();
        SizeTo(c.cx * (longest + 1) + c.cx / 2 + 6, c.cy * (lines + 1) + 4);
        Default();
        return;
    }
    Default();
    m_nLastChar = ch;
    if (ch == 8 || ch == '.') {
        Resize();
        return;
    }
    if (ch < 32)
        return;
    if (ch > 127 && flags == 0)
        Grow(2);
    Grow(1);
    (void)repeat;
}

// Ctrl+V and Shift+Insert: the box takes what fits of the paste (whole
// characters up to its limit) and grows to hold it, as it does for each
// typed character. What did not fit is told at the box, as the chat input
// tells its cut: a beep, a notice with the number of characters left out,
// one log line.
LRESULT CWBTextEdit::OnPaste(WPARAM, LPARAM)
{
    m_tip.Hide();
    std::string clip;
    if (!ClipboardText(&clip) || clip.empty())
        return 0;
    const int before = GetWindowTextLength();
    int from = 0, to = 0;
    GetSel(from, to);
    ReplaceSel(clip.c_str(), TRUE);
    Resize();
    const int kept = GetWindowTextLength() - (before - std::abs(to - from));
    if (kept >= 0 && size_t(kept) < clip.size())
        TellCut(Characters(clip.substr(size_t(kept))));
    return 0;
}

BOOL CWBTextEdit::ClipboardText(std::string* text)
{
    if (!::OpenClipboard(m_hWnd))
        return FALSE;
    if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(::GlobalLock(data))) {
            text->assign(p, strnlen(p, ::GlobalSize(data)));
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return TRUE;
}

void CWBTextEdit::TellCut(int leftOut)
{
    ::MessageBeep(MB_OK);
    DataLog("CWBTextEdit: a paste cut at what the box takes (%d bytes): %d characters left out\n", kLimit, leftOut);
    m_tip.Show(this, FormatLangOne(LoadLangText("CTRLS_WBTEXTCUT"), 'd', nullptr, leftOut).c_str());
}
