// The tool palette and the page bar of the whiteboard frame.
#include "DlgWBTools.h"

#include "SlateModule.h"
#include "WBFrame.h"
#include "restable.h"

#include <cctype>
#include <cstdlib>
#include <string>

const WB_TOOL_BUTTON g_wbToolButtons[WB_TOOL_BUTTONS] = {
    {2062, 32775, "Skins\\Wb\\Wb_Brush.bmp"},      {2061, 32779, "Skins\\Wb\\Wb_Sel.bmp"},
    {2088, 32793, "Skins\\Wb\\Wb_SpotPen.bmp"},    {2086, 32780, "Skins\\Wb\\Wb_StrongPen.bmp"},
    {2089, 32794, "Skins\\Wb\\Wb_PinPen.bmp"},     {2090, 32795, "Skins\\Wb\\Wb_Squa.bmp"},
    {2094, 32797, "Skins\\Wb\\Wb_SolidSqua.bmp"},  {2091, 32798, "Skins\\Wb\\Wb_SquaLin.bmp"},
    {2095, 32799, "Skins\\Wb\\Wb_SolidSquaLin.bmp"}, {2092, 32800, "Skins\\Wb\\Wb_Round.bmp"},
    {2096, 32801, "Skins\\Wb\\Wb_SolidRound.bmp"}, {2097, 32807, "Skins\\Wb\\Wb_Edit.bmp"},
    {2093, 32802, "Skins\\Wb\\Wb_StrongPen2.bmp"}, {2098, 32804, "Skins\\Wb\\Wb_ThinPen2.bmp"},
    {2087, 32806, "Skins\\Wb\\Wb_ThinPen.bmp"},
};

void RegisterWBToolTemplates()
{
    static const bool done = [] {
        alignas(ResourceTable) static unsigned char storage[sizeof(ResourceTable)];
        auto* t = new (storage) ResourceTable(NULL);
        const DWORD btn = BS_OWNERDRAW | WS_TABSTOP;
        const DWORD picker = CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | WS_VSCROLL | WS_TABSTOP;
        static DLGITEMDEF tools[WB_TOOL_BUTTONS + 12];
        int n = 0;
        for (const WB_TOOL_BUTTON& b : g_wbToolButtons)
            tools[n++] = {"Button", "", int(b.id), btn, 0, 0, 0, 20, 18};
        tools[n++] = {"Button", "", IDC_WB_TOOLNEW, btn, 0, 0, 0, 20, 18};
        tools[n++] = {"Button", "", IDC_WB_TOOLOPEN, btn, 0, 0, 0, 20, 18};
        tools[n++] = {"Button", "", IDC_WB_FONT, btn, 0, 0, 0, 20, 18};
        tools[n++] = {"Button", "\xE5\xB1\x8F\xE5\xB9\x95\xE6\x88\xAA\xE5\x9B\xBE", IDC_WB_CAPTURE, btn, 0, 0, 0, 20, 18};
        tools[n++] = {"Button", "", IDC_WB_COLOR, btn, 0, 0, 0, 20, 18};
        tools[n++] = {"Button", "", IDC_WB_GRID, btn, 0, 0, 0, 40, 16};
        // Drop-downs of 180 pixels (111 units of the 8-point font).
        tools[n++] = {"ComboBox", "", IDC_WB_ZOOMCOMBO, CBS_DROPDOWNLIST | WS_VSCROLL, 0, 0, 0, 40, 111};
        tools[n++] = {"ComboBox", "", IDC_WB_PENWIDTH, picker, 0, 0, 0, 40, 111};
        tools[n++] = {"ComboBox", "", IDC_WB_LINESTYLE, picker, 0, 0, 0, 40, 111};
        tools[n++] = {"ComboBox", "", IDC_WB_FILLSTYLE, picker, 0, 0, 0, 40, 111};
        tools[n++] = {"Button", "", 123, BS_GROUPBOX, 0, 0, 0, 1, 1};
        static const DLGDEF kTools = {WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 0, 43, 400, "", "Tahoma", 8, tools, n,
                                      NULL};
        static const DLGITEMDEF bar[] = {
            {"Button", "", 2060, btn, 0, 0, 0, 14, 12},
            {"Button", "", 2061, btn, 0, 0, 0, 14, 12},
            {"Button", "", 2062, btn, 0, 0, 0, 14, 12},
            {"Button", "", 2063, btn, 0, 0, 0, 14, 12},
            {"Button", "", 2064, btn, 0, 0, 0, 14, 12},
            {"Button", "\xE8\xBD\xAC\xE5\x88\xB0", 2065, btn, 0, 0, 0, 14, 12},
            {"Button", "", 2066, btn, 0, 0, 0, 14, 12},
            {"Button", "", 2091, btn, 0, 0, 0, 14, 12},
            {"Button", "", IDC_WB_ZOOMIN, btn, 0, 0, 0, 14, 12},
            {"Button", "", IDC_WB_ZOOMOUT, btn, 0, 0, 0, 14, 12},
            {"Edit", "", IDC_WB_PAGEEDIT, ES_AUTOHSCROLL | WS_BORDER, 0, 0, 0, 20, 12},
            {"Static", "", IDC_WB_PAGELABEL, SS_LEFT, 0, 0, 0, 20, 12},
            {"ComboBox", "", IDC_WB_PAGECOMBO, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 0, 0, 34, 100},
        };
        static const DLGDEF kBar = {WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 0, 300, 17, "", "Tahoma", 8, bar,
                                    int(sizeof bar / sizeof bar[0]), NULL};
        t->Dialog(IDD_WB_TOOLS, kTools);
        t->Dialog(IDD_WB_PAGEBAR, kBar);
        return true;
    }();
    (void)done;
}

