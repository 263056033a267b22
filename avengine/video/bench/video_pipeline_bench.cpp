// Pipeline figures beside what a caller would write with the libraries
// directly (bare xvidcore, libswscale to 32 bits, StretchDIBits):
//  - one decode entry: decode, convert, overlays and draw of 640x480 MPEG-4
//    (share of one core at 20 frames a second);
//  - 17 decode entries of CIF drawing into one 704x576 and sixteen 176x144
//    windows (decode, convert, draw), beside libavcodec decoding the same 17
//    streams and doing nothing else (the physical aim: at most 1.3 times its
//    CPU), and beside the plain receiver; shares of one core at 25 frames a
//    second, bare xvidcore's decode for reference, and the machine's load;
//  - the encode thread's work for a 640x480 camera at 30 fps coding 15 fps
//    with one preview;
//  - real time from a finished camera frame to its picture in a receiving
//    entry's frame sink.
// Counters as tests/bench/SideBySide.h reports them (ours_us, partner_us,
// speed_ratio = partner / ours), and core shares.
#include <benchmark/benchmark.h>
#include <xvid.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "MachineLoad.h"
#include "SideBySide.h"
#include "../tests/VideoTestPattern.h"
#include "CodecModules.h"
#include "EncodeRateControl.h"
#include "RenderList.h"
#include "VideoCapEncDS.h"
#include "VideoCodecFactory.h"
#include "VideoEngine.h"
#include "VideoRenderDec.h"
#include "objbase.h"
#include "platform_test.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace {

struct Engine {
  Engine() {
    PlatformTest_UseHeadlessDisplay();
    DEvidevVInitialize();
    xvid_gbl_init_t g{};
    g.version = XVID_VERSION;
    xvid_global(nullptr, XVID_GBL_INIT, &g, nullptr);
  }
};
Engine& TheEngine() {
  static Engine e;
  return e;
}

HWND Window(int x, int y, int w, int h) {
  TheEngine();
  static bool once = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VelPipelineBench";
    return RegisterClassA(&wc) != 0;
  }();
  (void)once;
  HWND hwnd = CreateWindowExA(0, "VelPipelineBench", "", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  PlatformTest_RunUntilIdle();
  return hwnd;
}

BITMAPINFOHEADER Format(int w, int h, const char* fourcc, int bits) {
  BITMAPINFOHEADER b = VideoFormat(w, h, VideoFourCC({fourcc[0], fourcc[1], fourcc[2], fourcc[3], 0}), bits);
  b.biSizeImage = w * h * bits / 8;
  return b;
}

// A coded stream of n frames with frame headers (key frame first).
std::vector<std::vector<BYTE>> Coded(int w, int h, int n, int keyInterval) {
  TheEngine();
  BITMAPINFOHEADER in = Format(w, h, "I420", 12);
  VIDEO_CODE_PARAM p{1, 25, keyInterval, 80, 80, 768000, 1};
  CVideoEncoder* enc = CreateVideoEncoder(2, &in, &p);
  std::vector<std::vector<BYTE>> out;
  std::vector<BYTE> buf(w * h * 2);
  BYTE keySeq = 0, seq = 0;
  for (int i = 0; i < n && enc; ++i) {
    std::vector<uint8_t> pic = PatternI420(w, h, i);
    VIDEO_CODE_FRAME f;
    f.pIn = pic.data();
    f.unInLen = (UINT32)pic.size();
    f.pOut = buf.data();
    f.unOutCap = (UINT32)buf.size();
    RunVideoCodec(enc, &f);
    if (f.bKeyFrame) ++keySeq, seq = 0;
    BYTE flags = BYTE(0x80 | (f.bKeyFrame ? 0x40 : 0) | 2 << 3 | VideoCodeOfSize(w, h));
    std::vector<BYTE> fr = {keySeq, seq++, flags};
    fr.insert(fr.end(), buf.begin(), buf.begin() + f.unOutLen);
    out.push_back(std::move(fr));
  }
  DestroyVideoCodec(&enc);
  return out;
}

