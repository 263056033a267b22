#include "FileTrsMgr.h"

#include "CmdMgr.h"
#include "SlateModule.h"
#include "WBView.h"

#include <cstring>

namespace {

const char kAnswerClass[] = "VelmoraWBFileAnswer";

void RegisterAnswerClass(WNDPROC proc)
{
    static const bool done = [proc] {
        WNDCLASS wc = {};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = kAnswerClass;
        RegisterClass(&wc);
        return true;
    }();
    (void)done;
}

}  // namespace

CFileTrsMgr::CFileTrsMgr()
{
    RegisterAnswerClass(&CFileTrsMgr::AnswerWndProc);
    m_hAnswerWnd = CreateWindowEx(0, kAnswerClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, this);
}

CFileTrsMgr::~CFileTrsMgr()
{
    Close();
    if (m_hAnswerWnd)
        DestroyWindow(m_hAnswerWnd);
    m_hAnswerWnd = nullptr;
}

LRESULT CALLBACK CFileTrsMgr::AnswerWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_NCCREATE)
        SetWindowLongPtr(h, GWLP_USERDATA,
                         reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCT*>(lp)->lpCreateParams));
    auto* self = reinterpret_cast<CFileTrsMgr*>(GetWindowLongPtr(h, GWLP_USERDATA));
    if (self && msg == WM_WB_FILEANSWER) {
        self->RunQueuedAnswers();
        return 0;
    }
    return DefWindowProc(h, msg, wp, lp);
}

// ---- IFileTrsMgr -------------------------------------------------------------

int CFileTrsMgr::SetSink(IFileTrsSink* sink)
{
    m_pSink = sink;
    return 1;
}

int CFileTrsMgr::ShareDocument(const BYTE folderId[16], const char* path, BYTE flag)
{
    IWBFrameCore* f = m_pFrame.load();
    if (!f || !m_pCmd.load())
        return 0;
    return f->ShareDocument(path, folderId, flag);
}

int CFileTrsMgr::SendFileInfo(BYTE, const BYTE fileId[16], BYTE attribute, const char* name, const char*,
                              const char*)
{
    CCmdMgr* c = m_pCmd.load();
    if (!c || !m_pFrame.load() || !fileId)
        return 0;
    return c->SendFileInfo(fileId, attribute, 0, name);
}

int CFileTrsMgr::RenameItem(const BYTE itemId[16], const char* newName, BYTE listKind)
{
    if (CCmdMgr* c = m_pCmd.load(); c && m_pFrame.load() && itemId)
        c->SendDocRename(itemId, newName, listKind);
    return 0;
}

int CFileTrsMgr::DeleteItem(const BYTE itemId[16], BYTE listKind)
{
    if (CCmdMgr* c = m_pCmd.load(); c && m_pFrame.load() && itemId)
        c->SendDocDelete(itemId, listKind);
    return 0;
}

int CFileTrsMgr::MoveItem(const BYTE itemId[16], const BYTE oldParentId[16], const BYTE newParentId[16],
                          BYTE listKind)
{
    if (CCmdMgr* c = m_pCmd.load(); c && m_pFrame.load() && itemId && oldParentId && newParentId)
        c->SendDocMove(itemId, oldParentId, newParentId, listKind);
    return 0;
}

int CFileTrsMgr::NewWBFolder(const BYTE parentId[16], const char* name)
{
    if (CCmdMgr* c = m_pCmd.load(); c && m_pFrame.load() && parentId)
        c->SendNewWBFolder(parentId, name);
    return 0;
}

int CFileTrsMgr::NewWebFolder(const BYTE parentId[16], const char* name)
{
    if (CCmdMgr* c = m_pCmd.load(); c && m_pFrame.load() && parentId)
        c->SendNewWebFolder(parentId, name);
    return 0;
}

int CFileTrsMgr::OpenDocument(const ST_DOC_OPEN_INFO* info)
{
    IWBFrameCore* f = m_pFrame.load();
    if (!f || !m_pCmd.load() || !info)
        return 0;
    return f->OpenSharedDocument(info);
}

int CFileTrsMgr::RefreshList()
{
    CCmdMgr* c = m_pCmd.load();
    if (!c || !m_pFrame.load())
        return 0;
    return c->RequestDocList();
}

// ---- sink --------------------------------------------------------------------

void CFileTrsMgr::NotifyItemInfo(const BYTE* id, DWORD password, const BYTE* parentId, BYTE attribute,
                                 WORD pageCount, int width, int height, const char* name, const char* location,
                                 BYTE listKind)
{
    if (IFileTrsSink* s = m_pSink.load())
        s->OnItemInfo(id, password, 2, parentId, attribute, pageCount, width, height, name, location, listKind);
}

