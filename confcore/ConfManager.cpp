#include "ConfManager.h"

#include "LogPrint.h"
#include "tcpwire/tcpwire.h"
#include "platform_internal.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

// Connectors of the current parallel attempt that have not failed yet; the
// one that brings it to 0 sets the all-failed event.
static std::atomic<LONG> g_lConnectorsLeft{0};

// One parallel connect attempt on its own thread.
class CServerConnector : public CThreadBase {
public:
    CServerConnector() { m_hSuccess = CreateEvent(nullptr, TRUE, FALSE, nullptr); }
    ~CServerConnector() override
    {
        WaitThread();
        if (m_hSuccess)
            CloseHandle(m_hSuccess);
    }

    BOOL Start(CConfManager* pManager, HANDLE* phAllFailed, const char* szAddr, WORD wPort)
    {
        m_pManager = pManager;
        m_phAllFailed = phAllFailed;
        memset(m_szAddr, 0, sizeof(m_szAddr));
        memcpy(m_szAddr, szAddr, strnlen(szAddr, sizeof(m_szAddr) - 1));
        m_wPort = wPort;
        return StartThread();
    }

    DWORD ThreadProc() override
    {
        uint32_t h = tcpwire_create();
        if (h && tcpwire_connect(h, m_szAddr, m_wPort)) {
            if (m_pManager->OfferConnection(h, m_szAddr, m_wPort)) {
                SetEvent(m_hSuccess);
            } else {
                tcpwire_disconnect(h);
                tcpwire_closesocket(&h);
            }
            return 0;
        }
        if (h)
            tcpwire_closesocket(&h);
        Failed();
        return 0;
    }

    // Counted as failed (connect failed, or the thread could not start).
    void Failed()
    {
        if (--g_lConnectorsLeft == 0)
            SetEvent(*m_phAllFailed);
    }

    HANDLE m_hSuccess = nullptr;

private:
    CConfManager* m_pManager = nullptr;
    char m_szAddr[16];
    WORD m_wPort = 0;
    HANDLE* m_phAllFailed = nullptr;
};

struct CConnectorArray {
    explicit CConnectorArray(int n) : m_nCount(n), m_pItems(new CServerConnector[n]) {}
    ~CConnectorArray() { delete[] m_pItems; }   // each waits for its thread
    int m_nCount;
    CServerConnector* m_pItems;
};

namespace {
// [ClientInfo] LoginDeadlineSeconds of "Velmora.ini" beside the program, in
// ms; 0 when unset or not positive (the built-in deadline then holds).
DWORD LoginDeadlineSetting()
{
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return 0;
    char* slash = strrchr(path, '\\');
    if (!slash || size_t(slash + 1 - path) + sizeof "Velmora.ini" > sizeof path)
        return 0;
    strcpy(slash + 1, "Velmora.ini");
    int sec = (int)GetPrivateProfileIntA("ClientInfo", "LoginDeadlineSeconds", 0, path);
    if (sec <= 0)
        return 0;
    if (sec > CConfManager::kMaxLoginDeadlineSec)
        sec = CConfManager::kMaxLoginDeadlineSec;
    return DWORD(sec) * 1000;
}
}  // namespace

CConfManager::CConfManager()
{
    SetLoginDeadline(LoginDeadlineSetting());
    memset(&m_confInfo, 0, sizeof(m_confInfo));
    memset(m_szServerAddr, 0, sizeof(m_szServerAddr));
    memset(m_cachedData, 0, sizeof(m_cachedData));
    m_hAllFailed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    tcpwire_startup();
}

CConfManager::~CConfManager()
{
    m_bClosing = TRUE;
    CloseSocket();
    m_userList.RemoveAll();
    tcpwire_cleanup();
    FreeConfList();
    FreeMCUList();
    if (m_hAllFailed)
        CloseHandle(m_hAllFailed);
}

// ---- connection ----------------------------------------------------------------

BOOL CConfManager::SendData(const BYTE* pBuf, int nLen)
{
    if (!m_hConn || !m_bConnected)
        return FALSE;
    int n = tcpwire_send(m_hConn, pBuf, nLen);
    if (n != nLen) {
        LogPrint(1, "SendData false!\n");
        CloseSocket();
        return FALSE;
    }
    return TRUE;
}

int CConfManager::Receive(int nCapacity, int nTimeoutSec)
{
    if (!m_hConn || m_bInterrupted)
        return -1;
    return tcpwire_recv(m_hConn, m_recvBuf, nCapacity, nTimeoutSec);
}

int CConfManager::ReceiveWithin(int nCapacity, int nTimeoutSec, DWORD dwLeftMs)
{
    if (!m_hConn)
        return -1;
    if (dwLeftMs == 0)
        return 0;
    DWORD ms = DWORD(nTimeoutSec) * 1000;
    return tcpwire_recv_wait(m_hConn, m_recvBuf, nCapacity, 0, int(ms < dwLeftMs ? ms : dwLeftMs));
}

void CConfManager::CloseSocket()
{
    LogPrint(1, "CloseSocket 1 %d\n", (int)GetTickCount());
    m_bConnected = FALSE;
    m_hLive = 0;
    if (m_hConn) {
        tcpwire_disconnect(m_hConn);
        tcpwire_closesocket(&m_hConn);
        m_hConn = 0;
    }
    LogPrint(1, "CloseSocket 2 %d\n", (int)GetTickCount());
    if (m_pConnectors) {
        delete m_pConnectors;
        m_pConnectors = nullptr;
        LogPrint(1, "CloseSocket 2-1 %d\n", (int)GetTickCount());
    }
    LogPrint(1, "CloseSocket 3 %d\n", (int)GetTickCount());
}

