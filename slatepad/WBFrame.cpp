// The whiteboard frame: settings, drawing right, commands, the records sent
// and the records applied.
#include "WBFrame.h"

#include "CmdMgr.h"
#include "PageStore.h"
#include "DlgConvert.h"
#include "DlgWBTools.h"
#include "PromptDlg.h"
#include "SlateModule.h"
#include "VPrinterClient.h"
#include "afxdlgs.h"

#include <algorithm>
#include <iterator>
#include <cstring>

using wbproto::Get16;
using wbproto::Get32;
using wbproto::Put16;
using wbproto::Put32;

namespace {

// Tool commands and their tool codes.
const struct {
    UINT cmd;
    int tool;
} kTools[] = {{32775, 1},  {32779, 2},  {32793, 3},  {32780, 4},  {32794, 5},  {32795, 6},  {32797, 7}, {32798, 8},
              {32799, 9},  {32800, 10}, {32801, 11}, {32807, 12}, {32802, 13}, {32804, 14}, {32806, 15}};

}  // namespace

IMPLEMENT_DYNCREATE(CWBFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CWBFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_MEASUREITEM()
ON_WM_DRAWITEM()
ON_UPDATE_COMMAND_UI_RANGE(ID_WB_NEWBOARD, ID_WB_FILLSTYLE, OnUpdateCommand)
END_MESSAGE_MAP()

CWBFrame::CWBFrame()
{
    m_ctx.send = &CWBFrame::SendViewData;
    m_ctx.sendUser = this;
}

CWBFrame::~CWBFrame()
{
    Uninit();
}

BOOL CWBFrame::Create(HWND parent)
{
    CWnd* p = parent ? CWnd::FromHandle(parent) : nullptr;
    return CFrameWnd::Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), p);
}

int CWBFrame::OnCreate(LPCREATESTRUCT cs)
{
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    if (!m_tabs.Create(WS_CHILD, CRect(0, 0, 0, 0), this, IDC_WB_TABSTRIP))
        return -1;
    m_pViewMan = new CWBViewManView;
    if (!m_pViewMan->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, IDC_WB_VIEWMAN)) {
        delete m_pViewMan;
        m_pViewMan = nullptr;
        return -1;
    }
    m_pViewMan->SetOperateRight(m_bOperateRight);
    m_pTools = new CDlgWBTools;
    if (!m_pTools->Create(this))
        return -1;
    m_pTools->ShowWindow(SW_SHOW);
    m_pPageBar = new CDlgPageBar;
    if (!m_pPageBar->Create(this))
        return -1;
    m_pPageBar->ShowWindow(SW_SHOW);
    static const int zooms[] = {0, 50, 100, 150, 200, 400};
    CComboBox& list = m_pTools->m_cbZoom;
    for (int z : zooms) {
        std::string text = z ? std::to_string(z) + "%" : LoadLangText("CTRLS_AUTO");
        int i = list.AddString(text.c_str());
        list.SetItemData(i, DWORD_PTR(z));
        if (z == m_ctx.zoomNum) {
            list.SetCurSel(i);
            m_nZoomIndex = i;
        }
    }
    m_pTools->SetTips();
    m_pPageBar->SetTips();
    RecalcLayout();
    EnableBars();
    BuildStyleMenu();
    RemoveDeadProcessFolders();
    m_bTempMade = EnsureWBTempFolder();
    VPrinterInit(JobFolder().c_str());
    SetOperateRight(FALSE);
    VPrinterSetMayShow(m_bOperateRight);
    SetTimer(WB_TIMER_CLEARTEMP, 10, nullptr);
    SetTimer(WB_TIMER_OUTSIDEPRINT, 500, nullptr);
    m_hStopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_nJobCode = WB_JOB_NONE;
    return 0;
}

void CWBFrame::Uninit()
{
    if (m_hWnd) {
        KillTimer(WB_TIMER_DRAIN);
        KillTimer(WB_TIMER_OUTSIDEPRINT);
    }
    VPrinterSetMayShow(FALSE);
    EndJobs();
    m_pCmd = nullptr;
    if (m_pViewMan) {
        m_pViewMan->RemoveAllBoards();
        if (m_pViewMan->m_hWnd)
            m_pViewMan->DestroyWindow();
        delete m_pViewMan;
        m_pViewMan = nullptr;
    }
    if (m_tabs.m_hWnd)
        m_tabs.RemoveAllTabs();
    if (m_hWnd)
        DestroyWindow();
    delete m_pTools;
    m_pTools = nullptr;
    delete m_pPageBar;
    m_pPageBar = nullptr;
    if (m_hStyleMenu) {
        ::DestroyMenu(m_hStyleMenu);
        m_hStyleMenu = nullptr;
    }
    if (m_bTempMade) {
        m_bTempMade = FALSE;
        DeleteDirectory(WBTempFolder().c_str(), FALSE);
    }
}

// ---- layout and painting ---------------------------------------------------

void CWBFrame::RecalcLayout(BOOL)
{
    if (!m_hWnd || !m_tabs.m_hWnd)
        return;
    CRect rc;
    GetClientRect(&rc);
    const int left = 65, barH = 27, tabH = m_tabs.GetDefaultHeight();
    if (m_pTools && m_pTools->m_hWnd)
        m_pTools->MoveWindow(0, 0, left, rc.Height());
    if (m_pPageBar && m_pPageBar->m_hWnd)
        m_pPageBar->MoveWindow(left, 0, std::max<LONG>(0, rc.Width() - left), barH);
    m_tabs.MoveWindow(left, barH, std::max<LONG>(0, rc.Width() - left), tabH);
    if (m_pViewMan && m_pViewMan->m_hWnd)
        m_pViewMan->MoveWindow(left, barH + tabH, std::max<LONG>(0, rc.Width() - left),
                               std::max<LONG>(0, rc.Height() - barH - tabH));
}

void CWBFrame::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    RecalcLayout();
}

