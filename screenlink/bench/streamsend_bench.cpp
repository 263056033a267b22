// What sharing a media file costs, beside a partner doing the same work
// with bare libraries:
//   BM_ShareFile/352/288/25 and /1280/720/30: the sharer on the real clock
//     for three seconds of a file the fixture writer made (MPEG-4 and stereo
//     PCM in AVI; the large one H.264 and PCM in Matroska when libavcodec here
//     can write H.264): the file source, local playback into a window and onto a
//     speaker (SDL's silent device), the WMV and WMA coders and the sender, to the media-share
//     double and a viewer's link in this process. cpu_percent = this
//     process's CPU as a share of one core. Partner: libavformat and
//     libavcodec decoding the same three seconds, every picture converted to
//     24-bit RGB, the pictures the sharer sends (15 a second) converted back
//     and coded with libavcodec's wmv2 at the same bit rate, the sound coded
//     with wmav2; partner_cpu_percent = its CPU time over the three seconds.
//     cpu_ratio = ours / partner.
//   BM_OpenToFirstPiece: from StreamOpen, with a viewer already waiting, to
//     the first media piece at the double (ms); partner: opening the file
//     with libavformat, decoding its first picture, converting it and
//     coding it with wmv2. open_ratio = ours / partner.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "FrmMaker.h"
#include "Log.h"
#include "MediaFixture.h"
#include "MemAllocator.h"
#include "NetManager.h"
#include "ShareServerDouble.h"
#include "XEFormat.h"
#include "XEStreamMgr.h"
#include "objbase.h"
#include "platform_test.h"
#include "tcpwire.h"
#include "winuser.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSeconds = 3;
constexpr int kSentFps = 15;
constexpr int kBitrate = 256000;

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double NowMs() { return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count(); }

struct Setup {
  Setup() {
    CoInitialize(nullptr);
    tcpwire_startup();
    // Sound goes out through SDL as in the program; with no sound card here,
    // to SDL's silent device, which takes it at the card's pace. (The test
    // platform's virtual speaker keeps every sample it plays, which is no
    // cost of sharing.)
    setenv("SDL_AUDIODRIVER", "dummy", 0);
  }
};
void Once() { static Setup s; }

