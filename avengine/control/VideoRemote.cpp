#include "VideoRemote.h"

#include <atomic>
#include <cstring>

#include "MediaTrace.h"
#include "StreamPacket.h"
#include "VideoPlayoutCache.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

namespace {
std::atomic<DWORD> g_lastRenderWrite{0};
}

CVideoRemote::CVideoRemote(WORD wMediaID, IMediaSender* pSender)
    : m_wMediaID(wMediaID), m_pSender(pSender), m_Join(kJoinBytes) {
  m_hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hData = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

CVideoRemote::~CVideoRemote() {
  CVideoRemote::StopPreview();
  if (m_hStop) CloseHandle(m_hStop);
  if (m_hData) CloseHandle(m_hData);
}

BOOL CVideoRemote::StartPreview(WPARAM wParam, HWND hWnd, UINT msg) {
  MediaTrace(3, "OrvVdeRemote::StartPreview 1\n");
  DWORD id = VideoApi().DecCreate(hWnd);
  if (!id) return FALSE;
  m_dwDecodeID = id;
  MediaTrace(3, "OrvVdeRemote::StartPreview 2\n");
  VideoApi().DecSetNotify(id, hWnd, msg, wParam);
  MediaTrace(3, "OrvVdeRemote::StartPreview 3\n");
  return TRUE;
}

void CVideoRemote::StopFecThread() {
  if (!m_hThread) return;
  SetEvent(m_hStop);
  WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
  m_hThread = nullptr;
  m_dwThreadId = 0;
}

void CVideoRemote::StopPreview() {
  StopFecThread();
  m_FecDecoder.CloseFecDec();
  m_bFecMode = 0;
  if (m_dwDecodeID) VideoApi().DecDestroy(m_dwDecodeID);
  m_dwDecodeID = 0;
}

void CVideoRemote::SetPreviewPos(RECT* r) {
  if (!r) return;
  if (std::memcmp(r, &m_LastRect, sizeof(RECT)) == 0) return;
  MediaTrace(3, "CVideoRemote::SetPreviewPos 1\n");
  VideoApi().DecSetRenderPos(m_dwDecodeID, r);
  MediaTrace(3, "CVideoRemote::SetPreviewPos 2\n");
  int width = r->right - r->left, height = r->bottom - r->top;
  if (width < 10 || height < 10) {
    if (m_pSender && !m_bPaused) {
      m_bPaused = TRUE;
      m_pSender->SendPauseRecvVideo(m_wMediaID, TRUE);
      EnableRender(FALSE);
    }
  } else if (m_pSender && m_bPaused) {
    m_bPaused = FALSE;
    m_pSender->SendPauseRecvVideo(m_wMediaID, FALSE);
    EnableRender(TRUE);
  }
  MediaTrace(3, "CVideoRemote::SetPreviewPos 3\n");
  int oldHeight = m_LastRect.bottom - m_LastRect.top;
  if (m_pSender && height != oldHeight) m_pSender->SendChangeVideoSize(m_wMediaID, oldHeight, height);
  m_LastRect = *r;
  MediaTrace(4, "CVideoRemote::SetPreviewPos 3\n");
}

void CVideoRemote::Refresh() {
  if (m_dwDecodeID) VideoApi().DecRefresh(m_dwDecodeID);
}

BOOL CVideoRemote::Snapshot(char* path) { return m_dwDecodeID ? VideoApi().DecSnapshot(m_dwDecodeID, path) : 0; }

void CVideoRemote::SetDrawTextAt(char* text, int, int, BOOL bShow) { SetDrawText(text, bShow); }

int CVideoRemote::SetFrameSink(int cookie, IVideoFrameSink* sink) {
  return VideoApi().DecSetFrameSink(m_dwDecodeID, cookie, sink);
}

int CVideoRemote::GetVideoFormat(tagBITMAPINFOHEADER* out) { return VideoApi().DecGetFormat(m_dwDecodeID, out); }

void CVideoRemote::EnableRender(BOOL bEnable) { VideoApi().DecEnableRender(m_dwDecodeID, bEnable); }

void CVideoRemote::SetDrawText(char* text, BOOL bShow) {
  MediaTrace(3, "CVideoRemote::SetDrawText 1\n");
  VideoApi().DecSetDrawText(m_dwDecodeID, bShow ? text : nullptr);
  MediaTrace(3, "CVideoRemote::SetDrawText 2\n");
}

int CVideoRemote::AddPicture(char* path, int x, int y, BOOL bShow) {
  return VideoApi().DecAddPicture(m_dwDecodeID, bShow ? path : nullptr, x, y);
}

int CVideoRemote::SetLogo(char* path, int pos, BOOL bShow) {
  return VideoApi().DecSetLogo(m_dwDecodeID, path, bShow ? pos : 254);
}

void CVideoRemote::ProcessRecvVideoData(BYTE* pkt, UINT len) {
  if (!pkt || len < 6) {
    MediaTrace(3, "CVideoRemote::ProcessRecvVideoData 1\n");
    return;
  }
  BYTE fec = pkt[3] & ST_VIDEO_FLAG_FEC;
  if (fec != m_bFecMode) {
    MediaTrace(3, "CVideoRemote::ProcessRecvVideoData  m_bEnableFE() != pMedia->bFEC()\n");
    if (fec) {
      m_FecDecoder.InitFecDec();
      ResetEvent(m_hStop);
      if (!m_hThread) {
        DWORD id = 0;
        m_hThread = CreateThread(nullptr, 0, ThreadThunk, this, 0, &id);
        m_dwThreadId = id;
      }
    } else {
      StopFecThread();
      m_FecDecoder.CloseFecDec();
    }
    m_bFecMode = fec;
  }
  if (fec) {
    m_FecDecoder.OnRecvFecData(pkt, int(len));
    SetEvent(m_hData);
  } else {
    RecvVideoData(pkt, len);
  }
}

void CVideoRemote::RecvVideoData(BYTE* pkt, UINT len) {
  const BYTE flags = pkt[3];
  const BYTE mainNum = pkt[4] & 0x3F;
  const BYTE subNum = pkt[5];
  const bool first = flags & ST_VIDEO_FLAG_FIRST;
  const bool last = flags & ST_VIDEO_FLAG_LAST;
  if (first) {
    m_bMainNum = mainNum;
    m_bSubNum = subNum;
    m_nJoinLen = 0;
  }
  const int data = int(len) - 6;
  // A frame that would not fit the join buffer is dropped as a broken one.
  if (mainNum == m_bMainNum && subNum == m_bSubNum && m_nJoinLen + data <= kJoinBytes) {
    std::memcpy(m_Join.data() + m_nJoinLen, pkt + 6, size_t(data));
    m_nJoinLen += data;
    ++m_bSubNum;
  } else {
    MediaTrace(3, "****RecvVideoData bMainNum=%d m_bMainNum=%d ,bSubNum=%d m_bSubNum=%d; start= %d , bEnd%d \r\n",
               mainNum, m_bMainNum, subNum, m_bSubNum, first ? 1 : 0, last ? 1 : 0);
    m_bMainNum = 0;
    m_bSubNum = 0;
    m_nJoinLen = 0;
    return;
  }
  if (last && m_nJoinLen > 0) {
    if (m_dwDecodeID) VideoApi().DecWriteData(m_dwDecodeID, m_Join.data(), m_nJoinLen);
    m_bMainNum = 0;
    m_bSubNum = 0;
    m_nJoinLen = 0;
  }
}

DWORD WINAPI CVideoRemote::ThreadThunk(LPVOID p) { return static_cast<CVideoRemote*>(p)->ThreadProc(); }

DWORD CVideoRemote::ThreadProc() {
  CVideoPlayoutCache* cache = &m_Cache;
  cache->Start(this, &CVideoRemote::RenderWrite);
  HANDLE events[2] = {m_hStop, m_hData};
  // Sleeps until FEC packets arrive (or the stop), then takes every frame
  // they completed.
  while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    ++m_dwFecWakes;
    for (;;) {
      int len = 0, ts = 0;
      BYTE* frame = m_FecDecoder.ReadFrame(&len, &ts);
      if (!frame || len <= 0) break;
      cache->Insert(DWORD(ts), frame, len);
    }
  }
  cache->Stop();
  return 0;
}

void CVideoRemote::RenderWrite(void* owner, BYTE* frame, int len) {
  auto* self = static_cast<CVideoRemote*>(owner);
  DWORD now = timeGetTime();
  MediaTrace(3, "RenderWrite  = %d\r\n", int(now - g_lastRenderWrite.exchange(now)));
  if (self->m_dwDecodeID) VideoApi().DecWriteData(self->m_dwDecodeID, frame, len);
}
