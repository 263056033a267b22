#include "DlgFileTrs.h"

#include "FileTrsMgr.h"
#include "FtpApi.h"
#include "PageStore.h"
#include "ServerAddrChooser.h"
#include "SkinWindow.h"
#include "SlateModule.h"
#include "SlateResources.h"
#include "WBView.h"
#include "restable.h"

#include <cctype>
#include <cstdio>
#include <cstring>

void RegisterFileTrsTemplates()
{
    static const bool done = [] {
        RegisterSlateResources();
        alignas(ResourceTable) static unsigned char storage[sizeof(ResourceTable)];
        auto* t = new (storage) ResourceTable(NULL);
        // Placed in pixels by OnInitDialog; the units here only make the items.
        static const DLGITEMDEF send[] = {
            {"Static", "", IDC_FILESEND_TITLE, SS_LEFT, 0, 5, 3, 90, 12},
            {"Static", "", IDC_FILESEND_TEXT, SS_LEFT, 0, 9, 22, 170, 12},
            {PROGRESS_CLASS, "", IDC_FILESEND_PROGRESS, 0, 0, 9, 38, 200, 10},
            {"Button", "Hide", IDC_FILESEND_HIDE, BS_PUSHBUTTON | WS_TABSTOP, 0, 130, 57, 40, 14},
            {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 175, 57, 40, 14},
            {"Button", "", IDC_FILESEND_CLOSE, BS_PUSHBUTTON, 0, 204, 3, 14, 14},
        };
        static const DLGDEF kSend = {WS_POPUP | DS_SETFONT, 0, 0, 0, 220, 74, "", "Tahoma", 8, send,
                                     int(sizeof send / sizeof send[0]), NULL};
        static const DLGITEMDEF recv[] = {
            {"Static", "Current:", IDC_FILERECV_CURRENT, SS_LEFT, 0, 2, 1, 40, 9},
            {"Static", "", IDC_FILERECV_TOTAL, SS_LEFT, 0, 44, 1, 40, 9},
            {PROGRESS_CLASS, "", IDC_FILERECV_FILEBAR, 0, 0, 86, 2, 60, 7},
            {PROGRESS_CLASS, "", IDC_FILERECV_TOTALBAR, 0, 0, 86, 2, 60, 7},
        };
        static const DLGDEF kRecv = {WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 0, 150, 11, "", "Tahoma", 8, recv,
                                     int(sizeof recv / sizeof recv[0]), NULL};
        t->Dialog(IDD_WB_FILESEND, kSend);
        t->Dialog(IDD_WB_FILERECV, kRecv);
        return true;
    }();
    (void)done;
}

namespace {

// A language text used as a format: only %d conversions (and %%) are taken,
// so that an edited language file cannot make the format read past its
// arguments.
std::string FormatCounts(const std::string& fmt, int a, int b)
{
    int conversions = 0;
    for (size_t i = 0; i < fmt.size(); i++) {
        if (fmt[i] != '%')
            continue;
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            i++;
            continue;
        }
        if (i + 1 >= fmt.size() || fmt[i + 1] != 'd' || ++conversions > 2)
            return std::to_string(b) + "/" + std::to_string(a);
        i++;
    }
    char buf[512];
    snprintf(buf, sizeof buf, fmt.c_str(), a, b);
    return buf;
}

void StopTaskIfAny(int& taskId, bool send)
{
    if (!taskId)
        return;
    const FTP_API& ftp = SlateFtp();
    if (send && ftp.StopSend)
        ftp.StopSend(taskId);
    else if (!send && ftp.StopRec)
        ftp.StopRec(taskId);
    taskId = 0;
}

}  // namespace

// ---- send box ----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgFileSend, CDialog)
ON_WM_TIMER()
ON_WM_ERASEBKGND()
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

CDlgFileSend::CDlgFileSend(CFileTrsMgr* mgr, CWBView* view) : CDialog(IDD_WB_FILESEND, nullptr), m_pMgr(mgr), m_pView(view)
{
    RegisterFileTrsTemplates();
}

CDlgFileSend::~CDlgFileSend()
{
    if (m_pView && m_pView->GetSendTask() == this)
        m_pView->SetSendTask(nullptr);
}

