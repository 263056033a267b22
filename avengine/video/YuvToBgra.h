// The MPEG-4 decoder's pictures to 32-bit BGRA pixels (alpha 0), with the
// arithmetic of the xvidcore converter the video side has always shown them
// with, so that a picture is the same to the bit whichever path made it:
//   B = (74 (Y - 16) + 129 (U - 128)) >> 6
//   G = (74 (Y - 16) - 25 (U - 128) - 52 (V - 128)) >> 6
//   R = (74 (Y - 16) + 102 (V - 128)) >> 6
// each clamped to 0..255. Rows of 16 pixels at a time on 16-bit lanes
// (the blue sum may pass 32,767 only where it clamps to 255 anyway, so a
// saturating add gives the same bytes).
//
// YuvToBgraNearest converts and scales in one pass: output pixel (i, j) is
// the converted source pixel (i * w / dw, j * h / dh), the sample a
// COLORONCOLOR stretch of the converted picture takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define YUVBGRA_AVX2 1
#endif

// A decoded 4:2:0 picture where its decoder keeps it (top row first),
// valid until the decoder's next frame or its end. upsideDown: a 32-bit
// picture of it is shown with its top row at the bottom (the sender's
// orientation byte).
struct VIDEO_PLANES {
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  int yStride = 0, uvStride = 0, width = 0, height = 0;
  bool upsideDown = false;
};

namespace yuvbgra {

inline uint8_t Clamp(int v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

inline void Pixel(int y, int u, int v, uint8_t* out) {
  const int yy = 74 * (y - 16), uu = u - 128, vv = v - 128;
  out[0] = Clamp((yy + 129 * uu) >> 6);
  out[1] = Clamp((yy - 25 * uu - 52 * vv) >> 6);
  out[2] = Clamp((yy + 102 * vv) >> 6);
  out[3] = 0;
}

#if defined(__SSE2__)
// Eight pixels: y, u, v as 16-bit lanes; 32 bytes written.
inline void Eight(__m128i y, __m128i u, __m128i v, uint8_t* out) {
  const __m128i yy = _mm_mullo_epi16(_mm_sub_epi16(y, _mm_set1_epi16(16)), _mm_set1_epi16(74));
  const __m128i uu = _mm_sub_epi16(u, _mm_set1_epi16(128)), vv = _mm_sub_epi16(v, _mm_set1_epi16(128));
  __m128i b = _mm_srai_epi16(_mm_adds_epi16(yy, _mm_mullo_epi16(uu, _mm_set1_epi16(129))), 6);
  __m128i g = _mm_srai_epi16(_mm_sub_epi16(yy, _mm_add_epi16(_mm_mullo_epi16(uu, _mm_set1_epi16(25)),
                                                             _mm_mullo_epi16(vv, _mm_set1_epi16(52)))),
                             6);
  __m128i r = _mm_srai_epi16(_mm_add_epi16(yy, _mm_mullo_epi16(vv, _mm_set1_epi16(102))), 6);
  const __m128i bg = _mm_unpacklo_epi8(_mm_packus_epi16(b, b), _mm_packus_epi16(g, g));
  const __m128i r0 = _mm_unpacklo_epi8(_mm_packus_epi16(r, r), _mm_setzero_si128());
  _mm_storeu_si128((__m128i*)out, _mm_unpacklo_epi16(bg, r0));
  _mm_storeu_si128((__m128i*)(out + 16), _mm_unpackhi_epi16(bg, r0));
}
#endif

// One row with chroma of its own per pixel (4:4:4).
inline void Row444(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i z = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    __m128i yv = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(y + i)), z);
    __m128i uv = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(u + i)), z);
    __m128i vv = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(v + i)), z);
    Eight(yv, uv, vv, out + (size_t)i * 4);
  }
#endif
  for (; i < n; ++i) Pixel(y[i], u[i], v[i], out + (size_t)i * 4);
}

// One row of a 4:2:0 picture: pixel i takes chroma sample i / 2.
inline void Row420(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i z = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    __m128i y16 = _mm_loadu_si128((const __m128i*)(y + i));
    __m128i u8 = _mm_loadl_epi64((const __m128i*)(u + i / 2));
    __m128i v8 = _mm_loadl_epi64((const __m128i*)(v + i / 2));
    __m128i ud = _mm_unpacklo_epi8(u8, u8), vd = _mm_unpacklo_epi8(v8, v8);  // each sample twice
    Eight(_mm_unpacklo_epi8(y16, z), _mm_unpacklo_epi8(ud, z), _mm_unpacklo_epi8(vd, z), out + (size_t)i * 4);
    Eight(_mm_unpackhi_epi8(y16, z), _mm_unpackhi_epi8(ud, z), _mm_unpackhi_epi8(vd, z), out + (size_t)i * 4 + 32);
  }