std::string Fixture(int w, int h, int fps) {
  const fs::path dir = fs::temp_directory_path() / ("velmora-sendbench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The large file is H.264, as such files usually are, where libavcodec
  // here can write it; MPEG-4 otherwise.
  const bool h264 = w >= 1280 && mediafixture::CanWrite(mediafixture::Kind::MkvH264Pcm);
  const std::string path =
      (dir / (std::to_string(w) + "x" + std::to_string(h) + (h264 ? ".mkv" : ".avi"))).string();
  if (!fs::exists(path)) {
    mediafixture::Clip c;
    c.kind = h264 ? mediafixture::Kind::MkvH264Pcm : mediafixture::Kind::AviMpeg4Pcm;
    c.width = w;
    c.height = h;
    c.fps = fps;
    c.seconds = kSeconds + 3;
    if (!mediafixture::Write(path, c)) return {};
  }
  return path;
}

// Counts the frames a viewer's link rebuilds; nothing is decoded.
class Counter : public CXEFrmMaker {
 public:
  Counter() : CXEFrmMaker(&m_alloc, nullptr) {}
  ~Counter() override { ResetFrame(); }
  HRESULT Open(const BYTE*, int) override { return S_OK; }
  HRESULT Close() override { return S_OK; }
  HRESULT OnFrame(INSSBuffer*, BYTE) override {
    ++frames;
    return S_OK;
  }
  std::atomic<int> frames{0};

 private:
  CSampleAllocator m_alloc;
};

// The double, the sharer logged in and a viewer's link whose request is in.
struct Room {
  CLog log{0, 0, nullptr, FALSE};
  sharedouble::ShareServerDouble server;
  double t0 = 0;  // the double's time 0, in NowMs
  uint16_t port = 0;
  CXEStreamMgr sharer{&log};
  Counter counter;
  CNetManager viewer{&log, nullptr, &counter, nullptr};
  HWND wnd = nullptr;
  bool ready = false;

  Room(int w, int h) {
    const double before = NowMs();
    port = server.Start();
    t0 = (before + NowMs()) / 2;
    wnd = CreateWindowExA(0, "STATIC", "sharer", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
    if (!port || !wnd || !sharer.Init(nullptr) || !sharer.Connect("127.0.0.1", port, 1, 11)) return;
    viewer.Connect("127.0.0.1", port);
    viewer.SetLogin(2, 22);
    if (!server.WaitFor([&] { return sharer.Net()->IsLoggedIn() && viewer.IsLoggedIn(); })) return;
    viewer.ReqStartRecMediaData(1, 1, 11);
    ready = server.WaitFor([&] { return sharer.Net()->IsStartSend() != FALSE; });
  }
  ~Room() {
    sharer.StreamClose();
    viewer.Disconnect();
    sharer.Release();
    server.Stop();
    if (wnd) DestroyWindow(wnd);
  }
  bool Share(const std::string& path) {
    XE_STREAM_OPEN_PARAMS p{};
    p.dwSourceKind = 1;
    for (size_t i = 0; i < path.size() && i < 255; ++i) p.szPath[i] = WCHAR(path[i]);
    p.hVideoWnd = p.hOwnerWnd = wnd;
    p.dwEndMessage = 2030;
    return sharer.StreamOpen(&p);
  }
  // The double's time of the sharer's first media piece, in NowMs; 0: none.
  // Only the sharer sends media; which connection it came on is not known.
  double FirstPiece() const {
    for (int client = 1; client <= 2; ++client)
      for (const auto& l : server.LogOf(client))
        if (l.fromClient && l.command == 50 && l.size > 2 &&
            (l.head[1] == XE_KIND_AUDIO || l.head[1] == XE_KIND_VIDEO_KEY || l.head[1] == XE_KIND_VIDEO_DELTA))
          return t0 + double(l.timeMs);
    return 0;
  }
};

// Pumps this thread's window messages for ms of the real clock, sleeping
// between them as a program's message loop does.
void Pump(double ms) {
  const double end = NowMs() + ms;
  for (double now = NowMs(); now < end; now = NowMs()) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(end - now) + 1, QS_ALLINPUT);
  }
}

