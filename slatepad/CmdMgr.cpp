#include "CmdMgr.h"

#include "NetMgr.h"
#include "SlateModule.h"
#include "WBParts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace wbproto;

CCmdMgr::CCmdMgr() : m_uiQueue(WB_UI_QUEUE_COUNT, WB_UI_QUEUE_BUFFER)
{
    m_hStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_hReconnect = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_hLogin = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_hWake = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_pList = static_cast<BYTE*>(malloc(WB_LIST_BUFFER));
    m_dwListCap = m_pList ? WB_LIST_BUFFER : 0;
    m_dwLastKeepAliveArrival = GetTickCount();
}

CCmdMgr::~CCmdMgr()
{
    Close();
    free(m_pList);
    CloseHandle(m_hStop);
    CloseHandle(m_hReconnect);
    CloseHandle(m_hLogin);
    CloseHandle(m_hWake);
}

std::shared_ptr<CNetMgr> CCmdMgr::Conn()
{
    CCritScope lock(m_csConn);
    return m_pConn;
}

// Closes the old connection (outside the lock: a send blocked on it returns
// when it is disconnected) and starts a new one. The old object is freed when
// the last sender holding it lets go.
BOOL CCmdMgr::ReplaceConnection(bool log)
{
    std::shared_ptr<CNetMgr> old;
    {
        CCritScope lock(m_csConn);
        old.swap(m_pConn);
    }
    if (old)
        old->CloseConnect();
    old.reset();
    auto conn = std::make_shared<CNetMgr>();
    auto tap = [this](CNetMgr& c, const BYTE* p, int size) { return TakeOnReceive(c, p, size); };
    if (!conn->Start(m_strHost.c_str(), m_wPort, m_hWake, tap)) {
        if (log)
            DataLog("CCmdMgr::InternalReConnect() Failed \n");
        return FALSE;
    }
    CCritScope lock(m_csConn);
    m_pConn = conn;
    return TRUE;
}

BOOL CCmdMgr::Connect(const char* host, WORD port)
{
    if (!host || port == 0 || strnlen(host, WB_HOST_MAX) >= WB_HOST_MAX)
        return FALSE;
    SlateSetDataServerHost(host);
    // A command thread blocked on a full user-interface queue must wake
    // before we wait for it: stop the queue first, reset it once it ended.
    // The old link's receive thread queues no more records from now on.
    m_bTapOpen = false;
    m_uiQueue.Stop();
    ResetEvent(m_hLogin);
    ResetEvent(m_hReconnect);
    SetEvent(m_hStop);
    WaitCommandThread();
    m_uiQueue.Reset();
    m_wPort = port;
    m_strHost = host;
    if (!ReplaceConnection(false))
        return FALSE;
    m_bTapOpen = true;
    ResetEvent(m_hReconnect);
    ResetEvent(m_hStop);
    m_dwLastKeepAliveArrival = GetTickCount();
    return StartThread();
}

void CCmdMgr::WaitCommandThread()
{
    // Sent messages are answered inside MsgWaitForMultipleObjects' peek.
    while (m_hThread) {
        DWORD r = MsgWaitForMultipleObjects(1, &m_hThread, FALSE, INFINITE, QS_SENDMESSAGE);
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED)
            break;
        MSG msg;
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    WaitThread();
}

int CCmdMgr::Close()
{
    m_bTapOpen = false;
    m_uiQueue.Stop();
    m_bLoginBefore = FALSE;
    ResetEvent(m_hLogin);
    ResetEvent(m_hReconnect);
    SetEvent(m_hStop);
    WaitCommandThread();
    std::shared_ptr<CNetMgr> old;
    {
        CCritScope lock(m_csConn);
        old.swap(m_pConn);
    }
    if (old)
        old->CloseConnect();
    return 1;
}

