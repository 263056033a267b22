// V4L2 capture nodes as cameras: raw ioctls and mmap streaming through a
// small device table (tests install a scripted fake device). Formats map to
// capture formats (YUYV, UYVY, YUV420, YVU420, BGR24, RGB24; MJPEG decoded
// with libjpeg and offered as I420); two or more inputs become a crossbar;
// brightness, hue, contrast, saturation and gamma the picture controls;
// analog standards map to AnalogVideoStandard bits. Everything the device
// hands back is bounded: names terminated, a buffer claiming more bytes than
// it holds or a corrupt MJPEG frame dropped, a vanished device ends the stream.
#include <fcntl.h>
#include <glob.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csetjmp>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}
#include "velsws.h"

#include "dshow_internal.h"
#include "platform_test.h"
#include "v4l2_frame.h"
// INT32 comes from windef.h; keep jmorecfg.h from declaring its own.
#define XMD_H
#include <jpeglib.h>

namespace velmora::dshow {

namespace {

std::vector<std::string> SystemNodes() {
  std::vector<std::string> out;
  glob_t g{};
  if (glob("/dev/video*", 0, nullptr, &g) == 0)
    for (size_t i = 0; i < g.gl_pathc; i++) out.push_back(g.gl_pathv[i]);
  globfree(&g);
  return out;
}
int SystemOpen(const char* p, int f) { return ::open(p, f); }
int SystemIoctl(int fd, unsigned long r, void* a) { return ::ioctl(fd, r, a); }
int SystemPoll(pollfd* f, nfds_t n, int t) { return ::poll(f, n, t); }

const PlatformTestV4l2Ops kSystem = {SystemNodes, SystemOpen, SystemIoctl, ::mmap, ::munmap, SystemPoll, ::close};
std::atomic<const PlatformTestV4l2Ops*> g_ops{&kSystem};
const PlatformTestV4l2Ops& Ops() { return *g_ops.load(); }

int Xioctl(int fd, unsigned long req, void* arg) {
  int r;
  do r = Ops().ioctl(fd, req, arg);
  while (r < 0 && errno == EINTR);
  return r;
}

// Text of a fixed-size field of the device, terminated within it.
std::string Bounded(const __u8* s, size_t n) {
  size_t len = 0;
  while (len < n && s[len]) len++;
  return std::string(reinterpret_cast<const char*>(s), len);
}

constexpr DWORD kI420 = AmFourCC('I', '4', '2', '0');

struct PixMap {
  __u32 pix;
  DWORD fourcc;
  WORD bits;
};
// In order of preference when two give the same capture format.
const PixMap kPixMaps[] = {
    {V4L2_PIX_FMT_YUV420, kI420, 12},
    {V4L2_PIX_FMT_YVU420, AmFourCC('Y', 'V', '1', '2'), 12},
    {V4L2_PIX_FMT_YUYV, AmFourCC('Y', 'U', 'Y', '2'), 16},
    {V4L2_PIX_FMT_UYVY, AmFourCC('U', 'Y', 'V', 'Y'), 16},
    {V4L2_PIX_FMT_BGR24, BI_RGB, 24},
    {V4L2_PIX_FMT_RGB24, BI_RGB, 24},
    {V4L2_PIX_FMT_MJPEG, kI420, 12},
};
const PixMap* MapOf(__u32 pix) {
  for (const PixMap& m : kPixMaps)
    if (m.pix == pix) return &m;
  return nullptr;
}

struct SizeRange {
  __u32 pix;
  LONG minW, minH, maxW, maxH;
  int stepW, stepH;  // 0 for a discrete size
  REFERENCE_TIME minInterval = 333333, maxInterval = 10000000;
};

struct StdMap {
  LONG analog;
  v4l2_std_id v4l2;
};
const StdMap kStds[] = {
    {AnalogVideo_NTSC_M, V4L2_STD_NTSC_M},     {AnalogVideo_NTSC_M_J, V4L2_STD_NTSC_M_JP},
    {AnalogVideo_NTSC_433, V4L2_STD_NTSC_443}, {AnalogVideo_PAL_B, V4L2_STD_PAL_B},
    {AnalogVideo_PAL_D, V4L2_STD_PAL_D},       {AnalogVideo_PAL_G, V4L2_STD_PAL_G},
    {AnalogVideo_PAL_H, V4L2_STD_PAL_H},       {AnalogVideo_PAL_I, V4L2_STD_PAL_I},
    {AnalogVideo_PAL_M, V4L2_STD_PAL_M},       {AnalogVideo_PAL_N, V4L2_STD_PAL_N},
    {AnalogVideo_PAL_60, V4L2_STD_PAL_60},     {AnalogVideo_SECAM_B, V4L2_STD_SECAM_B},
    {AnalogVideo_SECAM_D, V4L2_STD_SECAM_D},   {AnalogVideo_SECAM_G, V4L2_STD_SECAM_G},
    {AnalogVideo_SECAM_H, V4L2_STD_SECAM_H},   {AnalogVideo_SECAM_K, V4L2_STD_SECAM_K},
    {AnalogVideo_SECAM_K1, V4L2_STD_SECAM_K1}, {AnalogVideo_SECAM_L, V4L2_STD_SECAM_L},
    {AnalogVideo_SECAM_L1, V4L2_STD_SECAM_LC}, {AnalogVideo_PAL_N_COMBO, V4L2_STD_PAL_Nc},
};
LONG ToAnalog(v4l2_std_id s) {
  LONG a = 0;
  for (const StdMap& m : kStds)
    if (s & m.v4l2) a |= m.analog;
  return a;
}

const __u32 kProcCids[10] = {V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST, V4L2_CID_HUE, V4L2_CID_SATURATION, 0,
                             V4L2_CID_GAMMA,      0,                  0,            0,                   0};
const __u32 kAutoCids[10] = {V4L2_CID_AUTOBRIGHTNESS, 0, V4L2_CID_HUE_AUTO, 0, 0, 0, 0, 0, 0, 0};

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
void JpegFail(j_common_ptr c) { longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
void JpegQuiet(j_common_ptr c, int level) {
  // Any warning (a truncated or damaged frame) marks the frame as corrupt.
  if (level < 0) c->err->num_warnings++;
}

// A device probed for what it offers; shared by listing and opening.
struct Probe {
  std::string name;
  std::vector<SizeRange> sizes;
  bool ok = false;
};

Probe ProbeDevice(int fd) {
  Probe p;
  v4l2_capability cap{};
  if (Xioctl(fd, VIDIOC_QUERYCAP, &cap) < 0) return p;
  __u32 caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) return p;
  p.name = Bounded(cap.card, sizeof cap.card);
  for (__u32 i = 0; i < 64; i++) {
    v4l2_fmtdesc fd_{};
    fd_.index = i;
    fd_.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Xioctl(fd, VIDIOC_ENUM_FMT, &fd_) < 0) break;
    if (!MapOf(fd_.pixelformat)) continue;
    for (__u32 k = 0; k < 256; k++) {
      v4l2_frmsizeenum fs{};
      fs.index = k;
      fs.pixel_format = fd_.pixelformat;
      if (Xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &fs) < 0) break;
      SizeRange r{fd_.pixelformat, 0, 0, 0, 0, 0, 0};
      if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        r.minW = r.maxW = LONG(fs.discrete.width);
        r.minH = r.maxH = LONG(fs.discrete.height);
        v4l2_frmivalenum fi{};
        fi.pixel_format = fd_.pixelformat;
        fi.width = fs.discrete.width;
        fi.height = fs.discrete.height;
        for (fi.index = 0; fi.index < 32 && Xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &fi) == 0; fi.index++) {
          if (fi.type != V4L2_FRMIVAL_TYPE_DISCRETE || !fi.discrete.denominator) break;
          REFERENCE_TIME t = REFERENCE_TIME(fi.discrete.numerator) * 10000000 / fi.discrete.denominator;
          if (fi.index == 0) r.minInterval = r.maxInterval = t;
          r.minInterval = std::min(r.minInterval, t);
          r.maxInterval = std::max(r.maxInterval, t);
        }
      } else {
        r.minW = LONG(fs.stepwise.min_width);
        r.minH = LONG(fs.stepwise.min_height);
        r.maxW = LONG(fs.stepwise.max_width);
        r.maxH = LONG(fs.stepwise.max_height);
        r.stepW = int(fs.stepwise.step_width);
        r.stepH = int(fs.stepwise.step_height);
      }
      if (r.minW <= 0 || r.minH <= 0 || r.maxW > kMaxSide || r.maxH > kMaxSide || r.minW > r.maxW || r.minH > r.maxH)
        continue;
      p.sizes.push_back(r);
      if (fs.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
    }
  }
  p.ok = !p.sizes.empty();
  return p;
}

}  // namespace

