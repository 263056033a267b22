// The conversion box (see DlgConvert.h).
#include "DlgConvert.h"

#include "SkinWindow.h"
#include "SlateModule.h"
#include "restable.h"

#include <cstring>
#include <new>

namespace {

void RegisterConvertTemplate()
{
    static const bool done = [] {
        RegisterSlateResources();
        alignas(ResourceTable) static unsigned char storage[sizeof(ResourceTable)];
        auto* t = new (storage) ResourceTable(NULL);
        // Placed in pixels by OnInitDialog; the units here only make the items.
        static const DLGITEMDEF items[] = {
            {"Static", "", IDC_CONVERT_TITLE, SS_LEFT, 0, 5, 3, 66, 12},
            {"Static", "", IDC_CONVERT_TEXT, SS_LEFT, 0, 9, 18, 190, 12},
            {"Static", "", IDC_CONVERT_WAIT, SS_LEFT, 0, 9, 32, 130, 12},
            {"Static", "", IDC_CONVERT_COUNT, SS_LEFT, 0, 9, 46, 80, 12},
            {"Button", "Hide", IDC_CONVERT_HIDE, BS_PUSHBUTTON | WS_TABSTOP, 0, 125, 57, 40, 14},
            {"Button", "Cancel", IDC_CONVERT_CANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 170, 57, 40, 14},
            {"Button", "", IDC_CONVERT_CLOSE, BS_PUSHBUTTON, 0, 204, 3, 14, 14},
        };
        static const DLGDEF k = {WS_POPUP | DS_SETFONT, 0, 0, 0, 220, 74, "", "Tahoma", 8, items,
                                 int(sizeof items / sizeof items[0]), NULL};
        t->Dialog(IDD_WB_CONVERT, k);
        return true;
    }();
    (void)done;
}

// Plain files directly in the folder: no links, no sub-folders.
template <class F>
void ForEachPlainFile(const std::string& folder, F f)
{
    if (folder.empty())
        return;
    std::string dir = folder;
    while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    WIN32_FIND_DATA fd;
    HANDLE h = FindFirstFile((dir + "\\*.*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        if (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        f(dir + "\\" + fd.cFileName);
    } while (FindNextFile(h, &fd));
    FindClose(h);
}

}  // namespace

std::string FormatLangOne(const std::string& fmt, char conv, const char* text, int number)
{
    int conversions = 0;
    for (size_t i = 0; i < fmt.size(); i++) {
        if (fmt[i] != '%')
            continue;
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            i++;
            continue;
        }
        if (i + 1 >= fmt.size() || fmt[i + 1] != conv || ++conversions > 1)
            return fmt + " " + (conv == 's' ? std::string(text ? text : "") : std::to_string(number));
        i++;
    }
    char buf[512];
    if (conv == 's')
        snprintf(buf, sizeof buf, fmt.c_str(), text ? text : "");
    else
        snprintf(buf, sizeof buf, fmt.c_str(), number);
    return buf;
}

BEGIN_MESSAGE_MAP(CDlgConvert, CDialog)
ON_WM_TIMER()
ON_WM_ERASEBKGND()
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

CDlgConvert::CDlgConvert() : CDialog(IDD_WB_CONVERT, nullptr)
{
    RegisterConvertTemplate();
}

CDlgConvert::~CDlgConvert()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CDlgConvert::CreateBox(CWnd* parent)
{
    return Create(IDD_WB_CONVERT, parent);
}

BOOL CDlgConvert::DestroyWindow()
{
    StopConversion();
    return CDialog::DestroyWindow();
}

BOOL CDlgConvert::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (HBITMAP back = ::LoadBitmap(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDB_FILESEND_BACK)))
        m_bmpBack.Attach(back);
    SetWindowPos(NULL, 0, 0, 330, 120, SWP_NOMOVE | SWP_NOZORDER);
    ::SetWindowRgn(m_hWnd, ::CreateRoundRectRgn(0, 0, 331, 121, 15, 15), TRUE);
    const struct {
        int id, x, y, w, h;
    } place[] = {{IDC_CONVERT_TITLE, 8, 5, 100, 21},   {IDC_CONVERT_TEXT, 14, 30, 290, 21},
                 {IDC_CONVERT_WAIT, 14, 53, 200, 21},   {IDC_CONVERT_COUNT, 14, 77, 120, 21},
                 {IDC_CONVERT_HIDE, 191, 94, 60, 22},   {IDC_CONVERT_CANCEL, 260, 94, 60, 22},
                 {IDC_CONVERT_CLOSE, 306, 5, 20, 20}};
    for (const auto& p : place)
        if (HWND item = ::GetDlgItem(m_hWnd, p.id))
            ::MoveWindow(item, p.x, p.y, p.w, p.h, TRUE);
    m_stcTitle.SubclassDlgItem(IDC_CONVERT_TITLE, this);
    m_stcTitle.SetFontBold();
    m_stcTitle.SetTextColor(0);
    for (CTransparentStatic* s : {&m_stcTitle, &m_stcText, &m_stcWait, &m_stcCount}) {
        if (s != &m_stcTitle)
            s->SubclassDlgItem(s == &m_stcText ? IDC_CONVERT_TEXT : s == &m_stcWait ? IDC_CONVERT_WAIT
                                                                                   : IDC_CONVERT_COUNT,
                               this);
        s->SetAlignLeft();
    }
    m_btnHide.SubclassDlgItem(IDC_CONVERT_HIDE, this);
    m_btnCancel.SubclassDlgItem(IDC_CONVERT_CANCEL, this);
    m_btnClose.SubclassDlgItem(IDC_CONVERT_CLOSE, this);
    const COLORREF red = RGB(255, 0, 0);
    m_btnClose.SetBitmapResource(IDB_PROMPT_CLOSE_HOT, red, IDB_PROMPT_CLOSE, red);
    m_btnHide.SetBitmapResource(IDB_PROMPT_BUTTON_HOT, red, IDB_PROMPT_BUTTON, red);
    m_btnCancel.SetBitmapResource(IDB_PROMPT_BUTTON_HOT, red, IDB_PROMPT_BUTTON, red);
    for (CImageButton* b : {&m_btnHide, &m_btnCancel, &m_btnClose}) {
        b->SetTransparent(TRUE);
        if (HFONT ui = SlateGetUIFont())
            b->SendMessage(WM_SETFONT, (WPARAM)ui, TRUE);
    }
    ::SetWindowPos(m_btnClose.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    LoadTexts();
    SetCount(0);
    return TRUE;
}