// ---- tool palette ----------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgWBTools, CDialog)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CDlgWBTools::CDlgWBTools()
{
    RegisterWBToolTemplates();
    for (int i = 0; i < WB_TOOL_BUTTONS; ++i)
        m_tools[i].LoadStripFile(g_wbToolButtons[i].skin);
    m_btnNew.LoadStripFile("Skins\\Wb\\Wb_FILE.bmp");
    m_btnOpen.LoadStripFile("Skins\\Wb\\Wb_OPEN.bmp");
    m_btnFont.LoadStripFile("Skins\\Wb\\Wb_Font.bmp");
    m_btnCapture.LoadStripFile("Skins\\wb\\wbCOPYPIC.bmp");
    m_btnGrid.LoadStripFile("skins\\Wb\\wbkedu.bmp");
    m_bg.LoadFromFile("Skins\\wb\\wbleftbar.bmp", 80, 400, FALSE);
}

CSkinPushButton* CDlgWBTools::Button(UINT id)
{
    for (int i = 0; i < WB_TOOL_BUTTONS; ++i)
        if (g_wbToolButtons[i].id == id)
            return &m_tools[i];
    return nullptr;
}

BOOL CDlgWBTools::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (int i = 0; i < WB_TOOL_BUTTONS; ++i) {
        m_tools[i].SubclassDlgItem(g_wbToolButtons[i].id, this);
        m_tools[i].SetCheckMode(1);
    }
    m_btnNew.SubclassDlgItem(IDC_WB_TOOLNEW, this);
    m_btnOpen.SubclassDlgItem(IDC_WB_TOOLOPEN, this);
    m_btnFont.SubclassDlgItem(IDC_WB_FONT, this);
    m_btnCapture.SubclassDlgItem(IDC_WB_CAPTURE, this);
    m_btnGrid.SubclassDlgItem(IDC_WB_GRID, this);
    m_btnGrid.SetCheckMode(0);
    m_btnColor.SubclassDlgItem(IDC_WB_COLOR, this);
    m_cbZoom.SubclassDlgItem(IDC_WB_ZOOMCOMBO, this);
    m_cbWidth.SubclassDlgItem(IDC_WB_PENWIDTH, this);
    m_cbStyle.SubclassDlgItem(IDC_WB_LINESTYLE, this);
    m_cbFill.SubclassDlgItem(IDC_WB_FILLSTYLE, this);
    // New and open stay hidden: the colour button shares the new button's
    // cell and the font button the open button's; a shown new button, first
    // in the Z-order, took every press meant for the colour.
    m_btnNew.ShowWindow(SW_HIDE);
    m_btnOpen.ShowWindow(SW_HIDE);
    m_btnCapture.ShowWindow(SW_HIDE);
    m_cbZoom.ShowWindow(SW_HIDE);
    if (CWnd* group = GetDlgItem(123))
        group->ShowWindow(SW_HIDE);
    m_btnColor.SetColor(0xFF0000);
    static const int widths[] = {1, 2, 3, 4, 6, 8, 10};
    for (int w : widths)
        m_cbWidth.SetItemData(m_cbWidth.AddString(""), DWORD_PTR(w));
    m_cbWidth.SetCurSel(2);
    for (int s = 0; s < 5; ++s)
        m_cbStyle.SetItemData(m_cbStyle.AddString(""), DWORD_PTR(s));
    m_cbStyle.SetCurSel(0);
    for (int f = 0; f < 7; ++f)
        m_cbFill.SetItemData(m_cbFill.AddString(""), DWORD_PTR(f));
    m_cbFill.SetCurSel(0);
    if (CSkinPushButton* pencil = Button(2087))
        pencil->SetCheck(BST_CHECKED);
    Layout();
    return TRUE;
}