// The partner: the bare libraries over the same file.
class Partner {
 public:
  explicit Partner(const std::string& path) {
    if (avformat_open_input(&m_fmt, path.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(m_fmt, nullptr) < 0)
      return;
    m_v = av_find_best_stream(m_fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    m_a = av_find_best_stream(m_fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_v < 0 || !OpenDecoder(m_v, &m_vdec)) return;
    if (m_a >= 0 && !OpenDecoder(m_a, &m_adec)) return;
    const int w = m_vdec->width, h = m_vdec->height;
    const AVCodec* wmv2 = avcodec_find_encoder(AV_CODEC_ID_WMV2);
    m_venc = wmv2 ? avcodec_alloc_context3(wmv2) : nullptr;
    if (!m_venc) return;
    m_venc->width = w;
    m_venc->height = h;
    m_venc->pix_fmt = AV_PIX_FMT_YUV420P;
    m_venc->time_base = AVRational{1, kSentFps};
    m_venc->bit_rate = kBitrate;
    m_venc->gop_size = 2 * kSentFps;
    if (avcodec_open2(m_venc, wmv2, nullptr) < 0) return;
    if (m_adec) {
      const AVCodec* wmav2 = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
      m_aenc = wmav2 ? avcodec_alloc_context3(wmav2) : nullptr;
      if (!m_aenc) return;
      m_aenc->sample_rate = m_adec->sample_rate;
      av_channel_layout_default(&m_aenc->ch_layout, m_adec->ch_layout.nb_channels);
      m_aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
      m_aenc->bit_rate = 64000;
      if (avcodec_open2(m_aenc, wmav2, nullptr) < 0) return;
      swr_alloc_set_opts2(&m_swr, &m_aenc->ch_layout, AV_SAMPLE_FMT_FLTP, m_aenc->sample_rate, &m_adec->ch_layout,
                          m_adec->sample_fmt, m_adec->sample_rate, 0, nullptr);
      if (!m_swr || swr_init(m_swr) < 0) return;
    }
    m_toRgb = sws_getContext(w, h, m_vdec->pix_fmt, w, h, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    m_fromRgb = sws_getContext(w, h, AV_PIX_FMT_BGR24, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    m_rgb.resize(size_t(w) * h * 3);
    m_yuv = av_frame_alloc();
    m_yuv->format = AV_PIX_FMT_YUV420P;
    m_yuv->width = w;
    m_yuv->height = h;
    av_frame_get_buffer(m_yuv, 0);
    m_fps = av_q2d(m_fmt->streams[m_v]->avg_frame_rate);
    m_ok = m_toRgb && m_fromRgb && m_fps > 0;
  }
  ~Partner() {
    av_frame_free(&m_yuv);
    sws_freeContext(m_toRgb);
    sws_freeContext(m_fromRgb);
    swr_free(&m_swr);
    avcodec_free_context(&m_vdec);
    avcodec_free_context(&m_adec);
    avcodec_free_context(&m_venc);
    avcodec_free_context(&m_aenc);
    avformat_close_input(&m_fmt);
  }
  bool ok() const { return m_ok; }
  // Works through `seconds` of the file, or up to its first coded picture.
  void Run(double seconds, bool firstPictureOnly = false) {
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    int pictures = 0, sent = 0;
    const int64_t frameCount = int64_t(seconds * m_fps);
    bool done = false;
    while (!done && av_read_frame(m_fmt, pkt) >= 0) {
      if (pkt->stream_index == m_v && avcodec_send_packet(m_vdec, pkt) >= 0) {
        while (!done && avcodec_receive_frame(m_vdec, f) >= 0) {
          uint8_t* dst[1] = {m_rgb.data()};
          int stride[1] = {3 * m_vdec->width};
          sws_scale(m_toRgb, f->data, f->linesize, 0, m_vdec->height, dst, stride);
          // The pictures the sharer sends: 15 a second, evenly spread.
          if (int64_t(pictures + 1) * kSentFps / m_fps > sent) {
            const uint8_t* src[1] = {m_rgb.data()};
            av_frame_make_writable(m_yuv);
            sws_scale(m_fromRgb, src, stride, 0, m_vdec->height, m_yuv->data, m_yuv->linesize);
            m_yuv->pts = sent++;
            Drain(m_venc, m_yuv);
            if (firstPictureOnly) done = true;
          }
          if (++pictures >= frameCount) done = true;
        }
      } else if (pkt->stream_index == m_a && m_adec && avcodec_send_packet(m_adec, pkt) >= 0) {
        while (avcodec_receive_frame(m_adec, f) >= 0) CodeSound(f);
      }
      av_packet_unref(pkt);
    }
    av_frame_free(&f);
    av_packet_free(&pkt);
  }

 private:
  bool OpenDecoder(int stream, AVCodecContext** ctx) {
    const AVCodecParameters* par = m_fmt->streams[stream]->codecpar;
    const AVCodec* c = avcodec_find_decoder(par->codec_id);
    *ctx = c ? avcodec_alloc_context3(c) : nullptr;
    return *ctx && avcodec_parameters_to_context(*ctx, par) >= 0 && avcodec_open2(*ctx, c, nullptr) >= 0;
  }
  void Drain(AVCodecContext* enc, AVFrame* in) {
    if (avcodec_send_frame(enc, in) < 0) return;
    AVPacket* out = av_packet_alloc();
    while (avcodec_receive_packet(enc, out) >= 0) {
      m_bytes += out->size;
      av_packet_unref(out);
    }
    av_packet_free(&out);
  }
  void CodeSound(const AVFrame* f) {
    if (!m_aenc) return;
    AVFrame* s = av_frame_alloc();
    s->format = AV_SAMPLE_FMT_FLTP;
    s->sample_rate = m_aenc->sample_rate;
    av_channel_layout_copy(&s->ch_layout, &m_aenc->ch_layout);
    s->nb_samples = swr_get_out_samples(m_swr, f->nb_samples);
    av_frame_get_buffer(s, 0);
    s->nb_samples = swr_convert(m_swr, s->data, s->nb_samples, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    // The coder takes whole frames of its own size.
    for (int at = 0; at < s->nb_samples;) {
      const int n = std::min(m_aenc->frame_size - m_pending, s->nb_samples - at);
      if (!m_chunk) {
        m_chunk = av_frame_alloc();
        m_chunk->format = AV_SAMPLE_FMT_FLTP;
        m_chunk->sample_rate = m_aenc->sample_rate;
        av_channel_layout_copy(&m_chunk->ch_layout, &m_aenc->ch_layout);
        m_chunk->nb_samples = m_aenc->frame_size;
        av_frame_get_buffer(m_chunk, 0);
      }
      for (int c = 0; c < m_aenc->ch_layout.nb_channels; ++c)
        memcpy(m_chunk->data[c] + sizeof(float) * m_pending, s->data[c] + sizeof(float) * at, sizeof(float) * n);
      m_pending += n;
      at += n;
      if (m_pending == m_aenc->frame_size) {
        m_chunk->pts = m_samples;
        m_samples += m_pending;
        Drain(m_aenc, m_chunk);
        av_frame_free(&m_chunk);
        m_pending = 0;
      }
    }
    av_frame_free(&s);
  }

  AVFormatContext* m_fmt = nullptr;
  AVCodecContext *m_vdec = nullptr, *m_adec = nullptr, *m_venc = nullptr, *m_aenc = nullptr;
  SwsContext *m_toRgb = nullptr, *m_fromRgb = nullptr;
  SwrContext* m_swr = nullptr;
  AVFrame *m_yuv = nullptr, *m_chunk = nullptr;
  std::vector<uint8_t> m_rgb;
  int m_v = -1, m_a = -1, m_pending = 0;
  int64_t m_samples = 0, m_bytes = 0;
  double m_fps = 0;
  bool m_ok = false;
};

void BM_ShareFile(benchmark::State& state) {
  Once();
  const int w = int(state.range(0)), h = int(state.range(1)), fps = int(state.range(2));
  const std::string path = Fixture(w, h, fps);
  if (path.empty()) {
    state.SkipWithError("no fixture");
    return;
  }
  double ours = 0, partner = 0;
  int frames = 0, rounds = 0;
  for (auto _ : state) {
    {
      Room room(w, h);
      if (!room.ready || !room.Share(path)) {
        state.SkipWithError("no share");
        return;
      }
      Pump(300);  // past the opening burst
      const int before = room.counter.frames;
      const double c0 = ProcessCpuSeconds(), t0 = NowMs();
      Pump(kSeconds * 1000);
      ours += (ProcessCpuSeconds() - c0) / ((NowMs() - t0) / 1000);
      frames += room.counter.frames - before;
    }
    Partner p(path);
    if (!p.ok()) {
      state.SkipWithError("no partner");
      return;
    }
    const double c0 = ProcessCpuSeconds();
    p.Run(kSeconds);
    partner += (ProcessCpuSeconds() - c0) / kSeconds;
    ++rounds;
  }
  state.counters["cpu_percent"] = 100 * ours / rounds;
  state.counters["partner_cpu_percent"] = 100 * partner / rounds;
  state.counters["cpu_ratio"] = partner > 0 ? ours / partner : 0;
  state.counters["media_frames_at_viewer_per_s"] = frames / (kSeconds * rounds);
}
BENCHMARK(BM_ShareFile)->Args({352, 288, 25})->Args({1280, 720, 30})->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_OpenToFirstPiece(benchmark::State& state) {
  Once();
  const std::string path = Fixture(352, 288, 25);
  double ours = 0, partner = 0;
  int rounds = 0;
  for (auto _ : state) {
    {
      Room room(352, 288);
      if (!room.ready) {
        state.SkipWithError("no room");
        return;
      }
      const double t0 = NowMs();
      if (!room.Share(path) || !room.server.WaitFor([&] { return room.FirstPiece() > 0; }, 10000)) {
        state.SkipWithError("no piece");
        return;
      }
      ours += room.FirstPiece() - t0;
    }
    const double t0 = NowMs();
    Partner p(path);
    p.Run(kSeconds, true);
    partner += NowMs() - t0;
    ++rounds;
  }
  state.counters["ours_ms"] = ours / rounds;
  state.counters["partner_ms"] = partner / rounds;
  state.counters["open_ratio"] = partner > 0 ? ours / partner : 0;
}
BENCHMARK(BM_OpenToFirstPiece)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
