// What sharing a media file costs, beside a partner doing the same work
// with bare libraries:
//   BM_ShareFile/352/288/25 and /1280/720/30: the sharer on the real clock
//     for three seconds of a file the fixture writer made (MPEG-4 and stereo
//     PCM in AVI; the large one H.264 and PCM in Matroska when libavcodec here
//     can write H.264): the file source, local playback into a window and onto a
//     speaker (SDL's silent device), the WMV and WMA coders and the sender, to the media-share
//     double and a viewer's link in this process. cpu_percent = this
//     process's CPU as a share of one core; sharer_cpu_percent leaves out the
//     threads of the double and of the viewer's link, which stand for the
//     server and the other client. Partner: what a program built
//     on the bare libraries does for the same three seconds, on the real
//     clock as a player is: libavformat and libavcodec decode the file, each
//     picture at its time; every picture is converted to 24-bit RGB and
//     shown (converted to the 32-bit pixels of a window's size), the sound
//     is played through SDL on the same silent device (SDL_QueueAudio, the
//     same device buffer); the pictures the sharer sends (15 a second) are
//     converted back and coded with libavcodec's wmv2 at the same bit rate,
//     the sound with wmav2, and the coded pieces go through two loopback TCP
//     connections, as to a server that passes them on to a viewer.
//     partner_cpu_percent = the process's CPU over its run;
//     partner_sharer_cpu_percent leaves out its relay and viewer threads.
//     cpu_ratio = ours / partner, sharer_cpu_ratio the same for the sharers. (Before, the partner only decoded and
//     coded as fast as it could: no showing, no sound out, no pacing, no network.)
//   BM_OpenToFirstPiece: from StreamOpen, with a viewer already waiting, to
//     the first media piece at the double (ms); partner: opening the file
//     with libavformat, decoding its first picture, converting it and
//     coding it with wmv2. open_ratio = ours / partner.
// Each prints load_avg_1m, the machine's load as its run ended: the ratios
// of a loaded machine are not those of a quiet one.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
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

// The threads of this process.
std::vector<int> Tids() {
  std::vector<int> out;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(atoi(e->d_name));
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}
std::vector<int> Since(const std::vector<int>& before) {
  std::vector<int> out;
  for (int t : Tids())
    if (!std::binary_search(before.begin(), before.end(), t)) out.push_back(t);
  return out;
}
// CPU time the given threads of this process have had, in seconds.
double ThreadsCpuSeconds(const std::vector<int>& tids) {
  double s = 0;
  for (int t : tids) {
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", t);
    if (FILE* f = fopen(path, "r")) {
      unsigned long long ns = 0;
      if (fscanf(f, "%llu", &ns) == 1) s += double(ns) / 1e9;
      fclose(f);
    }
  }
  return s;
}

