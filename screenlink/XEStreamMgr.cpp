#include "XEStreamMgr.h"

#include <new>

#include "Log.h"
#include "XEAVCptWith.h"
#include "XEConfig.h"
#include "tcpwire.h"

#define MGRLOG(...)                                   \
  do {                                                \
    if (m_pLog) m_pLog->ReallyPrintLine(__VA_ARGS__); \
  } while (0)

namespace {
// Depth of calls into a data sink on this thread: a sink that replaces
// itself from inside its own call cannot wait for that call to end.
thread_local int t_inSink = 0;
}  // namespace

CXEStreamMgr::CXEStreamMgr(CLog* pLog) : m_pLog(pLog) {}

CXEStreamMgr::~CXEStreamMgr() { Release(); }

BOOL CXEStreamMgr::Init(IXEStreamStatusSink* pSink) {
  if (!m_bTcpStarted) {
    tcpwire_startup();
    m_bTcpStarted = true;
  }
  m_pStatus = pSink;
  if (!m_pPlayer) m_pPlayer = new (std::nothrow) CXEAVCptWith(m_pLog);
  if (!m_pNet) {
    NetManagerSettings set;
    set.dwNetActiveTime = DWORD(XEConfig().nNetActiveTime);
    set.dwRecKeyInternal = DWORD(XEConfig().nRecKeyInternal);
    m_pNet = new (std::nothrow) CNetManager(m_pLog, m_pStatus, m_pPlayer, this, set);
  }
  // The sender comes with the stream-sending side; until then nothing can
  // be sent and StreamOpen fails.
  return m_pNet && m_pPlayer;
}

BOOL CXEStreamMgr::Release() {
  if (m_pNet) {
    m_pNet->Disconnect();
    delete m_pNet;
    m_pNet = nullptr;
  }
  if (m_pPlayer) {
    m_pPlayer->Close();
    delete m_pPlayer;
    m_pPlayer = nullptr;
  }
  m_pStatus = nullptr;
  SetDataSink(0, nullptr);
  if (m_bTcpStarted) {
    tcpwire_cleanup();
    m_bTcpStarted = false;
  }
  return TRUE;
}

BOOL CXEStreamMgr::Connect(const char* szIp, WORD wPort, WORD wId, DWORD dwKey) {
  if (!m_pNet || !szIp || wPort == 0) return FALSE;
  if (!m_pNet->Connect(szIp, wPort)) {
    MGRLOG("CXEStreamMgr::Connect() Connect Failed Ip=%s, port=%d\n", szIp, int(wPort));
    return FALSE;
  }
  m_pNet->SetLogin(wId, dwKey);
  return TRUE;
}

BOOL CXEStreamMgr::Disconnect() { return m_pNet ? m_pNet->Disconnect() : FALSE; }

BOOL CXEStreamMgr::ReqStartRecMediaData(int bRec, int nSrcId, int nSrcKey) {
  return m_pNet ? m_pNet->ReqStartRecMediaData(bRec, nSrcId, nSrcKey) : FALSE;
}

BOOL CXEStreamMgr::StreamOpen(XE_STREAM_OPEN_PARAMS* pParams) {
  // Without a sender no stream can be opened; the link sends nothing for it.
  (void)pParams;
  MGRLOG("SteamOpen Media Failed \n");
  if (m_pNet) m_pNet->SetStreamOpen(FALSE);
  return FALSE;
}

BOOL CXEStreamMgr::StreamClose() { return FALSE; }

BOOL CXEStreamMgr::MediaControl(XE_MEDIA_INFO*, DWORD dwOp) {
  // No file is open without a sender: a known operation does nothing.
  return dwOp <= 8;
}

HRESULT CXEStreamMgr::SetVideoParam(DWORD dwBitrate, DWORD dwQuality) {
  if (dwBitrate == 0 || dwQuality == 0) return E_FAIL;
  return S_OK;  // no encoder open: nothing to change
}

BOOL CXEStreamMgr::SetPlayWindow(HWND hWnd, int nAudioDevice) {
  return m_pPlayer ? m_pPlayer->SetPlayWindow(hWnd, nAudioDevice) : FALSE;
}

BOOL CXEStreamMgr::StopPlay() {
  if (m_pPlayer) m_pPlayer->Close();
  return TRUE;
}

BOOL CXEStreamMgr::AdjustPlayArea() { return m_pPlayer ? m_pPlayer->AdjustPlayArea() : FALSE; }

BOOL CXEStreamMgr::SetDataSink(int bEnable, IXEStreamDataSink* pSink) {
  if (t_inSink > 0) {
    m_pDataSink = pSink;
    m_bSinkEnabled = bEnable;
    return TRUE;
  }
  std::unique_lock<std::shared_mutex> lock(m_sinkLock);
  m_pDataSink = pSink;
  m_bSinkEnabled = bEnable;
  return TRUE;
}

BOOL CXEStreamMgr::SendStreamHeader() { return FALSE; }

BOOL CXEStreamMgr::OnMediaData(int nKind, const BYTE* pData, int nLen) {
  std::shared_lock<std::shared_mutex> lock(m_sinkLock);
  IXEStreamDataSink* sink = m_pDataSink;
  if (!sink || !m_bSinkEnabled) return FALSE;
  ++t_inSink;
  sink->OnData(nKind, pData, nLen);
  --t_inSink;
  return TRUE;
}
