#include "XEStreamMaker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Log.h"
#include "NetManager.h"
#include "XEConfig.h"
#include "XEFormat.h"
#include "mmsystem.h"

#define MKLOG(...)                                    \
  do {                                                \
    if (m_pLog) m_pLog->ReallyPrintLine(__VA_ARGS__); \
  } while (0)

namespace {
// The first piece's frame length is a u16: a frame with its head beyond
// that cannot be announced.
constexpr int kMaxVideoFrame = 65535 - int(sizeof(XE_VIDEO_PACKET_HEAD));
// A tapped sound piece that starts this far (100-ns units) from where the
// one before it ended does not follow on from it.
constexpr LONGLONG kSoundJump = 500000;
constexpr LONG kMaxQueued = 300;
}  // namespace

// ---- CFrameRateLimiter ------------------------------------------------------

void CFrameRateLimiter::Reset(double dTarget) {
  m_dTarget = dTarget > 0 ? dTarget : 15;
  m_dMeasured = 25;
  m_dRatio = 1.0;
  m_nDivisor = std::max(1, XEConfig().nCapModMin);
  m_bWindow = false;
  m_dwWindowStart = 0;
  m_nInWindow = 0;
  m_dAcc = 0;
  m_nAdmitted = 0;
  m_nDropCountdown = 0;
  m_dwSkip = 0;
  m_bRaised = false;
  m_dwLastRaise = 0;
  m_bLow = false;
  m_dwLowSince = 0;
}

BOOL CFrameRateLimiter::Admit() {
  const DWORD now = GetTickCount();
  if (!m_bWindow) {
    m_bWindow = true;
    m_dwWindowStart = now;
  }
  m_dwWindowStart += m_dwSkip.exchange(0);
  ++m_nInWindow;
  if (LONG(now - m_dwWindowStart) > 4999) {
    m_dMeasured = m_nInWindow / 5.0;
    m_dwWindowStart = now;
    m_nInWindow = 0;
  }
  m_dRatio = m_dMeasured / m_dTarget;
  m_dAcc += 1;
  if (m_dRatio > m_dAcc + 1e-9) return FALSE;  // 25 against 15: exactly 15 of 25 pass
  m_dAcc -= m_dRatio;
  if (m_nDropCountdown > 0) {
    --m_nDropCountdown;
    return FALSE;
  }
  ++m_nAdmitted;
  return m_nAdmitted % unsigned(std::max(1, m_nDivisor.load())) == 0;
}

void CFrameRateLimiter::Adapt(int n) {
  const XEStreamConfig& c = XEConfig();
  const DWORD now = timeGetTime();
  if (n >= c.nSendBufMaxSize) {
    // The first raise needs no earlier one to wait for.
    if (!m_bRaised || now - m_dwLastRaise >= 2000) {
      m_nDropCountdown = c.nDropCount;
      ++m_nDivisor;
      m_bRaised = true;
      m_dwLastRaise = now;
      if (m_pLog) m_pLog->ReallyPrintLine("Send buffer full, keep every %d th frame now\n", m_nDivisor.load());
    }
  } else if (n > c.nSendBufMinSize) {
    m_bLow = true;
    m_dwLowSince = now;
  } else if (!m_bLow) {
    m_bLow = true;
    m_dwLowSince = now;
  } else if (now - m_dwLowSince > 4999) {
    m_dwLowSince = now;
    if (m_nDivisor > c.nCapModMin) {
      --m_nDivisor;
      if (m_pLog) m_pLog->ReallyPrintLine("Send buffer short, keep every %d th frame now\n", m_nDivisor.load());
    }
  }
}

// ---- CXEStreamMaker ---------------------------------------------------------

CXEStreamMaker::CXEStreamMaker(CLog* pLog, CNetOwner* pOwner) : m_pLog(pLog), m_pOwner(pOwner), m_limiter(pLog) {
  m_hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hEncoderReset = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hSendSem = CreateSemaphoreA(nullptr, 0, kMaxQueued, nullptr);
}

