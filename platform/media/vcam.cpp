// Virtual cameras on the platform clock, with the personalities tests set
// (formats and capability lists, refused sizes, crossbars, picture controls,
// analog standards, a DV camcorder, a video-port card, failures), the test
// pattern and the camera hooks of platform_test.h.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}
#include "velsws.h"
#include "dshow_dv.h"
// INT32 comes from windef.h; keep jmorecfg.h from declaring its own.
#define XMD_H
#include <jpeglib.h>

#include "clock_change.h"
#include "dshow_internal.h"
#include "media_internal.h"
#include "platform_internal.h"

namespace velmora::dshow {

namespace {

struct CameraRegistry {
  std::mutex m;
  bool installed = false;
  std::vector<PlatformTestCamera> cameras;
  std::vector<std::string> calls;
};

CameraRegistry& Cams() {
  static CameraRegistry* r = new CameraRegistry;
  return *r;
}

constexpr DWORD kYUY2 = AmFourCC('Y', 'U', 'Y', '2');
constexpr DWORD kDvsd = AmFourCC('d', 'v', 's', 'd');
constexpr DWORD kMJPG = AmFourCC('M', 'J', 'P', 'G');

// Blocks of the frame number: 16 across the top strip, bit 0 leftmost.
constexpr int kBits = 16;
int StripHeight(int h) { return std::max(2, h / 8); }

AVPixelFormat PixFmt(DWORD fourcc) {
  switch (fourcc) {
    case AmFourCC('I', '4', '2', '0'):
    case AmFourCC('I', 'Y', 'U', 'V'):
    case AmFourCC('Y', 'V', '1', '2'):
      return AV_PIX_FMT_YUV420P;
    case AmFourCC('Y', 'U', 'Y', '2'):
    case AmFourCC('Y', 'U', 'Y', 'V'):
      return AV_PIX_FMT_YUYV422;
    case AmFourCC('U', 'Y', 'V', 'Y'):
      return AV_PIX_FMT_UYVY422;
    default:
      return AV_PIX_FMT_NONE;
  }
}

std::vector<BYTE> Jpeg(const std::vector<BYTE>& bgr, int w, int h) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 3;
  c.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<BYTE*>(bgr.data()) + size_t(c.next_scanline) * size_t(w) * 3;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<BYTE> out(mem, mem + size);
  free(mem);
  return out;
}

}  // namespace

std::vector<BYTE> PatternFrame(int n, DWORD fourcc, WORD bits, LONG w, LONG h, bool white, bool numbered) {
  std::vector<BYTE> bgr = Pattern(n, w, h, numbered);
  if (white) std::fill(bgr.begin(), bgr.end(), BYTE(255));
  if (fourcc == BI_RGB) {
    int bpp = bits / 8;
    DWORD stride = ImageBytes(BI_RGB, bits, w, 1);
    std::vector<BYTE> out(size_t(stride) * size_t(h), 0);
    for (LONG y = 0; y < h; y++) {
      const BYTE* s = &bgr[size_t(y) * size_t(w) * 3];
      BYTE* d = &out[size_t(h - 1 - y) * stride];
      for (LONG x = 0; x < w; x++) std::memcpy(d + x * bpp, s + x * 3, 3);
    }
    return out;
  }
  if (fourcc == kMJPG) return Jpeg(bgr, w, h);
  AVPixelFormat fmt = PixFmt(fourcc);
  if (fmt == AV_PIX_FMT_NONE) return {};
  std::vector<BYTE> out(ImageBytes(fourcc, bits, w, h));
  SwsContext* s = sws_getContext(w, h, AV_PIX_FMT_BGR24, w, h, fmt, SWS_POINT, nullptr, nullptr, nullptr);
  if (!s) return {};
  uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {int(w), 0, 0, 0};
  if (fmt == AV_PIX_FMT_YUV420P) {
    size_t ysz = size_t(w) * size_t(h), csz = ysz / 4;
    bool yv12 = fourcc == AmFourCC('Y', 'V', '1', '2');
    dst[1] = out.data() + ysz + (yv12 ? csz : 0);
    dst[2] = out.data() + ysz + (yv12 ? 0 : csz);
    dstStride[1] = dstStride[2] = int(w) / 2;
  } else {
    dstStride[0] = int(w) * 2;
  }
  VelSwsScalePacked(s, bgr.data(), int(w) * 3, int(h), dst, dstStride);
  sws_freeContext(s);
  return out;
}