int CCmdMgr::SetLoginInfo(DWORD meetingId, DWORD userId, DWORD third)
{
    m_dwMeetingId = meetingId;
    m_dwUserId = userId;
    m_dwThird = third;
    m_nReconnectCount = 0;
    // The first "still connecting" notice comes one back-off after this call.
    m_dwLastNoticeTick = GetTickCount();
    SetEvent(m_hLogin);
    SetEvent(m_hWake);
    return 1;
}

void CCmdMgr::Event(int ev, int code)
{
    if (IWBEventSink* s = m_pSink.load())
        s->OnWBEvent(ev, code);
}

BOOL CCmdMgr::SendPacket(const BYTE* p, size_t n)
{
    if (n == 0)
        return FALSE;
    std::shared_ptr<CNetMgr> c = Conn();
    return c ? c->SendData(p, int(n)) : FALSE;
}

BOOL CCmdMgr::SendBuilt(size_t n)
{
    return SendPacket(m_packet, n);
}

void CCmdMgr::SendLogin()
{
    CCritScope lock(m_csSend);
    SendBuilt(BuildLogin(m_packet, sizeof(m_packet), m_dwMeetingId, m_dwUserId, m_dwThird));
}

BOOL CCmdMgr::SendRecords(const BYTE* records, int len)
{
    return SendWBData(records, len);
}

BOOL CCmdMgr::SendWBData(const BYTE* records, int len)
{
    if (!records || len <= 0 || !Conn())
        return FALSE;
    if (len > WB_MAX_RECORD_BYTES) {
        DataLog("CCmdMgr::SendWBData() record area too large len=%d\n", len);
        return FALSE;
    }
    CCritScope lock(m_csSend);
    return SendBuilt(BuildWBData(m_packet, sizeof(m_packet), records, size_t(len)));
}

BOOL CCmdMgr::BuildAndSendFileInfo(const FileInfoFields& f)
{
    CCritScope lock(m_csSend);
    return SendBuilt(BuildFileInfo(m_packet, sizeof(m_packet), f));
}

namespace {

FileInfoFields UploadFields(BYTE listKind, WORD key, const BYTE folderId[16], BYTE attribute, WORD count,
                            BYTE boardFiles, BYTE htmlFlag, WORD width, WORD height, const char* name)
{
    FileInfoFields f;
    f.listKind = listKind;
    f.taskKey = key;
    if (folderId)
        memcpy(f.folderId, folderId, 16);
    f.attribute = attribute;
    f.htmlFlag = htmlFlag;
    f.pageWidth = width;
    f.pageHeight = height;
    f.fileCount = count;
    f.boardFiles = boardFiles;
    f.name = name;
    return f;
}

}  // namespace

BOOL CCmdMgr::SendBoardFileInfo(WORD key, const BYTE folderId[16], BYTE attribute, WORD count, BYTE boardFiles,
                                BYTE htmlFlag, WORD width, WORD height, const char* name)
{
    FileInfoFields f = UploadFields(1, key, folderId, attribute, count, boardFiles, htmlFlag, width, height, name);
    f.meetingId = m_dwMeetingId;
    return BuildAndSendFileInfo(f);
}

BOOL CCmdMgr::SendHtmlFileInfo(WORD key, const BYTE folderId[16], BYTE attribute, WORD count, BYTE boardFiles,
                               BYTE htmlFlag, WORD width, WORD height, const char* name)
{
    FileInfoFields f = UploadFields(0, key, folderId, attribute, count, boardFiles, htmlFlag, width, height, name);
    f.meetingId = m_dwMeetingId;
    return BuildAndSendFileInfo(f);
}

BOOL CCmdMgr::SendFileInfo(const BYTE fileId[16], BYTE attribute, BYTE htmlFlag, const char* name)
{
    // One shared document: key, attribute, sizes, count and flag all 0; the
    // given id is the target folder.
    (void)attribute;
    FileInfoFields f = UploadFields(0, 0, fileId, 0, 0, 0, htmlFlag, 0, 0, name);
    f.meetingId = m_dwMeetingId;
    return BuildAndSendFileInfo(f);
}

