#include "StreamTestSender.h"

#include <cmath>
#include <cstring>

#include "XEFormat.h"
#include "amvideo.h"

namespace sharedouble {

namespace {
constexpr int kOffset = 32;  // free bytes before each frame, for the piece heads
constexpr int kSendPackSize = 4000;
}  // namespace

StreamTestSender::StreamTestSender(CLog* pLog, BYTE mediaId)
    : m_bMediaId(mediaId), m_net(pLog, nullptr, nullptr, this) {}

StreamTestSender::~StreamTestSender() { m_net.Disconnect(); }

bool StreamTestSender::Open(bool audio, bool video) {
  if (video) {
    XE_VIDEO_OPEN_PARAMS p{};
    p.wWidth = kWidth;
    p.wHeight = kHeight;
    p.wFps = 15;
    p.wBitCount = 12;
    p.dwCompression = AmFourCC('I', '4', '2', '0');
    p.wCodec = 2;
    p.wKeyInterval = 2;
    p.wQuality = 85;
    p.dwBitrate = 1000000;
    if (m_enc.OpenVideo(p) != S_OK) return false;
    m_bVideo = true;
  }
  if (audio) {
    XE_AUDIO_OPEN_PARAMS a{};
    a.dwBitrate = 128000;
    a.wfx = {WAVE_FORMAT_PCM, kChannels, kSampleRate, kSampleRate * 2 * kChannels, WORD(2 * kChannels), 16, 0};
    if (m_enc.OpenAudio(a) != S_OK) return false;
    m_bAudio = true;
  }
  return true;
}

std::vector<BYTE> StreamTestSender::Header() const {
  std::vector<BYTE> a, v;
  if (m_bAudio) {
    const WM_FORMAT_COPY f = m_enc.AudioFormat();
    a = {2, BYTE(f.cbFormat)};
    a.insert(a.end(), f.pbFormat, f.pbFormat + f.cbFormat);
  }
  if (m_bVideo) {
    const WM_FORMAT_COPY f = m_enc.VideoFormat();
    v = {12, BYTE(f.cbFormat)};
    v.insert(v.end(), f.pbFormat, f.pbFormat + f.cbFormat);
  }
  std::vector<BYTE> h{BYTE(m_bMediaId << 2 | (m_bAudio ? 1 : 0) | (m_bVideo ? 2 : 0)), BYTE(a.size()), BYTE(v.size())};
  h.insert(h.end(), a.begin(), a.end());
  h.insert(h.end(), v.begin(), v.end());
  return h;
}

bool StreamTestSender::SendHeader() {
  const std::vector<BYTE> h = Header();
  if (!m_net.SendMediaData(XE_KIND_HEADER, m_bMediaId, h.data(), int(h.size()), 1, 1)) return false;
  ++m_nSent;
  return true;
}

std::vector<BYTE> StreamTestSender::Picture(int n) {
  std::vector<BYTE> p(size_t(kWidth) * kHeight * 3 / 2, 128);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) p[size_t(y) * kWidth + x] = BYTE(64 + ((x + 2 * y + 3 * n) % 128));
  // The number, on a grey band: bit b is the macroblock-aligned block b of
  // the band's middle row.
  for (int y = 0; y < 3 * kBlock; ++y)
    for (int x = 0; x < kWidth; ++x) p[size_t(y) * kWidth + x] = 128;
  for (int b = 0; b < kBits; ++b) {
    const BYTE v = (n >> b) & 1 ? 235 : 16;
    for (int y = kBlock; y < 2 * kBlock; ++y)
      for (int x = kBlock + b * kBlock; x < kBlock + (b + 1) * kBlock; ++x) p[size_t(y) * kWidth + x] = v;
  }
  return p;
}

int16_t StreamTestSender::Chirp(int64_t i) {
  const double t = double(i) / kSampleRate;
  const double period = 2.0;  // 200 Hz to 2,000 Hz over two seconds, then again
  const double u = std::fmod(t, period);
  return int16_t(12000 * std::sin(2 * M_PI * (200 * u + 450 * u * u)));
}