BOOL CConfManager::CreateSocket(const char* szAddr, WORD wPort)
{
    CloseSocket();
    m_bClosing = FALSE;
    m_hConn = tcpwire_create();
    // The address may be the remembered one itself (Login reconnecting).
    if (szAddr && szAddr != m_szServerAddr && strlen(szAddr) < sizeof(m_szServerAddr)) {
        memset(m_szServerAddr, 0, sizeof(m_szServerAddr));
        strcpy(m_szServerAddr, szAddr);
    }
    m_wServerPort = wPort;
    m_hLive = m_hConn;
    if (m_hConn && !m_bInterrupted && tcpwire_connect(m_hConn, m_szServerAddr, m_wServerPort)) {
        m_bConnected = TRUE;
        return TRUE;
    }
    LogPrint(1, "CConfManager::CreateSocket connect server false!\n");
    if (m_hConn)
        tcpwire_closesocket(&m_hConn);
    m_hConn = 0;
    return FALSE;
}

BOOL CConfManager::OfferConnection(DWORD hConn, const char* szAddr, WORD wPort)
{
    LONG free = 0;
    if (!m_lOfferTaken.compare_exchange_strong(free, 1))
        return FALSE;
    m_hConn = hConn;
    memset(m_szServerAddr, 0, sizeof(m_szServerAddr));
    memcpy(m_szServerAddr, szAddr, strnlen(szAddr, sizeof(m_szServerAddr) - 1));
    m_wServerPort = wPort;
    return TRUE;
}

BOOL CConfManager::ParallelConnect(const ST_SERVER_ADDR* pServers, int nCount)
{
    if (nCount == 1) {
        char addr[17];
        ConfCopyText(addr, pServers[0].szIP, sizeof(pServers[0].szIP));
        return CreateSocket(addr, pServers[0].wPort);
    }
    // One wait covers every success event plus the all-failed event.
    if (nCount > MAXIMUM_WAIT_OBJECTS - 1)
        nCount = MAXIMUM_WAIT_OBJECTS - 1;

    CloseSocket();
    m_bClosing = FALSE;
    m_lOfferTaken = 0;
    m_pConnectors = new CConnectorArray(nCount);
    g_lConnectorsLeft.store(nCount);
    ResetEvent(m_hAllFailed);
    if (m_bInterrupted)
        SetEvent(m_hAllFailed);

    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    for (int i = 0; i < nCount; i++) {
        CServerConnector& c = m_pConnectors->m_pItems[i];
        char addr[17];
        ConfCopyText(addr, pServers[i].szIP, sizeof(pServers[i].szIP));
        if (!c.Start(this, &m_hAllFailed, addr, pServers[i].wPort))
            c.Failed();
        handles[i] = c.m_hSuccess;
    }
    handles[nCount] = m_hAllFailed;

    DWORD w = WaitForMultipleObjects(nCount + 1, handles, FALSE, INFINITE);
    if (w < WAIT_OBJECT_0 + (DWORD)nCount) {
        m_bConnected = TRUE;
        return TRUE;
    }
    m_bConnected = FALSE;
    return FALSE;
}

// ---- synchronous requests ------------------------------------------------------------

int CConfManager::ConnectServers(const ST_SERVER_ADDR* pServers, int nCount, const char* szClientVersion,
                                 char* pServerVersion12)
{
    if (!pServers || nCount < 1 || !ParallelConnect(pServers, nCount))
        return -1;

    BYTE req[sizeof(ST_REQUEST_VERSION)];
    int n = ConfBuildVersion(req, sizeof(req), szClientVersion);
    if (!SendData(req, n)) {
        LogPrint(1, "send request version false!\n");
        return -2;
    }
    int r = Receive(sizeof(ST_RESPONSE_VERSION), kReplyTimeoutSec);
    if (r < (int)sizeof(ST_RESPONSE_VERSION)) {
        LogPrint(1, "receive server response false!\n");
        CloseSocket();
        return -3;
    }
    const ST_RESPONSE_VERSION* rsp = reinterpret_cast<const ST_RESPONSE_VERSION*>(m_recvBuf);
    if (pServerVersion12)
        memcpy(pServerVersion12, rsp->szServerVersion, sizeof(rsp->szServerVersion));
    return rsp->bCount;
}

int CConfManager::Connect(const char* szAddr, WORD wPort, const char* szClientVersion, char* pServerVersion12,
                          ST_SERVER_ADDR** ppServers)
{
    if (ppServers)
        *ppServers = nullptr;
    if (!CreateSocket(szAddr, wPort))
        return -1;

    BYTE req[sizeof(ST_REQUEST_VERSION)];
    int n = ConfBuildVersion(req, sizeof(req), szClientVersion);
    if (!SendData(req, n)) {
        LogPrint(1, "send request version false!\n");
        return -2;
    }
    int r = Receive(kBufferSize, kReplyTimeoutSec);
    ConfVersionReply reply;
    if (r < (int)sizeof(ST_RESPONSE_VERSION) || ConfParseVersionReply(m_recvBuf, r, &reply) != PKT_OK) {
        LogPrint(1, "receive server response false!\n");
        CloseSocket();
        return -3;
    }
    if (pServerVersion12)
        memcpy(pServerVersion12, reply.szServerVersion, sizeof(reply.szServerVersion));
    int count = reply.bCount;
    if (count > 0 && ppServers) {
        // Records the reply announces but does not hold stay zero.
        ST_SERVER_ADDR* arr = static_cast<ST_SERVER_ADDR*>(calloc(count, sizeof(ST_SERVER_ADDR)));
        if (arr)
            ConfCopyRecords(m_recvBuf, r, sizeof(ST_RESPONSE_VERSION), count, arr);
        *ppServers = arr;
    }
    return count;
}

