#include "StripDemo.h"

#include "SlateModule.h"

#include <cstring>
#include <string>
#include "platform_internal.h"
#include <strings.h>

namespace slatedemo {

const DemoTexts kEnglish = {"Whiteboard strips", "Board", "Add board", "Remove board", "Next board",
                            "Rename", "Plan", {"Pen", "Line", "Text"}, "Clear", "A caption that does not fit",
                            DEFAULT_CHARSET, "Tahoma"};
const DemoTexts kChinese = {"白板标签", "白板", "添加白板", "删除白板", "下一个白板", "重命名", "计划",
                            {"画笔", "直线", "文字"}, "清除", "一个放不下的很长的标题", GB2312_CHARSET, "宋体"};

const DemoTexts* DemoTextsFor(const char* lang)
{
    if (!lang)
        return nullptr;
    if (!strcasecmp(lang, "en"))
        return &kEnglish;
    if (!strcasecmp(lang, "zh"))
        return &kChinese;
    return nullptr;
}

BOOL CStripDemoWnd::Make(int x, int y)
{
    LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursor(NULL, IDC_ARROW), (HBRUSH)(COLOR_BTNFACE + 1));
    if (!CreateEx(0, cls, velmora::AcpLiteral(m_t.title), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, x, y, 520, 290, NULL, NULL))
        return FALSE;
    LOGFONT lf = {};
    lf.lfHeight = -12;
    lf.lfCharSet = m_t.charset;
    std::strcpy(lf.lfFaceName, velmora::AcpLiteral(m_t.face));
    m_font.CreateFontIndirect(&lf);
    // The library's UI font, as the data-conference object makes it, when
    // nothing made it yet: the skinned strip measures and draws with it.
    if (!SlateGetUIFont())
        SlateSetUIFont(::CreateFontIndirect(&lf));

    // The board strip as the whiteboard makes it: a plain child, hidden
    // until its first board.
    if (!m_plain.Create(WS_CHILD, CRect(10, 10, 500, 33), this, IDC_PLAIN))
        return FALSE;
    m_plain.ShowWindow(SW_HIDE);
    m_plain.SetStripFont(&lf, TRUE);
    const char* labels[4] = {velmora::AcpLiteral(m_t.add), velmora::AcpLiteral(m_t.remove), velmora::AcpLiteral(m_t.next), velmora::AcpLiteral(m_t.rename)};
    for (int i = 0; i < 4; ++i) {
        m_buttons[i].Create(labels[i], WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10 + i * 122, 50, 122 + i * 122, 76),
                            this, IDC_ADD + i);
        m_buttons[i].SetFont(&m_font);
    }
    // The same strip with every optional style.
    if (!m_styled.Create(WS_CHILD | WS_VISIBLE | TSS_CLOSE_BUTTON | TSS_FIRST_LAST_BUTTONS | TSS_TOOLTIPS | TSS_RENAME |
                             TSS_DRAG_MOVE | TSS_DRAG_COPY | TSS_MULTI_MARK,
                         CRect(10, 100, 500, 123), this, IDC_STYLED))
        return FALSE;
    m_styled.SetStripFont(&lf, TRUE);
    m_styled.SetDragCursorPair(::LoadCursor(NULL, IDC_SIZEALL), ::LoadCursor(NULL, IDC_CROSS));
    for (int i = 0; i < 8; ++i)
        AddBoard(i < 4);
    // The close-button strip: a double click asks to close a board.
    if (!m_closeStrip.Create(WS_CHILD, CRect(10, 140, 500, 163), this, IDC_CLOSESTRIP))
        return FALSE;
    m_closeStrip.SetFont(&m_font);
    for (int i = 1; i <= 3; ++i)
        m_closeStrip.AddTab((std::string(velmora::AcpLiteral(m_t.board)) + " " + std::to_string(i)).c_str(), i);
    m_closeStrip.SelectTab(0);
    // The skinned strip with its previous, next and close buttons.
    if (!m_skinned.Create(WS_CHILD | WS_VISIBLE, CRect(10, 175, 500, 175 + m_skinned.GetDefaultHeight()), this,
                          IDC_SKINNED))
        return FALSE;
    for (int i = 1; i <= 6; ++i)
        m_skinned.AddTab((std::string(velmora::AcpLiteral(m_t.board)) + " " + std::to_string(i)).c_str(), i);
    m_skinned.SetCurSel(1);
    // Skinned push buttons: three radio-like tools in one group, a plain
    // one, a disabled one and one whose caption is cut (its tooltip shows it).
    for (int i = 0; i < 3; ++i) {
        m_tools[i].LoadStripFile("Skins\\demo\\PushButton.bmp");
        m_tools[i].SetCheckMode(1);
        m_tools[i].SetCaptionColor(RGB(20, 40, 80));
        m_tools[i].SetTipText(velmora::AcpLiteral(m_t.tools[i]), velmora::AcpLiteral(m_t.tools[i]));
        m_tools[i].Create(velmora::AcpLiteral(m_t.tools[i]), WS_CHILD | WS_VISIBLE | (i == 0 ? WS_GROUP : 0),
                          CRect(10 + i * 64, 220, 70 + i * 64, 242), this, IDC_TOOL0 + i);
    }
    m_tools[0].SendMessage(BM_SETCHECK, 1);
    for (int i = 0; i < 3; ++i) {
        m_pushes[i].LoadStripFile("Skins\\demo\\PushButton.bmp");
        m_pushes[i].SetCaptionColor(RGB(20, 40, 80));
        const char* caption = velmora::AcpLiteral(i == 2 ? m_t.cutCaption : m_t.plainButton);
        m_pushes[i].Create(caption, WS_CHILD | WS_VISIBLE | (i == 0 ? WS_GROUP : 0),
                           CRect(210 + i * 96, 220, 300 + i * 96, 242), this, IDC_PUSH0 + i);
    }
    m_pushes[1].EnableWindow(FALSE);
    m_styled.SelectTab(5);
    m_styled.MarkTab(3, TRUE);
    m_plain.SelectTabById(2);
    return TRUE;
}