void RecordCall(const std::string& line) {
  std::lock_guard<std::mutex> g(Cams().m);
  if (Cams().calls.size() < 100000) Cams().calls.push_back(line);
}

namespace {

class VirtualCamera : public Camera, public media::Clocked {
 public:
  explicit VirtualCamera(PlatformTestCamera p) : p_(std::move(p)) {
    if (p_.dv) p_.formats = {{kDvsd, 24, 720, 576}};
    if (p_.formats.empty()) p_.formats = {{kYUY2, 16, 640, 480}};
    const PlatformTestCameraFormat& f = p_.formats.front();
    LONG w = f.maxWidth > 0 ? f.maxWidth : f.width, h = f.maxWidth > 0 ? f.maxHeight : f.height;
    format_ = TypeOf(f.fourcc, f.bits, w, h, 333333);
    for (int i = 0; i < 10; i++) {
      proc_[i] = p_.procAmp[i].def;
      procFlags_[i] = VideoProcAmp_Flags_Manual;
    }
    wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  }
  ~VirtualCamera() override {
    Stop();
    CloseHandle(wake);
  }

  std::string Name() override { return p_.name; }
  int CapsSize() override { return p_.capsSize; }
  std::vector<CameraCap> Caps() override {
    std::vector<CameraCap> caps;
    for (const PlatformTestCameraFormat& f : p_.formats) {
      CameraCap c;
      bool range = f.maxWidth > 0;
      LONG w = range ? f.maxWidth : f.width, h = range ? f.maxHeight : f.height;
      c.type = TypeOf(f.fourcc, f.bits, w, h, 333333);
      c.caps.guid = FORMAT_VideoInfo;
      c.caps.InputSize = {w, h};
      c.caps.MinCroppingSize = c.caps.MaxCroppingSize = {w, h};
      c.caps.MinOutputSize = {f.width, f.height};
      c.caps.MaxOutputSize = {w, h};
      c.caps.OutputGranularityX = range ? f.granX : 0;
      c.caps.OutputGranularityY = range ? f.granY : 0;
      c.caps.MinFrameInterval = 333333;
      c.caps.MaxFrameInterval = 10000000;
      caps.push_back(c);
    }
    return caps;
  }
  HRESULT SetFormat(const MediaType& mt) override {
    const BITMAPINFOHEADER& b = mt.Vih()->bmiHeader;
    // A refused size is answered as some drivers do: no error, no change.
    for (auto& r : p_.refusedSizes)
      if (r.first == b.biWidth && r.second == b.biHeight) return S_FALSE;
    for (const PlatformTestCameraFormat& f : p_.formats) {
      if (f.fourcc != b.biCompression || f.bits != b.biBitCount) continue;
      if (!Fits(f, b.biWidth, b.biHeight)) continue;
      std::lock_guard<std::mutex> g(m_);
      format_ = TypeOf(f.fourcc, f.bits, b.biWidth, b.biHeight, mt.Vih()->AvgTimePerFrame);
      // A video-port card takes the format but streams through its port.
      return p_.videoPort ? S_FALSE : S_OK;
    }
    return E_FAIL;
  }
  MediaType Format() override {
    std::lock_guard<std::mutex> g(m_);
    return format_;
  }
  bool IsDV() override { return p_.dv; }
  bool HasPreviewPin() override { return p_.previewPin; }
  bool HasVideoPort() override { return p_.videoPort; }
  bool FailConnect() override { return p_.failConnect; }

  bool HasProcAmp() override {
    for (auto& a : p_.procAmp)
      if (a.present) return true;
    return false;
  }
  HRESULT ProcRange(LONG prop, LONG* mn, LONG* mx, LONG* step, LONG* def, LONG* caps) override {
    if (!Has(prop)) return E_PROP_ID_UNSUPPORTED;
    const PlatformTestProcAmp& a = p_.procAmp[prop];
    *mn = a.min;
    *mx = a.max;
    *step = a.step;
    *def = a.def;
    *caps = VideoProcAmp_Flags_Manual | (a.hasAuto ? VideoProcAmp_Flags_Auto : 0);
    return S_OK;
  }
  HRESULT ProcSet(LONG prop, LONG value, LONG flags) override {
    if (!Has(prop)) return E_PROP_ID_UNSUPPORTED;
    const PlatformTestProcAmp& a = p_.procAmp[prop];
    if (value < a.min || value > a.max) return E_INVALIDARG;
    if (flags == VideoProcAmp_Flags_Auto && !a.hasAuto) return E_INVALIDARG;
    std::lock_guard<std::mutex> g(m_);
    proc_[prop] = value;
    procFlags_[prop] = flags;
    return S_OK;
  }
  HRESULT ProcGet(LONG prop, LONG* value, LONG* flags) override {
    if (!Has(prop)) return E_PROP_ID_UNSUPPORTED;
    std::lock_guard<std::mutex> g(m_);
    *value = proc_[prop];
    *flags = procFlags_[prop];
    return S_OK;
  }