void CWBFrame::OnPaint()
{
    CPaintDC dc(this);
    if (!m_tabs.m_hWnd || m_tabs.GetTabCount() != 0)
        return;
    CRect rc;
    GetClientRect(&rc);
    CRect l(rc.left, rc.top, rc.left + 2, rc.bottom), r(rc.right - 2, rc.top, rc.right, rc.bottom);
    dc.FillSolidRect(&l, RGB(97, 97, 97));
    dc.FillSolidRect(&r, RGB(148, 148, 148));
}

// ---- IWBFrame --------------------------------------------------------------

void CWBFrame::GetWindowRect(RECT* rc)
{
    if (rc && m_hWnd)
        ::GetWindowRect(m_hWnd, rc);
}

void CWBFrame::MoveWindow(const RECT* rc)
{
    if (!rc || !m_hWnd)
        return;
    CWnd::MoveWindow(rc, TRUE);
    CRect r(*rc);
    if (r != m_rcLast) {
        if (m_pViewMan)
            m_pViewMan->ResizeBoards(r.Width() - m_rcLast.Width(), r.Height() - m_rcLast.Height());
        m_rcLast = r;
    }
}

void CWBFrame::Show(BOOL show)
{
    if (m_hWnd)
        ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CWBFrame::SetOperateRight(BOOL right)
{
    right = right ? TRUE : FALSE;
    if (right == m_bOperateRight)
        return;
    m_bOperateRight = right;
    // A print from another program is refused, with its reason, while the
    // board may not show it.
    VPrinterSetMayShow(right);
    if (m_pViewMan)
        m_pViewMan->SetOperateRight(right);
    EnableBars();
    UpdateToolStates();
    if (right && m_pViewMan && m_pViewMan->GetBoardCount() == 0)
        OpenFirstBoard();
}

void CWBFrame::OnKeyDown(UINT key)
{
    if (!m_bOperateRight)
        return;
    if (key == VK_PRIOR)
        StepPage(-1);
    else if (key == VK_NEXT)
        StepPage(1);
}

void CWBFrame::SetPointerMode(BOOL on)
{
    m_bPointerMode = on ? TRUE : FALSE;
    m_ctx.pointerMode = m_bPointerMode;
    if (m_pViewMan)
        m_pViewMan->SetPointerMode(m_bPointerMode);
}

void CWBFrame::NewWhiteBoard()
{
    OnNewWhiteBoard();
}

namespace {

// The extension as written (no case folding).
std::string ExtAsWritten(const char* path)
{
    const char* dot = strrchr(path, '.');
    if (!dot || strpbrk(dot, "\\/"))
        return std::string();
    return dot + 1;
}

// Files that open at once as a board.
bool OpensAsBoard(const std::string& ext)
{
    for (const char* e : {"bmp", "jpg", "jpeg", "ico", "emf", "cur", "wmf", "gif", "gwb"})
        if (ext == e)
            return true;
    return false;
}

}  // namespace

BOOL CWBFrame::ShareFile(const char* path, const BYTE* folderId, BOOL docFlag)
{
    if (!m_bOperateRight || !path || !*path)
        return FALSE;
    if (folderId)
        memcpy(m_folderId, folderId, 16);
    m_bDocFlag = docFlag ? 1 : 0;
    m_strDocName = GetFileTitleOnly(path);
    m_strDocPath = path;
    if (!m_pViewMan)
        return TRUE;
    // Compared as written: "JPG" takes the printing route.
    if (!OpensAsBoard(ExtAsWritten(path))) {
        m_bOpenHere = TRUE;
        StartConvert();
        return TRUE;
    }
    EnsureBoardLimit();
    char* paths[] = {const_cast<char*>(path)};
    CWBView* v = m_pViewMan->CreateBoard(&m_ctx, 1, m_strDocName.c_str(), paths);
    if (!v) {
        DataLog("CWBFrame::ShareFile %s could not be opened\n", path);
        return TRUE;
    }
    // Announced with its objects, at once or (a board with page files) when
    // its upload is done.
    ShowBoard(v, TRUE);
    return TRUE;
}

int CWBFrame::ShareDocument(const char* path, const BYTE* folderId, BYTE flag)
{
    if (!path)
        return 1;
    RestoreTxtFile();
    if (folderId)
        memcpy(m_folderId, folderId, 16);
    m_bDocFlag = flag;
    m_strDocName = GetFileTitleOnly(path);
    m_strDocPath = path;
    SIZE size{};
    if (OpensAsBoard(GetFileExt(path)) && GetPictureSize(path, &size)) {
        if (m_pFileMgr) {
            char* paths[] = {const_cast<char*>(path)};
            m_pFileMgr->StartSendFiles(nullptr, 0, m_folderId, flag, 0, m_strDocName.c_str(), &size, paths, 1,
                                       m_dwMeetingId, FALSE);
        }
        return 1;
    }
    m_bOpenHere = FALSE;
    StartConvert();
    return 1;
}

int CWBFrame::OpenSharedDocument(const ST_DOC_OPEN_INFO* info)
{
    if (!info || !m_pViewMan)
        return 0;
    if (info->docId[0] != 0)
        if (CWBView* shown = m_pViewMan->FindBoardByDocId(info->docId)) {
            ActivateBoard(shown);
            return 1;
        }
    if (info->wPageCount == 0 || info->wPageWidth == 0 || info->wPageHeight == 0)
        return 0;
    EnsureBoardLimit();
    CWBView* v = m_pViewMan->CreateDocBoard(&m_ctx, m_pViewMan->NewViewId(), info->szName ? info->szName : "",
                                            SIZE{LONG(info->wPageWidth), LONG(info->wPageHeight)},
                                            info->wPageCount, info->wPageCount);
    if (!v)
        return 0;
    v->SetDocId(info->docId);
    ShowBoard(v, FALSE);
    Announcement a;
    a.viewId = v->GetViewId();
    a.ready = TRUE;
    a.hasDocId = TRUE;
    memcpy(a.docId, info->docId, 16);
    a.password = info->dwPassword;
    a.attribute = info->attribute;
    a.serverPath = info->szLocation ? info->szLocation : "";
    AnnounceInOrder(a);
    StartBoardDownload(v, info->docId, info->dwPassword, info->attribute, info->szLocation, m_dwMeetingId);
    return 1;
}

void CWBFrame::StartBoardDownload(CWBView* v, const BYTE* docId, DWORD password, BYTE attribute,
                                  const char* location, DWORD confId)
{
    int n = v->GetBackgroundCount();
    if (!m_pFileMgr || n <= 0)
        return;
    std::vector<char*> names(size_t(n), nullptr);
    v->GetBackgroundPaths(names.data(), unsigned(n));
    // The page files land in this process's temporary folder.
    EnsureWBTempFolder();
    m_pFileMgr->StartRecvFiles(v, v->GetViewId(), docId, password, attribute, names.data(), WORD(n), location,
                               confId, v->GetTitle(), 0);
}

void CWBFrame::AnnounceDocBoard(DWORD viewId, const BYTE* docId, DWORD password, BYTE boardFiles, BYTE attribute,
                                const char* serverPath)
{
    Announcement a;
    a.viewId = viewId;
    a.ready = TRUE;
    a.hasDocId = docId != nullptr;
    if (docId)
        memcpy(a.docId, docId, 16);
    a.password = password;
    a.boardFiles = boardFiles;
    a.attribute = attribute;
    a.serverPath = serverPath ? serverPath : "";
    AnnounceInOrder(a);
}

void CWBFrame::DropAnnouncement(DWORD viewId)
{
    std::erase_if(m_unannounced, [&](const Announcement& a) { return a.viewId == viewId; });
    SendDueAnnouncements();
}

void CWBFrame::AnnounceInOrder(const Announcement& a)
{
    auto it = std::find_if(m_unannounced.begin(), m_unannounced.end(),
                           [&](const Announcement& x) { return x.viewId == a.viewId; });
    if (it != m_unannounced.end())
        *it = a;
    else
        m_unannounced.push_back(a);
    SendDueAnnouncements();
}

// Announces the boards at the front whose announcement is ready: each one
// with its objects (drawn while it waited, or those of its file) and its
// page, and then selects the board shown here, unless it still waits.
void CWBFrame::SendDueAnnouncements()
{
    CWBView* const shown = Current();
    BOOL any = FALSE, shownSelected = FALSE;
    while (!m_unannounced.empty() && m_unannounced.front().ready) {
        const Announcement a = m_unannounced.front();
        m_unannounced.pop_front();
        CWBView* v = m_pViewMan ? m_pViewMan->FindBoard(a.viewId) : nullptr;
        if (!m_bOperateRight || !v)
            continue;
        if (a.hasDocId)
            v->SetDocId(a.docId);
        SendViewOpen(v, a.hasDocId ? a.docId : nullptr, a.password, a.boardFiles, a.attribute, nullptr,
                     a.serverPath.empty() ? nullptr : a.serverPath.c_str());
        if (v == shown) {
            SendViewSelect(v);
            shownSelected = TRUE;
        }
        v->SendAllObjects();
        // The announcement opens the board at page 0; a page turned while
        // it waited was sent for a board nobody had yet.
        if (v->GetCurPage() != 0)
            SendPageIndex(v);
        any = TRUE;
    }
    if (any && !shownSelected && shown && !AwaitsAnnouncement(shown->GetViewId()))
        SendViewSelect(shown);
}

BOOL CWBFrame::AwaitsAnnouncement(DWORD viewId) const
{
    return std::any_of(m_unannounced.begin(), m_unannounced.end(),
                       [&](const Announcement& a) { return a.viewId == viewId; });
}

int CWBFrame::RepaintReceivedPage(DWORD viewId, int page)
{
    CWBView* v = m_pViewMan ? m_pViewMan->FindBoard(viewId) : nullptr;
    if (!v)
        return 0;
    if ((v == Current() && page == v->GetCurPage()) || page == v->GetPageCount() - 1) {
        v->ReloadBackground();
        if (v->m_hWnd)
            v->Invalidate(TRUE);
        return 1;
    }
    return 0;
}

void CWBFrame::CancelTransfers(DWORD viewId)
{
    // A board either uploads its pages from here or downloads them.
    if (m_pFileMgr) {
        m_pFileMgr->StopSend(viewId);
        m_pFileMgr->StopRecv(viewId);
    }
}

BOOL CWBFrame::ConvertFile(const char* path, const BYTE* folderId, BOOL docFlag)
{
    if (!m_bOperateRight || !path || !*path)
        return FALSE;
    if (folderId)
        memcpy(m_folderId, folderId, 16);
    m_bDocFlag = docFlag ? 1 : 0;
    m_strDocName = GetFileTitleOnly(path);
    m_strDocPath = path;
    m_bOpenHere = TRUE;
    StartConvertJob();
    return TRUE;
}

// ---- boards ----------------------------------------------------------------

void CWBFrame::OnNewWhiteBoard()
{
    if (!m_bOperateRight || !m_pViewMan)
        return;
    EnsureBoardLimit();
    char* none[] = {nullptr};
    if (CWBView* v = m_pViewMan->CreateBoard(&m_ctx, 1, nullptr, none))
        ShowBoard(v, TRUE);
}

// The blank board that opens with the drawing right when none is open is
// the room's first board: every member makes it under one id and one name,
// so that members given the right at about the same time (or before the
// room's boards have reached them) open one board between them, not one
// each. The id's low half is one that drawn ids practically never carry.
DWORD WBFirstBoardId(DWORD meetingId)
{
    return (meetingId << 16) | 0xFFFFu;
}

void CWBFrame::OpenFirstBoard()
{
    if (!m_bOperateRight || !m_pViewMan)
        return;
    const DWORD id = WBFirstBoardId(m_dwMeetingId);
    if (m_pViewMan->FindBoard(id))
        return;
    char* none[] = {nullptr};
    const std::string title = WBBoardTitle(LoadLangText("CTRLS_WB"), 1);
    if (CWBView* v = m_pViewMan->CreateBoard(&m_ctx, 1, title.c_str(), none, id))
        ShowBoard(v, TRUE);
}

void CWBFrame::ShowBoard(CWBView* v, BOOL announce)
{
    m_tabs.AddTab(v->GetTitle(), int(v->GetViewId()));
    m_tabs.SelectTabById(int(v->GetViewId()));
    m_pViewMan->SelectBoard(v->GetViewId());
    FillPageCombo(v);
    RecalcLayout();
    if (!announce)
        return;
    Announcement a;
    a.viewId = v->GetViewId();
    const int n = v->GetBackgroundCount();
    if (n > 0 && m_pFileMgr) {
        // The board is announced when its page files are on the server; it
        // takes its place in the order now.
        m_unannounced.push_back(a);
        std::vector<char*> paths(size_t(n), nullptr);
        v->GetBackgroundPaths(paths.data(), unsigned(n));
        SIZE size = v->GetPageSize();
        if (m_pFileMgr->StartSendFiles(v, v->GetViewId(), m_folderId, 0, m_bDocFlag, v->GetTitle(), &size,
                                       paths.data(), WORD(n), m_bDocFlag ? 0 : m_dwMeetingId, TRUE))
            return;
        DataLog("CWBFrame::ShowBoard upload of %d page files not started\n", n);
        DropAnnouncement(a.viewId);
        return;
    }
    a.ready = TRUE;
    a.boardFiles = m_bDocFlag;
    AnnounceInOrder(a);
}

void CWBFrame::ActivateBoard(CWBView* v)
{
    if (!m_bOperateRight || !v)
        return;
    m_pViewMan->SelectBoard(v->GetViewId());
    m_tabs.SelectTabById(int(v->GetViewId()));
    FillPageCombo(v);
    SendViewSelect(v);
}

void CWBFrame::CloseBoard(CWBView* v, BOOL announce)
{
    DWORD id = v->GetViewId();
    CancelTransfers(id);
    m_tabs.RemoveTab(int(id));
    m_pViewMan->RemoveBoard(id);
    if (announce)
        SendViewClose(id);
    // The boards shown after it wait for it no longer.
    if (AwaitsAnnouncement(id))
        DropAnnouncement(id);
    if (m_tabs.GetTabCount() == 0) {
        m_tabs.ShowWindow(SW_HIDE);
        Invalidate(TRUE);
    }
}

void CWBFrame::EnsureBoardLimit()
{
    CCritScope lock(m_csBoards);
    if (!m_pViewMan || m_tabs.GetTabCount() + 1 <= WB_MAX_BOARDS)
        return;
    if (CWBView* v = Current())
        CloseBoard(v, TRUE);
}

void CWBFrame::RemoveAllTabsAndBoards()
{
    if (m_pViewMan)
        for (DWORD id : m_pViewMan->GetBoardIds())
            CancelTransfers(id);
    m_tabs.RemoveAllTabs();
    m_unannounced.clear();
    if (m_pViewMan)
        m_pViewMan->RemoveAllBoards();
    m_pageEntries.clear();
    m_nPageSel = -1;
}

void CWBFrame::FillPageCombo(CWBView* v)
{
    m_pageEntries.clear();
    m_nPageSel = -1;
    if (!v)
        return;
    int n = v->GetPageCount();
    for (int i = 0; i < n; ++i)
        m_pageEntries.push_back(std::to_string(i + 1) + "/" + std::to_string(n));
    m_nPageSel = v->GetCurPage();
    if (m_pPageBar && m_pPageBar->m_cbPage.m_hWnd) {
        CComboBox& cb = m_pPageBar->m_cbPage;
        cb.ResetContent();
        for (const std::string& e : m_pageEntries)
            cb.AddString(e.c_str());
        cb.SetCurSel(m_nPageSel);
    }
}

void CWBFrame::SelectPageEntry(int page)
{
    if (page >= 0 && page < int(m_pageEntries.size())) {
        m_nPageSel = page;
        if (m_pPageBar && m_pPageBar->m_cbPage.m_hWnd)
            m_pPageBar->m_cbPage.SetCurSel(page);
    }
}

void CWBFrame::SetShowGrid(BOOL on)
{
    m_ctx.showGrid = on ? TRUE : FALSE;
    if (CWBView* v = Current())
        v->Invalidate(TRUE);
}

void CWBFrame::StepPage(int delta)
{
    CWBView* v = Current();
    if (!v)
        return;
    if (v->ShowPage(v->GetCurPage() + delta)) {
        SendPageIndex(v);
        SelectPageEntry(v->GetCurPage());
        v->ScrollToTop();
    }
}

void CWBFrame::GotoPage(int page)
{
    CWBView* v = Current();
    if (!v)
        return;
    if (v->ShowPage(page))
        SendPageIndex(v);
    SelectPageEntry(v->GetCurPage());
    v->ScrollToTop();
    v->SetFocus();
}

void CWBFrame::SetZoomNumerator(int num, BOOL)
{
    m_ctx.zoomNum = num;
    m_ctx.zoomDen = 100;
    if (!m_bOperateRight)
        return;
    if (m_pViewMan)
        m_pViewMan->RelayoutBoards();
    SendZoom(num, 100);
}

void CWBFrame::SetTool(int tool)
{
    if (!m_bOperateRight || tool == m_ctx.tool)
        return;
    m_ctx.tool = tool;
    if (m_pViewMan)
        m_pViewMan->OnToolChanged();
    UpdateToolStates();
}

void CWBFrame::UpdateToolStates()
{
    if (m_pTools && m_pTools->m_hWnd)
        m_pTools->UpdateToolStates(this);
}

void CWBFrame::OnUpdateCommand(CCmdUI* ui)
{
    UINT id = ui->m_nID;
    for (const auto& t : kTools)
        if (t.cmd == id) {
            ui->Enable(m_bOperateRight);
            ui->SetCheck(m_ctx.tool == t.tool ? 1 : 0);
            return;
        }
    switch (id) {
    case ID_WB_NEWBOARD:
    case ID_WB_OPEN:
    case ID_WB_PREVPAGE:
    case ID_WB_NEXTPAGE:
        ui->Enable(m_bOperateRight);
        return;
    case ID_WB_DRAWTOOL:
        ui->SetCheck(m_ctx.tool >= 3 ? 1 : 0);
        return;
    case ID_WB_ALWAYS:
        ui->Enable(TRUE);
        return;
    default:
        ui->m_bContinueRouting = TRUE;  // no state of its own
        return;
    }
}

// ---- the style menu ----------------------------------------------------------

namespace {

struct StyleEntry {
    UINT id;
    const char* key;
};
const StyleEntry kWidthEntries[] = {{5771, "CTRLS_PENPIX1"}, {5772, "CTRLS_PENPIX2"}, {5773, "CTRLS_PENPIX3"},
                                    {5774, "CTRLS_PENPIX4"}, {5776, "CTRLS_PENPIX6"}, {5778, "CTRLS_PENPIX8"},
                                    {5780, "CTRLS_PENPIX10"}};
const StyleEntry kLineEntries[] = {{5782, "CTRLS_SOLID"}, {5783, "CTRLS_DASH"}, {5784, "CTRLS_DOT"},
                                   {5785, "CTRLS_SOLIDDOT"}, {5786, "CTRLS_SOLIDDOT2"}};
const StyleEntry kFillEntries[] = {{5787, "CTRLS_FULL"},  {5791, "CTRLS_R45"}, {5788, "CTRLS_L45"},
                                   {5789, "CTRLS_CROSS"}, {5790, "CTRLS_CROSS45"}, {5792, "CTRLS_HOR"},
                                   {5793, "CTRLS_VER"}};
const UINT kStyleItemHeight = 22;
const UINT kStyleItemWidth = 190;

bool IsStyleItem(UINT id)
{
    return id >= 5771 && id <= 5793;
}

const char* StyleKey(UINT id)
{
    for (const auto& e : kWidthEntries)
        if (e.id == id)
            return e.key;
    for (const auto& e : kLineEntries)
        if (e.id == id)
            return e.key;
    for (const auto& e : kFillEntries)
        if (e.id == id)
            return e.key;
    return nullptr;
}

}  // namespace

void CWBFrame::BuildStyleMenu()
{
    if (m_hStyleMenu)
        ::DestroyMenu(m_hStyleMenu);  // its submenus with it
    m_hStyleMenu = ::CreatePopupMenu();
    auto submenu = [this](const char* title, const StyleEntry* entries, size_t n) {
        HMENU sub = ::CreatePopupMenu();
        // Owner-drawn items carry their command id as item data; the text is
        // looked up again when drawn.
        for (size_t i = 0; i < n; ++i)
            ::AppendMenu(sub, MF_OWNERDRAW, entries[i].id, reinterpret_cast<LPCSTR>(uintptr_t(entries[i].id)));
        ::AppendMenu(m_hStyleMenu, MF_POPUP, UINT_PTR(sub), LoadLangText(title).c_str());
    };
    submenu("CTRLS_PENWI", kWidthEntries, std::size(kWidthEntries));
    submenu("CTRLS_BLS", kLineEntries, std::size(kLineEntries));
    submenu("CTRLS_FILLMODE", kFillEntries, std::size(kFillEntries));
    ::AppendMenu(m_hStyleMenu, MF_STRING, ID_WB_ZOOM_FIRST, LoadLangText("CTRLS_AUTO").c_str());
    for (int z : {25, 50, 75, 100, 125, 150, 175, 200, 400})
        ::AppendMenu(m_hStyleMenu, MF_STRING, ID_WB_ZOOM_FIRST + z, (std::to_string(z) + "%").c_str());
}

void CWBFrame::OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis)
{
    if (id == 0 && mis && mis->CtlType == ODT_MENU && IsStyleItem(mis->itemID)) {
        mis->itemHeight = kStyleItemHeight;
        mis->itemWidth = kStyleItemWidth;
        return;
    }
    CFrameWnd::OnMeasureItem(id, mis);
}

