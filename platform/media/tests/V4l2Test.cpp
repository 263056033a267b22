// The V4L2 backend against a scripted fake device: listing and names,
// discrete and stepwise sizes as capabilities, the negotiated format set on
// the device, frames in every mapped format (MJPEG decoded), bad buffers
// dropped, controls, inputs and standards both ways, a vanishing device.
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>

#include "DShowTestUtil.h"

using namespace dshowtest;

namespace {

struct FakeSize {
  __u32 w, h;
};
struct FakeFormat {
  __u32 pix;
  std::vector<FakeSize> sizes;  // discrete
  bool stepwise = false;        // sizes[0] minimum, sizes[1] maximum, step 8
};
struct FakeCtrl {
  __s32 min, max, step, def, value;
};
struct FakeInput {
  const char* name;
  __u32 type;
};

// One fake camera at "/dev/video0" and a node with only H.264 at "/dev/video1".
struct FakeDevice {
  std::mutex m;
  std::condition_variable cv;
  std::string card;
  std::vector<FakeFormat> formats;
  std::map<__u32, FakeCtrl> ctrls;
  std::vector<FakeInput> inputs;
  v4l2_std_id stds = 0, std = 0;
  int input = 0;
  std::vector<std::string> calls;
  // streaming
  __u32 w = 0, h = 0, pix = 0;
  std::vector<std::vector<BYTE>> bufs;
  std::deque<__u32> queued;
  std::deque<std::pair<__u32, __u32>> filled;  // index, bytes used
  bool streaming = false, gone = false;
  int frameNo = 0;

  void Reset() {
    std::lock_guard<std::mutex> g(m);
    card = "Fake Camera";
    formats.clear();
    ctrls.clear();
    inputs.clear();
    stds = std = 0;
    input = 0;
    calls.clear();
    bufs.clear();
    queued.clear();
    filled.clear();
    streaming = gone = false;
    frameNo = 0;
  }

  enum Kind { Frame, Overclaim, CorruptJpeg, Vanish };
  // The device fills the next queued buffer (false when none is queued).
  bool Push(Kind kind) {
    std::lock_guard<std::mutex> g(m);
    if (kind == Vanish) {
      gone = true;
      cv.notify_all();
      return true;
    }
    if (!streaming || queued.empty()) return false;
    __u32 i = queued.front();
    queued.pop_front();
    ++frameNo;
    std::vector<BYTE> data = Picture(frameNo);
    if (kind == CorruptJpeg) data.resize(data.size() / 3);
    size_t n = std::min(data.size(), bufs[i].size());
    std::memcpy(bufs[i].data(), data.data(), n);
    filled.push_back({i, kind == Overclaim ? __u32(bufs[i].size() + 1) : __u32(n)});
    cv.notify_all();
    return true;
  }

  std::vector<BYTE> Picture(int n) {
    switch (pix) {
      case V4L2_PIX_FMT_YUYV: return PlatformTest_CameraPatternAs(n, 0x32595559, 16, int(w), int(h));
      case V4L2_PIX_FMT_YUV420: return PlatformTest_CameraPatternAs(n, 0x30323449, 12, int(w), int(h));
      case V4L2_PIX_FMT_MJPEG: return PlatformTest_CameraPatternAs(n, 0x47504A4D, 24, int(w), int(h));
      case V4L2_PIX_FMT_RGB24: {
        std::vector<BYTE> p = PlatformTest_CameraPattern(n, int(w), int(h));
        for (size_t i = 0; i + 2 < p.size(); i += 3) std::swap(p[i], p[i + 2]);
        return p;
      }
      default: return {};
    }
  }