CXEStreamMaker::~CXEStreamMaker() {
  Close();
  CloseHandle(m_hStop);
  CloseHandle(m_hEncoderReset);
  CloseHandle(m_hSendSem);
}

HRESULT CXEStreamMaker::Open(XE_STREAM_OPEN_PARAMS* p) {
  Close();
  if (!p || p->dwSourceKind == 0 || !p->pfnPacket) return E_INVALIDARG;
  MKLOG("open ++++++++++++ 00000 \n");
  m_params = *p;
  {
    CCritScope lock(m_csPacket);
    m_packet = {p->pfnPacket, p->pPacketContext};
  }
  // The taps start once the file is open.
  m_llNextSound = m_llSoundSent = -1;
  m_dwPaused = 0;
  m_bHeld = false;
  HRESULT hr = S_OK;
  if (m_params.dwSourceKind == 1) {
    hr = OpenFileSource();
  } else if (m_params.dwSourceKind == 2) {
    hr = OpenEncoders();
    if (SUCCEEDED(hr)) hr = ReadEncoderFormats();
  }
  if (FAILED(hr)) {
    MKLOG("open media failed\n");
    Close();
    return hr;
  }
  if (m_params.hOwnerWnd) {
    if (!m_bHasVideo)
      PostMessageA(m_params.hOwnerWnd, 27782, 0x6000, 0);
    else if (!m_bHasAudio)
      PostMessageA(m_params.hOwnerWnd, 27782, 0x6001, 0);
  }
  ResetEvent(m_hStop);
  if (!StartThread()) {
    Close();
    return E_UNEXPECTED;
  }
  return hr;
}

HRESULT CXEStreamMaker::OpenFileSource() {
  MKLOG("------------Start play 00\n");
  if (!m_pPlay) m_pPlay = new (std::nothrow) CVTMediaPlay(m_pLog);
  if (!m_pPlay) return E_FAIL;
  if (m_state.pHolder) m_pPlay->CloseMedia(&m_state);
  m_state = VTMediaState{};
  MKLOG("------------Start play 11\n");
  m_state.hVideoWnd = m_params.hVideoWnd;
  memcpy(m_state.rcVideo, m_params.rcVideo, sizeof m_state.rcVideo);
  m_state.hOwnerWnd = m_params.hOwnerWnd;
  m_state.dwEndMessage = m_params.dwEndMessage;
  m_state.pfnAudio = &AudioSampleCallback;
  m_state.pfnVideo = &VideoSampleCallback;
  m_state.pContext = this;
  // The path in the ANSI code page must fit the state's 255 bytes.
  size_t wlen = 0;
  while (wlen < 256 && m_params.szPath[wlen]) ++wlen;
  if (wlen == 0 || wlen == 256) return E_INVALIDARG;
  const int n = WideCharToMultiByte(CP_ACP, 0, m_params.szPath, int(wlen), m_state.szPath,
                                    int(sizeof m_state.szPath) - 1, nullptr, nullptr);
  if (n <= 0 || n > 255) {
    MKLOG("The media path is too long\n");
    m_state.szPath[0] = 0;
    return E_INVALIDARG;
  }
  m_state.szPath[n] = 0;
  if (!m_pPlay->OpenMedia(&m_state)) return E_FAIL;
  MKLOG("------------Start play 22\n");
  HRESULT hr = FillParamsFromFile();
  if (FAILED(hr)) return hr;
  m_state.dwPlayState = 0;
  // The file's first sound reaches the taps at once, a burst its sound
  // renderer runs ahead with: taken, not lost to the stop of the last close
  // (the encoder stamps the sound from its first sample on).
  ResetEvent(m_hStop);
  m_pPlay->Control(&m_state, 0);
  m_bOpen = TRUE;
  MKLOG("------------Start play 33\n");
  return S_OK;
}

