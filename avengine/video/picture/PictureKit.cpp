#include "PictureKit.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
#include <libavutil/pixfmt.h>
}

#if defined(__SSE2__) || defined(__x86_64__)
#include <emmintrin.h>
#define PIC_SSE2 1
#endif

namespace pic {
namespace {

constexpr DWORD Fourcc(char a, char b, char c, char d) {
  return (DWORD)(uint8_t)a | ((DWORD)(uint8_t)b << 8) | ((DWORD)(uint8_t)c << 16) | ((DWORD)(uint8_t)d << 24);
}

Space SpaceOf(const BITMAPINFOHEADER& h) {
  DWORD c = h.biCompression;
  if (c == BI_RGB || c == BI_BITFIELDS) {
    switch (h.biBitCount) {
      case 15: return Space::RGB555;
      case 16: return Space::RGB565;
      case 24: return Space::BGR24;
      case 32: return Space::BGR32;
      default: return Space::None;
    }
  }
  if (c == Fourcc('R', 'G', 'B', '5')) return Space::RGB555;
  if (c == Fourcc('R', 'G', 'B', '6')) return Space::RGB565;
  if (c == Fourcc('I', '4', '2', '0') || c == Fourcc('I', 'Y', 'U', 'V')) return Space::I420;
  if (c == Fourcc('Y', 'V', '1', '2')) return Space::YV12;
  if (c == Fourcc('Y', 'U', 'Y', '2') || c == Fourcc('Y', 'U', 'Y', 'V') || c == Fourcc('V', '4', '2', '2'))
    return Space::YUY2;
  if (c == Fourcc('Y', 'V', 'Y', 'U')) return Space::YVYU;
  if (c == Fourcc('U', 'Y', 'V', 'Y')) return Space::UYVY;
  return Space::None;
}

int BitsOf(Space s) {
  switch (s) {
    case Space::RGB555:
    case Space::RGB565: return 16;
    case Space::BGR24: return 24;
    case Space::BGR32: return 32;
    default: return 0;
  }
}

}  // namespace

Layout LayoutOf(const BITMAPINFOHEADER& h) {
  Layout l;
  Space s = SpaceOf(h);
  long long w = h.biWidth, hh = h.biHeight;
  if (s == Space::None || w <= 0 || hh == 0 || w > kMaxSide || hh > kMaxSide || hh < -kMaxSide) return l;
  l.width = (int)w;
  l.height = (int)(hh < 0 ? -hh : hh);
  l.space = s;
  if (int bits = BitsOf(s)) {
    l.bottomUp = hh > 0;
    l.stride = RgbStride(l.width, bits);
    l.size = (size_t)l.stride * l.height;
  } else if (l.Planar()) {
    l.stride = l.width;
    l.cstride = (l.width + 1) / 2;
    l.cheight = (l.height + 1) / 2;
    l.size = (size_t)l.stride * l.height + 2 * (size_t)l.cstride * l.cheight;
  } else {
    l.stride = ((l.width + 1) / 2) * 4;
    l.size = (size_t)l.stride * l.height;
  }
  return l;
}

size_t ImageSizeOf(const BITMAPINFOHEADER& h) {
  Layout l = LayoutOf(h);
  if (l.Valid()) return l.size;
  if (h.biSizeImage) return h.biSizeImage;
  long long w = h.biWidth, hh = h.biHeight < 0 ? -(long long)h.biHeight : h.biHeight;
  if (w <= 0 || w > kMaxSide || hh > kMaxSide || h.biBitCount == 0 || h.biBitCount > 64) return 0;
  return (size_t)RgbStride((int)w, h.biBitCount) * (size_t)hh;
}

Planes PlanesOf(const Layout& l, uint8_t* base) {
  Planes p;
  if (l.Planar()) {
    uint8_t* y = base;
    uint8_t* c1 = base + (size_t)l.stride * l.height;
    uint8_t* c2 = c1 + (size_t)l.cstride * l.cheight;
    p.p[0] = y;
    p.p[1] = l.space == Space::I420 ? c1 : c2;
    p.p[2] = l.space == Space::I420 ? c2 : c1;
    p.stride[0] = l.stride;
    p.stride[1] = p.stride[2] = l.cstride;
  } else if (l.bottomUp) {
    p.p[0] = base + (size_t)l.stride * (l.height - 1);
    p.stride[0] = -l.stride;
  } else {
    p.p[0] = base;
    p.stride[0] = l.stride;
  }
  return p;
}

bool HaveSse2() {
#ifdef PIC_SSE2
  static const bool have = __builtin_cpu_supports("sse2");
  return have;
#else
  return false;
#endif
}

// ---- plain copy between two layouts of one colour space ----
void CopyFrame(const Layout& in, const uint8_t* src, const Layout& out, uint8_t* dst) {
  Planes s = PlanesOf(in, const_cast<uint8_t*>(src));
  Planes d = PlanesOf(out, dst);
  int planes = in.Planar() ? 3 : 1;
  for (int k = 0; k < planes; ++k) {
    int rows = k ? in.cheight : in.height;
    size_t bytes = k ? (size_t)in.cstride : (size_t)std::min(in.stride, out.stride);
    for (int r = 0; r < rows; ++r)
      std::memcpy(d.p[k] + (ptrdiff_t)r * d.stride[k], s.p[k] + (ptrdiff_t)r * s.stride[k], bytes);
  }
}

// ---- packed 4:2:2 to 32-bit RGB, BT.601, 5 fractional bits ----
namespace {
// Coefficients as the SSE2 path uses them with a 16x16 high multiply.
constexpr int kY = 19071;   // 1.164 * 2^14, applied to (Y-16) << 7
constexpr int kRV = 13074;  // 1.596 * 2^13, applied to (V-128) << 8
constexpr int kGU = 3203;   // 0.391 * 2^13
constexpr int kGV = 6660;   // 0.813 * 2^13
constexpr int kBU = 16531;  // 2.018 * 2^13

inline int MulHi(int a, int b) { return (int)((int16_t)a * (int)(int16_t)b) >> 16; }
inline uint8_t Sat(int v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }
inline int Sat16(int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

inline void YuvPixel(int y, int u, int v, uint8_t* o) {
  int yy = MulHi((y - 16) << 7, kY);
  int uu = (u - 128) << 8, vv = (v - 128) << 8;
  int r = Sat16(yy + MulHi(vv, kRV));
  int g = Sat16(Sat16(yy - MulHi(uu, kGU)) - MulHi(vv, kGV));
  int b = Sat16(yy + MulHi(uu, kBU));
  o[0] = Sat((b + 16) >> 5);
  o[1] = Sat((g + 16) >> 5);
  o[2] = Sat((r + 16) >> 5);
  o[3] = 0xFF;
}

struct Order422 {
  int y0, u, y1, v;
};
Order422 OrderOf(Space s) {
  switch (s) {
    case Space::YVYU: return {0, 3, 2, 1};
    case Space::UYVY: return {1, 0, 3, 2};
    default: return {0, 1, 2, 3};
  }
}

#ifdef PIC_SSE2
// Eight YUY2 pixels (16 bytes) to eight BGRA pixels (32 bytes).
inline void Yuy2Bgra8(const uint8_t* s, uint8_t* d) {
  const __m128i lo = _mm_set1_epi16(0x00FF);
  __m128i v = _mm_loadu_si128((const __m128i*)s);
  __m128i y = _mm_and_si128(v, lo);
  __m128i uv = _mm_srli_epi16(v, 8);  // U0 V0 U1 V1 ...
  __m128i u4 = _mm_and_si128(uv, _mm_set1_epi32(0xFFFF));
  __m128i v4 = _mm_srli_epi32(uv, 16);
  __m128i u = _mm_or_si128(u4, _mm_slli_epi32(u4, 16));
  __m128i vv = _mm_or_si128(v4, _mm_slli_epi32(v4, 16));
  u = _mm_slli_epi16(_mm_sub_epi16(u, _mm_set1_epi16(128)), 8);
  vv = _mm_slli_epi16(_mm_sub_epi16(vv, _mm_set1_epi16(128)), 8);
  __m128i yy = _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(y, _mm_set1_epi16(16)), 7), _mm_set1_epi16(kY));
  __m128i r = _mm_adds_epi16(yy, _mm_mulhi_epi16(vv, _mm_set1_epi16(kRV)));
  __m128i g = _mm_subs_epi16(_mm_subs_epi16(yy, _mm_mulhi_epi16(u, _mm_set1_epi16(kGU))),
                             _mm_mulhi_epi16(vv, _mm_set1_epi16(kGV)));
  __m128i b = _mm_adds_epi16(yy, _mm_mulhi_epi16(u, _mm_set1_epi16(kBU)));
  const __m128i half = _mm_set1_epi16(16);
  r = _mm_srai_epi16(_mm_adds_epi16(r, half), 5);
  g = _mm_srai_epi16(_mm_adds_epi16(g, half), 5);
  b = _mm_srai_epi16(_mm_adds_epi16(b, half), 5);
  __m128i b8 = _mm_packus_epi16(b, b);
  __m128i g8 = _mm_packus_epi16(g, g);
  __m128i r8 = _mm_packus_epi16(r, r);
  __m128i bg = _mm_unpacklo_epi8(b8, g8);
  __m128i ra = _mm_unpacklo_epi8(r8, _mm_set1_epi8((char)0xFF));
  _mm_storeu_si128((__m128i*)d, _mm_unpacklo_epi16(bg, ra));
  _mm_storeu_si128((__m128i*)(d + 16), _mm_unpackhi_epi16(bg, ra));
}
#endif
}  // namespace