int CConfManager::GetUpdateServerAddr(DWORD dw1, DWORD dw2, DWORD dw3, DWORD dw4, const char* szClientVersion,
                                      DWORD dwClientID, ST_UPDATE_SERVER** ppUpdates)
{
    if (ppUpdates)
        *ppUpdates = nullptr;
    const DWORD values[4] = {dw1, dw2, dw3, dw4};
    int n = ConfBuildUpdateServerQuery(m_sendBuf, sizeof(m_sendBuf), values, szClientVersion, dwClientID);
    if (!SendData(m_sendBuf, n)) {
        LogPrint(1, "CConfManager::GetUpdateServerAddr SendData FALSE!\n");
        return -2;
    }
    int r = Receive(kBufferSize, kReplyTimeoutSec);
    ConfUpdateServerReply reply;
    if (r < (int)sizeof(ST_RESPONSE_UPDATE_SERVER) || ConfParseUpdateServerReply(m_recvBuf, r, &reply) != PKT_OK) {
        LogPrint(1, "receive server response false!\n");
        CloseSocket();
        return -3;
    }
    if (reply.bCount == 0)
        return -1;
    int count = reply.bCount;
    if (ppUpdates) {
        ST_UPDATE_SERVER* arr = static_cast<ST_UPDATE_SERVER*>(calloc(count, sizeof(ST_UPDATE_SERVER)));
        if (arr)
            ConfCopyRecords(m_recvBuf, r, sizeof(ST_RESPONSE_UPDATE_SERVER), count, arr);
        *ppUpdates = arr;
    }
    return count;
}

int CConfManager::GetConfList(const char* szUserName, const char* pPwdDigest32, ST_CONF_LIST_ITEM** ppList,
                              int* pTotal)
{
    BYTE req[sizeof(ST_REQUEST_CONF_LIST)];
    int n = ConfBuildConfList(req, sizeof(req), szUserName, pPwdDigest32);
    if (!SendData(req, n)) {
        LogPrint(1, "send request conference list false!\n");
        return -1;
    }

    int r = Receive(kBufferSize, kReplyTimeoutSec);
    ConfListBatch batch;
    if (r < (int)sizeof(ST_RESPONSE_CONF_LIST)) {
        LogPrint(1, "receive server response conference list false!\n");
        CloseSocket();
        return -2;
    }
    ConfParseResult pr = ConfParseConfListBatch(m_recvBuf, r, &batch);
    if (batch.wResult != 0) {
        LogPrint(1, "receive server response conference list Result ERROR!\n");
        CloseSocket();
        return batch.wResult;
    }
    if (pr != PKT_OK) {
        LogPrint(1, "receive server response conference list size ERROR!\n");
        CloseSocket();
        return -3;
    }
    // The list holds exactly the announced total: a batch with more entries
    // (or entries with a total of 0) is refused rather than overflowing it.
    if (batch.wCount > batch.wTotal) {
        LogPrint(1, "receive server response conference list count ERROR!\n");
        CloseSocket();
        return -3;
    }

    FreeConfList();
    int capacity = batch.wTotal;
    m_pConfList = static_cast<ST_CONF_LIST_ITEM*>(calloc(capacity > 0 ? capacity : 1, sizeof(ST_CONF_LIST_ITEM)));
    if (!m_pConfList)
        return -4;
    int have = ConfCopyRecords(m_recvBuf, r, sizeof(ST_RESPONSE_CONF_LIST), batch.wCount, m_pConfList);
    if (ppList)
        *ppList = m_pConfList;

    BOOL bLast = batch.bLast != 0 || have >= capacity;
    while (!bLast) {
        r = Receive(kBufferSize, kReplyTimeoutSec);
        if (r < (int)sizeof(ST_RESPONSE_CONF_LIST)) {
            LogPrint(1, "receive server response conference list false!\n");
            CloseSocket();
            FreeConfList();
            if (ppList)
                *ppList = nullptr;
            return -5;
        }
        if (ConfParseConfListBatch(m_recvBuf, r, &batch) != PKT_OK) {
            LogPrint(1, "receive server response conference list size ERROR!\n");
            CloseSocket();
            FreeConfList();
            if (ppList)
                *ppList = nullptr;
            return -6;
        }
        if (batch.wCount > capacity - have) {
            LogPrint(1, "receive server response conference list count ERROR!\n");
            CloseSocket();
            FreeConfList();
            if (ppList)
                *ppList = nullptr;
            return -6;
        }
        have += ConfCopyRecords(m_recvBuf, r, sizeof(ST_RESPONSE_CONF_LIST), batch.wCount, m_pConfList + have);
        bLast = batch.bLast != 0;
    }
    // The count handed out never exceeds what was received, so a list cut
    // short shows no unfilled entries.
    if (pTotal)
        *pTotal = batch.wTotal < have ? batch.wTotal : have;
    return 0;
}

void CConfManager::FreeConfList()
{
    if (m_pConfList) {
        free(m_pConfList);
        m_pConfList = nullptr;
    }
}

void CConfManager::FreeMCUList()
{
    if (m_pMCUList) {
        free(m_pMCUList);
        m_pMCUList = nullptr;
    }
    m_dwMCUCount = 0;
}

ST_MCU_INFO* CConfManager::GetMCUList(int* pCount)
{
    if (pCount)
        *pCount = (int)m_dwMCUCount;
    return m_pMCUList;
}

WORD CConfManager::GetKickLeftTime()
{
    return m_wKickLeftTime;
}

