#include "StreamControl.h"

#include <algorithm>
#include <cstring>

#include "MediaProtocol.h"
#include "MediaTrace.h"
#include "StreamPacket.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

namespace {
constexpr WORD kFirstLocalPort = 7001;
constexpr DWORD kProbePassMs = 200;
constexpr DWORD kProbeGiveUpMs = 5000;
constexpr DWORD kDropPortAfterMs = 50000;
constexpr DWORD kRelayWaitMs = 1000;
// The longest one receive call waits for the first datagram; a stop or a
// switch to the relay wakes it at once.
constexpr DWORD kReceiveWaitMs = 1000;
}  // namespace

CStreamControl::CStreamControl() = default;

CStreamControl::~CStreamControl() {
  DeconnectStreamServer();
  m_Socket.Close();
  m_Socket.FreePackets();
}

DWORD WINAPI CStreamControl::ThreadThunk(LPVOID p) { return static_cast<CStreamControl*>(p)->ThreadProc(); }

void CStreamControl::ConnectStreamServer(WORD wLocalMediaID, const char* host, const WORD* ports) {
  CCritScope g(m_csThread);
  StopThread();
  m_bStop = FALSE;
  if (host && std::strlen(host) < sizeof m_szHost) std::strcpy(m_szHost, host);
  int i = 0;
  for (; ports && i < 63 && ports[i]; ++i) m_wPorts[i] = ports[i];
  m_wPorts[i] = 0;
  m_wMediaID = wLocalMediaID;
  if (m_bForceTcp) SetTransportMode(FALSE);
  m_RelayQueue.ResetStop();
  if (!m_hThread) {
    DWORD id = 0;
    m_hThread = CreateThread(nullptr, 0, ThreadThunk, this, 0, &id);
    m_dwThreadId = id;
    if (m_hThread) SetThreadPriority(m_hThread, THREAD_PRIORITY_HIGHEST);
    m_bRunning = m_hThread != nullptr;
  }
}

void CStreamControl::DeconnectStreamServer() {
  CCritScope g(m_csThread);
  StopThread();
}

// The stream thread never takes m_csThread: it ends while it is held.
void CStreamControl::StopThread() {
  m_bStop = TRUE;
  m_RelayQueue.SetStop();
  m_Socket.Wake();
  if (m_hThread) {
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_bRunning = false;
    m_dwThreadId = 0;
  }
}

void CStreamControl::ResendTransportMode() { SendTransportMode(m_bRelay); }

void CStreamControl::SetForceTcp(BOOL bForce) {
  if (bForce) {
    m_bForceTcp = TRUE;
    m_bModeNotified = FALSE;
    SetTransportMode(FALSE);
    m_Socket.Wake();  // the stream thread may wait in the UDP receive
  } else {
    m_wServerPort = 0;
    m_bModeNotified = FALSE;
    m_bRelay = 0;
    SendTransportMode(0);
    m_bForceTcp = FALSE;
  }
}

BOOL CStreamControl::SendData(BYTE* pPacket, int nLen) {
  if (!pPacket || nLen <= 0) return FALSE;
  if (!m_bRelay) return m_Socket.SendTo(pPacket, nLen);
  if (nLen > MD_RELAY_MAX_PACKET || !m_pSink.load()) return FALSE;
  CDataBuffer* buf = m_RelayQueue.GetFreeBuffer(0);
  if (!buf) return FALSE;
  BYTE* p = buf->GetBuffer(UINT(nLen + MD_HEADER_SIZE));
  if (!p) {
    m_RelayQueue.ReleaseBuffer(buf);
    return FALSE;
  }
  int len = MdBuildUdpData(p, pPacket, nLen);
  buf->SetDataLen(UINT(len));
  m_RelayQueue.PutDataBuffer(buf);
  return TRUE;
}

void CStreamControl::SendHello() {
  BYTE hello[ST_HELLO_SIZE];
  WriteHello(hello, m_wMediaID);
  SendData(hello, sizeof hello);
}

void CStreamControl::SendTransportMode(BYTE bRelay) {
  IStreamControlSink* sink = m_pSink;
  if (!sink || m_bStop) return;
  BYTE msg[11];
  int len = MdBuildTcpRelay(msg, bRelay != 0);
  sink->SendControlData(msg, len);
}

void CStreamControl::SetTransportMode(BOOL bUdp) {
  IStreamControlSink* sink = m_pSink;
  if (!sink || m_bStop) return;
  BOOL udp = bUdp && !m_bForceTcp;
  if (udp && m_bRelay) SendTransportMode(0);
  if (!udp && m_bRelay != 1) SendTransportMode(1);
  const bool changed = !m_bModeNotified || BOOL(m_bRelay) == udp;
  // The mode is stored before the sink hears of it, so that whatever the
  // sink does on the notice already goes the new way.
  m_bRelay = udp ? 0 : 1;
  if (changed) {
    m_bModeNotified = TRUE;
    sink->NotifyTransportMode(udp);
  }
}

bool CStreamControl::IsListedPort(WORD port) const {
  for (int i = 0; i < 64 && m_wPorts[i]; ++i)
    if (m_wPorts[i] == port) return true;
  return false;
}

bool CStreamControl::FromServer(const CUdpPacket* p) const {
  return p->wPort != 0 && p->wPort == m_wServerPort && p->dwAddr == m_dwServerAddr;
}

