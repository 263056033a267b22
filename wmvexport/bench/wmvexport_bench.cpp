// The recording library's costs beside bare libavcodec doing the same work:
// one CIF RGB565 frame converted and coded as WMV2 (and 640 x 480), one 20 ms
// block of 44.1 kHz stereo coded as WMA 2, and WMVConvert_Write on the
// caller's thread beside a memcpy of the same frame. cpu_percent is the share
// of one core the worker needs at the stream's rate.
// BM_RecordCif25RealTime records a minute of CIF at 25 fps with 20 ms blocks
// of 44.1 kHz stereo through the three exports on the real clock and counts
// the pieces dropped (aim: none); its partner codes the same pieces on the
// same schedule with bare libavcodec. --record_seconds=N shortens the minute.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include "FrameConverter.h"
#include "SideBySide.h"
#include "WMCodec.h"
#include "WMVConvert.h"
#include "WMVConverter.h"

namespace {

std::vector<BYTE> Frame565(int w, int h, int t) {
  std::vector<BYTE> f(size_t(w) * h * 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      WORD v = WORD(((x + t) & 31) << 11 | ((y + 2 * t) & 63) << 5 | ((x ^ y) >> 3 & 31));
      std::memcpy(&f[(size_t(y) * w + x) * 2], &v, 2);
    }
  return f;
}

struct Partner {
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  SwsContext* sws = nullptr;
  int w, h;
  Partner(int w_, int h_, int fps) : w(w_), h(h_) {
    const AVCodec* c = avcodec_find_encoder_by_name("wmv2");
    ctx = avcodec_alloc_context3(c);
    ctx->width = w;
    ctx->height = h;
    ctx->time_base = {1, fps};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->bit_rate = 512000;
    ctx->gop_size = fps * 2;
    avcodec_open2(ctx, c, nullptr);
    frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = w;
    frame->height = h;
    av_frame_get_buffer(frame, 32);
    pkt = av_packet_alloc();
    sws = sws_getContext(w, h, AV_PIX_FMT_RGB565LE, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  }
  ~Partner() {
    sws_freeContext(sws);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
  }
  void Code(const std::vector<BYTE>& src, int t) {
    av_frame_make_writable(frame);
    const uint8_t* planes[1] = {src.data() + size_t(h - 1) * w * 2};
    int strides[1] = {-w * 2};
    sws_scale(sws, planes, strides, 0, h, frame->data, frame->linesize);
    frame->pts = t;
    avcodec_send_frame(ctx, frame);
    while (avcodec_receive_packet(ctx, pkt) == 0) av_packet_unref(pkt);
  }
};

// Bare wmav2 coding 16-bit interleaved stereo, as the recorder is given it.
struct AudioPartner {
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  std::vector<float> fifo;
  AudioPartner() {
    const AVCodec* c = avcodec_find_encoder_by_name("wmav2");
    ctx = avcodec_alloc_context3(c);
    ctx->sample_rate = 44100;
    av_channel_layout_default(&ctx->ch_layout, 2);
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ctx->bit_rate = 64000;
    avcodec_open2(ctx, c, nullptr);
    frame = av_frame_alloc();
    pkt = av_packet_alloc();
  }
  ~AudioPartner() {
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
  }
  void Code(const std::vector<int16_t>& pcm) {
    for (size_t i = 0; i < pcm.size(); ++i) fifo.push_back(pcm[i] / 32768.0f);
    while (fifo.size() >= size_t(ctx->frame_size) * 2) {
      frame->nb_samples = ctx->frame_size;
      frame->format = AV_SAMPLE_FMT_FLTP;
      av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
      av_frame_get_buffer(frame, 0);
      for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < ctx->frame_size; ++i)
          reinterpret_cast<float*>(frame->data[ch])[i] = fifo[size_t(i) * 2 + size_t(ch)];
      fifo.erase(fifo.begin(), fifo.begin() + ctx->frame_size * 2);
      avcodec_send_frame(ctx, frame);
      av_frame_unref(frame);
      while (avcodec_receive_packet(ctx, pkt) == 0) av_packet_unref(pkt);
    }
  }
};

void VideoFrame(benchmark::State& state, int w, int h, int fps) {
  CoInitialize(nullptr);
  VelmediaRegisterMediaObjects();
  BITMAPINFOHEADER in{40, w, h, 1, 16, BI_BITFIELDS, DWORD(w * h * 2), 0, 0, 0, 0};
  BITMAPINFOHEADER out{40, w, h, 1, 12, AmFourCC('I', '4', '2', '0'), DWORD(w * h * 3 / 2), 0, 0, 0, 0};
  CFrameConverter conv;
  conv.SetFormat(in, out);
  WM_VIDEO_ENC_SETTINGS s{};
  s.nSubtype = WMV_SUBTYPE_WMV3;
  s.nColour = 2;
  s.nWidth = w;
  s.nHeight = h;
  s.dFps = fps;
  s.nBitrate = 512000;
  s.nKeyDist = 2000;
  CWMVideoEncoder enc;
  if (!enc.Open(s)) {
    state.SkipWithError("encoder");
    return;
  }
  Partner partner(w, h, fps);
  std::vector<std::vector<BYTE>> frames;
  for (int t = 0; t < 8; ++t) frames.push_back(Frame565(w, h, t));
  std::vector<BYTE> i420(size_t(w) * h * 3 / 2 + 1024), coded(1 << 20);
  int t = 0, u = 0;
  SideBySide(
      state,
      [&] {
        const auto& f = frames[size_t(t++ % 8)];
        conv.Convert(f.data(), unsigned(f.size()), i420.data());
        int n = int(coded.size());
        enc.Encode(i420.data(), int(w * h * 3 / 2), coded.data(), &n, 0);
      },
      [&] { partner.Code(frames[size_t(u % 8)], u), ++u; });
  state.counters["cpu_percent"] = state.counters["ours_us"] * fps / 1e4;
}

void BM_VideoCif25(benchmark::State& s) { VideoFrame(s, 352, 288, 25); }
void BM_Video640x480at30(benchmark::State& s) { VideoFrame(s, 640, 480, 30); }

void BM_AudioBlock44k(benchmark::State& state) {
  CoInitialize(nullptr);
  VelmediaRegisterMediaObjects();
  WM_AUDIO_ENC_SETTINGS s{};
  s.wfxIn = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  s.nBitrate = 64000;
  s.nPasses = 1;
  s.nSelector = 2;
  CWMAudioEncoder enc;
  if (!enc.Open(s)) {
    state.SkipWithError("encoder");
    return;
  }
  const AVCodec* c = avcodec_find_encoder_by_name("wmav2");
  AVCodecContext* ctx = avcodec_alloc_context3(c);
  ctx->sample_rate = 44100;
  av_channel_layout_default(&ctx->ch_layout, 2);
  ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
  ctx->bit_rate = 64000;
  avcodec_open2(ctx, c, nullptr);
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  std::vector<int16_t> pcm(882 * 2);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(8000 * std::sin(i * 0.05));
  std::vector<float> fifo;
  std::vector<BYTE> out(32768);
  LONGLONG t = 0;
  SideBySide(
      state,
      [&] {
        int n = int(out.size());
        LONGLONG d = 200000;
        enc.Encode(reinterpret_cast<BYTE*>(pcm.data()), int(pcm.size() * 2), out.data(), &n, &t, &d);
        t += 200000;
      },
      [&] {
        for (size_t i = 0; i < pcm.size(); ++i) fifo.push_back(pcm[i] / 32768.0f);
        while (fifo.size() >= size_t(ctx->frame_size) * 2) {
          frame->nb_samples = ctx->frame_size;
          frame->format = AV_SAMPLE_FMT_FLTP;
          av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
          av_frame_get_buffer(frame, 0);
          for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < ctx->frame_size; ++i)
              reinterpret_cast<float*>(frame->data[ch])[i] = fifo[size_t(i) * 2 + size_t(ch)];
          fifo.erase(fifo.begin(), fifo.begin() + ctx->frame_size * 2);
          avcodec_send_frame(ctx, frame);
          av_frame_unref(frame);
          while (avcodec_receive_packet(ctx, pkt) == 0) av_packet_unref(pkt);
        }
      });
  state.counters["cpu_percent"] = state.counters["ours_us"] * 50 / 1e4;
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
}

