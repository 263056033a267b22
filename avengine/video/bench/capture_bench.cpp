// Capture figures beside their partners:
// - the graph's cost per frame: a virtual 640x480 YUY2 camera streaming one
//   still picture as fast as it can into a grabber callback that copies the
//   frame, against the bare copies (the camera's and the callback's);
//   beyond_copy_us is the difference per frame;
// - StartCapture to the first frame (negotiation, graph, first delivery,
//   the camera's wait on the manual clock excluded), against a bare graph
//   built by hand with the format already known;
// - 1280x720 MJPEG frames from a fake V4L2 device through the graph,
//   against libjpeg and libswscale called directly on the same picture.
#include <benchmark/benchmark.h>

#include <linux/videodev2.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "DSCapture.h"
#include "platform_test.h"

extern "C" {
#include <libswscale/swscale.h>
}
#define XMD_H
#include <jpeglib.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr DWORD kYUY2 = 0x32595559;
constexpr DWORD kI420 = 0x30323449;

struct Counting : CDSCapture {
  std::mutex m;
  std::condition_variable cv;
  long frames = 0;
  std::vector<BYTE> copy;
  Clock::time_point first{};
  void OnCaptureData(double, BYTE* buf, LONG len) override {
    if (copy.size() < size_t(len)) copy.resize(size_t(len));
    std::memcpy(copy.data(), buf, size_t(len));
    std::lock_guard<std::mutex> g(m);
    if (frames++ == 0) first = Clock::now();
    cv.notify_all();
  }
  bool WaitFor(long n) {
    std::unique_lock<std::mutex> g(m);
    return cv.wait_for(g, std::chrono::seconds(10), [&] { return frames >= n; });
  }
  // Waits for n frames more than have arrived so far.
  bool WaitForMore(long n) {
    std::unique_lock<std::mutex> g(m);
    long target = frames + n;
    return cv.wait_for(g, std::chrono::seconds(10), [&] { return frames >= target; });
  }
};

void Report(benchmark::State& state, double ours, double partner, double per) {
  double n = double(state.iterations()) * per;
  state.counters["ours_us"] = ours / n;
  state.counters["partner_us"] = partner / n;
  state.counters["ratio"] = partner > 0 ? ours / partner : 0;
}

void BM_GraphPerFrame640x480Yuy2(benchmark::State& state) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  PlatformTestCamera cam;
  cam.formats = {{kYUY2, 16, 640, 480}};
  cam.stillPicture = TRUE;
  PlatformTest_CameraUseVirtual({cam});
  Counting cap;
  // 100,000 frames a second asked: the camera never waits.
  CAPTURE_PARAM p{0, 640, 480, 100000, -1};
  if (!cap.StartCapture(&p)) {
    state.SkipWithError("start failed");
    return;
  }
  const long kBatch = 200;
  std::vector<BYTE> src(640 * 480 * 2, 0x80), dst(src.size()), cam2(src.size());
  double ours = 0, partner = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    cap.WaitForMore(kBatch);
    auto t1 = Clock::now();
    for (long i = 0; i < kBatch; i++) {
      std::memcpy(cam2.data(), src.data(), src.size());  // the camera's copy of its picture
      std::memcpy(dst.data(), cam2.data(), src.size());  // the callback's copy
      benchmark::DoNotOptimize(dst.data());
    }
    auto t2 = Clock::now();
    ours += std::chrono::duration<double, std::micro>(t1 - t0).count();
    partner += std::chrono::duration<double, std::micro>(t2 - t1).count();
  }
  cap.StopCapture();
  Report(state, ours, partner, double(kBatch));
  state.counters["beyond_copy_us"] = (ours - partner) / (double(state.iterations()) * kBatch);
  PlatformTest_CameraUseReal();
  CoUninitialize();
}
BENCHMARK(BM_GraphPerFrame640x480Yuy2)->UseRealTime()->Unit(benchmark::kMillisecond);

// The bare way: device, graph, format, grabber and run by hand.
struct BareCb : ISampleGrabberCB {
  std::mutex m;
  std::condition_variable cv;
  int n = 0;
  Clock::time_point first{};
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, LONG) override {
    std::lock_guard<std::mutex> g(m);
    if (n++ == 0) first = Clock::now();
    cv.notify_all();
    return S_OK;
  }
};