bool FrameReader::Read(__u32 pix, __u32 bytesPerLine, const BYTE* src, size_t len, const BITMAPINFOHEADER& b,
                     std::vector<BYTE>& out) {
  const LONG w = b.biWidth, h = b.biHeight;
  const DWORD image = b.biSizeImage;
  if (!src || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
  // The picture must fit the frame it is written into (I420 from MJPEG needs even sides).
  bool rgb = pix == V4L2_PIX_FMT_BGR24 || pix == V4L2_PIX_FMT_RGB24;
  if (rgb && image < ImageBytes(BI_RGB, 24, w, h)) return false;
  if (pix == V4L2_PIX_FMT_MJPEG && ((w | h) & 1 || image < DWORD(w) * DWORD(h) * 3 / 2)) return false;
  out.resize(image);
  switch (pix) {
    case V4L2_PIX_FMT_MJPEG:
      return DecodeJpeg(src, len, w, h, out);
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24: {
      size_t srcStride = bytesPerLine >= __u32(w * 3) ? bytesPerLine : size_t(w) * 3;
      if (len < srcStride * size_t(h - 1) + size_t(w) * 3) return false;
      DWORD stride = ImageBytes(BI_RGB, 24, w, 1);
      for (LONG y = 0; y < h; y++) {
        const BYTE* s = src + srcStride * size_t(y);
        BYTE* d = out.data() + size_t(stride) * size_t(h - 1 - y);
        if (pix == V4L2_PIX_FMT_BGR24) {
          std::memcpy(d, s, size_t(w) * 3);
        } else {
          for (LONG x = 0; x < w; x++) {
            d[x * 3] = s[x * 3 + 2];
            d[x * 3 + 1] = s[x * 3 + 1];
            d[x * 3 + 2] = s[x * 3];
          }
        }
      }
      return true;
    }
    default:
      if (len < image) return false;
      std::memcpy(out.data(), src, image);
      return true;
  }
}

FrameReader::~FrameReader() { sws_freeContext(sws); }

bool FrameReader::DecodeJpeg(const BYTE* src, size_t len, LONG w, LONG h, std::vector<BYTE>& out) {
  if (len < 4 || src[0] != 0xFF || src[1] != 0xD8) return false;
  jpeg_decompress_struct c{};
  JpegError err{};
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.emit_message = JpegQuiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&c);
    return false;
  }
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, src, static_cast<unsigned long>(len));
  if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK || LONG(c.image_width) != w || LONG(c.image_height) != h) {
    jpeg_destroy_decompress(&c);
    return false;
  }
  c.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&c);
  bgr.resize(size_t(w) * size_t(h) * 3);
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = bgr.data() + size_t(c.output_scanline) * size_t(w) * 3;
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  bool clean = err.mgr.num_warnings == 0;
  jpeg_destroy_decompress(&c);
  if (!clean) return false;
  sws = sws_getCachedContext(sws, int(w), int(h), AV_PIX_FMT_BGR24, int(w), int(h), AV_PIX_FMT_YUV420P,
                              SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws) return false;
  size_t ysz = size_t(w) * size_t(h);
  uint8_t* d[4] = {out.data(), out.data() + ysz, out.data() + ysz + ysz / 4, nullptr};
  int ds[4] = {int(w), int(w) / 2, int(w) / 2, 0};
  VelSwsScalePacked(sws, bgr.data(), int(w) * 3, int(h), d, ds);
  return true;
}