void Yuv422ToBgr32(const Layout& in, const uint8_t* src, const Layout& out, uint8_t* dst) {
  Order422 o = OrderOf(in.space);
  Planes d = PlanesOf(out, dst);
  bool simd = in.space == Space::YUY2 && HaveSse2();
  for (int r = 0; r < in.height; ++r) {
    const uint8_t* s = src + (size_t)r * in.stride;
    uint8_t* q = d.p[0] + (ptrdiff_t)r * d.stride[0];
    int x = 0;
#ifdef PIC_SSE2
    if (simd)
      for (; x + 8 <= in.width; x += 8)
        Yuy2Bgra8(s + x * 2, q + x * 4);
#endif
    for (; x < in.width; ++x) {
      const uint8_t* p = s + (x / 2) * 4;
      YuvPixel(p[(x & 1) ? o.y1 : o.y0], p[o.u], p[o.v], q + x * 4);
    }
  }
}

// ---- 16-bit RGB to I420 ----
namespace {
inline void Rgb16Split(uint16_t p, bool is565, int& r, int& g, int& b) {
  if (is565) {
    r = (p >> 11) & 31; g = (p >> 5) & 63; b = p & 31;
    r = (r << 3) | (r >> 2); g = (g << 2) | (g >> 4); b = (b << 3) | (b >> 2);
  } else {
    r = (p >> 10) & 31; g = (p >> 5) & 31; b = p & 31;
    r = (r << 3) | (r >> 2); g = (g << 3) | (g >> 2); b = (b << 3) | (b >> 2);
  }
}
inline uint8_t LumaOf(int r, int g, int b) { return (uint8_t)(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16); }
inline uint8_t UOf(int r, int g, int b) { return Sat(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128); }
inline uint8_t VOf(int r, int g, int b) { return Sat(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128); }

#ifdef PIC_SSE2
inline void Split565(__m128i p, __m128i& r, __m128i& g, __m128i& b) {
  r = _mm_srli_epi16(p, 11);
  g = _mm_and_si128(_mm_srli_epi16(p, 5), _mm_set1_epi16(63));
  b = _mm_and_si128(p, _mm_set1_epi16(31));
  r = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
  g = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
  b = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
}
inline __m128i Luma8(__m128i r, __m128i g, __m128i b) {
  __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(66)), _mm_mullo_epi16(g, _mm_set1_epi16(129))),
                            _mm_add_epi16(_mm_mullo_epi16(b, _mm_set1_epi16(25)), _mm_set1_epi16(128)));
  return _mm_add_epi16(_mm_srli_epi16(s, 8), _mm_set1_epi16(16));
}
// Sums of horizontal pixel pairs of two rows, as 16-bit lanes 0..3.
inline __m128i PairSum(__m128i a, __m128i b) {
  __m128i s = _mm_madd_epi16(_mm_add_epi16(a, b), _mm_set1_epi16(1));
  s = _mm_srli_epi32(_mm_add_epi32(s, _mm_set1_epi32(2)), 2);
  return _mm_packs_epi32(s, s);
}
inline __m128i Chroma(__m128i r, __m128i g, __m128i b, int cr, int cg, int cb) {
  __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(cr)), _mm_mullo_epi16(g, _mm_set1_epi16(cg))),
                            _mm_add_epi16(_mm_mullo_epi16(b, _mm_set1_epi16(cb)), _mm_set1_epi16(128)));
  return _mm_add_epi16(_mm_srai_epi16(s, 8), _mm_set1_epi16(128));
}
#endif
}  // namespace