  int Ioctl(int fd, unsigned long req, void* arg);
};

FakeDevice& Fake() {
  static FakeDevice* d = new FakeDevice;
  return *d;
}

int Fail(int e) {
  errno = e;
  return -1;
}

int FakeDevice::Ioctl(int fd, unsigned long req, void* arg) {
  std::unique_lock<std::mutex> g(m);
  if (gone) return Fail(ENODEV);
  bool h264 = fd == 101;
  switch (req) {
    case VIDIOC_QUERYCAP: {
      auto* c = static_cast<v4l2_capability*>(arg);
      std::memset(c, 0, sizeof *c);
      std::memcpy(c->card, card.data(), std::min(card.size(), sizeof c->card));  // may fill it without a NUL
      c->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_DEVICE_CAPS;
      c->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
      return 0;
    }
    case VIDIOC_ENUM_FMT: {
      auto* f = static_cast<v4l2_fmtdesc*>(arg);
      if (h264) {
        if (f->index > 0) return Fail(EINVAL);
        f->pixelformat = V4L2_PIX_FMT_H264;
        return 0;
      }
      if (f->index >= formats.size()) return Fail(EINVAL);
      f->pixelformat = formats[f->index].pix;
      return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
      auto* s = static_cast<v4l2_frmsizeenum*>(arg);
      for (const FakeFormat& f : formats) {
        if (f.pix != s->pixel_format) continue;
        if (f.stepwise) {
          if (s->index > 0) return Fail(EINVAL);
          s->type = V4L2_FRMSIZE_TYPE_STEPWISE;
          s->stepwise = {f.sizes[0].w, f.sizes[1].w, 8, f.sizes[0].h, f.sizes[1].h, 8};
          return 0;
        }
        if (s->index >= f.sizes.size()) return Fail(EINVAL);
        s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        s->discrete = {f.sizes[s->index].w, f.sizes[s->index].h};
        return 0;
      }
      return Fail(EINVAL);
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
      auto* i = static_cast<v4l2_frmivalenum*>(arg);
      if (i->index > 1) return Fail(EINVAL);
      i->type = V4L2_FRMIVAL_TYPE_DISCRETE;
      i->discrete = {1, i->index ? 15u : 30u};
      return 0;
    }
    case VIDIOC_S_FMT: {
      auto* f = static_cast<v4l2_format*>(arg);
      w = f->fmt.pix.width;
      h = f->fmt.pix.height;
      pix = f->fmt.pix.pixelformat;
      f->fmt.pix.bytesperline = pix == V4L2_PIX_FMT_RGB24 ? w * 3 : 0;
      char line[64];
      std::snprintf(line, sizeof line, "S_FMT %.4s %ux%u", reinterpret_cast<const char*>(&pix), w, h);
      calls.push_back(line);
      return 0;
    }
    case VIDIOC_S_PARM: {
      auto* p = static_cast<v4l2_streamparm*>(arg);
      calls.push_back("S_PARM " + std::to_string(p->parm.capture.timeperframe.numerator) + "/" +
                      std::to_string(p->parm.capture.timeperframe.denominator));
      return 0;
    }
    case VIDIOC_REQBUFS: {
      auto* r = static_cast<v4l2_requestbuffers*>(arg);
      bufs.assign(r->count, std::vector<BYTE>(size_t(w) * h * 3 + 4096));
      queued.clear();
      filled.clear();
      return 0;
    }
    case VIDIOC_QUERYBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      if (b->index >= bufs.size()) return Fail(EINVAL);
      b->length = __u32(bufs[b->index].size());
      b->m.offset = b->index << 20;
      return 0;
    }
    case VIDIOC_QBUF:
      queued.push_back(static_cast<v4l2_buffer*>(arg)->index);
      return 0;
    case VIDIOC_DQBUF: {
      if (filled.empty()) return Fail(EAGAIN);
      auto* b = static_cast<v4l2_buffer*>(arg);
      b->index = filled.front().first;
      b->bytesused = filled.front().second;
      b->timestamp = {1, 0};
      filled.pop_front();
      return 0;
    }
    case VIDIOC_STREAMON:
      streaming = true;
      return 0;
    case VIDIOC_STREAMOFF:
      streaming = false;
      return 0;
    case VIDIOC_QUERYCTRL: {
      auto* q = static_cast<v4l2_queryctrl*>(arg);
      auto it = ctrls.find(q->id);
      if (it == ctrls.end()) return Fail(EINVAL);
      q->minimum = it->second.min;
      q->maximum = it->second.max;
      q->step = it->second.step;
      q->default_value = it->second.def;
      q->flags = 0;
      return 0;
    }
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
      auto* c = static_cast<v4l2_control*>(arg);
      auto it = ctrls.find(c->id);
      if (it == ctrls.end()) return Fail(EINVAL);
      if (req == VIDIOC_G_CTRL) {
        c->value = it->second.value;
      } else {
        it->second.value = c->value;
        calls.push_back("S_CTRL " + std::to_string(c->id - V4L2_CID_BASE) + "=" + std::to_string(c->value));
      }
      return 0;
    }
    case VIDIOC_ENUMINPUT: {
      auto* in = static_cast<v4l2_input*>(arg);
      if (in->index >= inputs.size()) return Fail(EINVAL);
      std::snprintf(reinterpret_cast<char*>(in->name), sizeof in->name, "%s", inputs[in->index].name);
      in->type = inputs[in->index].type;
      in->std = stds;
      return 0;
    }
    case VIDIOC_S_INPUT:
      input = *static_cast<int*>(arg);
      calls.push_back("S_INPUT " + std::to_string(input));
      return 0;
    case VIDIOC_S_STD:
      if (!(*static_cast<v4l2_std_id*>(arg) & stds)) return Fail(EINVAL);
      std = *static_cast<v4l2_std_id*>(arg);
      return 0;
    case VIDIOC_G_STD:
      *static_cast<v4l2_std_id*>(arg) = std;
      return 0;
    default:
      return Fail(ENOTTY);
  }
}

