#include "MediaControlLite.h"

#include "MediaTrace.h"
#include "tcpwire.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

CMediaControlLite::CMediaControlLite() : CMediaControlLink("CMediaControlLite", false) {}

CMediaControlLite::~CMediaControlLite() {
  CloseLink();
  m_StreamControl.DeconnectStreamServer();
}

BOOL CMediaControlLite::Init() {
  MediaTrace(3, "CMediaControlLite::Init\r\n");
  tcpwire_startup();
  BOOL r = m_VideoLocal.Init();
  MediaTrace(3, "CMediaControlLite::Init m_videoLocalStream.Init bRet = %d\r\n", r);
  return r;
}

void CMediaControlLite::Uninit() {
  MediaTrace(3, " CMediaControlLite::Uninit\r\n");
  m_VideoLocal.StopCapture();
  MediaTrace(3, " CMediaControlLite::Uninit m_videoLocalStream.StopCapture\r\n");
  LogoutMediaServer();
  MediaTrace(3, " CMediaControlLite::Uninit LogoutMediaServer\r\n");
  m_VideoLocal.UnInit();
  MediaTrace(3, " CMediaControlLite::Uninit m_videoLocalStream.UnInit\r\n");
  tcpwire_cleanup();
}

IVideoRemote* CMediaControlLite::GetVideoRemote(WORD wMediaID) {
  return wMediaID == m_wMediaID ? m_pPreview : nullptr;
}

BOOL CMediaControlLite::LoginMediaServer(WORD wMediaID, const char* host, WORD wPort, DWORD dwValue) {
  CloseSocket();
  m_bFirstLoginReply = TRUE;
  m_VideoLocal.Bind(this);
  return StartLink(wMediaID, host, wPort, dwValue);
}

BOOL CMediaControlLite::LogoutMediaServer() {
  SetStopFlag();
  MediaTrace(3, "CMediaControlLite::LogoutMediaServer 1\n");
  {
    CCritScope g(m_csStream);
    m_StreamControl.DeconnectStreamServer();
  }
  MediaTrace(3, "CMediaControlLite::LogoutMediaServer 2\n");
  CloseSocket();
  MediaTrace(3, "CMediaControlLite::LogoutMediaServer 3\n");
  return 1;
}

BOOL CMediaControlLite::StartRecvAudio(WORD wMediaID, DWORD) {
  MediaTrace(3, "CMediaControlLite::StartRecvAudio m_wLocalMediaID=%d wMediaID=%d \n", m_wMediaID.load(), wMediaID);
  return 0;
}

BOOL CMediaControlLite::StopRecvAudio(WORD wMediaID) {
  MediaTrace(3, "CMediaControlLite::StopRecvAudio m_wLocalMediaID=%d wMediaID=%d \n", m_wMediaID.load(), wMediaID);
  return 0;
}

BOOL CMediaControlLite::StartRecvVideo(ST_RECV_VIDEO_PARAM p) {
  MediaTrace(3, "CMediaControlLite::StartRecvVideo m_wLocalMediaID=%d wMediaID=%d\n", m_wMediaID.load(), p.wMediaID);
  if (p.wMediaID != m_wMediaID) {
    MediaTrace(3, "CMediaControlLite::StartRecvVideo 1\n");
    return 0;
  }
  if (m_pPreview) return 0;
  m_pPreview = m_VideoLocal.CreatePreview();
  return m_pPreview->StartPreview(p.wParam, p.hWnd, p.uMsg);
}

BOOL CMediaControlLite::StopRecvVideo(WORD wMediaID) {
  MediaTrace(3, "CMediaControlLite::StopRecvVideo 1 m_wLocalMediaID=%d wMediaID=%d\n", m_wMediaID.load(), wMediaID);
  if (wMediaID != m_wMediaID) return 0;
  if (m_pPreview) {
    m_pPreview->StopPreview();
    m_VideoLocal.DestroyPreview(m_pPreview);
    m_pPreview = nullptr;
  }
  return 1;
}

BOOL CMediaControlLite::SetRender(WORD wMediaID, BOOL bRender) {
  MediaTrace(3, "CMediaControlLite::SetRender wMediaID=%d bRender=%d\n", wMediaID, bRender);
  if (wMediaID != m_wMediaID || !m_pPreview) return 0;
  m_pPreview->EnableRender(bRender);
  return 1;
}

void CMediaControlLite::SetRecorder(BOOL bRecord, IMediaRecordSink* pSink) {
  m_pRecordSink = pSink;
  m_bRecord = bRecord;
  m_VideoLocal.SetRecorder(bRecord, m_wMediaID, pSink);
}

void CMediaControlLite::NotifyTransportMode(BOOL bUdp) {
  if (IMediaControlNotify* n = m_pNotify; n && !m_bStop) n->OnTransportMode(bUdp);
}

void CMediaControlLite::OnRecvVideoPacket(BYTE*, int) { MediaTrace(3, "CMediaControlLite::HandleRecvVideoData 1\n"); }

BOOL CMediaControlLite::SendPauseRecvVideo(WORD wMediaID, BOOL bPause) {
  MediaTrace(3, "CMediaControlLite::SendPauseRecvVideo wMediaID=%d bPause=%d\n", wMediaID, bPause);
  return 0;
}

void CMediaControlLite::OnServerMessage(const MdMessage& msg) {
  IMediaControlNotify* notify = m_pNotify;
  const BOOL ok = msg.wResult == 0;
  if (HandleCommonMessage(msg, m_VideoLocal, notify)) return;
  switch (msg.wCmdID) {
    case RESPONSE_MD_LOGIN:
      // A refused login starts nothing.
      if (!ok) {
        MediaTrace(1, "CMediaControlLite::ProcessRecvData RESPONSE_MD_LOGIN wResult=%d\n", msg.wResult);
        break;
      }
      {
        // A reply that comes while the user logs out starts nothing.
        CCritScope g(m_csStream);
        if (m_bStop) break;
        m_StreamControl.SetSink(this);
        if (m_bFirstLoginReply) {
          m_StreamControl.ConnectStreamServer(m_wMediaID, m_szHost, msg.wPorts);
          m_bFirstLoginReply = FALSE;
        } else {
          m_StreamControl.ResendTransportMode();
        }
      }
      break;
    case RESPONSE_MD_START_SEND_AUDIO:
      MediaTrace(3, "ERROR CMediaControlLite::ProcessRecvData RESPONSE_MD_START_SEND_AUDIO \n");
      break;
    case RESPONSE_MD_STOP_SEND_AUDIO:
      MediaTrace(3, "ERROR CMediaControlLite::ProcessRecvData RESPONSE_MD_STOP_SEND_AUDIO \n");
      break;
    default: MediaTrace(1, "CMediaControlLite::ProcessRecvData Unknown wCmdID=%d \n", msg.wCmdID); break;
  }
}