void CWBFrame::OnDrawItem(int id, LPDRAWITEMSTRUCT dis)
{
    if (id != 0 || !dis || dis->CtlType != ODT_MENU || !IsStyleItem(dis->itemID)) {
        CFrameWnd::OnDrawItem(id, dis);
        return;
    }
    UINT item = dis->itemID;
    const char* key = StyleKey(item);
    HDC dc = dis->hDC;
    RECT r = dis->rcItem;
    bool hot = (dis->itemState & ODS_SELECTED) != 0;
    COLORREF ground = hot ? RGB(190, 206, 230) : RGB(246, 248, 251), ink = RGB(40, 60, 96);
    HBRUSH g = CreateSolidBrush(ground);
    FillRect(dc, &r, g);
    DeleteObject(g);
    // The current setting is ticked.
    bool current = (item <= 5780 && m_ctx.penWidth == item - 5770) || (item >= 5782 && item <= 5786 && m_ctx.penStyle == item - 5782) ||
                   (item >= 5787 && m_ctx.fillMode == item - 5787);
    HPEN pen = CreatePen(PS_SOLID, 2, ink);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    if (current) {
        MoveToEx(dc, r.left + 4, r.top + 11, nullptr);
        LineTo(dc, r.left + 7, r.top + 15);
        LineTo(dc, r.left + 13, r.top + 6);
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    // A sample of the setting, then its text.
    RECT sample = {r.left + 18, r.top + 4, r.left + 64, r.bottom - 4};
    if (item <= 5786) {
        int width = item <= 5780 ? int(item - 5770) : 1;
        int style = item <= 5780 ? PS_SOLID : PenStyleFromIndex(int(item - 5782));
        HPEN p = CreatePen(style, width, ink);
        HGDIOBJ op = SelectObject(dc, p);
        int oldBk = SetBkMode(dc, TRANSPARENT);
        int y = (sample.top + sample.bottom) / 2;
        MoveToEx(dc, sample.left, y, nullptr);
        LineTo(dc, sample.right, y);
        SetBkMode(dc, oldBk);
        SelectObject(dc, op);
        DeleteObject(p);
    } else {
        int hatch = HatchFromIndex(int(item - 5787));
        HBRUSH b = hatch < 0 ? CreateSolidBrush(ink) : CreateHatchBrush(hatch, ink);
        HPEN p = CreatePen(PS_SOLID, 1, ink);
        HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
        int oldBk = SetBkMode(dc, TRANSPARENT);
        Rectangle(dc, sample.left, sample.top, sample.right, sample.bottom);
        SetBkMode(dc, oldBk);
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(b);
        DeleteObject(p);
    }
    if (key) {
        RECT text = {sample.right + 8, r.top, r.right - 4, r.bottom};
        int oldBk = SetBkMode(dc, TRANSPARENT);
        COLORREF oldText = SetTextColor(dc, ink);
        HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        std::string t = LoadLangText(key);
        DrawText(dc, t.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        SelectObject(dc, oldFont);
        SetTextColor(dc, oldText);
        SetBkMode(dc, oldBk);
    }
}

void CWBFrame::EnableBars()
{
    if (m_pTools && m_pTools->m_hWnd)
        m_pTools->EnableTools(m_bOperateRight);
    if (m_pPageBar && m_pPageBar->m_hWnd) {
        m_pPageBar->EnablePageBar(m_bOperateRight);
        m_pPageBar->m_cbPage.EnableWindow(m_bOperateRight);
    }
}

void CWBFrame::ReloadTexts()
{
    BuildStyleMenu();
    if (m_pTools && m_pTools->m_cbZoom.m_hWnd) {
        CComboBox& list = m_pTools->m_cbZoom;
        if (list.GetCount() > 0) {
            list.DeleteString(0);
            list.InsertString(0, LoadLangText("CTRLS_AUTO").c_str());
            list.SetItemData(0, 0);
            list.SetCurSel(m_nZoomIndex);
        }
        m_pTools->SetTips();
    }
    if (m_pPageBar && m_pPageBar->m_hWnd)
        m_pPageBar->SetTips();
}

BOOL CWBFrame::ConfirmCloseBoard()
{
    CPromptDlg dlg(LoadLangText("CTRLS_CLOSEWB").c_str(), LoadLangText("CTRLS_CLOSEPRO").c_str(), 0, 1);
    return dlg.DoModal() == IDOK;
}

// ---- commands and messages -------------------------------------------------

BOOL CWBFrame::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam);
    for (const auto& t : kTools)
        if (t.cmd == id) {
            SetTool(t.tool);
            return TRUE;
        }
    if (id >= 5771 && id <= 5780) {
        m_ctx.penWidth = BYTE(id - 5770);
        return TRUE;
    }
    if (id >= 5782 && id <= 5786) {
        m_ctx.penStyle = BYTE(id - 5782);
        return TRUE;
    }
    if (id >= 5787 && id <= 5793) {
        m_ctx.fillMode = BYTE(id - 5787);
        return TRUE;
    }
    if (id >= ID_WB_ZOOM_FIRST && id <= ID_WB_ZOOM_LAST) {
        SetZoomNumerator(int(id) - ID_WB_ZOOM_FIRST, FALSE);
        return TRUE;
    }
    switch (id) {
    case ID_WB_NEWBOARD:
        OnNewWhiteBoard();
        return TRUE;
    case ID_WB_PREVPAGE:
        if (m_bOperateRight)
            StepPage(-1);
        return TRUE;
    case ID_WB_NEXTPAGE:
        if (m_bOperateRight)
            StepPage(1);
        return TRUE;
    case ID_WB_OPEN:
        if (m_bOperateRight) {
            CFileDialog dlg(TRUE);
            if (dlg.DoModal() == IDOK)
                ShareFile(dlg.GetPathName(), nullptr, FALSE);
        }
        return TRUE;
    case ID_WB_SAVE:
        if (CWBView* v = Current()) {
            std::string name = std::string(v->GetTitle()) + ".gwb";
            CFileDialog dlg(FALSE, "gwb", name.c_str(), OFN_OVERWRITEPROMPT, "WB Files (*.gwb)|*.gwb||");
            if (dlg.DoModal() == IDOK)
                v->SaveToFile(dlg.GetPathName());
        }
        return TRUE;
    case ID_WB_FONT: {
        LOGFONT lf = m_ctx.font;
        CFontDialog dlg(&lf, CF_SCREENFONTS | CF_EFFECTS);
        if (dlg.DoModal() == IDOK) {
            dlg.GetCurrentFont(&lf);
            m_ctx.font = lf;
        }
        return TRUE;
    }
    case ID_WB_DRAWTOOL:
        return TRUE;
    case ID_WB_PENWIDTH:
    case ID_WB_LINESTYLE:
    case ID_WB_FILLSTYLE:
        if (m_pTools) {
            CComboBox& cb = id == ID_WB_PENWIDTH    ? static_cast<CComboBox&>(m_pTools->m_cbWidth)
                            : id == ID_WB_LINESTYLE ? static_cast<CComboBox&>(m_pTools->m_cbStyle)
                                                    : static_cast<CComboBox&>(m_pTools->m_cbFill);
            int sel = cb.GetCurSel();
            if (sel >= 0) {
                BYTE v = BYTE(cb.GetItemData(sel));
                (id == ID_WB_PENWIDTH ? m_ctx.penWidth : id == ID_WB_LINESTYLE ? m_ctx.penStyle : m_ctx.fillMode) = v;
            }
        }
        return TRUE;
    case ID_WB_PAGELIST:
        if (m_bOperateRight && m_pPageBar)
            GotoPage(m_pPageBar->m_cbPage.GetCurSel());
        return TRUE;
    default:
        break;
    }
    return CFrameWnd::OnCommand(wParam, lParam);
}