void Rgb16ToI420(const Layout& in, const uint8_t* src, const Layout& out, uint8_t* dst) {
  bool is565 = in.space == Space::RGB565;
  Planes s = PlanesOf(in, const_cast<uint8_t*>(src));
  Planes d = PlanesOf(out, dst);
  int w = in.width, h = in.height;
  for (int r = 0; r < h; r += 2) {
    const uint16_t* a = (const uint16_t*)(s.p[0] + (ptrdiff_t)r * s.stride[0]);
    const uint16_t* b = (r + 1 < h) ? (const uint16_t*)(s.p[0] + (ptrdiff_t)(r + 1) * s.stride[0]) : a;
    uint8_t* ya = d.p[0] + (size_t)r * d.stride[0];
    uint8_t* yb = (r + 1 < h) ? ya + d.stride[0] : nullptr;
    uint8_t* u = d.p[1] + (size_t)(r / 2) * d.stride[1];
    uint8_t* v = d.p[2] + (size_t)(r / 2) * d.stride[2];
    int x = 0;
#ifdef PIC_SSE2
    if (is565 && yb && HaveSse2()) {
      for (; x + 8 <= w; x += 8) {
        __m128i ra, ga, ba, rb, gb, bb;
        Split565(_mm_loadu_si128((const __m128i*)(a + x)), ra, ga, ba);
        Split565(_mm_loadu_si128((const __m128i*)(b + x)), rb, gb, bb);
        __m128i la = Luma8(ra, ga, ba), lb = Luma8(rb, gb, bb);
        _mm_storel_epi64((__m128i*)(ya + x), _mm_packus_epi16(la, la));
        _mm_storel_epi64((__m128i*)(yb + x), _mm_packus_epi16(lb, lb));
        __m128i rs = PairSum(ra, rb), gs = PairSum(ga, gb), bs = PairSum(ba, bb);
        __m128i uu = _mm_packus_epi16(Chroma(rs, gs, bs, -38, -74, 112), _mm_setzero_si128());
        __m128i vv = _mm_packus_epi16(Chroma(rs, gs, bs, 112, -94, -18), _mm_setzero_si128());
        int u32 = _mm_cvtsi128_si32(uu), v32 = _mm_cvtsi128_si32(vv);
        std::memcpy(u + x / 2, &u32, 4);
        std::memcpy(v + x / 2, &v32, 4);
      }
    }
#endif
    for (; x < w; x += 2) {
      int x1 = x + 1 < w ? x + 1 : x;
      int rr[4], gg[4], bb[4];
      Rgb16Split(a[x], is565, rr[0], gg[0], bb[0]);
      Rgb16Split(a[x1], is565, rr[1], gg[1], bb[1]);
      Rgb16Split(b[x], is565, rr[2], gg[2], bb[2]);
      Rgb16Split(b[x1], is565, rr[3], gg[3], bb[3]);
      ya[x] = LumaOf(rr[0], gg[0], bb[0]);
      if (x + 1 < w) ya[x + 1] = LumaOf(rr[1], gg[1], bb[1]);
      if (yb) {
        yb[x] = LumaOf(rr[2], gg[2], bb[2]);
        if (x + 1 < w) yb[x + 1] = LumaOf(rr[3], gg[3], bb[3]);
      }
      int R = (rr[0] + rr[1] + rr[2] + rr[3] + 2) >> 2;
      int G = (gg[0] + gg[1] + gg[2] + gg[3] + 2) >> 2;
      int B = (bb[0] + bb[1] + bb[2] + bb[3] + 2) >> 2;
      u[x / 2] = UOf(R, G, B);
      v[x / 2] = VOf(R, G, B);
    }
  }
}