#endif
  for (; i < n; ++i) Pixel(y[i], u[i / 2], v[i / 2], out + (size_t)i * 4);
}

#if defined(YUVBGRA_AVX2)
// The same arithmetic on sixteen pixels at a time where the processor has
// AVX2 (the bytes are the same: only the lane count differs).
__attribute__((target("avx2"))) inline void Sixteen(__m256i y, __m256i u, __m256i v, uint8_t* out) {
  const __m256i yy = _mm256_mullo_epi16(_mm256_sub_epi16(y, _mm256_set1_epi16(16)), _mm256_set1_epi16(74));
  const __m256i uu = _mm256_sub_epi16(u, _mm256_set1_epi16(128)), vv = _mm256_sub_epi16(v, _mm256_set1_epi16(128));
  __m256i b = _mm256_srai_epi16(_mm256_adds_epi16(yy, _mm256_mullo_epi16(uu, _mm256_set1_epi16(129))), 6);
  __m256i g = _mm256_srai_epi16(_mm256_sub_epi16(yy, _mm256_add_epi16(_mm256_mullo_epi16(uu, _mm256_set1_epi16(25)),
                                                                      _mm256_mullo_epi16(vv, _mm256_set1_epi16(52)))),
                                6);
  __m256i r = _mm256_srai_epi16(_mm256_add_epi16(yy, _mm256_mullo_epi16(vv, _mm256_set1_epi16(102))), 6);
  // Within each 128-bit lane (pixels 0-7, 8-15): B G pairs, then R 0 pairs.
  const __m256i bg = _mm256_unpacklo_epi8(_mm256_packus_epi16(b, b), _mm256_packus_epi16(g, g));
  const __m256i r0 = _mm256_unpacklo_epi8(_mm256_packus_epi16(r, r), _mm256_setzero_si256());
  const __m256i lo = _mm256_unpacklo_epi16(bg, r0), hi = _mm256_unpackhi_epi16(bg, r0);  // 0-3 8-11, 4-7 12-15
  _mm256_storeu_si256((__m256i*)out, _mm256_permute2x128_si256(lo, hi, 0x20));
  _mm256_storeu_si256((__m256i*)(out + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
}

__attribute__((target("avx2"))) inline __m256i Widen16(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*)p));
}

// Row420 on sixteen pixels at a time: the pixels done.
__attribute__((target("avx2"))) inline int Row420Avx2(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                                      uint8_t* out, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i u8 = _mm_loadl_epi64((const __m128i*)(u + i / 2)), v8 = _mm_loadl_epi64((const __m128i*)(v + i / 2));
    Sixteen(Widen16(y + i), _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(u8, u8)),
            _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(v8, v8)), out + (size_t)i * 4);
  }
  return i;
}

// A row at half width from a 4:2:0 row: output pixel i takes luma 2i and
// chroma i. The pixels done.
__attribute__((target("avx2"))) inline int HalfRowAvx2(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                                       uint8_t* out, int n) {
  int i = 0;
  const __m256i lo = _mm256_set1_epi16(0xFF);
  for (; i + 16 <= n; i += 16)
    Sixteen(_mm256_and_si256(_mm256_loadu_si256((const __m256i*)(y + 2 * i)), lo), Widen16(u + i), Widen16(v + i),
            out + (size_t)i * 4);
  return i;
}

inline bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

// Every second byte of a row (bytes 0, 2, 4, ...): n written.
inline void EvenBytes(const uint8_t* in, uint8_t* out, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i lo = _mm_set1_epi16(0xFF);
  for (; i + 16 <= n; i += 16) {
    __m128i a = _mm_and_si128(_mm_loadu_si128((const __m128i*)(in + 2 * i)), lo);
    __m128i b = _mm_and_si128(_mm_loadu_si128((const __m128i*)(in + 2 * i + 16)), lo);
    _mm_storeu_si128((__m128i*)(out + i), _mm_packus_epi16(a, b));
  }
#endif
  for (; i < n; ++i) out[i] = in[2 * i];
}