void BM_WriteCallCif(benchmark::State& state) {
  WMV_CONVERT_PARAMS p{};
  p.wWidth = 352;
  p.wHeight = 288;
  p.wFrameRate = 25;
  p.wBitCount = 16;
  p.dwCompression = BI_BITFIELDS;
  p.wKeyInterval = 2;
  p.dwVideoBitrate = 512000;
  p.bVideo = 1;
  std::snprintf(p.szFileName, sizeof p.szFileName, "/tmp/wmvexport_bench_%d.wmv", int(getpid()));
  void* h = WMVConvert_Create(&p, 0);
  if (!h) {
    state.SkipWithError("create");
    return;
  }
  std::vector<BYTE> f = Frame565(352, 288, 0), copy(f.size());
  SideBySide(
      state, [&] { WMVConvert_Write(h, WMV_SAMPLE_VIDEO, f.data(), int(f.size())); },
      [&] { std::memcpy(copy.data(), f.data(), f.size()), benchmark::DoNotOptimize(copy.data()); });
  WMVConvert_Destroy(&h);
  std::remove(p.szFileName);
}

int g_recordSeconds = 60;

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Calls piece(tick) every 20 ms of the real clock for the recording's length;
// returns the process CPU seconds spent meanwhile.
template <class F>
double Paced(int ticks, F&& piece) {
  using Clock = std::chrono::steady_clock;
  const double cpu0 = ProcessCpuSeconds();
  const auto start = Clock::now();
  for (int tick = 0; tick < ticks; ++tick) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * tick));
    piece(tick);
  }
  return ProcessCpuSeconds() - cpu0;
}