  bool HasDecoder() override { return p_.analogDecoder; }
  LONG Standards() override { return p_.acceptedStandards; }
  HRESULT PutStandard(LONG s) override {
    if (s == 0 || (s & (s - 1)) || !(s & p_.acceptedStandards)) return E_FAIL;
    std::lock_guard<std::mutex> g(m_);
    p_.standard = s;
    return S_OK;
  }
  HRESULT GetStandard(LONG* s) override {
    std::lock_guard<std::mutex> g(m_);
    *s = p_.standard;
    return S_OK;
  }

  std::vector<CrossbarInfo> Crossbars() override {
    std::vector<CrossbarInfo> out;
    for (auto& x : p_.crossbars) out.push_back({x.inputs, x.outputs, x.inputRelated, x.outputRelated, x.refused});
    return out;
  }
  std::vector<CrossbarLink> Links() override {
    if (p_.links.empty()) return Camera::Links();
    std::vector<CrossbarLink> out;
    for (auto& l : p_.links) out.push_back({l.fromXbar, l.fromOutput, l.toXbar, l.toInput});
    return out;
  }
  HRESULT Route(int, LONG, LONG) override { return S_OK; }

  HRESULT Start() override {
    if (p_.failRun) return E_FAIL;
    std::lock_guard<std::mutex> g(m_);
    quit_ = false;
    frames_ = 0;
    still_.clear();
    startMs_ = NowMs();
    ResetEvent(wake);
    if (!registered_) {
      idle = false;
      media::RegisterClocked(this);
      registered_ = true;
    }
    return S_OK;
  }

  bool NextFrame(std::vector<BYTE>& frame, REFERENCE_TIME* t) override {
    MediaType fmt = Format();
    const BITMAPINFOHEADER& b = fmt.Vih()->bmiHeader;
    REFERENCE_TIME per = fmt.Vih()->AvgTimePerFrame > 0 ? fmt.Vih()->AvgTimePerFrame : 333333;
    uint64_t due = 0;
    for (;;) {
      uint64_t now = 0;
      {
        std::lock_guard<std::mutex> g(m_);
        if (quit_) {
          media::SetIdle(this, true, UINT64_MAX);  // the stream is over: nothing more is due
          return false;
        }
        // Frame k completes k frame times after the start (in whole ms).
        due = startMs_ + uint64_t(int64_t(frames_ + 1) * per / 10000);
        now = NowMs();
        if (now >= due) break;
        media::SetIdle(this, true, due);
      }
      // Until the frame is due, not for a span from now: a test's clock may
      // move between the idle mark and the wait.
      velmora::WaitForAnyUntil(1, &wake, due);
      media::SetIdle(this, false, 0);
    }
    media::SetIdle(this, false, 0);
    int k = ++frames_;
    if (p_.vanishAfter > 0 && k > p_.vanishAfter) {
      media::SetIdle(this, true, UINT64_MAX);
      return false;
    }
    if (p_.dv) {
      std::vector<BYTE> bgr = Pattern(k, 720, 576, p_.numbered);
      if (!dv_.Encode(bgr.data(), 720, 576, frame)) return false;
    } else if (p_.stillPicture) {
      if (still_.empty())
        still_ = PatternFrame(1, b.biCompression, b.biBitCount, b.biWidth, b.biHeight, false, p_.numbered);
      frame = still_;
    } else {
      frame = PatternFrame(k, b.biCompression, b.biBitCount, b.biWidth, b.biHeight, Flash(due), p_.numbered);
    }
    *t = REFERENCE_TIME(due - startMs_) * 10000;
    return true;
  }
  void Interrupt() override {
    std::lock_guard<std::mutex> g(m_);
    quit_ = true;
    SetEvent(wake);
  }
  void Stop() override {
    Interrupt();
    std::lock_guard<std::mutex> g(m_);
    if (registered_) {
      media::UnregisterClocked(this);
      registered_ = false;
    }
  }