namespace {

class V4l2Camera : public Camera {
 public:
  V4l2Camera(int fd, Probe probe) : fd_(fd), probe_(std::move(probe)) {
    const SizeRange& r = probe_.sizes.front();
    const PixMap* m = MapOf(r.pix);
    format_ = MediaType::Video(m->fourcc, m->bits, r.maxW, r.maxH, r.minInterval);
    pix_ = r.pix;
    ProbeControls();
  }
  ~V4l2Camera() override {
    Stop();
    Ops().close(fd_);
  }

  std::string Name() override { return probe_.name; }
  std::vector<CameraCap> Caps() override {
    std::vector<CameraCap> caps;
    for (const SizeRange& r : probe_.sizes) {
      const PixMap* m = MapOf(r.pix);
      CameraCap c;
      c.type = MediaType::Video(m->fourcc, m->bits, r.maxW, r.maxH, r.minInterval);
      c.caps.guid = FORMAT_VideoInfo;
      c.caps.InputSize = c.caps.MaxCroppingSize = c.caps.MinCroppingSize = {r.maxW, r.maxH};
      c.caps.MinOutputSize = {r.minW, r.minH};
      c.caps.MaxOutputSize = {r.maxW, r.maxH};
      c.caps.OutputGranularityX = r.stepW;
      c.caps.OutputGranularityY = r.stepH;
      c.caps.MinFrameInterval = r.minInterval;
      c.caps.MaxFrameInterval = r.maxInterval;
      caps.push_back(c);
    }
    return caps;
  }