LRESULT CWBFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_WB_JOBREQUEST:
        OnJobRequest(wParam, lParam);
        return 0;
    case WM_WB_ZOOMLIST:
        if (!m_bOperateRight)
            return 0;
        if (int(wParam) >= 0)
            m_nZoomIndex = int(wParam);
        SetZoomNumerator(int(lParam), TRUE);
        return 1;
    case WM_WB_GOTOPAGE:
        if (!m_bOperateRight)
            return 0;
        GotoPage(int(wParam));
        return 1;
    case WM_WB_SETCOLOR:
        m_ctx.clr = COLORREF(wParam);
        return 0;
    case WM_WB_LOGIN_CLEAR:
        DataLog("SLATEFRM::WindowProc() clear all wb Data\n");
        m_bLoggedIn = TRUE;
        RemoveAllTabsAndBoards();
        SetTimer(WB_TIMER_DRAIN, 10, nullptr);
        return 0;
    case WM_WB_DRAIN:
        // What is ready now, in order; before the first login's clear the
        // timer, not yet started, takes it after the clear.
        if (m_pCmd) {
            m_pCmd->DrainPosted();
            for (int i = 0; m_bLoggedIn && i < WB_UI_QUEUE_COUNT && m_pCmd->DrainOne(this, 0); ++i) {}
        }
        return 0;
    default:
        break;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