HRESULT CXEStreamMaker::FillParamsFromFile() {
  const XEStreamConfig& c = XEConfig();
  XE_STREAM_OPEN_PARAMS& p = m_params;
  if (p.dwSourceKind == 1) {
    p.wAudioCodec = 0;
    p.dwAudioBitrate = m_state.wfx.nSamplesPerSec;
    p.dwAudioVbr = 0;
    if (p.dwAudioQuality == 0) p.dwAudioQuality = DWORD(c.nAudioQuality);
    p.wfxIn = m_state.wfx;
    const int srcWidth = int(m_state.bmi.biWidth);
    const int srcHeight = int(m_state.bmi.biHeight < 0 ? -m_state.bmi.biHeight : m_state.bmi.biHeight);
    p.wWidth = WORD(srcWidth & ~1);
    p.wHeight = WORD(srcHeight & ~1);
    p.wBitCount = m_state.bmi.biBitCount;
    {
      CCritScope lock(m_csEncoder);
      m_picture.bCrop = p.wBitCount == 24 && (srcWidth != p.wWidth || srcHeight != p.wHeight);
      m_picture.nSrcWidth = srcWidth;
      m_picture.nSrcHeight = srcHeight;
      m_picture.nWidth = p.wWidth;
      m_picture.nHeight = p.wHeight;
    }
    p.dwCompression = m_state.bmi.biCompression;
    p.wFps = WORD(c.nCapFrameNum);
    // WMV2: no encoder here makes WMV3 (see the README).
    p.wVideoCodec = WMV_SUBTYPE_WMV2;
    if (p.wKeyInterval == 0) p.wKeyInterval = WORD(c.nVideoKeyInter);
    if (p.wVideoQuality == 0) p.wVideoQuality = WORD(c.nVideoQuality);
    if (p.wVideoQuality2 == 0) p.wVideoQuality2 = p.wVideoQuality;
    if (p.dwVideoBitrate == 0) p.dwVideoBitrate = DWORD(c.nVideoBitrate);
    p.dwHasAudio = m_state.dwHasAudio;
    p.dwHasVideo = m_state.dwHasVideo;
    MKLOG("Media has Audio=%d, AudioBitrate=%d, channnel=%d, sample=%d; has video=%d, videoWidth=%d, \t\t\tvideoHeight=%d, "
          "bitcount=%d\n",
          int(p.dwHasAudio), int(p.dwAudioBitrate), int(p.wfxIn.nChannels), int(p.wfxIn.nSamplesPerSec),
          int(p.dwHasVideo), int(p.wWidth), int(p.wHeight), int(p.wBitCount));
  }
  HRESULT hr = OpenEncoders();
  if (FAILED(hr)) return hr;
  return ReadEncoderFormats();
}

HRESULT CXEStreamMaker::OpenVideoEncoder() {
  XE_VIDEO_OPEN_PARAMS v{};
  v.wWidth = m_params.wWidth;
  v.wHeight = m_params.wHeight;
  v.wFps = m_params.wFps;
  v.wBitCount = m_params.wBitCount;
  v.dwCompression = m_params.dwCompression;
  v.wCodec = m_params.wVideoCodec;
  v.wKeyInterval = m_params.wKeyInterval;
  v.wQuality = m_params.wVideoQuality;
  v.wQualityCopy = m_params.wVideoQuality2;
  v.dwBitrate = m_params.dwVideoBitrate;
  return m_enc.OpenVideo(v);
}

HRESULT CXEStreamMaker::OpenEncoders() {
  HRESULT hr = S_OK;
  m_bHasAudio = m_bHasVideo = false;
  if (m_params.dwHasAudio && m_params.wAudioCodec <= 1) {
    XE_AUDIO_OPEN_PARAMS a{};
    a.wCodec = m_params.wAudioCodec;
    a.dwBitrate = m_params.dwAudioBitrate;
    a.dwVBR = m_params.dwAudioVbr;
    a.dwQuality = m_params.dwAudioQuality;
    a.wfx = m_params.wfxIn;
    hr = m_enc.OpenAudio(a);
    if (FAILED(hr)) return hr;
    m_bHasAudio = true;
    m_dwAvgBytes = m_params.wfxIn.nAvgBytesPerSec;
  }
  if (m_params.dwHasVideo && m_params.wVideoCodec <= 2) {
    hr = OpenVideoEncoder();
    if (FAILED(hr)) return hr;
    m_bHasVideo = true;
  }
  ResetEvent(m_hEncoderReset);
  return hr;
}

