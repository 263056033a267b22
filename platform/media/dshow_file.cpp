// File playback in the filter graph: a source filter over libavformat and
// libavcodec, one output pin per sound or picture stream; a picture
// renderer drawing into the video window's owner and a sound renderer on
// waveOut; the media detector (created only).
//
// Each connected pin has its own streaming thread with its own demuxer; the
// first thread to start takes the demuxer the file was probed with when it
// was opened, so that the file is probed once less.
// Threads pace themselves on the platform clock: a picture is delivered
// when the play position reaches its time, sound a second ahead of it (the
// sound renderer keeps that much queued in the device, so what a tap sees
// is heard about a second later). Pause freezes the position; Seek moves it
// and the threads follow. When every running stream has ended the graph
// gets EC_COMPLETE, once per pass.
//
// Not done: pixel formats other than what swscale reads, subtitles, data
// streams, rate changes, stop positions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <thread>

#include "dshow_internal.h"
#include "mmsystem.h"
#include "one_interface.h"
#include "platform_internal.h"
#include "velsws.h"
#include "wingdi.h"
#include "winuser.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace velmora::dshow {
namespace {

VEL_GUID(CLSID_VelFileSource, 0xE436EBB5, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
VEL_GUID(CLSID_VelSoundRender, 0x79376820, 0x07D0, 0x11CF, 0xA2, 0x4D, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67);

constexpr int kMaxRate = 48000;
constexpr double kSoundLead = 0.6;  // seconds of sound delivered ahead of the position
constexpr int kSoundChunkMs = 40;    // sound is delivered in pieces of at most this

MediaType SoundType(int rate, int channels) {
  MediaType mt;
  mt.major = MEDIATYPE_Audio;
  mt.sub = MEDIASUBTYPE_PCM;
  mt.format = FORMAT_WaveFormatEx;
  WAVEFORMATEX w{};
  w.wFormatTag = WAVE_FORMAT_PCM;
  w.nChannels = WORD(channels);
  w.nSamplesPerSec = DWORD(rate);
  w.wBitsPerSample = 16;
  w.nBlockAlign = WORD(2 * channels);
  w.nAvgBytesPerSec = DWORD(rate) * w.nBlockAlign;
  const BYTE* p = reinterpret_cast<const BYTE*>(&w);
  mt.block.assign(p, p + sizeof w);
  return mt;
}

// ---- one stream of the file, on its own thread ------------------------------

class FileSource;

struct StreamInfo {
  int index = -1;
  bool sound = false;
  MediaType type;
  int rate = 0, channels = 0;  // sound out
  int width = 0, height = 0;   // pictures out
  Pin* pin = nullptr;
};

class FileSource : public Filter, public FileSourceControl {
 public:
  explicit FileSource(std::string path) : Filter(CLSID_VelFileSource), path_(std::move(path)) {}
  ~FileSource() override {
    StopThreads();
    if (probed_) avformat_close_input(&probed_);
  }

  HRESULT Open() {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path_.c_str(), nullptr, nullptr) < 0) return VFW_E_NOT_FOUND;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
      avformat_close_input(&fmt);
      return VFW_E_UNSUPPORTED_STREAM;
    }
    duration_ = fmt->duration > 0 ? double(fmt->duration) / AV_TIME_BASE : 0;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
      const AVCodecParameters* cp = fmt->streams[i]->codecpar;
      if (!avcodec_find_decoder(cp->codec_id)) continue;
      StreamInfo s;
      s.index = int(i);
      const double d = fmt->streams[i]->duration > 0 ? fmt->streams[i]->duration * av_q2d(fmt->streams[i]->time_base) : 0;
      if (cp->codec_type == AVMEDIA_TYPE_AUDIO) {
        if (cp->sample_rate <= 0 || cp->ch_layout.nb_channels <= 0) continue;
        s.sound = true;
        s.rate = std::min(cp->sample_rate, kMaxRate);
        s.channels = std::min(cp->ch_layout.nb_channels, 2);
        s.type = SoundType(s.rate, s.channels);
        s.pin = AddPin(PINDIR_OUTPUT, ("Audio " + std::to_string(i)).c_str());
      } else if (cp->codec_type == AVMEDIA_TYPE_VIDEO && !(fmt->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        if (cp->width <= 0 || cp->height <= 0 || cp->width > kMaxSide || cp->height > kMaxSide) continue;
        s.width = cp->width;
        s.height = cp->height;
        AVRational fr = fmt->streams[i]->avg_frame_rate;
        if (fr.num <= 0 || fr.den <= 0) fr = fmt->streams[i]->r_frame_rate;
        const REFERENCE_TIME frameTime = fr.num > 0 && fr.den > 0 ? REFERENCE_TIME(1e7 * fr.den / fr.num) : 0;
        s.type = MediaType::Video(BI_RGB, 24, s.width, s.height, frameTime);
        s.pin = AddPin(PINDIR_OUTPUT, ("Video " + std::to_string(i)).c_str());
      } else {
        continue;
      }
      duration_ = std::max(duration_, d);
      streams_.push_back(s);
    }
    if (streams_.empty()) {
      avformat_close_input(&fmt);
      return VFW_E_UNSUPPORTED_STREAM;
    }
    // The first stream thread reads with this demuxer instead of opening and
    // probing the file again.
    std::lock_guard<std::mutex> g(m_);
    if (probed_) avformat_close_input(&probed_);
    probed_ = fmt;
    return S_OK;
  }

  std::vector<MediaType> TypesOf(Pin* p) override {
    for (auto& s : streams_)
      if (s.pin == p) return {s.type};
    return {};
  }
  bool CanOffer(Pin* p, const MediaType& mt) override {
    for (auto& s : streams_)
      if (s.pin == p) return mt.major == s.type.major && mt.sub == s.type.sub && mt.block == s.type.block;
    return false;
  }

  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override {
    std::lock_guard<std::mutex> g(m_);
    if (state_ == State_Running) return S_OK;
    baseTick_ = timeGetTime();
    if (state_ == State_Stopped) StartThreadsLocked();
    state_ = State_Running;
    WakeLocked();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Pause() override {
    std::lock_guard<std::mutex> g(m_);
    if (state_ == State_Running) basePos_ = PositionLocked();
    if (state_ == State_Stopped) StartThreadsLocked();  // paused: the threads wait
    state_ = State_Paused;
    WakeLocked();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stop() override {
    {
      std::lock_guard<std::mutex> g(m_);
      if (state_ == State_Stopped) return S_OK;
      basePos_ = PositionLocked();
    }
    StopThreads();
    std::lock_guard<std::mutex> g(m_);
    state_ = State_Stopped;
    return S_OK;
  }

  double Duration() override { return duration_; }
  double Position() override {
    std::lock_guard<std::mutex> g(m_);
    return PositionLocked();
  }
  HRESULT Seek(double s) override {
    std::lock_guard<std::mutex> g(m_);
    basePos_ = std::clamp(s, 0.0, duration_ > 0 ? duration_ : s);
    baseTick_ = timeGetTime();
    ++seekGen_;
    done_ = 0;
    WakeLocked();
    return S_OK;
  }

 private:
  struct Runner {
    StreamInfo* info;
    HANDLE wake;
    std::thread thread;
  };

  double PositionLocked() {
    double p = basePos_;
    if (state_ == State_Running) p += double(timeGetTime() - baseTick_) / 1000.0;
    return duration_ > 0 ? std::min(p, duration_) : p;
  }
  void WakeLocked() {
    for (auto& r : runners_) SetEvent(r->wake);
  }
  // The threads are known to the platform's waits before this returns, so
  // a test that settles the clock waits for their first pictures and sound.
  void StartThreadsLocked() {
    stop_ = false;
    done_ = 0;
    int n = 0;
    started_ = 0;
    for (auto& s : streams_) {
      if (!s.pin->peer()) continue;
      auto r = std::make_unique<Runner>();
      r->info = &s;
      r->wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
      Runner* raw = r.get();
      runners_.push_back(std::move(r));
      raw->thread = std::thread([this, raw] {
        WaitFds(nullptr, 0, 0);
        {
          std::lock_guard<std::mutex> g(startMu_);
          ++started_;
        }
        startCv_.notify_all();
        Stream(raw);
      });
      ++n;
    }
    std::unique_lock<std::mutex> g(startMu_);
    startCv_.wait(g, [&] { return started_ == n; });
  }
  void StopThreads() {
    std::vector<std::unique_ptr<Runner>> all;
    {
      std::lock_guard<std::mutex> g(m_);
      stop_ = true;
      WakeLocked();
      all.swap(runners_);
    }
    for (auto& r : all) {
      if (r->thread.joinable()) r->thread.join();
      CloseHandle(r->wake);
    }
  }

  // Waits until the position reaches t (the stream's own lead taken off);
  // false when stopping or seeking ended the wait.
  bool WaitDue(Runner* r, double t, unsigned gen) {
    for (;;) {
      DWORD ms;
      {
        std::lock_guard<std::mutex> g(m_);
        if (stop_ || seekGen_ != gen) return false;
        if (state_ == State_Running) {
          const double left = t - PositionLocked();
          if (left <= 0) return true;
          ms = DWORD(std::ceil(left * 1000));
        } else {
          ms = INFINITE;
        }
      }
      WaitForSingleObject(r->wake, ms);
    }
  }
  // Waits for a stop or a seek after the end of the stream.
  void WaitAfterEnd(Runner* r, unsigned gen) {
    for (;;) {
      {
        std::lock_guard<std::mutex> g(m_);
        if (stop_ || seekGen_ != gen) return;
      }
      WaitForSingleObject(r->wake, INFINITE);
    }
  }
  void Ended(unsigned gen) {
    bool all = false;
    {
      std::lock_guard<std::mutex> g(m_);
      if (seekGen_ != gen || stop_) return;
      all = ++done_ == int(runners_.size());
    }
    if (all)
      if (auto* ev = dynamic_cast<GraphEvents*>(graph_)) ev->Notify(EC_COMPLETE, 0, 0);
  }

  void Stream(Runner* r) {
    const StreamInfo& si = *r->info;
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int swsW = 0, swsH = 0, swsFmt = -1;
    int swrRate = 0, swrFmt = -1;
    AVChannelLayout swrLayout{};
    // The picture handed on, with room behind it so that a coder downstream
    // converts it where it lies.
    VelSwsPaddedBuffer out;
    const int stride = (si.width * 3 + 3) & ~3;
    {
      std::lock_guard<std::mutex> g(m_);
      std::swap(fmt, probed_);  // the file as Open probed it, once
    }
    bool ok = (fmt || (avformat_open_input(&fmt, path_.c_str(), nullptr, nullptr) >= 0 &&
                       avformat_find_stream_info(fmt, nullptr) >= 0)) &&
              si.index < int(fmt->nb_streams);
    AVStream* st = ok ? fmt->streams[si.index] : nullptr;
    if (ok) {
      for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (int(i) != si.index) fmt->streams[i]->discard = AVDISCARD_ALL;
      const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
      dec = codec ? avcodec_alloc_context3(codec) : nullptr;
      ok = dec && avcodec_parameters_to_context(dec, st->codecpar) >= 0 && avcodec_open2(dec, codec, nullptr) >= 0;
    }
    const double tb = ok ? av_q2d(st->time_base) : 0;
    const double start = ok && st->start_time != AV_NOPTS_VALUE ? st->start_time * tb : 0;
    unsigned gen = 0;
    double skipBefore = 0;
    {
      std::lock_guard<std::mutex> g(m_);
      gen = seekGen_;
      skipBefore = basePos_;
    }
    bool seekNeeded = skipBefore > 0;
    bool ended = !ok;
    int64_t soundSamples = 0;  // delivered since the last seek, for times
    double soundStart = -1;
    // Sound is handed on in whole pieces of kSoundChunkMs (the last one of
    // the stream may be shorter), whatever the size of the file's packets:
    // one wake-up of this thread and one tap call per piece.
    std::vector<BYTE> pending;
    const size_t frameBytes = size_t(si.channels) * 2;
    const int chunk = std::max(1, si.rate * kSoundChunkMs / 1000);
    // Delivers the whole pieces pending (with `all`, the rest too); false
    // when a stop or a seek ended a wait.
    auto deliverSound = [&](bool all) {
      size_t at0 = 0;
      bool going = true;
      if (frameBytes == 0) return going;
      for (;;) {
        const int have = int((pending.size() - at0) / frameBytes);
        if (have == 0 || (!all && have < chunk)) break;
        const int m = std::min(chunk, have);
        const BYTE* piece = pending.data() + at0;
        at0 += size_t(m) * frameBytes;
        const double at = soundStart + double(soundSamples) / si.rate;
        soundSamples += m;
        if (at + double(m) / si.rate <= skipBefore) continue;
        if (!WaitDue(r, at - kSoundLead, gen)) {
          going = false;
          break;
        }
        si.pin->Deliver(piece, LONG(size_t(m) * frameBytes), REFERENCE_TIME(at * 1e7));
      }
      pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(at0));
      return going;
    };
    while (true) {
      {
        std::lock_guard<std::mutex> g(m_);
        if (stop_) break;
        if (seekGen_ != gen) {
          gen = seekGen_;
          skipBefore = basePos_;
          seekNeeded = true;
        }
      }
      if (ended) {
        Ended(gen);
        WaitAfterEnd(r, gen);
        ended = !ok;
        continue;
      }
      if (seekNeeded) {
        seekNeeded = false;
        const int64_t ts = int64_t((skipBefore + start) / tb);
        av_seek_frame(fmt, si.index, ts, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(dec);
        soundStart = -1;
        soundSamples = 0;
        pending.clear();
      }
      const int rd = av_read_frame(fmt, pkt);
      if (rd < 0) {
        avcodec_send_packet(dec, nullptr);
      } else if (pkt->stream_index != si.index) {
        av_packet_unref(pkt);
        continue;
      } else {
        avcodec_send_packet(dec, pkt);
        av_packet_unref(pkt);
      }
      bool interrupted = false;
      while (!interrupted && avcodec_receive_frame(dec, frame) >= 0) {
        const int64_t pts = frame->best_effort_timestamp;
        const double t = pts == AV_NOPTS_VALUE ? -1 : pts * tb - start;
        if (si.sound) {
          if (!swr || frame->sample_rate != swrRate || frame->format != swrFmt ||
              av_channel_layout_compare(&frame->ch_layout, &swrLayout) != 0) {
            swr_free(&swr);
            av_channel_layout_uninit(&swrLayout);
            av_channel_layout_copy(&swrLayout, &frame->ch_layout);
            AVChannelLayout outLayout;
            av_channel_layout_default(&outLayout, si.channels);
            if (swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, si.rate, &frame->ch_layout,
                                    AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
                swr_init(swr) < 0) {
              swr_free(&swr);
              continue;
            }
            swrRate = frame->sample_rate;
            swrFmt = frame->format;
          }
          const int room = int(av_rescale_rnd(swr_get_delay(swr, swrRate) + frame->nb_samples, si.rate, swrRate,
                                              AV_ROUND_UP));
          const size_t had = pending.size();
          pending.resize(had + size_t(room) * frameBytes);
          uint8_t* o = pending.data() + had;
          const int n = swr_convert(swr, &o, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
          pending.resize(had + size_t(std::max(n, 0)) * frameBytes);
          if (n <= 0) continue;
          if (soundStart < 0) soundStart = t >= 0 ? t : skipBefore;
          // Each piece is due kSoundLead before its time.
          if (!deliverSound(false)) interrupted = true;
        } else {
          if (t >= 0 && t + 0.001 < skipBefore) continue;
          if (!sws || frame->width != swsW || frame->height != swsH || frame->format != swsFmt) {
            sws_freeContext(sws);
            sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), si.width, si.height,
                                 AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
            swsW = frame->width;
            swsH = frame->height;
            swsFmt = frame->format;
            if (!sws) continue;
          }
          // The rows' padding stays zero; the pixels are all written.
          if (!out.Resize(size_t(stride) * si.height)) continue;
          // Bottom-up: the first row goes last.
          uint8_t* dst[4] = {out.data() + size_t(stride) * (si.height - 1), nullptr, nullptr, nullptr};
          int dstStride[4] = {-stride, 0, 0, 0};
          sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
          const double at = t >= 0 ? t : skipBefore;
          if (!WaitDue(r, at, gen)) {
            interrupted = true;
            break;
          }
          si.pin->Deliver(out.data(), LONG(out.size()), REFERENCE_TIME(at * 1e7));
        }
      }
      if (interrupted) continue;
      if (rd < 0) {
        if (si.sound && !deliverSound(true)) continue;
        ended = true;
      }
    }
    av_channel_layout_uninit(&swrLayout);
    swr_free(&swr);
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
  }

  std::string path_;
  AVFormatContext* probed_ = nullptr;  // Open's demuxer, until a stream thread takes it
  std::vector<StreamInfo> streams_;
  double duration_ = 0;
  std::mutex m_;
  std::vector<std::unique_ptr<Runner>> runners_;
  bool stop_ = false;
  double basePos_ = 0;
  DWORD baseTick_ = 0;
  unsigned seekGen_ = 0;
  int done_ = 0;
  std::mutex startMu_;
  std::condition_variable startCv_;
  int started_ = 0;
};

// ---- renderers ------------------------------------------------------------

class PictureRenderer : public Filter, public PictureOutput {
 public:
  PictureRenderer() : Filter(CLSID_VideoRenderer) { in_ = AddPin(PINDIR_INPUT, "Input"); }
  bool Accepts(Pin*, const MediaType& mt) override {
    const VIDEOINFOHEADER* v = mt.Vih();
    return mt.major == MEDIATYPE_Video && v && v->bmiHeader.biCompression == BI_RGB && v->bmiHeader.biBitCount == 24;
  }
  void Receive(Pin*, const BYTE* data, LONG len, REFERENCE_TIME) override {
    HWND owner;
    RECT rc;
    {
      std::lock_guard<std::mutex> g(m_);
      owner = owner_;
      rc = rc_;
      if (!visible_ || !owner) return;
    }
    const VIDEOINFOHEADER* v = in_->type().Vih();
    if (!v || !IsWindow(owner)) return;
    const BITMAPINFOHEADER& b = v->bmiHeader;
    const LONG need = ((b.biWidth * 3 + 3) & ~3) * std::abs(b.biHeight);
    if (len < need) return;
    if (rc.right <= rc.left || rc.bottom <= rc.top) GetClientRect(owner, &rc);
    BITMAPINFO bi{};
    bi.bmiHeader = b;
    HDC dc = GetDC(owner);
    if (!dc) return;
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, 0, 0, b.biWidth, std::abs(b.biHeight),
                  data, &bi, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(owner, dc);
  }

  void SetOwner(HWND owner) override {
    std::lock_guard<std::mutex> g(m_);
    owner_ = owner;
  }
  HWND Owner() override {
    std::lock_guard<std::mutex> g(m_);
    return owner_;
  }
  void SetVisible(bool visible) override {
    std::lock_guard<std::mutex> g(m_);
    visible_ = visible;
  }
  void SetPosition(const RECT& rc) override {
    std::lock_guard<std::mutex> g(m_);
    rc_ = rc;
  }
  RECT Position() override {
    std::lock_guard<std::mutex> g(m_);
    return rc_;
  }
  const MediaType& InputType() override { return in_->type(); }

 private:
  Pin* in_;
  std::mutex m_;
  HWND owner_ = nullptr;
  bool visible_ = true;
  RECT rc_{0, 0, 0, 0};  // empty: the owner's whole client area
};

class SoundRenderer : public Filter, public SoundOutput {
 public:
  SoundRenderer() : Filter(CLSID_VelSoundRender) { in_ = AddPin(PINDIR_INPUT, "Audio Input pin (rendered)"); }
  ~SoundRenderer() override { CloseDevice(); }
  bool Accepts(Pin*, const MediaType& mt) override {
    return mt.major == MEDIATYPE_Audio && mt.sub == MEDIASUBTYPE_PCM && mt.block.size() >= 16 &&
           reinterpret_cast<const WAVEFORMATEX*>(mt.block.data())->wBitsPerSample == 16;
  }
  void Receive(Pin*, const BYTE* data, LONG len, REFERENCE_TIME) override {
    std::lock_guard<std::mutex> g(m_);
    if (!wave_) {
      // A speaker that could not be opened is tried again when the graph
      // runs again, not for each piece (every try of a missing sound card
      // has the sound library print its errors).
      if (openFailed_) return;
      WAVEFORMATEX w{};
      memcpy(&w, in_->type().block.data(), std::min<size_t>(sizeof w, in_->type().block.size()));
      w.cbSize = 0;
      if (waveOutOpen(&wave_, WAVE_MAPPER, &w, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        wave_ = nullptr;
        openFailed_ = true;
        return;
      }
      channels_ = w.nChannels;
    }
    Recycle();
    std::unique_ptr<Block> blk;
    if (spare_.empty()) {
      blk = std::make_unique<Block>();
    } else {
      blk = std::move(spare_.back());
      spare_.pop_back();
      blk->hdr = WAVEHDR{};
    }
    blk->pcm.assign(data, data + (len & ~1));
    Shape(blk->pcm);
    blk->hdr.lpData = reinterpret_cast<LPSTR>(blk->pcm.data());
    blk->hdr.dwBufferLength = DWORD(blk->pcm.size());
    waveOutPrepareHeader(wave_, &blk->hdr, sizeof blk->hdr);
    if (waveOutWrite(wave_, &blk->hdr, sizeof blk->hdr) == MMSYSERR_NOERROR) queued_.push_back(std::move(blk));
  }
  void Stopping() override { CloseDevice(); }

  void SetVolume(LONG v) override { volume_ = std::clamp<LONG>(v, -10000, 0); }
  LONG Volume() override { return volume_; }
  void SetBalance(LONG b) override { balance_ = std::clamp<LONG>(b, -10000, 10000); }
  LONG Balance() override { return balance_; }

 private:
  struct Block {
    WAVEHDR hdr{};
    std::vector<BYTE> pcm;
  };
  // Volume in hundredths of a decibel; balance takes the other side down.
  void Shape(std::vector<BYTE>& pcm) {
    const LONG v = volume_, b = balance_;
    if (v == 0 && b == 0) return;
    const double g = v <= -10000 ? 0 : std::pow(10.0, v / 2000.0);
    const double gl = g * (b > 0 ? (b >= 10000 ? 0 : std::pow(10.0, -b / 2000.0)) : 1);
    const double gr = g * (b < 0 ? (b <= -10000 ? 0 : std::pow(10.0, b / 2000.0)) : 1);
    auto* s = reinterpret_cast<int16_t*>(pcm.data());
    const size_t n = pcm.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      const double k = channels_ == 2 ? (i % 2 == 0 ? gl : gr) : g;
      s[i] = int16_t(std::lround(s[i] * k));
    }
  }
  // Takes back the played blocks for the next pieces. The device sets a
  // header's flags on its own thread under its lock, so ask it (a block
  // still queued is refused) rather than read the flags here.
  void Recycle() {
    size_t played = 0;
    while (played < queued_.size() &&
           waveOutUnprepareHeader(wave_, &queued_[played]->hdr, sizeof(WAVEHDR)) == MMSYSERR_NOERROR)
      ++played;
    for (size_t i = 0; i < played; ++i) spare_.push_back(std::move(queued_[i]));
    queued_.erase(queued_.begin(), queued_.begin() + std::ptrdiff_t(played));
  }
  void CloseDevice() {
    std::lock_guard<std::mutex> g(m_);
    openFailed_ = false;
    if (!wave_) return;
    waveOutReset(wave_);
    for (auto& b : queued_) waveOutUnprepareHeader(wave_, &b->hdr, sizeof(WAVEHDR));
    queued_.clear();
    waveOutClose(wave_);
    wave_ = nullptr;
  }

  Pin* in_;
  std::mutex m_;
  HWAVEOUT wave_ = nullptr;
  bool openFailed_ = false;  // since the graph last ran
  int channels_ = 2;
  std::vector<std::unique_ptr<Block>> queued_;
  std::vector<std::unique_ptr<Block>> spare_;  // played, their room kept for the next pieces
  std::atomic<LONG> volume_{0}, balance_{0};
};

class MediaDet : public media::OneInterfaceObject<IMediaDet, IID_IMediaDet> {
 public:
  HRESULT STDMETHODCALLTYPE get_OutputStreams(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = 0;
    return S_OK;
  }
};

}  // namespace

IBaseFilter* NewFileSource(const std::string& path, HRESULT* hr) {
  auto* f = new FileSource(path);
  *hr = f->Open();
  if (FAILED(*hr)) {
    f->Release();
    return nullptr;
  }
  return f;
}

IBaseFilter* NewRendererFor(const MediaType& mt) {
  if (mt.major == MEDIATYPE_Video) return new PictureRenderer();
  if (mt.major == MEDIATYPE_Audio) return new SoundRenderer();
  return nullptr;
}

HRESULT CreateMediaDet(REFIID riid, void** ppv) { return CreateAndQuery<MediaDet>(riid, ppv); }

}  // namespace velmora::dshow

