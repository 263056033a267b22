#include "DialogDemo.h"

#include "SlateModule.h"
#include "SlateResources.h"

#include <cstring>
#include <vector>

#include "platform_internal.h"
#include "platform_test.h"
#include <string>

namespace slatedemo {

const DialogTexts kDialogEnglish = {"Whiteboard dialog controls",
                                    "Pen",
                                    "Board",
                                    {"Notice", "Question", "Yes or no", "Countdown"},
                                    "Icons",
                                    "Close the board",
                                    "The board \"Plan\" will be closed for everyone. Go on?",
                                    "Page",
                                    "Minutes of the meeting\r\n1. Plan the boards\r\n2. Share the pictures\r\n"
                                    "3. Send the files\r\n4. Close the meeting\r\n5. Save the record",
                                    {"Thin", "Medium", "Thick"},
                                    "English.ini",
                                    DEFAULT_CHARSET,
                                    "Tahoma"};
const DialogTexts kDialogChinese = {"白板对话框控件",
                                    "画笔",
                                    "白板",
                                    {"通知", "询问", "是否", "倒计时"},
                                    "图标",
                                    "关闭白板",
                                    "白板“计划”将对所有人关闭。继续吗？",
                                    "页",
                                    "会议纪要\r\n1. 规划白板\r\n2. 共享图片\r\n3. 发送文件\r\n4. 结束会议\r\n5. 保存记录",
                                    {"细", "中", "粗"},
                                    "SimplifiedChinese.ini",
                                    GB2312_CHARSET,
                                    "宋体"};


CDialogDemoWnd::CDialogDemoWnd(const DialogTexts& texts) : m_t(texts)
{
    for (const char** p : {&m_t.title, &m_t.group, &m_t.board, &m_t.icons, &m_t.promptTitle, &m_t.promptText,
                           &m_t.listItem, &m_t.editText, &m_t.face})
        *p = velmora::AcpLiteral(*p);
    for (const char*& p : m_t.prompts)
        p = velmora::AcpLiteral(p);
    for (const char*& p : m_t.combo)
        p = velmora::AcpLiteral(p);
}

CDialogDemoWnd::~CDialogDemoWnd()
{
    if (m_hWnd)
        DestroyWindow();
    if (m_hSkin)
        ::DeleteObject(m_hSkin);
}

BOOL CDialogDemoWnd::Make(int x, int y)
{
    // As the library at load: its logs and what the carried toolkit classes
    // take from it (UI font, texts).
    SlateModuleInit();
    RegisterSlateResources();
    LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursor(NULL, IDC_ARROW), (HBRUSH)(COLOR_BTNFACE + 1));
    if (!CreateEx(0, cls, m_t.title, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, x, y, 520, 330, NULL, NULL))
        return FALSE;
    LOGFONT lf = {};
    lf.lfHeight = -12;
    lf.lfCharSet = m_t.charset;
    std::strcpy(lf.lfFaceName, m_t.face);
    m_font.CreateFontIndirect(&lf);
    if (!SlateGetUIFont())
        SlateSetUIFont(::CreateFontIndirect(&lf));
    // The prompt box's button texts come from the library's language file.
    if (SlateGetLangFile().empty())
        SlateSetLangFile((std::string("Lng\\") + m_t.lang).c_str());

    // The pen group: palette button, swatch and the flat combo.
    m_group.Create(m_t.group, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, CRect(10, 6, 250, 86), this, IDC_GROUP);
    m_group.SetFont(&m_font);
    m_palette.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(24, 38, 64, 62), this, IDC_PALETTE);
    m_palette.SetColor(RGB(214, 40, 40));
    m_swatch.Create(NULL, NULL, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(76, 40, 106, 60), this, IDC_SWATCH);
    m_swatch.m_pOwner = this;
    m_swatch.SetColor(RGB(40, 90, 200));
    m_combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | WS_TABSTOP, CRect(120, 38, 236, 62), this, IDC_COMBO);
    for (const char* item : m_t.combo)
        m_combo.AddString(item);
    m_combo.SetCurSel(1);
    m_combo.SetFont(&m_font);

    // A list and an edit in skin scroll frames (bitmap 1018).
    m_hSkin = ::LoadBitmap(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDB_SKIN_SCROLL));
    m_list.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT, CRect(10, 96, 130, 236), this,
                  IDC_LIST);
    m_list.SetFont(&m_font);
    for (int i = 1; i <= 30; ++i)
        m_list.AddString((std::string(m_t.listItem) + " " + std::to_string(i)).c_str());
    m_edit.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_BORDER | ES_MULTILINE | ES_AUTOHSCROLL,
                  CRect(140, 96, 250, 236), this, IDC_EDIT);
    m_edit.SetFont(&m_font);
    m_edit.SetWindowText(m_t.editText);
    AttachSkinScrollBars(&m_list, m_hSkin);
    AttachSkinScrollBars(&m_edit, m_hSkin);

    // A board-like area: the pointer dot follows the mouse over it.
    m_board.Create(m_t.board, WS_CHILD | WS_VISIBLE | WS_BORDER | SS_CENTER | SS_NOTIFY, CRect(262, 12, 508, 236),
                   this, IDC_BOARD);
    m_board.SetFont(&m_font);
    m_dot.Create(NULL, NULL, WS_CHILD, CRect(0, 0, 12, 12), &m_board, 1);
    m_dot.MoveTo(120, 110);
    m_dot.ShowWindow(SW_SHOW);

    for (int i = 0; i < 5; ++i) {
        const char* label = i < 4 ? m_t.prompts[i] : m_t.icons;
        m_buttons[i].Create(label, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10 + i * 100, 250, 104 + i * 100, 276),
                            this, i < 4 ? IDC_PROMPT0 + i : IDC_ICONS);
        m_buttons[i].SetFont(&m_font);
    }
    m_picker.SetImages(IDB_PROMPT_CLOSE, 20, RGB(255, 0, 0));
    m_picker.SetItemCount(10);
    m_picker.SetRows(3);
    return TRUE;
}