BOOL CDlgFileSend::SetFileList(WORD count, char** paths)
{
    if (count == 0 || !paths)
        return FALSE;
    for (WORD i = 0; i < count; i++)
        if (!paths[i])
            return FALSE;
    m_wFileCount = count;
    m_paths.assign(paths, paths + count);
    char ext[260] = {};
    _splitpath(m_paths[0].c_str(), nullptr, nullptr, nullptr, ext);
    if (const FTP_API& ftp = SlateFtp(); ftp.Strlwr)
        ftp.Strlwr(ext);
    else
        for (char* p = ext; *p; p++)
            *p = char(tolower(static_cast<unsigned char>(*p)));
    m_bCmpFlag = 1;
    for (const char* e : {"jpg", "jpeg", ".jpg", ".jpeg", ".gif", "gif"})
        if (strcmp(ext, e) == 0)
            m_bCmpFlag = 0;
    return TRUE;
}

void CDlgFileSend::Start(const BYTE fileId[16], const char* serverString)
{
    memcpy(m_fileId, fileId, 16);
    m_fileId[16] = 0;
    std::string all = serverString ? serverString : "";
    if (m_bHtml) {
        size_t cut = all.rfind(';');
        m_strServer = cut == std::string::npos ? std::string() : all.substr(0, cut + 1);
        m_strRemotePath = cut == std::string::npos ? all : all.substr(cut + 1);
    } else {
        m_strServer = all;
    }
    SetServer(m_strServer.c_str());
    SetTimer(WB_FT_TIMER_START, 10, nullptr);
    ShowWindow(SW_SHOW);
}

void CDlgFileSend::SetServer(const char* serverList)
{
    DataLog("SendFile Addr Server =%s\n", serverList ? serverList : "");
    m_szHost[0] = 0;
    m_wPort = 0;
    SlateAddrChooser().Choose(serverList, m_szHost, sizeof m_szHost, &m_wPort);
    DataLog("Connect ip =%s port=%d \n", m_szHost, int(m_wPort));
}

void CDlgFileSend::PrioritizeFile(int index)
{
    if (const FTP_API& ftp = SlateFtp(); m_nTaskId && ftp.SetSendFileIndex)
        ftp.SetSendFileIndex(m_nTaskId, index);
}

void CDlgFileSend::StopSendFile()
{
    DataLog("CDlgFileSend::StopSendFile() 0 %lu \n", (unsigned long)GetTickCount());
    if (m_bAnnounceWhenDone && m_pMgr) {
        m_bAnnounceWhenDone = FALSE;
        m_pMgr->OnSendDone(this);
    }
    DataLog("CDlgFileSend::StopSendFile() 1 %lu \n", (unsigned long)GetTickCount());
    if (m_pView && m_pView->GetSendTask() == this)
        m_pView->SetSendTask(nullptr);
    if (m_hWnd) {
        KillTimer(WB_FT_TIMER_POLL);
        ShowWindow(SW_HIDE);
    }
    DataLog("CDlgFileSend::StopSendFile() 2 %lu \n", (unsigned long)GetTickCount());
    StopTaskIfAny(m_nTaskId, true);
    m_paths.clear();
    DataLog("CDlgFileSend::StopSendFile() 3 %lu \n", (unsigned long)GetTickCount());
}

void CDlgFileSend::DestroyAndFree()
{
    if (m_hWnd)
        DestroyWindow();
    delete this;
}

void CDlgFileSend::EndByManager()
{
    m_pMgr = nullptr;
    if (m_hWnd)
        KillTimer(WB_FT_TIMER_END);
    StopSendFile();
    DestroyAndFree();
}

void CDlgFileSend::Finish(int count)
{
    if (m_pMgr)
        m_pMgr->OnFileSendResult(this, count);
    StopSendFile();
    DestroyAndFree();
}

void CDlgFileSend::OnTimer(UINT_PTR id)
{
    switch (id) {
    case WB_FT_TIMER_START: {
        KillTimer(WB_FT_TIMER_START);
        std::vector<const char*> paths;
        for (const std::string& p : m_paths)
            paths.push_back(p.c_str());
        const FTP_API& ftp = SlateFtp();
        auto start = m_bHtml ? ftp.SendFileRaw : ftp.SendFileEx;
        m_nTaskId = start && !paths.empty()
                        ? start(m_dwConfId, reinterpret_cast<const char*>(m_fileId), m_dwPassword, paths.data(),
                                m_szHost, m_wPort, m_wFileCount, m_bCmpFlag, 1)
                        : 0;
        if (m_bBoardFiles == 0 && m_pMgr)
            m_pMgr->NotifyItemInfo(m_fileId, m_dwPassword, m_folderId, 0, m_wFileCount, m_nPageWidth, m_nPageHeight,
                                   m_strName.c_str(), m_bHtml ? m_strRemotePath.c_str() : m_strServer.c_str(),
                                   m_bHtml ? 0 : 1);
        if (m_nTaskId == 0) {
            Finish(0);
            return;
        }
        SetTimer(WB_FT_TIMER_POLL, 50, nullptr);
        if (m_pView)
            m_pView->SetSendTask(this);
        if (m_bAnnounceWhenDone)
            SetTimer(WB_FT_TIMER_ANNOUNCE, 1000, nullptr);
        return;
    }
    case WB_FT_TIMER_ANNOUNCE:
        m_bAnnounceWhenDone = FALSE;
        KillTimer(WB_FT_TIMER_ANNOUNCE);
        if (m_pMgr)
            m_pMgr->OnSendDone(this);
        return;
    case WB_FT_TIMER_POLL:
        if (m_pMgr)
            Poll();
        return;
    case WB_FT_TIMER_END:
        EndByManager();
        return;
    default:
        CDialog::OnTimer(id);
    }
}