HRESULT CXEStreamMaker::ReadEncoderFormats() {
  std::vector<BYTE> a, v;
  if (m_bHasAudio) {
    const WM_FORMAT_COPY f = m_enc.AudioFormat();
    if (f.pbFormat && f.cbFormat >= sizeof(WAVEFORMATEX) - 2 && f.cbFormat <= 255) {
      a = {2, BYTE(f.cbFormat)};
      a.insert(a.end(), f.pbFormat, f.pbFormat + f.cbFormat);
      DWORD avg = 0;
      memcpy(&avg, f.pbFormat + offsetof(WAVEFORMATEX, nAvgBytesPerSec), 4);
      MKLOG("Real Audio Bitrate=%d \n", int(avg * 8));
    }
  }
  if (m_bHasVideo) {
    const WM_FORMAT_COPY f = m_enc.VideoFormat();
    if (f.pbFormat && f.cbFormat >= sizeof(VIDEOINFOHEADER) && f.cbFormat <= 255) {
      v = {12, BYTE(f.cbFormat)};
      v.insert(v.end(), f.pbFormat, f.pbFormat + f.cbFormat);
    }
  }
  m_bMediaId = BYTE((m_bMediaId + 1) % 64);
  const bool hasA = !a.empty(), hasV = !v.empty();
  std::vector<BYTE> h{BYTE((hasA ? 1 : 0) | (hasV ? 2 : 0) | m_bMediaId << 2), BYTE(a.size()), BYTE(v.size())};
  h.insert(h.end(), a.begin(), a.end());
  h.insert(h.end(), v.begin(), v.end());
  CCritScope lock(m_csHeader);
  m_audioFormat = std::move(a);
  m_videoFormat = std::move(v);
  m_header = std::move(h);
  return S_OK;
}

std::vector<BYTE> CXEStreamMaker::Header() {
  CCritScope lock(m_csHeader);
  return m_header;
}

CXEStreamMaker::PacketTarget CXEStreamMaker::Packet() {
  CCritScope lock(m_csPacket);
  return m_packet;
}

BOOL CXEStreamMaker::SendStreamHeader() {
  std::vector<BYTE> h = Header();
  const PacketTarget out = Packet();
  if (h.empty() || !out.pfn) return FALSE;
  out.pfn(XE_KIND_HEADER, h.data(), int(h.size()), 1, 1, out.pContext);
  PushToDataSink(nullptr, 0);
  return TRUE;
}

void CXEStreamMaker::AudioSampleCallback(LONGLONG llStart, LONGLONG llLength, void* pContext, const BYTE* pData,
                                        int nLen) {
  auto* self = static_cast<CXEStreamMaker*>(pContext);
  self->m_llTapStart = llStart;
  self->m_llTapLength = llLength;
  self->WriteStreamSample(XE_KIND_AUDIO, LONGLONG(timeGetTime()) * 10000, pData, nLen);
  self->m_llTapStart = -1;
}

void CXEStreamMaker::VideoSampleCallback(LONGLONG, LONGLONG, void* pContext, const BYTE* pData, int nLen) {
  // Video is stamped VideoDelay earlier than sound tapped at the same moment.
  auto* self = static_cast<CXEStreamMaker*>(pContext);
  const DWORD t = timeGetTime() - DWORD(XEConfig().nVideoDelay) - self->m_dwPaused;
  self->WriteStreamSample(XE_KIND_VIDEO_DELTA, LONGLONG(t) * 10000, pData, nLen);
}