int CConfManager::Login(DWORD dwConfID, const char* szUserName, const char* pPwdDigest32, BYTE bFlag)
{
    if (!m_bConnected && !CreateSocket(m_szServerAddr, m_wServerPort))
        return -1;

    BYTE req[sizeof(ST_REQUEST_LOGIN)];
    int n = ConfBuildLogin(req, sizeof(req), bFlag, dwConfID, szUserName, pPwdDigest32);
    if (!SendData(req, n)) {
        LogPrint(1, "send request login false!\n");
        return -1;
    }
    // One deadline over every step of the login.
    const DWORD dwStart = GetTickCount();
    auto left = [&]() -> DWORD {
        DWORD spent = GetTickCount() - dwStart;
        return spent >= m_dwLoginDeadlineMs ? 0 : m_dwLoginDeadlineMs - spent;
    };
    int r = ReceiveWithin(kBufferSize, kLoginTimeoutSec, left());
    if (r < (int)sizeof(ST_CONF_PACKET_HEAD)) {
        LogPrint(1, "receive server response login size error! nRevc=%d\n", r);
        CloseSocket();
        return -2;
    }
    WORD wResult = reinterpret_cast<const ST_CONF_PACKET_HEAD*>(m_recvBuf)->wResult;
    if (wResult == 0) {
        LogPrint(3, "user login conf success!\n");
        // The roster that follows is the whole room: those of a room this
        // manager was in before (a login after a lost link, or to another
        // room) are gone.
        m_userList.RemoveAll();
        BOOL bInfo = FALSE;
        r = ReceiveWithin(kBufferSize, kReplyTimeoutSec, left());
        if (r > 0)
            bInfo = StoreConfInfo(m_recvBuf, r);
        r = ReceiveWithin(kBufferSize, kReplyTimeoutSec, left());
        if (r > 0)
            TakeMCUList(m_recvBuf, r);
        // The list ends with its last batch or 10 s of silence; a server that
        // keeps it going past the deadline or beyond the records any
        // conference can hold fails the login.
        int nRecords = 0;
        for (;;) {
            r = ReceiveWithin(kBufferSize, kReplyTimeoutSec, left());
            if (r <= 0 && left() > 0)
                break;
            BOOL bLast = FALSE;
            if (r > 0)
                nRecords += AddUsers(m_recvBuf, r, &bLast);
            if (r <= 0 || nRecords > kMaxUserRecords) {
                LogPrint(1, "CConfManager::Login user list not ended in time! records=%d\n", nRecords);
                CloseSocket();
                m_userList.RemoveAll();
                return -2;
            }
            if (bLast)
                break;
        }
        // Without the conference information the caller would hand zero
        // server addresses on: report it instead of success.
        if (!bInfo) {
            LogPrint(1, "CConfManager::Login conference info missing!\n");
            CloseSocket();
            m_userList.RemoveAll();
            return CONF_ERR_NO_CONF_INFO;
        }
        return 0;
    }
    if (wResult == CONF_RESULT_KICKED) {
        LogPrint(3, "user kicked!\n");
        r = Receive(kBufferSize, kReplyTimeoutSec);
        if (r > 0)
            StoreKickLeftTime(m_recvBuf, r);
        CloseSocket();
        return CONF_RESULT_KICKED;
    }
    CloseSocket();
    return wResult;
}

BOOL CConfManager::StoreConfInfo(const BYTE* pkt, int size)
{
    CONFERENCE_INFO info;
    switch (ConfParseConfInfo(pkt, size, &info)) {
    case PKT_SHORT:
        LogPrint(1, "recv CONFERENCE_INFO size Error!");
        return FALSE;
    case PKT_BAD:
        LogPrint(1, "recv CONFERENCE_INFO CmdID Error!");
        CloseSocket();
        return FALSE;
    default:
        break;
    }
    LogPrint(3, "response conference info  success!\n");
    memcpy(&m_confInfo, &info, sizeof(m_confInfo));
    return TRUE;
}

void CConfManager::StoreKickLeftTime(const BYTE* pkt, int size)
{
    WORD w = 0;
    switch (ConfParseKickLeftTime(pkt, size, &w)) {
    case PKT_SHORT:
        LogPrint(1, "recv KickLeftTime size Error!");
        break;
    case PKT_BAD:
        LogPrint(1, "recv KickLeftTime CmdID Error!");
        break;
    default:
        m_wKickLeftTime = w;
        break;
    }
}

int CConfManager::AddUsers(const BYTE* pkt, int size, BOOL* pbLast)
{
    ConfUserBatch batch;
    switch (ConfParseNewUsers(pkt, size, &batch)) {
    case PKT_SHORT:
        LogPrint(1, "recv NEW_USER size Error!");
        return 0;
    case PKT_BAD:
        LogPrint(1, "recv NEW_USER CmdID Error!");
        return 0;
    default:
        break;
    }
    // Repeated participants are left out and counted: one log line for the
    // batch, however many there are.
    int nRepeated = 0;
    for (int i = 0; i < batch.nPresent; i++) {
        ST_USER_INFO user;
        ConfCopyRecords(batch.pRecords + i * sizeof(ST_USER_INFO), sizeof(ST_USER_INFO), 0, 1, &user);
        if (m_userList.FindUser(user.wUserID)) {
            ++nRepeated;
            continue;
        }
        m_userList.AddUser(user);
    }
    if (nRepeated > 0)
        LogPrint(1, "AddUser False! already exist user! (%d in the batch)\n", nRepeated);
    if (pbLast)
        *pbLast = batch.bLast != 0;
    return batch.nPresent;
}