// The plain receiver: bare xvidcore into I420, libswscale to bottom-up
// 32 bits, StretchDIBits.
struct PlainReceiver {
  void* dec = nullptr;
  SwsContext* sws;
  int w, h;
  std::vector<BYTE> i420, rgb;
  BITMAPINFOHEADER bih{};
  PlainReceiver(int w_, int h_) : w(w_), h(h_), i420(w_ * h_ * 3 / 2), rgb((size_t)w_ * h_ * 4) {
    xvid_dec_create_t c{};
    c.version = XVID_VERSION;
    c.width = w;
    c.height = h;
    xvid_decore(nullptr, XVID_DEC_CREATE, &c, nullptr);
    dec = c.handle;
    sws = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    bih = Format(w, h, "\0\0\0\0", 32);
    bih.biCompression = BI_RGB;
  }
  ~PlainReceiver() {
    xvid_decore(dec, XVID_DEC_DESTROY, nullptr, nullptr);
    sws_freeContext(sws);
  }
  void Show(HWND hwnd, const std::vector<BYTE>& frame, const RECT& dst) {
    std::vector<uint8_t> coded(frame.begin() + 3, frame.end());
    BareXvidDecode(dec, coded, i420.data(), w, 0);
    const uint8_t* s[3] = {i420.data(), i420.data() + w * h, i420.data() + w * h * 5 / 4};
    int ss[3] = {w, w / 2, w / 2};
    uint8_t* d[1] = {rgb.data() + (size_t)(h - 1) * w * 4};
    int ds[1] = {-w * 4};
    sws_scale(sws, s, ss, 0, h, d, ds);
    HDC dc = GetDC(hwnd);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, 0, 0, w, h, rgb.data(),
                  (const BITMAPINFO*)&bih, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(hwnd, dc);
  }
};

// Feeds frames in order, starting over at the key frame.
struct Feeder {
  const std::vector<std::vector<BYTE>>& frames;
  size_t next = 0;
  const std::vector<BYTE>& Next() {
    const auto& f = frames[next];
    next = (next + 1) % frames.size();
    return f;
  }
};

void BM_DecodeEntry640x480(benchmark::State& state) {
  const int w = 640, h = 480;
  static HWND hwnd = Window(0, 0, w, h);
  static auto frames = Coded(w, h, 100, 100);
  CVideoRenderDec dec;
  dec.Start(hwnd);
  dec.SetDrawText((char*)"Velmora\nCamera 1");
  dec.AddPicture(nullptr, 0, 0);
  RECT pos{0, 0, w, h};
  dec.SetRenderPos(&pos);
  PlainReceiver plain(w, h);
  Feeder ours{frames}, theirs{frames};
  SideBySide(
      state,
      [&] {
        const auto& f = ours.Next();
        dec.RealDraw(f.data(), (unsigned)f.size());
      },
      [&] { plain.Show(hwnd, theirs.Next(), pos); });
  state.counters["core_at_20fps"] = state.counters["ours_us"] * 20 / 1e6;
  dec.Stop();
}
BENCHMARK(BM_DecodeEntry640x480)->Unit(benchmark::kMillisecond);

