// The Windows Media Audio media objects over libavcodec.
// Encoder (CLSID_CWMAEncMediaObject): 16-bit PCM, 8-48 kHz, one or two
// channels, to WMA 2 ("wmav2") at constant rates. Its output types are a
// list of (rate, channels, bitrate) before any input is set; the caller
// sets an output type, then the matching PCM input. Each output sample is
// whole coded blocks (nBlockAlign bytes each); what does not fit waits for
// the next ProcessOutput, flagged incomplete.
// Decoders (CLSID_CWMADecMediaObject, CLSID_CWMSPDecMediaObject): the
// codec is picked by the input format's tag (0x161 "wmav2", 0x160 "wmav1",
// 0x0A "wmavoice") whatever the subtype says; the format's extra bytes are
// the codec's extradata. Output is 16-bit interleaved PCM; the first output
// type is the only one.
// Not implemented: variable-rate types, the voice encoder, time stamps on
// decoded output.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "critsec.h"
#include "dmo.h"
#include "mmreg.h"
#include "one_interface.h"
#include "wmcodecdsp.h"

namespace {

using velmora::media::OneInterfaceObject;

constexpr DWORD kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
constexpr DWORD kBitrates[] = {24000, 32000, 48000, 64000, 96000, 128000, 160000, 192000};
constexpr DWORD kMaxExtra = 1024;

struct EncType {
  DWORD rate;
  WORD channels;
  DWORD bitrate;
};

// The offered list: for each rate and channel count, the bitrates up to
// 4 bits per sample and channel (beyond that the codec gains nothing).
const std::vector<EncType>& encoderTypes() {
  static const std::vector<EncType> list = [] {
    std::vector<EncType> v;
    for (DWORD rate : kRates)
      for (WORD ch = 1; ch <= 2; ++ch)
        for (DWORD br : kBitrates)
          if (br <= rate * ch * 4) v.push_back({rate, ch, br});
    return v;
  }();
  return list;
}

bool waveFormat(const DMO_MEDIA_TYPE* pmt, WAVEFORMATEX& wf) {
  if (!pmt || pmt->majortype != MEDIATYPE_Audio || pmt->formattype != FORMAT_WaveFormatEx || !pmt->pbFormat ||
      pmt->cbFormat < sizeof(WAVEFORMATEX))
    return false;
  std::memcpy(&wf, pmt->pbFormat, sizeof wf);
  return true;
}

AVCodecContext* openEncoder(const EncType& t) {
  const AVCodec* codec = avcodec_find_encoder_by_name("wmav2");
  if (!codec) return nullptr;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return nullptr;
  ctx->sample_rate = int(t.rate);
  av_channel_layout_default(&ctx->ch_layout, t.channels);
  ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
  ctx->bit_rate = t.bitrate;
  ctx->thread_count = 1;
  if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
  return ctx;
}

// What an opened wmav2 context says of its output: block size and extradata.
struct EncShape {
  int blockAlign = 0;
  std::vector<uint8_t> extra;
};

// The shape of each offered type, found by opening the codec the first time
// the type is asked for. The codec's set-up (its transform tables) costs far
// more than the answer, and a caller looking for its type walks the list.
struct ShapeCache {
  CStdMutex mu;
  std::vector<std::optional<EncShape>> known GUARDED_BY(mu);
  ShapeCache() : known(encoderTypes().size()) {}
};

bool shapeOf(size_t index, EncShape& out) {
  static ShapeCache cache;
  {
    CMutexScope g(cache.mu);
    if (cache.known[index]) {
      out = *cache.known[index];
      return true;
    }
  }
  AVCodecContext* ctx = openEncoder(encoderTypes()[index]);
  if (!ctx) return false;
  out.blockAlign = ctx->block_align;
  if (ctx->extradata_size > 0) out.extra.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
  avcodec_free_context(&ctx);
  CMutexScope g(cache.mu);
  cache.known[index] = out;
  return true;
}

// Writes the WAVEFORMATEX and extradata of a type.
HRESULT describe(const EncShape& shape, const EncType& t, DMO_MEDIA_TYPE* pmt) {
  const DWORD extra = DWORD(shape.extra.size());
  HRESULT hr = MoInitMediaType(pmt, sizeof(WAVEFORMATEX) + extra);
  if (FAILED(hr)) return hr;
  pmt->majortype = MEDIATYPE_Audio;
  pmt->subtype = MEDIASUBTYPE_WMAUDIO2;
  pmt->formattype = FORMAT_WaveFormatEx;
  pmt->lSampleSize = DWORD(shape.blockAlign);
  WAVEFORMATEX wf{};
  wf.wFormatTag = WAVE_FORMAT_WMAUDIO2;
  wf.nChannels = t.channels;
  wf.nSamplesPerSec = t.rate;
  wf.nAvgBytesPerSec = t.bitrate / 8;
  wf.nBlockAlign = WORD(shape.blockAlign);
  wf.wBitsPerSample = 16;
  wf.cbSize = WORD(extra);
  std::memcpy(pmt->pbFormat, &wf, sizeof wf);
  if (extra) std::memcpy(pmt->pbFormat + sizeof wf, shape.extra.data(), extra);
  return S_OK;
}

class WmaEncoderObject : public OneInterfaceObject<IMediaObject, IID_IMediaObject> {
 public:
  ~WmaEncoderObject() override { Close(); }