BOOL CStreamControl::DoConnectServer() {
  DWORD start = GetTickCount();
  MediaTrace(3, "CStreamControl::DoConnectServer Begin\r\n");
  while (!m_bStop) {
    for (int i = 0; i < 64 && m_wPorts[i] && !m_bStop; ++i) {
      m_Socket.SetPeer(m_szHost, m_wPorts[i]);
      SendHello();
    }
    // Answers are taken as they arrive; the pass ends on the first good one,
    // or after kProbePassMs without one. What comes from elsewhere before
    // the server answers is dropped.
    const DWORD passStart = GetTickCount();
    for (DWORD waited = 0; waited < kProbePassMs && !m_bStop; waited = GetTickCount() - passStart) {
      m_Socket.Receive(kProbePassMs - waited);
      while (CUdpPacket* p = m_Socket.GetPacket()) {
        // The answer is recognised by its source port; its address and port
        // are then the only source taken.
        if (IsListedPort(p->wPort)) {
          m_dwAliveTime = GetTickCount();
          m_dwServerAddr = p->dwAddr;
          m_wServerPort = p->wPort;
          delete p;
          m_Socket.SetPeer(m_szHost, m_wServerPort);
          SetTransportMode(TRUE);
          return TRUE;
        }
        delete p;
      }
    }
    if (GetTickCount() - start > kProbeGiveUpMs) {
      SetTransportMode(FALSE);
      return FALSE;
    }
  }
  MediaTrace(3, "CStreamControl::DoConnectServer End\r\n");
  return FALSE;
}

// How long the UDP loop may wait for a datagram before its next duty: the
// first keep-alive hello, the next one, or dropping the port.
DWORD CStreamControl::ReceiveWait(DWORD now, DWORD lastHello) const {
  if (!m_wServerPort) return 0;
  DWORD alive = now - m_dwAliveTime;
  DWORD wait = kReceiveWaitMs;
  if (alive < kMdKeepAliveAfterMs)
    wait = std::min<DWORD>(wait, kMdKeepAliveAfterMs - alive);
  else
    wait =
        std::min<DWORD>(wait, now - lastHello > kMdKeepAliveRetryMs ? 0 : kMdKeepAliveRetryMs + 1 - (now - lastHello));
  if (alive <= kDropPortAfterMs) wait = std::min<DWORD>(wait, kDropPortAfterMs + 1 - alive);
  return wait;
}

DWORD CStreamControl::ThreadProc() {
  m_wBoundPort = m_Socket.Bind(kFirstLocalPort);
  if (!m_wBoundPort) return 0;
  m_wServerPort = 0;
  DWORD lastHello = 0;
  MediaTrace(3, "CStreamControl::ThreadProc Begin\r\n");
  while (!m_bStop) {
    if (m_bRelay) {
      CDataBuffer* buf = m_RelayQueue.GetDataBuffer(kRelayWaitMs);
      if (!buf) continue;
      const BYTE* data = buf->GetData();
      int len = int(buf->GetDataLen());
      if (IStreamControlSink* sink = m_pSink) sink->SendControlData(buf->GetData(), len);
      if (len < MD_HEADER_SIZE || len != LoadLE16(data + 8) + MD_HEADER_SIZE)
        MediaTrace(1, "CStreamControl::ThreadProc TCP pBuf->GetDataLen() ERROR!\r\n");
      m_RelayQueue.ReleaseBuffer(buf);
      continue;
    }
    if (!m_wServerPort && !DoConnectServer()) continue;
    DWORD now = GetTickCount();
    if (now - m_dwAliveTime >= kMdKeepAliveAfterMs && now - lastHello > kMdKeepAliveRetryMs) {
      SendHello();
      lastHello = now;
    }
    if (now - m_dwAliveTime > kDropPortAfterMs) m_wServerPort = 0;
    m_Socket.Receive(ReceiveWait(now, lastHello));
    while (CUdpPacket* p = m_Socket.GetPacket()) {
      if (FromServer(p)) DispatchPacket(p->pData, p->nLen);
      delete p;
    }
  }
  MediaTrace(3, "CStreamControl::ThreadProc End\r\n");
  return 0;
}

void CStreamControl::DispatchPacket(BYTE* pPacket, int nLen) {
  if (!pPacket || nLen <= 0) return;
  switch (pPacket[0]) {
    case ST_PACKET_HELLO: m_dwAliveTime = GetTickCount(); return;
    case ST_PACKET_VIDEO:
    case ST_PACKET_AUDIO:
    case ST_PACKET_LOSS_REPORT: break;
    default: return;  // kind 2 and unknown kinds are ignored
  }
  if (!StreamPacketCheck(pPacket, nLen)) {
    MediaTrace(1, "CStreamControl::DispatchPacket short packet kind=%d len=%d\n", pPacket[0], nLen);
    return;
  }
  IStreamControlSink* sink = m_pSink;
  if (!sink) return;
  switch (pPacket[0]) {
    case ST_PACKET_VIDEO: sink->OnRecvVideoPacket(pPacket, nLen); break;
    case ST_PACKET_AUDIO: sink->OnRecvAudioPacket(pPacket, nLen); break;
    case ST_PACKET_LOSS_REPORT: sink->OnRecvAudioReport(pPacket, nLen); break;
  }
}
