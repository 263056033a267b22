#include "PostProc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

extern "C" {
#include <libpostproc/postprocess.h>
}

namespace pic {

// ---- deblocking (libpostproc) ----
std::string DeblockMode(int quality) {
  static const uint8_t kPresets[7] = {0x00, 0x02, 0x03, 0x23, 0x33, 0x37, 0x77};
  int preset = kPresets[quality < 0 ? 0 : std::min(quality, 6)];
  // Bits 0..2 luma, 4..6 chroma: vertical, horizontal deblocking, deringing.
  static const char* kNames[3] = {"vb", "hb", "dr"};
  std::string mode;
  for (int i = 0; i < 3; ++i) {
    bool luma = preset & (1 << i), chroma = preset & (0x10 << i);
    if (!luma && !chroma) continue;
    if (!mode.empty()) mode += '/';
    mode += kNames[i];
    if (!chroma) mode += ":y";
    else if (!luma) mode += ":n";
  }
  return mode;
}

namespace {

class Deblocker : public PostFilter {
public:
  Deblocker(int w, int h) : m_w(w), m_h(h) {
    if (w > 15 && h > 15) m_ctx = pp_get_context(w, h, PP_CPU_CAPS_AUTO | PP_FORMAT_420);
    m_qp.assign(std::max(256, w / 16 + 2), 10);
    int cw = (w + 1) / 2, ch = (h + 1) / 2;
    m_out.resize((size_t)w * h + 2 * (size_t)cw * ch);
  }
  ~Deblocker() override {
    if (m_mode) pp_free_mode(m_mode);
    if (m_ctx) pp_free_context(m_ctx);
  }
  bool Run(Yuv& f, const PostProcBlock& s) override {
    if (!m_ctx) return false;
    std::string name = DeblockMode(s.deblockQuality);
    if (name.empty()) return false;
    if (!m_mode || name != m_modeName) {
      if (m_mode) pp_free_mode(m_mode);
      m_mode = pp_get_mode_by_name_and_quality(name.c_str(), PP_QUALITY_MAX);
      m_modeName = name;
      if (!m_mode) return false;
    }
    int cw = (m_w + 1) / 2, ch = (m_h + 1) / 2;
    uint8_t* dst[3] = {m_out.data(), m_out.data() + (size_t)m_w * m_h,
                       m_out.data() + (size_t)m_w * m_h + (size_t)cw * ch};
    int dstStride[3] = {m_w, cw, cw};
    const uint8_t* src[3] = {f.p[0], f.p[1], f.p[2]};
    pp_postprocess(src, f.stride, dst, dstStride, m_w, m_h, m_qp.data(), 0, m_mode, m_ctx, 0);
    for (int k = 0; k < 3; ++k) {
      int rows = k ? ch : m_h, bytes = k ? cw : m_w;
      for (int r = 0; r < rows; ++r)
        std::memcpy(f.p[k] + (size_t)r * f.stride[k], dst[k] + (size_t)r * dstStride[k], bytes);
    }
    return true;
  }

private:
  int m_w, m_h;
  pp_context* m_ctx = nullptr;
  pp_mode* m_mode = nullptr;
  std::string m_modeName;
  std::vector<int8_t> m_qp;
  std::vector<uint8_t> m_out;
};

// ---- temporal smoother ----
// Each luma pixel moves toward its previous output by a share that falls
// from one half (no change) to nothing (a change of strength / 4 or more),
// so still noise settles while motion passes through.
class Smoother : public PostFilter {
public:
  Smoother(int w, int h) : m_prev((size_t)w * h) {}
  bool Run(Yuv& f, const PostProcBlock& s) override {
    int t = s.smoothStrength / 4;
    if (t <= 0) return false;
    if (!m_valid) {
      for (int r = 0; r < f.h; ++r) std::memcpy(&m_prev[(size_t)r * f.w], f.p[0] + (size_t)r * f.stride[0], f.w);
      m_valid = true;
      return false;
    }
    for (int r = 0; r < f.h; ++r) {
      uint8_t* y = f.p[0] + (size_t)r * f.stride[0];
      uint8_t* p = &m_prev[(size_t)r * f.w];
      for (int x = 0; x < f.w; ++x) {
        int d = y[x] - p[x], a = d < 0 ? -d : d;
        if (a < t) y[x] = (uint8_t)(y[x] - d * (t - a) * 8 / t / 16);
        p[x] = y[x];
      }
    }
    return true;
  }

private:
  std::vector<uint8_t> m_prev;
  bool m_valid = false;
};

// ---- 3-D denoiser ----
class Denoiser : public PostFilter {
public:
  Denoiser(int w, int h) : m_w(w), m_h(h) {
    int cw = (w + 1) / 2, ch = (h + 1) / 2;
    m_prev[0].resize((size_t)w * h);
    m_prev[1].resize((size_t)cw * ch);
    m_prev[2].resize((size_t)cw * ch);
    m_line.resize(w);
  }
  bool Run(Yuv& f, const PostProcBlock& s) override {
    double ls = s.denoiseLuma / 100.0, cs = s.denoiseChroma / 100.0, lt = s.denoiseTime / 100.0;
    double ct = ls > 0 ? lt * cs / ls : 0;
    Tables(ls, cs, lt, ct);
    int cw = (m_w + 1) / 2, ch = (m_h + 1) / 2;
    for (int k = 0; k < 3; ++k) {
      int w = k ? cw : m_w, h = k ? ch : m_h;
      if (!m_valid)
        for (int r = 0; r < h; ++r) std::memcpy(&m_prev[k][(size_t)r * w], f.p[k] + (size_t)r * f.stride[k], w);
      Plane(f.p[k], f.stride[k], w, h, m_prev[k].data(), k ? m_coef[1] : m_coef[0], k ? m_coef[3] : m_coef[2]);
    }
    m_valid = true;
    return true;
  }