  HRESULT STDMETHODCALLTYPE GetOutputType(DWORD stream, DWORD index, DMO_MEDIA_TYPE* pmt) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    const auto& list = encoderTypes();
    if (index >= list.size()) return DMO_E_NO_MORE_ITEMS;
    if (!pmt) return S_OK;
    EncShape shape;
    if (!shapeOf(index, shape)) return E_FAIL;
    return describe(shape, list[index], pmt);
  }

  HRESULT STDMETHODCALLTYPE SetOutputType(DWORD stream, const DMO_MEDIA_TYPE* pmt, DWORD flags) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (flags & DMO_SET_TYPEF_CLEAR) {
      Close();
      return S_OK;
    }
    WAVEFORMATEX wf;
    if (!waveFormat(pmt, wf) || wf.wFormatTag != WAVE_FORMAT_WMAUDIO2) return DMO_E_TYPE_NOT_ACCEPTED;
    const EncType* found = nullptr;
    for (const EncType& t : encoderTypes())
      if (t.rate == wf.nSamplesPerSec && t.channels == wf.nChannels && t.bitrate / 8 == wf.nAvgBytesPerSec) found = &t;
    if (!found) return DMO_E_TYPE_NOT_ACCEPTED;
    if (flags & DMO_SET_TYPEF_TEST_ONLY) return S_OK;
    Close();
    ctx_ = openEncoder(*found);
    if (!ctx_) return DMO_E_TYPE_NOT_ACCEPTED;
    type_ = *found;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetInputType(DWORD stream, const DMO_MEDIA_TYPE* pmt, DWORD flags) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (flags & DMO_SET_TYPEF_CLEAR) {
      inputSet_ = false;
      return S_OK;
    }
    if (!ctx_) return DMO_E_TYPE_NOT_SET;
    WAVEFORMATEX wf;
    if (!waveFormat(pmt, wf) || pmt->subtype != MEDIASUBTYPE_PCM || wf.wFormatTag != WAVE_FORMAT_PCM ||
        wf.wBitsPerSample != 16 || wf.nChannels != type_.channels || wf.nSamplesPerSec != type_.rate ||
        wf.nBlockAlign != 2 * wf.nChannels)
      return DMO_E_TYPE_NOT_ACCEPTED;
    if (!(flags & DMO_SET_TYPEF_TEST_ONLY)) inputSet_ = true;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetInputSizeInfo(DWORD stream, DWORD* size, DWORD* lookahead, DWORD* align) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!inputSet_) return DMO_E_TYPE_NOT_SET;
    if (size) *size = 0;
    if (lookahead) *lookahead = 0;
    if (align) *align = 2 * type_.channels;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetOutputSizeInfo(DWORD stream, DWORD* size, DWORD* align) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!inputSet_) return DMO_E_TYPE_NOT_SET;
    if (size) *size = DWORD(ctx_->block_align);
    if (align) *align = 1;
    return S_OK;
  }

  // The next input with a time does not follow on from the last (the
  // source was paused or moved): from that input's first sample on, the
  // coded blocks are timed from the time it brings, not by counting on.
  HRESULT STDMETHODCALLTYPE Discontinuity(DWORD stream) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    rebase_ = true;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD stream, DWORD* flags) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!flags) return E_POINTER;
    *flags = inputSet_ ? DMO_INPUT_STATUSF_ACCEPT_DATA : 0;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ProcessInput(DWORD stream, IMediaBuffer* buffer, DWORD flags, REFERENCE_TIME time,
                                         REFERENCE_TIME) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!inputSet_) return DMO_E_TYPE_NOT_SET;
    if (!buffer) return E_POINTER;
    BYTE* data = nullptr;
    DWORD len = 0;
    if (FAILED(buffer->GetBufferAndLength(&data, &len)) || (!data && len)) return E_INVALIDARG;
    DWORD frameBytes = 2u * type_.channels;
    if (flags & DMO_INPUT_DATA_BUFFERF_TIME) {
      if (pcm_.empty()) {
        start_ = time;  // the queued samples begin here
        shifts_.clear();
      } else if (rebase_) {
        // This input's first sample, counted like the blocks' times, and
        // the time the counting would give it.
        const int64_t at = samples_ + int64_t(pcm_.size() / type_.channels);
        REFERENCE_TIME counted = start_ + (at - coded_samples_) * 10000000 / type_.rate;
        for (const auto& sh : shifts_) counted += sh.second;
        shifts_.push_back({at, time - counted});
      }
      rebase_ = false;
    }
    const size_t whole = len - len % frameBytes;
    const size_t had = pcm_.size();
    pcm_.resize(had + whole / 2);
    if (whole) std::memcpy(pcm_.data() + had, data, whole);  // the caller's bytes may be unaligned
    return Drain();
  }

  HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD, DWORD count, DMO_OUTPUT_DATA_BUFFER* out, DWORD* status) override {
    if (status) *status = 0;
    if (count != 1 || !out) return E_INVALIDARG;
    out[0].dwStatus = 0;
    if (!inputSet_) return DMO_E_TYPE_NOT_SET;
    if (coded_.empty()) return S_FALSE;
    IMediaBuffer* buf = out[0].pBuffer;
    BYTE* dst = nullptr;
    DWORD len = 0, max = 0;
    if (!buf || FAILED(buf->GetBufferAndLength(&dst, &len)) || FAILED(buf->GetMaxLength(&max)) || !dst)
      return E_INVALIDARG;
    DWORD used = len;
    REFERENCE_TIME first = coded_.front().time, span = 0;
    while (!coded_.empty() && used + coded_.front().bytes.size() <= max) {
      const Block& b = coded_.front();
      std::memcpy(dst + used, b.bytes.data(), b.bytes.size());
      used += DWORD(b.bytes.size());
      span = b.time + b.duration - first;
      coded_.pop_front();
    }
    if (used == len) return E_INVALIDARG;  // not even one block fits
    buf->SetLength(used);
    out[0].dwStatus = DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT | DMO_OUTPUT_DATA_BUFFERF_TIME |
                      DMO_OUTPUT_DATA_BUFFERF_TIMELENGTH;
    if (!coded_.empty()) out[0].dwStatus |= DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE;
    out[0].rtTimestamp = first;
    out[0].rtTimelength = span;
    return S_OK;
  }

 private:
  struct Block {
    std::vector<BYTE> bytes;
    REFERENCE_TIME time, duration;
  };

  // The frame and the packet stay from call to call, and the frame's
  // buffer from one coded frame to the next: the coder has let go of it by
  // the time avcodec_send_frame returns (else it is made afresh).
  HRESULT Drain() {
    const int n = ctx_->frame_size;
    const int ch = type_.channels;
    if (pcm_.size() < size_t(n) * ch) return S_OK;
    if (!frame_) frame_ = av_frame_alloc();
    if (!pkt_) pkt_ = av_packet_alloc();
    if (!frame_ || !pkt_) return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    size_t at = 0;  // the samples of pcm_ taken so far, all channels
    while (pcm_.size() - at >= size_t(n) * ch) {
      if (!frame_->buf[0] || frame_->nb_samples != n) {
        av_frame_unref(frame_);
        frame_->nb_samples = n;
        frame_->format = AV_SAMPLE_FMT_FLTP;
        frame_->sample_rate = ctx_->sample_rate;
        av_channel_layout_copy(&frame_->ch_layout, &ctx_->ch_layout);
        if (av_frame_get_buffer(frame_, 0) < 0) {
          hr = E_OUTOFMEMORY;
          break;
        }
      } else if (av_frame_make_writable(frame_) < 0) {
        hr = E_OUTOFMEMORY;
        break;
      }
      const int16_t* src = pcm_.data() + at;
      for (int c = 0; c < ch; ++c) {
        float* dst = reinterpret_cast<float*>(frame_->data[c]);
        for (int i = 0; i < n; ++i) dst[i] = src[size_t(i) * ch + c] / 32768.0f;
      }
      at += size_t(n) * ch;
      REFERENCE_TIME dur = REFERENCE_TIME(n) * 10000000 / type_.rate;
      frame_->pts = samples_;
      samples_ += n;
      if (avcodec_send_frame(ctx_, frame_) < 0) {
        hr = E_FAIL;
        break;
      }
      while (avcodec_receive_packet(ctx_, pkt_) == 0) {
        // A break in time takes effect at the block its first sample falls in.
        while (!shifts_.empty() && shifts_.front().first < coded_samples_ + n) {
          start_ += shifts_.front().second;
          shifts_.pop_front();
        }
        coded_.push_back({std::vector<BYTE>(pkt_->data, pkt_->data + pkt_->size), start_, dur});
        start_ += dur;
        coded_samples_ += n;
        av_packet_unref(pkt_);
      }
    }
    pcm_.erase(pcm_.begin(), pcm_.begin() + ptrdiff_t(at));
    return hr;
  }

  void Close() {
    if (ctx_) avcodec_free_context(&ctx_);
    av_frame_free(&frame_);
    av_packet_free(&pkt_);
    inputSet_ = false;
    pcm_.clear();
    coded_.clear();
    samples_ = 0;
    start_ = 0;
    coded_samples_ = 0;
    shifts_.clear();
    rebase_ = false;
  }

  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;  // Drain's, with its buffer
  AVPacket* pkt_ = nullptr;
  EncType type_{};
  bool inputSet_ = false;
  std::vector<int16_t> pcm_;
  std::deque<Block> coded_;
  int64_t samples_ = 0;
  REFERENCE_TIME start_ = 0;       // time of the next coded block
  int64_t coded_samples_ = 0;      // samples the coded blocks so far stand for
  bool rebase_ = false;            // a discontinuity was announced
  std::deque<std::pair<int64_t, REFERENCE_TIME>> shifts_;  // sample -> time added from there on
};