// The machine's load over the last minute, printed beside the figures.
double LoadAverage() {
  double l = -1;
  if (FILE* f = fopen("/proc/loadavg", "r")) {
    if (fscanf(f, "%lf", &l) != 1) l = -1;
    fclose(f);
  }
  return l;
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
  std::vector<int> others;  // the double's threads and the viewer's

  Room(int w, int h) {
    const double before = NowMs();
    std::vector<int> tids = Tids();
    port = server.Start();
    t0 = (before + NowMs()) / 2;
    others = Since(tids);
    wnd = CreateWindowExA(0, "STATIC", "sharer", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
    if (!port || !wnd || !sharer.Init(nullptr) || !sharer.Connect("127.0.0.1", port, 1, 11)) return;
    tids = Tids();
    viewer.Connect("127.0.0.1", port);
    for (int t : Since(tids)) others.push_back(t);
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

// A loopback TCP connection: the two ends.
bool TcpPair(int* a, int* b) {
  const int l = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof sa;
  if (l < 0 || bind(l, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0 || listen(l, 1) < 0 ||
      getsockname(l, reinterpret_cast<sockaddr*>(&sa), &n) < 0) {
    if (l >= 0) close(l);
    return false;
  }
  *a = socket(AF_INET, SOCK_STREAM, 0);
  const bool ok = *a >= 0 && connect(*a, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && (*b = accept(l, nullptr, nullptr)) >= 0;
  close(l);
  return ok;
}

// The partner's network: what it writes goes to a relay thread, which
// passes it on to a viewer thread that reads and drops it.
class Relay {
 public:
  Relay() {
    m_ok = TcpPair(&m_in, &m_relayIn) && TcpPair(&m_relayOut, &m_view);
    if (!m_ok) return;
    m_relay = std::thread([this] {
      m_relayTid = int(syscall(SYS_gettid));
      std::vector<char> b(65536);
      for (ssize_t n; (n = read(m_relayIn, b.data(), b.size())) > 0;)
        if (write(m_relayOut, b.data(), size_t(n)) != n) break;
      shutdown(m_relayOut, SHUT_WR);
    });
    m_viewer = std::thread([this] {
      m_viewerTid = int(syscall(SYS_gettid));
      std::vector<char> b(65536);
      while (read(m_view, b.data(), b.size()) > 0) {
      }
    });
  }
  ~Relay() {
    if (m_in >= 0) shutdown(m_in, SHUT_WR);
    if (m_relay.joinable()) m_relay.join();
    if (m_viewer.joinable()) m_viewer.join();
    for (int fd : {m_in, m_relayIn, m_relayOut, m_view})
      if (fd >= 0) close(fd);
  }
  void Send(const uint8_t* p, int n) {
    if (m_ok && write(m_in, p, size_t(n)) != n) m_ok = false;
  }
  // The relay's and the viewer's threads, once both have started.
  std::vector<int> Threads() const {
    while (m_ok && (!m_relayTid || !m_viewerTid)) std::this_thread::yield();
    return {m_relayTid, m_viewerTid};
  }

 private:
  int m_in = -1, m_relayIn = -1, m_relayOut = -1, m_view = -1;
  bool m_ok = false;
  std::atomic<int> m_relayTid{0}, m_viewerTid{0};
  std::thread m_relay, m_viewer;
};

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
    if (m_adec) {
      // Played on the same silent device, with the device buffer the
      // platform's waveOut takes (a power of two up to 10 ms).
      SDL_AudioSpec want{}, have{};
      want.freq = m_adec->sample_rate;
      want.format = AUDIO_S16SYS;
      want.channels = Uint8(m_adec->ch_layout.nb_channels);
      Uint16 frames = 1;
      while (frames * 2 <= want.freq / 100) frames = Uint16(frames * 2);
      want.samples = frames;
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
      m_sdlInit = true;
      m_out = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      if (!m_out) return;
      SDL_PauseAudioDevice(m_out, 0);
      swr_alloc_set_opts2(&m_toPcm, &m_adec->ch_layout, AV_SAMPLE_FMT_S16, m_adec->sample_rate, &m_adec->ch_layout,
                          m_adec->sample_fmt, m_adec->sample_rate, 0, nullptr);
      if (!m_toPcm || swr_init(m_toPcm) < 0) return;
    }
    m_toScreen = sws_getContext(w, h, AV_PIX_FMT_BGR24, w, h, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    m_screen.resize(size_t(w) * h * 4);
    m_toRgb = sws_getContext(w, h, m_vdec->pix_fmt, w, h, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    m_fromRgb = sws_getContext(w, h, AV_PIX_FMT_BGR24, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    m_rgb.resize(size_t(w) * h * 3);
    m_yuv = av_frame_alloc();
    m_yuv->format = AV_PIX_FMT_YUV420P;
    m_yuv->width = w;
    m_yuv->height = h;
    av_frame_get_buffer(m_yuv, 0);
    m_fps = av_q2d(m_fmt->streams[m_v]->avg_frame_rate);
    m_ok = m_toRgb && m_fromRgb && m_toScreen && m_fps > 0;
  }
  ~Partner() {
    if (m_out) SDL_CloseAudioDevice(m_out);
    if (m_sdlInit) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    swr_free(&m_toPcm);
    sws_freeContext(m_toScreen);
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
  std::vector<int> NetThreads() const { return m_net.Threads(); }
  // Works through `seconds` of the file, or up to its first coded picture;
  // played (each picture at its time, shown, the sound played) unless only
  // the first picture is asked for.
  void Run(double seconds, bool firstPictureOnly = false) {
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    int pictures = 0, sent = 0;
    const int64_t frameCount = int64_t(seconds * m_fps);
    const bool play = !firstPictureOnly;
    const double start = NowMs();
    bool done = false;
    while (!done && av_read_frame(m_fmt, pkt) >= 0) {
      if (pkt->stream_index == m_v && avcodec_send_packet(m_vdec, pkt) >= 0) {
        while (!done && avcodec_receive_frame(m_vdec, f) >= 0) {
          uint8_t* dst[1] = {m_rgb.data()};
          int stride[1] = {3 * m_vdec->width};
          sws_scale(m_toRgb, f->data, f->linesize, 0, m_vdec->height, dst, stride);
          if (play) {
            const double due = start + pictures * 1000.0 / m_fps;
            const double now = NowMs();
            if (due > now) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(due - now));
            const uint8_t* src[1] = {m_rgb.data()};
            uint8_t* scr[1] = {m_screen.data()};
            int scrStride[1] = {4 * m_vdec->width};
            sws_scale(m_toScreen, src, stride, 0, m_vdec->height, scr, scrStride);
          }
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
        while (avcodec_receive_frame(m_adec, f) >= 0) {
          if (play) PlaySound(f);
          CodeSound(f);
        }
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
      m_net.Send(out->data, out->size);
      av_packet_unref(out);
    }
    av_packet_free(&out);
  }
  void PlaySound(const AVFrame* f) {
    if (!m_out || !m_toPcm) return;
    const int ch = m_adec->ch_layout.nb_channels;
    m_pcm.resize(size_t(swr_get_out_samples(m_toPcm, f->nb_samples)) * ch * 2);
    uint8_t* o = m_pcm.data();
    const int n = swr_convert(m_toPcm, &o, int(m_pcm.size() / (2 * ch)), const_cast<const uint8_t**>(f->extended_data),
                              f->nb_samples);
    if (n > 0) SDL_QueueAudio(m_out, m_pcm.data(), Uint32(n * ch * 2));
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
  SwsContext *m_toRgb = nullptr, *m_fromRgb = nullptr, *m_toScreen = nullptr;
  SwrContext *m_swr = nullptr, *m_toPcm = nullptr;
  SDL_AudioDeviceID m_out = 0;
  bool m_sdlInit = false;
  std::vector<uint8_t> m_screen, m_pcm;
  Relay m_net;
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
  double ours = 0, partner = 0, oursSharer = 0, partnerSharer = 0;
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
      const double o0 = ThreadsCpuSeconds(room.others), c0 = ProcessCpuSeconds(), t0 = NowMs();
      Pump(kSeconds * 1000);
      const double c = ProcessCpuSeconds() - c0, o = ThreadsCpuSeconds(room.others) - o0, s = (NowMs() - t0) / 1000;
      ours += c / s;
      oursSharer += (c - o) / s;
      frames += room.counter.frames - before;
    }
    Partner p(path);
    if (!p.ok()) {
      state.SkipWithError("no partner");
      return;
    }
    const std::vector<int> net = p.NetThreads();
    const double o0 = ThreadsCpuSeconds(net), c0 = ProcessCpuSeconds(), t0 = NowMs();
    p.Run(kSeconds);
    const double c = ProcessCpuSeconds() - c0, o = ThreadsCpuSeconds(net) - o0, s = (NowMs() - t0) / 1000;
    partner += c / s;
    partnerSharer += (c - o) / s;
    ++rounds;
  }
  state.counters["cpu_percent"] = 100 * ours / rounds;
  state.counters["partner_cpu_percent"] = 100 * partner / rounds;
  state.counters["cpu_ratio"] = partner > 0 ? ours / partner : 0;
  state.counters["sharer_cpu_percent"] = 100 * oursSharer / rounds;
  state.counters["partner_sharer_cpu_percent"] = 100 * partnerSharer / rounds;
  state.counters["sharer_cpu_ratio"] = partnerSharer > 0 ? oursSharer / partnerSharer : 0;
  state.counters["media_frames_at_viewer_per_s"] = frames / (kSeconds * rounds);
  state.counters["load_avg_1m"] = LoadAverage();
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
  state.counters["load_avg_1m"] = LoadAverage();
}
BENCHMARK(BM_OpenToFirstPiece)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