  HRESULT SetFormat(const MediaType& mt) override {
    const BITMAPINFOHEADER& b = mt.Vih()->bmiHeader;
    for (const SizeRange& r : probe_.sizes) {
      const PixMap* m = MapOf(r.pix);
      if (m->fourcc != b.biCompression || m->bits != b.biBitCount || !Fits(r, b.biWidth, b.biHeight)) continue;
      v4l2_format f{};
      f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      f.fmt.pix.width = __u32(b.biWidth);
      f.fmt.pix.height = __u32(b.biHeight);
      f.fmt.pix.pixelformat = r.pix;
      f.fmt.pix.field = V4L2_FIELD_NONE;
      if (Xioctl(fd_, VIDIOC_S_FMT, &f) < 0) continue;
      if (LONG(f.fmt.pix.width) != b.biWidth || LONG(f.fmt.pix.height) != b.biHeight || f.fmt.pix.pixelformat != r.pix)
        continue;
      REFERENCE_TIME t = mt.Vih()->AvgTimePerFrame;
      if (t > 0) {
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe = {__u32(t), 10000000};  // 100 ns units
        Xioctl(fd_, VIDIOC_S_PARM, &parm);
      }
      std::lock_guard<std::mutex> g(m_);
      format_ = MediaType::Video(m->fourcc, m->bits, b.biWidth, b.biHeight, t);
      pix_ = r.pix;
      bytesPerLine_ = f.fmt.pix.bytesperline;
      return S_OK;
    }
    return E_FAIL;
  }
  MediaType Format() override {
    std::lock_guard<std::mutex> g(m_);
    return format_;
  }

  bool HasProcAmp() override {
    for (auto& c : ctrl_)
      if (c.present) return true;
    return false;
  }
  HRESULT ProcRange(LONG prop, LONG* mn, LONG* mx, LONG* step, LONG* def, LONG* caps) override {
    if (!Has(prop)) return E_PROP_ID_UNSUPPORTED;
    const Ctrl& c = ctrl_[prop];
    *mn = c.min;
    *mx = c.max;
    *step = c.step;
    *def = c.def;
    *caps = VideoProcAmp_Flags_Manual | (c.hasAuto ? VideoProcAmp_Flags_Auto : 0);
    return S_OK;
  }
  HRESULT ProcSet(LONG prop, LONG value, LONG flags) override {
    if (!Has(prop)) return E_PROP_ID_UNSUPPORTED;
    const Ctrl& c = ctrl_[prop];
    if (flags == VideoProcAmp_Flags_Auto) {
      if (!c.hasAuto) return E_INVALIDARG;
      return SetCtrl(kAutoCids[prop], 1);
    }
    if (value < c.min || value > c.max) return E_INVALIDARG;
    if (c.hasAuto) SetCtrl(kAutoCids[prop], 0);
    return SetCtrl(kProcCids[prop], value);
  }
  HRESULT ProcGet(LONG prop, LONG* value, LONG* flags) override {
    if (!Has(prop)) return E_PROP_ID_UNSUPPORTED;
    v4l2_control c{kProcCids[prop], 0};
    if (Xioctl(fd_, VIDIOC_G_CTRL, &c) < 0) return E_FAIL;
    *value = c.value;
    *flags = VideoProcAmp_Flags_Manual;
    v4l2_control a{kAutoCids[prop], 0};
    if (ctrl_[prop].hasAuto && Xioctl(fd_, VIDIOC_G_CTRL, &a) == 0 && a.value) *flags = VideoProcAmp_Flags_Auto;
    return S_OK;
  }

