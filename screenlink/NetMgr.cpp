#include "NetMgr.h"

#include <cstring>

#include "Log.h"
#include "tcpwire.h"

#define NETLOG(...)                                  \
  do {                                               \
    if (m_pLog) m_pLog->ReallyPrintLine(__VA_ARGS__); \
  } while (0)

CNetMgr::CNetMgr(CLog* pLog, HANDLE hNotify, int nConnectLimit)
    : m_pLog(pLog), m_hNotify(hNotify), m_nConnectLimit(nConnectLimit > 0 ? nConnectLimit : kDefaultConnectLimit) {
  m_hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hWake = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

CNetMgr::~CNetMgr() {
  CloseConnect();
  CloseHandle(m_hStop);
  CloseHandle(m_hWake);
}

BOOL CNetMgr::Start(const char* szHost, WORD wPort) {
  if (!szHost || wPort == 0) return FALSE;
  strncpy(m_szHost, szHost, sizeof m_szHost - 1);
  m_wPort = wPort;
  m_pool.ResetStop();
  ResetEvent(m_hStop);
  ResetEvent(m_hWake);
  m_bConnected = FALSE;
  m_bGaveUp = FALSE;
  return StartThread();
}

BOOL CNetMgr::OpenConnect() {
  uint32_t h = m_hSocket.exchange(0);
  if (h) {
    tcpwire_disconnect(h);
    tcpwire_closesocket(&h);
  }
  h = tcpwire_create();
  if (!h) return FALSE;
  if (!tcpwire_connect(h, m_szHost, m_wPort)) {
    tcpwire_closesocket(&h);
    return FALSE;
  }
  m_hSocket = h;
  const BYTE greeting[2] = {0x30, 2};
  tcpwire_send(h, greeting, sizeof greeting);
  m_bConnected = TRUE;
  NETLOG("CNetMgr::OpenConnect(%s, %d) Success\n", m_szHost, int(m_wPort));
  if (m_hNotify) SetEvent(m_hNotify);
  return TRUE;
}

BOOL CNetMgr::CloseConnect() {
  SetEvent(m_hStop);
  SetEvent(m_hWake);
  if (uint32_t h = m_hSocket.load()) tcpwire_disconnect(h);
  m_pool.SetStop();
  WaitThread();
  uint32_t h = m_hSocket.exchange(0);
  if (h) tcpwire_closesocket(&h);
  m_bConnected = FALSE;
  NETLOG("CNetMgr::CloseConnect() Ok\n");
  return TRUE;
}

BOOL CNetMgr::ConnectServer() {
  for (int n = 1;; ++n) {
    if (OpenConnect()) return TRUE;
    if (WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0) {
      NETLOG("ConnectServer() get evStop and exit \n");
      return FALSE;
    }
    if (n >= m_nConnectLimit) {
      NETLOG("CNetMgr::ConnectServer() is Try 10 Times and Failed\n");
      m_bGaveUp = TRUE;
      if (m_hNotify) SetEvent(m_hNotify);
      return FALSE;
    }
    WaitForSingleObject(m_hWake, kRetryWaitMs);
    NETLOG("CNetMgr::ConnectServer() connect is Faile and try connect again count=%d\n", n);
  }
}

BOOL CNetMgr::SendData(const void* pData, int nLen) {
  const uint32_t h = m_hSocket.load();
  if (!h || !m_bConnected) {
    NETLOG("CNetMgr::SendData() Failed socket=%d, bStart=%d, datalen=%d\n", int(h), int(m_bConnected.load()), nLen);
    return FALSE;
  }
  int err = 0;
  const int r = tcpwire_send_err(h, pData, nLen, &err);
  if (r > 0) return TRUE;
  NETLOG("CNetMgr::SendData()  Failed  size=%d result=%d error=%d\n", nLen, r, err);
  return FALSE;
}

DWORD CNetMgr::ThreadProc() {
  if (!ConnectServer()) {
    NETLOG("CNetMgr::ThreadProc()  connect Data Server Failed  and exit\n ");
    return 0;
  }
  while (WaitForSingleObject(m_hStop, 0) != WAIT_OBJECT_0) {
    CPoolBuffer* b = m_pool.GetFree(500);
    if (!b) {
      if (WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0) break;
      NETLOG("CNetMgr::ThreadProc()  buffer full \n");
      continue;
    }
    const int r = tcpwire_recv_block(m_hSocket.load(), b->pData, int(b->dwCapacity));
    if (r > 0) {
      b->dwLength = DWORD(r);
      m_pool.PutFilled(b);
      if (m_hNotify) SetEvent(m_hNotify);
      continue;
    }
    NETLOG("CNetMgr receive Disconnet msg m_bStart=%d, nRecResult=%d error=%d\n", int(m_bConnected.load()), r, 0);
    if (m_bConnected) {
      b->dwLength = 0;
      m_pool.PutFilled(b);
      if (m_hNotify) SetEvent(m_hNotify);
    } else {
      m_pool.PutFree(b);
    }
    m_bConnected = FALSE;
    NETLOG("CNetMgr Thread Exit m_bStart=%d\n", 0);
    return 0;
  }
  NETLOG("CNetMgr::ThreadProc() Receive Exit msg and eixt \n");
  return 0;
}