void CDlgFileSend::Poll()
{
    int index = 0, percent = 0, done = 0;
    const FTP_API& ftp = SlateFtp();
    DWORD status = ftp.GetSendStatus ? DWORD(ftp.GetSendStatus(m_nTaskId, &index, &percent, &done)) : WB_FTP_ENDED;
    int count = m_wFileCount ? m_wFileCount : 1;
    m_nShownPercent = m_wFileCount == 1 ? percent : done * 100 / count;
    if (m_progress.m_hWnd)
        m_progress.SetPos(m_nShownPercent);
    int shown = std::min(index, count - 1) + 1;
    m_strShownText = FormatCounts(LoadLangText("CTRLS_TOTAL"), m_wFileCount, shown);
    if (m_stcText.m_hWnd)
        m_stcText.SetWindowText(m_strShownText.c_str());
    if (status < 0xF0000000u)
        Finish(int(status));
    else if (status == WB_FTP_CONNECTFAIL || status == WB_FTP_ENDED)
        Finish(index);
    else if (status == WB_FTP_BADTASK)
        Finish(done);  // a bad file list never recovers
    else if (done == m_wFileCount)
        Finish(m_wFileCount);
}

BOOL CDlgFileSend::OnInitDialog()
{
    CDialog::OnInitDialog();
    LoadDlgLangText(m_hWnd, IDD_WB_FILESEND);
    if (HBITMAP back = ::LoadBitmap(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDB_WB_FILESEND_BACK)))
        m_bmpBack.Attach(back);
    SetWindowPos(NULL, 0, 0, 330, 120, SWP_NOMOVE | SWP_NOZORDER);
    ::SetWindowRgn(m_hWnd, ::CreateRoundRectRgn(0, 0, 331, 121, 15, 15), TRUE);
    const struct {
        int id, x, y, w, h;
    } place[] = {{IDC_FILESEND_TITLE, 8, 5, 135, 21},    {IDC_FILESEND_TEXT, 14, 36, 260, 21},
                 {IDC_FILESEND_PROGRESS, 14, 62, 308, 17}, {IDC_FILESEND_HIDE, 197, 93, 60, 22},
                 {IDCANCEL, 264, 93, 60, 22},               {IDC_FILESEND_CLOSE, 306, 5, 20, 20}};
    for (const auto& p : place)
        if (HWND item = ::GetDlgItem(m_hWnd, p.id))
            ::MoveWindow(item, p.x, p.y, p.w, p.h, TRUE);
    m_stcTitle.SubclassDlgItem(IDC_FILESEND_TITLE, this);
    m_stcTitle.SetFontBold();
    m_stcTitle.SetAlignLeft();
    m_stcTitle.SetTextColor(0);
    m_stcText.SubclassDlgItem(IDC_FILESEND_TEXT, this);
    m_stcText.SetAlignLeft();
    m_progress.SubclassDlgItem(IDC_FILESEND_PROGRESS, this);
    m_progress.SetRange(0, 100);
    m_progress.SetStep(1);
    m_progress.SetPos(0);
    m_btnHide.SubclassDlgItem(IDC_FILESEND_HIDE, this);
    m_btnCancel.SubclassDlgItem(IDCANCEL, this);
    m_btnClose.SubclassDlgItem(IDC_FILESEND_CLOSE, this);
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
    CenterWindow();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return TRUE;
}

void CDlgFileSend::OnCancel()
{
    Finish(0);
}

BOOL CDlgFileSend::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_FILESEND_HIDE:
        ShowWindow(SW_HIDE);
        return TRUE;
    case IDC_FILESEND_CLOSE:
    case IDCANCEL:
        OnCancel();
        return TRUE;
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}