BOOL CCmdMgr::SendFileDone(const BYTE fileId[16], WORD outcome)
{
    BYTE p[32];
    return SendPacket(p, BuildFileDone(p, sizeof(p), fileId, outcome));
}

BOOL CCmdMgr::SendDocRename(const BYTE itemId[16], const char* name, BYTE listKind)
{
    BYTE p[300];
    return SendPacket(p, BuildDocRename(p, sizeof(p), listKind, itemId, name));
}

BOOL CCmdMgr::SendDocDelete(const BYTE itemId[16], BYTE listKind)
{
    BYTE p[32];
    return SendPacket(p, BuildDocDelete(p, sizeof(p), listKind, itemId));
}

BOOL CCmdMgr::SendDocMove(const BYTE itemId[16], const BYTE oldParent[16], const BYTE newParent[16], BYTE listKind)
{
    BYTE p[64];
    return SendPacket(p, BuildDocMove(p, sizeof(p), listKind, itemId, oldParent, newParent));
}

BOOL CCmdMgr::SendNewWBFolder(const BYTE parentId[16], const char* name)
{
    BYTE p[300];
    return SendPacket(p, BuildDocNewDir(p, sizeof(p), 1, parentId, name));
}

BOOL CCmdMgr::SendNewWebFolder(const BYTE parentId[16], const char* name)
{
    BYTE p[300];
    return SendPacket(p, BuildDocNewDir(p, sizeof(p), 0, parentId, name));
}

BOOL CCmdMgr::RequestDocList()
{
    BYTE p[WB_HEAD_SIZE];
    return SendPacket(p, BuildDocList(p, sizeof(p)));
}

BOOL CCmdMgr::DrainOne(IWBRecordHandler* handler, DWORD waitMs)
{
    CPoolBuffer* b = m_uiQueue.GetReadyBuffer(waitMs);
    if (!b)
        return FALSE;
    ParseWBRecords(b->m_pData, size_t(b->m_nLen), handler, &DataLog);
    m_uiQueue.ReleaseBuffer(b);
    return TRUE;
}

BOOL CCmdMgr::QueueWBData(const BYTE* records, int len, DWORD wait)
{
    if (!m_hFrame.load() || len <= 0)
        return TRUE;
    CPoolBuffer* b = m_uiQueue.GetFreeBuffer(wait);
    if (!b)
        return wait == INFINITE;  // the queue was stopped, or is full
    if (!b->Assign(records, len)) {
        m_uiQueue.ReleaseBuffer(b);
        return TRUE;
    }
    m_uiQueue.QueueBuffer(b);
    if (HWND f = m_hFrame.load())
        if (!m_drainPosted.exchange(true))
            PostMessage(f, WM_WB_DRAIN, 0, 0);
    return TRUE;
}

BOOL CCmdMgr::DispatchWBData(const BYTE* p, int size, DWORD wait)
{
    int at = Get16(p + 4) == CMD_STOC_WBDATA ? 10 : 18;
    if (size < at + 2)
        return TRUE;
    int n = Get16(p + at);
    int present = size - at - 2;
    return QueueWBData(p + at + 2, n < present ? n : present, wait);
}

BOOL CCmdMgr::TakeOnReceive(CNetMgr& conn, const BYTE* p, int size)
{
    if (!p || size < WB_HEAD_SIZE || size != Get16(p + 8) + WB_HEAD_SIZE)
        return FALSE;
    const WORD cmd = Get16(p + 4);
    if ((cmd != CMD_STOC_WBDATA && cmd != CMD_STOC_WBDATA2) || !m_bTapOpen)
        return FALSE;
    // Busy means the command thread is dispatching: this packet queues
    // behind what it has, as do all while the receive pool holds any.
    if (!m_csDispatch.TryEnter())
        return FALSE;
    BOOL taken = m_bTapOpen && !conn.RecvPool().HasReadyBuffer() && DispatchWBData(p, size, 0);
    m_csDispatch.Leave();
    return taken;
}