void CDlgWBTools::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Layout();
}

void CDlgWBTools::Layout()
{
    if (!m_tools[0].m_hWnd)
        return;
    auto cell = [](int col, int row) { return CRect(col ? 34 : 2, 30 + 32 * row, (col ? 34 : 2) + 31, 30 + 32 * row + 29); };
    static const UINT rows[8][2] = {{2061, 2062}, {2086, 2087}, {2088, 2098}, {2093, 2089},
                                    {2090, 2094}, {2091, 2095}, {2092, 2096}, {2097, IDC_WB_FONT}};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 2; ++c)
            if (CWnd* w = GetDlgItem(int(rows[r][c])))
                w->MoveWindow(cell(c, r));
    m_btnOpen.MoveWindow(cell(1, 7));
    m_btnNew.MoveWindow(cell(0, 8));
    CRect colour = cell(0, 8);
    colour.DeflateRect(5, 5);
    colour.left += 1;
    m_btnColor.MoveWindow(colour);
    auto wide = [&](int row, int h) { return CRect(2, 30 + 32 * row, 2 + 62, 30 + 32 * row + h); };
    // A drop-down keeps the height of its field; its list's 180 pixels
    // come from the template.
    for (std::pair<CComboBox*, int> c : {std::pair<CComboBox*, int>{&m_cbZoom, 9}, {&m_cbWidth, 9}, {&m_cbStyle, 10},
                                         {&m_cbFill, 11}}) {
        CRect now;
        c.first->GetWindowRect(&now);
        CRect at = wide(c.second, now.Height());
        c.first->SetWindowPos(nullptr, at.left, at.top, at.Width(), at.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    m_btnGrid.MoveWindow(wide(12, 25));
}

BOOL CDlgWBTools::OnEraseBkgnd(CDC* dc)
{
    CRect rc;
    GetClientRect(&rc);
    dc->FillSolidRect(&rc, RGB(255, 255, 255));
    m_bg.Draw(dc, CPoint(0, 0), rc.Size());
    return TRUE;
}

void CDlgWBTools::EnableTools(BOOL enable)
{
    for (CSkinPushButton& b : m_tools)
        if (b.m_hWnd)
            b.EnableWindow(enable);
    for (CWnd* w : std::initializer_list<CWnd*>{&m_btnFont, &m_cbZoom, &m_btnColor, &m_btnCapture})
        if (w->m_hWnd)
            w->EnableWindow(enable);
}

namespace {

// A tool button as the element of its command's state.
class ToolButtonUI : public CCmdUI {
public:
    explicit ToolButtonUI(CSkinPushButton& b) : m_b(b) {}
    void Enable(BOOL on) override
    {
        m_b.EnableWindow(on);
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int check) override
    {
        if ((m_b.GetCheck() == BST_CHECKED) != (check != 0))
            m_b.SetCheck(check ? BST_CHECKED : BST_UNCHECKED);
    }

private:
    CSkinPushButton& m_b;
};

}  // namespace

void CDlgWBTools::UpdateToolStates(CCmdTarget* target)
{
    if (!target)
        return;
    for (int i = 0; i < WB_TOOL_BUTTONS; ++i) {
        if (!m_tools[i].m_hWnd)
            continue;
        ToolButtonUI ui(m_tools[i]);
        ui.m_nID = g_wbToolButtons[i].cmd;
        ui.m_pOther = &m_tools[i];
        ui.DoUpdate(target, FALSE);
    }
}

LRESULT CDlgWBTools::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    UpdateToolStates(GetParent());
    return 0;
}