// Each 32-bit pixel twice: n pixels in, 2n out.
inline void Double32(const uint8_t* in, uint8_t* out, int n) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    __m128i p = _mm_loadu_si128((const __m128i*)(in + (size_t)i * 4));
    _mm_storeu_si128((__m128i*)(out + (size_t)i * 8), _mm_unpacklo_epi32(p, p));
    _mm_storeu_si128((__m128i*)(out + (size_t)i * 8 + 16), _mm_unpackhi_epi32(p, p));
  }
#endif
  for (; i < n; ++i) {
    std::memcpy(out + (size_t)i * 8, in + (size_t)i * 4, 4);
    std::memcpy(out + (size_t)i * 8 + 4, in + (size_t)i * 4, 4);
  }
}

}  // namespace yuvbgra

// A w x h 4:2:0 picture (top row first; chroma planes of stride uvStride)
// to 32-bit pixels at dw x dh, rows pitch bytes apart from dst. upsideDown:
// the picture's top row is shown at the bottom.
inline void YuvToBgraNearest(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int w,
                             int h, bool upsideDown, uint8_t* dst, ptrdiff_t pitch, int dw, int dh) {
  if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0) return;
  thread_local std::vector<int> xmap;
  thread_local std::vector<uint8_t> scratch;
  // Output column i samples source column i * w / dw: the same as the
  // source (1:1), each source pixel twice (2:1), every second one (1:2),
  // or any other map.
  enum { kSame, kDouble, kHalve, kAny } kind = dw == w ? kSame : dw == 2 * w ? kDouble : 2 * dw == w ? kHalve : kAny;
  if (kind == kAny) {
    xmap.resize((size_t)dw);
    for (int i = 0; i < dw; ++i) xmap[i] = (int)((int64_t)i * w / dw);
  }
  scratch.resize((size_t)dw * 4 + (size_t)w * 4 + 64);
  uint8_t* const ys = scratch.data();
  uint8_t* const us = ys + dw + 16;
  uint8_t* const vs = us + dw + 16;
  uint8_t* const half = scratch.data() + (size_t)dw * 4 + 64 - 16;  // kDouble: w converted pixels (dw == 2w)
#if defined(YUVBGRA_AVX2)
  const bool avx2 = yuvbgra::HaveAvx2();
#endif
  auto Row420 = [&](const uint8_t* yr, const uint8_t* ur, const uint8_t* vr, uint8_t* out, int n) {
    int done = 0;
#if defined(YUVBGRA_AVX2)
    if (avx2) done = yuvbgra::Row420Avx2(yr, ur, vr, out, n);
#endif
    yuvbgra::Row420(yr + done, ur + done / 2, vr + done / 2, out + (size_t)done * 4, n - done);
  };
  int prev = -1;
  for (int j = 0; j < dh; ++j) {
    uint8_t* out = dst + (ptrdiff_t)j * pitch;
    const int sy = (int)((int64_t)j * h / dh), row = upsideDown ? h - 1 - sy : sy;
    if (row == prev) {
      std::memcpy(out, out - pitch, (size_t)dw * 4);
      continue;
    }
    prev = row;
    const uint8_t* yr = y + (ptrdiff_t)row * yStride;
    const uint8_t* ur = u + (ptrdiff_t)(row / 2) * uvStride;
    const uint8_t* vr = v + (ptrdiff_t)(row / 2) * uvStride;
    switch (kind) {
      case kSame: Row420(yr, ur, vr, out, dw); break;
      case kDouble:
        Row420(yr, ur, vr, half, w);
        yuvbgra::Double32(half, out, w);
        break;
      case kHalve: {  // output pixel i: luma 2i, chroma i
        int done = 0;
#if defined(YUVBGRA_AVX2)
        if (avx2) done = yuvbgra::HalfRowAvx2(yr, ur, vr, out, dw);
#endif
        yuvbgra::EvenBytes(yr + 2 * done, ys, dw - done);
        yuvbgra::Row444(ys, ur + done, vr + done, out + (size_t)done * 4, dw - done);
        break;
      }
      case kAny: {
        const int* m = xmap.data();
        for (int i = 0; i < dw; ++i) {
          const int sx = m[i];
          ys[i] = yr[sx], us[i] = ur[sx >> 1], vs[i] = vr[sx >> 1];
        }
        yuvbgra::Row444(ys, us, vs, out, dw);
        break;
      }
    }
  }
}

inline void YuvToBgraNearest(const VIDEO_PLANES& p, uint8_t* dst, ptrdiff_t pitch, int dw, int dh) {
  YuvToBgraNearest(p.y, p.yStride, p.u, p.v, p.uvStride, p.width, p.height, p.upsideDown, dst, pitch, dw, dh);
}