void CCmdMgr::OnLoginResult(WORD result)
{
    if (result != 0) {
        Event(WB_EVENT_LOGIN_REFUSED, result);
        return;
    }
    if (HWND f = m_hFrame.load())
        PostMessage(f, WM_WB_LOGIN_CLEAR, 0, 0);
    if (m_bLoginBefore) {
        DataLog("RecConnect Login WbServer is CMD_STOC_LOGININ OK\n");
        Event(WB_EVENT_RELOGIN_OK, 0);
    } else {
        Event(WB_EVENT_LOGIN_OK, 0);
    }
}

namespace {

// A terminated copy of a text field of n bytes.
std::string Text(const BYTE* p, size_t n)
{
    return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace

void CCmdMgr::InternalRefreshListResult(const BYTE* p, int size, WORD result)
{
    IFileTrsCore* fm = m_pFileMgr.load();
    if (result != 0) {
        if (fm)
            fm->OnListResult(nullptr, 0);
        return;
    }
    if (size < 20)
        return;
    DWORD total = Get32(p + 10), pos = Get32(p + 14);
    DWORD len = Get16(p + 18);
    if (len > DWORD(size - 20)) {
        DataLog("CCmdMgr::InternalRefreshListResult() chunk past the packet len=%d size=%d\n", int(len), size);
        return;
    }
    if (pos == 0) {
        m_bListOpen = false;
        m_dwListRecv = 0;
        if (total > WB_LIST_MAX) {
            DataLog("CCmdMgr::InternalRefreshListResult() list too large TotalSize=%u\n", unsigned(total));
            if (fm)
                fm->OnListResult(nullptr, 0);
            return;
        }
        if (total > m_dwListCap) {
            DataLog("CCmdMgr::InternalRefreshListResult() TotalSize=%d \n", int(total));
            BYTE* nb = static_cast<BYTE*>(malloc(total));
            if (nb) {
                free(m_pList);
                m_pList = nb;
                m_dwListCap = total;
            }
        }
        m_dwListTotal = total;
        m_bListOpen = true;
    }
    // A chunk must continue exactly where the list has got to; anything else
    // (a gap, an overlap, a repeat, another total) discards the list.
    if (!m_bListOpen || total != m_dwListTotal || pos != m_dwListRecv || DWORD64(pos) + len > total) {
        DataLog("CCmdMgr::InternalRefreshListResult() chunk out of order, list discarded TotalSize=%d dwpos=%d, "
                "Datalen=%d \n",
                int(total), int(pos), int(len));
        m_bListOpen = false;
        m_dwListRecv = 0;
        return;
    }
    DataLog("CCmdMgr::InternalRefreshListResult() Write Data TotalSize=%d dwpos=%d, Datalen=%d \n", int(total),
            int(pos), int(len));
    if (!m_pList || total > m_dwListCap) {
        DataLog("CCmdMgr::InternalRefreshListResult() Write Data Failed TotalSize=%d dwFirstSize=%d\n", int(total),
                int(m_dwListCap));
        m_bListOpen = false;
        return;
    }
    memcpy(m_pList + pos, p + 20, len);
    m_dwListRecv += len;
    if (m_dwListRecv == total) {
        DataLog("CCmdMgr::InternalRefreshListResult() total=%d, received=%d begin deal\n", int(total),
                int(m_dwListRecv));
        m_bListOpen = false;
        if (fm)
            fm->OnListResult(m_pList, int(m_dwListRecv));
    }
}

void CCmdMgr::Dispatch(const BYTE* p, int size)
{
    if (!p || size < WB_HEAD_SIZE || size != Get16(p + 8) + WB_HEAD_SIZE)
        return;
    WORD cmd = Get16(p + 4), result = Get16(p + 6);
    IFileTrsCore* fm = m_pFileMgr.load();
    switch (cmd) {
    case CMD_STOC_WBDATA:
    case CMD_STOC_WBDATA2:
        DispatchWBData(p, size, INFINITE);
        return;
    case CMD_STOC_LOGININ:
        OnLoginResult(result);
        return;
    case CMD_KEEPALIVE:
        m_dwLastKeepAliveArrival = GetTickCount();
        return;
    case CMD_STOC_FILEINFO: {
        if (result != 0) {
            if (size >= 14 && fm)
                fm->OnFileInfoRefused(Get16(p + 12));
            return;
        }
        if (size < 51 || size < 51 + p[50]) {
            DataLog("CCmdMgr::Dispatch() file info of %d bytes dropped\n", size);
            return;
        }
        std::string name = Text(p + 51, p[50]);
        BYTE listKind = p[10], notice = p[11];
        if (!fm)
            return;
        if (listKind == 1 || notice == 1)
            fm->OnFileInfoAccepted(Get16(p + 12), p + 30, Get32(p + 46), name.c_str());
        else if (notice == 2)
            fm->OnFileNotice(p + 30, p + 14, p[11], name.c_str(), listKind);
        return;
    }
    case CMD_STOC_DOC_RENAME:
        if (size < 11 || !fm)
            return;
        if (result != 0) {
            fm->OnRenameResult(nullptr, nullptr, p[10]);
        } else if (size >= 28 && size >= 28 + p[27]) {
            std::string name = Text(p + 28, p[27]);
            fm->OnRenameResult(p + 11, name.c_str(), p[10]);
        }
        return;
    case CMD_STOC_DOC_DELETE:
        if (size < 11 || !fm)
            return;
        if (result != 0)
            fm->OnDeleteResult(nullptr, p[10]);
        else if (size >= 27)
            fm->OnDeleteResult(p + 11, p[10]);
        return;
    case CMD_STOC_DOC_MOVE:
        if (size < 11 || !fm)
            return;
        if (result != 0)
            fm->OnMoveResult(nullptr, nullptr, nullptr, p[10]);
        else if (size >= 59)
            fm->OnMoveResult(p + 11, p + 27, p + 43, p[10]);
        return;
    case CMD_STOC_DOC_NEWDIR:
        if (size < 11 || !fm)
            return;
        if (result != 0) {
            fm->OnNewFolderResult(nullptr, nullptr, nullptr, p[10]);
        } else if (size >= 44 && size >= 44 + p[43]) {
            std::string name = Text(p + 44, p[43]);
            fm->OnNewFolderResult(p + 11, p + 27, name.c_str(), p[10]);
        }
        return;
    case CMD_STOC_DOC_LIST:
        InternalRefreshListResult(p, size, result);
        return;
    default:
        DataLog("Receive is unknow cmd =%d\n", int(cmd));
        return;
    }
}

void CCmdMgr::InternalReConnect()
{
    if (!ReplaceConnection(true))
        return;
}

bool WBNoticeDue(DWORD now, DWORD last, DWORD backoff, DWORD& wait)
{
    // SetLoginInfo stamps `last` on the caller's thread, possibly after this
    // thread read `now`: a stamp ahead of `now` means no time has passed yet,
    // not a tick count that went round.
    DWORD since = now - last;
    if (LONG(since) < 0)
        since = 0;
    if (since > backoff)
        return true;
    DWORD left = backoff - since + 1;
    if (left < wait)
        wait = left;
    return false;
}

DWORD CCmdMgr::ThreadProc()
{
    DWORD keepAliveTick = 0;
    bool firstPass = true;
    for (;;) {
        // 1. Stop first, then the reconnect and login work in that order.
        DWORD now = GetTickCount();
        if (WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0) {
            DataLog("OrvMgr::() Wait stop event and exit\n");
            break;
        }
        std::shared_ptr<CNetMgr> conn = Conn();
        bool connected = conn && conn->IsConnected();
        DWORD wait = INFINITE;
        auto due = [&](DWORD backoff) { return WBNoticeDue(now, m_dwLastNoticeTick.load(), backoff, wait); };
        // The wait before reconnect attempt n: one step more each time, up to the cap.
        auto backoffAfter = [](int n) { return std::min<DWORD>(DWORD(n) * WB_BACKOFF_STEP_MS, WB_BACKOFF_MAX_MS); };
        if (WaitForSingleObject(m_hReconnect, 0) == WAIT_OBJECT_0) {
            // 2. The link was lost: re-login once it is up again.
            if (connected) {
                m_nReconnectCount = 0;
                SendLogin();
                ResetEvent(m_hReconnect);
                m_bLoginBefore = TRUE;
                DataLog("Reconnect Success and send login packet again +++++++++++\n");
            } else {
                DWORD backoff = backoffAfter(m_nReconnectCount.load());
                if (due(backoff)) {
                    Event(WB_EVENT_CONNECTING, 2);
                    ++m_nReconnectCount;
                    m_dwLastNoticeTick = now;
                    DataLog("OrvMgr::() Start reconnect tick=%d, count=%d\n", int(now), m_nReconnectCount.load());
                    due(backoff < WB_BACKOFF_MAX_MS ? backoff + WB_BACKOFF_STEP_MS : WB_BACKOFF_MAX_MS);
                }
            }
        } else if (WaitForSingleObject(m_hLogin, 0) == WAIT_OBJECT_0) {
            // 3. A login is waiting.
            if (connected) {
                ResetEvent(m_hLogin);
                SendLogin();
            } else {
                DWORD backoff = backoffAfter(m_nReconnectCount.load() + 1);
                if (due(backoff)) {
                    Event(WB_EVENT_CONNECTING, 1);
                    ++m_nReconnectCount;
                    m_dwLastNoticeTick = now;
                    DataLog("OrvMgr::() First reconnect tick=%d count=%d\n", int(now), m_nReconnectCount.load());
                    due(WB_BACKOFF_MAX_MS);
                }
            }
        }
        // 4. Everything received so far.
        if (conn) {
            CBufferPool& pool = conn->RecvPool();
            for (;;) {
                CPoolBuffer* b;
                {
                    // Taken and dispatched under the lock: the receive
                    // thread's own records never pass one taken here.
                    CCritScope lock(m_csDispatch);
                    b = pool.GetReadyBuffer(0);
                    if (b && b->m_nLen > 0) {
                        Dispatch(b->m_pData, b->m_nLen);
                        pool.ReleaseBuffer(b);
                        continue;
                    }
                }
                if (!b)
                    break;
                pool.ReleaseBuffer(b);
                if (WaitForSingleObject(m_hStop, 50) != WAIT_OBJECT_0) {
                    DataLog("Thread of cmdMgr receive Disconnect of server\n");
                    Event(WB_EVENT_LINK_LOST, 0);
                    m_nReconnectCount = 0;
                    m_dwLastNoticeTick = GetTickCount();
                    m_bLoginBefore = FALSE;
                    ResetEvent(m_hLogin);
                    InternalReConnect();
                    SetEvent(m_hReconnect);
                    wait = 0;
                }
                break;
            }
        }
        // 5. Keep-alive: the first pass, then every 20 s.
        now = GetTickCount();
        if (firstPass || now - keepAliveTick >= WB_KEEPALIVE_MS) {
            firstPass = false;
            keepAliveTick = now;
            BYTE ka[WB_HEAD_SIZE];
            SendPacket(ka, BuildKeepAlive(ka, sizeof(ka)));
        }
        DWORD kaLeft = WB_KEEPALIVE_MS - (now - keepAliveTick);
        if (kaLeft < wait)
            wait = kaLeft;
        // 6. Sleep until something arrives, the link comes up, new login
        // values are set, the stop, or the next timed step.
        HANDLE h[2] = {m_hStop, m_hWake};
        WaitForMultipleObjects(2, h, FALSE, wait);
    }
    DataLog("OrvMgr::() Thread of cmdMgr Exit\n");
    return 0;
}