void CConfManager::TakeMCUList(const BYTE* pkt, int size)
{
    ConfMCUList list;
    switch (ConfParseMCUList(pkt, size, &list)) {
    case PKT_SHORT:
        LogPrint(1, "recv MCUListInfo size Error!");
        return;
    case PKT_BAD:
        LogPrint(1, "recv MCUListInfo CmdID Error!");
        return;
    default:
        break;
    }
    if (list.wCount > 0) {
        ST_MCU_INFO* arr = static_cast<ST_MCU_INFO*>(calloc(list.wCount, sizeof(ST_MCU_INFO)));
        if (arr) {
            FreeMCUList();
            m_dwMCUCount = ConfCopyRecords(pkt, size, sizeof(ST_NOTIFY_MCU_LIST), list.wCount, arr);
            m_pMCUList = arr;
        }
    }
    if (m_pSink)
        m_pSink->OnMCUList(m_pMCUList, m_dwMCUCount);
    LogPrint(3, "response MCUListInfo success!\n");
}

// ---- observers, lists, cache --------------------------------------------------------

void CConfManager::SetObserver(IConfManagerSink* pSink)
{
    m_pSink = pSink;
}

IConfUserList* CConfManager::GetUserList()
{
    return &m_userList;
}

CONFERENCE_INFO* CConfManager::GetConfInfo()
{
    return &m_confInfo;
}

int CConfManager::GetCachedData(BYTE* pBuf, int nCapacity)
{
    if (!pBuf || nCapacity < (int)m_dwCachedLen)
        return 0;
    memcpy(pBuf, m_cachedData, m_dwCachedLen);
    return (int)m_dwCachedLen;
}

// ---- room control -------------------------------------------------------------------

BOOL CConfManager::UpdateDevice(BYTE bHasAudio, BYTE bHasVideo, BYTE bVideoDevicesCount, BYTE bVideoDeviceIndex,
                                BYTE bAudioDevicesCount, BYTE bAudioDeviceIndex)
{
    ST_DEVICE_INFO dev = {bHasAudio, bHasVideo, bVideoDevicesCount, bVideoDeviceIndex, bAudioDevicesCount,
                          bAudioDeviceIndex};
    int n = ConfBuildUpdateDevice(m_sendBuf, sizeof(m_sendBuf), m_confInfo.wUserID, dev);
    // Our own record shows the new devices at once.
    m_userList.UpdateUserDevice(*reinterpret_cast<const ST_UPDATE_DEVICE*>(m_sendBuf));
    return SendData(m_sendBuf, n);
}

BOOL CConfManager::ObtainLeading()
{
    return SendData(m_sendBuf, ConfBuildEmpty(m_sendBuf, sizeof(m_sendBuf), CMD_REQ_OBTAIN_LEADING));
}

BOOL CConfManager::AbandonLeading()
{
    return SendData(m_sendBuf, ConfBuildEmpty(m_sendBuf, sizeof(m_sendBuf), CMD_REQ_ABANDON_LEADING));
}

BOOL CConfManager::AwardLeading(WORD wUserID, BYTE bStatus)
{
    return SendData(m_sendBuf,
                    ConfBuildUserStatus(m_sendBuf, sizeof(m_sendBuf), CMD_REQ_AWARD_LEADING, wUserID, bStatus));
}

BOOL CConfManager::ObtainChair(const BYTE* pPassword32)
{
    BYTE pwd[32] = {};
    if (pPassword32)
        memcpy(pwd, pPassword32, sizeof(pwd));
    return SendData(m_sendBuf, ConfBuildObtainChair(m_sendBuf, sizeof(m_sendBuf), pwd));
}

BOOL CConfManager::AbandonChair()
{
    return SendData(m_sendBuf, ConfBuildEmpty(m_sendBuf, sizeof(m_sendBuf), CMD_REQ_ABANDON_CHAIR));
}

BOOL CConfManager::LockConf(bool bLock)
{
    if (m_confInfo.bUserType != 0)
        return FALSE;
    return SendData(m_sendBuf, ConfBuildEmpty(m_sendBuf, sizeof(m_sendBuf),
                                              bLock ? CMD_REQ_LOCK_CONF : CMD_REQ_UNLOCK_CONF));
}

BOOL CConfManager::KickUser(WORD wUserID, WORD wLeftTime, const char* szReason)
{
    if (m_confInfo.bUserType != 0)
        return FALSE;
    return SendData(m_sendBuf,
                    ConfBuildKickUser(m_sendBuf, sizeof(m_sendBuf), wUserID, wLeftTime, szReason ? szReason : ""));
}

BOOL CConfManager::TransmitData(WORD wDestUserID, WORD wDataType, const void* pData, WORD wDataLen)
{
    if (wDataLen > CONF_MAX_TRANSMIT_DATA) {
        LogPrint(1, "TransmitData data too big!");
        return FALSE;
    }
    if (!pData && wDataLen)
        return FALSE;
    int n = ConfBuildTransmitData(m_sendBuf, sizeof(m_sendBuf), wDestUserID, m_confInfo.wUserID, wDataType, pData,
                                  wDataLen);
    return n > 0 && SendData(m_sendBuf, n);
}

BOOL CConfManager::RecvVideo(WORD wUserID)
{
    return SendData(m_sendBuf, ConfBuildRecvVideo(m_sendBuf, sizeof(m_sendBuf), wUserID));
}

BOOL CConfManager::BroadcastVideo(WORD wUserID, BYTE bStatus)
{
    return SendData(m_sendBuf,
                    ConfBuildUserStatus(m_sendBuf, sizeof(m_sendBuf), CMD_REQ_BROADCAST_VIDEO, wUserID, bStatus));
}

BOOL CConfManager::RequestSpeak(bool bAsk)
{
    return SendData(m_sendBuf,
                    ConfBuildEmpty(m_sendBuf, sizeof(m_sendBuf), bAsk ? CMD_REQ_ASK_SPEAK : CMD_REQ_STOP_SPEAK));
}

