#include "PictureKit.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
#include <libavutil/pixfmt.h>
}

#if defined(__SSE2__) || defined(__x86_64__)
#include <emmintrin.h>
#include <immintrin.h>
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

// One pixel; the same arithmetic as the vector path, lane for lane.
inline void YuvPixel(int y, int u, int v, int& r, int& g, int& b) {
  int yy = MulHi((y - 16) << 7, kY);
  int uu = (u - 128) << 8, vv = (v - 128) << 8;
  int R = Sat16(yy + MulHi(vv, kRV));
  int G = Sat16(Sat16(yy - MulHi(uu, kGU)) - MulHi(vv, kGV));
  int B = Sat16(yy + MulHi(uu, kBU));
  r = Sat((Sat16(R + 16)) >> 5);
  g = Sat((Sat16(G + 16)) >> 5);
  b = Sat((Sat16(B + 16)) >> 5);
}

inline void PutPixel(Space out, uint8_t* row, int x, int r, int g, int b) {
  switch (out) {
    case Space::BGR32: {
      uint8_t* o = row + x * 4;
      o[0] = (uint8_t)b; o[1] = (uint8_t)g; o[2] = (uint8_t)r; o[3] = 0xFF;
      break;
    }
    case Space::BGR24: {
      uint8_t* o = row + x * 3;
      o[0] = (uint8_t)b; o[1] = (uint8_t)g; o[2] = (uint8_t)r;
      break;
    }
    default: {
      uint16_t w = (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
      std::memcpy(row + x * 2, &w, 2);
      break;
    }
  }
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
// Eight pixels: luma and the (pairwise repeated) chroma as 16-bit lanes, to
// 8-bit red, green and blue in the low 8 bytes of each result.
inline void YuvToRgb8(__m128i y, __m128i u, __m128i v, __m128i& r8, __m128i& g8, __m128i& b8) {
  u = _mm_slli_epi16(_mm_sub_epi16(u, _mm_set1_epi16(128)), 8);
  v = _mm_slli_epi16(_mm_sub_epi16(v, _mm_set1_epi16(128)), 8);
  __m128i yy = _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(y, _mm_set1_epi16(16)), 7), _mm_set1_epi16(kY));
  __m128i r = _mm_adds_epi16(yy, _mm_mulhi_epi16(v, _mm_set1_epi16(kRV)));
  __m128i g = _mm_subs_epi16(_mm_subs_epi16(yy, _mm_mulhi_epi16(u, _mm_set1_epi16(kGU))),
                             _mm_mulhi_epi16(v, _mm_set1_epi16(kGV)));
  __m128i b = _mm_adds_epi16(yy, _mm_mulhi_epi16(u, _mm_set1_epi16(kBU)));
  const __m128i half = _mm_set1_epi16(16);
  r = _mm_srai_epi16(_mm_adds_epi16(r, half), 5);
  g = _mm_srai_epi16(_mm_adds_epi16(g, half), 5);
  b = _mm_srai_epi16(_mm_adds_epi16(b, half), 5);
  r8 = _mm_packus_epi16(r, r);
  g8 = _mm_packus_epi16(g, g);
  b8 = _mm_packus_epi16(b, b);
}

inline void Store8(Space out, uint8_t* q, __m128i r8, __m128i g8, __m128i b8) {
  if (out == Space::RGB565) {
    const __m128i z = _mm_setzero_si128();
    __m128i r = _mm_unpacklo_epi8(r8, z), g = _mm_unpacklo_epi8(g8, z), b = _mm_unpacklo_epi8(b8, z);
    __m128i w = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(r, 3), 11), _mm_slli_epi16(_mm_srli_epi16(g, 2), 5)),
                             _mm_srli_epi16(b, 3));
    _mm_storeu_si128((__m128i*)q, w);
    return;
  }
  __m128i bg = _mm_unpacklo_epi8(b8, g8);
  __m128i ra = _mm_unpacklo_epi8(r8, _mm_set1_epi8((char)0xFF));
  __m128i lo = _mm_unpacklo_epi16(bg, ra), hi = _mm_unpackhi_epi16(bg, ra);
  if (out == Space::BGR32) {
    _mm_storeu_si128((__m128i*)q, lo);
    _mm_storeu_si128((__m128i*)(q + 16), hi);
    return;
  }
  alignas(16) uint8_t t[32];
  _mm_store_si128((__m128i*)t, lo);
  _mm_store_si128((__m128i*)(t + 16), hi);
  for (int i = 0; i < 8; ++i) std::memcpy(q + 3 * i, t + 4 * i, 3);
}
#endif
}  // namespace