void CFileTrsMgr::NotifyNewFolder(const BYTE* id, const BYTE* parentId, const char* name, BYTE listKind)
{
    if (IFileTrsSink* s = m_pSink.load())
        s->OnItemInfo(id, 0, 1, parentId, 0, 0, 0, 0, name, nullptr, listKind);
}

void CFileTrsMgr::OnFileNotice(const BYTE fileId[16], const BYTE parentId[16], BYTE attribute, const char* name,
                               BYTE listKind)
{
    NotifyItemInfo(fileId, 0, parentId, attribute, 0, 0, 0, name, nullptr, listKind);
}

void CFileTrsMgr::OnNewFolderResult(const BYTE* id, const BYTE* parentId, const char* name, BYTE listKind)
{
    NotifyNewFolder(id, parentId, name, listKind);
}

void CFileTrsMgr::OnDeleteResult(const BYTE* id, BYTE listKind)
{
    if (IFileTrsSink* s = m_pSink.load())
        s->OnDeleteResult(id, listKind);
}

void CFileTrsMgr::OnRenameResult(const BYTE* id, const char* name, BYTE listKind)
{
    if (IFileTrsSink* s = m_pSink.load())
        s->OnRenameResult(id, name, listKind);
}

void CFileTrsMgr::OnMoveResult(const BYTE* id, const BYTE* oldParent, const BYTE* newParent, BYTE listKind)
{
    if (IFileTrsSink* s = m_pSink.load())
        s->OnMoveResult(id, oldParent, newParent, listKind);
}

void CFileTrsMgr::OnListResult(const BYTE* data, int len)
{
    if (IFileTrsSink* s = m_pSink.load())
        s->OnListResult(data, len);
}

// ---- uploads -----------------------------------------------------------------

HWND CFileTrsMgr::ParentFor(CWBView* view) const
{
    if (view && view->m_hWnd)
        return view->m_hWnd;
    IWBFrameCore* f = m_pFrame.load();
    return f ? f->GetHwnd() : nullptr;
}

BOOL CFileTrsMgr::StartSendFiles(CWBView* view, DWORD viewId, const BYTE folderId[16], BYTE attribute,
                                 BYTE boardFiles, const char* name, const SIZE* pageSize, char** paths, WORD count,
                                 DWORD conferenceId, BOOL announceWhenDone)
{
    return StartSend(FALSE, view, viewId, folderId, attribute, boardFiles, name, pageSize, paths, count,
                     conferenceId, announceWhenDone);
}

BOOL CFileTrsMgr::StartSendHtmlFiles(CWBView* view, DWORD viewId, const BYTE folderId[16], BYTE attribute,
                                     BYTE boardFiles, const char* name, const SIZE* pageSize, char** paths,
                                     WORD count, DWORD conferenceId, BOOL announceWhenDone)
{
    return StartSend(TRUE, view, viewId, folderId, attribute, boardFiles, name, pageSize, paths, count,
                     conferenceId, announceWhenDone);
}

BOOL CFileTrsMgr::StartSend(BOOL html, CWBView* view, DWORD viewId, const BYTE folderId[16], BYTE attribute,
                            BYTE boardFiles, const char* name, const SIZE* pageSize, char** paths, WORD count,
                            DWORD conferenceId, BOOL announceWhenDone)
{
    CCmdMgr* cmd = m_pCmd.load();
    if (!cmd || !m_pFrame.load())
        return FALSE;
    auto* dlg = new CDlgFileSend(this, view);
    RegisterFileTrsTemplates();
    if (!dlg->Create(IDD_WB_FILESEND, CWnd::FromHandle(ParentFor(view)))) {
        delete dlg;
        return FALSE;
    }
    dlg->SetWindowText(name ? name : "");
    dlg->ShowWindow(SW_HIDE);
    WORD key = ++m_wRequest;
    dlg->m_bHtml = html;
    dlg->m_dwViewId = viewId;
    dlg->m_wKey = key;
    dlg->m_bBoardFiles = boardFiles;
    dlg->m_strName = name ? name : "";
    if (folderId)
        memcpy(dlg->m_folderId, folderId, 16);
    dlg->m_dwConfId = conferenceId;
    dlg->m_nPageWidth = pageSize ? int(pageSize->cx) : 0;
    dlg->m_nPageHeight = pageSize ? int(pageSize->cy) : 0;
    dlg->m_wFileCount = count;
    dlg->m_bAnnounceWhenDone = announceWhenDone;
    if (!dlg->SetFileList(count, paths)) {
        dlg->DestroyAndFree();
        return FALSE;
    }
    static const BYTE kNoFolder[16] = {};
    const BYTE* folder = folderId ? folderId : kNoFolder;
    WORD w = WORD(dlg->m_nPageWidth), h = WORD(dlg->m_nPageHeight);
    BOOL sent = html ? cmd->SendHtmlFileInfo(key, folder, attribute, count, boardFiles, 0, w, h, name)
                     : cmd->SendBoardFileInfo(key, folder, attribute, count, boardFiles, 0, w, h, name);
    if (!sent) {
        dlg->DestroyAndFree();
        return FALSE;
    }
    CCritScope lock(m_csSend);
    m_sendTasks.push_back(dlg);
    return TRUE;
}