HRESULT CXEStreamMaker::WriteStreamSample(BYTE bKind, LONGLONG llTime, const BYTE* pData, int nLen) {
  if (WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0) return 1;
  if (!m_pNet || !m_pNet->IsStartSend()) return 0;
  CSharedScope samples(m_samples);
  if (WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0) return 1;
  if (!pData || nLen <= 0) return E_INVALIDARG;
  const XEStreamConfig& c = XEConfig();
  const int off = c.nBufOffset;
  if (bKind == XE_KIND_AUDIO) {
    if (!m_bHasAudio || m_dwAvgBytes == 0) return E_UNEXPECTED;
    INSSBuffer* buf = nullptr;
    HRESULT hr = m_alloc.Alloc(DWORD(c.nAudioSampleSize), &buf);
    if (FAILED(hr) || !buf) {
      MKLOG("CXEStreamMaker::WriteStreamSample Alloc Audio mem Failed error=%d, size=%d\n", int(hr), c.nAudioSampleSize);
      return FAILED(hr) ? hr : E_OUTOFMEMORY;
    }
    BYTE* p = nullptr;
    buf->GetBuffer(&p);
    const int head = int(sizeof(XE_AUDIO_PACKET_HEAD));
    int room = c.nAudioSampleSize - off - head;
    LONGLONG t = llTime, d = LONGLONG(nLen) * 10000000 / LONGLONG(m_dwAvgBytes);
    // The tap sees the file's sound ahead of its place in the file. A piece
    // is timed when the file's position reaches it, as a picture is timed
    // when it is shown, less the time paused; so a late start of sending, a
    // pause or a seek leave sound and pictures in step at the viewer, which
    // plays sound without gaps in the order it came. Sound that would go
    // over what was already sent (the new place of a seek or a stop while
    // the old one's sound had been sent ahead) is left out. The coder counts
    // on between breaks.
    bool fresh = m_bSoundBreak.exchange(false);
    if (m_llTapStart >= 0) {
      if (m_llNextSound >= 0 && std::llabs(m_llTapStart - m_llNextSound) > kSoundJump) fresh = true;
      m_llNextSound = m_llTapStart + m_llTapLength;
      VTMediaState s{};
      s.pHolder = m_state.pHolder;
      if (m_pPlay && m_pPlay->Control(&s, 4))
        t = llTime + m_llTapStart - LONGLONG(std::llround(s.dPosition * 1e7)) - LONGLONG(m_dwPaused) * 10000;
      if (m_llSoundSent >= 0 && t + d <= m_llSoundSent) {
        m_bSoundBreak = m_bSoundBreak || fresh;  // the next piece that goes is timed afresh
        buf->Release();
        return S_OK;
      }
      m_llSoundSent = std::max(m_llSoundSent, t + d);
    }
    if (fresh) m_enc.Audio().Discontinuity();
    if (room <= 0 || !m_enc.Audio().Encode(pData, nLen, p + off + head, &room, &t, &d)) {
      buf->Release();
      return E_FAIL;
    }
    if (room <= 0) {  // the encoder keeps the sound until it has a whole frame
      buf->Release();
      return S_OK;
    }
    XE_AUDIO_PACKET_HEAD h{XE_KIND_AUDIO, BYTE(m_bMediaId << 2), m_bAudioSeq++, DWORD(t / 10000), DWORD(d / 10000)};
    memcpy(p + off, &h, sizeof h);
    buf->SetLength(DWORD(off + head + room));
    Queue(buf);
    return S_OK;
  }
  if (bKind != XE_KIND_VIDEO_DELTA && bKind != XE_KIND_VIDEO_KEY) return E_INVALIDARG;
  if (!m_bHasVideo) return E_UNEXPECTED;
  if (WaitForSingleObject(m_hEncoderReset, 0) == WAIT_OBJECT_0) return E_UNEXPECTED;
  if (!m_limiter.Admit()) return 0;
  CCritScope lock(m_csEncoder);
  if (WaitForSingleObject(m_hEncoderReset, 0) == WAIT_OBJECT_0) {
    return E_UNEXPECTED;
  }
  if (m_picture.bCrop) {
    const PictureCrop& c = m_picture;
    const size_t from = (size_t(c.nSrcWidth) * 3 + 3) & ~size_t(3), to = (size_t(c.nWidth) * 3 + 3) & ~size_t(3);
    if (size_t(nLen) < from * size_t(c.nSrcHeight)) {
      return E_INVALIDARG;
    }
    // Bottom-up rows: the first one in memory is the bottom row.
    const size_t skip = size_t(c.nSrcHeight - c.nHeight);
    m_crop.assign(to * size_t(c.nHeight), 0);
    for (size_t y = 0; y < size_t(c.nHeight); ++y)
      memcpy(&m_crop[y * to], pData + (y + skip) * from, size_t(c.nWidth) * 3);
    pData = m_crop.data();
    nLen = int(m_crop.size());
  }
  // A picture shorter than the encoder's input is not read.
  if (DWORD(nLen) < m_enc.Video().InputSize()) {
    return E_INVALIDARG;
  }
  // The buffer takes what the encoder can give out, up to what a frame
  // length can announce.
  const int head = int(sizeof(XE_VIDEO_PACKET_HEAD));
  const int room = std::min(std::max(m_enc.Video().OutputBufferSize(), c.nVideoSampleSize - off - head), kMaxVideoFrame);
  INSSBuffer* buf = nullptr;
  HRESULT hr = m_alloc.Alloc(DWORD(off + head + room), &buf);
  if (FAILED(hr) || !buf) {
    MKLOG("CXEStreamMaker::WriteStreamSample Alloc Video mem Failed error=%d, size=%d\n", int(hr), off + head + room);
    m_bForceKey = true;
    return FAILED(hr) ? hr : E_OUTOFMEMORY;
  }
  BYTE* p = nullptr;
  buf->GetBuffer(&p);
  int len = room;
  const DWORD force = m_bForceKey.exchange(false) ? 1 : 0;
  const int k = m_enc.Video().Encode(pData, nLen, p + off + head, &len, force);
  if (k == 0) {
    buf->Release();
    // A lost picture breaks the group: the next one goes as a key frame so
    // receivers recover at once.
    m_bForceKey = true;
    MKLOG("Encoder Video Failed --------------------- err=%d\n", int(GetLastError()));
    return E_FAIL;
  }
  BYTE kind = XE_KIND_VIDEO_DELTA;
  if (k == 1) {
    ++m_bKeyNum;
    m_bInGroup = 0;
    kind = XE_KIND_VIDEO_KEY;
  } else {
    ++m_bInGroup;
  }
  XE_VIDEO_PACKET_HEAD h{kind, BYTE(m_bMediaId << 2 | (k == 1 ? 1 : 0)), m_bKeyNum, m_bInGroup,
                         DWORD(llTime / 10000)};
  memcpy(p + off, &h, sizeof h);
  buf->SetLength(DWORD(off + head + len));
  ++m_nVideoQueued;
  Queue(buf);
  return S_OK;
}

