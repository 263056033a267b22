#include "MediaControl.h"

#include <vector>

#include "MediaTrace.h"
#include "StreamPacket.h"
#include "tcpwire.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

CMediaControl::CMediaControl() : CMediaControlLink("CMediaControl", true) {}

CMediaControl::~CMediaControl() {
  CloseLink();
  m_StreamControl.DeconnectStreamServer();
  {
    CCritScope g(m_csLists);
    m_WantedVideo.clear();
    m_PendingVideo.clear();
    m_PendingAudio.clear();
  }
  {
    CCritScope g(m_csVideo);
    for (auto& kv : m_VideoMap)
      if (kv.first != m_wMediaID) delete kv.second;
    m_VideoMap.clear();
  }
}

BOOL CMediaControl::Init() {
  MediaTrace(3, "CMediaControl::Init\r\n");
  tcpwire_startup();
  BOOL audio = m_AudioStream.Init();
  m_bAudioReady = audio != FALSE;
  MediaTrace(3, "CMediaControl::Init m_audioStream.Init bRet = %d\r\n", audio);
  BOOL video = m_VideoLocal.Init();
  MediaTrace(3, "CMediaControl::Init m_videoLocalStream.Init bRet = %d\r\n", video);
  return audio && video;
}

void CMediaControl::Uninit() {
  MediaTrace(3, " CMediaControl::Uninit\r\n");
  if (m_bAudioReady) m_AudioStream.StopCapture();
  MediaTrace(3, " CMediaControl::Uninit m_audioStream.StopCapture\r\n");
  m_VideoLocal.StopCapture();
  MediaTrace(3, " CMediaControl::Uninit m_videoLocalStream.StopCapture\r\n");
  LogoutMediaServer();
  MediaTrace(3, " CMediaControl::Uninit LogoutMediaServer\r\n");
  {
    CCritScope g(m_csVideo);
    for (auto& kv : m_VideoMap) {
      if (kv.first == m_wMediaID) {
        m_VideoLocal.DestroyPreview(static_cast<CVideoPreview*>(kv.second));
      } else {
        kv.second->StopPreview();
        delete kv.second;
      }
    }
    m_VideoMap.clear();
  }
  MediaTrace(3, " CMediaControl::Uninit video map\r\n");
  m_AudioStream.Uninit();
  m_bAudioReady = false;
  MediaTrace(3, " CMediaControl::Uninit m_audioStream.Uninit\r\n");
  m_VideoLocal.UnInit();
  MediaTrace(3, " CMediaControl::Uninit m_videoLocalStream.UnInit\r\n");
  tcpwire_cleanup();
}

IVideoRemote* CMediaControl::GetVideoRemote(WORD wMediaID) {
  CCritScope g(m_csVideo);
  auto it = m_VideoMap.find(wMediaID);
  return it == m_VideoMap.end() ? nullptr : it->second;
}

BOOL CMediaControl::LoginMediaServer(WORD wMediaID, const char* host, WORD wPort, DWORD dwValue) {
  CloseSocket();
  m_bFirstLoginReply = TRUE;
  m_AudioStream.Bind(wMediaID, this);
  m_VideoLocal.Bind(this);
  m_bResentOnce = false;
  return StartLink(wMediaID, host, wPort, dwValue);
}

BOOL CMediaControl::LogoutMediaServer() {
  SetStopFlag();
  MediaTrace(3, "CMediaControl::LogoutMediaServer 1\n");
  {
    // A login reply on the control thread has started the transport before
    // this (and it is stopped here) or sees the stop flag and starts nothing.
    CCritScope g(m_csStream);
    m_StreamControl.DeconnectStreamServer();
  }
  MediaTrace(3, "CMediaControl::LogoutMediaServer 2\n");
  CloseSocket();
  MediaTrace(3, "CMediaControl::LogoutMediaServer 3\n");
  return 1;
}

BOOL CMediaControl::StartRecvAudio(WORD wMediaID, DWORD dwValue) {
  if (!wMediaID) return 0;
  if (m_bAudioReady) m_AudioStream.AddRemoteAudio(wMediaID, reinterpret_cast<void*>(uintptr_t(dwValue)));
  BYTE msg[16];
  return SendRequest(msg, MdBuildStartRecv(msg, false, wMediaID, dwValue));
}