// 16-bit RGB to packed 4:2:2, chroma of each horizontal pair averaged; the
// five- and six-bit fields widened by bit replication, as above.
void Rgb16ToYuv422(const Layout& in, const uint8_t* src, const Layout& out, uint8_t* dst) {
  bool is565 = in.space == Space::RGB565;
  Planes s = PlanesOf(in, const_cast<uint8_t*>(src));
  Order422 o = OrderOf(out.space);
  for (int r = 0; r < in.height; ++r) {
    const uint16_t* a = (const uint16_t*)(s.p[0] + (ptrdiff_t)r * s.stride[0]);
    uint8_t* q = dst + (size_t)r * out.stride;
    for (int x = 0; x < in.width; x += 2, q += 4) {
      int x1 = x + 1 < in.width ? x + 1 : x;
      int r0, g0, b0, r1, g1, b1;
      Rgb16Split(a[x], is565, r0, g0, b0);
      Rgb16Split(a[x1], is565, r1, g1, b1);
      q[o.y0] = LumaOf(r0, g0, b0);
      q[o.y1] = LumaOf(r1, g1, b1);
      int R = (r0 + r1 + 1) >> 1, G = (g0 + g1 + 1) >> 1, B = (b0 + b1 + 1) >> 1;
      q[o.u] = UOf(R, G, B);
      q[o.v] = VOf(R, G, B);
    }
  }
}