BOOL CDlgFileSend::OnEraseBkgnd(CDC* dc)
{
    if (!BlitSkinBackground(dc, (HBITMAP)m_bmpBack.GetSafeHandle()))
        return CDialog::OnEraseBkgnd(dc);
    return TRUE;
}

LRESULT CDlgFileSend::OnNcHitTest(CPoint point)
{
    return DragByBody(this, point, CDialog::OnNcHitTest(point));
}

// ---- receive strip -----------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgFileRec, CDialog)
ON_WM_TIMER()
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

CDlgFileRec::CDlgFileRec(CFileTrsMgr* mgr, CWBView* view) : CDialog(IDD_WB_FILERECV, nullptr), m_pMgr(mgr), m_pView(view)
{
    RegisterFileTrsTemplates();
}

CDlgFileRec::~CDlgFileRec()
{
    if (m_pView && m_pView->GetRecvTask() == this)
        m_pView->SetRecvTask(nullptr);
}

BOOL CDlgFileRec::SetFileList(WORD count, char** names)
{
    if (m_hWnd)
        SetDlgItemText(IDC_FILERECV_TOTAL, ("Total:" + std::to_string(count)).c_str());
    if (count == 0 || !names)
        return FALSE;
    for (WORD i = 0; i < count; i++)
        if (!names[i])
            return FALSE;
    // Page files land only in this process's own temporary folder, where
    // the board's page store put them.
    std::string temp = WBTempFolder();
    for (WORD i = 0; i < count; i++)
        if (temp.empty() || strncmp(names[i], temp.c_str(), temp.size()) != 0 || !names[i][temp.size()] ||
            strpbrk(names[i] + temp.size(), "\\/") || strcmp(names[i] + temp.size(), "..") == 0) {
            DataLog("CDlgFileRec::SetFileList() target %s outside the board's folder refused\n", names[i]);
            return FALSE;
        }
    m_wFileCount = count;
    m_names.assign(names, names + count);
    return TRUE;
}

BOOL CDlgFileRec::Start(const char* location)
{
    SetServer(location);
    SetTimer(WB_FT_TIMER_START, 10, nullptr);
    return TRUE;
}

void CDlgFileRec::SetServer(const char* serverList)
{
    DataLog("ReceFile Addr Server =%s\n", serverList ? serverList : "");
    m_szHost[0] = 0;
    m_wPort = 0;
    SlateAddrChooser().Choose(serverList, m_szHost, sizeof m_szHost, &m_wPort);
    DataLog("Connect ip =%s port=%d \n", m_szHost, int(m_wPort));
}

void CDlgFileRec::PrioritizeFile(int index)
{
    if (const FTP_API& ftp = SlateFtp(); m_nTaskId && ftp.SetRecvFileIndex)
        ftp.SetRecvFileIndex(m_nTaskId, index);
}

void CDlgFileRec::StopRecvFile()
{
    DataLog("CDlgFileRec::StopRecvFile() 0 :%lu \n", (unsigned long)GetTickCount());
    if (m_pView && m_pView->GetRecvTask() == this)
        m_pView->SetRecvTask(nullptr);
    DataLog("CDlgFileRec::StopRecvFile() 1 :%lu \n", (unsigned long)GetTickCount());
    if (m_pMgr && m_wFileCount)
        m_pMgr->OnRecvPage(m_dwViewId, m_wFileCount - 1);
    if (m_hWnd) {
        KillTimer(WB_FT_TIMER_POLL);
        ShowWindow(SW_HIDE);
    }
    DataLog("CDlgFileRec::StopRecvFile() 2 :%lu \n", (unsigned long)GetTickCount());
    StopTaskIfAny(m_nTaskId, false);
    m_names.clear();
    DataLog("CDlgFileRec::StopRecvFile() 4 :%lu \n", (unsigned long)GetTickCount());
}

void CDlgFileRec::DestroyAndFree()
{
    if (m_hWnd)
        DestroyWindow();
    delete this;
}

void CDlgFileRec::EndByManager()
{
    m_pMgr = nullptr;
    if (m_hWnd)
        KillTimer(WB_FT_TIMER_END);
    StopRecvFile();
    DestroyAndFree();
}

void CDlgFileRec::End(int page, int count)
{
    if (m_hWnd)
        ShowWindow(SW_HIDE);
    if (m_pMgr) {
        if (page >= 0)
            m_pMgr->OnRecvPage(m_dwViewId, page);
        m_pMgr->OnFileRecvResult(this, count);
    }
    StopRecvFile();
    DestroyAndFree();
}