const PlatformTestV4l2Ops kFakeOps = {
    [] { return std::vector<std::string>{"/dev/video0", "/dev/video1"}; },
    [](const char* path, int) { return std::strcmp(path, "/dev/video0") == 0 ? 100 : 101; },
    [](int fd, unsigned long req, void* arg) { return Fake().Ioctl(fd, req, arg); },
    [](void*, size_t, int, int, int, off_t offset) -> void* {
      std::lock_guard<std::mutex> g(Fake().m);
      size_t i = size_t(offset) >> 20;
      return i < Fake().bufs.size() ? Fake().bufs[i].data() : MAP_FAILED;
    },
    [](void*, size_t) { return 0; },
    [](pollfd* fds, nfds_t, int timeoutMs) {
      FakeDevice& d = Fake();
      std::unique_lock<std::mutex> g(d.m);
      d.cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return d.gone || !d.filled.empty(); });
      fds[0].revents = d.gone ? POLLERR : d.filled.empty() ? 0 : POLLIN;
      return fds[0].revents ? 1 : 0;
    },
    [](int) { return 0; },
};

class V4l2 : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    PlatformTest_CameraUseReal();
    Fake().Reset();
    PlatformTest_V4l2UseOps(&kFakeOps);
    FakeDevice& d = Fake();
    d.card = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";  // fills the 32-byte field, no NUL
    d.formats = {{V4L2_PIX_FMT_YUYV, {{640, 480}, {320, 240}}},
                 {V4L2_PIX_FMT_YUV420, {{160, 120}, {640, 480}}, true},
                 {V4L2_PIX_FMT_MJPEG, {{1280, 720}}},
                 {V4L2_PIX_FMT_RGB24, {{176, 144}}},
                 {V4L2_PIX_FMT_H264, {{1920, 1080}}}};
    d.ctrls = {{V4L2_CID_BRIGHTNESS, {0, 255, 1, 128, 128}},
               {V4L2_CID_HUE, {-180, 180, 1, 0, 0}},
               {V4L2_CID_HUE_AUTO, {0, 1, 1, 0, 0}}};
    d.inputs = {{"Television", V4L2_INPUT_TYPE_TUNER}, {"Composite1", V4L2_INPUT_TYPE_CAMERA},
                {"S-Video", V4L2_INPUT_TYPE_CAMERA}};
    d.stds = V4L2_STD_PAL_B | V4L2_STD_NTSC_M;
  }
  void TearDown() override {
    PlatformTest_V4l2UseOps(nullptr);
    CoUninitialize();
  }
};

