// CMediaPlayControl: plays recorded conference media without a network.
// The player feeds the stored stream packets, audio and video apart; audio
// of any media id plays as the single source 0, video goes to the view of
// its media id. The lock guards the view map for the player's user-interface
// thread and the record reader's delivery thread.
#pragma once

#include <map>

#include "AudioStream.h"
#include "VideoRemote.h"
#include "avengine.h"
#include "critsec.h"

class CMediaPlayControl : public IMediaPlayControl {
 public:
  CMediaPlayControl();
  ~CMediaPlayControl() override;

  int Init(int nPlayDevice) override;
  void Uninit() override;
  BOOL StartRecvVideo(ST_PLAY_VIDEO_PARAM param) override;
  BOOL StopRecvVideo(WORD wMediaID) override;
  IVideoRemote* GetVideoRemote(WORD wMediaID) override;
  void PlayAudioStrm(BYTE* pPacket, int nLen) override;
  void PlayVideoStrm(BYTE* pPacket, int nLen) override;

  CAudioStream& Audio() { return m_AudioStream; }

 private:
  CCritSection m_cs;
  CAudioStream m_AudioStream;
  std::map<WORD, CVideoRemote*> m_VideoMap GUARDED_BY(m_cs);
  bool m_bAudioReady = false;
};
