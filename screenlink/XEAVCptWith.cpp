#include "XEAVCptWith.h"

#include <cstring>

#include "Log.h"
#include "winuser.h"

#define PLAYLOG(...)                                  \
  do {                                                \
    if (m_pLog) m_pLog->ReallyPrintLine(__VA_ARGS__); \
  } while (0)

CXEAVCptWith::CXEAVCptWith(CLog* pLog) : CXEFrmMaker(&m_alloc, pLog) { InitializeCriticalSection(&m_cs); }

CXEAVCptWith::~CXEAVCptWith() {
  Close();
  ResetFrame();
  DeleteCriticalSection(&m_cs);
}

HRESULT CXEAVCptWith::Open(const BYTE* pHeader, int nLen) {
  EnterCriticalSection(&m_cs);
  if (!m_header.empty() && pHeader && nLen == int(m_header.size()) &&
      memcmp(pHeader, m_header.data(), size_t(nLen)) == 0) {
    LeaveCriticalSection(&m_cs);
    PLAYLOG("CXEAVCptWith::Open() the header is Equal size=%d \n", nLen);
    return S_OK;
  }
  LeaveCriticalSection(&m_cs);
  // A header that cannot be read is refused before anything is closed, so
  // the stream in use goes on.
  XE_HEADER_INFO info;
  if (!pHeader || nLen <= 3 || !XEParseStreamHeader(pHeader, nLen, &info)) {
    PLAYLOG("CXEAVCptWith::Open() the header is Error size=%d \n", nLen);
    return E_FAIL;
  }
  Close();
  EnterCriticalSection(&m_cs);
  m_header.assign(pHeader, pHeader + nLen);
  m_bMediaId = info.bMediaId;
  m_bHasAudio = info.bAudio;
  m_bHasVideo = info.bVideo;
  PLAYLOG(
      "CXEAVCptWith::InternalInitDecoder() Header success mediaId=%d, hasVideo=%d, hasAudio=%d, \t\tvFmtSize=%d, "
      "aFmtSize=%d, headerSize=%d\n",
      int(info.bMediaId), int(m_bHasVideo), int(m_bHasAudio), info.nVideoFormatLen, info.nAudioFormatLen, nLen);
  const HWND wnd = m_hWnd;
  const BOOL video = m_bHasVideo, audio = m_bHasAudio;
  m_bClosed = FALSE;
  LeaveCriticalSection(&m_cs);
  if (wnd) {
    if (!video)
      PostMessageA(wnd, XE_WM_STREAM_KIND, XE_STREAM_NO_VIDEO, 0);
    else if (!audio)
      PostMessageA(wnd, XE_WM_STREAM_KIND, XE_STREAM_NO_AUDIO, 0);
  }
  // No sound player or renderer is started yet.
  return S_FALSE;
}

HRESULT CXEAVCptWith::Close() {
  EnterCriticalSection(&m_cs);
  m_bClosed = TRUE;
  m_bHasAudio = FALSE;
  m_bHasVideo = FALSE;
  m_header.clear();
  m_bMediaId = kNoMedia;
  LeaveCriticalSection(&m_cs);
  return S_OK;
}

HRESULT CXEAVCptWith::OnFrame(INSSBuffer* pFrame, BYTE) {
  if (!pFrame) return E_FAIL;
  EnterCriticalSection(&m_cs);
  const BOOL closed = m_bClosed;
  LeaveCriticalSection(&m_cs);
  if (closed) return E_FAIL;
  return S_OK;
}

BOOL CXEAVCptWith::SetPlayWindow(HWND hWnd, int nAudioDevice) {
  EnterCriticalSection(&m_cs);
  m_hWnd = hWnd;
  m_nAudioDevice = nAudioDevice;
  LeaveCriticalSection(&m_cs);
  return TRUE;
}

BOOL CXEAVCptWith::AdjustPlayArea() {
  EnterCriticalSection(&m_cs);
  const BOOL have = m_hWnd != nullptr;
  LeaveCriticalSection(&m_cs);
  return have;
}

BOOL CXEAVCptWith::IsOpen() {
  EnterCriticalSection(&m_cs);
  const BOOL v = !m_bClosed;
  LeaveCriticalSection(&m_cs);
  return v;
}

BYTE CXEAVCptWith::MediaId() {
  EnterCriticalSection(&m_cs);
  const BYTE v = m_bMediaId;
  LeaveCriticalSection(&m_cs);
  return v;
}

BOOL CXEAVCptWith::HasAudio() {
  EnterCriticalSection(&m_cs);
  const BOOL v = m_bHasAudio;
  LeaveCriticalSection(&m_cs);
  return v;
}

BOOL CXEAVCptWith::HasVideo() {
  EnterCriticalSection(&m_cs);
  const BOOL v = m_bHasVideo;
  LeaveCriticalSection(&m_cs);
  return v;
}