void CXEStreamMaker::Queue(INSSBuffer* pBuf) {
  {
    CCritScope lock(m_csQueue);
    m_queue.push_back(pBuf);
  }
  ReleaseSemaphore(m_hSendSem, 1, nullptr);
}

size_t CXEStreamMaker::Queued() {
  CCritScope lock(m_csQueue);
  return m_queue.size();
}

DWORD CXEStreamMaker::ThreadProc() {
  const HANDLE h[2] = {m_hStop, m_hSendSem};
  for (;;) {
    const DWORD r = WaitForMultipleObjects(2, h, FALSE, INFINITE);
    if (r == WAIT_OBJECT_0 + 1) {
      InternalSendMediaData();
      continue;
    }
    break;
  }
  MKLOG("InternalSendMediaData () close msg \n");
  return 0;
}

void CXEStreamMaker::InternalSendMediaData() {
  while (WaitForSingleObject(m_hStop, 0) != WAIT_OBJECT_0) {
    INSSBuffer* buf = nullptr;
    int n;
    {
      CCritScope lock(m_csQueue);
      n = int(m_queue.size());
      if (n > 4) MKLOG("SSSSSSSSSSSSSSSSSSSSSSSSS Send buffer size =%d \n", n);
      m_limiter.Adapt(n);
      if (n > 0) {
        buf = m_queue.front();
        m_queue.pop_front();
      }
    }
    if (!buf) return;
    BYTE* p = nullptr;
    DWORD len = 0;
    buf->GetBufferAndLength(&p, &len);
    const int off = XEConfig().nBufOffset;
    if (int(len) > off) XECutFrame(p + off, int(len) - off, XEConfig().nSendPackSize, m_bFrameNo, &OnPiece, this);
    ++m_bFrameNo;
    buf->Release();
    if (n < 3) return;
  }
}

