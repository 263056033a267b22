#include "XEAVCptWith.h"

#include <cstring>

#include "Log.h"
#include "XEConfig.h"
#include "XEStreamSample.h"
#include "objbase.h"
#include "winuser.h"

#define PLAYLOG(...)                                  \
  do {                                                \
    if (m_pLog) m_pLog->ReallyPrintLine(__VA_ARGS__); \
  } while (0)

CXEAVCptWith::CXEAVCptWith(CLog* pLog) : CXEFrmMaker(&m_alloc, pLog), m_renderer(pLog), m_vpm(pLog), m_wave(pLog) {
  m_hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hAudioSem = CreateSemaphoreA(nullptr, 0, kMaxQueued, nullptr);
  m_hVideoSem = CreateSemaphoreA(nullptr, 0, kMaxQueued, nullptr);
  m_hAudioPlayed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  m_hAudioTrimmed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  m_hDeviceLow = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

CXEAVCptWith::~CXEAVCptWith() {
  Close();
  ResetFrame();
  for (HANDLE h : {m_hStop, m_hAudioSem, m_hVideoSem, m_hAudioPlayed, m_hAudioTrimmed, m_hDeviceLow}) CloseHandle(h);
}

// The link's thread opens (a header) while the main program's may close
// (stop play): one at a time, each whole.
HRESULT CXEAVCptWith::Open(const BYTE* pHeader, int nLen) {
  CCritScope lock(m_csOpen);
  const HRESULT hr = OpenLocked(pHeader, nLen);
  return hr;
}

HRESULT CXEAVCptWith::Close() {
  CCritScope lock(m_csOpen);
  CloseLocked();
  return S_OK;
}

HRESULT CXEAVCptWith::OpenLocked(const BYTE* pHeader, int nLen) {
  bool same;
  {
    CCritScope lock(m_cs);
    same = !m_header.empty() && pHeader && nLen == int(m_header.size()) &&
           memcmp(pHeader, m_header.data(), size_t(nLen)) == 0;
  }
  if (same) {
    PLAYLOG("CXEAVCptWith::Open() the header is Equal size=%d \n", nLen);
    return S_OK;
  }
  // A header that cannot be read is refused before anything is closed, so
  // the stream in use goes on.
  XE_HEADER_INFO info;
  if (!pHeader || nLen <= 3 || !XEParseStreamHeader(pHeader, nLen, &info)) {
    PLAYLOG("CXEAVCptWith::Open() the header is Error size=%d \n", nLen);
    return E_FAIL;
  }
  CloseLocked();
  HWND wnd;
  {
    CCritScope lock(m_cs);
    m_header.assign(pHeader, pHeader + nLen);
    m_bMediaId = info.bMediaId;
    wnd = m_hWnd;
  }
  InternalInitDecoder(info);
  if (wnd) {
    if (!m_bHasVideo)
      PostMessageA(wnd, XE_WM_STREAM_KIND, XE_STREAM_NO_VIDEO, 0);
    else if (!m_bHasAudio)
      PostMessageA(wnd, XE_WM_STREAM_KIND, XE_STREAM_NO_AUDIO, 0);
  }
  ResetEvent(m_hStop);
  m_playThread.StartThread();
  if (m_bHasVideo && m_bVideoDec) m_coopThread.StartThread();
  {
    CCritScope lock(m_csVideo);
    m_dwLastPictureIn = timeGetTime();
    m_bPictureIn = false;
  }
  m_dwLastAudioPlay = timeGetTime();
  const BOOL started = InternalInitPlayer();
  if (m_bHasVideo) m_vpm.Start(&m_dec, &m_renderer);
  m_bClosed = FALSE;
  return started ? S_FALSE : S_OK;
}

void CXEAVCptWith::InternalInitDecoder(const XE_HEADER_INFO& info) {
  m_bHasAudio = info.bAudio;
  m_bHasVideo = info.bVideo;
  if (info.bAudio) {
    m_bAudioDec = m_dec.OpenAudio({info.bAudioCodec, DWORD(info.nAudioFormatLen),
                                   reinterpret_cast<const BYTE*>(info.pWfx)}) != FALSE;
    if (!m_bAudioDec) {
      WAVEFORMATEX w;
      memcpy(&w, info.pWfx, sizeof w);
      PLAYLOG("OpenAudioDecoder Failed  fmtSize=%d, tag=%d\n", info.nAudioFormatLen, int(w.wFormatTag));
    }
  }
  if (info.bVideo) {
    m_bVideoDec = m_dec.OpenVideo({info.bVideoCodec, DWORD(info.nVideoFormatLen), info.pVideoFormat}) != FALSE;
    if (!m_bVideoDec)
      PLAYLOG("OpenVideoDecoder Failed  fmtSize=%d, color=%d\n", info.nVideoFormatLen, int(info.bVideoCodec));
  }
  size_t headerSize;
  {
    CCritScope lock(m_cs);
    headerSize = m_header.size();
  }
  PLAYLOG(
      "CXEAVCptWith::InternalInitDecoder() Header success mediaId=%d, hasVideo=%d, hasAudio=%d, \t\tvFmtSize=%d, "
      "aFmtSize=%d, headerSize=%d\n",
      int(info.bMediaId), int(m_bHasVideo.load()), int(m_bHasAudio.load()), info.nVideoFormatLen, info.nAudioFormatLen,
      int(headerSize));
  if (m_bHasAudio && m_decoded.empty()) m_decoded.resize(kDecodeBufferSize);
}

BOOL CXEAVCptWith::InternalInitPlayer() {
  if (const WAVEFORMATEX* w = m_dec.AudioFormat()) {
    int device;
    {
      CCritScope lock(m_cs);  // the main program's thread may choose another
      device = m_nAudioDevice;
    }
    m_bAudioStarted = m_wave.Open(device, w, m_hDeviceLow);
    if (!m_bAudioStarted) PLAYLOG("CXEAVCptWith::InternalInitPlayer() Start Audio player Failed\n");
  }
  if (const VIDEOINFOHEADER* v = m_dec.VideoFormat()) {
    m_bVideoStarted = m_renderer.Open(v, int(sizeof *v));
    if (!m_bVideoStarted) PLAYLOG("CXEAVCptWith::InternalInitPlayer() Start Video player Failed\n");
  }
  return m_bAudioStarted || m_bVideoStarted;
}

void CXEAVCptWith::CloseLocked() {
  m_bClosed = TRUE;
  SetEvent(m_hStop);
  m_playThread.WaitThread();
  m_coopThread.WaitThread();
  {
    CCritScope lock(m_csVideo);
    for (CVideoStreamSample* s : m_video) s->Release();
    m_video.clear();
    m_dwVideoClock = 0;
    m_bVideoClockSet = false;
    m_bPictureIn = false;
  }
  {
    CCritScope lock(m_csAudio);
    for (CAudioStreamSample* s : m_audio) s->Release();
    m_audio.clear();
  }
  m_vpm.Stop();
  m_renderer.Forget();
  m_wave.Close();
  m_dec.CloseAudio();
  m_dec.CloseVideo();
  m_bAudioDec = m_bVideoDec = false;
  m_bHasAudio = m_bHasVideo = FALSE;
  m_bAudioStarted = m_bVideoStarted = FALSE;
  m_dwLastAudioPlay = m_dwLastVideoPush = 0;
  m_dwAudioClock = 0;
  // The semaphores may still count frames that are gone: empty them.
  while (WaitForSingleObject(m_hAudioSem, 0) == WAIT_OBJECT_0) {
  }
  while (WaitForSingleObject(m_hVideoSem, 0) == WAIT_OBJECT_0) {
  }
  CCritScope lock(m_cs);
  m_header.clear();
  m_bMediaId = kNoMedia;
}

HRESULT CXEAVCptWith::OnFrame(INSSBuffer* pFrame, BYTE) {
  if (!pFrame || m_bClosed) return E_FAIL;
  BYTE* p = nullptr;
  DWORD n = 0;
  if (FAILED(pFrame->GetBufferAndLength(&p, &n)) || n == 0) return S_OK;
  if (p[0] == XE_KIND_AUDIO) {
    CAudioStreamSample* s = CAudioStreamSample::FromFrame(pFrame);
    if (!s) return S_OK;
    bool full;
    {
      CCritScope lock(m_csAudio);
      full = LONG(m_audio.size()) >= kMaxQueued;
      if (full) {
        m_audio.front()->Release();
        m_audio.pop_front();
      }
      m_audio.push_back(s);
    }
    // A full queue keeps its count: the semaphore is left as it is.
    if (full)
      PLAYLOG("CXEAVCptWith::OnFrame() audio queue full, oldest frame dropped\n");
    else
      ReleaseSemaphore(m_hAudioSem, 1, nullptr);
  } else if (p[0] == XE_KIND_VIDEO_DELTA || p[0] == XE_KIND_VIDEO_KEY) {
    CVideoStreamSample* s = CVideoStreamSample::FromFrame(pFrame);
    if (!s) return S_OK;
    bool full;
    {
      CCritScope lock(m_csVideo);
      NotePicture(s->dwTime);
      full = LONG(m_video.size()) >= kMaxQueued;
      if (full) {
        m_video.front()->Release();
        m_video.pop_front();
      }
      m_video.push_back(s);
    }
    if (full)
      PLAYLOG("CXEAVCptWith::OnFrame() video queue full, oldest frame dropped\n");
    else
      ReleaseSemaphore(m_hVideoSem, 1, nullptr);
  }
  return S_OK;
}

DWORD CXEAVCptWith::ThreadProc() {
  CoInitialize(nullptr);
  HANDLE hs[4] = {m_hStop, m_hAudioSem, m_hVideoSem, m_hDeviceLow};
  for (;;) {
    const DWORD r = WaitForMultipleObjects(4, hs, FALSE, INFINITE);
    if (r == WAIT_OBJECT_0 || r >= WAIT_OBJECT_0 + 4) break;
    PlayStep();
    ++m_lSteps;
  }
  PLAYLOG("CXEAVCptWith::ThreadProc() Receive Stop Message \n");
  PLAYLOG("CXEAVCptWith::ThreadProc() Exit Success \n");
  CoUninitialize();
  return 0;
}

DWORD CXEAVCptWith::ThreadProc2() {
  HANDLE hs[3] = {m_hStop, m_hAudioPlayed, m_hAudioTrimmed};
  for (;;) {
    const DWORD r = WaitForMultipleObjects(3, hs, FALSE, INFINITE);
    if (r == WAIT_OBJECT_0 + 1)
      CooperateAsAudio();
    else if (r == WAIT_OBJECT_0 + 2)
      TrimVideo();
    else
      break;
  }
  PLAYLOG("CXEAVCptWith::ThreadProc2() Receive Stop Message \n");
  PLAYLOG("CXEAVCptWith::ThreadProc2() Exit Success \n");
  return 0;
}

void CXEAVCptWith::PlayStep() {
  if (m_bHasAudio && m_bAudioDec) {
    if (m_wave.Queued() >= XEConfig().nAudioPlaySize) return;
    TrimAudio();
    CAudioStreamSample* s = nullptr;
    const DWORD at = timeGetTime();
    // Only this thread takes from the queue: its front stays while unlocked.
    bool any;
    DWORD front;
    {
      CCritScope lock(m_csAudio);
      any = !m_audio.empty();
      front = any ? m_audio.front()->dwTime : 0;
    }
    if (any && HoldSound(front, at)) {
      // Pictures older than the held sound have none to wait for (a stream
      // joined midway): drawn as they come.
      PushPicturesUpTo(front - DWORD(XEConfig().nVideoDelay));
      return;
    }
    int n;
    {
      CCritScope lock(m_csAudio);
      n = int(m_audio.size());
      if (!m_audio.empty()) {
        s = m_audio.front();
        m_audio.pop_front();
      }
    }
    PLAYLOG("+++++++++++++++++++++++++++++++++Audio play Buffer Size =%d \n", n);
    const DWORD now = timeGetTime();
    if (s) {
      m_dwLastAudioPlay = now;
      m_dwAudioClock = s->dwTime + s->Duration();
      if (m_bHasVideo) SetEvent(m_hAudioPlayed);
      PlayAudioSample(s);
      s->Release();
    } else if (m_bHasVideo && now - m_dwLastAudioPlay > DWORD(XEConfig().nDecPushInternal)) {
      m_dwLastAudioPlay = now;
      CooperateAsVideo();
      PLAYLOG("ooooooooooooooooooooo video push %d data\n", XEConfig().nDecPushInternal);
    }
  } else if (m_bHasVideo && m_bVideoDec) {
    CooperateAsVideo();
  }
}

// With the video lock held: the newest picture received, and when.
void CXEAVCptWith::NotePicture(DWORD t) {
  if (!m_bPictureIn || XETimeDiff(t, m_dwNewestPicture) > 0) m_dwNewestPicture = t;
  m_dwLastPictureIn = timeGetTime();
  m_bPictureIn = true;
}

// The sender stamps a picture VideoDelay before the sound tapped with it,
// and its sound reaches us well before the picture. Sound is held until
// the picture that goes with it has come, so a viewer hears and sees in
// step whatever came first (the sender's opening burst of sound, a stream
// joined midway, pictures before sound). Pictures that stop coming for
// DecPushInternal let the sound go on alone.
bool CXEAVCptWith::HoldSound(DWORD dwSound, DWORD dwNow) {
  if (!m_bHasVideo || !m_bVideoDec) return false;
  CCritScope lock(m_csVideo);
  bool hold = false;
  if (dwNow - m_dwLastPictureIn < DWORD(XEConfig().nDecPushInternal))
    hold = !m_bPictureIn || XETimeDiff(dwSound, m_dwNewestPicture + DWORD(XEConfig().nVideoDelay)) > 0;
  return hold;
}

void CXEAVCptWith::PushPicturesUpTo(DWORD dwLimit) {
  CCritScope lock(m_csVideo);
  SeedVideoClock();
  while (!m_video.empty() && XETimeDiff(m_video.front()->dwTime, dwLimit) < 0) {
    CVideoStreamSample* s = m_video.front();
    m_video.pop_front();
    if (Later(s->dwTime)) {
      m_vpm.Push(s);
      m_dwVideoClock = s->dwTime;
    }
    s->Release();
  }
}

void CXEAVCptWith::TrimAudio() {
  CCritScope lock(m_csAudio);
  if (int(m_audio.size()) > XEConfig().nAudioBufSize) {
    const size_t half = m_audio.size() / 2;
    for (size_t i = 0; i < half; ++i) {
      CAudioStreamSample* s = m_audio.front();
      m_audio.pop_front();
      m_dwAudioClock = s->dwTime + s->Duration();
      s->Release();
      if (m_bHasVideo) SetEvent(m_hAudioTrimmed);
    }
    PLAYLOG("Release Audio buffer to half (((((((((((((((((((((((((((((((((((((((((((((((((((((((((((\n");
  }
}

void CXEAVCptWith::PlayAudioSample(CAudioStreamSample* s) {
  int n = int(m_decoded.size());
  if (!m_dec.DecodeAudio(s->pData, s->nData, m_decoded.data(), &n)) {
    PLAYLOG("CXEAVCptWith::PlayAudioSample() dec audio failed sampletime=%d, seq=%d, mediaID=%d\n", int(s->dwTime),
            int(s->bNumber), int(s->bMediaId));
    return;
  }
  if (n > 0) m_wave.Write(m_decoded.data(), n);
}

void CXEAVCptWith::SeedVideoClock() {
  if (!m_bVideoClockSet && !m_video.empty()) {
    m_dwVideoClock = m_video.front()->dwTime - 1;
    m_bVideoClockSet = true;
  }
}

void CXEAVCptWith::CooperateAsAudio() {
  CCritScope lock(m_csVideo);
  SeedVideoClock();
  while (!m_video.empty() && XETimeDiff(m_dwVideoClock, m_dwAudioClock - kLead) <= 0) {
    CVideoStreamSample* s = m_video.front();
    m_video.pop_front();
    if (Later(s->dwTime)) {
      m_vpm.Push(s);
      m_dwVideoClock = s->dwTime;
    } else {
      PLAYLOG("CXEAVCptWith::CooperateAsAudio() Drop video Sample CurTime=%d, SampleTime=%d, Seq=%d\n",
              int(m_dwVideoClock), int(s->dwTime), int(s->bNumber));
    }
    s->Release();
  }
  PLAYLOG("---------------------------------Video play Buffer Size =%d \n", int(m_video.size()));
}

void CXEAVCptWith::TrimVideo() {
  CCritScope lock(m_csVideo);
  SeedVideoClock();
  if (m_bHasAudio) {
    while (!m_video.empty() && XETimeDiff(m_dwVideoClock, m_dwAudioClock + kLead) <= 0) {
      CVideoStreamSample* s = m_video.front();
      m_video.pop_front();
      m_dwVideoClock = s->dwTime;
      s->Release();
    }
    PLAYLOG("as Audio cut cut --------------------Video play Buffer Size =%d \n", int(m_video.size()));
  } else if (int(m_video.size()) > XEConfig().nVideoBufferCut) {
    const size_t half = m_video.size() / 2;
    for (size_t i = 0; i < half; ++i) {
      CVideoStreamSample* s = m_video.front();
      m_video.pop_front();
      m_dwVideoClock = s->dwTime;
      s->Release();
    }
    PLAYLOG("as Video cut cut --------------------Video play Buffer Size =%d \n", int(m_video.size()));
  }
}

void CXEAVCptWith::CooperateAsVideo() {
  TrimVideo();
  const DWORD now = timeGetTime();
  if (now - m_dwLastVideoPush < DWORD(XEConfig().nDecPushInternal)) return;
  m_dwLastVideoPush = now;
  CCritScope lock(m_csVideo);
  SeedVideoClock();
  const DWORD limit = m_dwVideoClock + DWORD(XEConfig().nDecPushInternal);
  while (!m_video.empty() && XETimeDiff(m_dwVideoClock, limit) <= 0) {
    CVideoStreamSample* s = m_video.front();
    m_video.pop_front();
    if (Later(s->dwTime)) {
      m_vpm.Push(s);
      m_dwVideoClock = s->dwTime;
    } else {
      PLAYLOG("CXEAVCptWith::CooperateAsVideo() Drop video Sample CurTime=%d, SampleTime=%d, Seq=%d\n",
              int(m_dwVideoClock), int(s->dwTime), int(s->bNumber));
    }
    s->Release();
  }
  PLAYLOG("as video------------------------------Video play Buffer Size =%d \n", int(m_video.size()));
}

BOOL CXEAVCptWith::SetPlayWindow(HWND hWnd, int nAudioDevice) {
  {
    CCritScope lock(m_cs);
    m_hWnd = hWnd;
    m_nAudioDevice = nAudioDevice;
  }
  m_renderer.SetWindow(hWnd);
  return TRUE;
}

BOOL CXEAVCptWith::AdjustPlayArea() { return m_renderer.ChangePlayerSize(); }

BOOL CXEAVCptWith::IsOpen() { return !m_bClosed; }

BYTE CXEAVCptWith::MediaId() {
  CCritScope lock(m_cs);
  const BYTE v = m_bMediaId;
  return v;
}

BOOL CXEAVCptWith::HasAudio() { return m_bHasAudio; }
BOOL CXEAVCptWith::HasVideo() { return m_bHasVideo; }

size_t CXEAVCptWith::AudioQueued() {
  CCritScope lock(m_csAudio);
  const size_t n = m_audio.size();
  return n;
}

size_t CXEAVCptWith::VideoQueued() {
  CCritScope lock(m_csVideo);
  const size_t n = m_video.size();
  return n;
}