BOOL CConfManager::AwardSpeak(WORD wUserID, BYTE bStatus)
{
    return SendData(m_sendBuf,
                    ConfBuildUserStatus(m_sendBuf, sizeof(m_sendBuf), CMD_REQ_AWARD_SPEAK, wUserID, bStatus));
}

BOOL CConfManager::SetConfMode(BYTE bMode)
{
    return SendData(m_sendBuf, ConfBuildConfMode(m_sendBuf, sizeof(m_sendBuf), bMode));
}

BOOL CConfManager::SendCommand356()
{
    return SendData(m_sendBuf, ConfBuildEmpty(m_sendBuf, sizeof(m_sendBuf), CMD_REQ_COMMAND_356));
}

BOOL CConfManager::GetConfPrivateData(WORD wOffset, WORD wSize)
{
    return SendData(m_sendBuf, ConfBuildGetConfPrivateData(m_sendBuf, sizeof(m_sendBuf), wOffset, wSize));
}

BOOL CConfManager::SetConfPrivateData(WORD wOffset, WORD wLength, const void* pData, BYTE bFlag)
{
    if (wLength > CONF_MAX_SET_CONF_PRIVATEDATA || (!pData && wLength))
        return FALSE;
    int n = ConfBuildSetConfPrivateData(m_sendBuf, sizeof(m_sendBuf), bFlag, wOffset, pData, wLength);
    return n > 0 && SendData(m_sendBuf, n);
}

BOOL CConfManager::GetUserPrivateData(WORD wUserID, WORD wOffset, WORD wSize)
{
    return SendData(m_sendBuf, ConfBuildGetUserPrivateData(m_sendBuf, sizeof(m_sendBuf), wUserID, wOffset, wSize));
}

BOOL CConfManager::SetUserPrivateData(WORD wUserID, WORD wOffset, WORD wLength, const void* pData, BYTE bFlag)
{
    if (wLength > CONF_MAX_SET_USER_PRIVATEDATA || (!pData && wLength))
        return FALSE;
    int n = ConfBuildSetUserPrivateData(m_sendBuf, sizeof(m_sendBuf), wUserID, bFlag, wOffset, pData, wLength);
    return n > 0 && SendData(m_sendBuf, n);
}

BOOL CConfManager::SetConfConfigInfo(WORD wOffset, WORD wLength, const void* pData, BYTE bSecondFlag,
                                     BYTE bFirstFlag)
{
    if (wLength > CONF_MAX_SET_CONF_CONFIGINFO || (!pData && wLength))
        return FALSE;
    int n = ConfBuildSetConfConfigInfo(m_sendBuf, sizeof(m_sendBuf), bFirstFlag, bSecondFlag, wOffset, pData,
                                       wLength);
    return n > 0 && SendData(m_sendBuf, n);
}

void CConfManager::Close()
{
    m_bClosing = TRUE;
    CloseSocket();
    m_userList.RemoveAll();
}

// ---- polling ---------------------------------------------------------------------

void CConfManager::Interrupt()
{
    m_bInterrupted = true;
    if (DWORD h = m_hLive.load())
        tcpwire_disconnect(h);
    if (m_hAllFailed)
        SetEvent(m_hAllFailed);
}

int CConfManager::Poll()
{
    if (m_bClosing)
        return -1;
    // The tick as the system's counter reads it (a few ms coarse, ample for
    // heartbeats of seconds): Poll runs once per record while records wait,
    // and a full clock read each time cost more than a record's check.
    DWORD now = DWORD(velmora::CoarseNowMs());
    if (now - m_dwLastHeartbeatAck > kHeartbeatAckMs && now - m_dwLastHeartbeat > kHeartbeatRetryMs) {
        m_dwLastHeartbeat = now;
        SendData(m_sendBuf, ConfBuildEmpty(m_sendBuf, sizeof(m_sendBuf), CMD_REQ_HEARTBEAT));
    }
    int r = Receive(kBufferSize, 0);
    if (r > 0)
        ProcessPacket(m_recvBuf, r);
    return r;
}

void CConfManager::ProcessPacket(const BYTE* pkt, int size)
{
    ST_CONF_PACKET_HEAD head;
    ConfParseResult pr = ConfParseHead(pkt, size, &head);
    if (pr == PKT_SHORT) {
        LogPrint(1, "recv too little packet!");
        return;
    }
    if (pr != PKT_OK) {
        LogPrint(1, "recv unknow command Version! pHead->wCmdID = %d\r\n", head.wCmdID);
        return;
    }
    switch (head.wCmdID) {
    case CMD_RSP_OBTAIN_CHAIR: OnObtainChair(pkt, size); break;
    case CMD_NTF_KICK_USER: OnKickUser(pkt, size); break;
    case CMD_RSP_HEARTBEAT: m_dwLastHeartbeatAck = DWORD(velmora::CoarseNowMs()); break;  // Poll's clock
    case CMD_RSP_RECV_VIDEO: OnRecvVideo(pkt, size); break;
    case CMD_RSP_GET_CONF_PRIVATEDATA: OnConfPrivateData(pkt, size); break;
    case CMD_RSP_GET_USER_PRIVATEDATA: OnUserPrivateData(pkt, size); break;
    case CMD_NTF_NEW_USER: AddUsers(pkt, size, nullptr); break;
    case CMD_NTF_UPDATE_DEVICE: OnUpdateDevice(pkt, size); break;
    case CMD_NTF_MCU_LIST: TakeMCUList(pkt, size); break;
    case CMD_NTF_LEADING_STATUS: OnLeadingStatus(pkt, size); break;
    case CMD_NTF_USER_TYPE: OnUserType(pkt, size); break;
    case CMD_NTF_LOCK_CONF: OnLockConf(pkt, size); break;
    case CMD_NTF_TRANSMIT_DATA: OnTransmitData(pkt, size); break;
    case CMD_NTF_USER_LEAVE: OnUserLeave(pkt, size); break;
    case CMD_NTF_VIDEO_STATUS: OnVideoStatus(pkt, size); break;
    case CMD_NTF_SPEAK_STATUS: OnSpeakStatus(pkt, size); break;
    case CMD_NTF_CONF_MODE: OnConfMode(pkt, size); break;
    case CMD_NTF_CONF_CONFIGINFO: OnConfConfigInfo(pkt, size); break;
    default: LogPrint(1, "recv unknow CmdID = %d\r\n", head.wCmdID); break;
    }
}

