#include "MediaControlLink.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "MediaTrace.h"
#include "tcpwire.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

CMediaControlLink::CMediaControlLink(const char* szName, bool bHello) : m_szName(szName), m_bHello(bHello) {
  m_hStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

CMediaControlLink::~CMediaControlLink() {
  CloseLink();
  if (m_hStopEvent) CloseHandle(m_hStopEvent);
}

void CMediaControlLink::SetStopFlag() {
  m_bStop = TRUE;
  SetEvent(m_hStopEvent);
}

bool CMediaControlLink::Pause(DWORD ms) { return WaitForSingleObject(m_hStopEvent, ms) == WAIT_OBJECT_0 || m_bStop; }

BOOL CMediaControlLink::StartLink(WORD wMediaID, const char* host, WORD wPort, DWORD dwValue) {
  if (!host || std::strlen(host) >= sizeof m_szHost) return FALSE;
  CloseLink();
  m_bStop = FALSE;
  m_bConnected = FALSE;
  ResetEvent(m_hStopEvent);
  m_wMediaID = wMediaID;
  std::strcpy(m_szHost, host);
  m_wPort = wPort;
  m_dwValue = dwValue;
  if (!m_hThread) {
    DWORD id = 0;
    m_hThread = CreateThread(nullptr, 0, ThreadThunk, this, 0, &id);
    m_dwThreadId = id;
  }
  return m_hThread != nullptr;
}

void CMediaControlLink::CloseLink() {
  {
    CCritScope g(m_csLink);
    if (!m_hLink && !m_hThread) return;
    m_bConnected = FALSE;
    SetStopFlag();
    MediaTrace(3, "%s::CloseSocket\n", m_szName);
    if (m_hLink) tcpwire_disconnect(m_hLink);
  }
  if (m_hThread) {
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_dwThreadId = 0;
  }
  MediaTrace(3, "%s::CloseSocket tcpwire_disconnect\n", m_szName);
  uint32_t h = m_hLink.exchange(0);
  if (h) tcpwire_closesocket(&h);
  MediaTrace(3, "%s::CloseSocket tcpwire_closesocket\n", m_szName);
}

int CMediaControlLink::SendLinkData(const BYTE* buf, int len) {
  if (!m_bConnected && m_bStop) return 0;
  uint32_t h = m_hLink;
  if (tcpwire_send(h, buf, len) != len) m_bConnected = FALSE;
  return 1;
}

BOOL CMediaControlLink::Connect() {
  uint32_t old = 0;
  {
    CCritScope g(m_csLink);
    old = m_hLink.exchange(0);
  }
  if (old) tcpwire_closesocket(&old);
  uint32_t h = tcpwire_create();
  if (!h) return FALSE;
  {
    CCritScope g(m_csLink);
    m_hLink = h;
    if (m_bStop) return FALSE;
  }
  ++m_dwAttempts;
  if (!tcpwire_connect(h, m_szHost, m_wPort)) return FALSE;
  m_bConnected = TRUE;
  BYTE msg[16];
  if (m_bHello) tcpwire_send(h, msg, MdBuildHello(msg));
  SendLinkData(msg, MdBuildLogin(msg, m_wMediaID, m_dwValue));
  return TRUE;
}

void CMediaControlLink::Dispatch(const BYTE* buf, int len) {
  MdMessage msg;
  switch (MdParseServerMessage(buf, len, &msg)) {
    case MdParse::Ok: OnServerMessage(msg); break;
    case MdParse::BadVersion:
      MediaTrace(1, "%s::ProcessRecvData pHeader->wCmdID=%d pHeader->nVersion=%d DEVIDEV_CMD_VERSION=%d\n", m_szName,
                 msg.wCmdID, int(msg.nVersion), int(DEVIDEV_CMD_VERSION));
      break;
    case MdParse::BadRelay:
      MediaTrace(1, "sizeof(ST_NOTIFY_MD_UDP_DATA) nSize=%d pNotify->Head.wDataLen = %d \n", len, msg.wDataLen);
      break;
    case MdParse::Unknown: MediaTrace(1, "%s::ProcessRecvData Unknown wCmdID=%d \n", m_szName, msg.wCmdID); break;
    case MdParse::Short:
      MediaTrace(1, "%s::ProcessRecvData short message nSize=%d\n", m_szName, len);
      break;
    case MdParse::BadSize: break;  // dropped without a line
  }
}

BOOL CMediaControlLink::HandleCommonMessage(const MdMessage& msg, CVideoLocal& video, IMediaControlNotify* notify) {
  const BOOL ok = msg.wResult == 0;
  switch (msg.wCmdID) {
    case RESPONSE_MD_START_SEND_VIDEO:
      video.StartSend(m_wMediaID);
      if (notify) notify->OnStartSendVideo(m_wMediaID, ok);
      return TRUE;
    case RESPONSE_MD_STOP_SEND_VIDEO:
      video.StopSend();
      if (notify) notify->OnStopSendVideo(m_wMediaID, ok);
      return TRUE;
    case RESPONSE_MD_CHANGE_VIDEO_SIZE:
      if (notify) notify->OnChangeVideoSize(m_wMediaID, msg.wSizeType);
      return TRUE;
    case RESPONSE_MD_KEEPALIVE: OnKeepAliveAnswer(GetTickCount()); return TRUE;
    default: return FALSE;
  }
}

DWORD CMediaControlLink::KeepAliveWait(DWORD now) const {
  DWORD sinceAnswer = now - m_KeepAlive.dwLastAnswer;
  DWORD t1 = sinceAnswer > 20000 ? 0 : 20001 - sinceAnswer;
  DWORD sinceSent = now - m_KeepAlive.dwLastSent;
  DWORD t2 = (m_KeepAlive.bSent && sinceSent < 1000) ? 1000 - sinceSent : 0;
  return std::max(t1, t2);
}

DWORD WINAPI CMediaControlLink::ThreadThunk(LPVOID p) { return static_cast<CMediaControlLink*>(p)->ThreadProc(); }

DWORD CMediaControlLink::ThreadProc() {
  MediaTrace(3, "%s::ThreadPro Begin\r\n", m_szName);
  std::vector<BYTE> buf(MD_RECV_CAPACITY);
  m_KeepAlive = MdKeepAlive{};
  bool hadReply = false;
  // Whether this thread holds a connection. A break is taken below however
  // it was found (a receive here, or a failed send on any thread clearing
  // m_bConnected), so that every break waits as the derived class asks
  // before the next connect.
  bool linked = false;
  DWORD idleWait = INFINITE;
  while (!m_bStop) {
    if (!linked) {
      if (!Connect()) {
        if (m_bStop) break;
        OnLinkFailed(false);
        if (Pause(kRetryMs)) break;
        continue;
      }
      linked = true;
      hadReply = false;
    }
    DWORD now = GetTickCount();
    DWORD wait = std::min<DWORD>(kRetryMs, std::min<DWORD>(KeepAliveWait(now), idleWait));
    int n = m_bConnected ? tcpwire_recv_wait(m_hLink, buf.data(), int(buf.size()), int(wait / 1000), int(wait % 1000))
                         : -1;
    if (m_bStop) break;
    if (n < 0) {
      m_bConnected = FALSE;
      linked = false;
      OnLinkFailed(true);
      if (WaitAfterBreak(hadReply) && Pause(kRetryMs)) break;
      continue;
    }
    if (n > 0) {
      hadReply = true;
      Dispatch(buf.data(), n);
    }
    now = GetTickCount();
    if (m_bConnected && m_KeepAlive.Due(now)) {
      BYTE ka[MD_HEADER_SIZE];
      SendLinkData(ka, MdBuildKeepAlive(ka));
      m_KeepAlive.OnSent(now);
    }
    idleWait = OnIdle(now);
  }
  MediaTrace(3, "%s::ThreadPro End\r\n", m_szName);
  return 0;
}
