// Line-blend deinterlacing, the byte copy and the common destroy function.
#include <cstring>

#include "PictureKit.h"
#include "VideoPicture.h"

#if defined(__SSE2__) || defined(__x86_64__)
#include <emmintrin.h>
#define PIC_SSE2 1
#endif

void VIDEOObjectDestroy(CVideoObject** obj) {
  if (obj && *obj) {
    delete *obj;
    *obj = nullptr;
  }
}

void VIDEOCopyBytes(void* dst, const void* src, unsigned count) {
  if (dst && src && count) std::memcpy(dst, src, count);
}

namespace {
// Frames the blend can work on: at least 6 rows of a whole number of
// 4-byte words; anything else is left alone.
bool BlendRowLength(int width, int height, int bits, size_t& len) {
  if (width <= 0 || height < 6 || bits <= 0) return false;
  long long l = (long long)width * (bits / 8);
  if (l <= 0 || l % 4 || l > (1LL << 28)) return false;
  len = (size_t)l;
  return true;
}
}  // namespace

void VIDEODeinterlaceBlendPlain(BYTE* frame, int width, int height, int bits) {
  size_t len;
  if (!frame || !BlendRowLength(width, height, bits, len)) return;
  int rounds = height / 2 - 2;
  for (int k = 0; k < rounds; ++k) {
    const BYTE* a = frame + (size_t)(2 * k) * len;
    BYTE* m = frame + (size_t)(2 * k + 1) * len;
    const BYTE* b = frame + (size_t)(2 * k + 2) * len;
    for (size_t i = 0; i < len; ++i) m[i] = (BYTE)((a[i] + b[i]) >> 1);
  }
}

void VIDEODeinterlaceBlendSse2(BYTE* frame, int width, int height, int bits) {
#ifdef PIC_SSE2
  size_t len;
  if (!frame || !BlendRowLength(width, height, bits, len)) return;
  int rounds = height / 2 - 2;
  const __m128i one = _mm_set1_epi8(1);
  for (int k = 0; k < rounds; ++k) {
    const BYTE* a = frame + (size_t)(2 * k) * len;
    BYTE* m = frame + (size_t)(2 * k + 1) * len;
    const BYTE* b = frame + (size_t)(2 * k + 2) * len;
    size_t i = 0;
    for (; i + 16 <= len; i += 16) {
      __m128i x = _mm_loadu_si128((const __m128i*)(a + i));
      __m128i y = _mm_loadu_si128((const __m128i*)(b + i));
      // avg rounds up; take back the carried half where the sum was odd.
      __m128i r = _mm_sub_epi8(_mm_avg_epu8(x, y), _mm_and_si128(_mm_xor_si128(x, y), one));
      _mm_storeu_si128((__m128i*)(m + i), r);
    }
    for (; i < len; ++i) m[i] = (BYTE)((a[i] + b[i]) >> 1);
  }
#else
  VIDEODeinterlaceBlendPlain(frame, width, height, bits);
#endif
}

void VIDEODeinterlaceBlend(BYTE* frame, int width, int height, int bits) {
  if (pic::HaveSse2()) VIDEODeinterlaceBlendSse2(frame, width, height, bits);
  else VIDEODeinterlaceBlendPlain(frame, width, height, bits);
}