void CDlgConvert::LoadTexts()
{
    if (m_hWnd)
        LoadDlgLangText(m_hWnd, IDD_WB_CONVERT);
}

void CDlgConvert::SetCount(int n)
{
    m_strCount = FormatLangOne(LoadLangText("CTRLS_CONVERTFILE"), 'd', nullptr, n);
    if (m_stcCount.m_hWnd)
        m_stcCount.SetWindowText(m_strCount.c_str());
}

void CDlgConvert::ShowProgress(const char* outputFolder, BOOL show, const char* documentName, HANDLE process)
{
    if (outputFolder)
        m_strFolder = outputFolder;
    if (documentName) {
        strncpy(m_szDocName, documentName, sizeof m_szDocName - 1);
        m_szDocName[sizeof m_szDocName - 1] = 0;
    }
    if (!m_hWnd)
        return;
    if (!show) {
        KillTimer(WB_CONVERT_TIMER);
        ShowWindow(SW_HIDE);
        return;
    }
    ResetState();
    CRect rc;
    GetClientRect(&rc);
    const int x = (GetSystemMetrics(SM_CXSCREEN) - rc.Width()) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - rc.Height()) / 2;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    m_bCancelled = FALSE;
    m_hProcess = process;
    SetCount(0);
    ShowWindow(SW_SHOWNOACTIVATE);
    SetTimer(WB_CONVERT_TIMER, 300, nullptr);
}

void CDlgConvert::OnTimer(UINT_PTR)
{
    m_nStep++;
    m_strWait = FormatLangOne(LoadLangText("CTRLS_WAIT"), 's', std::string(size_t(m_nStep), '.').c_str(), 0);
    if (m_stcWait.m_hWnd)
        m_stcWait.SetWindowText(m_strWait.c_str());
    m_nStep %= 6;
    SetCount(CountOutputFiles());
}

void CDlgConvert::OnCancel()
{
    m_bCancelled = TRUE;
    ShowWindow(SW_HIDE);
    StopConversion();
}

void CDlgConvert::OnHide()
{
    ShowWindow(SW_HIDE);
}

BOOL CDlgConvert::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_CONVERT_CANCEL:
    case IDC_CONVERT_CLOSE:
        OnCancel();
        return TRUE;
    case IDC_CONVERT_HIDE:
        OnHide();
        return TRUE;
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}

void CDlgConvert::StopConversion()
{
    if (m_hProcess) {
        // The converter's whole process group: it and what it started.
        DWORD code = 0;
        GetExitCodeProcess(m_hProcess, &code);
        TerminateProcess(m_hProcess, code);
    }
    ResetState();
    DeleteAllFile(m_strFolder.c_str());
}

void CDlgConvert::ResetState()
{
    if (m_hWnd)
        KillTimer(WB_CONVERT_TIMER);
    m_nStep = 0;
    m_hProcess = nullptr;
}

int CDlgConvert::DeleteAllFile(const char* folder)
{
    ForEachPlainFile(folder ? folder : "", [](const std::string& f) { DeleteFile(f.c_str()); });
    DataLog("CDlgConvert::DeleteAllFile(%s)\n", folder ? folder : "");
    return 1;
}

int CDlgConvert::CountOutputFiles() const
{
    int n = 0;
    ForEachPlainFile(m_strFolder, [&n](const std::string&) { n++; });
    return n;
}

BOOL CDlgConvert::OnEraseBkgnd(CDC* dc)
{
    if (!BlitSkinBackground(dc, (HBITMAP)m_bmpBack.GetSafeHandle()))
        return CDialog::OnEraseBkgnd(dc);
    return TRUE;
}

LRESULT CDlgConvert::OnNcHitTest(CPoint point)
{
    return DragByBody(this, point, CDialog::OnNcHitTest(point));
}