#ifdef PIC_SSE2
namespace {
bool HaveSsse3() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}

// Sixteen BGRA pixels to 48 bytes of BGR, never past the 48.
__attribute__((target("ssse3"))) void Store24(const __m128i px[4], uint8_t* q) {
  const __m128i sh = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  __m128i a = _mm_shuffle_epi8(px[0], sh), b = _mm_shuffle_epi8(px[1], sh);
  __m128i c = _mm_shuffle_epi8(px[2], sh), d = _mm_shuffle_epi8(px[3], sh);
  _mm_storeu_si128((__m128i*)q, _mm_or_si128(a, _mm_slli_si128(b, 12)));
  _mm_storeu_si128((__m128i*)(q + 16), _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
  _mm_storeu_si128((__m128i*)(q + 32), _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
}

// Sixteen pixels of one row from their luma and the chroma terms (already
// holding the rounding half) of their eight chroma samples.
inline void Row16(Space out, const uint8_t* y, __m128i rv, __m128i guv, __m128i bu, uint8_t* q) {
  const __m128i z = _mm_setzero_si128();
  __m128i yb = _mm_loadu_si128((const __m128i*)y);
  __m128i r8[2], g8[2], b8[2];
  for (int h = 0; h < 2; ++h) {
    __m128i yl = h ? _mm_unpackhi_epi8(yb, z) : _mm_unpacklo_epi8(yb, z);
    __m128i yy = _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(yl, _mm_set1_epi16(16)), 7), _mm_set1_epi16(kY));
    __m128i crv = h ? _mm_unpackhi_epi16(rv, rv) : _mm_unpacklo_epi16(rv, rv);
    __m128i cg = h ? _mm_unpackhi_epi16(guv, guv) : _mm_unpacklo_epi16(guv, guv);
    __m128i cb = h ? _mm_unpackhi_epi16(bu, bu) : _mm_unpacklo_epi16(bu, bu);
    r8[h] = _mm_srai_epi16(_mm_add_epi16(yy, crv), 5);
    g8[h] = _mm_srai_epi16(_mm_sub_epi16(yy, cg), 5);
    b8[h] = _mm_srai_epi16(_mm_add_epi16(yy, cb), 5);
  }
  if (out == Space::RGB565) {
    for (int h = 0; h < 2; ++h) {
      __m128i r = _mm_unpacklo_epi8(_mm_packus_epi16(r8[h], r8[h]), z);
      __m128i g = _mm_unpacklo_epi8(_mm_packus_epi16(g8[h], g8[h]), z);
      __m128i b = _mm_unpacklo_epi8(_mm_packus_epi16(b8[h], b8[h]), z);
      __m128i w = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(r, 3), 11), _mm_slli_epi16(_mm_srli_epi16(g, 2), 5)),
                               _mm_srli_epi16(b, 3));
      _mm_storeu_si128((__m128i*)(q + 16 * h), w);
    }
    return;
  }
  __m128i r = _mm_packus_epi16(r8[0], r8[1]), g = _mm_packus_epi16(g8[0], g8[1]), b = _mm_packus_epi16(b8[0], b8[1]);
  const __m128i ff = _mm_set1_epi8((char)0xFF);
  __m128i bgl = _mm_unpacklo_epi8(b, g), bgh = _mm_unpackhi_epi8(b, g);
  __m128i ral = _mm_unpacklo_epi8(r, ff), rah = _mm_unpackhi_epi8(r, ff);
  __m128i px[4] = {_mm_unpacklo_epi16(bgl, ral), _mm_unpackhi_epi16(bgl, ral), _mm_unpacklo_epi16(bgh, rah),
                   _mm_unpackhi_epi16(bgh, rah)};
  if (out == Space::BGR32) {
    for (int i = 0; i < 4; ++i) _mm_storeu_si128((__m128i*)(q + 16 * i), px[i]);
    return;
  }
  if (HaveSsse3()) {
    Store24(px, q);
    return;
  }
  alignas(16) uint8_t t[64];
  for (int i = 0; i < 4; ++i) _mm_store_si128((__m128i*)(t + 16 * i), px[i]);
  for (int i = 0; i < 16; ++i) std::memcpy(q + 3 * i, t + 4 * i, 3);
}