// libavcodec decoding one stream of the engine's MPEG-4 into its own
// pictures, one thread, nothing drawn.
struct DecodeAlone {
  AVCodecContext* ctx = nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int pictures = 0;
  DecodeAlone() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (ctx) ctx->thread_count = 1;
    if (ctx && avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
  }
  ~DecodeAlone() {
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
  }
  // A frame as the entries get it: frame header, orientation byte, stream.
  void Decode(const std::vector<BYTE>& f) {
    if (!ctx || f.size() <= 4) return;
    pkt->data = const_cast<BYTE*>(f.data()) + 4;
    pkt->size = int(f.size() - 4);
    if (avcodec_send_packet(ctx, pkt) < 0) return;
    while (avcodec_receive_frame(ctx, frame) == 0) ++pictures;
  }
};

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void BM_SeventeenEntries(benchmark::State& state) {
  const int w = 352, h = 288;
  static std::vector<HWND> windows = [] {
    std::vector<HWND> v{Window(0, 0, 704, 576)};
    for (int i = 0; i < 16; ++i) v.push_back(Window(704 + (i % 3) * 180, (i / 3) * 150, 176, 144));
    return v;
  }();
  static auto frames = Coded(w, h, 100, 100);
  std::vector<std::unique_ptr<CVideoRenderDec>> decs;
  std::vector<std::unique_ptr<PlainReceiver>> plains;
  std::vector<std::unique_ptr<DecodeAlone>> alone;
  std::vector<RECT> rects;
  for (size_t i = 0; i < windows.size(); ++i) {
    decs.emplace_back(new CVideoRenderDec);
    decs.back()->Start(windows[i]);
    rects.push_back(i ? RECT{0, 0, 176, 144} : RECT{0, 0, 704, 576});
    decs.back()->SetRenderPos(&rects.back());
    plains.emplace_back(new PlainReceiver(w, h));
    alone.emplace_back(new DecodeAlone);
  }
  // Warm-up outside the timing: every decoder and window has drawn each of
  // the frames once (first-frame allocations, caches, the windows' surfaces).
  for (const auto& f : frames) {
    for (auto& d : decs) d->RealDraw(f.data(), (unsigned)f.size());
    for (size_t i = 0; i < plains.size(); ++i) plains[i]->Show(windows[i], f, rects[i]);
    for (auto& a : alone) a->Decode(f);
  }
  if (alone[0]->pictures == 0) {
    state.SkipWithError("libavcodec decodes no picture of the stream");
    return;
  }
  // Each side's share is the process's CPU time while it runs (decoders may
  // work on threads of their own, which the wall time of a loaded machine
  // hides); the three take turns within every round.
  size_t next = 0;
  double xvidMs = 0, mainMs = 0, oursCpuMs = 0, aloneCpuMs = 0, plainCpuMs = 0, oursWallMs = 0;
  for (auto _ : state) {
    const auto& f = frames[next];
    next = (next + 1) % frames.size();
    double c0 = ProcessCpuMs();
    auto t0 = std::chrono::steady_clock::now();
    decs[0]->RealDraw(f.data(), (unsigned)f.size());
    auto t1 = std::chrono::steady_clock::now();
    for (size_t i = 1; i < decs.size(); ++i) decs[i]->RealDraw(f.data(), (unsigned)f.size());
    auto t2 = std::chrono::steady_clock::now();
    double c1 = ProcessCpuMs();
    for (auto& a : alone) a->Decode(f);
    double c2 = ProcessCpuMs();
    for (size_t i = 0; i < plains.size(); ++i) plains[i]->Show(windows[i], f, rects[i]);
    double c3 = ProcessCpuMs();
    for (size_t i = 0; i < plains.size(); ++i) {
      std::vector<uint8_t> coded(f.begin() + 3, f.end());
      BareXvidDecode(plains[i]->dec, coded, plains[i]->i420.data(), w, 0);
    }
    xvidMs += ProcessCpuMs() - c3;  // bare xvidcore, the plain receiver's decoder, for reference
    mainMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    oursWallMs += std::chrono::duration<double, std::milli>(t2 - t0).count();
    oursCpuMs += c1 - c0;
    aloneCpuMs += c2 - c1;
    plainCpuMs += c3 - c2;
  }
  const double n = double(state.iterations());
  state.counters["main_entry_ms"] = mainMs / n;
  state.counters["ours_wall_ms"] = oursWallMs / n;
  state.counters["ours_cpu_ms"] = oursCpuMs / n;
  state.counters["decode_alone_cpu_ms"] = aloneCpuMs / n;
  state.counters["plain_cpu_ms"] = plainCpuMs / n;
  state.counters["xvid_decode_cpu_ms"] = xvidMs / n;
  // Shares of one core at 25 frames a second; the ratios are ours / partner
  // (above 1: ours costs more).
  state.counters["ours_core_at_25fps"] = oursCpuMs / n * 25 / 1e3;
  state.counters["decode_alone_core_at_25fps"] = aloneCpuMs / n * 25 / 1e3;
  state.counters["ratio_to_decode_alone"] = aloneCpuMs > 0 ? oursCpuMs / aloneCpuMs : 0;
  state.counters["ratio_to_plain"] = plainCpuMs > 0 ? oursCpuMs / plainCpuMs : 0;
  ReportLoad(state);
  for (auto& d : decs) d->Stop();
}
// A round draws one frame into all 17 windows: 100 rounds, five times, so
// that the figure is not one frame's.
BENCHMARK(BM_SeventeenEntries)->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(5);