BOOL CWBFrame::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr || hdr->idFrom != IDC_WB_TABSTRIP)
        return CFrameWnd::OnNotify(wParam, lParam, pResult);
    // The tab strip follows the drawing right, and no right holds while logged out.
    if (!m_bOperateRight || !m_bLoggedIn) {
        *pResult = -1;
        return TRUE;
    }
    int code = int(hdr->code);
    if (code == TSN_CLOSE) {
        if (ConfirmCloseBoard()) {
            CCritScope lock(m_csBoards);
            if (CWBView* v = m_pViewMan ? m_pViewMan->FindBoard(DWORD(m_tabs.GetCurSelId())) : nullptr)
                CloseBoard(v, TRUE);
        }
    } else if (code == -551) {
        if (CWBView* v = m_pViewMan ? m_pViewMan->FindBoard(DWORD(m_tabs.GetCurSelId())) : nullptr) {
            m_pViewMan->SelectBoard(v->GetViewId());
            FillPageCombo(v);
            SendViewSelect(v);
        }
    }
    *pResult = 0;
    return TRUE;
}

void CWBFrame::OnTimer(UINT_PTR id)
{
    if (id == WB_TIMER_CLEARTEMP) {
        KillTimer(WB_TIMER_CLEARTEMP);
        DeleteDirectory(WBTempFolder().c_str(), TRUE);
        return;
    }
    if (id == WB_TIMER_DRAIN) {
        if (m_pCmd)
            m_pCmd->DrainOne(this);
        return;
    }
    if (id == WB_TIMER_OUTSIDEPRINT) {
        OnOutsidePrint();
        return;
    }
    if (id == WB_TIMER_SHOWCONVERT || id == WB_TIMER_CONVERTED || id == WB_TIMER_PRINTED ||
        id == WB_TIMER_PRINTWAIT) {
        OnJobTimer(id);
        return;
    }
    CFrameWnd::OnTimer(id);
}