BOOL CMediaControl::StopRecvAudio(WORD wMediaID) {
  if (!wMediaID) return 0;
  {
    // Source and pending entry go together, so a resend on the control
    // thread either went out before this stop or sees the source gone.
    CCritScope g(m_csLists);
    if (m_bAudioReady) m_AudioStream.RemoveRemoteAudio(wMediaID);
    m_PendingAudio.erase(wMediaID);
  }
  BYTE msg[12];
  return SendRequest(msg, MdBuildStopRecv(msg, false, wMediaID));
}

// Under m_csLists, so the entry and the request go out before any later
// stop takes the entry away and sends its 0x1113.
BOOL CMediaControl::SendStartRecvVideo(WORD wMediaID, DWORD dwValue) {
  m_WantedVideo[wMediaID] = dwValue;
  BYTE msg[16];
  return SendRequest(msg, MdBuildStartRecv(msg, true, wMediaID, dwValue));
}

BOOL CMediaControl::StartRecvVideo(ST_RECV_VIDEO_PARAM p) {
  if (!p.wMediaID) return 0;
  CCritScope g(m_csVideo);
  const WORD own = m_wMediaID;
  MediaTrace(3, "CMediaControl::StartRecvVideo m_wLocalMediaID=%d wMediaID=%d\n", own, p.wMediaID);
  if (p.wMediaID == own) {
    if (m_VideoMap.count(own)) return 0;
    CVideoPreview* preview = m_VideoLocal.CreatePreview();
    BOOL r = preview->StartPreview(p.wParam, p.hWnd, p.uMsg);
    m_VideoMap[own] = preview;
    return r;
  }
  MediaTrace(3, "CMediaControl::StartRecvVideo 1\n");
  if (m_VideoMap.count(p.wMediaID)) {
    MediaTrace(3, "CMediaControl::StartRecvVideo 2\n");
    return 1;
  }
  auto* view = new CVideoRemote(p.wMediaID, this);
  view->StartPreview(p.wParam, p.hWnd, p.uMsg);
  m_VideoMap[p.wMediaID] = view;
  MediaTrace(3, "CMediaControl::StartRecvVideo 3\n");
  CCritScope l(m_csLists);
  return SendStartRecvVideo(p.wMediaID, p.dwValue);
}

BOOL CMediaControl::StopRecvVideo(WORD wMediaID) {
  if (!wMediaID) return 0;
  const WORD own = m_wMediaID;
  MediaTrace(3, "CMediaControl::StopRecvVideo 1 m_wLocalMediaID=%d wMediaID=%d\n", own, wMediaID);
  {
    CCritScope g(m_csVideo);
    auto it = m_VideoMap.find(wMediaID);
    if (it != m_VideoMap.end()) {
      it->second->StopPreview();
      if (wMediaID == own)
        m_VideoLocal.DestroyPreview(static_cast<CVideoPreview*>(it->second));
      else
        delete it->second;
      m_VideoMap.erase(it);
    }
    CCritScope l(m_csLists);
    m_WantedVideo.erase(wMediaID);
    m_PendingVideo.erase(wMediaID);
  }
  MediaTrace(3, "CMediaControl::StopRecvVideo 2\n");
  BYTE msg[12];
  return SendRequest(msg, MdBuildStopRecv(msg, true, wMediaID));
}

BOOL CMediaControl::SetRender(WORD wMediaID, BOOL bRender) {
  MediaTrace(3, "CMediaControl::SetRender wMediaID=%d bRender=%d\n", wMediaID, bRender);
  {
    CCritScope g(m_csVideo);
    auto it = m_VideoMap.find(wMediaID);
    if (it != m_VideoMap.end()) it->second->EnableRender(bRender);
  }
  if (wMediaID == m_wMediaID) return 1;
  return SendPauseRecvVideo(wMediaID, !bRender);
}

void CMediaControl::SetRecorder(BOOL bRecord, IMediaRecordSink* pSink) {
  {
    CCritScope lock(m_csRecordSink);
    m_pRecordSink = pSink;
    m_bRecord = bRecord;
  }
  m_VideoLocal.SetRecorder(bRecord, m_wMediaID, pSink);
  m_AudioStream.SetRecorder(bRecord, pSink);
}

void CMediaControl::SetRecordLocalAudio(BOOL bRecord) { m_AudioStream.SetRecordLocalAudio(bRecord); }

size_t CMediaControl::PendingAudio() {
  CCritScope g(m_csLists);
  return m_PendingAudio.size();
}
size_t CMediaControl::PendingVideo() {
  CCritScope g(m_csLists);
  return m_PendingVideo.size();
}
size_t CMediaControl::WantedVideo() {
  CCritScope g(m_csLists);
  return m_WantedVideo.size();
}