int CXEStreamMaker::OnPiece(void* pCtx, BYTE bKind, const BYTE* pPiece, int nLen, BOOL bFirst, BOOL bLast) {
  auto* self = static_cast<CXEStreamMaker*>(pCtx);
  const PacketTarget out = self->Packet();
  if (out.pfn) out.pfn(bKind, pPiece, nLen, bFirst, bLast, out.pContext);
  self->PushToDataSink(pPiece, nLen);
  return 0;
}

void CXEStreamMaker::PushToDataSink(const BYTE* pPiece, int nLen) {
  if (!m_pOwner) return;
  const DWORD now = timeGetTime();
  if (!m_bHeaderPushed || now - m_dwLastHeaderPush >= DWORD(XEConfig().nRecKeyInternal)) {
    std::vector<BYTE> h = Header();
    if (!h.empty() && m_pOwner->OnMediaData(1, h.data(), int(h.size()))) {
      m_dwLastHeaderPush = now;
      m_bHeaderPushed = true;
    }
  }
  if (pPiece) m_pOwner->OnMediaData(0, pPiece, nLen);
}

void CXEStreamMaker::CloseFile() {
  if (!m_pPlay) return;
  m_pPlay->CloseMedia(&m_state);
  MKLOG("close 11111\n");
  delete m_pPlay;
  m_pPlay = nullptr;
}

void CXEStreamMaker::StopSources() {
  SetEvent(m_hStop);
  CloseFile();
}

int CXEStreamMaker::Close() {
  SetEvent(m_hEncoderReset);
  SetEvent(m_hStop);
  WaitThread();
  MKLOG("close aaaaaaaaaaaaa\n");
  // The graph's stop returns once both taps have left their callbacks.
  CloseFile();
  m_bOpen = FALSE;
  {
    // A sample of the caller's own source may still be in the encoders.
    CExclusiveScope samples(m_samples);
    m_enc.CloseAudio();
    {
      CCritScope lock(m_csEncoder);
      m_enc.CloseVideo();
      m_picture = PictureCrop{};
    }
    m_bHasAudio = m_bHasVideo = false;
  }
  m_state = VTMediaState{};
  MKLOG("close 22222\n");
  MKLOG("close bbbbbbbbbbbbbbbb\n");
  {
    CCritScope lock(m_csQueue);
    for (INSSBuffer* b : m_queue) b->Release();
    m_queue.clear();
  }
  while (WaitForSingleObject(m_hSendSem, 0) == WAIT_OBJECT_0) {
  }
  MKLOG("close ccccccccccccccccccccccccccc\n");
  {
    CCritScope lock(m_csHeader);
    m_audioFormat.clear();
    m_videoFormat.clear();
    m_header.clear();
  }
  m_bFrameNo = m_bKeyNum = m_bInGroup = m_bAudioSeq = 0;
  m_bForceKey = false;
  m_limiter.Reset(XEConfig().nCapFrameNum);
  m_dwLastHeaderPush = 0;
  m_bHeaderPushed = false;
  MKLOG("Close =======================================\n");
  return 0;
}