// ---- records sent ----------------------------------------------------------

void CWBFrame::SendRecordBytes(const BYTE* rec, int len)
{
    if (m_pCmd)
        m_pCmd->SendRecords(rec, len);
}

void CWBFrame::SendViewData(void* user, CWBView* view, const BYTE* op, int len)
{
    auto* self = static_cast<CWBFrame*>(user);
    if (!self || !view || !op || len <= 0 || !self->m_bOperateRight)
        return;
    if (op[0] == WB_VIEWOP_POINTER) {
        if (!self->m_bPointerMode || len != WB_VIEWOP_POINTER_SIZE)
            return;
        BYTE rec[WB_POINTER_REC_SIZE];
        rec[0] = WB_REC_POINTER;
        Put32(rec + 1, view->GetViewId());
        memcpy(rec + 5, op, WB_VIEWOP_POINTER_SIZE);
        self->SendRecordBytes(rec, sizeof rec);
        return;
    }
    if (len + 7 > WB_MAX_RECORD_BYTES)
        return;
    CCritScope lock(self->m_csSend);
    std::vector<BYTE>& b = self->m_sendBuf;
    b.resize(size_t(len) + 7);
    b[0] = WB_REC_VIEWDATA;
    Put32(&b[1], view->GetViewId());
    Put16(&b[5], WORD(len));
    memcpy(&b[7], op, size_t(len));
    self->SendRecordBytes(b.data(), int(b.size()));
}