// ---- YUV repacking ----
void YuvRepack(const Layout& in, const uint8_t* src, const Layout& out, uint8_t* dst) {
  int w = in.width, h = in.height, cw = (w + 1) / 2;
  if (in.Planar() && out.Planar()) {
    CopyFrame(in, src, out, dst);
    return;
  }
  if (in.Packed422() && out.Packed422()) {
    Order422 a = OrderOf(in.space), b = OrderOf(out.space);
    for (int r = 0; r < h; ++r) {
      const uint8_t* s = src + (size_t)r * in.stride;
      uint8_t* q = dst + (size_t)r * out.stride;
      for (int x = 0; x < cw; ++x, s += 4, q += 4) {
        q[b.y0] = s[a.y0]; q[b.u] = s[a.u]; q[b.y1] = s[a.y1]; q[b.v] = s[a.v];
      }
    }
    return;
  }
  if (in.Planar()) {  // 4:2:0 to 4:2:2: each chroma row serves two rows
    Planes s = PlanesOf(in, const_cast<uint8_t*>(src));
    Order422 b = OrderOf(out.space);
    for (int r = 0; r < h; ++r) {
      const uint8_t* y = s.p[0] + (size_t)r * s.stride[0];
      const uint8_t* u = s.p[1] + (size_t)(r / 2) * s.stride[1];
      const uint8_t* v = s.p[2] + (size_t)(r / 2) * s.stride[2];
      uint8_t* q = dst + (size_t)r * out.stride;
      for (int x = 0; x < cw; ++x, q += 4) {
        q[b.y0] = y[2 * x];
        q[b.y1] = 2 * x + 1 < w ? y[2 * x + 1] : y[2 * x];
        q[b.u] = u[x];
        q[b.v] = v[x];
      }
    }
    return;
  }
  // 4:2:2 to 4:2:0: chroma of a row pair averaged, rounding up.
  Planes d = PlanesOf(out, dst);
  Order422 a = OrderOf(in.space);
  for (int r = 0; r < h; r += 2) {
    const uint8_t* s0 = src + (size_t)r * in.stride;
    const uint8_t* s1 = r + 1 < h ? s0 + in.stride : s0;
    uint8_t* y0 = d.p[0] + (size_t)r * d.stride[0];
    uint8_t* y1 = r + 1 < h ? y0 + d.stride[0] : nullptr;
    uint8_t* u = d.p[1] + (size_t)(r / 2) * d.stride[1];
    uint8_t* v = d.p[2] + (size_t)(r / 2) * d.stride[2];
    for (int x = 0; x < cw; ++x) {
      const uint8_t* p0 = s0 + 4 * x;
      const uint8_t* p1 = s1 + 4 * x;
      y0[2 * x] = p0[a.y0];
      if (2 * x + 1 < w) y0[2 * x + 1] = p0[a.y1];
      if (y1) {
        y1[2 * x] = p1[a.y0];
        if (2 * x + 1 < w) y1[2 * x + 1] = p1[a.y1];
      }
      u[x] = (uint8_t)((p0[a.u] + p1[a.u] + 1) >> 1);
      v[x] = (uint8_t)((p0[a.v] + p1[a.v] + 1) >> 1);
    }
  }
}