class WmaDecoderObject : public OneInterfaceObject<IMediaObject, IID_IMediaObject> {
 public:
  explicit WmaDecoderObject(bool voice) : voice_(voice) {}
  ~WmaDecoderObject() override { Close(); }

  HRESULT STDMETHODCALLTYPE SetInputType(DWORD stream, const DMO_MEDIA_TYPE* pmt, DWORD flags) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (flags & DMO_SET_TYPEF_CLEAR) {
      Close();
      return S_OK;
    }
    WAVEFORMATEX wf;
    if (!waveFormat(pmt, wf)) return DMO_E_TYPE_NOT_ACCEPTED;
    const char* name = nullptr;
    if (wf.wFormatTag == WAVE_FORMAT_WMAUDIO2 && !voice_)
      name = "wmav2";
    else if (wf.wFormatTag == WAVE_FORMAT_MSAUDIO1 && !voice_)
      name = "wmav1";
    else if (wf.wFormatTag == WAVE_FORMAT_WMAVOICE9 && voice_)
      name = "wmavoice";
    DWORD extra = pmt->cbFormat - sizeof(WAVEFORMATEX);
    if (!name || wf.nChannels < 1 || wf.nChannels > 2 || wf.nSamplesPerSec < 4000 || wf.nSamplesPerSec > 96000 ||
        wf.nBlockAlign == 0 || extra > kMaxExtra || wf.cbSize > extra)
      return DMO_E_TYPE_NOT_ACCEPTED;
    if (flags & DMO_SET_TYPEF_TEST_ONLY) return S_OK;
    Close();
    const AVCodec* codec = avcodec_find_decoder_by_name(name);
    if (!codec || !(ctx_ = avcodec_alloc_context3(codec))) return DMO_E_TYPE_NOT_ACCEPTED;
    ctx_->sample_rate = int(wf.nSamplesPerSec);
    av_channel_layout_default(&ctx_->ch_layout, wf.nChannels);
    ctx_->bit_rate = int64_t(wf.nAvgBytesPerSec) * 8;
    ctx_->block_align = wf.nBlockAlign;
    ctx_->thread_count = 1;
    if (wf.cbSize) {
      ctx_->extradata = static_cast<uint8_t*>(av_mallocz(wf.cbSize + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!ctx_->extradata) {
        Close();
        return E_OUTOFMEMORY;
      }
      std::memcpy(ctx_->extradata, pmt->pbFormat + sizeof(WAVEFORMATEX), wf.cbSize);
      ctx_->extradata_size = wf.cbSize;
    }
    if (avcodec_open2(ctx_, codec, nullptr) < 0) {
      Close();
      return DMO_E_TYPE_NOT_ACCEPTED;
    }
    rate_ = DWORD(ctx_->sample_rate);
    channels_ = WORD(ctx_->ch_layout.nb_channels);
    if (channels_ < 1 || channels_ > 2) {
      Close();
      return DMO_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetOutputType(DWORD stream, DWORD index, DMO_MEDIA_TYPE* pmt) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!ctx_) return DMO_E_TYPE_NOT_SET;
    if (index > 0) return DMO_E_NO_MORE_ITEMS;
    if (!pmt) return S_OK;
    HRESULT hr = MoInitMediaType(pmt, sizeof(WAVEFORMATEX));
    if (FAILED(hr)) return hr;
    pmt->majortype = MEDIATYPE_Audio;
    pmt->subtype = MEDIASUBTYPE_PCM;
    pmt->bFixedSizeSamples = TRUE;
    pmt->formattype = FORMAT_WaveFormatEx;
    WAVEFORMATEX wf = Pcm();
    pmt->lSampleSize = wf.nBlockAlign;
    std::memcpy(pmt->pbFormat, &wf, sizeof wf);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetOutputType(DWORD stream, const DMO_MEDIA_TYPE* pmt, DWORD flags) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (flags & DMO_SET_TYPEF_CLEAR) {
      outputSet_ = false;
      return S_OK;
    }
    if (!ctx_) return DMO_E_TYPE_NOT_SET;
    WAVEFORMATEX wf, want = Pcm();
    if (!waveFormat(pmt, wf) || wf.wFormatTag != WAVE_FORMAT_PCM || wf.nChannels != want.nChannels ||
        wf.nSamplesPerSec != want.nSamplesPerSec || wf.wBitsPerSample != 16)
      return DMO_E_TYPE_NOT_ACCEPTED;
    if (!(flags & DMO_SET_TYPEF_TEST_ONLY)) outputSet_ = true;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetInputSizeInfo(DWORD stream, DWORD* size, DWORD* lookahead, DWORD* align) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!ctx_) return DMO_E_TYPE_NOT_SET;
    if (size) *size = 0;
    if (lookahead) *lookahead = 0;
    if (align) *align = 1;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetOutputSizeInfo(DWORD stream, DWORD* size, DWORD* align) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!outputSet_) return DMO_E_TYPE_NOT_SET;
    if (size) *size = 2048u * 2 * channels_;
    if (align) *align = 2u * channels_;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Discontinuity(DWORD stream) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (ctx_) avcodec_flush_buffers(ctx_);
    pcm_.clear();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD stream, DWORD* flags) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!flags) return E_POINTER;
    *flags = (outputSet_ && pcm_.empty()) ? DMO_INPUT_STATUSF_ACCEPT_DATA : 0;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ProcessInput(DWORD stream, IMediaBuffer* buffer, DWORD, REFERENCE_TIME,
                                         REFERENCE_TIME) override {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!outputSet_) return DMO_E_TYPE_NOT_SET;
    if (!pcm_.empty()) return DMO_E_NOTACCEPTING;
    if (!buffer) return E_POINTER;
    BYTE* data = nullptr;
    DWORD len = 0;
    if (FAILED(buffer->GetBufferAndLength(&data, &len)) || !data || len == 0) return E_INVALIDARG;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (!pkt || !frame) {
      av_packet_free(&pkt);
      av_frame_free(&frame);
      return E_OUTOFMEMORY;
    }
    // A sample may hold several coded blocks: each goes to the codec alone.
    DWORD step = ctx_->block_align > 0 && len % DWORD(ctx_->block_align) == 0 ? DWORD(ctx_->block_align) : len;
    HRESULT hr = S_OK;
    for (DWORD at = 0; at < len && SUCCEEDED(hr); at += step) {
      packet_.assign(data + at, data + at + step);
      packet_.resize(step + AV_INPUT_BUFFER_PADDING_SIZE, 0);
      pkt->data = packet_.data();
      pkt->size = int(step);
      if (avcodec_send_packet(ctx_, pkt) < 0) hr = E_FAIL;
      while (SUCCEEDED(hr) && avcodec_receive_frame(ctx_, frame) == 0) {
        Append(frame);
        av_frame_unref(frame);
      }
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    return hr;
  }

  HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD, DWORD count, DMO_OUTPUT_DATA_BUFFER* out, DWORD* status) override {
    if (status) *status = 0;
    if (count != 1 || !out) return E_INVALIDARG;
    out[0].dwStatus = 0;
    if (!outputSet_) return DMO_E_TYPE_NOT_SET;
    if (pcm_.empty()) return S_FALSE;
    IMediaBuffer* buf = out[0].pBuffer;
    BYTE* dst = nullptr;
    DWORD len = 0, max = 0;
    if (!buf || FAILED(buf->GetBufferAndLength(&dst, &len)) || FAILED(buf->GetMaxLength(&max)) || !dst || len > max)
      return E_INVALIDARG;
    DWORD frameBytes = 2u * channels_;
    DWORD room = (max - len) / frameBytes * frameBytes;
    DWORD n = DWORD(std::min<size_t>(room, pcm_.size()));
    std::memcpy(dst + len, pcm_.data(), n);
    pcm_.erase(pcm_.begin(), pcm_.begin() + n);
    buf->SetLength(len + n);
    out[0].dwStatus = DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT;
    if (!pcm_.empty()) out[0].dwStatus |= DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE;
    return S_OK;
  }

 private:
  WAVEFORMATEX Pcm() const {
    WAVEFORMATEX wf{};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = channels_;
    wf.nSamplesPerSec = rate_;
    wf.wBitsPerSample = 16;
    wf.nBlockAlign = WORD(2 * channels_);
    wf.nAvgBytesPerSec = rate_ * wf.nBlockAlign;
    return wf;
  }

  // A damaged frame can decode to NaN, which no clamp catches: silence.
  static int16_t toS16(float v) {
    float s = v * 32768.0f;
    if (std::isnan(s)) return 0;
    return int16_t(std::clamp(s, -32768.0f, 32767.0f));
  }

  // Interleaves a decoded frame into 16-bit PCM.
  void Append(const AVFrame* f) {
    int ch = channels_;
    if (f->ch_layout.nb_channels != ch) return;
    size_t at = pcm_.size();
    pcm_.resize(at + size_t(f->nb_samples) * ch * 2);
    BYTE* out = pcm_.data() + at;
    for (int i = 0; i < f->nb_samples; ++i)
      for (int c = 0; c < ch; ++c) {
        int16_t v = 0;
        switch (f->format) {
          case AV_SAMPLE_FMT_FLTP: v = toS16(reinterpret_cast<const float*>(f->data[c])[i]); break;
          case AV_SAMPLE_FMT_FLT: v = toS16(reinterpret_cast<const float*>(f->data[0])[i * ch + c]); break;
          case AV_SAMPLE_FMT_S16P: v = reinterpret_cast<const int16_t*>(f->data[c])[i]; break;
          case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t*>(f->data[0])[i * ch + c]; break;
          default: break;
        }
        std::memcpy(out, &v, 2);
        out += 2;
      }
  }

  void Close() {
    if (ctx_) avcodec_free_context(&ctx_);
    outputSet_ = false;
    pcm_.clear();
  }

  bool voice_;
  AVCodecContext* ctx_ = nullptr;
  bool outputSet_ = false;
  DWORD rate_ = 0;
  WORD channels_ = 0;
  std::vector<BYTE> packet_;
  std::vector<BYTE> pcm_;
};

template <class T, class... Args>
HRESULT create(REFIID riid, void** ppv, Args... args) {
  auto* obj = new (std::nothrow) T(args...);
  if (!obj) return E_OUTOFMEMORY;
  HRESULT hr = obj->QueryInterface(riid, ppv);
  obj->Release();
  return hr;
}

}  // namespace

HRESULT wma_encoder_create(REFIID riid, void** ppv) { return create<WmaEncoderObject>(riid, ppv); }
HRESULT wma_decoder_create(REFIID riid, void** ppv) { return create<WmaDecoderObject>(riid, ppv, false); }
HRESULT wmavoice_decoder_create(REFIID riid, void** ppv) { return create<WmaDecoderObject>(riid, ppv, true); }
