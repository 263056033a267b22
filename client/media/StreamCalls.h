// The streaming library's functions as the media-sharing window calls them:
// the exports of libscreenlink.so by default, loaded on the first call
// (a missing library: Create answers NULL and no other call is made);
// tests put their own in.
#pragma once

#include "XEStream.h"

struct XEStreamCalls {
  CXEStreamMgr* (*Create)(IXEStreamStatusSink* pSink, DWORD dwUnused);
  int (*Destroy)(CXEStreamMgr** phMgr);
  int (*Connect)(CXEStreamMgr* hMgr, const char* szIp, WORD wPort, WORD wId, DWORD dwKey);
  int (*Disconnect)(CXEStreamMgr* hMgr);
  int (*ReqStartRecMediaData)(CXEStreamMgr* hMgr, int bRec, int nSrcId, int nSrcKey);
  int (*StreamOpen)(CXEStreamMgr* hMgr, XE_STREAM_OPEN_PARAMS* pParams);
  int (*StreamClose)(CXEStreamMgr* hMgr);
  int (*MediaControl)(CXEStreamMgr* hMgr, XE_MEDIA_INFO* pInfo, DWORD dwOp);
  int (*SetPlayWindow)(CXEStreamMgr* hMgr, HWND hWnd, int nAudioDevice);
  int (*StopPlay)(CXEStreamMgr* hMgr);
  int (*AdjustPlayArea)(CXEStreamMgr* hMgr);
  int (*SetDataSink)(CXEStreamMgr* hMgr, int bEnable, IXEStreamDataSink* pSink);
  HRESULT (*SetVideoParam)(CXEStreamMgr* hMgr, DWORD dwBitrate, DWORD dwQuality);
};

const XEStreamCalls& StreamCalls();
// NULL puts the library's back.
void SetStreamCalls(const XEStreamCalls* pCalls);
