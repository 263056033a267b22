#include "MediaPlayControl.h"

#include <vector>

#include "MediaTrace.h"
#include "StreamPacket.h"
#include "VideoApi.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

CMediaPlayControl::CMediaPlayControl() = default;

CMediaPlayControl::~CMediaPlayControl() {
  CCritScope lock(m_cs);
  for (auto& kv : m_VideoMap) delete kv.second;
  m_VideoMap.clear();
}

int CMediaPlayControl::Init(int nPlayDevice) {
  m_bAudioReady = m_AudioStream.Init() != FALSE;
  if (m_bAudioReady) m_AudioStream.StartPlay(nPlayDevice);
  VideoApi().VInitialize();
  return m_bAudioReady ? m_AudioStream.AddRemoteAudio(0, nullptr) : 0;
}

void CMediaPlayControl::Uninit() {
  if (m_bAudioReady) {
    m_AudioStream.RemoveRemoteAudio(0);
    m_AudioStream.StopPlay();
  }
  {
    CCritScope lock(m_cs);
    for (auto& kv : m_VideoMap) {
      kv.second->StopPreview();
      delete kv.second;
    }
    m_VideoMap.clear();
  }
  VideoApi().VUninitialize();
  m_AudioStream.Uninit();
  m_bAudioReady = false;
}

BOOL CMediaPlayControl::StartRecvVideo(ST_PLAY_VIDEO_PARAM p) {
  if (!p.wMediaID) return 0;
  CCritScope lock(m_cs);
  if (!m_VideoMap.count(p.wMediaID)) {
    auto* view = new CVideoRemote(p.wMediaID, nullptr);
    view->StartPreview(p.wParam, p.hWnd, p.uMsg);
    m_VideoMap[p.wMediaID] = view;
  } else {
    MediaTrace(3, "CMediaPlayControl::StartRecvVideo 2\n");
  }
  return 1;
}

BOOL CMediaPlayControl::StopRecvVideo(WORD wMediaID) {
  if (!wMediaID) return 0;
  {
    CCritScope lock(m_cs);
    auto it = m_VideoMap.find(wMediaID);
    if (it != m_VideoMap.end()) {
      it->second->StopPreview();
      delete it->second;
      m_VideoMap.erase(it);
    }
  }
  MediaTrace(3, "CMediaControl::StopRecvVideo 2\n");
  return 1;
}

IVideoRemote* CMediaPlayControl::GetVideoRemote(WORD wMediaID) {
  CCritScope lock(m_cs);
  auto it = m_VideoMap.find(wMediaID);
  return it == m_VideoMap.end() ? nullptr : it->second;
}

void CMediaPlayControl::PlayAudioStrm(BYTE* pPacket, int nLen) {
  const UINT len = WORD(nLen);
  if (!m_bAudioReady || !pPacket || len < UINT(ST_MEDIA_HEAD_SIZE)) return;
  // Every replayed sender plays as source 0.
  std::vector<BYTE> pkt(pPacket, pPacket + len);
  StoreLE16(pkt.data() + 1, 0);
  m_AudioStream.PlayPacket(pkt.data(), len);
}

void CMediaPlayControl::PlayVideoStrm(BYTE* pPacket, int nLen) {
  if (!pPacket || WORD(nLen) <= 5) return;
  WORD id = StreamPacketMediaID(pPacket);
  MediaTrace(3, "OrvMdiPlyControl::PlayVideoStrm wMediaID = %d\n", id);
  CCritScope lock(m_cs);
  auto it = m_VideoMap.find(id);
  if (it != m_VideoMap.end()) it->second->ProcessRecvVideoData(pPacket, UINT(WORD(nLen)));
}