void BM_RecordCif25RealTime(benchmark::State& state) {
  const int ticks = g_recordSeconds * 50;
  std::vector<std::vector<BYTE>> frames;
  for (int t = 0; t < 8; ++t) frames.push_back(Frame565(352, 288, t));
  std::vector<int16_t> pcm(882 * 2);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(8000 * std::sin(double(i) * 0.05));
  double oursCpu = 0, partnerCpu = 0;
  long dropped = 0, pieces = 0;
  for (auto _ : state) {
    WMV_CONVERT_PARAMS p{};
    p.dwAudioBitrate = 64000;
    p.wfxAudio = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    p.wWidth = 352;
    p.wHeight = 288;
    p.wFrameRate = 25;
    p.wBitCount = 16;
    p.dwCompression = BI_BITFIELDS;
    p.wKeyInterval = 2;
    p.dwVideoBitrate = 512000;
    p.bAudio = p.bVideo = 1;
    std::snprintf(p.szFileName, sizeof p.szFileName, "/tmp/wmvexport_bench_rt_%d.wmv", int(getpid()));
    void* h = WMVConvert_Create(&p, 0);
    if (!h) {
      state.SkipWithError("create");
      return;
    }
    oursCpu = Paced(ticks, [&](int tick) {
      WMVConvert_Write(h, WMV_SAMPLE_AUDIO, reinterpret_cast<const BYTE*>(pcm.data()), int(pcm.size() * 2));
      ++pieces;
      if (tick % 2 == 0) {
        const auto& f = frames[size_t(tick / 2 % 8)];
        WMVConvert_Write(h, WMV_SAMPLE_VIDEO, f.data(), int(f.size()));
        ++pieces;
      }
    });
    // The handle is the library's converter; its count of pieces refused.
    dropped = static_cast<CWMVConverter*>(h)->Dropped();
    WMVConvert_Destroy(&h);
    std::remove(p.szFileName);

    Partner video(352, 288, 25);
    AudioPartner audio;
    partnerCpu = Paced(ticks, [&](int tick) {
      audio.Code(pcm);
      if (tick % 2 == 0) video.Code(frames[size_t(tick / 2 % 8)], tick / 2);
    });
  }
  const double seconds = double(ticks) / 50.0;
  state.counters["seconds"] = seconds;
  state.counters["pieces"] = double(pieces);
  state.counters["dropped"] = double(dropped);
  state.counters["cpu_percent"] = oursCpu / seconds * 100.0;
  state.counters["partner_cpu_percent"] = partnerCpu / seconds * 100.0;
  state.counters["speed_ratio"] = oursCpu > 0 ? partnerCpu / oursCpu : 0;
}

}  // namespace

BENCHMARK(BM_RecordCif25RealTime)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_VideoCif25)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Video640x480at30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AudioBlock44k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteCallCif)->Unit(benchmark::kMicrosecond);
int main(int argc, char** argv) {
  // --record_seconds=N: a shorter real-time recording than the minute.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--record_seconds=", 0) == 0)
      g_recordSeconds = std::max(1, std::atoi(a.c_str() + 17));
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("record: dropped = pieces refused in the recording (aim 0); cpu_percent = process CPU of one core "
              "while recording; speed_ratio = bare codecs' CPU / ours\n");
  return 0;
}
