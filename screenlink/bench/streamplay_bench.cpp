// What receiving a shared media stream costs, beside a partner doing the
// same work with bare libraries:
//   BM_ReceiveVideo/352x288 and /1280x720 (15 fps): one coded frame's pieces
//     rebuilt, decoded to 24-bit RGB and drawn into a window by the player's
//     own classes; partner: libavcodec decoding the same bitstream, swscale
//     to 24-bit RGB and the same drawing. cpu_percent = share of one core
//     at 15 frames a second.
//   BM_ReceiveAudio: 100 ms of 44.1 kHz stereo WMA 2 decoded by the
//     player's decoder; partner: libavcodec's wmav2. cpu_percent = share of
//     one core for ten frames a second.
//   BM_PieceLatency: a CIF frame from SendMediaData at the sender to OnFrame
//     at a viewer over loopback through the media-share double (p50/p99 in
//     ms); partner: the same bytes written and read on a loopback TCP pair.
//   BM_IdleManager: a logged-in viewer's link doing nothing for two seconds
//     of the real clock: the CPU of every thread but the benchmark's own
//     (which only sleeps) as a share of one core.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "FrmMaker.h"
#include "Log.h"
#include "MemAllocator.h"
#include "NetManager.h"
#include "ShareServerDouble.h"
#include "SideBySide.h"
#include "StreamCodec.h"
#include "StreamTestSender.h"
#include "XEFormat.h"
#include "XEStreamOutput.h"
#include "amvideo.h"
#include "objbase.h"
#include "tcpwire.h"
#include "winuser.h"

namespace {

using Bytes = std::vector<BYTE>;
using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// CPU of this process's threads other than the calling one, from the
// scheduler's nanosecond counts.
double OtherThreadsCpuSeconds() {
  const std::string own = std::to_string(gettid());
  double sum = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    if (e.path().filename() == own) continue;
    std::ifstream f(e.path() / "schedstat");
    unsigned long long ns = 0;
    if (f >> ns) sum += double(ns) / 1e9;
  }
  return sum;
}

struct Setup {
  Setup() {
    CoInitialize(nullptr);
    tcpwire_startup();
  }
};
Setup& Once() {
  static Setup s;
  return s;
}

// A moving I420 picture.
Bytes Picture(int w, int h, int n) {
  Bytes p(size_t(w) * h * 3 / 2, 128);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[size_t(y) * w + x] = BYTE(64 + ((x + 2 * y + 3 * n) % 128));
  return p;
}

// Coded frames (head and data) of a stream of w x h at 15 fps.
struct CodedVideo {
  CStreamEncoder enc;
  Bytes format;  // the header's video block: VIDEOINFOHEADER and what follows
  std::vector<Bytes> frames;
  CodedVideo(int w, int h, DWORD bitrate, int count) {
    XE_VIDEO_OPEN_PARAMS p{};
    p.wWidth = WORD(w);
    p.wHeight = WORD(h);
    p.wFps = 15;
    p.wBitCount = 12;
    p.dwCompression = AmFourCC('I', '4', '2', '0');
    p.wCodec = 2;
    p.wKeyInterval = 2;
    p.wQuality = 85;
    p.dwBitrate = bitrate;
    if (enc.OpenVideo(p) != S_OK) return;
    const WM_FORMAT_COPY f = enc.VideoFormat();
    format.assign(f.pbFormat, f.pbFormat + f.cbFormat);
    BYTE keyNum = 0, inGroup = 0;
    for (int i = 0; i < count; ++i) {
      const Bytes pic = Picture(w, h, i);
      Bytes buf(sizeof(XE_VIDEO_PACKET_HEAD) + 2 * 1048576);
      int len = int(buf.size() - sizeof(XE_VIDEO_PACKET_HEAD));
      BOOL key = FALSE;
      if (enc.EncodeVideo(pic.data(), int(pic.size()), buf.data() + sizeof(XE_VIDEO_PACKET_HEAD), &len, &key) != S_OK ||
          len <= 0)
        continue;
      key ? (++keyNum, inGroup = 0) : ++inGroup;
      XE_VIDEO_PACKET_HEAD head{BYTE(key ? XE_KIND_VIDEO_KEY : XE_KIND_VIDEO_DELTA), BYTE(3 << 2 | (key ? 1 : 0)), keyNum,
                                inGroup, DWORD(1000 + 66 * i)};
      memcpy(buf.data(), &head, sizeof head);
      buf.resize(sizeof head + size_t(len));
      frames.push_back(std::move(buf));
    }
  }
};