  bool HasDecoder() override { return standards_ != 0; }
  LONG Standards() override { return standards_; }
  HRESULT PutStandard(LONG s) override {
    for (const StdMap& m : kStds) {
      if (m.analog != s || !(standards_ & s)) continue;
      v4l2_std_id id = m.v4l2;
      return Xioctl(fd_, VIDIOC_S_STD, &id) == 0 ? S_OK : E_FAIL;
    }
    return E_INVALIDARG;
  }
  HRESULT GetStandard(LONG* s) override {
    v4l2_std_id id = 0;
    if (Xioctl(fd_, VIDIOC_G_STD, &id) < 0) return E_FAIL;
    *s = ToAnalog(id);
    return S_OK;
  }

  std::vector<CrossbarInfo> Crossbars() override {
    if (inputs_.size() < 2) return {};
    CrossbarInfo x;
    x.inputs = inputs_;
    x.outputs = {PhysConn_Video_VideoDecoder};
    return {x};
  }
  HRESULT Route(int, LONG, LONG input) override {
    int in = int(input);
    return Xioctl(fd_, VIDIOC_S_INPUT, &in) == 0 ? S_OK : E_FAIL;
  }

  HRESULT Start() override {
    Stop();
    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (Xioctl(fd_, VIDIOC_REQBUFS, &req) < 0 || req.count < 1) return E_FAIL;
    for (__u32 i = 0; i < std::min<__u32>(req.count, 16); i++) {
      v4l2_buffer b{};
      b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      b.memory = V4L2_MEMORY_MMAP;
      b.index = i;
      if (Xioctl(fd_, VIDIOC_QUERYBUF, &b) < 0) return Fail();
      void* p = Ops().mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, off_t(b.m.offset));
      if (p == MAP_FAILED) return Fail();
      maps_.push_back({p, b.length});
      if (Xioctl(fd_, VIDIOC_QBUF, &b) < 0) return Fail();
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Xioctl(fd_, VIDIOC_STREAMON, &type) < 0) return Fail();
    streaming_ = true;
    quit_ = false;
    return S_OK;
  }

  bool NextFrame(std::vector<BYTE>& frame, REFERENCE_TIME* t) override {
    MediaType fmt = Format();
    const BITMAPINFOHEADER& bih = fmt.Vih()->bmiHeader;
    while (!quit_) {
      pollfd p{fd_, POLLIN, 0};
      int r = Ops().poll(&p, 1, 50);
      if (r < 0 && errno != EINTR) return false;
      if (r <= 0) continue;
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;  // the device is gone
      v4l2_buffer b{};
      b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      b.memory = V4L2_MEMORY_MMAP;
      if (Xioctl(fd_, VIDIOC_DQBUF, &b) < 0) {
        if (errno == EAGAIN) continue;
        return false;
      }
      bool ok = b.index < maps_.size() && b.bytesused <= maps_[b.index].length &&
                reader_.Read(pix_, bytesPerLine_, static_cast<const BYTE*>(maps_[b.index].addr), b.bytesused, bih,
                             frame);
      if (b.index < maps_.size() && Xioctl(fd_, VIDIOC_QBUF, &b) < 0) return false;
      if (!ok) {
        dropped_++;
        continue;
      }
      *t = REFERENCE_TIME(b.timestamp.tv_sec) * 10000000 + REFERENCE_TIME(b.timestamp.tv_usec) * 10;
      return true;
    }
    return false;
  }
  void Interrupt() override { quit_ = true; }
  void Stop() override {
    if (streaming_) {
      int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      Xioctl(fd_, VIDIOC_STREAMOFF, &type);
      streaming_ = false;
    }
    for (auto& m : maps_) Ops().munmap(m.addr, m.length);
    if (!maps_.empty()) {
      v4l2_requestbuffers req{};
      req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      req.memory = V4L2_MEMORY_MMAP;
      Xioctl(fd_, VIDIOC_REQBUFS, &req);
    }
    maps_.clear();
  }