void CStripDemoWnd::AddBoard(bool plainToo)
{
    const int key = m_nextKey++;
    const std::string name = std::string(velmora::AcpLiteral(m_t.board)) + " " + std::to_string(key);
    if (plainToo) {
        m_plain.AddTab(name.c_str(), key);
        m_plain.SelectTabById(key);
    }
    const int at = m_styled.InsertTab(m_styled.GetItemCount(), name.c_str(), key);
    if (at >= 0)
        m_styled.SetTabTip(at, name.c_str());
}

void CStripDemoWnd::RemoveBoard()
{
    // The strip keeps the current key position; the board now highlighted
    // becomes the current one, as the whiteboard switches to it.
    m_plain.RemoveTab(m_plain.GetCurSelId());
    if (m_plain.GetSelectedIndex() >= 0)
        m_plain.SetCurTab(m_plain.GetSelectedIndex());
    const int sel = m_styled.GetSelectedIndex();
    if (sel >= 0)
        m_styled.DeleteTab(sel);
}

void CStripDemoWnd::NextBoard()
{
    const int n = m_plain.GetTabCount();
    if (n)
        m_plain.SetCurTab((m_plain.GetSelectedIndex() + 1) % n);
    const int count = m_styled.GetItemCount();
    if (count)
        m_styled.SelectTab((m_styled.GetSelectedIndex() + 1) % count);
}

void CStripDemoWnd::RenameBoard()
{
    const int sel = m_plain.GetSelectedIndex();
    if (sel >= 0)
        m_plain.SetTabText(sel, velmora::AcpLiteral(m_t.renamed));
    if (m_styled.GetSelectedIndex() >= 0)
        m_styled.RenameTab(m_styled.GetSelectedIndex());
}

BOOL CStripDemoWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_ADD: AddBoard(); return TRUE;
        case IDC_REMOVE: RemoveBoard(); return TRUE;
        case IDC_NEXT: NextBoard(); return TRUE;
        case IDC_RENAME: RenameBoard(); return TRUE;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

// Answers the board strip as the whiteboard does: a close request removes
// the current board.
BOOL CStripDemoWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const NMHDR* hdr = (const NMHDR*)lParam;
    if (hdr->idFrom == IDC_CLOSESTRIP && (int)hdr->code == ZELETAB_CLOSE) {
        m_closeStrip.RemoveTab(m_closeStrip.GetSelectedKey());
        *result = 0;
        return TRUE;
    }
    if (hdr->idFrom == IDC_SKINNED && (int)hdr->code == TARNIX_CLOSE_REQUEST) {
        m_skinned.RemoveTab(m_skinned.GetCurSelId());
        *result = 0;
        return TRUE;
    }
    if (hdr->idFrom == IDC_PLAIN && (int)hdr->code == TSN_CLOSE) {
        m_plain.RemoveTab(m_plain.GetCurSelId());
        *result = 0;
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
}

}  // namespace slatedemo