INT_PTR CDialogDemoWnd::RunPrompt(int which)
{
    CPromptDlg dlg(m_t.promptTitle, m_t.promptText, which == 3 ? 3 : 0, which == 3 ? 1 : which, this);
    return dlg.DoModal();
}

BOOL CDialogDemoWnd::SaveShot(const char* path, BOOL withPopups)
{
    CPromptDlg* prompt = nullptr;
    if (withPopups) {
        m_palette.ShowPalette();
        ::ReleaseCapture();
        prompt = OpenPromptForPicture(1);
        if (prompt) {
            CRect board;
            m_board.GetWindowRect(&board);
            prompt->SetWindowPos(NULL, board.left - 10, board.bottom - 96, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            prompt->ShowWindow(SW_SHOW);
        }
    }
    PlatformTest_RunUntilIdle();
    // The window with the popups laid over it, each from its own picture (and
    // its window region), as the screen composes them.
    CRect r;
    GetWindowRect(&r);
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    BOOL ok = PlatformTest_WindowPixels(m_hWnd, px, w, h) && w == r.Width() && h == r.Height();
    for (HWND popup : {m_palette.GetPaletteWnd(), prompt ? prompt->m_hWnd : (HWND)NULL}) {
        std::vector<uint32_t> over;
        int ow = 0, oh = 0;
        if (!ok || !popup || !PlatformTest_WindowPixels(popup, over, ow, oh))
            continue;
        CRect pr;
        ::GetWindowRect(popup, &pr);
        HRGN rgn = ::CreateRectRgn(0, 0, 0, 0);
        const bool shaped = ::GetWindowRgn(popup, rgn) != ERROR;
        for (int y = 0; y < oh; ++y)
            for (int x = 0; x < ow; ++x) {
                const int dx = pr.left - r.left + x, dy = pr.top - r.top + y;
                if (dx < 0 || dy < 0 || dx >= w || dy >= h || (shaped && !::PtInRegion(rgn, x, y)))
                    continue;
                px[(size_t)dy * w + dx] = over[(size_t)y * ow + x];
            }
        ::DeleteObject(rgn);
    }
    if (ok) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bmp = ::CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
        ok = bmp != NULL;
        if (bmp) {
            std::memcpy(bits, px.data(), px.size() * 4);
            ok = PlatformTest_SaveBitmapPng(bmp, path);
            ::DeleteObject(bmp);
        }
    }
    if (prompt) {
        prompt->DestroyWindow();
        delete prompt;
    }
    if (withPopups)
        m_palette.ClosePalette();
    return ok;
}

CPromptDlg* CDialogDemoWnd::OpenPromptForPicture(int which)
{
    auto* dlg = new CPromptDlg(m_t.promptTitle, m_t.promptText, 0, which, this);
    if (!dlg->Create(IDD_PROMPT_BOX, this)) {
        delete dlg;
        return nullptr;
    }
    return dlg;
}

BOOL CDialogDemoWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && id >= IDC_PROMPT0 && id < IDC_PROMPT0 + 4) {
        RunPrompt(id - IDC_PROMPT0);
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && id == IDC_ICONS) {
        CRect r;
        m_buttons[4].GetWindowRect(&r);
        m_picker.Create(r.left, r.bottom, this);
        return TRUE;
    }
    if (id == IDC_PALETTE) {
        // As the tool palette answers: the swatch takes the new colour.
        m_swatch.SetColor(m_palette.GetColor());
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

LRESULT CDialogDemoWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETCURSOR && (HWND)wParam == m_board.m_hWnd && HIWORD(lParam) == WM_MOUSEMOVE) {
        CPoint p;
        ::GetCursorPos(&p);
        m_board.ScreenToClient(&p);
        m_dot.MoveTo(p.x, p.y);
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

}  // namespace slatedemo
