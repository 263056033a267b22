// The library's entry: its log, its settings and COM at load, and the
// eighteen exported functions.
#include <cstdio>
#include <new>
#include <string>

#include "Log.h"
#include "XEConfig.h"
#include "XELog.h"
#include "XEPlayBack.h"
#include "XEStream.h"
#include "XEStreamMgr.h"
#include "objbase.h"

namespace {

std::string OwnFolder() {
  HMODULE self = nullptr;
  char path[MAX_PATH] = {};
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&OwnFolder), &self))
    return ".";
  DWORD n = GetModuleFileNameA(self, path, sizeof path);
  std::string p = n && n < sizeof path ? std::string(path, n) : std::string();
  size_t slash = p.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

}  // namespace

__attribute__((constructor)) static void XEStreamAttach() {
  const std::string folder = OwnFolder();
  char path[MAX_PATH * 2];
  std::snprintf(path, sizeof path, "%s\\log\\ZelStream.log", folder.c_str());
  // Trace lines go to the file (the previous one kept as ".bak"); the
  // console carries only messages for the user. Without a log folder the
  // lines go nowhere.
  XELog().SetFlags(XELog().OpenFile(path, FALSE) ? CLOG_FLAG_FILE : 0);
  std::snprintf(path, sizeof path, "%s\\Velmora.ini", folder.c_str());
  XELoadStreamConfig(path, &XELog(), &XEConfig());
  CoInitialize(nullptr);
  XELog().ReallyPrintLine("OrvStream Attach Successed ! \n");
}

__attribute__((destructor)) static void XEStreamDetach() {
  CoUninitialize();
  XELog().ReallyPrintLine("OrvStream Detach Successed ! \n");
}

XESTREAM_API int XEStream_Test(int n) { return n * n; }

XESTREAM_API CXEStreamMgr* XEStream_Create(IXEStreamStatusSink* pSink, DWORD) {
  auto* m = new (std::nothrow) CXEStreamMgr(&XELog());
  if (m) m->Init(pSink);
  return m;
}

XESTREAM_API int XEStream_Destroy(CXEStreamMgr** phMgr) {
  if (!phMgr || !*phMgr) return 0;
  (*phMgr)->Release();
  delete *phMgr;
  *phMgr = nullptr;
  return 1;
}

XESTREAM_API int XEStream_Connect(CXEStreamMgr* hMgr, const char* szIp, WORD wPort, WORD wId, DWORD dwKey) {
  return hMgr ? hMgr->Connect(szIp, wPort, wId, dwKey) : 0;
}

XESTREAM_API int XEStream_Disconnect(CXEStreamMgr* hMgr) {
  if (!hMgr) return 0;
  hMgr->Disconnect();
  return 1;
}

XESTREAM_API int XEStream_ReqStartRecMediaData(CXEStreamMgr* hMgr, int bRec, int nSrcId, int nSrcKey) {
  return hMgr ? hMgr->ReqStartRecMediaData(bRec, nSrcId, nSrcKey) : 0;
}

XESTREAM_API int XEStream_StreamOpen(CXEStreamMgr* hMgr, XE_STREAM_OPEN_PARAMS* pParams) {
  return hMgr ? hMgr->StreamOpen(pParams) : 0;
}

XESTREAM_API int XEStream_StreamClose(CXEStreamMgr* hMgr) { return hMgr ? hMgr->StreamClose() : 0; }

XESTREAM_API int XEStream_MediaControl(CXEStreamMgr* hMgr, XE_MEDIA_INFO* pInfo, DWORD dwOp) {
  return hMgr ? hMgr->MediaControl(pInfo, dwOp) : 0;
}

XESTREAM_API int XEStream_SetPlayWindow(CXEStreamMgr* hMgr, HWND hWnd, int nAudioDevice) {
  if (!hMgr) return 0;
  hMgr->SetPlayWindow(hWnd, nAudioDevice);
  return 1;
}

XESTREAM_API int XEStream_StopPlay(CXEStreamMgr* hMgr) {
  if (!hMgr) return 0;
  hMgr->StopPlay();
  return 1;
}

XESTREAM_API int XEStream_AdjustPlayArea(CXEStreamMgr* hMgr) { return hMgr ? hMgr->AdjustPlayArea() : 0; }

XESTREAM_API int XEStream_SetDataSink(CXEStreamMgr* hMgr, int bEnable, IXEStreamDataSink* pSink) {
  if (!hMgr) return 0;
  hMgr->SetDataSink(bEnable, pSink);
  return 1;
}

XESTREAM_API CXEPlayBack* XEPlayBack_Create(HWND hWnd, int nAudioDevice) {
  auto* p = new (std::nothrow) CXEPlayBack(&XELog());
  if (p) p->StartPlayBack(hWnd, nAudioDevice);
  return p;
}

XESTREAM_API int XEPlayBack_Destroy(CXEPlayBack** phPlayBack) {
  if (!phPlayBack || !*phPlayBack) return 0;
  (*phPlayBack)->StopPlayBack();
  delete *phPlayBack;
  *phPlayBack = nullptr;
  return 1;
}

XESTREAM_API int XEPlayBack_PlayData(CXEPlayBack* hPlayBack, int nKind, const BYTE* pData, int nLen) {
  if (!hPlayBack) return 0;
  hPlayBack->HanldePlayData(nKind, pData, nLen);
  return 1;
}

XESTREAM_API int XEPlayBack_AdjustPlayArea(CXEPlayBack* hPlayBack) {
  return hPlayBack ? hPlayBack->AdjustPlayArea() : 0;
}

XESTREAM_API HRESULT XEStream_SetVideoParam(CXEStreamMgr* hMgr, DWORD dwBitrate, DWORD dwQuality) {
  return hMgr ? hMgr->SetVideoParam(dwBitrate, dwQuality) : S_OK;
}
