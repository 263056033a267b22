#include "NetMgr.h"

#include "SlateModule.h"
#include "tcpwire.h"

#include <cstring>

CNetMgr::CNetMgr() : m_pool(WB_RECV_POOL_COUNT, WB_RECV_BUFFER)
{
    m_hStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_hWake = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

CNetMgr::~CNetMgr()
{
    CloseConnect();
    CloseHandle(m_hStop);
    CloseHandle(m_hWake);
}

BOOL CNetMgr::Start(const char* host, WORD port, HANDLE notify, ReceiveTap tap)
{
    if (!host || port == 0 || strnlen(host, WB_HOST_MAX) >= WB_HOST_MAX)
        return FALSE;
    strcpy(m_szHost, host);
    m_wPort = port;
    m_hNotify = notify;
    m_tap = std::move(tap);
    m_bClosed = false;
    m_pool.Reset();
    ResetEvent(m_hStop);
    ResetEvent(m_hWake);
    m_bConnected = FALSE;
    return StartThread();
}

BOOL CNetMgr::OpnCnect()
{
    uint32_t h = m_hSocket.exchange(0);
    if (h) {
        rarev_disconnect(h);
        rarev_closesocket(&h);
    }
    h = tcpwire_create();
    if (!h)
        return FALSE;
    if (!tcpwire_connect(h, m_szHost, m_wPort)) {
        rarev_closesocket(&h);
        return FALSE;
    }
    m_hSocket = h;
    // CloseConnect may have run between the create and now: it found no
    // handle to disconnect, so the stop event decides.
    if (WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0) {
        rarev_disconnect(h);
        return FALSE;
    }
    m_bConnected = TRUE;
    DataLog("OrvMgr::OpnCnect(%s, %d) Success\n", m_szHost, int(m_wPort));
    if (m_hNotify)
        SetEvent(m_hNotify);
    return TRUE;
}

BOOL CNetMgr::ConnectServer()
{
    for (int count = 1;; ++count) {
        if (OpnCnect())
            return TRUE;
        if (WaitForSingleObject(m_hStop, 1) == WAIT_OBJECT_0) {
            DataLog("ConnectServer() get evStop and exit \n");
            return FALSE;
        }
        if (count > 999999) {
            DataLog("CNetMgr::ConnectServer() is Try 10 Times and Failed\n");
            return FALSE;
        }
        WaitForSingleObject(m_hWake, WB_CONNECT_RETRY_MS);
        DataLog("CNetMgr::ConnectServer() connect is Faile and try connect again count=%d\n", count);
    }
}

DWORD CNetMgr::ThreadProc()
{
    if (!ConnectServer()) {
        DataLog("CNetMgr::ThreadProc()  connect Data Server Failed  and exit\n ");
        return 0;
    }
    CPoolBuffer* b = nullptr;  // kept while the tap handles what it receives
    for (;;) {
        if (WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0) {
            m_pool.ReleaseBuffer(b);
            DataLog("CNetMgr::ThreadProc() Receive Exit msg and eixt \n");
            return 0;
        }
        if (!b)
            b = m_pool.GetFreeBuffer(INFINITE);
        if (!b)
            break;
        int n = tcpwire_recv_block(m_hSocket.load(), b->m_pData, b->m_nCapacity);
        if (n >= 4) {
            if (m_tap && m_tap(*this, b->m_pData, n))
                continue;
            b->m_nLen = n;
            m_pool.QueueBuffer(b);
            b = nullptr;
            if (m_hNotify)
                SetEvent(m_hNotify);
            continue;
        }
        if (m_bConnected) {
            b->m_nLen = 0;
            m_pool.QueueBuffer(b);
            if (m_hNotify)
                SetEvent(m_hNotify);
        } else {
            m_pool.ReleaseBuffer(b);
        }
        DataLog("OrvMgr  msg m_bStart=%d\n", int(m_bConnected.load()));
        m_bConnected = FALSE;
        break;
    }
    DataLog("OrvMgr  m_bStart=%d\n", int(m_bConnected.load()));
    return 0;
}

BOOL CNetMgr::SendData(const BYTE* packet, int size)
{
    uint32_t h = m_hSocket.load();
    if (!h || !m_bConnected) {
        DataLog("OrvNetMgr::SendData() Failed socket=%d, bStart=%d, datalen=%d\n", int(h), int(m_bConnected.load()),
                size);
        return FALSE;
    }
    int r = tcpwire_send(h, packet, size);
    if (r > 0)
        return TRUE;
    DataLog("OrvNetMgr::SendData()  Failed  size=%d result=%d \n", size, r);
    return FALSE;
}

void CNetMgr::CloseConnect()
{
    if (m_bClosed.exchange(true))
        return;
    SetEvent(m_hStop);
    SetEvent(m_hWake);
    uint32_t h = m_hSocket.load();
    if (h)
        rarev_disconnect(h);
    m_pool.Stop();
    WaitThread();
    h = m_hSocket.exchange(0);
    if (h)
        rarev_closesocket(&h);
    m_bConnected = FALSE;
    DataLog("OrvMgr::CloseConnect() Ok\n");
}