// ---- control thread ------------------------------------------------------------

void CMediaControl::OnLinkFailed(bool) {
  if (IMediaControlNotify* n = m_pNotify; n && !m_bStop) n->OnLoginResult(FALSE);
}

void CMediaControl::OnLoginReply(const MdMessage& msg) {
  IMediaControlNotify* notify = m_pNotify;
  // A refused login starts nothing: the stream connection waits for an
  // accepted reply.
  if (msg.wResult != 0) {
    MediaTrace(1, "CMediaControl::ProcessRecvData RESPONSE_MD_LOGIN wResult=%d\n", msg.wResult);
    if (notify) notify->OnLoginResult(FALSE);
    return;
  }
  const bool first = m_bFirstLoginReply;
  {
    // A reply that comes while the user logs out (the program's end) starts
    // nothing: the logout has stopped the transport or will stop it.
    CCritScope g(m_csStream);
    if (m_bStop) return;
    m_StreamControl.SetSink(this);
    if (first) {
      m_StreamControl.ConnectStreamServer(m_wMediaID, m_szHost, msg.wPorts);
      m_bFirstLoginReply = FALSE;
    } else {
      m_StreamControl.ResendTransportMode();
    }
  }
  // Every source and video wanted is asked for again on an accepted login:
  // those of a link that broke, and those asked for before the first login
  // (a participant's video announced before the deferred start logs in),
  // whose requests went out over no link.
  AUDIO_REMOTE_ITEM* items = nullptr;
  bool wanted;
  {
    // The list is read under the lock a stop takes, so a source the user
    // just dropped is not asked for again.
    CCritScope g(m_csLists);
    int n = m_bAudioReady ? m_AudioStream.GetRemoteList(&items) : 0;
    m_PendingAudio.clear();
    for (int i = 0; i < n; ++i) m_PendingAudio[items[i].wMediaID] = DWORD(uintptr_t(items[i].pParam));
    m_PendingVideo = m_WantedVideo;
    wanted = !m_PendingAudio.empty() || !m_PendingVideo.empty();
  }
  delete[] items;
  if (!first || wanted) {
    m_bResend = TRUE;
    m_dwLastResend = GetTickCount();
    m_bResentOnce = true;
    ResendAVList();
  }
  if (notify) notify->OnLoginResult(TRUE);
}

void CMediaControl::OnServerMessage(const MdMessage& msg) {
  IMediaControlNotify* notify = m_pNotify;
  const BOOL ok = msg.wResult == 0;
  if (HandleCommonMessage(msg, m_VideoLocal, notify)) return;
  switch (msg.wCmdID) {
    case RESPONSE_MD_LOGIN: OnLoginReply(msg); break;
    case RESPONSE_MD_START_RECV_VIDEO:
      if (ok) {
        CCritScope g(m_csLists);
        m_PendingVideo.erase(msg.wMediaID);
        MediaTrace(3, "RESPONSE_MD_START_RECV_VIDEO wResult = %d wMediaID=%d", msg.wResult, msg.wMediaID);
      }
      break;
    case RESPONSE_MD_START_RECV_AUDIO:
      if (ok) {
        CCritScope g(m_csLists);
        m_PendingAudio.erase(msg.wMediaID);
        MediaTrace(3, "RESPONSE_MD_START_RECV_AUDIO wResult = %d wMediaID=%d", msg.wResult, msg.wMediaID);
      }
      break;
    case RESPONSE_MD_START_SEND_AUDIO:
      if (m_bAudioReady) m_AudioStream.EnableSend(TRUE);
      if (notify) notify->OnStartSendAudio(ok);
      break;
    case RESPONSE_MD_STOP_SEND_AUDIO:
      if (m_bAudioReady) m_AudioStream.EnableSend(FALSE);
      if (notify) notify->OnStopSendAudio(ok);
      break;
    case NOTIFY_MD_RECV_LIST: {
      CCritScope g(m_csLists);
      if (msg.bByte == 1) {
        if (m_bAudioReady && m_AudioStream.HasRemoteAudio(msg.wMediaID)) m_PendingAudio[msg.wMediaID] = msg.wMediaID;
      } else if (m_WantedVideo.count(msg.wMediaID)) {
        m_PendingVideo[msg.wMediaID] = msg.wMediaID;
      }
      m_bResend = TRUE;
      break;
    }
    case NOTIFY_MD_UDP_DATA:
      m_StreamControl.DispatchPacket(const_cast<BYTE*>(msg.pData), msg.nDataLen);
      break;
    default: break;
  }
}