void CConfManager::OnObtainChair(const BYTE* pkt, int size)
{
    if (size < (int)sizeof(ST_CONF_PACKET_HEAD)) {
        LogPrint(1, "recv ObtainChair size Error!");
        return;
    }
    if (m_pSink)
        m_pSink->OnObtainChairReply();
}

void CConfManager::OnKickUser(const BYTE* pkt, int size)
{
    ConfKickNotice k;
    if (ConfParseKickUser(pkt, size, &k) != PKT_OK) {
        LogPrint(1, "recv KickUser size Error!");
        return;
    }
    if (k.wUserID != m_confInfo.wUserID)
        return;
    CloseSocket();
    if (m_pSink)
        m_pSink->OnKicked(k.wLeftTime, k.szReason);
}

void CConfManager::OnRecvVideo(const BYTE* pkt, int size)
{
    ConfRecvVideoResult v;
    if (ConfParseRecvVideo(pkt, size, &v) != PKT_OK) {
        LogPrint(1, "recv TransmitData size Error!");
        return;
    }
    if (m_pSink)
        m_pSink->OnRecvVideoResult(v.wUserID, v.wResult, v.dwValue);
}

void CConfManager::OnConfPrivateData(const BYTE* pkt, int size)
{
    const int fixed = sizeof(ST_RESPONSE_GET_CONF_PRIVATEDATA);
    ConfDataBlock b;
    ConfParseResult pr = ConfParseConfPrivateData(pkt, size, &b);
    if (pr == PKT_SHORT) {
        LogPrint(1, "recv ProcessConfPrivateData size Error! nLen = %d sizeof(ST_RESPONSE_GET_CONF_PRIVATEDATA) = %d",
                 size, fixed);
        return;
    }
    if (pr != PKT_OK) {
        WORD wGetSize = reinterpret_cast<const ST_RESPONSE_GET_CONF_PRIVATEDATA*>(pkt)->wGetSize;
        LogPrint(1,
                 "recv ProcessConfPrivateData size Error! nLen = %d sizeof(ST_RESPONSE_GET_CONF_PRIVATEDATA) = %d "
                 "pNotify->wGetSize = %d",
                 size, fixed, wGetSize);
        return;
    }
    if ((int)b.wOffset + b.wGetSize <= CONF_PRIVATE_DATA_SIZE)
        memcpy(m_confInfo.bPrivateData + b.wOffset, b.pData, b.wGetSize);
    if (m_pSink)
        m_pSink->OnConfPrivateData(b.wOffset, b.wGetSize, b.pData);
}

void CConfManager::OnUserPrivateData(const BYTE* pkt, int size)
{
    const int fixed = sizeof(ST_RESPONSE_GET_USER_PRIVATEDATA);
    ConfDataBlock b;
    ConfParseResult pr = ConfParseUserPrivateData(pkt, size, &b);
    if (pr == PKT_SHORT) {
        LogPrint(1, "recv ProcessUserPrivateData size Error! nLen = %d sizeof(ST_RESPONSE_GET_USER_PRIVATEDATA) = %d",
                 size, fixed);
        return;
    }
    if (pr != PKT_OK) {
        const ST_RESPONSE_GET_USER_PRIVATEDATA* p = reinterpret_cast<const ST_RESPONSE_GET_USER_PRIVATEDATA*>(pkt);
        LogPrint(1,
                 "recv ProcessUserPrivateData size Error! nLen = %d sizeof(ST_RESPONSE_GET_CONF_PRIVATEDATA) = %d "
                 "wUserID = %d pNotify->wGetSize = %d",
                 size, fixed, p->wUserID, p->wGetSize);
        return;
    }
    // The record's private bytes are written without the list lock, as the
    // list's readers expect.
    ST_USER_INFO* user = m_userList.FindUser(b.wUserID);
    if (user && (int)b.wOffset + b.wGetSize <= USER_PRIVATE_DATA_SIZE)
        memcpy(user->bPrivateData + b.wOffset, b.pData, b.wGetSize);
    if (m_pSink)
        m_pSink->OnUserPrivateData(b.wUserID, b.wOffset, b.wGetSize, b.pData);
}

void CConfManager::OnUpdateDevice(const BYTE* pkt, int size)
{
    ST_UPDATE_DEVICE upd;
    if (ConfParseUpdateDevice(pkt, size, &upd.wUserID, &upd.device) != PKT_OK) {
        LogPrint(1, "recv UpdateDeviceInfo size Error!");
        return;
    }
    m_userList.UpdateUserDevice(upd);
}

void CConfManager::OnLeadingStatus(const BYTE* pkt, int size)
{
    ST_NOTIFY_LEADING_STATUS n;
    if (ConfParseLeadingStatus(pkt, size, &n) != PKT_OK) {
        LogPrint(1, "recv LeadingStatus size Error!");
        return;
    }
    if (n.wUserID == m_confInfo.wUserID)
        m_confInfo.bLeadingStatus = n.bStatus;
    m_userList.SetLeadingStatus(n.wUserID, n.bStatus, n.bExtra);
}