TEST_F(V4l2, ListsMappableCamerasWithBoundedNamesAndTheirSizes) {
  Graph g;
  ASSERT_TRUE(g.Open(0));
  EXPECT_FALSE(Graph().Open(1));  // the H.264-only node is not listed
  Ptr<IAMStreamConfig> sc;
  ASSERT_EQ(S_OK, g.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, g.cam.p, IID_IAMStreamConfig,
                                           sc.vout()));
  int count = 0, size = 0;
  ASSERT_EQ(S_OK, sc->GetNumberOfCapabilities(&count, &size));
  EXPECT_EQ(128, size);
  struct Want {
    DWORD compression;
    LONG minW, minH, maxW, maxH;
    int gran;
  } want[] = {{kYUY2, 640, 480, 640, 480, 0},    {kYUY2, 320, 240, 320, 240, 0},
              {kI420, 160, 120, 640, 480, 8},    {kI420, 1280, 720, 1280, 720, 0},
              {0, 176, 144, 176, 144, 0}};
  ASSERT_EQ(5, count);
  for (int i = 0; i < count; i++) {
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    ASSERT_EQ(S_OK, sc->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)));
    EXPECT_EQ(want[i].compression, reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader.biCompression) << i;
    EXPECT_EQ(want[i].minW, caps.MinOutputSize.cx) << i;
    EXPECT_EQ(want[i].maxH, caps.MaxOutputSize.cy) << i;
    EXPECT_EQ(want[i].gran, caps.OutputGranularityX) << i;
    DeleteMediaType(mt);
  }
  FILTER_INFO info;
  g.cam->QueryFilterInfo(&info);
  info.pGraph->Release();
  // The name as the device list gives it: the whole field and no more.
  Ptr<ICreateDevEnum> devs;
  Ptr<IEnumMoniker> e;
  Ptr<IMoniker> m;
  Ptr<IPropertyBag> bag;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum, devs.vout()));
  ASSERT_EQ(S_OK, devs->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, e.out(), 0));
  ASSERT_EQ(S_OK, e->Next(1, m.out(), nullptr));
  ASSERT_EQ(S_OK, m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.vout()));
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(S_OK, bag->Read(u"FriendlyName", &v, nullptr));
  EXPECT_EQ(32u, SysStringLen(v.bstrVal));
  VariantClear(&v);
}

TEST_F(V4l2, NegotiatedFormatIsSetAndFramesStream) {
  struct Case {
    DWORD fourcc;
    WORD bits;
    LONG w, h;
    const char* sfmt;
  } cases[] = {
      {kI420, 12, 352, 288, "S_FMT YU12 352x288"},   // stepwise size, native planar
      {kYUY2, 16, 320, 240, "S_FMT YUYV 320x240"},
      {kI420, 12, 1280, 720, "S_FMT MJPG 1280x720"},  // MJPEG decoded
      {0, 24, 176, 144, "S_FMT RGB3 176x144"},        // rows turned bottom-up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sfmt);
    Fake().Reset();
    SetUp();
    Graph g;
    ASSERT_TRUE(g.Open(0));
    ASSERT_EQ(S_OK, g.SetFormat(c.fourcc, c.bits, c.w, c.h, 30));
    {
      std::lock_guard<std::mutex> l(Fake().m);
      ASSERT_GE(Fake().calls.size(), 2u);
      EXPECT_EQ(c.sfmt, Fake().calls[0]);
      EXPECT_EQ("S_PARM 333333/10000000", Fake().calls[1]);
    }
    ASSERT_TRUE(g.Connect());
    ASSERT_EQ(S_OK, g.control->Run());
    ASSERT_TRUE(Fake().Push(FakeDevice::Frame));
    ASSERT_TRUE(Fake().Push(FakeDevice::Overclaim));
    if (c.sfmt[6] == 'M') {
      ASSERT_TRUE(Fake().Push(FakeDevice::CorruptJpeg));
    }
    ASSERT_TRUE(WaitFrames(g.cb, 1));
    ASSERT_TRUE(Fake().Push(FakeDevice::Frame));
    ASSERT_TRUE(WaitFrames(g.cb, 2));
    g.control->Stop();
    std::lock_guard<std::mutex> l(g.cb.m);
    int last = c.sfmt[6] == 'M' ? 4 : 3;  // the bad buffers are dropped
    EXPECT_EQ((std::vector<int>{1, last}), g.cb.numbers);
    EXPECT_EQ(LONG(g.vih.bmiHeader.biSizeImage), g.cb.lengths[0]);
  }
}