  // Coefficient for a difference d (-256..255) at strength s: the nearest
  // integer to d * (1 - |d|/255)^g, g = ln 0.25 / ln(1 - s/255).
  static void Coefs(double s, int* c) {
    if (s <= 0) {
      std::fill(c, c + 512, 0);
      return;
    }
    s = std::min(s, 254.999);
    double g = std::log(0.25) / std::log(1.0 - s / 255.0);
    for (int d = -256; d < 256; ++d) {
      double sim = std::max(0.0, 1.0 - std::abs(d) / 255.0);
      double v = std::pow(sim, g) * d;
      c[d + 256] = (int)(v < 0 ? v - 0.5 : v + 0.5);
    }
  }

private:
  void Tables(double ls, double cs, double lt, double ct) {
    double want[4] = {ls, cs, lt, ct};
    if (m_haveTables && std::equal(want, want + 4, m_strengths)) return;
    for (int i = 0; i < 4; ++i) {
      m_strengths[i] = want[i];
      Coefs(want[i], m_coef[i]);
    }
    m_haveTables = true;
  }
  static inline int Lp(int prev, int cur, const int* c) { return cur + c[prev - cur + 256]; }
  // Along the row, then against the row above, then against the previous
  // output frame; the output becomes the next frame's history.
  void Plane(uint8_t* f, int stride, int w, int h, uint8_t* prev, const int* sp, const int* tm) {
    int* line = m_line.data();
    for (int r = 0; r < h; ++r) {
      uint8_t* row = f + (size_t)r * stride;
      uint8_t* pr = prev + (size_t)r * w;
      int pix = row[0];
      line[0] = r ? Lp(line[0], pix, sp) : pix;
      row[0] = pr[0] = (uint8_t)Lp(pr[0], line[0], tm);
      for (int x = 1; x < w; ++x) {
        pix = Lp(pix, row[x], sp);
        line[x] = r ? Lp(line[x], pix, sp) : pix;
        row[x] = pr[x] = (uint8_t)Lp(pr[x], line[x], tm);
      }
    }
  }