void CWBFrame::SendViewOpen(CWBView* v, const BYTE* docId, DWORD password, BYTE boardFiles, BYTE attribute,
                            const char* second, const char* third)
{
    if (!m_bOperateRight || !v)
        return;
    std::string name = v->GetTitle(), t2 = second ? second : "", t3 = third ? third : "";
    name.resize(std::min<size_t>(name.size(), WB_MAX_TEXT));
    t2.resize(std::min<size_t>(t2.size(), WB_MAX_TEXT));
    t3.resize(std::min<size_t>(t3.size(), WB_MAX_TEXT));
    CCritScope lock(m_csSend);
    std::vector<BYTE>& b = m_sendBuf;
    b.assign(WB_VIEWOPEN_HEAD_SIZE, 0);
    b[0] = WB_REC_VIEWOPEN;
    Put32(&b[1], v->GetViewId());
    if (docId)
        memcpy(&b[5], docId, 16);
    Put32(&b[21], password);
    Put16(&b[33], WORD(m_ctx.zoomNum));
    Put16(&b[35], WORD(m_ctx.zoomDen));
    SIZE s = v->GetPageSize();
    Put32(&b[37], DWORD(s.cx));
    Put32(&b[41], DWORD(s.cy));
    Put16(&b[47], WORD(v->GetPageCount()));
    Put16(&b[49], WORD(v->GetBackgroundCount()));
    b[51] = boardFiles;
    b[52] = attribute;
    b[53] = BYTE(name.size());
    b[54] = BYTE(t2.size());
    b[55] = BYTE(t3.size());
    b.insert(b.end(), name.begin(), name.end());
    b.insert(b.end(), t2.begin(), t2.end());
    b.insert(b.end(), t3.begin(), t3.end());
    SendRecordBytes(b.data(), int(b.size()));
}