// Planar 4:2:0 rows two at a time, sixteen pixels at a time; the chroma
// terms are computed once for the four pixels that share them. Returns the
// first column left for the plain path.
int PlanarRows16(const Planes& s, int r, int rows, int width, Space out, uint8_t* q0, uint8_t* q1, int bpp) {
  const __m128i z = _mm_setzero_si128();
  const uint8_t* ur = s.p[1] + (size_t)(r / 2) * s.stride[1];
  const uint8_t* vr = s.p[2] + (size_t)(r / 2) * s.stride[2];
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    __m128i u = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(ur + x / 2)), z);
    __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(vr + x / 2)), z);
    u = _mm_slli_epi16(_mm_sub_epi16(u, _mm_set1_epi16(128)), 8);
    v = _mm_slli_epi16(_mm_sub_epi16(v, _mm_set1_epi16(128)), 8);
    const __m128i half = _mm_set1_epi16(16);
    __m128i rv = _mm_add_epi16(_mm_mulhi_epi16(v, _mm_set1_epi16(kRV)), half);
    __m128i guv = _mm_sub_epi16(_mm_add_epi16(_mm_mulhi_epi16(u, _mm_set1_epi16(kGU)), _mm_mulhi_epi16(v, _mm_set1_epi16(kGV))),
                                half);
    __m128i bu = _mm_add_epi16(_mm_mulhi_epi16(u, _mm_set1_epi16(kBU)), half);
    Row16(out, s.p[0] + (size_t)r * s.stride[0] + x, rv, guv, bu, q0 + x * bpp);
    if (rows > 1) Row16(out, s.p[0] + (size_t)(r + 1) * s.stride[0] + x, rv, guv, bu, q1 + x * bpp);
  }
  return x;
}

#if defined(__x86_64__) || defined(__i386__)
#define PIC_AVX2 1
// The same arithmetic on 32 pixels of two rows at a time, for processors
// with AVX2.
__attribute__((target("avx2"))) inline void Row32(Space out, const uint8_t* y, __m256i rv, __m256i guv, __m256i bu,
                                                 uint8_t* q) {
  const __m256i z = _mm256_setzero_si256();
  __m256i yb = _mm256_loadu_si256((const __m256i*)y);
  __m256i c[2][3], ch[2][3];
  __m256i r16[2], g16[2], b16[2];
  for (int h = 0; h < 2; ++h) {
    __m256i yl = h ? _mm256_unpackhi_epi8(yb, z) : _mm256_unpacklo_epi8(yb, z);
    __m256i yy = _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(yl, _mm256_set1_epi16(16)), 7),
                                    _mm256_set1_epi16(kY));
    __m256i crv = h ? _mm256_unpackhi_epi16(rv, rv) : _mm256_unpacklo_epi16(rv, rv);
    __m256i cg = h ? _mm256_unpackhi_epi16(guv, guv) : _mm256_unpacklo_epi16(guv, guv);
    __m256i cb = h ? _mm256_unpackhi_epi16(bu, bu) : _mm256_unpacklo_epi16(bu, bu);
    r16[h] = _mm256_srai_epi16(_mm256_add_epi16(yy, crv), 5);
    g16[h] = _mm256_srai_epi16(_mm256_sub_epi16(yy, cg), 5);
    b16[h] = _mm256_srai_epi16(_mm256_add_epi16(yy, cb), 5);
  }
  (void)c;
  (void)ch;
  if (out == Space::RGB565) {
    const __m256i lo = _mm256_setzero_si256(), hi = _mm256_set1_epi16(255);
    __m256i w[2];
    for (int h = 0; h < 2; ++h) {
      __m256i r = _mm256_min_epi16(_mm256_max_epi16(r16[h], lo), hi);
      __m256i g = _mm256_min_epi16(_mm256_max_epi16(g16[h], lo), hi);
      __m256i b = _mm256_min_epi16(_mm256_max_epi16(b16[h], lo), hi);
      w[h] = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(_mm256_srli_epi16(r, 3), 11),
                                             _mm256_slli_epi16(_mm256_srli_epi16(g, 2), 5)),
                             _mm256_srli_epi16(b, 3));
    }
    _mm256_storeu_si256((__m256i*)q, _mm256_permute2x128_si256(w[0], w[1], 0x20));
    _mm256_storeu_si256((__m256i*)(q + 32), _mm256_permute2x128_si256(w[0], w[1], 0x31));
    return;
  }
  __m256i r = _mm256_packus_epi16(r16[0], r16[1]), g = _mm256_packus_epi16(g16[0], g16[1]),
          b = _mm256_packus_epi16(b16[0], b16[1]);
  const __m256i ff = _mm256_set1_epi8((char)0xFF);
  __m256i bgl = _mm256_unpacklo_epi8(b, g), bgh = _mm256_unpackhi_epi8(b, g);
  __m256i ral = _mm256_unpacklo_epi8(r, ff), rah = _mm256_unpackhi_epi8(r, ff);
  __m256i p0 = _mm256_unpacklo_epi16(bgl, ral), p1 = _mm256_unpackhi_epi16(bgl, ral);
  __m256i p2 = _mm256_unpacklo_epi16(bgh, rah), p3 = _mm256_unpackhi_epi16(bgh, rah);
  if (out == Space::BGR24) {
    // Pixels in order, then packed to three bytes sixteen at a time.
    __m256i a = _mm256_permute2x128_si256(p0, p1, 0x20), b = _mm256_permute2x128_si256(p2, p3, 0x20);
    __m256i c = _mm256_permute2x128_si256(p0, p1, 0x31), d = _mm256_permute2x128_si256(p2, p3, 0x31);
    const __m128i first[4] = {_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1), _mm256_castsi256_si128(b),
                              _mm256_extracti128_si256(b, 1)};
    const __m128i second[4] = {_mm256_castsi256_si128(c), _mm256_extracti128_si256(c, 1), _mm256_castsi256_si128(d),
                               _mm256_extracti128_si256(d, 1)};
    Store24(first, q);
    Store24(second, q + 48);
    return;
  }
  _mm256_storeu_si256((__m256i*)q, _mm256_permute2x128_si256(p0, p1, 0x20));
  _mm256_storeu_si256((__m256i*)(q + 32), _mm256_permute2x128_si256(p2, p3, 0x20));
  _mm256_storeu_si256((__m256i*)(q + 64), _mm256_permute2x128_si256(p0, p1, 0x31));
  _mm256_storeu_si256((__m256i*)(q + 96), _mm256_permute2x128_si256(p2, p3, 0x31));
}