 private:
  static MediaType TypeOf(DWORD fourcc, WORD bits, LONG w, LONG h, REFERENCE_TIME frameTime) {
    MediaType mt = MediaType::Video(fourcc, bits, w, h, frameTime);
    if (fourcc == kDvsd) mt.Vih()->bmiHeader.biSizeImage = h == 576 ? 144000 : 120000;
    return mt;
  }
  static bool Fits(const PlatformTestCameraFormat& f, LONG w, LONG h) {
    if (f.maxWidth <= 0) return w == f.width && h == f.height;
    if (w < f.width || h < f.height || w > f.maxWidth || h > f.maxHeight) return false;
    if (f.granX <= 0 || f.granY <= 0) return (w == f.width && h == f.height) || (w == f.maxWidth && h == f.maxHeight);
    return (w - f.width) % f.granX == 0 && (h - f.height) % f.granY == 0;
  }
  bool Has(LONG prop) const { return prop >= 0 && prop < 10 && p_.procAmp[prop].present; }
  // Whether the frame due at `due` is a timing mark's; the first of each
  // period's run is logged.
  bool Flash(uint64_t due) {
    const uint64_t every = uint64_t(std::max(0, p_.flashEveryMs));
    if (!every || due % every >= std::min<uint64_t>(200, every / 2)) return false;
    if (due / every != lastFlash_) {
      lastFlash_ = due / every;
      if (FILE* f = p_.flashLog.empty() ? nullptr : fopen(p_.flashLog.c_str(), "a")) {
        fprintf(f, "%llu\n", (unsigned long long)due);
        fclose(f);
      }
    }
    return true;
  }

  PlatformTestCamera p_;
  std::mutex m_;
  MediaType format_;
  LONG proc_[10]{}, procFlags_[10]{};
  bool quit_ = false, registered_ = false;
  int frames_ = 0;
  uint64_t startMs_ = 0;
  uint64_t lastFlash_ = UINT64_MAX;
  DvCodec dv_{true};
  std::vector<BYTE> still_;
};

}  // namespace

// VELMORA_CAMERA=virtual[:WIDTHxHEIGHT][:numbered] puts one virtual camera
// (YUY2, 640x480 unless a size is given) in place of the real ones when no
// test hook installed any: for processes that reach the cameras only through
// a product library, whose copy of this layer the hooks cannot reach. Its
// pictures carry the frame number's blocks only when asked (tests that count
// frames): a person looking at the demo sees the plain moving picture.
static bool CameraFromEnvironment(PlatformTestCamera* out) {
  const char* v = getenv("VELMORA_CAMERA");
  if (!v || strncmp(v, "virtual", 7) != 0 || (v[7] != 0 && v[7] != ':')) return false;
  PlatformTestCamera c;
  c.numbered = false;
  for (const char* p = v + 7; *p == ':';) {
    const char* next = strchr(p + 1, ':');
    const std::string part(p + 1, next ? next : p + strlen(p));
    int w = 0, h = 0;
    char tail = 0;
    if (part == "numbered")
      c.numbered = true;
    else if (sscanf(part.c_str(), "%dx%d%c", &w, &h, &tail) == 2 && w > 0 && h > 0 && w <= 4096 && h <= 4096)
      c.formats = {{0x32595559 /* YUY2 */, 16, w, h}};
    if (!next) break;
    p = next;
  }
  // VELMORA_MARKS: white frames as timing marks, logged in the program folder.
  if ((c.flashEveryMs = media::MarksPeriodMs()) > 0) {
    const std::string dir = velmora::ProgramFolder() + "/log";
    mkdir(dir.c_str(), 0700);
    c.flashLog = dir + "/virtual-camera-flashes.log";
    if (FILE* f = fopen(c.flashLog.c_str(), "w")) fclose(f);
  }
  *out = c;
  return true;
}

std::vector<CameraEntry> VirtualCameras(bool* installed) {
  std::lock_guard<std::mutex> g(Cams().m);
  if (!Cams().installed) {
    PlatformTestCamera c;
    if (CameraFromEnvironment(&c)) {
      Cams().installed = true;
      Cams().cameras = {c};
    }
  }
  *installed = Cams().installed;
  std::vector<CameraEntry> out;
  if (!Cams().installed) return out;
  for (const PlatformTestCamera& c : Cams().cameras) {
    out.push_back({c.name, [c]() -> std::unique_ptr<Camera> {
                     RecordCall("Bind " + c.name);
                     return std::make_unique<VirtualCamera>(c);
                   }});
  }
  return out;
}

}  // namespace velmora::dshow