double BareStart(BareCb& cb, IMediaControl** mc, IGraphBuilder** graph) {
  auto t0 = Clock::now();
  ICreateDevEnum* devs = nullptr;
  IEnumMoniker* e = nullptr;
  IMoniker* m = nullptr;
  IBaseFilter* cam = nullptr;
  ICaptureGraphBuilder2* b = nullptr;
  IAMStreamConfig* sc = nullptr;
  IBaseFilter* grab = nullptr;
  ISampleGrabber* sg = nullptr;
  CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum, (void**)&devs);
  devs->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &e, 0);
  e->Next(1, &m, nullptr);
  m->BindToObject(nullptr, nullptr, IID_IBaseFilter, (void**)&cam);
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, (void**)graph);
  (*graph)->AddFilter(cam, u"Cap");
  CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC, IID_ICaptureGraphBuilder2, (void**)&b);
  b->SetFiltergraph(*graph);
  b->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, cam, IID_IAMStreamConfig, (void**)&sc);
  AM_MEDIA_TYPE* mt = nullptr;
  sc->GetFormat(&mt);
  auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
  v->AvgTimePerFrame = 1;
  v->bmiHeader.biCompression = kI420;
  v->bmiHeader.biBitCount = 12;
  v->bmiHeader.biWidth = 352;
  v->bmiHeader.biHeight = 288;
  v->bmiHeader.biSizeImage = 352 * 288 * 3 / 2;
  sc->SetFormat(mt);
  DeleteMediaType(mt);
  CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC, IID_IBaseFilter, (void**)&grab);
  grab->QueryInterface(IID_ISampleGrabber, (void**)&sg);
  (*graph)->AddFilter(grab, u"Grabber");
  b->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, cam, nullptr, grab);
  sg->SetCallback(&cb, 1);
  (*graph)->QueryInterface(IID_IMediaControl, (void**)mc);
  (*mc)->Run();
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  for (IUnknown* u : std::initializer_list<IUnknown*>{devs, e, m, cam, b, sc, grab, sg}) u->Release();
  return ms;
}

// Real clock, a camera asked for 10,000,000 frames a second: the first
// frame is due as the run starts, so no platform wait is in the figures.
void BM_StartToFirstFrame(benchmark::State& state) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  PlatformTestCamera cam;
  cam.formats = {{kI420, 12, 160, 120, 640, 480, 8, 8}, {kYUY2, 16, 640, 480}};
  cam.procAmp[VideoProcAmp_Brightness].present = TRUE;
  PlatformTest_CameraUseVirtual({cam});
  double ours = 0, partner = 0;
  for (auto _ : state) {
    {
      Counting cap;
      CAPTURE_PARAM p{0, 352, 288, 10000000, -1};
      auto t0 = Clock::now();
      cap.StartCapture(&p);
      cap.WaitFor(1);
      ours += std::chrono::duration<double, std::micro>(cap.first - t0).count();
      cap.StopCapture();
    }
    {
      BareCb cb;
      IMediaControl* mc = nullptr;
      IGraphBuilder* graph = nullptr;
      auto t0 = Clock::now();
      BareStart(cb, &mc, &graph);
      {
        std::unique_lock<std::mutex> g(cb.m);
        cb.cv.wait_for(g, std::chrono::seconds(10), [&] { return cb.n > 0; });
      }
      partner += std::chrono::duration<double, std::micro>(cb.first - t0).count();
      mc->Stop();
      mc->Release();
      graph->Release();
    }
  }
  Report(state, ours, partner, 1);
  PlatformTest_CameraUseReal();
  CoUninitialize();
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond);

// ---- a fake V4L2 device streaming one 1280x720 JPEG forever --------------

std::vector<BYTE> g_jpeg;
std::vector<std::vector<BYTE>> g_bufs;
std::mutex g_fakeMu;
std::vector<__u32> g_queued;

