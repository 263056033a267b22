// Interfaces between the media objects of one media control and the main
// program's recorder. None is reference-counted; each pointer stays valid
// while the media control exists. Packets passed here are whole stream
// packets starting with ST_MEDIA_PACKET_HEAD.
#pragma once

#include "avengine.h"
#include "windef.h"

// IMediaRecordSink, implemented by the main program's recorder, is public.

// Implemented by the media control, given to the stream transport. Called
// on the stream thread and, for relayed packets, on the control thread.
struct IStreamControlSink {
  // 1 when sent (or tried), 0 when the control link is stopped.
  virtual int SendControlData(BYTE* pBuf, int nLen) = 0;
  virtual void NotifyTransportMode(BOOL bUdp) = 0;
  virtual void OnRecvVideoPacket(BYTE* pPacket, int nLen) = 0;   // kind 3
  virtual void OnRecvAudioPacket(BYTE* pPacket, int nLen) = 0;   // kind 4
  virtual void OnRecvAudioReport(BYTE* pPacket, int nLen) = 0;   // kind 5
  virtual void SendAudioReports() = 0;
 protected:
  ~IStreamControlSink() = default;
};

// Implemented by the media control, given to the media objects.
struct IMediaSender {
  virtual BOOL SendMediaData(BYTE* pPacket, int nLen) = 0;
  virtual BOOL SendPauseRecvVideo(WORD wMediaID, BOOL bPause) = 0;
  virtual BOOL SendChangeVideoSize(WORD wMediaID, int nPrevHeight, int nNewHeight) = 0;
 protected:
  ~IMediaSender() = default;
};