__attribute__((target("avx2"))) int PlanarRows32(const Planes& s, int r, int rows, int width, Space out, uint8_t* q0,
                                                 uint8_t* q1, int bpp) {
  const uint8_t* ur = s.p[1] + (size_t)(r / 2) * s.stride[1];
  const uint8_t* vr = s.p[2] + (size_t)(r / 2) * s.stride[2];
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    __m256i u = _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*)(ur + x / 2)));
    __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*)(vr + x / 2)));
    u = _mm256_slli_epi16(_mm256_sub_epi16(u, _mm256_set1_epi16(128)), 8);
    v = _mm256_slli_epi16(_mm256_sub_epi16(v, _mm256_set1_epi16(128)), 8);
    const __m256i half = _mm256_set1_epi16(16);
    __m256i rv = _mm256_add_epi16(_mm256_mulhi_epi16(v, _mm256_set1_epi16(kRV)), half);
    __m256i guv = _mm256_sub_epi16(
        _mm256_add_epi16(_mm256_mulhi_epi16(u, _mm256_set1_epi16(kGU)), _mm256_mulhi_epi16(v, _mm256_set1_epi16(kGV))),
        half);
    __m256i bu = _mm256_add_epi16(_mm256_mulhi_epi16(u, _mm256_set1_epi16(kBU)), half);
    Row32(out, s.p[0] + (size_t)r * s.stride[0] + x, rv, guv, bu, q0 + x * bpp);
    if (rows > 1) Row32(out, s.p[0] + (size_t)(r + 1) * s.stride[0] + x, rv, guv, bu, q1 + x * bpp);
  }
  return x;
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif
}  // namespace
#endif