int FakeIoctl(int, unsigned long req, void* arg) {
  std::lock_guard<std::mutex> g(g_fakeMu);
  switch (req) {
    case VIDIOC_QUERYCAP: {
      auto* c = static_cast<v4l2_capability*>(arg);
      std::memset(c, 0, sizeof *c);
      std::strcpy(reinterpret_cast<char*>(c->card), "Bench MJPEG");
      c->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
      return 0;
    }
    case VIDIOC_ENUM_FMT: {
      auto* f = static_cast<v4l2_fmtdesc*>(arg);
      if (f->index) return errno = EINVAL, -1;
      f->pixelformat = V4L2_PIX_FMT_MJPEG;
      return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
      auto* s = static_cast<v4l2_frmsizeenum*>(arg);
      if (s->index) return errno = EINVAL, -1;
      s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
      s->discrete = {1280, 720};
      return 0;
    }
    case VIDIOC_REQBUFS: {
      auto* r = static_cast<v4l2_requestbuffers*>(arg);
      g_bufs.assign(r->count, g_jpeg);
      g_queued.clear();
      return 0;
    }
    case VIDIOC_QUERYBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      b->length = __u32(g_jpeg.size());
      b->m.offset = b->index << 24;
      return 0;
    }
    case VIDIOC_QBUF:
      g_queued.push_back(static_cast<v4l2_buffer*>(arg)->index);
      return 0;
    case VIDIOC_DQBUF: {
      if (g_queued.empty()) return errno = EAGAIN, -1;
      auto* b = static_cast<v4l2_buffer*>(arg);
      b->index = g_queued.front();
      g_queued.erase(g_queued.begin());
      b->bytesused = __u32(g_jpeg.size());
      return 0;
    }
    case VIDIOC_S_FMT:
    case VIDIOC_S_PARM:
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF:
      return 0;
    default:
      return errno = ENOTTY, -1;
  }
}

const PlatformTestV4l2Ops kBenchOps = {
    [] { return std::vector<std::string>{"/dev/video0"}; },
    [](const char*, int) { return 100; },
    FakeIoctl,
    [](void*, size_t, int, int, int, off_t o) -> void* { return g_bufs[size_t(o) >> 24].data(); },
    [](void*, size_t) { return 0; },
    [](pollfd* f, nfds_t, int) {
      f[0].revents = POLLIN;
      return 1;
    },
    [](int) { return 0; },
};

void DecodeDirect(const std::vector<BYTE>& jpeg, std::vector<BYTE>& bgr, std::vector<BYTE>& yuv, SwsContext* sws) {
  jpeg_decompress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&c, TRUE);
  c.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&c);
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = bgr.data() + size_t(c.output_scanline) * 1280 * 3;
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  const uint8_t* s[4] = {bgr.data(), nullptr, nullptr, nullptr};
  int ss[4] = {1280 * 3, 0, 0, 0};
  uint8_t* d[4] = {yuv.data(), yuv.data() + 1280 * 720, yuv.data() + 1280 * 720 * 5 / 4, nullptr};
  int ds[4] = {1280, 640, 640, 0};
  sws_scale(sws, s, ss, 0, 720, d, ds);
}

void BM_Mjpeg1280x720FromV4l2(benchmark::State& state) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  g_jpeg = PlatformTest_CameraPatternAs(1, 0x47504A4D, 24, 1280, 720);
  PlatformTest_CameraUseReal();
  PlatformTest_V4l2UseOps(&kBenchOps);
  Counting cap;
  CAPTURE_PARAM p{0, 1280, 720, 30, -1};
  if (!cap.StartCapture(&p)) {
    state.SkipWithError("start failed");
    PlatformTest_V4l2UseOps(nullptr);
    return;
  }
  std::vector<BYTE> bgr(1280 * 720 * 3), yuv(1280 * 720 * 3 / 2);
  SwsContext* sws = sws_getContext(1280, 720, AV_PIX_FMT_BGR24, 1280, 720, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                   nullptr, nullptr);
  const long kBatch = 10;
  double ours = 0, partner = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    cap.WaitForMore(kBatch);
    auto t1 = Clock::now();
    for (long i = 0; i < kBatch; i++) DecodeDirect(g_jpeg, bgr, yuv, sws);
    auto t2 = Clock::now();
    ours += std::chrono::duration<double, std::micro>(t1 - t0).count();
    partner += std::chrono::duration<double, std::micro>(t2 - t1).count();
  }
  cap.StopCapture();
  sws_freeContext(sws);
  PlatformTest_V4l2UseOps(nullptr);
  Report(state, ours, partner, double(kBatch));
  double n = double(state.iterations()) * kBatch;
  state.counters["ours_fps"] = ours > 0 ? n / (ours / 1e6) : 0;
  state.counters["partner_fps"] = partner > 0 ? n / (partner / 1e6) : 0;
  CoUninitialize();
}
BENCHMARK(BM_Mjpeg1280x720FromV4l2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