HRESULT CXEStreamMaker::SetVideoParam(DWORD dwBitrate, DWORD dwQuality) {
  if (dwBitrate == 0 || dwQuality == 0) {
    MKLOG("SetVideoParam invalide param dwBitrate=%d, dwQuality=%d\n", int(dwBitrate), int(dwQuality));
    return E_FAIL;
  }
  if (dwBitrate == m_params.dwVideoBitrate && dwQuality == m_params.wVideoQuality) {
    MKLOG("SetVideoParam setSame dwBitrate=%d, dwQuality=%d \n", int(dwBitrate), int(dwQuality));
    return S_OK;
  }
  SetEvent(m_hEncoderReset);
  HRESULT hr = S_OK;
  {
    CCritScope lock(m_csEncoder);
    m_params.dwVideoBitrate = dwBitrate;
    m_params.wVideoQuality = WORD(dwQuality);
    m_params.wVideoQuality2 = WORD(dwQuality);
    m_enc.CloseVideo();
    if (m_bHasVideo) hr = OpenVideoEncoder();
  }
  if (FAILED(hr)) {
    MKLOG("SetVideoParam Bitrate=%d, dwQuality=%d\n Failed \n", int(dwBitrate), int(dwQuality));
    return hr;
  }
  ResetEvent(m_hEncoderReset);
  MKLOG("SetVideoParam Bitrate=%d, dwQuality=%d\n Successed \n", int(dwBitrate), int(dwQuality));
  return S_OK;
}

int CXEStreamMaker::MediaControl(XE_MEDIA_INFO* pInfo, DWORD dwOp) {
  if (!m_pPlay || !m_bOpen || !pInfo) return 1;
  if (dwOp > 8) return 0;
  if (dwOp == 1 || dwOp == 4 || dwOp == 6 || dwOp == 8) {
    m_pPlay->Control(&m_state, dwOp);
    pInfo->dwHasAudio = m_state.dwHasAudio;
    pInfo->dwHasVideo = m_state.dwHasVideo;
    pInfo->bmi = m_state.bmi;
    pInfo->dPosition = m_state.dPosition;
    pInfo->dDuration = m_state.dDuration;
    pInfo->dFps = m_state.dFps;
    pInfo->lBalance = m_state.lBalance;
    pInfo->lVolume = m_state.lVolume;
    pInfo->dwPlayState = m_state.dwPlayState;
    pInfo->wfx = m_state.wfx;
  } else {
    m_state.dPosition = pInfo->dPosition;
    m_state.lBalance = pInfo->lBalance;
    m_state.lVolume = -pInfo->lVolume;
    m_state.dwPlayState = pInfo->dwPlayState;
    memcpy(m_state.rcVideo, pInfo->rcVideo, sizeof m_state.rcVideo);
    m_state.hVideoWnd = pInfo->hVideoWnd;
    m_state.hOwnerWnd = pInfo->hOwnerWnd;
    m_state.dwEndMessage = pInfo->dwEndMessage;
    if (dwOp == 0 || dwOp == 3) NoteBreak(dwOp, pInfo->dwPlayState);
    m_pPlay->Control(&m_state, dwOp);
  }
  return 1;
}

// A viewer plays sound without gaps in the order it came, and pictures
// with it. So the stream's times leave out the time the file stood still,
// and the next sound after a run or a seek is timed afresh.
void CXEStreamMaker::NoteBreak(DWORD dwOp, DWORD dwState) {
  const DWORD now = timeGetTime();
  if (dwOp == 0 && dwState != 0) {
    if (!m_bHeld) m_dwHeldAt = now;
    m_bHeld = true;
    return;
  }
  if (dwOp == 0 && m_bHeld) {
    m_dwPaused += now - m_dwHeldAt;
    m_limiter.Skip(now - m_dwHeldAt);
    m_bHeld = false;
  }
  m_bSoundBreak = true;
}