DWORD CMediaControl::OnIdle(DWORD now) {
  if (!m_bResend) return INFINITE;
  if (!m_bResentOnce || now - m_dwLastResend > kResendMs) {
    ResendAVList();
    m_dwLastResend = now;
    m_bResentOnce = true;
  }
  if (!m_bResend) return INFINITE;
  DWORD since = now - m_dwLastResend;
  return since > kResendMs ? 0 : kResendMs + 1 - since;
}

// Each entry is looked up again and asked for under m_csLists: a stop on the
// user-interface thread between the snapshot and the request leaves it out,
// so a source or video the user dropped is never requested again.
BOOL CMediaControl::ResendAVList() {
  MediaTrace(3, "CMediaControl::ResendAVList 1\n");
  std::vector<WORD> audio, video;
  {
    CCritScope g(m_csLists);
    if (m_PendingAudio.empty() && m_PendingVideo.empty()) {
      m_bResend = FALSE;
      return 1;
    }
    for (auto& kv : m_PendingAudio) audio.push_back(kv.first);
    for (auto& kv : m_PendingVideo) video.push_back(kv.first);
  }
  for (WORD id : audio) {
    CCritScope g(m_csLists);
    auto it = m_PendingAudio.find(id);
    if (it != m_PendingAudio.end()) StartRecvAudio(id, it->second);
  }
  MediaTrace(3, "CMediaControl::ResendAVList 2\n");
  for (WORD id : video) {
    CCritScope g(m_csLists);
    auto it = m_PendingVideo.find(id);
    if (it != m_PendingVideo.end() && !SendStartRecvVideo(id, it->second)) break;
  }
  MediaTrace(3, "CMediaControl::ResendAVList 3\n");
  return 1;
}

// ---- transport and media objects -----------------------------------------------

void CMediaControl::NotifyTransportMode(BOOL bUdp) {
  if (IMediaControlNotify* n = m_pNotify; n && !m_bStop) n->OnTransportMode(bUdp);
}

void CMediaControl::OnRecvVideoPacket(BYTE* pPacket, int nLen) {
  if (!pPacket || nLen <= 5 || m_bStop) return;
  CCritScope g(m_csVideo);
  auto it = m_VideoMap.find(StreamPacketMediaID(pPacket));
  if (it == m_VideoMap.end()) return;
  it->second->ProcessRecvVideoData(pPacket, UINT(nLen));
  CCritScope lock(m_csRecordSink);
  IMediaRecordSink* sink = m_pRecordSink;
  if (m_bRecord && sink) sink->OnVideoData((pPacket[3] & ST_VIDEO_FLAG_FIRST) ? TRUE : FALSE, pPacket, nLen);
}

void CMediaControl::OnRecvAudioPacket(BYTE* pPacket, int nLen) {
  if (m_bAudioReady) m_AudioStream.PlayPacket(pPacket, UINT(nLen));
}
void CMediaControl::OnRecvAudioReport(BYTE* pPacket, int nLen) {
  if (m_bAudioReady) m_AudioStream.OnLossReport(pPacket, UINT(nLen));
}
void CMediaControl::SendAudioReports() {
  if (m_bAudioReady) m_AudioStream.SendLossReports();
}

BOOL CMediaControl::SendMediaData(BYTE* pPacket, int nLen) { return m_StreamControl.SendData(pPacket, nLen); }

BOOL CMediaControl::SendPauseRecvVideo(WORD wMediaID, BOOL bPause) {
  MediaTrace(3, "CMediaControl::SendPauseRecvVideo wMediaID=%d bPause=%d\n", wMediaID, bPause);
  BYTE msg[13];
  return SendRequest(msg, MdBuildPauseRecvVideo(msg, wMediaID, bPause != 0));
}

BOOL CMediaControl::SendChangeVideoSize(WORD wMediaID, int nPrevHeight, int nNewHeight) {
  if (wMediaID == m_wMediaID) return 1;
  MediaTrace(3, "CMediaControl::SendChangeVideoSize wMediaID=%d bVideoSizeType=%d\n", wMediaID,
             nNewHeight > 225 ? 1 : 0);
  BYTE msg[16];
  return SendRequest(msg, MdBuildChangeVideoSize(msg, wMediaID, nPrevHeight, nNewHeight));
}