int StreamTestSender::Piece(void* ctx, BYTE kind, const BYTE* p, int n, BOOL first, BOOL last) {
  auto* s = static_cast<StreamTestSender*>(ctx);
  if (!s->m_net.SendMediaData(kind, s->m_bMediaId, p, n, first, last)) return 1;
  ++s->m_nSent;
  return 0;
}

bool StreamTestSender::SendFrame(std::vector<BYTE>& buf, int len) {
  return XECutFrame(buf.data() + kOffset, len, kSendPackSize, m_bFrameNo++, &Piece, this) != FALSE;
}

std::vector<BYTE> StreamTestSender::VideoFrame(int n, DWORD t, bool* pKey) {
  if (!m_bVideo) return {};
  const std::vector<BYTE> pic = Picture(n);
  std::vector<BYTE> buf(sizeof(XE_VIDEO_PACKET_HEAD) + 524288);
  int len = int(buf.size() - sizeof(XE_VIDEO_PACKET_HEAD));
  BOOL key = FALSE;
  if (m_enc.EncodeVideo(pic.data(), int(pic.size()), buf.data() + sizeof(XE_VIDEO_PACKET_HEAD), &len, &key) != S_OK ||
      len <= 0)
    return {};
  if (key) {
    ++m_bKeyNum;
    m_bInGroup = 0;
  } else {
    ++m_bInGroup;
  }
  XE_VIDEO_PACKET_HEAD h{BYTE(key ? XE_KIND_VIDEO_KEY : XE_KIND_VIDEO_DELTA), BYTE(m_bMediaId << 2 | (key ? 1 : 0)),
                         m_bKeyNum, m_bInGroup, t};
  memcpy(buf.data(), &h, sizeof h);
  buf.resize(sizeof h + size_t(len));
  if (pKey) *pKey = key != FALSE;
  return buf;
}

std::vector<BYTE> StreamTestSender::AudioFrame(int64_t first, int ms, DWORD t) {
  if (!m_bAudio) return {};
  const int frames = kSampleRate * ms / 1000;
  std::vector<BYTE> pcm(size_t(frames) * 2 * kChannels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < kChannels; ++c) {
      const int16_t v = Chirp(first + i);
      memcpy(&pcm[(size_t(i) * kChannels + c) * 2], &v, 2);
    }
  std::vector<BYTE> buf(sizeof(XE_AUDIO_PACKET_HEAD) + 65536);
  int len = int(buf.size() - sizeof(XE_AUDIO_PACKET_HEAD));
  LONGLONG time = LONGLONG(t) * 10000, duration = LONGLONG(ms) * 10000;
  if (m_enc.EncodeAudio(pcm.data(), int(pcm.size()), buf.data() + sizeof(XE_AUDIO_PACKET_HEAD), &len, &time,
                        &duration) != S_OK ||
      len <= 0)
    return {};
  XE_AUDIO_PACKET_HEAD h{XE_KIND_AUDIO, BYTE(m_bMediaId << 2), m_bAudioSeq++, DWORD(time / 10000),
                         DWORD(duration / 10000)};
  memcpy(buf.data(), &h, sizeof h);
  buf.resize(sizeof h + size_t(len));
  return buf;
}

// The frame behind the free bytes the cutting routine writes its heads into.
bool StreamTestSender::SendBytes(const std::vector<BYTE>& frame) {
  if (frame.empty()) return false;
  std::vector<BYTE> buf(kOffset + frame.size());
  memcpy(buf.data() + kOffset, frame.data(), frame.size());
  return SendFrame(buf, int(frame.size()));
}

bool StreamTestSender::SendVideo(int n, DWORD t, bool* pKey) { return SendBytes(VideoFrame(n, t, pKey)); }

bool StreamTestSender::SendAudio(int64_t first, int ms, DWORD t) { return SendBytes(AudioFrame(first, ms, t)); }

}  // namespace sharedouble