void CFileTrsMgr::OnFileInfoAccepted(WORD key, const BYTE fileId[16], DWORD password, const char* location)
{
    Answer a{true, key, {}, password, location ? location : ""};
    if (fileId)
        memcpy(a.fileId, fileId, 16);
    {
        CCritScope lock(m_csAnswers);
        m_answers.push_back(std::move(a));
    }
    if (!m_hAnswerWnd || !PostMessage(m_hAnswerWnd, WM_WB_FILEANSWER, 0, 0))
        DataLog("CFileTrsMgr::OnFileInfoAccepted() key=%d not handed on\n", int(key));
}

void CFileTrsMgr::OnFileInfoRefused(WORD key)
{
    {
        CCritScope lock(m_csAnswers);
        m_answers.push_back(Answer{false, key, {}, 0, {}});
    }
    if (!m_hAnswerWnd || !PostMessage(m_hAnswerWnd, WM_WB_FILEANSWER, 0, 0))
        DataLog("CFileTrsMgr::OnFileInfoRefused() key=%d not handed on\n", int(key));
}

void CFileTrsMgr::RunQueuedAnswers()
{
    for (;;) {
        Answer a;
        {
            CCritScope lock(m_csAnswers);
            if (m_answers.empty())
                return;
            a = std::move(m_answers.front());
            m_answers.pop_front();
        }
        if (a.accepted) {
            CDlgFileSend* dlg = FindSendTask(a.key);
            if (!dlg)
                continue;  // unknown key, or the task ended meanwhile
            dlg->m_dwPassword = a.password;
            dlg->Start(a.fileId, a.location.c_str());
            continue;
        }
        CDlgFileSend* dlg = nullptr;
        {
            CCritScope lock(m_csSend);
            for (auto it = m_sendTasks.begin(); it != m_sendTasks.end(); ++it)
                if ((*it)->m_wKey == a.key) {
                    dlg = *it;
                    m_sendTasks.erase(it);
                    break;
                }
        }
        if (!dlg)
            continue;
        BYTE boardFiles = dlg->m_bBoardFiles;
        std::string name = dlg->m_strName;
        const BOOL boardWaits = dlg->m_bAnnounceWhenDone;
        const DWORD viewId = dlg->m_dwViewId;
        dlg->m_pMgr = nullptr;
        dlg->StopSendFile();
        dlg->DestroyAndFree();
        // The board stays unannounced; the boards shown after it go on.
        if (boardWaits)
            if (IWBFrameCore* f = m_pFrame.load())
                f->DropAnnouncement(viewId);
        if (boardFiles == 0)
            if (IFileTrsSink* s = m_pSink.load())
                s->OnItemInfo(nullptr, 0, 2, nullptr, 0, 0, 0, 0, name.c_str(), nullptr, 1);
    }
}

CDlgFileSend* CFileTrsMgr::FindSendTask(WORD key)
{
    CCritScope lock(m_csSend);
    for (CDlgFileSend* d : m_sendTasks)
        if (d->m_wKey == key)
            return d;
    return nullptr;
}

CDlgFileRec* CFileTrsMgr::FindRecvTask(DWORD viewId)
{
    CCritScope lock(m_csRecv);
    for (CDlgFileRec* d : m_recvTasks)
        if (d->m_dwViewId == viewId)
            return d;
    return nullptr;
}

size_t CFileTrsMgr::SendTaskCount()
{
    CCritScope lock(m_csSend);
    return m_sendTasks.size();
}

size_t CFileTrsMgr::RecvTaskCount()
{
    CCritScope lock(m_csRecv);
    return m_recvTasks.size();
}

