#include "XEStreamMgr.h"

#include <new>

#include "Log.h"
#include "XEAVCptWith.h"
#include "XEConfig.h"
#include "XEStreamMaker.h"
#include "platform_internal.h"
#include "tcpwire.h"

#define MGRLOG(...)                                   \
  do {                                                \
    if (m_pLog) m_pLog->ReallyPrintLine(__VA_ARGS__); \
  } while (0)

namespace {
// Depth of calls into a data sink on this thread: a sink that replaces
// itself from inside its own call cannot wait for that call to end.
thread_local int t_inSink = 0;
// The companion program's event.
constexpr const char* kOverlayEvent = "i_PQEfwfwyTzrekdcMdqy@kagkklsfea[]";
}  // namespace

int StreamPacketCallback(BYTE bKind, const BYTE* pPiece, int nLen, int bFirst, int bLast, void* pContext) {
  if (pContext) static_cast<CXEStreamMgr*>(pContext)->OnStreamPacket(bKind, pPiece, nLen, bFirst, bLast);
  return 0;
}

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
  if (!m_pMaker) m_pMaker = new (std::nothrow) CXEStreamMaker(m_pLog, this);
  if (m_pMaker) m_pMaker->SetNet(m_pNet);
  return m_pNet && m_pPlayer && m_pMaker;
}

BOOL CXEStreamMgr::Release() {
  // The file's taps and the send thread use the link: they stop first. The
  // link is cut before the send thread is waited for, so a send blocked on
  // it returns.
  if (m_pMaker) m_pMaker->StopSources();
  if (m_pNet) m_pNet->Disconnect();
  if (m_pMaker) {
    m_pMaker->Close();
    m_pMaker->SetNet(nullptr);
  }
  delete m_pNet;
  m_pNet = nullptr;
  delete m_pMaker;
  m_pMaker = nullptr;
  if (m_pPlayer) {
    m_pPlayer->Close();
    delete m_pPlayer;
    m_pPlayer = nullptr;
  }
  StopOverlayHelper();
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
  // The companion gets its half second only when it could be started.
  if (StartOverlayHelper()) Sleep(500);
  HRESULT hr = E_INVALIDARG;
  if (pParams && m_pMaker) {
    pParams->pfnPacket = &StreamPacketCallback;
    pParams->pPacketContext = this;
    hr = m_pMaker->Open(pParams);
  }
  const BOOL ok = SUCCEEDED(hr);
  if (ok) {
    m_pMaker->SendStreamHeader();
  } else {
    MGRLOG("SteamOpen Media Failed \n");
  }
  if (m_pNet) m_pNet->SetStreamOpen(ok);
  StopOverlayHelper();
  return ok;
}

BOOL CXEStreamMgr::StreamClose() {
  if (!m_pMaker) return FALSE;
  if (m_pNet) m_pNet->SetStreamOpen(FALSE);
  return m_pMaker->Close() == 0;
}

BOOL CXEStreamMgr::MediaControl(XE_MEDIA_INFO* pInfo, DWORD dwOp) {
  if (dwOp > 8) return FALSE;
  return m_pMaker ? m_pMaker->MediaControl(pInfo, dwOp) : TRUE;
}

HRESULT CXEStreamMgr::SetVideoParam(DWORD dwBitrate, DWORD dwQuality) {
  if (!m_pMaker) return dwBitrate == 0 || dwQuality == 0 ? E_FAIL : S_OK;
  return m_pMaker->SetVideoParam(dwBitrate, dwQuality);
}

// Runs on the maker's send thread, which starts inside Open: the stream's id
// is the maker's, set before that thread starts.
int CXEStreamMgr::OnStreamPacket(BYTE bKind, const BYTE* pPiece, int nLen, int bFirst, int bLast) {
  if (m_pNet) m_pNet->SendMediaData(bKind, m_pMaker->MediaId(), pPiece, nLen, bFirst, bLast);
  return 0;
}

BOOL CXEStreamMgr::StartOverlayHelper(int nNumber) {
  StopOverlayHelper();
  // The running program's folder, not the library's.
  char exe[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string dir = exe;
  const size_t slash = dir.find_last_of('\\');
  dir = slash == std::string::npos ? std::string() : dir.substr(0, slash);
  std::string cmd = "\"" + dir + "\\VelmoraCopy.exe\" \"" + kOverlayEvent + "\"";
  if (nNumber != 0) cmd += " \"" + std::to_string(nNumber) + "\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::string line = cmd;  // CreateProcess may write into its command line
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    MGRLOG("Create overlay failed =%s\n", cmd.c_str());
    return FALSE;
  }
  if (pi.hThread) CloseHandle(pi.hThread);
  m_pHelper = pi.hProcess;
  MGRLOG("Create overlay Success =%s\n", cmd.c_str());
  return TRUE;
}

BOOL CXEStreamMgr::StopOverlayHelper() {
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, kOverlayEvent);
  if (ev) {
    SetEvent(ev);
    CloseHandle(ev);
  }
  HANDLE proc = m_pHelper;
  m_pHelper = nullptr;
  if (proc) {
    TerminateProcess(proc, 0);
    WaitForSingleObject(proc, 1000);
    CloseHandle(proc);
  }
  return TRUE;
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
  CExclusiveScope lock(m_sinkLock);
  m_pDataSink = pSink;
  m_bSinkEnabled = bEnable;
  return TRUE;
}

BOOL CXEStreamMgr::SendStreamHeader() { return m_pMaker ? m_pMaker->SendStreamHeader() : FALSE; }

BOOL CXEStreamMgr::OnMediaData(int nKind, const BYTE* pData, int nLen) {
  CSharedScope lock(m_sinkLock);
  IXEStreamDataSink* sink = m_pDataSink;
  if (!sink || !m_bSinkEnabled) return FALSE;
  ++t_inSink;
  sink->OnData(nKind, pData, nLen);
  --t_inSink;
  return TRUE;
}