// The plain sender: libswscale YUY2 to 32 bits and StretchDIBits for the
// preview, libswscale to I420 and bare xvidcore for every second frame.
struct PlainSender {
  void* enc = nullptr;
  SwsContext* toRgb;
  SwsContext* toI420;
  int w, h;
  std::vector<BYTE> rgb, i420, out;
  BITMAPINFOHEADER bih{};
  PlainSender(int w_, int h_) : w(w_), h(h_), rgb((size_t)w_ * h_ * 4), i420(w_ * h_ * 3 / 2), out(w_ * h_ * 2) {
    xvid_enc_create_t c{};
    c.version = XVID_VERSION;
    c.width = w;
    c.height = h;
    c.fincr = 1;
    c.fbase = 15;
    c.max_key_interval = 15;
    xvid_enc_plugin_t plugin[1];
    xvid_plugin_single_t single{};
    single.version = XVID_VERSION;
    single.bitrate = 768000;
    plugin[0].func = xvid_plugin_single;
    plugin[0].param = &single;
    c.plugins = plugin;
    c.num_plugins = 1;
    xvid_encore(nullptr, XVID_ENC_CREATE, &c, nullptr);
    enc = c.handle;
    toRgb = sws_getContext(w, h, AV_PIX_FMT_YUYV422, w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    toI420 = sws_getContext(w, h, AV_PIX_FMT_YUYV422, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    bih = Format(w, h, "\0\0\0\0", 32);
    bih.biCompression = BI_RGB;
  }
  ~PlainSender() {
    xvid_encore(enc, XVID_ENC_DESTROY, nullptr, nullptr);
    sws_freeContext(toRgb);
    sws_freeContext(toI420);
  }
  void Frame(HWND hwnd, const BYTE* yuy2, bool code) {
    const uint8_t* s[1] = {yuy2};
    int ss[1] = {w * 2};
    uint8_t* d[1] = {rgb.data() + (size_t)(h - 1) * w * 4};
    int ds[1] = {-w * 4};
    sws_scale(toRgb, s, ss, 0, h, d, ds);
    HDC dc = GetDC(hwnd);
    StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, rgb.data(), (const BITMAPINFO*)&bih, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(hwnd, dc);
    if (code) Encode(yuy2);
  }
  // Codes one YUY2 frame; the length written to out.
  int Encode(const BYTE* yuy2) {
    const uint8_t* s[1] = {yuy2};
    int ss[1] = {w * 2};
    uint8_t* p[3] = {i420.data(), i420.data() + w * h, i420.data() + w * h * 5 / 4};
    int ps[3] = {w, w / 2, w / 2};
    sws_scale(toI420, s, ss, 0, h, p, ps);
    xvid_enc_frame_t f{};
    f.version = XVID_VERSION;
    f.bitstream = out.data();
    f.length = (int)out.size();
    f.input.csp = XVID_CSP_I420;
    f.input.plane[0] = i420.data();
    f.input.stride[0] = w;
    f.type = XVID_TYPE_AUTO;
    f.quant = 0;
    return xvid_encore(enc, XVID_ENC_ENCODE, &f, nullptr);
  }
};

void BM_EncodeThread640x480(benchmark::State& state) {
  const int w = 640, h = 480;
  static HWND hwnd = Window(0, 0, w, h);
  BITMAPINFOHEADER yuy2 = Format(w, h, "YUY2", 16);
  std::vector<std::vector<BYTE>> camera;
  for (int i = 0; i < 30; ++i) {
    auto pic = ConvertI420(PatternI420(w, h, i), w, h, "YUY2");
    camera.emplace_back(pic.begin(), pic.end());
  }
  CRenderList previews;
  previews.SetFormat(&yuy2);
  int id = previews.Add(hwnd);
  RECT pos{0, 0, w, h};
  previews.SetPos(id, &pos);
  VIDEO_CODE_PARAM p{1, 15, 15, 80, 80, 768000, 1};
  CVideoEncoder* enc = CreateVideoEncoder(2, &yuy2, &p);
  std::vector<BYTE> out(2097152);
  CVideoPacing pacing;
  pacing.inputRate = 30;
  pacing.Restart(15);
  pacing.windowStart = GetTickCount();
  PlainSender plain(w, h);
  size_t n = 0, m = 0;
  std::vector<BYTE> work;
  SideBySide(
      state,
      [&] {
        work = camera[n++ % camera.size()];
        VIDEODeinterlaceBlend(work.data(), w, h, 16);
        previews.DrawAll(work.data(), (int)work.size());
        if (!pacing.Next(GetTickCount())) return;
        VIDEO_CODE_FRAME f;
        f.pIn = work.data();
        f.unInLen = (UINT32)work.size();
        f.pOut = out.data() + 67;
        f.unOutCap = (UINT32)out.size() - 67;
        RunVideoCodec(enc, &f);
      },
      [&] {
        const auto& f = camera[m % camera.size()];
        plain.Frame(hwnd, f.data(), (m++ % 2) == 1);
      });
  DestroyVideoCodec(&enc);
}
BENCHMARK(BM_EncodeThread640x480)->Unit(benchmark::kMillisecond);

struct WaitSink : IVideoFrameSink {
  std::mutex mu;
  std::condition_variable cv;
  int calls = 0;
  void OnVideoFrame(int, int, int, BYTE*, int) override {
    std::lock_guard<std::mutex> g(mu);
    ++calls;
    cv.notify_all();
  }
  void Wait(int n) {
    std::unique_lock<std::mutex> g(mu);
    cv.wait_for(g, std::chrono::seconds(5), [&] { return calls >= n; });
  }
};

// A finished CIF camera frame (YUY2) handed to a running capture pipeline
// as the capture graph does, coded on its encode thread, queued by its
// callback to a decode entry and waited for in the entry's sink; beside it
// the same work done in one thread with the bare libraries.
struct ToEntry {
  int id = 0;
  static int Callback(void* self, BYTE* frame, int len, int) {
    DEvidevVDecWriteData(static_cast<ToEntry*>(self)->id, frame, len);
    return 0;
  }
};

void BM_FrameToSinkLatency(benchmark::State& state) {
  const int w = 352, h = 288;
  static HWND hwnd = Window(0, 0, w, h);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  PlatformTest_UseManualClock();  // the camera itself stays still: frames come from here
  PlatformTestCamera cam;
  cam.formats = {{0x32595559, 16, w, h}};
  PlatformTest_CameraUseVirtual({cam});
  std::vector<std::vector<BYTE>> camera;
  for (int i = 0; i < 30; ++i) {
    auto pic = ConvertI420(PatternI420(w, h, i), w, h, "YUY2");
    camera.emplace_back(pic.begin(), pic.end());
  }
  ToEntry to;
  to.id = DEvidevVDecCreate(hwnd);
  WaitSink sink;
  DEvidevVDecSetFrameSink(to.id, 1, &sink);
  VIDEO_ENCODE_PARAM p{0, w, h, -1, 1, 1, 30, 80, 768000, 0, 300, 1};
  VIDEO_CAPTURE_HANDLE cap = DEvidevVCapCreate(&p, &to, &ToEntry::Callback);
  if (!cap) {
    state.SkipWithError("no capture pipeline");
    return;
  }
  DEvidevVCapEnableEncode(cap, TRUE);
  CVideoCapEncDS* pipe = static_cast<CVideoCapEncDS*>(cap);
  PlainSender plainTx(w, h);
  PlainReceiver plainRx(w, h);
  size_t n = 0, m = 0;
  int expected = 0;
  SideBySide(
      state,
      [&] {
        auto& f = camera[n++ % camera.size()];
        pipe->OnCaptureData(0, f.data(), (LONG)f.size());
        sink.Wait(++expected);
        // The encode thread gives its one buffer back after the callback.
        while (pipe->Processed() < expected) std::this_thread::yield();
      },
      [&] {
        const auto& f = camera[m++ % camera.size()];
        int len = plainTx.Encode(f.data());
        std::vector<BYTE> coded = {0, 0, 0, 1};  // frame header, orientation byte
        if (len > 0) coded.insert(coded.end(), plainTx.out.begin(), plainTx.out.begin() + len);
        plainRx.Show(hwnd, coded, RECT{0, 0, w, h});
      });
  DEvidevVCapDestroy(&cap);
  DEvidevVDecDestroy(to.id);
  PlatformTest_CameraUseReal();
  PlatformTest_UseRealClock();
}
BENCHMARK(BM_FrameToSinkLatency)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