TEST_F(V4l2, ControlsInputsAndStandardsMapBothWays) {
  Graph g;
  ASSERT_TRUE(g.Open(0));
  Ptr<IAMVideoProcAmp> amp;
  ASSERT_EQ(S_OK, g.cam->QueryInterface(IID_IAMVideoProcAmp, amp.vout()));
  LONG mn, mx, step, def, caps, v, flags;
  ASSERT_EQ(S_OK, amp->GetRange(VideoProcAmp_Brightness, &mn, &mx, &step, &def, &caps));
  EXPECT_EQ(0, mn);
  EXPECT_EQ(255, mx);
  EXPECT_EQ(128, def);
  EXPECT_EQ(VideoProcAmp_Flags_Manual, caps);
  ASSERT_EQ(S_OK, amp->GetRange(VideoProcAmp_Hue, &mn, &mx, &step, &def, &caps));
  EXPECT_EQ(VideoProcAmp_Flags_Manual | VideoProcAmp_Flags_Auto, caps);
  EXPECT_NE(S_OK, amp->GetRange(VideoProcAmp_Gamma, &mn, &mx, &step, &def, &caps));
  EXPECT_EQ(S_OK, amp->Set(VideoProcAmp_Brightness, 200, VideoProcAmp_Flags_Manual));
  EXPECT_EQ(S_OK, amp->Set(VideoProcAmp_Hue, 0, VideoProcAmp_Flags_Auto));
  EXPECT_NE(S_OK, amp->Set(VideoProcAmp_Brightness, 0, VideoProcAmp_Flags_Auto));
  EXPECT_NE(S_OK, amp->Set(VideoProcAmp_Brightness, 300, VideoProcAmp_Flags_Manual));
  ASSERT_EQ(S_OK, amp->Get(VideoProcAmp_Brightness, &v, &flags));
  EXPECT_EQ(200, v);
  ASSERT_EQ(S_OK, amp->Get(VideoProcAmp_Hue, &v, &flags));
  EXPECT_EQ(VideoProcAmp_Flags_Auto, flags);

  // Three inputs: one crossbar in front, tuner 1, composite 2, S-Video 3.
  Ptr<IBaseFilter> xbarFilter;
  ASSERT_EQ(S_OK, g.graph->FindFilterByName(u"Crossbar", xbarFilter.out()));
  Ptr<IAMCrossbar> xbar;
  ASSERT_EQ(S_OK, xbarFilter->QueryInterface(IID_IAMCrossbar, xbar.vout()));
  LONG outs = 0, ins = 0, related, type;
  xbar->get_PinCounts(&outs, &ins);
  ASSERT_EQ(3, ins);
  for (LONG i = 0; i < 3; i++) {
    xbar->get_CrossbarPinInfo(TRUE, i, &related, &type);
    EXPECT_EQ(i + 1, type);
  }
  EXPECT_EQ(S_OK, xbar->Route(0, 2));

  Ptr<IAMAnalogVideoDecoder> dec;
  ASSERT_EQ(S_OK, g.cam->QueryInterface(IID_IAMAnalogVideoDecoder, dec.vout()));
  LONG s = 0;
  dec->get_AvailableTVFormats(&s);
  EXPECT_EQ(AnalogVideo_NTSC_M | AnalogVideo_PAL_B, s);
  EXPECT_EQ(S_OK, dec->put_TVFormat(AnalogVideo_PAL_B));
  EXPECT_NE(S_OK, dec->put_TVFormat(AnalogVideo_PAL_D));
  ASSERT_EQ(S_OK, dec->get_TVFormat(&s));
  EXPECT_EQ(AnalogVideo_PAL_B, s);
  std::lock_guard<std::mutex> l(Fake().m);
  EXPECT_EQ(V4L2_STD_PAL_B, Fake().std);
  EXPECT_EQ((std::vector<std::string>{"S_CTRL 0=200", "S_CTRL 25=1", "S_INPUT 2"}), Fake().calls);
}

TEST_F(V4l2, VanishedDeviceEndsTheStream) {
  Graph g;
  ASSERT_TRUE(g.Open(0));
  ASSERT_EQ(S_OK, g.SetFormat(kYUY2, 16, 320, 240, 30));
  ASSERT_TRUE(g.Connect());
  ASSERT_EQ(S_OK, g.control->Run());
  ASSERT_TRUE(Fake().Push(FakeDevice::Frame));
  ASSERT_TRUE(WaitFrames(g.cb, 1));
  Fake().Push(FakeDevice::Vanish);
  EXPECT_EQ(S_OK, g.control->Stop());
  std::lock_guard<std::mutex> l(g.cb.m);
  EXPECT_EQ((std::vector<int>{1}), g.cb.numbers);
}

}  // namespace