void CDlgWBTools::SetTips()
{
    static const struct {
        UINT id;
        const char* key;
    } tips[] = {{IDC_WB_GRID, "CTRLS_WB_KEDU"},         {2061, "CTRLS_WB_SEL"},          {2062, "CTRLS_WB_BRUSH"},
                {2086, "CTRLS_WB_STRONGPEN"},          {2087, "CTRLS_WB_THINPEN"},      {2088, "CTRLS_WB_SPOTPEN"},
                {2089, "CTRLS_WB_PINPEN"},             {2090, "CTRLS_WB_SQUA"},         {2094, "CTRLS_WB_SOLIDSQUA"},
                {2091, "CTRLS_WB_SQUALIN"},            {2095, "CTRLS_WB_SOLIDSQUALIN"}, {2092, "CTRLS_WB_ROUND"},
                {2096, "CTRLS_WB_SOLIDROUND"},         {2097, "CTRLS_WB_EDIT"},         {2093, "CTRLS_WB_STRONGPEN2"},
                {2098, "CTRLS_WB_THINPEN2"},           {IDC_WB_TOOLNEW, "CTRLS_WB_NEW"},
                {IDC_WB_TOOLOPEN, "CTRLS_WB_OPEN"},    {IDC_WB_FONT, "CTRLS_WB_FONT"},
                {IDC_WB_CAPTURE, "CTRLS_WB_COPYPIC"}};
    for (const auto& t : tips) {
        CSkinPushButton* b = Button(t.id);
        if (!b)
            b = t.id == IDC_WB_GRID    ? &m_btnGrid
                : t.id == IDC_WB_TOOLNEW ? &m_btnNew
                : t.id == IDC_WB_TOOLOPEN ? &m_btnOpen
                : t.id == IDC_WB_FONT     ? &m_btnFont
                                          : &m_btnCapture;
        b->SetTipText(LoadLangText(t.key).c_str(), nullptr);
    }
}