// The pieces of a frame as the wire carries them.
std::vector<Bytes> Cut(const Bytes& frame, BYTE no) {
  std::vector<Bytes> pieces;
  Bytes buf(32 + frame.size());
  std::copy(frame.begin(), frame.end(), buf.begin() + 32);
  XECutFrame(
      buf.data() + 32, int(frame.size()), 4000, no,
      [](void* ctx, BYTE, const BYTE* p, int n, BOOL, BOOL) {
        static_cast<std::vector<Bytes>*>(ctx)->emplace_back(p, p + n);
        return 0;
      },
      &pieces);
  return pieces;
}

// Keeps the last frame the reassembly gave.
class FrameCatcher : public CXEFrmMaker {
 public:
  FrameCatcher() : CXEFrmMaker(&m_alloc, nullptr) {}
  ~FrameCatcher() override { ResetFrame(); }
  HRESULT Open(const BYTE*, int) override { return S_OK; }
  HRESULT Close() override { return S_OK; }
  HRESULT OnFrame(INSSBuffer* f, BYTE) override {
    BYTE* p = nullptr;
    DWORD n = 0;
    f->GetBufferAndLength(&p, &n);
    last.assign(p, p + n);
    {
      std::lock_guard<std::mutex> l(mu);
      at = Clock::now();
      ++frames;
    }
    cv.notify_all();
    return S_OK;
  }
  CSampleAllocator m_alloc;
  Bytes last;
  std::mutex mu;
  std::condition_variable cv;
  Clock::time_point at;
  long frames = 0;
};

struct Partner {
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  SwsContext* sws = nullptr;
  Partner(const char* name, const BYTE* extra, int extraLen, int w, int h, int rate = 0, int channels = 0,
          int blockAlign = 0, int bitrate = 0) {
    const AVCodec* c = avcodec_find_decoder_by_name(name);
    ctx = avcodec_alloc_context3(c);
    if (extraLen > 0) {
      ctx->extradata = static_cast<uint8_t*>(av_mallocz(size_t(extraLen) + AV_INPUT_BUFFER_PADDING_SIZE));
      memcpy(ctx->extradata, extra, size_t(extraLen));
      ctx->extradata_size = extraLen;
    }
    ctx->width = w;
    ctx->height = h;
    ctx->thread_count = 1;
    if (rate) {
      ctx->sample_rate = rate;
      av_channel_layout_default(&ctx->ch_layout, channels);
      ctx->block_align = blockAlign;
      ctx->bit_rate = bitrate;
    }
    avcodec_open2(ctx, c, nullptr);
    frame = av_frame_alloc();
    pkt = av_packet_alloc();
  }
  ~Partner() {
    sws_freeContext(sws);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
  }
  // Decodes one packet; for video converts to bottom-up 24-bit RGB in out.
  void Decode(const BYTE* p, int n, Bytes* out, int w, int h) {
    av_new_packet(pkt, n);
    memcpy(pkt->data, p, size_t(n));
    avcodec_send_packet(ctx, pkt);
    av_packet_unref(pkt);
    while (avcodec_receive_frame(ctx, frame) == 0) {
      if (!w) continue;
      sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), w, h,
                                 AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
      const int stride = (w * 3 + 3) & ~3;
      uint8_t* dst[1] = {out->data() + size_t(stride) * (h - 1)};
      int dstStride[1] = {-stride};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    }
  }
};

