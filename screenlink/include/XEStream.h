// libscreenlink.so: the streaming library's exported functions and the two
// records that cross into the main program. A stream manager logs in to the
// stream server, sends a media file as a stream and plays another
// participant's stream in a window; a playback object plays a recorded
// stream without a network.
#pragma once

#include "mmreg.h"
#include "windows.h"
#include "wingdi.h"
#include "XEStreamSinks.h"

#ifndef XESTREAM_API
#define XESTREAM_API extern "C" __attribute__((visibility("default")))
#endif

class CXEStreamMgr;
class CXEPlayBack;

// Receives each piece of the own stream as it is cut; returns 0.
typedef int (*XE_PACKET_CALLBACK)(BYTE bKind, const BYTE* pPiece, int nLen, int bFirst, int bLast, void* pContext);

// What a stream is opened with; the caller zeroes it first and the library
// copies it whole. For a file source the library fills the formats itself.
struct XE_STREAM_OPEN_PARAMS {
  WORD wAudioCodec;  // 0 WMA, 1 WMA Voice, larger: no audio encoder
  DWORD dwAudioBitrate;
  DWORD dwAudioVbr;      // 0 constant bitrate
  DWORD dwAudioQuality;  // for variable bitrate
  WAVEFORMATEX wfxIn;    // audio input
  WORD wWidth;
  WORD wHeight;
  WORD wFps;
  WORD wBitCount;       // of the video input
  DWORD dwCompression;  // 0 RGB, else a FourCC
  WORD wVideoCodec;     // 0 WMV1, 1 WMV2, 2 WMV3, larger: no video encoder
  WORD wKeyInterval;    // seconds
  WORD wVideoQuality;
  WORD wVideoQuality2;  // copy of the quality
  DWORD dwVideoBitrate;
  DWORD dwHasAudio;
  DWORD dwHasVideo;
  DWORD dwSourceKind;            // 1 a media file, 2 samples the caller delivers
  WCHAR szPath[256];             // the media file, zero-terminated
  XE_PACKET_CALLBACK pfnPacket;  // filled in by XEStream_StreamOpen
  void* pPacketContext;          // filled in by XEStream_StreamOpen
  HWND hVideoWnd;                // hosts the file's local video
  LONG rcVideo[4];               // left, top, right, bottom of the video area
  HWND hOwnerWnd;                // gets 27782 and the end-of-media message
  DWORD dwEndMessage;            // posted with wParam 1 at the end of the file
  BYTE reserved[108];
};

// The record XEStream_MediaControl reads or writes.
struct XE_MEDIA_INFO {
  HWND hVideoWnd;        // in
  LONG rcVideo[4];       // in
  HWND hOwnerWnd;        // in
  DWORD dwEndMessage;    // in
  double dDuration;      // out, seconds
  double dFps;           // out
  DWORD dwHasVideo;      // out
  DWORD dwHasAudio;      // out
  WAVEFORMATEX wfx;      // out
  BITMAPINFOHEADER bmi;  // out
  DWORD dwPlayState;     // in/out: 0 running, 1 paused, 2 stopped
  double dPosition;      // in/out, seconds
  LONG lVolume;          // in: attenuation; out: the stored negative value
  LONG lBalance;         // in/out
};

XESTREAM_API int XEStream_Test(int n);
XESTREAM_API CXEStreamMgr* XEStream_Create(IXEStreamStatusSink* pSink, DWORD dwUnused);
XESTREAM_API int XEStream_Destroy(CXEStreamMgr** phMgr);
XESTREAM_API int XEStream_Connect(CXEStreamMgr* hMgr, const char* szIp, WORD wPort, WORD wId, DWORD dwKey);
XESTREAM_API int XEStream_Disconnect(CXEStreamMgr* hMgr);
XESTREAM_API int XEStream_ReqStartRecMediaData(CXEStreamMgr* hMgr, int bRec, int nSrcId, int nSrcKey);
XESTREAM_API int XEStream_StreamOpen(CXEStreamMgr* hMgr, XE_STREAM_OPEN_PARAMS* pParams);
XESTREAM_API int XEStream_StreamClose(CXEStreamMgr* hMgr);
XESTREAM_API int XEStream_MediaControl(CXEStreamMgr* hMgr, XE_MEDIA_INFO* pInfo, DWORD dwOp);
XESTREAM_API int XEStream_SetPlayWindow(CXEStreamMgr* hMgr, HWND hWnd, int nAudioDevice);
XESTREAM_API int XEStream_StopPlay(CXEStreamMgr* hMgr);
XESTREAM_API int XEStream_AdjustPlayArea(CXEStreamMgr* hMgr);
XESTREAM_API int XEStream_SetDataSink(CXEStreamMgr* hMgr, int bEnable, IXEStreamDataSink* pSink);
XESTREAM_API CXEPlayBack* XEPlayBack_Create(HWND hWnd, int nAudioDevice);
XESTREAM_API int XEPlayBack_Destroy(CXEPlayBack** phPlayBack);
XESTREAM_API int XEPlayBack_PlayData(CXEPlayBack* hPlayBack, int nKind, const BYTE* pData, int nLen);
XESTREAM_API int XEPlayBack_AdjustPlayArea(CXEPlayBack* hPlayBack);
XESTREAM_API HRESULT XEStream_SetVideoParam(CXEStreamMgr* hMgr, DWORD dwBitrate, DWORD dwQuality);