BOOL CDlgWBTools::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam), code = HIWORD(wParam);
    CWnd* frame = GetParent();
    if (!frame)
        return CDialog::OnCommand(wParam, lParam);
    for (const WB_TOOL_BUTTON& b : g_wbToolButtons)
        if (b.id == id && code == BN_CLICKED) {
            frame->SendMessage(WM_COMMAND, b.cmd);
            return TRUE;
        }
    switch (id) {
    case IDC_WB_FONT:
        if (code == BN_CLICKED)
            frame->SendMessage(WM_COMMAND, ID_WB_FONT);
        return TRUE;
    case IDC_WB_TOOLNEW:
        if (code == BN_CLICKED)
            frame->SendMessage(WM_COMMAND, ID_WB_NEWBOARD);
        return TRUE;
    case IDC_WB_TOOLOPEN:
        if (code == BN_CLICKED)
            frame->SendMessage(WM_COMMAND, ID_WB_OPEN);
        return TRUE;
    case IDC_WB_CAPTURE:
        return TRUE;
    case IDC_WB_COLOR:
        if (code == BN_CLICKED)
            frame->SendMessage(WM_WB_SETCOLOR, m_btnColor.GetColor());
        return TRUE;
    case IDC_WB_ZOOMCOMBO:
        if (code == CBN_SELENDOK) {
            int sel = m_cbZoom.GetCurSel();
            if (sel >= 0)
                frame->SendMessage(WM_WB_ZOOMLIST, WPARAM(sel), LPARAM(m_cbZoom.GetItemData(sel)));
        }
        return TRUE;
    case IDC_WB_PENWIDTH:
    case IDC_WB_LINESTYLE:
    case IDC_WB_FILLSTYLE:
        if (code == CBN_SELENDOK)
            frame->SendMessage(WM_COMMAND, id == IDC_WB_PENWIDTH    ? ID_WB_PENWIDTH
                                           : id == IDC_WB_LINESTYLE ? ID_WB_LINESTYLE
                                                                    : ID_WB_FILLSTYLE);
        return TRUE;
    case IDC_WB_GRID:
        if (code == BN_CLICKED)
            if (auto* f = dynamic_cast<CWBFrame*>(frame))
                f->SetShowGrid(m_btnGrid.IsChecked());
        return TRUE;
    default:
        break;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// ---- page bar --------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgPageBar, CDialog)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDlgPageBar::CDlgPageBar()
{
    RegisterWBToolTemplates();
    m_btnNew.LoadStripFile("Skins\\Wb\\Wb_FILE.bmp");
    m_btnOpen.LoadStripFile("Skins\\Wb\\Wb_OPEN.bmp");
    m_btnSave.LoadStripFile("Skins\\Wb\\Wb_SAVE.bmp");
    m_btnPrev.LoadStripFile("Skins\\Wb\\Wb_PRE.bmp");
    m_btnNext.LoadStripFile("Skins\\Wb\\Wb_NEXT.bmp");
    m_btnOpenFile.LoadStripFile("Skins\\Wb\\Wb_FILE.bmp");
    m_btnGoto.LoadStripFile("Skins\\Wb\\Wb_GOTO.bmp");
    m_btnZoomIn.LoadStripFile("Skins\\Wb\\Wb_ZOOMIN.bmp");
    m_btnZoomOut.LoadStripFile("Skins\\Wb\\Wb_ZOOMOUT.bmp");
    m_bg.LoadFromFile("Skins\\wb\\wbtopbar.bmp", 70, 130, TRUE);
}

int CDlgPageBar::ZoomInFrom(int id)
{
    id += id <= 5975 ? 25 : 100;
    return id > 6200 ? 6200 : id;
}

int CDlgPageBar::ZoomOutFrom(int id)
{
    id -= id <= 6000 ? 25 : 100;
    return id <= 5800 ? 5825 : id;
}

BOOL CDlgPageBar::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_btnNew.SubclassDlgItem(2060, this);
    m_btnOpen.SubclassDlgItem(2061, this);
    m_btnSave.SubclassDlgItem(2062, this);
    m_btnPrev.SubclassDlgItem(2063, this);
    m_btnOpenFile.SubclassDlgItem(2064, this);
    m_btnGoto.SubclassDlgItem(2065, this);
    m_btnNext.SubclassDlgItem(2066, this);
    m_btn2091.SubclassDlgItem(2091, this);
    m_btnZoomIn.SubclassDlgItem(IDC_WB_ZOOMIN, this);
    m_btnZoomOut.SubclassDlgItem(IDC_WB_ZOOMOUT, this);
    m_edPage.SubclassDlgItem(IDC_WB_PAGEEDIT, this);
    m_cbPage.SubclassDlgItem(IDC_WB_PAGECOMBO, this);
    for (CWnd* w : std::initializer_list<CWnd*>{&m_btnOpenFile, &m_btnGoto, &m_btn2091, &m_edPage})
        w->ShowWindow(SW_HIDE);
    if (CWnd* label = GetDlgItem(IDC_WB_PAGELABEL))
        label->ShowWindow(SW_HIDE);
    Layout();
    return TRUE;
}

void CDlgPageBar::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Layout();
}

