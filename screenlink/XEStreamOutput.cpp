#include "XEStreamOutput.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Log.h"
#include "StreamCodec.h"
#include "XEConfig.h"
#include "XEStreamSample.h"
#include "wingdi.h"
#include "winuser.h"

#define OUTLOG(...)                                   \
  do {                                                \
    if (m_pLog) m_pLog->ReallyPrintLine(__VA_ARGS__); \
  } while (0)

// ---- CXEVideoPlayer

CXEVideoPlayer::CXEVideoPlayer(CLog* pLog) : m_pLog(pLog) {}

CXEVideoPlayer::~CXEVideoPlayer() { SetWindow(nullptr); }

void CXEVideoPlayer::SetWindow(HWND hWnd) {
  CCritScope lock(m_cs);
  m_hWnd = hWnd;
}

BOOL CXEVideoPlayer::Open(const VIDEOINFOHEADER* pFormat, int nLen) {
  {
    CCritScope lock(m_cs);
    m_format.clear();
    m_bOpened = FALSE;
    if (pFormat && nLen >= int(sizeof(VIDEOINFOHEADER))) {
      const BYTE* p = reinterpret_cast<const BYTE*>(pFormat);
      m_format.assign(p, p + nLen);
      m_rcSource = {0, 0, pFormat->bmiHeader.biWidth, std::abs(pFormat->bmiHeader.biHeight)};
    }
    if (m_format.empty()) return FALSE;
  }
  const BOOL ok = ChangePlayerSize();
  CCritScope lock(m_cs);
  m_bOpened = ok;
  return ok;
}

void CXEVideoPlayer::Forget() {
  CCritScope lock(m_cs);
  m_format.clear();
  m_bOpened = FALSE;
}

BOOL CXEVideoPlayer::ChangePlayerSize() {
  CCritScope lock(m_cs);
  if (!m_hWnd) {
    OUTLOG("CXEVideoPlayer::ChangePlayerSize() Failed Because Window Handle is Null\n");
    return FALSE;
  }
  GetClientRect(m_hWnd, &m_rcClient);
  m_bStretch =
      m_rcClient.right - m_rcClient.left != m_rcSource.right || m_rcClient.bottom - m_rcClient.top != m_rcSource.bottom;
  return TRUE;
}

DWORD CXEVideoPlayer::FrameBufferSize() {
  CCritScope lock(m_cs);
  if (m_format.empty()) return 0;
  const auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(m_format.data());
  return DWORD(v->bmiHeader.biWidth) * DWORD(std::abs(v->bmiHeader.biHeight)) * v->bmiHeader.biBitCount / 8 + 1024;
}

BOOL CXEVideoPlayer::Draw(const BYTE* pPicture) {
  CCritScope lock(m_cs);
  // A DC for each picture: what is drawn reaches the screen when it is
  // released, not while a DC is kept.
  HDC dc = m_bOpened && m_hWnd && pPicture ? GetDC(m_hWnd) : nullptr;
  if (!dc) return FALSE;
  const auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(m_format.data());
  const BITMAPINFO* bmi = reinterpret_cast<const BITMAPINFO*>(&v->bmiHeader);
  const int cw = m_rcClient.right - m_rcClient.left, ch = m_rcClient.bottom - m_rcClient.top;
  const int pw = m_rcSource.right, ph = m_rcSource.bottom;
  // The picture covers the whole client area: drawn straight into the DC,
  // with no picture-sized bitmap in between.
  if (m_bStretch) {
    const int mode = SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, cw, ch, 0, 0, pw, ph, pPicture, bmi, DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(dc, mode);
  } else {
    SetDIBitsToDevice(dc, 0, 0, DWORD(pw), DWORD(ph), 0, 0, 0, UINT(ph), pPicture, bmi, DIB_RGB_COLORS);
  }
  ReleaseDC(m_hWnd, dc);
  ++m_nDrawn;
  return TRUE;
}