void BM_ReceiveVideo(benchmark::State& state) {
  Once();
  const int w = int(state.range(0)), h = int(state.range(1));
  CodedVideo coded(w, h, w > 400 ? 1000000 : 256000, 60);
  if (coded.frames.size() < 30) {
    state.SkipWithError("the encoder gave too few frames");
    return;
  }
  HWND wnd = CreateWindowExA(0, "STATIC", "play", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
  // The stream header as the test sender makes it, read as the player reads it.
  Bytes header(5 + coded.format.size());
  const BYTE head[5] = {BYTE(3 << 2 | 2), 0, BYTE(coded.format.size() + 2), 12, BYTE(coded.format.size())};
  std::copy(head, head + 5, header.begin());
  std::copy(coded.format.begin(), coded.format.end(), header.begin() + 5);
  XE_HEADER_INFO info;
  CStreamDecoder dec;
  if (!XEParseStreamHeader(header.data(), int(header.size()), &info) ||
      !dec.OpenVideo({info.bVideoCodec, DWORD(info.nVideoFormatLen), info.pVideoFormat})) {
    state.SkipWithError("no decoder");
    return;
  }
  const VIDEOINFOHEADER* out = dec.VideoFormat();
  CXEVideoPlayer ours(nullptr), theirs(nullptr);
  ours.SetWindow(wnd);
  theirs.SetWindow(wnd);
  ours.Open(out, int(sizeof *out));
  theirs.Open(out, int(sizeof *out));
  Bytes picture(ours.FrameBufferSize()), partnerPicture(ours.FrameBufferSize());
  const VIDEOINFOHEADER* vih = reinterpret_cast<const VIDEOINFOHEADER*>(coded.format.data());
  const char* name = vih->bmiHeader.biCompression == AmFourCC('W', 'M', 'V', '3')   ? "wmv3"
                     : vih->bmiHeader.biCompression == AmFourCC('W', 'M', 'V', '2') ? "wmv2"
                                                                                     : "wmv1";
  Partner partner(name, coded.format.data() + sizeof(VIDEOINFOHEADER), int(coded.format.size() - sizeof(VIDEOINFOHEADER)),
                  w, h);
  std::vector<std::vector<Bytes>> pieces;
  for (size_t i = 0; i < coded.frames.size(); ++i) pieces.push_back(Cut(coded.frames[i], BYTE(i)));
  FrameCatcher maker;
  size_t i = 0, j = 0;
  double bytes = 0;
  for (const Bytes& f : coded.frames) bytes += double(f.size());
  SideBySide(
      state,
      [&] {
        for (const Bytes& p : pieces[i]) maker.OnPacket(p.data(), int(p.size()));
        XE_VIDEO_FRAME vf;
        if (XEReadVideoFrame(maker.last.data(), int(maker.last.size()), &vf)) {
          int n = int(picture.size());
          if (dec.DecodeVideo(vf.pData, vf.nData, picture.data(), &n)) ours.Draw(picture.data());
        }
        i = (i + 1) % pieces.size();
      },
      [&] {
        const Bytes& f = coded.frames[j];
        partner.Decode(f.data() + sizeof(XE_VIDEO_PACKET_HEAD), int(f.size() - sizeof(XE_VIDEO_PACKET_HEAD)),
                       &partnerPicture, w, h);
        theirs.Draw(partnerPicture.data());
        j = (j + 1) % coded.frames.size();
      });
  state.counters["cpu_percent"] = state.counters["ours_us"] * 15 / 1e4;
  state.counters["partner_cpu_percent"] = state.counters["partner_us"] * 15 / 1e4;
  state.counters["kbit_per_s"] = bytes * 8 / double(coded.frames.size()) * 15 / 1000;
  DestroyWindow(wnd);
}
BENCHMARK(BM_ReceiveVideo)->Args({352, 288})->Args({1280, 720})->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_ReceiveAudio(benchmark::State& state) {
  Once();
  CLog log(0, 0, nullptr, FALSE);
  sharedouble::StreamTestSender sender(&log, 3);
  if (!sender.Open(true, false)) {
    state.SkipWithError("no audio encoder");
    return;
  }
  std::vector<Bytes> frames;
  for (int i = 0; i < 50; ++i) {
    Bytes f = sender.AudioFrame(int64_t(i) * 4410, 100, DWORD(1000 + 100 * i));
    if (!f.empty()) frames.push_back(std::move(f));
  }
  const Bytes header = sender.Header();
  XE_HEADER_INFO info;
  if (frames.empty() || !XEParseStreamHeader(header.data(), int(header.size()), &info)) {
    state.SkipWithError("no audio frames");
    return;
  }
  CStreamDecoder dec;
  dec.OpenAudio({info.bAudioCodec, DWORD(info.nAudioFormatLen), reinterpret_cast<const BYTE*>(info.pWfx)});
  WAVEFORMATEX wfx;
  memcpy(&wfx, info.pWfx, sizeof wfx);
  Partner partner("wmav2", reinterpret_cast<const BYTE*>(info.pWfx) + 18, wfx.cbSize, 0, 0, int(wfx.nSamplesPerSec),
                  wfx.nChannels, wfx.nBlockAlign, int(wfx.nAvgBytesPerSec * 8));
  Bytes pcm(1048576), none;
  size_t i = 0, j = 0;
  SideBySide(
      state,
      [&] {
        XE_AUDIO_FRAME af;
        if (XEReadAudioFrame(frames[i].data(), int(frames[i].size()), &af)) {
          int n = int(pcm.size());
          dec.DecodeAudio(af.pData, af.nData, pcm.data(), &n);
        }
        i = (i + 1) % frames.size();
      },
      [&] {
        const Bytes& f = frames[j];
        partner.Decode(f.data() + sizeof(XE_AUDIO_PACKET_HEAD), int(f.size() - sizeof(XE_AUDIO_PACKET_HEAD)), &none, 0, 0);
        j = (j + 1) % frames.size();
      });
  state.counters["cpu_percent"] = state.counters["ours_us"] * 10 / 1e4;
  state.counters["partner_cpu_percent"] = state.counters["partner_us"] * 10 / 1e4;
}
BENCHMARK(BM_ReceiveAudio)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

void BM_PieceLatency(benchmark::State& state) {
  Once();
  CLog log(0, 0, nullptr, FALSE);
  sharedouble::ShareServerDouble server;
  const uint16_t port = server.Start();
  sharedouble::StreamTestSender sender(&log, 3);
  FrameCatcher catcher;
  CNetManager viewer(&log, nullptr, &catcher, nullptr);
  if (!port || !sender.Open(false, true) || !sender.Net().Connect("127.0.0.1", port)) {
    state.SkipWithError("no sender");
    return;
  }
  sender.Net().SetLogin(1, 11);
  viewer.Connect("127.0.0.1", port);
  viewer.SetLogin(2, 22);
  if (!server.WaitFor([&] { return sender.Net().IsLoggedIn() && viewer.IsLoggedIn(); })) {
    state.SkipWithError("no login");
    return;
  }
  sender.SendHeader();
  viewer.ReqStartRecMediaData(1, 1, 11);
  if (!server.WaitFor([&] { return sender.Net().IsStartSend() != FALSE; })) {
    state.SkipWithError("no start");
    return;
  }
  std::vector<Bytes> frames;
  for (int i = 0; i < 30; ++i) frames.push_back(sender.VideoFrame(i, DWORD(1000 + 66 * i)));
  // The partner: the same message bytes over a loopback TCP pair.
  int lsn = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t al = sizeof a;
  bind(lsn, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(lsn, 1);
  getsockname(lsn, reinterpret_cast<sockaddr*>(&a), &al);
  int wr = socket(AF_INET, SOCK_STREAM, 0);
  connect(wr, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int rd = accept(lsn, nullptr, nullptr);
  int one = 1;
  setsockopt(wr, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::vector<double> ours, theirs;
  size_t i = 0;
  BYTE no = 0;
  Bytes rbuf(1 << 20);
  for (auto _ : state) {
    const Bytes& f = frames[i];
    i = (i + 1) % frames.size();
    Bytes buf(32 + f.size());
    std::copy(f.begin(), f.end(), buf.begin() + 32);
    long before;
    {
      std::lock_guard<std::mutex> l(catcher.mu);
      before = catcher.frames;
    }
    const auto t0 = Clock::now();
    XECutFrame(
        buf.data() + 32, int(f.size()), 4000, no++,
        [](void* ctx, BYTE kind, const BYTE* p, int n, BOOL first, BOOL last) {
          return static_cast<sharedouble::StreamTestSender*>(ctx)->Net().SendMediaData(kind, 3, p, n, first, last) ? 0
                                                                                                                     : 1;
        },
        &sender);
    std::unique_lock<std::mutex> l(catcher.mu);
    if (!catcher.cv.wait_for(l, std::chrono::seconds(5), [&] { return catcher.frames > before; })) {
      state.SkipWithError("a frame did not arrive");
      break;
    }
    ours.push_back(std::chrono::duration<double, std::milli>(catcher.at - t0).count());
    l.unlock();
    const auto p0 = Clock::now();
    size_t sent = 0, got = 0;
    while (sent < f.size()) sent += size_t(std::max<ssize_t>(0, write(wr, f.data() + sent, f.size() - sent)));
    while (got < f.size()) got += size_t(std::max<ssize_t>(0, read(rd, rbuf.data(), f.size() - got)));
    theirs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - p0).count());
  }
  state.counters["p50_ms"] = Percentile(ours, 0.5);
  state.counters["p99_ms"] = Percentile(ours, 0.99);
  state.counters["partner_p50_ms"] = Percentile(theirs, 0.5);
  state.counters["partner_p99_ms"] = Percentile(theirs, 0.99);
  close(rd);
  close(wr);
  close(lsn);
  viewer.Disconnect();
  sender.Net().Disconnect();
  server.Stop();
}
BENCHMARK(BM_PieceLatency)->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_IdleManager(benchmark::State& state) {
  Once();
  CLog log(0, 0, nullptr, FALSE);
  sharedouble::ShareServerDouble server;
  const uint16_t port = server.Start();
  FrameCatcher catcher;
  CNetManager viewer(&log, nullptr, &catcher, nullptr);
  viewer.Connect("127.0.0.1", port);
  viewer.SetLogin(2, 22);
  if (!server.WaitFor([&] { return viewer.IsLoggedIn() != FALSE; })) {
    state.SkipWithError("no login");
    return;
  }
  // What the login and the benchmarks before left settles first.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  double cpu = 0, link = 0, wall = 0;
  for (auto _ : state) {
    const double c0 = ProcessCpuSeconds(), link0 = OtherThreadsCpuSeconds();
    const auto t0 = Clock::now();
    // The benchmark's own thread only sleeps, and its time is left out: on
    // this kind of virtual machine even a two-second sleep is charged about
    // half a millisecond. What is counted is the link's threads.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    link += OtherThreadsCpuSeconds() - link0;
    cpu += ProcessCpuSeconds() - c0;
    wall += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  state.counters["cpu_percent"] = wall > 0 ? link / wall * 100 : 0;
  state.counters["process_cpu_percent"] = wall > 0 ? cpu / wall * 100 : 0;
  viewer.Disconnect();
  server.Stop();
}
BENCHMARK(BM_IdleManager)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
