// CMediaControlLite: the video-only media control (a second camera). Sends
// the local camera and shows its preview, nothing else: no audio, no views
// of others, no request lists. Same control link and transport as the full
// control, without the hello.
#pragma once

#include "MediaControlLink.h"
#include "MediaInterfaces.h"
#include "StreamControl.h"
#include "VideoLocal.h"
#include "avengine.h"
#include "critsec.h"

class CMediaControlLite : public IMediaControl,
                          public CMediaControlLink,
                          public IStreamControlSink,
                          public IMediaSender {
 public:
  CMediaControlLite();
  ~CMediaControlLite() override;

  BOOL Init() override;
  void Uninit() override;
  void SetNotify(IMediaControlNotify* pNotify) override { m_pNotify = pNotify; }
  IAudioStream* GetAudioStream() override { return nullptr; }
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
  void SetRecordLocalAudio(BOOL) override {}
  void CloseSocket() override { CloseLink(); }
  BOOL QueryReady() override { return 1; }

  int SendControlData(BYTE* pBuf, int nLen) override { return SendLinkData(pBuf, nLen); }
  void NotifyTransportMode(BOOL bUdp) override;
  void OnRecvVideoPacket(BYTE*, int) override;
  void OnRecvAudioPacket(BYTE*, int) override {}
  void OnRecvAudioReport(BYTE*, int) override {}
  void SendAudioReports() override {}

  BOOL SendMediaData(BYTE* pPacket, int nLen) override { return m_StreamControl.SendData(pPacket, nLen); }
  BOOL SendPauseRecvVideo(WORD wMediaID, BOOL bPause) override;
  BOOL SendChangeVideoSize(WORD, int, int) override { return 0; }

  CStreamControl& Transport() { return m_StreamControl; }
  CVideoLocal& VideoLocal() { return m_VideoLocal; }

 protected:
  void OnServerMessage(const MdMessage& msg) override;
  void OnLinkFailed(bool) override {}
  // A link that breaks again before any reply waits instead of spinning.
  bool WaitAfterBreak(bool bHadReply) override { return !bHadReply; }

 private:
  std::atomic<IMediaControlNotify*> m_pNotify{nullptr};
  // Orders the logout's stop of the transport against a login reply's start
  // of it, as in the full control.
  CCritSection m_csStream;
  CStreamControl m_StreamControl;
  CVideoLocal m_VideoLocal;
  CVideoPreview* m_pPreview = nullptr;
  std::atomic<BOOL> m_bFirstLoginReply{FALSE};
  std::atomic<IMediaRecordSink*> m_pRecordSink{nullptr};
  std::atomic<BOOL> m_bRecord{FALSE};
};