void CFileTrsMgr::OnFileSendResult(CDlgFileSend* dlg, int count)
{
    if (CCmdMgr* c = m_pCmd.load())
        c->SendFileDone(dlg->m_fileId, WORD(count));
    DataLog("CFileTrsMgr::OnFileSendResult() success=%d, serverpath=%s\n", count, dlg->m_strServer.c_str());
    CCritScope lock(m_csSend);
    m_sendTasks.remove(dlg);
}

void CFileTrsMgr::OnSendDone(CDlgFileSend* dlg)
{
    if (IWBFrameCore* f = m_pFrame.load())
        f->AnnounceDocBoard(dlg->m_dwViewId, dlg->m_fileId, dlg->m_dwPassword, dlg->m_bBoardFiles, 0,
                            dlg->m_strServer.c_str());
}

// ---- downloads ---------------------------------------------------------------

BOOL CFileTrsMgr::StartRecvFiles(CWBView* view, DWORD viewId, const BYTE fileId[16], DWORD password,
                                 BYTE attribute, char** names, WORD count, const char* location,
                                 DWORD conferenceId, const char*, int)
{
    if (!m_pCmd.load() || !location || !m_pFrame.load())
        return FALSE;
    auto* dlg = new CDlgFileRec(this, view);
    RegisterFileTrsTemplates();
    if (!dlg->Create(IDD_WB_FILERECV, CWnd::FromHandle(ParentFor(view)))) {
        DataLog("pDlg->Create() Failed\n");
        delete dlg;
        return FALSE;
    }
    dlg->m_wFileCount = count;
    dlg->m_bCmpFlag = attribute;
    dlg->m_dwViewId = viewId;
    dlg->m_dwPassword = password;
    if (fileId)
        memcpy(dlg->m_fileId, fileId, 16);
    dlg->m_dwConfId = conferenceId;
    if (!dlg->SetFileList(count, names)) {
        dlg->DestroyAndFree();
        return FALSE;
    }
    {
        CCritScope lock(m_csRecv);
        m_recvTasks.push_back(dlg);
    }
    return dlg->Start(location);
}

void CFileTrsMgr::OnFileRecvResult(CDlgFileRec* dlg, int count)
{
    DataLog("CFileTrsMgr::OnFileRecvResult() success=%d \n", count);
    CCritScope lock(m_csRecv);
    m_recvTasks.remove(dlg);
}

int CFileTrsMgr::OnRecvPage(DWORD viewId, int page)
{
    IWBFrameCore* f = m_pFrame.load();
    return f ? f->RepaintReceivedPage(viewId, page) : 0;
}

// ---- ending tasks ------------------------------------------------------------

// Tasks are only touched on the user-interface thread, which is where the
// frame cancels them: they end at once, before their board's window goes.
void CFileTrsMgr::EndSendTask(CDlgFileSend* dlg)
{
    dlg->m_pMgr = nullptr;
    dlg->m_pView = nullptr;
    dlg->StopSendFile();
    dlg->DestroyAndFree();
}

void CFileTrsMgr::EndRecvTask(CDlgFileRec* dlg)
{
    dlg->m_pMgr = nullptr;
    dlg->m_pView = nullptr;
    dlg->StopRecvFile();
    dlg->DestroyAndFree();
}

void CFileTrsMgr::StopSend(DWORD viewId)
{
    CDlgFileSend* dlg = nullptr;
    {
        CCritScope lock(m_csSend);
        for (auto it = m_sendTasks.begin(); it != m_sendTasks.end(); ++it)
            if ((*it)->m_dwViewId == viewId) {
                dlg = *it;
                m_sendTasks.erase(it);
                break;
            }
    }
    if (dlg)
        EndSendTask(dlg);
}

void CFileTrsMgr::StopRecv(DWORD viewId)
{
    CDlgFileRec* dlg = nullptr;
    {
        CCritScope lock(m_csRecv);
        for (auto it = m_recvTasks.begin(); it != m_recvTasks.end(); ++it)
            if ((*it)->m_dwViewId == viewId) {
                dlg = *it;
                m_recvTasks.erase(it);
                break;
            }
    }
    if (dlg)
        EndRecvTask(dlg);
}

void CFileTrsMgr::Close()
{
    m_pFrame = nullptr;
    m_pCmd = nullptr;
    std::list<CDlgFileSend*> sends;
    std::list<CDlgFileRec*> recvs;
    {
        CCritScope lock(m_csSend);
        sends.swap(m_sendTasks);
    }
    for (CDlgFileSend* d : sends)
        EndSendTask(d);
    {
        CCritScope lock(m_csRecv);
        recvs.swap(m_recvTasks);
    }
    for (CDlgFileRec* d : recvs)
        EndRecvTask(d);
    CCritScope lock(m_csAnswers);
    m_answers.clear();
}