BOOL CXEVideoPlayer::IsOpened() {
  CCritScope lock(m_cs);
  return m_bOpened;
}

BOOL CXEVideoPlayer::IsStretched() {
  CCritScope lock(m_cs);
  return m_bStretch;
}

// ---- CVideoPlayMgr

CVideoPlayMgr::CVideoPlayMgr(CLog* pLog) : m_pLog(pLog) {
  m_hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hTimer = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

CVideoPlayMgr::~CVideoPlayMgr() {
  Stop();
  CloseHandle(m_hStop);
  CloseHandle(m_hTimer);
}

BOOL CVideoPlayMgr::Start(CStreamDecoder* pDecoder, CXEVideoPlayer* pRenderer) {
  if (!pDecoder || !pRenderer) return FALSE;
  Stop();
  TIMECAPS tc{};
  if (timeGetDevCaps(&tc, sizeof tc) == TIMERR_NOERROR) {
    m_uResolution = std::min(std::max(tc.wPeriodMin, 1000u), tc.wPeriodMax);
    timeBeginPeriod(m_uResolution);
    m_uTimer = timeSetEvent(UINT(XEConfig().nDecInternal), m_uResolution, reinterpret_cast<LPTIMECALLBACK>(m_hTimer), 0,
                            TIME_PERIODIC | TIME_CALLBACK_EVENT_SET);
  }
  m_pDecoder = pDecoder;
  m_pRenderer = pRenderer;
  const DWORD need = pRenderer->FrameBufferSize();
  if (m_out.size() < need) m_out.resize(need);
  ResetEvent(m_hStop);
  return StartThread();
}

void CVideoPlayMgr::Stop() {
  if (m_uTimer) {
    timeKillEvent(m_uTimer);
    m_uTimer = 0;
  }
  if (m_uResolution) {
    timeEndPeriod(m_uResolution);
    m_uResolution = 0;
  }
  SetEvent(m_hStop);
  WaitThread();
  {
    CCritScope lock(m_cs);
    for (CVideoStreamSample* s : m_queue) s->Release();
    m_queue.clear();
  }
  m_pDecoder = nullptr;
  m_pRenderer = nullptr;
  m_bCurKey = 0;
  m_bCurFrame = 0;
}

void CVideoPlayMgr::Push(CVideoStreamSample* pSample) {
  if (!pSample) return;
  int n;
  {
    CCritScope lock(m_cs);
    pSample->AddRef();
    m_queue.push_back(pSample);
    n = int(m_queue.size());
  }
  OUTLOG("Video Player buffer =%d \n", n);
}

size_t CVideoPlayMgr::Queued() {
  CCritScope lock(m_cs);
  return m_queue.size();
}

DWORD CVideoPlayMgr::ThreadProc() {
  HANDLE hs[2] = {m_hStop, m_hTimer};
  while (WaitForMultipleObjects(2, hs, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) ShowNext();
  OUTLOG("CVideoPlayMgr::ThreadProc() Exit \n");
  return 0;
}

void CVideoPlayMgr::ShowNext() {
  CVideoStreamSample* s = nullptr;
  {
    CCritScope lock(m_cs);
    const size_t n = m_queue.size();
    if (n >= size_t(XEConfig().nVideoBufSize)) {
      for (size_t i = 0; i < n / 2; ++i) {
        m_queue.front()->Release();
        m_queue.pop_front();
      }
      OUTLOG(
          "Clear Half Video Player Buffer "
          "============================================================================\n");
    }
    if (!m_queue.empty()) {
      s = m_queue.front();
      m_queue.pop_front();
    }
  }
  if (!s) return;
  if (s->IsKey()) {
    m_bCurKey = s->bKeyNum;
    m_bCurFrame = 0;
  } else if (s->bKeyNum != m_bCurKey || s->bNumber != BYTE(m_bCurFrame + 1)) {
    OUTLOG("Skip Frame and CurKey=%d, CurFrm=%d, RecKey=%d, RecFrm=%d \n", int(m_bCurKey), int(m_bCurFrame),
           int(s->bKeyNum), int(s->bNumber));
    s->Release();
    return;
  } else {
    m_bCurFrame = s->bNumber;
  }
  int outLen = int(m_out.size());
  if (!m_pDecoder || !m_pDecoder->DecodeVideo(s->pData, s->nData, m_out.data(), &outLen)) {
    OUTLOG("Video Decoder Failed Sample nkeySeq=%d, Seq=%d, mediaID=%d\n", int(s->bKeyNum), int(s->bNumber),
           int(s->bMediaId));
    s->Release();
    return;
  }
  s->Release();
  if (m_pRenderer) m_pRenderer->Draw(m_out.data());
}

// ---- CWaveOutPlayer

namespace {
struct Block {
  WAVEHDR hdr;
  BYTE data[1];
};
}  // namespace

void CALLBACK CWaveOutPlayer::WaveProc(HANDLE, UINT uMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1, DWORD_PTR) {
  if (uMsg == WOM_DONE) reinterpret_cast<CWaveOutPlayer*>(dwInstance)->OnDone(reinterpret_cast<WAVEHDR*>(dwParam1));
}

BOOL CWaveOutPlayer::Open(int nDevice, const WAVEFORMATEX* pFormat, HANDLE hLowEvent) {
  if (!m_hWaveOut) {
    if (!pFormat) return FALSE;
    m_wfx = *pFormat;
    HWAVEOUT h = nullptr;
    if (waveOutOpen(&h, UINT(nDevice), &m_wfx, reinterpret_cast<DWORD_PTR>(&WaveProc),
                    reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
      return FALSE;
    m_hWaveOut = h;
  } else if (waveOutReset(m_hWaveOut) != MMSYSERR_NOERROR) {
    return FALSE;
  }
  m_bOpen = TRUE;
  m_hLow = hLowEvent;
  return TRUE;
}

void CWaveOutPlayer::Write(const BYTE* pData, int nLen) {
  if (!m_hWaveOut || !pData || nLen <= 0) return;
  auto* b = static_cast<Block*>(malloc(sizeof(WAVEHDR) + size_t(nLen)));
  if (!b) return;
  memset(&b->hdr, 0, sizeof b->hdr);
  memcpy(b->data, pData, size_t(nLen));
  b->hdr.lpData = reinterpret_cast<LPSTR>(b->data);
  b->hdr.dwBufferLength = DWORD(nLen);
  if (waveOutPrepareHeader(m_hWaveOut, &b->hdr, sizeof b->hdr) != MMSYSERR_NOERROR) {
    free(b);
    return;
  }
  // Counted before the write: the device may finish the block at once.
  ++m_lQueued;
  if (waveOutWrite(m_hWaveOut, &b->hdr, sizeof b->hdr) != MMSYSERR_NOERROR) {
    --m_lQueued;
    waveOutUnprepareHeader(m_hWaveOut, &b->hdr, sizeof b->hdr);
    free(b);
  }
}

void CWaveOutPlayer::OnDone(WAVEHDR* pHdr) {
  if (!pHdr || waveOutUnprepareHeader(m_hWaveOut, pHdr, sizeof *pHdr) != MMSYSERR_NOERROR) return;
  const LONG left = --m_lQueued;
  free(reinterpret_cast<Block*>(pHdr));
  HANDLE h = m_hLow;
  if (left < kLowBlocks && m_bOpen && h) SetEvent(h);
}

BOOL CWaveOutPlayer::Close() {
  m_hLow = nullptr;
  BOOL ok = TRUE;
  if (m_hWaveOut) {
    if (waveOutReset(m_hWaveOut) != MMSYSERR_NOERROR) ok = FALSE;
    if (waveOutClose(m_hWaveOut) != MMSYSERR_NOERROR)
      ok = FALSE;
    else
      m_hWaveOut = nullptr;
  }
  m_bOpen = FALSE;
  return ok;
}