 private:
  struct Ctrl {
    bool present = false, hasAuto = false;
    LONG min = 0, max = 0, step = 1, def = 0;
  };
  struct Map {
    void* addr;
    size_t length;
  };

  static bool Fits(const SizeRange& r, LONG w, LONG h) {
    if (w < r.minW || w > r.maxW || h < r.minH || h > r.maxH) return false;
    if (r.stepW <= 0 || r.stepH <= 0) return (w == r.minW && h == r.minH) || (w == r.maxW && h == r.maxH);
    return (w - r.minW) % r.stepW == 0 && (h - r.minH) % r.stepH == 0;
  }
  bool Has(LONG prop) const { return prop >= 0 && prop < 10 && ctrl_[prop].present; }
  HRESULT SetCtrl(__u32 id, LONG v) {
    v4l2_control c{id, v};
    return Xioctl(fd_, VIDIOC_S_CTRL, &c) == 0 ? S_OK : E_FAIL;
  }
  HRESULT Fail() {
    Stop();
    return E_FAIL;
  }

  void ProbeControls() {
    for (int i = 0; i < 10; i++) {
      if (!kProcCids[i]) continue;
      v4l2_queryctrl q{};
      q.id = kProcCids[i];
      if (Xioctl(fd_, VIDIOC_QUERYCTRL, &q) < 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED)) continue;
      Ctrl& c = ctrl_[i];
      c.present = true;
      c.min = q.minimum;
      c.max = q.maximum;
      c.step = q.step;
      c.def = q.default_value;
      if (kAutoCids[i]) {
        v4l2_queryctrl a{};
        a.id = kAutoCids[i];
        c.hasAuto = Xioctl(fd_, VIDIOC_QUERYCTRL, &a) == 0 && !(a.flags & V4L2_CTRL_FLAG_DISABLED);
      }
    }
    for (__u32 i = 0; i < 16; i++) {
      v4l2_input in{};
      in.index = i;
      if (Xioctl(fd_, VIDIOC_ENUMINPUT, &in) < 0) break;
      std::string name = Bounded(in.name, sizeof in.name);
      bool svideo = name.find("S-Video") != std::string::npos || name.find("SVideo") != std::string::npos;
      inputs_.push_back(in.type == V4L2_INPUT_TYPE_TUNER ? PhysConn_Video_Tuner
                        : svideo                        ? PhysConn_Video_SVideo
                                                        : PhysConn_Video_Composite);
      standards_ |= ToAnalog(in.std);
    }
  }

  int fd_;
  Probe probe_;
  std::mutex m_;
  MediaType format_;
  __u32 pix_ = 0;
  __u32 bytesPerLine_ = 0;
  Ctrl ctrl_[10];
  std::vector<LONG> inputs_;
  LONG standards_ = 0;
  std::vector<Map> maps_;
  bool streaming_ = false;
  std::atomic<bool> quit_{false};
  std::atomic<int> dropped_{0};
  FrameReader reader_;
};

}  // namespace

std::vector<CameraEntry> V4l2Cameras() {
  std::vector<CameraEntry> out;
  for (const std::string& node : Ops().nodes()) {
    int fd = Ops().open(node.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) continue;
    Probe p = ProbeDevice(fd);
    Ops().close(fd);
    // Cameras with only compressed or vendor formats we cannot offer are not listed.
    if (!p.ok) continue;
    out.push_back({p.name, [node]() -> std::unique_ptr<Camera> {
                     int fd = Ops().open(node.c_str(), O_RDWR | O_NONBLOCK);
                     if (fd < 0) return nullptr;
                     Probe p = ProbeDevice(fd);
                     if (!p.ok) {
                       Ops().close(fd);
                       return nullptr;
                     }
                     return std::make_unique<V4l2Camera>(fd, std::move(p));
                   }});
  }
  return out;
}

}  // namespace velmora::dshow

void PlatformTest_V4l2UseOps(const PlatformTestV4l2Ops* ops) {
  velmora::dshow::g_ops.store(ops ? ops : &velmora::dshow::kSystem);
}
