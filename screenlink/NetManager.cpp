#include "NetManager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "FrmMaker.h"
#include "Log.h"
#include "NetMgr.h"
#include "XEFormat.h"
#include "XEStreamSinks.h"
#include "objbase.h"

#define NETLOG(...)                                  \
  do {                                               \
    if (m_pLog) m_pLog->ReallyPrintLine(__VA_ARGS__); \
  } while (0)

CNetManager::CNetManager(CLog* pLog, IXEStreamStatusSink* pStatus, CXEFrmMaker* pPlayer, CNetOwner* pOwner,
                         const NetManagerSettings& settings)
    : m_pLog(pLog), m_pStatus(pStatus), m_pPlayer(pPlayer), m_pOwner(pOwner), m_set(settings) {
  m_hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hReconnect = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hLogin = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hRecvReq = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hNotify = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

CNetManager::~CNetManager() {
  Disconnect();
  for (HANDLE h : {m_hStop, m_hReconnect, m_hLogin, m_hRecvReq, m_hNotify}) CloseHandle(h);
}

void CNetManager::StopThread() {
  SetEvent(m_hStop);
  WaitThread();
}

BOOL CNetManager::Connect(const char* szIp, WORD wPort) {
  if (!szIp || wPort == 0) return FALSE;
  m_wPort = wPort;
  strncpy(m_szHost, szIp, sizeof m_szHost - 1);
  m_szHost[sizeof m_szHost - 1] = 0;
  ResetEvent(m_hLogin);
  ResetEvent(m_hReconnect);
  ResetEvent(m_hRecvReq);
  StopThread();
  BOOL ok;
  {
    CCritScope lock(m_cs);
    delete m_pNet;
    m_pNet = new (std::nothrow) CNetMgr(m_pLog, m_hNotify, m_set.nConnectLimit);
    if (!m_pNet) NETLOG("new CNetMgr() Failed\n");
    ok = m_pNet && m_pNet->Start(m_szHost, m_wPort);
  }
  if (!ok) return FALSE;
  m_bGaveUpReported = false;
  ResetEvent(m_hReconnect);
  ResetEvent(m_hStop);
  return StartThread();
}

BOOL CNetManager::SetLogin(WORD wId, DWORD dwKey) {
  m_wLoginId = wId;
  m_dwLoginKey = dwKey;
  m_nBackOffCount = 0;
  m_dwBackOffTick = GetTickCount();
  SetEvent(m_hLogin);
  return TRUE;
}

BOOL CNetManager::Disconnect() {
  m_bStartSend = FALSE;
  m_bRecvAccepted = FALSE;
  m_bReconnected = FALSE;
  ResetEvent(m_hLogin);
  ResetEvent(m_hReconnect);
  ResetEvent(m_hRecvReq);
  StopThread();
  {
    CCritScope lock(m_cs);
    delete m_pNet;
    m_pNet = nullptr;
  }
  m_bStreamOpen = FALSE;
  m_bRecvRequest = FALSE;
  m_bLoggedIn = FALSE;
  m_dwLastActive = 0;
  m_nHeaderLen = 0;
  m_dwLastHeaderPush = 0;
  return TRUE;
}

BOOL CNetManager::Send(const void* p, int n) { return m_pNet ? m_pNet->SendData(p, n) : FALSE; }

bool CNetManager::NetConnected() {
  CCritScope lock(m_cs);
  return m_pNet && m_pNet->IsConnected();
}

BOOL CNetManager::SendLogin() {
  CCritScope lock(m_cs);
  if (!m_pNet) return FALSE;
  m_cmd[0] = CMD_REQUEST_LOGIN_SCREEN_SERVER;
  memcpy(m_cmd + 1, &m_wLoginId, 2);
  memcpy(m_cmd + 3, &m_dwLoginKey, 4);
  return Send(m_cmd, 7);
}

BOOL CNetManager::SendReq(int bRec) {
  CCritScope lock(m_cs);
  if (!m_pNet) return FALSE;
  const WORD id = WORD(m_nLastSrcId.load());
  const DWORD key = DWORD(m_nLastSrcKey.load());
  m_cmd[0] = CMD_REQUEST_START_RECV;
  memcpy(m_cmd + 1, &id, 2);
  memcpy(m_cmd + 3, &key, 4);
  m_cmd[7] = bRec ? 1 : 0;
  // Another participant's stream key stays out of the log.
  NETLOG("Net ReqStartRecMediaData bRec=%d, SrcId=%d, SrcPwd=%s\n", int(m_cmd[7]), int(id), "***");
  return Send(m_cmd, 8);
}

BOOL CNetManager::ReqStartRecMediaData(int bRec, int nSrcId, int nSrcKey) {
  {
    CCritScope lock(m_cs);
    if (!m_pNet) return FALSE;
  }
  m_nLastSrcId = nSrcId;
  m_nLastSrcKey = nSrcKey;
  m_bRecvRequest = TRUE;
  return SendReq(bRec);
}

BOOL CNetManager::SendActive() {
  if (!m_bLoggedIn || !NetConnected()) return FALSE;
  const DWORD now = timeGetTime();
  if (m_dwLastActive != 0 && now - m_dwLastActive < m_set.dwNetActiveTime) return FALSE;
  const BYTE msg[2] = {CMD_ACTIVE_PACKET, 0};
  {
    CCritScope lock(m_cs);
    if (!Send(msg, 2)) return FALSE;
  }
  m_dwLastActive = now ? now : 1;
  NETLOG("ppppppppppppppppppppp pppppppppppppppppp Send Active Time =%d \n", int(now));
  return TRUE;
}

BOOL CNetManager::SendMediaData(BYTE bKind, BYTE bMediaId, const BYTE* pData, int nLen, int bFirst, int bLast) {
  if (!pData || nLen < 0 || nLen > kMediaBufferSize - 3) return FALSE;
  if (bKind != XE_KIND_HEADER && !m_bStartSend) return FALSE;
  CCritScope lock(m_cs);
  if (!m_pNet) return FALSE;
  m_media[0] = CMD_SCREEN_MEDIA_DATA;
  m_media[1] = bKind;
  m_media[2] = BYTE((bLast ? 1 : 0) << 7 | (bMediaId & 0x3F) << 1 | (bFirst & 1));
  memcpy(m_media + 3, pData, size_t(nLen));
  return Send(m_media, nLen + 3);
}

void CNetManager::DealCmdData(const BYTE* pMsg, int nLen) {
  if (!pMsg || nLen < 1) {
    NETLOG("CNetManager::DealCmdData() Recieve Error Data dataLen=%d\n", nLen);
    return;
  }
  switch (pMsg[0]) {
    case CMD_ACTIVE_PACKET:
      NETLOG("Receive Active Packet time=%d\n", int(timeGetTime()));
      return;
    case CMD_SCREEN_MEDIA_DATA:
      DealMediaData(pMsg, nLen);
      return;
    case CMD_NOTIFY_START_STOP_SEND_SCREEN_DATA:
      if (nLen < 2) {
        NETLOG("Receive Error of CMD_NOTIFY_START_STOP_SEND_SCREEN_DATA Datalen=%d\n", nLen);
        return;
      }
      m_bStreamOpen = TRUE;
      if (pMsg[1] == 1) {
        m_bStartSend = TRUE;
        NETLOG("CMD_NOTIFY_START_STOP_SEND_SCREEN_DATA      Start send Success \n");
      } else if (pMsg[1] == 0) {
        m_bStartSend = FALSE;
        NETLOG("CMD_NOTIFY_START_STOP_SEND_SCREEN_DATA     Stop send Success \n");
      } else {
        NETLOG("Receive Unknow Result \n");
      }
      return;
    case CMD_RESPONSE_LOGIN_SCREEN_SERVER:
      DealLoginResponse(pMsg, nLen);
      return;
    case CMD_RESPONSE_START_RECV_SCREEN_DATA: {
      if (nLen < 3) {
        NETLOG("Receive Error of CMD_RESPONSE_START_RECV_SCREEN_DATA Datalen=%d\n", nLen);
        return;
      }
      const int err = pMsg[1] | pMsg[2] << 8;
      m_bRecvRequest = TRUE;
      if (err == 0) {
        m_bRecvAccepted = TRUE;
      } else {
        m_bRecvAccepted = FALSE;
        m_dwLastRecvReq = timeGetTime();
      }
      NETLOG("CMD_RESPONSE_START_RECV_SCREEN_DATA Response is Error =%d \n", err);
      return;
    }
    default:
      NETLOG("Receive is unknow cmd =%d\n", int(pMsg[0]));
  }
}

void CNetManager::DealLoginResponse(const BYTE* pMsg, int nLen) {
  if (nLen <= 2) {
    NETLOG("Receive Error of CMD_RESPONSE_LOGIN_SCREEN_SERVER Datalen=%d\n", nLen);
    return;
  }
  const int err = pMsg[1] | pMsg[2] << 8;
  if (err != 0) {
    if (m_pStatus) m_pStatus->OnStatus(1, err);
    NETLOG("Login MediaServer Failed Error=%d \n", err);
    return;
  }
  m_bLoggedIn = TRUE;
  if (m_bReconnected) {
    NETLOG("RecConnect Login Server is OK\n");
    if (m_pStatus) m_pStatus->OnStatus(4, 0);
  } else {
    if (m_pStatus) m_pStatus->OnStatus(2, 0);
    NETLOG("Login MediaServer Success \n");
  }
}

void CNetManager::DealMediaData(const BYTE* pMsg, int nLen) {
  if (!m_pPlayer) return;
  if (nLen < 3) {
    NETLOG("CNetManager::DealMediaData() short message dataLen=%d\n", nLen);
    return;
  }
  const BYTE* payload = pMsg + 3;
  const int n = nLen - 3;
  switch (pMsg[1]) {
    case XE_KIND_AUDIO:
    case XE_KIND_VIDEO_DELTA:
    case XE_KIND_VIDEO_KEY:
      if (n > 0) m_pPlayer->OnPacket(payload, n);
      PushMediaData(payload, n);
      return;
    case XE_KIND_HEADER:
      m_pPlayer->Open(payload, n);
      if (n <= kHeaderStoreSize) {
        memcpy(m_header, payload, size_t(n));
        m_nHeaderLen = n;
      }
      return;
    default:
      return;
  }
}

void CNetManager::PushMediaData(const BYTE* pData, int nLen) {
  if (!m_pOwner) return;
  const DWORD now = timeGetTime();
  if (m_nHeaderLen > 0 && (m_dwLastHeaderPush == 0 || now - m_dwLastHeaderPush >= m_set.dwRecKeyInternal) &&
      m_pOwner->OnMediaData(1, m_header, m_nHeaderLen))
    m_dwLastHeaderPush = now ? now : 1;
  m_pOwner->OnMediaData(0, pData, nLen);
}

void CNetManager::InternalReConnect() {
  CCritScope lock(m_cs);
  delete m_pNet;
  m_pNet = new (std::nothrow) CNetMgr(m_pLog, m_hNotify, m_set.nConnectLimit);
  if (!m_pNet)
    NETLOG("new CNetMgr() Failed\n");
  else if (!m_pNet->Start(m_szHost, m_wPort))
    NETLOG("CNetManager::InternalReConnect() Failed \n");
}

static bool IsSet(HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }

static DWORD Remaining(DWORD since, DWORD interval, DWORD now) {
  const DWORD passed = now - since;
  return passed >= interval ? 0 : interval - passed;
}

DWORD CNetManager::NextWait() {
  DWORD wait = INFINITE;
  const DWORD now = GetTickCount();
  const bool connected = NetConnected();
  // A login or reconnect set while the link is up is due now (it may have
  // been set after the connect's wake-up was taken).
  if (connected && (IsSet(m_hLogin) || IsSet(m_hReconnect))) return 0;
  if (m_bLoggedIn && connected)
    wait = m_dwLastActive == 0 ? 0 : std::min(wait, Remaining(m_dwLastActive, m_set.dwNetActiveTime, timeGetTime()));
  if (!connected && !m_bGaveUpReported) {
    if (IsSet(m_hReconnect))
      wait = std::min(wait, Remaining(m_dwBackOffTick, std::min(DWORD(m_nBackOffCount) * kBackOffMs, kBackOffMaxMs), now));
    else if (IsSet(m_hLogin))
      wait = std::min(wait,
                      Remaining(m_dwBackOffTick, std::min(DWORD(m_nBackOffCount + 1) * kBackOffMs, kBackOffMaxMs), now));
  }
  if (IsSet(m_hRecvReq) && !m_bRecvAccepted)
    wait = std::min(wait, Remaining(m_dwLastRecvReq, kReqRetryMs, timeGetTime()));
  return wait;
}

DWORD CNetManager::ThreadProc() {
  CoInitialize(nullptr);
  for (;;) {
    // Events already set stand for pending work that falls due with time;
    // wait only on those that are not, so a newly set one wakes the thread.
    HANDLE hs[5];
    DWORD n = 0;
    hs[n++] = m_hStop;
    hs[n++] = m_hNotify;
    for (HANDLE h : {m_hReconnect, m_hLogin, m_hRecvReq})
      if (!IsSet(h)) hs[n++] = h;
    WaitForMultipleObjects(n, hs, FALSE, NextWait());
    if (IsSet(m_hStop)) break;
    const DWORD now = GetTickCount();
    CNetMgr* net = nullptr;
    {
      CCritScope lock(m_cs);
      net = m_pNet;
    }
    if (net && net->GaveUp() && !m_bGaveUpReported && (IsSet(m_hReconnect) || IsSet(m_hLogin))) {
      // The connect attempts ran out: say so once.
      m_bGaveUpReported = true;
      if (m_pStatus) m_pStatus->OnStatus(6, 0);
    }
    if (IsSet(m_hReconnect)) {
      if (NetConnected()) {
        m_nBackOffCount = 0;
        SendLogin();
        ResetEvent(m_hReconnect);
        m_bReconnected = TRUE;
        NETLOG("Reconnect Success and send login packet again +++++++++++\n");
        if (m_pOwner && m_bStreamOpen) {
          NETLOG("Disconnect and reconnect Success  and Send head data again \n");
          m_pOwner->SendStreamHeader();
        }
        if (m_pOwner && m_bRecvRequest) {
          NETLOG("Disconnect and reconnect success, and send ReqRec again \n");
          // A new request waits for its own answer; the old acceptance
          // would end the retries before the answer is in.
          m_bRecvAccepted = FALSE;
          SendReq(1);
          m_dwLastRecvReq = timeGetTime();
          SetEvent(m_hRecvReq);
        }
      } else if (!m_bGaveUpReported) {
        const DWORD interval = std::min(DWORD(m_nBackOffCount) * kBackOffMs, kBackOffMaxMs);
        if (now - m_dwBackOffTick >= interval) {
          if (m_pStatus) m_pStatus->OnStatus(5, 2);
          ++m_nBackOffCount;
          m_dwBackOffTick = now;
          NETLOG("CNetManager::ThreadProc() Start reconnect tick=%d, count=%d\n", int(now), m_nBackOffCount);
        }
      }
    }
    if (IsSet(m_hLogin)) {
      if (NetConnected()) {
        ResetEvent(m_hLogin);
        SendLogin();
      } else if (!m_bGaveUpReported) {
        const DWORD interval = std::min(DWORD(m_nBackOffCount + 1) * kBackOffMs, kBackOffMaxMs);
        if (now - m_dwBackOffTick >= interval) {
          ++m_nBackOffCount;
          m_dwBackOffTick = now;
          NETLOG("CNetManager::ThreadProc() First connect tick=%d count=%d\n", int(now), m_nBackOffCount);
        }
      }
    }
    // Drain what the receive thread queued.
    while (net) {
      CPoolBuffer* b = net->Pool().GetFilled(0);
      if (!b) break;
      SendActive();
      if (b->dwLength == 0) {
        net->Pool().PutFree(b);
        if (WaitForSingleObject(m_hStop, 50) == WAIT_OBJECT_0) break;
        NETLOG("Thread of cmdMgr receive Disconnect of server\n");
        if (m_pStatus) m_pStatus->OnStatus(3, 0);
        // The first reconnect report comes at once, before the new
        // connection can race it; the next ones follow the back-off.
        if (m_pStatus) m_pStatus->OnStatus(5, 2);
        m_nBackOffCount = 1;
        m_dwBackOffTick = GetTickCount();
        NETLOG("CNetManager::ThreadProc() Start reconnect tick=%d, count=%d\n", int(m_dwBackOffTick), m_nBackOffCount);
        m_bReconnected = FALSE;
        m_bLoggedIn = FALSE;
        m_bStartSend = FALSE;
        ResetEvent(m_hLogin);
        InternalReConnect();
        SetEvent(m_hReconnect);
        break;
      }
      DealCmdData(b->pData, int(b->dwLength));
      net->Pool().PutFree(b);
    }
    SendActive();
    if (IsSet(m_hRecvReq)) {
      if (!m_bRecvAccepted) {
        const DWORD t = timeGetTime();
        if (t - m_dwLastRecvReq >= kReqRetryMs) {
          m_dwLastRecvReq = t;
          SendReq(1);
          NETLOG("Disconnect and reconnect success, and send ReqRec again time=%d\n", int(t));
        }
      } else {
        ResetEvent(m_hRecvReq);
      }
    }
  }
  NETLOG("CNetManager::ThreadProc() Wait stop event and exit\n");
  NETLOG("CNetManager::ThreadProc() Thread of cmdMgr Exit\n");
  CoUninitialize();
  return 0;
}