void CDlgPageBar::Layout()
{
    if (!m_edPage.m_hWnd)
        return;
    auto cell = [](int x) { return CRect(x, 3, x + 21, 23); };
    m_btnNew.MoveWindow(cell(5));
    m_btnOpen.MoveWindow(cell(36));
    m_btnSave.MoveWindow(cell(67));
    m_btnOpenFile.MoveWindow(cell(98));
    m_btnZoomIn.MoveWindow(cell(98));
    m_btnZoomOut.MoveWindow(cell(129));
    m_btnPrev.MoveWindow(cell(160));
    CRect page;
    m_cbPage.GetWindowRect(&page);
    m_cbPage.SetWindowPos(nullptr, 185, 3, 51, page.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    m_btnNext.MoveWindow(cell(241));
}

BOOL CDlgPageBar::OnEraseBkgnd(CDC* dc)
{
    CRect rc;
    GetClientRect(&rc);
    dc->FillSolidRect(&rc, RGB(255, 255, 255));
    m_bg.Draw(dc, CPoint(0, 0), rc.Size());
    return TRUE;
}

void CDlgPageBar::EnablePageBar(BOOL enable)
{
    for (CWnd* w : std::initializer_list<CWnd*>{&m_btnOpenFile, &m_btnZoomIn, &m_btnZoomOut, &m_btnSave, &m_btnPrev,
                                                &m_btnOpen, &m_btnNext, &m_btnGoto, &m_btnNew, &m_edPage})
        if (w->m_hWnd)
            w->EnableWindow(enable);
}

void CDlgPageBar::SetTips()
{
    const std::pair<CSkinPushButton*, const char*> tips[] = {
        {&m_btnZoomIn, "CTRLS_WB_ZOOMIN"}, {&m_btnZoomOut, "CTRLS_WB_ZOOMOUT"}, {&m_btnSave, "CTRLS_WB_SAVE"},
        {&m_btnPrev, "CTRLS_WB_PRE"},      {&m_btnOpen, "CTRLS_WB_OPEN"},       {&m_btnNext, "CTRLS_WB_NEXT"},
        {&m_btnNew, "CTRLS_WB_FILE"}};
    for (const auto& t : tips)
        t.first->SetTipText(LoadLangText(t.second).c_str(), nullptr);
}

BOOL CDlgPageBar::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam), code = HIWORD(wParam);
    CWnd* frame = GetParent();
    if (!frame)
        return CDialog::OnCommand(wParam, lParam);
    if (id == IDC_WB_PAGECOMBO) {
        if (code == CBN_SELENDOK)
            frame->SendMessage(WM_COMMAND, ID_WB_PAGELIST);
        return TRUE;
    }
    if (code != BN_CLICKED)
        return CDialog::OnCommand(wParam, lParam);
    switch (id) {
    case 2060:
        frame->SendMessage(WM_COMMAND, ID_WB_NEWBOARD);
        return TRUE;
    case 2061:
        if (CWnd* host = frame->GetParent())
            host->SendMessage(WM_COMMAND, 32853);
        return TRUE;
    case 2062:
        frame->SendMessage(WM_COMMAND, ID_WB_SAVE);
        return TRUE;
    case 2063:
        frame->SendMessage(WM_COMMAND, ID_WB_PREVPAGE);
        return TRUE;
    case 2066:
        frame->SendMessage(WM_COMMAND, ID_WB_NEXTPAGE);
        return TRUE;
    case 2064:
        frame->SendMessage(WM_COMMAND, ID_WB_OPEN);
        return TRUE;
    case 2065: {
        CString text;
        m_edPage.GetWindowText(text);
        std::string s(text);
        size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
        s = a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
        frame->SendMessage(WM_WB_GOTOPAGE, WPARAM(atoi(s.c_str())));
        return TRUE;
    }
    case IDC_WB_ZOOMIN:
    case IDC_WB_ZOOMOUT:
        m_nZoomId = id == IDC_WB_ZOOMIN ? ZoomInFrom(m_nZoomId) : ZoomOutFrom(m_nZoomId);
        frame->SendMessage(WM_COMMAND, WPARAM(m_nZoomId));
        return TRUE;
    default:
        break;
    }
    return CDialog::OnCommand(wParam, lParam);
}