void YuvToRgb(const Layout& in, const uint8_t* src, const Layout& out, uint8_t* dst) {
  Order422 o = OrderOf(in.space);
  Planes s = PlanesOf(in, const_cast<uint8_t*>(src));
  Planes d = PlanesOf(out, dst);
  int bpp = out.space == Space::BGR32 ? 4 : out.space == Space::BGR24 ? 3 : 2;
  bool simd = (in.space == Space::YUY2 || in.Planar()) && HaveSse2();
  int start1 = 0;  // first column the plain path owes to an odd row
  for (int r = 0; r < in.height; ++r) {
    uint8_t* q = d.p[0] + (ptrdiff_t)r * d.stride[0];
    const uint8_t* row = s.p[0] + (size_t)r * s.stride[0];
    const uint8_t* ur = in.Planar() ? s.p[1] + (size_t)(r / 2) * s.stride[1] : nullptr;
    const uint8_t* vr = in.Planar() ? s.p[2] + (size_t)(r / 2) * s.stride[2] : nullptr;
    int x = 0;
#ifdef PIC_SSE2
    if (simd && in.Planar()) {
      if (r & 1) {
        x = start1;  // drawn with the row above
      } else {
        int rows = std::min(2, in.height - r);
#ifdef PIC_AVX2
        if (HaveAvx2() && (out.space != Space::BGR24 || HaveSsse3())) x = PlanarRows32(s, r, rows, in.width, out.space, q, q + d.stride[0], bpp);
#endif
        if (x < in.width - 15) {
          const uint8_t* ys[2] = {s.p[0] + (size_t)r * s.stride[0] + x, s.p[0] + (size_t)(r + 1) * s.stride[0] + x};
          (void)ys;
          Planes t = s;
          t.p[0] += x;
          t.p[1] += x / 2;
          t.p[2] += x / 2;
          x += PlanarRows16(t, r, rows, in.width - x, out.space, q + x * bpp, q + d.stride[0] + x * bpp, bpp);
        }
        start1 = x;
      }
    }
    if (simd) {
      const __m128i z = _mm_setzero_si128();
      for (; x + 8 <= in.width; x += 8) {
        __m128i y, u, v;
        if (in.Planar()) {
          y = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(row + x)), z);
          int32_t u4, v4;
          std::memcpy(&u4, ur + x / 2, 4);
          std::memcpy(&v4, vr + x / 2, 4);
          u = _mm_unpacklo_epi8(_mm_cvtsi32_si128(u4), z);
          v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(v4), z);
          u = _mm_unpacklo_epi16(u, u);
          v = _mm_unpacklo_epi16(v, v);
        } else {
          __m128i p = _mm_loadu_si128((const __m128i*)(row + x * 2));
          y = _mm_and_si128(p, _mm_set1_epi16(0x00FF));
          __m128i uv = _mm_srli_epi16(p, 8);
          __m128i u2 = _mm_and_si128(uv, _mm_set1_epi32(0xFFFF)), v2 = _mm_srli_epi32(uv, 16);
          u = _mm_or_si128(u2, _mm_slli_epi32(u2, 16));
          v = _mm_or_si128(v2, _mm_slli_epi32(v2, 16));
        }
        __m128i r8, g8, b8;
        YuvToRgb8(y, u, v, r8, g8, b8);
        Store8(out.space, q + x * bpp, r8, g8, b8);
      }
    }
#endif
    for (; x < in.width; ++x) {
      int Y, U, V, R, G, B;
      if (in.Planar()) {
        Y = row[x];
        U = ur[x / 2];
        V = vr[x / 2];
      } else {
        const uint8_t* p = row + (x / 2) * 4;
        Y = p[(x & 1) ? o.y1 : o.y0];
        U = p[o.u];
        V = p[o.v];
      }
      YuvPixel(Y, U, V, R, G, B);
      PutPixel(out.space, q, x, R, G, B);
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
  if (IsYuv(in) && (out.space == Space::BGR32 || out.space == Space::BGR24 || out.space == Space::RGB565)) {
    YuvToRgb(in, src, out, dst);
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
  // libswscale's vector loops read and write whole blocks past the end of
  // rows whose width is not a multiple of 16, and read 24-bit rows past
  // their end whatever the width; such pictures go through padded copies so
  // that neither the caller's source nor its destination is touched past
  // its end.
  const uint8_t* from = src;
  uint8_t* to = dst;
  const AVPixelFormat inFormat = AvFormat(in.space);
  if (in.width % 16 || inFormat == AV_PIX_FMT_BGR24 || inFormat == AV_PIX_FMT_RGB24) {
    m_padIn.resize(in.size + kPad);
    std::memcpy(m_padIn.data(), src, in.size);
    from = m_padIn.data();
    m_padOut.resize(out.size + kPad);
    to = m_padOut.data();
  }
  Planes s = PlanesOf(in, const_cast<uint8_t*>(from));
  Planes d = PlanesOf(out, to);
  sws_scale(m_sws, s.p, s.stride, 0, in.height, d.p, d.stride);
  if (to != dst) std::memcpy(dst, to, out.size);
  return true;
}

}  // namespace pic