void CConfManager::OnUserType(const BYTE* pkt, int size)
{
    ST_NOTIFY_USER_TYPE n;
    if (ConfParseUserType(pkt, size, &n) != PKT_OK) {
        LogPrint(1, "recv UserType size Error!");
        return;
    }
    if (n.wUserID == m_confInfo.wUserID)
        m_confInfo.bUserType = n.bType;
    m_userList.SetUserType(n.wUserID, n.bType);
}

void CConfManager::OnLockConf(const BYTE* pkt, int size)
{
    BYTE bLock = 0;
    if (ConfParseLockConf(pkt, size, &bLock) != PKT_OK) {
        LogPrint(1, "recv LockConf size Error!");
        return;
    }
    m_confInfo.bLockState = bLock;
    if (m_pSink)
        m_pSink->OnLockConf(bLock);
}

void CConfManager::OnTransmitData(const BYTE* pkt, int size)
{
    ConfRelayedData d;
    if (ConfParseTransmitData(pkt, size, &d) != PKT_OK) {
        LogPrint(1, "recv TransmitData size Error!");
        return;
    }
    if (d.wDataLen > d.nAvail) {
        LogPrint(1, "recv TransmitData data length Error! nLen = %d wDataLen = %d\n", size, d.wDataLen);
        return;
    }
    if (!m_userList.FindUser(d.wSrcUserID)) {
        LogPrint(1, "recv TransmitData from unknown user %d!\n", d.wSrcUserID);
        return;
    }
    if (d.wDataType == CONF_DATA_TYPE_LAYOUT) {
        if (d.wDataLen <= kCacheSize) {
            memcpy(m_cachedData, d.pData, d.wDataLen);
            m_dwCachedLen = d.wDataLen;
        } else {
            LogPrint(1, "recv TransmitData layout too big for the cache! wDataLen = %d\n", d.wDataLen);
        }
    }
    if (m_pSink)
        m_pSink->OnTransmitData(d.wSrcUserID, d.wDestUserID, d.wDataType, d.pData, d.wDataLen);
}

void CConfManager::OnUserLeave(const BYTE* pkt, int size)
{
    ST_NOTIFY_USER_LEAVE n;
    if (ConfParseUserLeave(pkt, size, &n) != PKT_OK) {
        LogPrint(1, "recv TransmitData size Error!");
        return;
    }
    m_userList.RemoveUser(n.wUserID, n.bValue);
}

void CConfManager::OnVideoStatus(const BYTE* pkt, int size)
{
    ST_NOTIFY_VIDEO_STATUS n;
    if (ConfParseVideoStatus(pkt, size, &n) != PKT_OK) {
        LogPrint(1, "recv TransmitData size Error!");
        return;
    }
    if (n.head.wResult == 0)
        m_userList.SetVideoStatus(n.wUserID, n.bStatus);
    if (m_pSink)
        m_pSink->OnVideoStatus(n.wUserID, n.head.wResult, n.bStatus, n.dwValue);
}

void CConfManager::OnSpeakStatus(const BYTE* pkt, int size)
{
    ST_NOTIFY_SPEAK_STATUS n;
    if (ConfParseSpeakStatus(pkt, size, &n) != PKT_OK) {
        LogPrint(1, "recv SpeekStatus size Error!");
        return;
    }
    m_userList.SetSpeakStatus(n.wUserID, n.bStatus);
    if (m_pSink)
        m_pSink->OnSpeakStatus(n.wUserID, n.bStatus, n.bExtra, n.dwValue);
}

void CConfManager::OnConfMode(const BYTE* pkt, int size)
{
    ST_NOTIFY_CONF_MODE n;
    if (ConfParseConfMode(pkt, size, &n) != PKT_OK) {
        LogPrint(1, "recv TransmitData size Error!");
        return;
    }
    if (n.head.wResult != 0)
        return;
    m_confInfo.bConfMode = n.bMode;
    if (m_pSink)
        m_pSink->OnConfMode(n.bMode);
}

void CConfManager::OnConfConfigInfo(const BYTE* pkt, int size)
{
    const int fixed = sizeof(ST_NOTIFY_CONF_CONFIGINFO);
    ConfDataBlock b;
    ConfParseResult pr = ConfParseConfConfigInfo(pkt, size, &b);
    if (pr == PKT_SHORT) {
        LogPrint(1, "recv ProcessConfConfigInfo size Error! nLen = %d sizeof(ST_NOTIFY_CONF_CONFIGINFO) = %d", size,
                 fixed);
        return;
    }
    if (pr != PKT_OK) {
        WORD wGetSize = reinterpret_cast<const ST_NOTIFY_CONF_CONFIGINFO*>(pkt)->wGetSize;
        LogPrint(1,
                 "recv ProcessConfConfigInfo size Error! nLen = %d sizeof(ST_NOTIFY_CONF_CONFIGINFO) = %d "
                 "pNotify->wGetSize = %d",
                 size, fixed, wGetSize);
        return;
    }
    if ((int)b.wOffset + b.wGetSize <= CONF_CONFIG_INFO_SIZE)
        memcpy(m_confInfo.bConfigInfo + b.wOffset, b.pData, b.wGetSize);
    if (m_pSink)
        m_pSink->OnConfConfigInfo(b.wOffset, b.wGetSize, b.pData);
}

// ---- exports ---------------------------------------------------------------------

extern "C" IConfManager* Zel_CreateConfManager()
{
    CConfManager* p = new (std::nothrow) CConfManager();
    return p ? static_cast<IConfManager*>(p) : nullptr;
}

extern "C" void Zel_DestroyConfManager(IConfManager* pManager)
{
    if (pManager)
        delete static_cast<CConfManager*>(pManager);
}