using namespace velmora::dshow;

void PlatformTest_CameraUseVirtual(const std::vector<PlatformTestCamera>& cameras) {
  std::lock_guard<std::mutex> g(Cams().m);
  Cams().installed = true;
  Cams().cameras = cameras;
  Cams().calls.clear();
}

void PlatformTest_CameraUseReal() {
  std::lock_guard<std::mutex> g(Cams().m);
  Cams().installed = false;
}

std::vector<std::string> PlatformTest_CameraTakeCalls() {
  std::lock_guard<std::mutex> g(Cams().m);
  std::vector<std::string> out;
  out.swap(Cams().calls);
  return out;
}

std::vector<BYTE> PlatformTest_CameraPattern(int n, int w, int h) { return Pattern(n, w, h, true); }

namespace velmora::dshow {

std::vector<BYTE> Pattern(int n, int w, int h, bool numbered) {
  if (w <= 0 || h <= 0) return {};
  std::vector<BYTE> bgr(size_t(w) * size_t(h) * 3);
  int strip = StripHeight(h), bw = std::max(1, w / kBits);
  // Soft moving gradients: smooth enough for any codec, different every frame.
  std::vector<BYTE> bx(static_cast<size_t>(w)), gy(static_cast<size_t>(h)), rxy(static_cast<size_t>(w + h));
  for (int x = 0; x < w; x++) bx[size_t(x)] = BYTE(64 + 64 * std::sin((x + 4.0 * n) * 0.05));
  for (int y = 0; y < h; y++) gy[size_t(y)] = BYTE(128 + 64 * std::sin((y + 2.0 * n) * 0.04));
  for (int i = 0; i < w + h; i++) rxy[size_t(i)] = BYTE(128 + 96 * std::sin((i + 3.0 * n) * 0.03));
  for (int y = 0; y < h; y++) {
    BYTE* row = &bgr[size_t(y) * size_t(w) * 3];
    for (int x = 0; x < w; x++) {
      BYTE* p = row + x * 3;
      if (numbered && y < strip) {
        int bit = x / bw;
        BYTE v = bit < kBits && ((n >> bit) & 1) ? 235 : 16;
        p[0] = p[1] = p[2] = v;
        continue;
      }
      p[0] = bx[size_t(x)];
      p[1] = gy[size_t(y)];
      p[2] = rxy[size_t(x + y)];
    }
  }
  return bgr;
}

}  // namespace velmora::dshow

int PlatformTest_CameraFrameNumber(const BYTE* frame, DWORD fourcc, int bits, int w, int h) {
  if (!frame || w < kBits || h < 2) return -1;
  int strip = StripHeight(h), bw = std::max(1, w / kBits);
  auto luma = [&](int x, int y) -> int {
    switch (fourcc) {
      case BI_RGB: {
        int bpp = bits / 8;
        const BYTE* p = frame + size_t(h - 1 - y) * ImageBytes(BI_RGB, WORD(bits), w, 1) + size_t(x) * bpp;
        return (p[0] * 29 + p[1] * 150 + p[2] * 77) >> 8;
      }
      case AmFourCC('I', '4', '2', '0'):
      case AmFourCC('I', 'Y', 'U', 'V'):
      case AmFourCC('Y', 'V', '1', '2'):
        return frame[size_t(y) * w + x];
      case AmFourCC('Y', 'U', 'Y', '2'):
      case AmFourCC('Y', 'U', 'Y', 'V'):
        return frame[(size_t(y) * w + x) * 2];
      case AmFourCC('U', 'Y', 'V', 'Y'):
        return frame[(size_t(y) * w + x) * 2 + 1];
      default:
        return -1;
    }
  };
  int n = 0;
  for (int bit = 0; bit < kBits; bit++) {
    int v = luma(bit * bw + bw / 2, strip / 2);
    if (v < 0) return -1;
    if (v >= 128) n |= 1 << bit;
  }
  return n;
}

std::vector<BYTE> PlatformTest_CameraPatternAs(int n, DWORD fourcc, int bits, int width, int height) {
  return PatternFrame(n, fourcc, WORD(bits), width, height);
}