void CWBFrame::SendViewClose(DWORD viewId)
{
    if (!m_bOperateRight)
        return;
    BYTE rec[5] = {WB_REC_VIEWCLOSE};
    Put32(rec + 1, viewId);
    SendRecordBytes(rec, 5);
}

void CWBFrame::SendViewSelect(CWBView* v)
{
    if (!m_bOperateRight || !v)
        return;
    BYTE rec[5] = {WB_REC_VIEWSELECT};
    Put32(rec + 1, v->GetViewId());
    SendRecordBytes(rec, 5);
}

void CWBFrame::SendZoom(int num, int den)
{
    if (!m_bOperateRight)
        return;
    BYTE rec[5] = {WB_REC_ZOOM};
    Put16(rec + 1, WORD(num));
    Put16(rec + 3, WORD(den));
    SendRecordBytes(rec, 5);
}

void CWBFrame::SendPageIndex(CWBView* v)
{
    if (!m_bOperateRight || !v)
        return;
    BYTE rec[7] = {WB_REC_PAGEINDEX};
    Put32(rec + 1, v->GetViewId());
    Put16(rec + 5, WORD(v->GetCurPage()));
    SendRecordBytes(rec, 7);
}

// ---- records received ------------------------------------------------------

void CWBFrame::ParseRecords(const BYTE* data, int len)
{
    if (data && len > 0)
        wbproto::ParseWBRecords(data, size_t(len), this, &DataLog);
}

void CWBFrame::OnViewData(DWORD viewId, const BYTE* op, WORD opLen)
{
    if (CWBView* v = m_pViewMan ? m_pViewMan->FindBoard(viewId) : nullptr)
        v->ProcessViewData(op, opLen);
}

void CWBFrame::OnViewOpen(const BYTE* head, const BYTE* texts, int textLen)
{
    if (!m_pViewMan)
        return;
    DWORD w = Get32(head + 37), h = Get32(head + 41);
    if (w < 1 || h < 1 || w > WB_MAX_PAGE_SIDE || h > WB_MAX_PAGE_SIDE) {
        DataLog("CWBFrame::OnViewOpen page size %u x %u refused\n", w, h);
        return;
    }
    // A board already open here (the room's first board that this member
    // made too, or an announcement heard twice) stays the one board.
    if (m_pViewMan->FindBoard(Get32(head + 1)))
        return;
    EnsureBoardLimit();
    const BYTE* docId = head + 5;
    if (docId[0] != 0) {
        if (CWBView* shown = m_pViewMan->FindBoardByDocId(docId)) {
            ActivateBoard(shown);
            return;
        }
    }
    int l1 = std::min<int>(head[53], textLen);
    std::string name(reinterpret_cast<const char*>(texts), size_t(l1));
    CWBView* v = m_pViewMan->CreateDocBoard(&m_ctx, Get32(head + 1), name.c_str(), SIZE{LONG(w), LONG(h)},
                                            Get16(head + 47), Get16(head + 49));
    if (!v)
        return;
    v->SetDocId(docId);
    ShowBoard(v, FALSE);
    if (Get16(head + 49) > 0) {
        // The third text names the file servers of the page files.
        int l2 = std::min<int>(head[54], textLen - l1);
        int l3 = std::min<int>(head[55], std::max(0, textLen - l1 - l2));
        std::string location(reinterpret_cast<const char*>(texts) + l1 + std::max(0, l2), size_t(std::max(0, l3)));
        StartBoardDownload(v, docId, Get32(head + 21), head[52], location.c_str(), head[51] ? 0 : m_dwMeetingId);
    }
    WORD num = Get16(head + 33), den = Get16(head + 35);
    if (den != 0) {
        m_ctx.zoomNum = num;
        m_ctx.zoomDen = den;
    }
    v->ShowPage(Get16(head + 45));
    SelectPageEntry(v->GetCurPage());
    v->SetZoom(den, num);
    v->ApplyPagePosition(WORD(Get32(head + 25)), 0, WORD(Get32(head + 29)), 0);
}

void CWBFrame::OnViewClose(DWORD viewId)
{
    CCritScope lock(m_csBoards);
    if (CWBView* v = m_pViewMan ? m_pViewMan->FindBoard(viewId) : nullptr)
        CloseBoard(v, FALSE);
}

void CWBFrame::OnViewSelect(DWORD viewId)
{
    CWBView* v = m_pViewMan ? m_pViewMan->FindBoard(viewId) : nullptr;
    if (!v)
        return;
    m_tabs.SelectTabById(int(viewId));
    m_pViewMan->SelectBoard(viewId);
    if (CWBView* cur = Current())
        FillPageCombo(cur);
}

void CWBFrame::OnZoom(WORD num, WORD den)
{
    // A zero denominator would divide every conversion by zero.
    if (den == 0) {
        DataLog("CWBFrame::OnZoom denominator 0 ignored\n");
        return;
    }
    if (num == m_ctx.zoomNum && den == m_ctx.zoomDen)
        return;
    m_ctx.zoomNum = num;
    m_ctx.zoomDen = den;
    if (m_pViewMan)
        m_pViewMan->RelayoutBoards();
}

void CWBFrame::OnPageIndex(DWORD viewId, WORD page)
{
    DataLog("Set current page index=%d\n", int(page));
    CWBView* v = m_pViewMan ? m_pViewMan->FindBoard(viewId) : nullptr;
    if (!v)
        return;
    if (!v->ShowPage(page) && v->GetCurPage() != page)
        DataLog("SetCurPage Failed (pView->SetCurPage(%d) =False)\n", int(page));
    if (v == Current())
        SelectPageEntry(v->GetCurPage());
    else
        DataLog("SetCurPage Failed (pActiveView != pView) pageindex=%d\n", int(page));
}

void CWBFrame::OnPointer(DWORD viewId, const BYTE* op19)
{
    if (CWBView* v = m_pViewMan ? m_pViewMan->FindBoard(viewId) : nullptr)
        v->ProcessPointer(op19, WB_VIEWOP_POINTER_SIZE);
}
