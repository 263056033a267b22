// CMediaControl: the full audio-and-video media control. Owns the stream
// transport, the audio stream and the local video, creates one remote video
// per received media id and runs the control link to the media server.
// Reports through IMediaControlNotify; gives the transport its
// IStreamControlSink and the media objects its IMediaSender.
//
// The video map is guarded by m_csVideo (held while a view is created,
// started, fed, stopped or deleted); the wanted and pending maps by
// m_csLists, on every thread that touches them. Lock order: video, lists.
// A start request goes out and the audio stream's source list changes
// under m_csLists too, so a stop is final whatever the control thread
// resends. m_csStream orders the logout's stop of the stream transport
// against a login reply's start of it on the control thread.
#pragma once

#include <map>

#include "AudioStream.h"
#include "MediaControlLink.h"
#include "MediaInterfaces.h"
#include "StreamControl.h"
#include "VideoLocal.h"
#include "VideoRemote.h"
#include "avengine.h"
#include "critsec.h"

class CMediaControl : public IMediaControl,
                      public CMediaControlLink,
                      public IStreamControlSink,
                      public IMediaSender {
 public:
  static constexpr DWORD kResendMs = 5000;

  CMediaControl();
  ~CMediaControl() override;

  // IMediaControl
  BOOL Init() override;
  void Uninit() override;
  void SetNotify(IMediaControlNotify* pNotify) override { m_pNotify = pNotify; }
  IAudioStream* GetAudioStream() override { return &m_AudioStream; }
  IVideoLocal* GetVideoLocal() override { return &m_VideoLocal; }
  IVideoRemote* GetVideoRemote(WORD wMediaID) override;
  BOOL LoginMediaServer(WORD wMediaID, const char* host, WORD wPort, DWORD dwValue) override;
  BOOL LogoutMediaServer() override;
  void SetForceTcp(BOOL bForce) override { m_StreamControl.SetForceTcp(bForce); }
  BOOL StartRecvAudio(WORD wMediaID, DWORD dwValue) override;
  BOOL StopRecvAudio(WORD wMediaID) override;
  BOOL StartRecvVideo(ST_RECV_VIDEO_PARAM param) override;
  BOOL StopRecvVideo(WORD wMediaID) override;
  BOOL SetRender(WORD wMediaID, BOOL bRender) override;
  void SetRecorder(BOOL bRecord, IMediaRecordSink* pSink) override;
  void SetRecordLocalAudio(BOOL bRecord) override;
  void CloseSocket() override { CloseLink(); }
  BOOL QueryReady() override { return 1; }

  // IStreamControlSink
  int SendControlData(BYTE* pBuf, int nLen) override { return SendLinkData(pBuf, nLen); }
  void NotifyTransportMode(BOOL bUdp) override;
  void OnRecvVideoPacket(BYTE* pPacket, int nLen) override;
  void OnRecvAudioPacket(BYTE* pPacket, int nLen) override;
  void OnRecvAudioReport(BYTE* pPacket, int nLen) override;
  void SendAudioReports() override;

  // IMediaSender
  BOOL SendMediaData(BYTE* pPacket, int nLen) override;
  BOOL SendPauseRecvVideo(WORD wMediaID, BOOL bPause) override;
  BOOL SendChangeVideoSize(WORD wMediaID, int nPrevHeight, int nNewHeight) override;

  // State, for tests.
  CStreamControl& Transport() { return m_StreamControl; }
  CAudioStream& Audio() { return m_AudioStream; }
  CVideoLocal& VideoLocal() { return m_VideoLocal; }
  size_t PendingAudio();
  size_t PendingVideo();
  size_t WantedVideo();
  BOOL ResendPending() const { return m_bResend; }

 protected:
  void OnServerMessage(const MdMessage& msg) override;
  void OnLinkFailed(bool bWasConnected) override;
  bool WaitAfterBreak(bool) override { return true; }
  DWORD OnIdle(DWORD now) override;

 private:
  BOOL ResendAVList();
  BOOL SendStartRecvVideo(WORD wMediaID, DWORD dwValue) REQUIRES(m_csLists);
  BOOL SendRequest(const BYTE* msg, int len) { return SendLinkData(msg, len); }
  void OnLoginReply(const MdMessage& msg);

  std::atomic<IMediaControlNotify*> m_pNotify{nullptr};
  // Held by a logout around its stop of the transport, and by a login reply
  // around its test of the stop flag and its start of the transport: a reply
  // handled once the logout has begun starts nothing.
  CCritSection m_csStream;
  CStreamControl m_StreamControl;
  CAudioStream m_AudioStream;
  CVideoLocal m_VideoLocal;
  CCritSection m_csVideo;
  std::map<WORD, CVideoRemote*> m_VideoMap GUARDED_BY(m_csVideo);
  CCritSection m_csLists;
  std::map<WORD, DWORD> m_WantedVideo GUARDED_BY(m_csLists);
  std::map<WORD, DWORD> m_PendingVideo GUARDED_BY(m_csLists);
  std::map<WORD, DWORD> m_PendingAudio GUARDED_BY(m_csLists);
  std::atomic<BOOL> m_bFirstLoginReply{FALSE};
  std::atomic<BOOL> m_bResend{FALSE};
  DWORD m_dwLastResend = 0;
  bool m_bResentOnce = false;
  std::atomic<BOOL> m_bRecord{FALSE};
  // Held around each call of the record sink: a detach waits for the call under way.
  CCritSection m_csRecordSink;
  std::atomic<IMediaRecordSink*> m_pRecordSink{nullptr};
  bool m_bAudioReady = false;
};