  int m_w, m_h;
  std::vector<uint8_t> m_prev[3];
  std::vector<int> m_line;
  int m_coef[4][512];
  double m_strengths[4] = {0, 0, 0, 0};
  bool m_haveTables = false, m_valid = false;
};

// ---- luma and chroma ----
inline uint8_t Clamp8(int v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

class LumaFilter : public PostFilter {
public:
  bool Run(Yuv& f, const PostProcBlock& s) override {
    bool gain = s.lumaGain != s.neutralGain || s.lumaOffset != s.neutralOffset;
    bool gamma = s.gamma != s.neutralGamma && s.gamma > 0;
    if (!gain && !gamma) return false;
    uint8_t t[256];
    for (int i = 0; i < 256; ++i) {
      int v = gain ? Clamp8(s.lumaOffset + ((s.lumaGain * i + 64) >> 7)) : i;
      if (gamma) v = (int)(255.0 * std::pow(v / 255.0, 100.0 / s.gamma));
      t[i] = Clamp8(v);
    }
    for (int r = 0; r < f.h; ++r) {
      uint8_t* y = f.p[0] + (size_t)r * f.stride[0];
      for (int x = 0; x < f.w; ++x) y[x] = t[y[x]];
    }
    return true;
  }
};

class ChromaFilter : public PostFilter {
public:
  ChromaFilter() {
    for (int h = -180; h <= 180; ++h) {
      m_cos[h + 180] = (int)(128 * std::cos(h * M_PI / 180));
      m_sin[h + 180] = (int)(128 * std::sin(h * M_PI / 180));
    }
  }
  bool Run(Yuv& f, const PostProcBlock& s) override {
    if (s.hue == s.neutralHue && s.saturation == s.neutralSaturation) return false;
    int h = std::clamp(s.hue, -180, 180) + 180;
    int16_t c = (int16_t)m_cos[h], sn = (int16_t)m_sin[h], sat = (int16_t)s.saturation;
    int cw = (f.w + 1) / 2, ch = (f.h + 1) / 2;
    for (int r = 0; r < ch; ++r) {
      uint8_t* U = f.p[1] + (size_t)r * f.stride[1];
      uint8_t* V = f.p[2] + (size_t)r * f.stride[2];
      for (int x = 0; x < cw; ++x) {
        int16_t u = (int16_t)(U[x] - 128), v = (int16_t)(V[x] - 128);
        int16_t a = (int16_t)((int16_t)(c * u) >> 7), b = (int16_t)((int16_t)(sn * v) >> 7);
        int16_t e = (int16_t)((int16_t)(c * v) >> 7), g = (int16_t)((int16_t)(sn * u) >> 7);
        U[x] = Clamp8(128 + ((int16_t)(sat * (int16_t)(a + b)) >> 6));
        V[x] = Clamp8(128 + ((int16_t)(sat * (int16_t)(e - g)) >> 6));
      }
    }
    return true;
  }

private:
  int m_cos[361], m_sin[361];
};

template <class T, class... A>
std::unique_ptr<PostFilter> Make(A... a) {
  return std::unique_ptr<PostFilter>(new (std::nothrow) T(a...));
}

}  // namespace

std::unique_ptr<PostFilter> MakeDeblocker(int w, int h) { return Make<Deblocker>(w, h); }
std::unique_ptr<PostFilter> MakeSmoother(int w, int h) { return Make<Smoother>(w, h); }
std::unique_ptr<PostFilter> MakeDenoiser(int w, int h) { return Make<Denoiser>(w, h); }
std::unique_ptr<PostFilter> MakeLumaFilter() { return Make<LumaFilter>(); }
std::unique_ptr<PostFilter> MakeChromaFilter() { return Make<ChromaFilter>(); }

}  // namespace pic

// ---- the chain ----
POSTPROC_SETTINGS* InitPostProcSettings(POSTPROC_SETTINGS* s) {
  if (!s) return s;
  std::memset(s, 0, sizeof *s);
  s->hue = 0;
  s->saturation = 64;
  s->denoiseLuma = 150;
  s->denoiseChroma = 300;
  s->denoiseTime = 600;
  s->smoothStrength = 40;
  s->lumaGain = 128;
  s->lumaOffset = 0;
  s->gamma = 100;
  s->deblockStrength = 256;
  s->deblockQuality = 6;
  s->denoiseOn = s->smoothOn = s->deblockOn = 1;
  s->neutralHue = 0;
  s->neutralSaturation = 64;
  s->neutralGain = 128;
  s->neutralOffset = 0;
  s->neutralGamma = 100;
  return s;
}

CPostProcChain::CPostProcChain() {
  POSTPROC_SETTINGS d;
  InitPostProcSettings(&d);
  m_set = {d.hue, 0, d.saturation, 64, d.denoiseLuma, d.denoiseChroma, d.denoiseTime, d.smoothStrength,
           d.lumaGain, d.lumaOffset, d.gamma, 128, 0, 100, d.deblockStrength, d.deblockQuality,
           d.denoiseOn, d.smoothOn, d.deblockOn};
}

CPostProcChain::~CPostProcChain() = default;

void CPostProcChain::Recompute() {
  const auto& s = m_set;
  m_chromaNeeded = s.hue != s.neutralHue || s.saturation != s.neutralSaturation;
  m_lumaNeeded = s.lumaGain != s.neutralGain || s.lumaOffset != s.neutralOffset || s.gamma != s.neutralGamma;
  m_deblockActive = s.deblockOn && m_width > 600;
  m_active = (m_chromaNeeded || m_lumaNeeded || m_deblockActive || s.denoiseOn || s.smoothOn) && m_width >= 200;
}

void CPostProcChain::SetSettings(const POSTPROC_SETTINGS& s) {
  CMutexScope g(m_mu);
  m_set.hue = s.hue;
  m_set.saturation = s.saturation;
  m_set.denoiseLuma = s.denoiseLuma;
  m_set.denoiseChroma = s.denoiseChroma;
  m_set.denoiseTime = s.denoiseTime;
  m_set.smoothStrength = s.smoothStrength;
  m_set.lumaGain = s.lumaGain;
  m_set.lumaOffset = s.lumaOffset;
  m_set.gamma = s.gamma;
  m_set.deblockStrength = s.deblockStrength;
  m_set.deblockQuality = s.deblockQuality;
  m_set.denoiseOn = s.denoiseOn;
  m_set.smoothOn = s.smoothOn;
  m_set.deblockOn = s.deblockOn;
  Recompute();
}

void CPostProcChain::SetWidth(int width) {
  CMutexScope g(m_mu);
  m_width = width;
  Recompute();
}

void CPostProcChain::SetFormat(const BITMAPINFOHEADER& h) {
  CMutexScope g(m_mu);
  m_header = h;
  m_denoise.reset();
  m_smooth.reset();
  m_deblock.reset();
  m_luma.reset();
  m_chroma.reset();
  m_toPlanar.reset();
  m_back.reset();
  m_layout = pic::LayoutOf(h);
  if (!m_layout.Valid()) return;
  int w = m_layout.width, hh = m_layout.height;
  m_denoise = pic::MakeDenoiser(w, hh);
  m_smooth = pic::MakeSmoother(w, hh);
  m_deblock = pic::MakeDeblocker(w, hh);
  m_luma = pic::MakeLumaFilter();
  m_chroma = pic::MakeChromaFilter();
  m_toPlanar.reset(new (std::nothrow) pic::Converter);
  m_back.reset(new (std::nothrow) pic::Converter);
  BITMAPINFOHEADER p = h;
  p.biCompression = MAKEFOURCC('I', '4', '2', '0');
  p.biBitCount = 12;
  p.biHeight = hh;
  m_planar = pic::LayoutOf(p);
  if (!m_layout.Planar()) {
    try {
      m_work.assign(m_planar.size, 0);
    } catch (const std::bad_alloc&) {
      m_work.clear();
    }
  }
}

void CPostProcChain::Process(BYTE* frame, int length) {
  CMutexScope g(m_mu);
  m_lastRun = 0;
  if (!frame || !m_active || !m_layout.Valid()) return;
  // A frame said to be shorter than its format is not touched (a length of
  // 0 or less says nothing).
  if (length > 0 && (size_t)length < m_layout.size) return;
  BYTE* planar = frame;
  if (!m_layout.Planar()) {
    if (m_work.size() != m_planar.size || !m_toPlanar || !m_back) return;
    if (!m_toPlanar->Convert(m_layout, frame, m_planar, m_work.data())) return;
    planar = m_work.data();
  }
  pic::Planes pl = pic::PlanesOf(m_layout.Planar() ? m_layout : m_planar, planar);
  pic::Yuv y{{pl.p[0], pl.p[1], pl.p[2]}, {pl.stride[0], pl.stride[1], pl.stride[2]}, m_layout.width,
             m_layout.height};
  bool changed = false;
  const struct {
    pic::PostFilter* filter;
    bool on;
    int bit;
  } steps[] = {{m_deblock.get(), m_deblockActive, kDeblock},
               {m_smooth.get(), m_set.smoothOn != 0, kSmooth},
               {m_denoise.get(), m_set.denoiseOn != 0, kDenoise},
               {m_luma.get(), m_lumaNeeded, kLuma},
               {m_chroma.get(), m_chromaNeeded, kChroma}};
  for (const auto& step : steps) {
    if (!step.filter || !step.on) continue;
    m_lastRun |= step.bit;
    changed |= step.filter->Run(y, m_set);
  }
  if (changed && !m_layout.Planar()) m_back->Convert(m_planar, m_work.data(), m_layout, frame);
}

int CPostProcChain::LastRun() const {
  CMutexScope g(m_mu);
  return m_lastRun;
}

bool CPostProcChain::ProcessingActive() const {
  CMutexScope g(m_mu);
  return m_active;
}

// ---- flat functions ----
CPostProcChain* VIDEOPostProcCreate() { return new (std::nothrow) CPostProcChain; }
void VIDEOPostProcSetSettings(CPostProcChain* c, const POSTPROC_SETTINGS* s) {
  if (c && s) c->SetSettings(*s);
}
void VIDEOPostProcSetWidth(CPostProcChain* c, int width) {
  if (c) c->SetWidth(width);
}
void VIDEOPostProcSetFormat(CPostProcChain* c, const BITMAPINFOHEADER* h, int) {
  if (c && h) c->SetFormat(*h);
}
void VIDEOPostProcProcess(CPostProcChain* c, BYTE* frame, int length) {
  if (c) c->Process(frame, length);
}
void VIDEOObjectDestroy(CPostProcChain** obj) {
  if (obj && *obj) {
    delete *obj;
    *obj = nullptr;
  }
}