// ---- the converter ----
namespace {
AVPixelFormat AvFormat(Space s) {
  switch (s) {
    case Space::RGB555: return AV_PIX_FMT_RGB555LE;
    case Space::RGB565: return AV_PIX_FMT_RGB565LE;
    case Space::BGR24: return AV_PIX_FMT_BGR24;
    case Space::BGR32: return AV_PIX_FMT_BGRA;
    case Space::I420:
    case Space::YV12: return AV_PIX_FMT_YUV420P;
    case Space::YUY2: return AV_PIX_FMT_YUYV422;
    case Space::YVYU: return AV_PIX_FMT_YVYU422;
    case Space::UYVY: return AV_PIX_FMT_UYVY422;
    default: return AV_PIX_FMT_NONE;
  }
}
bool Same(const Layout& a, const Layout& b) {
  return a.space == b.space && a.width == b.width && a.height == b.height && a.bottomUp == b.bottomUp;
}
bool IsYuv(const Layout& l) { return l.Planar() || l.Packed422(); }
}  // namespace

// Accurate rounding keeps BT.601 values within 1; full horizontal chroma
// only where libswscale has it (24- and 32-bit output).
int SwsFlags(const Layout& out) {
  int f = SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP;
  if (out.space == Space::BGR24 || out.space == Space::BGR32) f |= SWS_FULL_CHR_H_INT;
  return f;
}

Converter::~Converter() { sws_freeContext(m_sws); }

bool Converter::Convert(const Layout& in, const uint8_t* src, const Layout& out, uint8_t* dst) {
  if (!in.Valid() || !out.Valid() || in.width != out.width || in.height != out.height) return false;
  if (in.space == out.space || (in.Planar() && out.Planar())) {
    if (in.space == out.space) CopyFrame(in, src, out, dst);
    else YuvRepack(in, src, out, dst);
    return true;
  }
  if (IsYuv(in) && IsYuv(out)) {
    YuvRepack(in, src, out, dst);
    return true;
  }
  if (in.Packed422() && out.space == Space::BGR32 && in.space == Space::YUY2) {
    Yuv422ToBgr32(in, src, out, dst);
    return true;
  }
  if ((in.space == Space::RGB565 || in.space == Space::RGB555) && out.space == Space::I420) {
    Rgb16ToI420(in, src, out, dst);
    return true;
  }
  if ((in.space == Space::RGB565 || in.space == Space::RGB555) && out.Packed422()) {
    Rgb16ToYuv422(in, src, out, dst);
    return true;
  }
  if (!m_sws || !Same(in, m_swsIn) || !Same(out, m_swsOut)) {
    sws_freeContext(m_sws);
    m_sws = sws_getContext(in.width, in.height, AvFormat(in.space), out.width, out.height, AvFormat(out.space),
                           SwsFlags(out), nullptr, nullptr, nullptr);
    m_swsIn = in;
    m_swsOut = out;
    if (!m_sws) return false;
  }
  Planes s = PlanesOf(in, const_cast<uint8_t*>(src));
  Planes d = PlanesOf(out, dst);
  sws_scale(m_sws, s.p, s.stride, 0, in.height, d.p, d.stride);
  return true;
}

}  // namespace pic