void CDlgFileRec::OnTimer(UINT_PTR id)
{
    switch (id) {
    case WB_FT_TIMER_START: {
        KillTimer(WB_FT_TIMER_START);
        std::vector<const char*> names;
        for (const std::string& n : m_names)
            names.push_back(n.c_str());
        const FTP_API& ftp = SlateFtp();
        m_nTaskId = ftp.RecFileEx && !names.empty()
                        ? ftp.RecFileEx(m_dwConfId, reinterpret_cast<const char*>(m_fileId), m_dwPassword,
                                        names.data(), m_szHost, m_wPort, m_wFileCount, m_bCmpFlag, 1)
                        : 0;
        if (m_nTaskId == 0) {
            if (m_pMgr)
                m_pMgr->OnFileRecvResult(this, 0);
            StopRecvFile();
            DestroyAndFree();
            return;
        }
        ::SetWindowPos(m_hWnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        ShowWindow(SW_SHOWNA);
        SetTimer(WB_FT_TIMER_POLL, 50, nullptr);
        if (m_pView)
            m_pView->SetRecvTask(this);
        return;
    }
    case WB_FT_TIMER_POLL:
        Poll();
        return;
    case WB_FT_TIMER_END:
        EndByManager();
        return;
    default:
        CDialog::OnTimer(id);
    }
}

void CDlgFileRec::Poll()
{
    int index = 0, percent = 0, done = 0;
    const FTP_API& ftp = SlateFtp();
    DWORD status = ftp.GetRecvStatus ? DWORD(ftp.GetRecvStatus(m_nTaskId, &index, &percent, &done)) : WB_FTP_ENDED;
    if (percent == 0)
        percent = 1;
    int count = m_wFileCount ? m_wFileCount : 1;
    if (m_barFile.m_hWnd)
        m_barFile.SetPos(percent);
    if (m_barTotal.m_hWnd)
        m_barTotal.SetPos(m_wFileCount == 1 ? percent : done * 100 / count);
    if (m_pView)
        ShowWindow(m_pView->GetCurPage() == index && percent != 100 ? SW_SHOWNA : SW_HIDE);
    SetDlgItemText(IDC_FILERECV_CURRENT, ("Current:" + std::to_string(std::min(index, count - 1) + 1)).c_str());
    if (!m_pMgr)
        return;
    if (status < 0xF0000000u) {
        End(int(status) - 1, int(status));
    } else if (status == WB_FTP_RUNNING) {
        if (index != m_nLastIndex) {
            if (m_pView)
                m_pMgr->OnRecvPage(m_dwViewId, m_pView->GetCurPage());
            m_nLastIndex = index;
        } else if (percent == 100) {
            ShowWindow(SW_HIDE);
        }
        if (done == m_wFileCount)
            End(index, done);
    } else if (status == WB_FTP_CONNECTFAIL || status == WB_FTP_ENDED) {
        End(index, index);
    }
    // Anything else (no file chosen yet: the library takes the first page
    // asked for once it has reached the server, which may take it many
    // tries) keeps the box polling.
}

BOOL CDlgFileRec::OnInitDialog()
{
    CDialog::OnInitDialog();
    LoadDlgLangText(m_hWnd, IDD_WB_FILERECV);
    m_stcCurrent.SubclassDlgItem(IDC_FILERECV_CURRENT, this);
    m_stcCurrent.SetAlignLeft();
    m_stcTotal.SubclassDlgItem(IDC_FILERECV_TOTAL, this);
    m_stcTotal.SetAlignLeft();
    m_stcTotal.ShowWindow(SW_HIDE);
    m_barFile.SubclassDlgItem(IDC_FILERECV_FILEBAR, this);
    m_barTotal.SubclassDlgItem(IDC_FILERECV_TOTALBAR, this);
    for (CProgressCtrl* b : {&m_barFile, &m_barTotal}) {
        b->SetRange(0, 100);
        b->SetStep(1);
        b->SetPos(0);
    }
    m_barTotal.ShowWindow(SW_HIDE);
    return TRUE;
}

void CDlgFileRec::OnCancel()
{
    if (m_pMgr)
        m_pMgr->OnFileRecvResult(this, 0);
    StopRecvFile();
    DestroyAndFree();
}

LRESULT CDlgFileRec::OnNcHitTest(CPoint point)
{
    return DragByBody(this, point, CDialog::OnNcHitTest(point));
}
