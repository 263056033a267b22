// Raster operations: the ROP3 row engine with fast paths, brush patterns,
// BitBlt, PatBlt, StretchBlt (COLORONCOLOR and HALFTONE, mirroring),
// TransparentBlt, AlphaBlend, PlgBlt, StretchDIBits, SetDIBitsToDevice and
// single pixels. Colour/monochrome conversion follows Windows: a colour
// source pixel equal to the source DC's background colour becomes 1 in a
// monochrome target; a monochrome source's 0 bits take the target DC's text
// colour and its 1 bits the background colour.
#include <atomic>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "gdi_internal.h"

#include <pixman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

namespace velgdi {

namespace {

// n 24-bit pixels (blue first) onto 32-bit ones as 0x00RRGGBB.
void Row24To32Plain(const uint8_t* in, uint32_t* out, int n) {
  int i = 0;
  // Four pixels from three words at a time.
  for (; i + 4 <= n; i += 4, in += 12) {
    uint32_t w0, w1, w2;
    std::memcpy(&w0, in, 4);
    std::memcpy(&w1, in + 4, 4);
    std::memcpy(&w2, in + 8, 4);
    out[i] = w0 & 0xFFFFFF;
    out[i + 1] = (w0 >> 24 | w1 << 8) & 0xFFFFFF;
    out[i + 2] = (w1 >> 16 | w2 << 16) & 0xFFFFFF;
    out[i + 3] = w2 >> 8;
  }
  for (; i < n; ++i, in += 3) out[i] = (uint32_t)in[0] | (uint32_t)in[1] << 8 | (uint32_t)in[2] << 16;
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels (48 bytes) at a time, each load kept inside them; a
// decoded picture is drawn this way every frame.
__attribute__((target("ssse3"))) void Row24To32Ssse3(const uint8_t* in, uint32_t* out, int n) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  int i = 0;
  for (; i + 16 <= n; i += 16, in += 48) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 24));
    const __m128i d = _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32)), 4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_shuffle_epi8(a, spread));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_shuffle_epi8(b, spread));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_shuffle_epi8(c, spread));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 12), _mm_shuffle_epi8(d, spread));
  }
  Row24To32Plain(in, out + i, n - i);
}
#endif

void Row24To32(const uint8_t* in, uint32_t* out, int n) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) return Row24To32Ssse3(in, out, n);
#endif
  Row24To32Plain(in, out, n);
}

}  // namespace

// Set once the screen is a window on another window system.
std::atomic<ScreenPixelReader> g_screenReader{nullptr};

uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  switch (code) {
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFFu;
    case 0xCC: return s;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x33: return ~s;
    case 0x55: return ~d;
    case 0xF0: return p;
    case 0x5A: return p ^ d;
    case 0xAA: return d;
    case 0xC0: return p & s;
    case 0xBB: return ~s | d;
    case 0x44: return s & ~d;
    case 0x11: return ~(s | d);
    case 0xB8: return ((p ^ d) & s) ^ p;
    case 0xE2: return ((p ^ d) & s) ^ d;
    default: break;
  }
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(code & (1 << i))) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r;
}

uint32_t Rop2(int code, uint32_t p, uint32_t d) {
  int t = (code - 1) & 15;
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i) {
    if (!(t & (1 << i))) continue;
    r |= ((i & 2) ? p : ~p) & ((i & 1) ? d : ~d);
  }
  return r;
}

// n 32-bit pixels set to v: the C library's wide-character fill is a
// 32-bit fill tuned for the processor.
static_assert(sizeof(wchar_t) == 4, "wmemset fills 32-bit values");
static inline void Fill32(uint32_t* p, int n, uint32_t v) {
  if (n < 8) {
    for (int i = 0; i < n; ++i) p[i] = v;
    return;
  }
  wmemset(reinterpret_cast<wchar_t*>(p), static_cast<wchar_t>(v), static_cast<size_t>(n));
}

// ROP2 as the equivalent ROP3 code (the source operand ignored).
static uint8_t Rop2To3(int rop2) {
  int t = (rop2 - 1) & 15;
  uint8_t code = 0;
  for (int i = 0; i < 8; ++i) {
    int p = (i >> 2) & 1, d = i & 1;
    if (t & (1 << ((p << 1) | d))) code |= (uint8_t)(1 << i);
  }
  return code;
}

static bool UsesS(uint8_t c) { return ((c >> 2) ^ c) & 0x33; }
static bool UsesP(uint8_t c) { return ((c >> 4) ^ c) & 0x0F; }
static bool UsesD(uint8_t c) { return ((c >> 1) ^ c) & 0x55; }

static const uint8_t kHatch[6][8] = {
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00}, {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
    {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08}, {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}};

Pattern SolidPattern(DcObj* dc, COLORREF c) {
  Pattern p;
  Surface* s = dc->target();
  p.value = s ? ColorToPixel(*s, c) : 0;
  return p;
}

Pattern RealizeBrush(DcObj* dc, HGDIOBJ h) {
  Pattern p;
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  BrushObj* b = static_cast<BrushObj*>(Lookup(h, OBJ_BRUSH));
  Surface* s = dc->target();
  if (!b || !s || b->lb.lbStyle == BS_NULL) {
    p.null = true;
    return p;
  }
  p.org = dc->st.brush_org;
  if (b->lb.lbStyle == BS_SOLID) return SolidPattern(dc, b->dc_brush ? dc->st.dc_brush : b->lb.lbColor);
  p.solid = false;
  if (b->lb.lbStyle == BS_HATCHED) {
    p.w = p.h = 8;
    uint32_t fg = ColorToPixel(*s, b->lb.lbColor), bg = ColorToPixel(*s, dc->st.bk);
    const uint8_t* bits = kHatch[b->lb.lbHatch % 6];
    p.px.resize(64);
    if (dc->st.bk_mode == TRANSPARENT) p.transparent.resize(64);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        bool on = (bits[y] >> (7 - x)) & 1;
        p.px[y * 8 + x] = on ? fg : bg;
        if (!p.transparent.empty()) p.transparent[y * 8 + x] = !on;
      }
    return p;
  }
  if (!b->pattern) {
    p.null = true;
    return p;
  }
  const Surface& ps = b->pattern->s;
  p.w = ps.width;
  p.h = ps.height;
  bool mono = ps.bpp == 1;
  BrushObj::Realized& r = b->realized;
  if (r.px && r.bpp == s->bpp && r.rgb565 == s->rgb565 && r.palette.size() == s->palette.size() &&
      std::equal(r.palette.begin(), r.palette.end(), s->palette.begin(),
                 [](const RGBQUAD& a, const RGBQUAD& c) { return std::memcmp(&a, &c, sizeof a) == 0; }) &&
      (!mono || (r.text == dc->st.text && r.bk == dc->st.bk))) {
    p.shared_px = r.px;
    return p;
  }
  auto px = std::make_shared<std::vector<uint32_t>>((size_t)p.w * p.h);
  uint32_t c0 = ColorToPixel(*s, dc->st.text), c1 = ColorToPixel(*s, dc->st.bk);
  for (int y = 0; y < p.h; ++y) {
    LoadRow(ps, 0, y, p.w, &(*px)[(size_t)y * p.w]);
    for (int x = 0; x < p.w; ++x) {
      uint32_t& v = (*px)[(size_t)y * p.w + x];
      if (mono && s->bpp == 1) continue;
      if (mono) v = v ? c1 : c0;
      else v = ArgbToPixel(*s, PixelToArgb(ps, v));
    }
  }
  r.bpp = s->bpp;
  r.rgb565 = s->rgb565;
  r.palette = s->palette;
  r.text = dc->st.text;
  r.bk = dc->st.bk;
  r.px = px;
  p.shared_px = std::move(px);
  return p;
}

static inline int Mod(int a, int m) {
  int r = a % m;
  return r < 0 ? r + m : r;
}

// Fills `out` with pattern values for device row y starting at device x.
static void PatternRow(const Pattern& pat, int x, int y, int n, uint32_t* out, uint8_t* transp) {
  if (pat.solid) {
    for (int i = 0; i < n; ++i) out[i] = pat.value;
    return;
  }
  int py = Mod(y - pat.org.y, pat.h);
  int px = Mod(x - pat.org.x, pat.w);
  const uint32_t* row = pat.pixels() + (size_t)py * pat.w;
  const uint8_t* trow = pat.transparent.empty() ? nullptr : &pat.transparent[(size_t)py * pat.w];
  for (int i = 0; i < n; ++i) {
    out[i] = row[px];
    if (transp) transp[i] = trow ? trow[px] : 0;
    if (++px == pat.w) px = 0;
  }
}

// Source conversion into the destination's pixel values.
struct SrcConv {
  enum Kind { kRaw, kLut, kToMono, k24To32, kGeneric } kind = kRaw;
  uint32_t lut[256];
  uint32_t mono_bk = 0;
  const Surface* src = nullptr;
  const Surface* dst = nullptr;

  void Init(const BlitSource& bs, const Surface& d) {
    src = bs.s;
    dst = &d;
    const Surface& s = *bs.s;
    if (d.bpp == 1 && s.bpp != 1) {
      kind = kToMono;
      mono_bk = ColorToPixel(s, bs.src_bk);
      // For palette sources compare colours, since several indices may share one.
      if (s.bpp <= 8) {
        kind = kLut;
        for (size_t i = 0; i < 256; ++i)
          lut[i] = (i < s.palette.size() && PixelToColor(s, (uint32_t)i) == (bs.src_bk & 0xFFFFFF)) ? 1 : 0;
      }
      return;
    }
    if (s.bpp == 1 && s.mono_ddb && d.bpp != 1) {
      kind = kLut;
      lut[0] = ColorToPixel(d, bs.text);
      lut[1] = ColorToPixel(d, bs.bk);
      return;
    }
    if (s.bpp == d.bpp && (s.bpp > 8 ? s.rgb565 == d.rgb565 : s.palette.size() == d.palette.size() &&
                                         std::memcmp(s.palette.data(), d.palette.data(), s.palette.size() * 4) == 0)) {
      kind = kRaw;
      return;
    }
    if (s.bpp <= 8) {
      kind = kLut;
      for (size_t i = 0; i < 256; ++i) lut[i] = i < s.palette.size() ? ArgbToPixel(d, PixelToArgb(s, (uint32_t)i)) : 0;
      return;
    }
    // 24-bit pixels are read as 0x00RRGGBB, which a 32-bit target takes as they are.
    kind = s.bpp == 24 && d.bpp == 32 ? k24To32 : kGeneric;
  }
  void Row(uint32_t* buf, int n) const {
    switch (kind) {
      case kRaw: break;
      case kLut: for (int i = 0; i < n; ++i) buf[i] = lut[buf[i] & 0xFF]; break;
      case kToMono: for (int i = 0; i < n; ++i) buf[i] = buf[i] == mono_bk ? 1 : 0; break;
      case k24To32: for (int i = 0; i < n; ++i) buf[i] &= 0xFFFFFF; break;
      case kGeneric: for (int i = 0; i < n; ++i) buf[i] = ArgbToPixel(*dst, PixelToArgb(*src, buf[i])); break;
    }
  }
};

// 32-bit source with alpha compared only on RGB when converting to mono.
void RopRect(DcObj* dc, RECT r, DWORD rop, const Pattern* pat, const BlitSource* src, int sx, int sy) {
  Surface* d = dc->target();
  if (!d || !d->bits) return;
  uint8_t code = (uint8_t)((rop >> 16) & 0xFF);
  bool us = UsesS(code) && src && src->s, up = UsesP(code), ud = UsesD(code);
  if (UsesS(code) && !us) return;
  Pattern black;
  if (up && (!pat || pat->null)) {
    // A null brush leaves the pattern operand out: draw nothing.
    if (!pat || pat->null) return;
  }
  const Region& clip = dc->DrawClip(true);
  // Whether every pixel of a rectangle is written without reading it: then
  // a fill owed there is dropped (or this fill itself kept owed).
  const bool transp_pat = up && !pat->solid && !pat->transparent.empty();
  const bool overwrites = !ud && !transp_pat;
  const bool solid_fill = overwrites && !us && (!up || pat->solid) && d->bpp == 32;
  const bool window = !dc->memory;
  SrcConv conv;
  if (us) conv.Init(*src, *d);
  bool to_mono_32 = us && conv.kind == SrcConv::kToMono && src->s->bpp == 32;
  uint32_t mask = PixelMask(d->bpp);
  int ox = dc->origin.x, oy = dc->origin.y;
  std::vector<uint32_t> sbuf, pbuf, dbuf;
  std::vector<uint8_t> tbuf;
  for (const RECT& c : clip.rects) {
    RECT rr = Intersect(r, c);
    if (EmptyRect(rr)) continue;
    if (us) {
      // Keep to the source surface.
      RECT sr{rr.left + sx, rr.top + sy, rr.right + sx, rr.bottom + sy};
      RECT bounds{0, 0, src->s->width, src->s->height};
      RECT ci = Intersect(sr, bounds);
      if (EmptyRect(ci)) continue;
      rr = RECT{ci.left - sx, ci.top - sy, ci.right - sx, ci.bottom - sy};
      SettleSurfaceRect(*src->s, RECT{rr.left + sx, rr.top + sy, rr.right + sx, rr.bottom + sy});
    }
    if (window) {
      if (solid_fill && dc->DeferFill(rr, Rop3(code, up ? pat->value : 0, 0, 0))) continue;
      if (overwrites)
        dc->CoverOwed(rr);
      else
        dc->SettleOwed(rr);
    }
    int n = rr.right - rr.left;
    int dx = rr.left + ox;
    bool same = us && src->s->bits == d->bits;
    bool bottom_first = same && (rr.top + sy) < (rr.top + oy);
    int h = rr.bottom - rr.top;
    for (int k = 0; k < h; ++k) {
      int y = bottom_first ? rr.bottom - 1 - k : rr.top + k;
      int dy = y + oy;
      // Fast paths.
      if (us && code == 0xCC && conv.kind == SrcConv::kRaw && d->bpp >= 8) {
        int bpp_bytes = d->bpp / 8;
        std::memmove(d->row(dy) + (size_t)dx * bpp_bytes, src->s->row(y + sy) + (size_t)(rr.left + sx) * bpp_bytes,
                     (size_t)n * bpp_bytes);
        continue;
      }
      if (us && code == 0xCC && conv.kind == SrcConv::k24To32) {
        // A 24-bit picture (a DIB from a decoder) onto 32-bit pixels.
        Row24To32(src->s->row(y + sy) + (size_t)(rr.left + sx) * 3, (uint32_t*)d->row(dy) + dx, n);
        continue;
      }
      if (!us && !ud && (!up || (pat->solid)) && d->bpp == 32) {
        uint32_t v = Rop3(code, up ? pat->value : 0, 0, 0);
        Fill32((uint32_t*)d->row(dy) + dx, n, v);
        continue;
      }
      if (code == 0xF0 && !us && !pat->solid && pat->transparent.empty() && d->bpp == 32) {
        // A pattern copied as it is: its row, tiled from the brush origin.
        const uint32_t* prow = pat->pixels() + (size_t)Mod(y - pat->org.y, pat->h) * pat->w;
        uint32_t* out = (uint32_t*)d->row(dy) + dx;
        for (int i = 0, px = Mod(rr.left - pat->org.x, pat->w); i < n; px = 0) {
          int run = std::min(n - i, pat->w - px);
          std::memcpy(out + i, prow + px, (size_t)run * 4);
          i += run;
        }
        continue;
      }
      // The general path's rows (the fast paths above need none).
      sbuf.resize(n);
      pbuf.resize(n);
      dbuf.resize(n);
      tbuf.resize(n);
      if (us) {
        LoadRow(*src->s, rr.left + sx, y + sy, n, sbuf.data());
        if (to_mono_32)
          for (int i = 0; i < n; ++i) sbuf[i] &= 0xFFFFFF;
        conv.Row(sbuf.data(), n);
      }
      if (us && !up && !same && d->bpp == 32 && (code == 0x88 || code == 0xEE || code == 0x66)) {
        // A source ANDed, ORed or XORed onto 32-bit pixels (masked images):
        // in place, without reading the row out and back.
        const uint32_t* S = sbuf.data();
        uint32_t* out = (uint32_t*)d->row(dy) + dx;
        if (code == 0x88)
          for (int i = 0; i < n; ++i) out[i] &= S[i];
        else if (code == 0xEE)
          for (int i = 0; i < n; ++i) out[i] |= S[i];
        else
          for (int i = 0; i < n; ++i) out[i] ^= S[i];
        continue;
      }
      bool transp = false;
      if (up) {
        PatternRow(*pat, rr.left, y, n, pbuf.data(), tbuf.data());
        transp = !pat->solid && !pat->transparent.empty();
      }
      if (ud || transp) LoadRow(*d, dx, dy, n, dbuf.data());
      const uint32_t* S = sbuf.data();
      const uint32_t* P = pbuf.data();
      uint32_t* D = dbuf.data();
      switch (code) {
        case 0xCC: for (int i = 0; i < n; ++i) D[i] = S[i]; break;
        case 0x88: for (int i = 0; i < n; ++i) D[i] &= S[i]; break;
        case 0xEE: for (int i = 0; i < n; ++i) D[i] |= S[i]; break;
        case 0x66: for (int i = 0; i < n; ++i) D[i] ^= S[i]; break;
        case 0xF0: for (int i = 0; i < n; ++i) D[i] = transp && tbuf[i] ? D[i] : P[i]; break;
        case 0x55: for (int i = 0; i < n; ++i) D[i] = ~D[i] & mask; break;
        default:
          for (int i = 0; i < n; ++i) {
            if (transp && tbuf[i]) continue;
            D[i] = Rop3(code, up ? P[i] : 0, us ? S[i] : 0, D[i]) & mask;
          }
      }
      if (d->bpp < 32)
        for (int i = 0; i < n; ++i) D[i] &= mask;
      StoreRow(*d, dx, dy, n, D);
    }
  }
}

bool FillSolid32(DcObj* dc, const RECT& r, const Pattern& p) {
  if (p.null || !p.solid) return false;
  Surface* d = dc->target();
  if (!d || !d->bits || d->bpp != 32) return false;
  const int ox = dc->origin.x, oy = dc->origin.y;
  for (const RECT& c : dc->DrawClip(true).rects) {
    const RECT rr = Intersect(r, c);
    if (EmptyRect(rr)) continue;
    if (!dc->memory) {
      if (dc->DeferFill(rr, p.value)) continue;
      dc->CoverOwed(rr);
    }
    const int n = rr.right - rr.left;
    for (int y = rr.top; y < rr.bottom; ++y) Fill32((uint32_t*)d->row(y + oy) + rr.left + ox, n, p.value);
  }
  return true;
}

// A solid pattern combined with 32-bit destination pixels in place, the
// common codes spelled out so that the loop needs no call per pixel.
static void SolidRop32(uint8_t code, uint32_t p, uint32_t* D, int n) {
  switch (code) {
    case 0x5A: for (int i = 0; i < n; ++i) D[i] ^= p; break;               // R2_XORPEN
    case 0x55: for (int i = 0; i < n; ++i) D[i] = ~D[i]; break;            // R2_NOT
    case 0xA0: for (int i = 0; i < n; ++i) D[i] &= p; break;               // R2_MASKPEN
    case 0xFA: for (int i = 0; i < n; ++i) D[i] |= p; break;               // R2_MERGEPEN
    case 0xA5: for (int i = 0; i < n; ++i) D[i] = ~(D[i] ^ p); break;      // R2_NOTXORPEN
    case 0xAA: break;                                                       // R2_NOP
    default:
      for (int i = 0; i < n; ++i) D[i] = Rop3(code, p, 0, D[i]);
  }
}

// One pattern pixel combined with a 32-bit destination pixel.
static inline uint32_t RopPx32(uint8_t code, uint32_t p, uint32_t d) {
  switch (code) {
    case 0xF0: return p;         // R2_COPYPEN
    case 0x5A: return d ^ p;     // R2_XORPEN
    case 0xA0: return d & p;     // R2_MASKPEN
    case 0xFA: return d | p;     // R2_MERGEPEN
    case 0xA5: return ~(d ^ p);  // R2_NOTXORPEN
    case 0x55: return ~d;        // R2_NOT
    case 0xAA: return d;         // R2_NOP
    default: return Rop3(code, p, 0, d);
  }
}

SpanPainter::SpanPainter(DcObj* dc, const Pattern& pat, int rop2) : pat_(pat) {
  if (pat.null) return;
  d_ = dc->target();
  if (!d_ || !d_->bits) return;
  clip_ = &dc->DrawClip(true);
  if (!dc->memory) window_ = dc;
  if (clip_->Empty()) return;
  idle_ = false;
  code_ = Rop2To3(rop2);
  useD_ = UsesD(code_);
  mask_ = PixelMask(d_->bpp);
  transp_ = !pat.solid && !pat.transparent.empty();
  constant_ = Rop3(code_, pat.value, 0, 0) & mask_;
  ox_ = dc->origin.x;
  oy_ = dc->origin.y;
}

void SpanPainter::Owed(const RECT& r) {
  // Dropped where the painter writes every pixel without reading it, else
  // written first.
  const bool whole = d_->bpp == 32 && (pat_.solid ? !useD_ : code_ == 0xF0 && !transp_);
  if (whole)
    window_->CoverOwed(r);
  else
    window_->SettleOwed(r);
}

void SpanPainter::Run(int x0, int x1, int y) {
  const int n = x1 - x0;
  const int sxp = x0 + ox_, syp = y + oy_;
  const Pattern& pat = pat_;
  if (d_->bpp == 32) {
    // In place: a constant where the destination does not count, else one
    // pass over the row.
    uint32_t* row = reinterpret_cast<uint32_t*>(d_->row(syp)) + sxp;
    if (pat.solid) {
      if (useD_) SolidRop32(code_, pat.value, row, n);
      else Fill32(row, n, constant_);
      return;
    }
    const uint32_t* prow = pat.pixels() + (size_t)Mod(y - pat.org.y, pat.h) * pat.w;
    const uint8_t* trow = transp_ ? &pat.transparent[(size_t)Mod(y - pat.org.y, pat.h) * pat.w] : nullptr;
    int px = Mod(x0 - pat.org.x, pat.w);
    if (code_ == 0xF0 && !trow) {
      // The pattern's row copied as it is, tiled.
      for (int i = 0; i < n; px = 0) {
        int run = std::min(n - i, pat.w - px);
        std::memcpy(row + i, prow + px, (size_t)run * 4);
        i += run;
      }
      return;
    }
    for (int i = 0; i < n; ++i) {
      if (!trow || !trow[px]) row[i] = RopPx32(code_, prow[px], row[i]);
      if (++px == pat.w) px = 0;
    }
    return;
  }
  pbuf_.resize(n);
  dbuf_.resize(n);
  tbuf_.resize(n);
  PatternRow(pat, x0, y, n, pbuf_.data(), tbuf_.data());
  LoadRow(*d_, sxp, syp, n, dbuf_.data());
  for (int k = 0; k < n; ++k) {
    if (transp_ && tbuf_[k]) continue;
    dbuf_[k] = Rop3(code_, pbuf_[k], 0, dbuf_[k]) & mask_;
  }
  StoreRow(*d_, sxp, syp, n, dbuf_.data());
}

void SpanPainter::Paint(int y, int x0, int x1) {
  if (idle_ || x1 <= x0) return;
  const auto& rects = clip_->rects;
  if (rects.size() == 1) {
    const RECT& c = rects[0];
    if (y < c.top || y >= c.bottom) return;
    x0 = std::max(x0, (int)c.left);
    x1 = std::min(x1, (int)c.right);
    if (x1 <= x0) return;
    if (window_) Owed(RECT{x0, y, x1, y + 1});
    Run(x0, x1, y);
    return;
  }
  const RECT& box = clip_->box;
  if (y < box.top || y >= box.bottom || x1 <= box.left || x0 >= box.right) return;
  const size_t n = rects.size();
  if (have_band_ && band_ < n && y >= rects[band_].top) {
    // Rows come top to bottom: step on to the band holding this row.
    while (band_ < n && rects[band_].bottom <= y) ++band_;
  } else {
    // First rectangle whose bottom is below the row.
    size_t lo = 0, hi = n;
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (rects[mid].bottom <= y) lo = mid + 1;
      else hi = mid;
    }
    band_ = lo;
    have_band_ = true;
  }
  for (size_t i = band_; i < n && rects[i].top <= y; ++i) {
    const RECT& c = rects[i];
    if (c.left >= x1) break;
    int a = std::max(x0, (int)c.left), b = std::min(x1, (int)c.right);
    if (b <= a) continue;
    if (window_) Owed(RECT{a, y, b, y + 1});
    Run(a, b, y);
  }
}

void SpanPainter::PaintRect(const RECT& r) {
  if (idle_ || EmptyRect(r)) return;
  const auto& rects = clip_->rects;
  // First clip rectangle whose bottom is below the rectangle's top.
  size_t lo = 0, hi = rects.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (rects[mid].bottom <= r.top) lo = mid + 1;
    else hi = mid;
  }
  for (size_t i = lo; i < rects.size() && rects[i].top < r.bottom; ++i) {
    RECT q = Intersect(r, rects[i]);
    if (EmptyRect(q)) continue;
    if (window_) Owed(q);
    for (int y = q.top; y < q.bottom; ++y) Run(q.left, q.right, y);
  }
}

void SpanPainter::SettleOwedIn(const RECT& box) {
  if (!window_) return;
  window_->SettleOwed(Intersect(box, clip_->box));
  window_ = nullptr;
}

void PaintSpans(DcObj* dc, const std::vector<Region::Span>& spans, const Pattern& pat, int rop2) {
  SpanPainter p(dc, pat, rop2);
  if (p.Idle()) return;
  if (dc->Owes() && !spans.empty()) {
    RECT box{spans[0].x0, spans[0].y, spans[0].x1, spans[0].y + 1};
    for (const Region::Span& sp : spans)
      box = RECT{std::min<LONG>(box.left, sp.x0), std::min<LONG>(box.top, sp.y), std::max<LONG>(box.right, sp.x1),
                 std::max<LONG>(box.bottom, sp.y + 1)};
    p.SettleOwedIn(box);
  }
  for (const Region::Span& sp : spans) p.Paint(sp.y, sp.x0, sp.x1);
}

}  // namespace velgdi

using namespace velgdi;

static RECT NormRect(int x, int y, int w, int h) {
  RECT r{x, y, x + w, y + h};
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc) return FALSE;
  uint8_t code = (rop >> 16) & 0xFF;
  if (UsesS(code)) return FALSE;
  POINT p = dc->ToDevice(x, y);
  Pattern pat = RealizeBrush(dc, dc->st.brush);
  RopRect(dc, NormRect(p.x, p.y, w, h), rop, &pat, nullptr, 0, 0);
  return TRUE;
}

// Destination of a stretch: a negative size runs leftwards (upwards) from the
// start pixel, which stays included (x = width - 1, cx = -width mirrors in place).
static RECT StretchRect(int x, int y, int w, int h) {
  RECT r{x, y, x + w, y + h};
  if (w < 0) r = RECT{x + w + 1, r.top, x + 1, r.bottom};
  if (h < 0) r = RECT{r.left, y + h + 1, r.right, y + 1};
  return r;
}

static bool MakeSource(DcObj* sdc, COLORREF text, COLORREF bk, BlitSource& bs) {
  if (!sdc) return false;
  Surface* s = sdc->target();
  if (!s || !s->bits) return false;
  sdc->SettleOwed();  // read as it shows
  bs.s = s;
  bs.text = text;
  bs.bk = bk;
  bs.src_bk = sdc->st.bk;
  return true;
}

BOOL WINAPI BitBlt(HDC hdst, int x, int y, int cx, int cy, HDC hsrc, int x1, int y1, DWORD rop) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdst);
  if (!dc) return FALSE;
  uint8_t code = (rop >> 16) & 0xFF;
  POINT p = dc->ToDevice(x, y);
  Pattern pat;
  if (UsesP(code)) pat = RealizeBrush(dc, dc->st.brush);
  if (!UsesS(code)) {
    RopRect(dc, NormRect(p.x, p.y, cx, cy), rop, &pat, nullptr, 0, 0);
    return TRUE;
  }
  DcObj* sdc = LookupDc(hsrc);
  BlitSource bs;
  if (!MakeSource(sdc, dc->st.text, dc->st.bk, bs)) return FALSE;
  if (cx < 0 || cy < 0) return StretchBlt(hdst, x, y, cx, cy, hsrc, x1, y1, cx, cy, rop);
  POINT sp = sdc->ToDevice(x1, y1);
  sp.x += sdc->origin.x;
  sp.y += sdc->origin.y;
  RopRect(dc, NormRect(p.x, p.y, cx, cy), rop, &pat, &bs, sp.x - p.x, sp.y - p.y);
  return TRUE;
}

// Bilinear blend of four ARGB pixels with 8-bit fixed point weights, two
// channels per 32-bit lane pair: red/blue and alpha/green.
static inline uint32_t Lerp8(uint32_t a, uint32_t b, uint32_t w) {
  uint32_t rb = (((a & 0xFF00FF) * (256 - w) + (b & 0xFF00FF) * w) >> 8) & 0xFF00FF;
  uint32_t ag = ((((a >> 8) & 0xFF00FF) * (256 - w) + ((b >> 8) & 0xFF00FF) * w)) & 0xFF00FF00;
  return rb | ag;
}
static inline uint32_t Bilinear(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t wx, uint32_t wy) {
  return Lerp8(Lerp8(a, b, wx), Lerp8(c, d, wx), wy);
}

// out[i] = Lerp8(a[i], b[i], w) for a whole row. The SSE2 form works on
// 16-bit lanes: every product and sum stays below 2^16, so it gives the
// same bits; on x86 a VEX-encoded copy is chosen where AVX exists, so wide
// registers left dirty by another library cannot stall it. Not with clang,
// whose sanitizers (unnamed by the macros) would run the load-time choice
// before their runtime is ready.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx", "default")))
#endif
static void LerpRows(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i wb = _mm_set1_epi16((short)w), wa = _mm_set1_epi16((short)(256 - w)), zero = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    __m128i va = _mm_loadu_si128((const __m128i*)(a + i)), vb = _mm_loadu_si128((const __m128i*)(b + i));
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), wa),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), wb));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), wa),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), wb));
    _mm_storeu_si128((__m128i*)(out + i), _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
  }
#endif
  for (; i < n; ++i) out[i] = Lerp8(a[i], b[i], w);
}

// out[i] = Lerp8(src[x0[i]], src[x1[i]], w[i]): the horizontal half of an
// enlarging HALFTONE stretch, four pixels at a time on 16-bit lanes as in
// LerpRows (the same bits).
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx", "default")))
#endif
static void
LerpGather(const uint32_t* src, const int* x0, const int* x1, const int* w, uint32_t* out, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), c256 = _mm_set1_epi16(256);
  for (; i + 4 <= n; i += 4) {
    const __m128i a = _mm_set_epi32((int)src[x0[i + 3]], (int)src[x0[i + 2]], (int)src[x0[i + 1]], (int)src[x0[i]]);
    const __m128i b = _mm_set_epi32((int)src[x1[i + 3]], (int)src[x1[i + 2]], (int)src[x1[i + 1]], (int)src[x1[i]]);
    __m128i wv = _mm_loadu_si128((const __m128i*)(w + i));
    wv = _mm_or_si128(wv, _mm_slli_epi32(wv, 16));  // each weight in both halves of its lane
    const __m128i wlo = _mm_unpacklo_epi32(wv, wv), whi = _mm_unpackhi_epi32(wv, wv);
    const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_sub_epi16(c256, wlo)),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wlo));
    const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_sub_epi16(c256, whi)),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), whi));
    _mm_storeu_si128((__m128i*)(out + i), _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
  }
#endif
  for (; i < n; ++i) out[i] = Lerp8(src[x0[i]], src[x1[i]], (uint32_t)w[i]);
}

// Constant-alpha blend of a row of 32-bit pixels into another:
// d = (s * a + d * (255 - a) + 127) / 255 per channel, the division done
// exactly as (x + 1 + (x >> 8)) >> 8 (every x stays below 65,536), on
// 16-bit lanes, or two channels per 32-bit multiply in the scalar tail.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx", "default")))
#endif
static void BlendRowConstant(const uint32_t* s, uint32_t* d, uint32_t a, int n) {
  const uint32_t na = 255 - a;
  int i = 0;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi16((short)a), vna = _mm_set1_epi16((short)na), zero = _mm_setzero_si128();
  const __m128i c127 = _mm_set1_epi16(127), one = _mm_set1_epi16(1);
  auto half = [&](__m128i sv, __m128i dv) {
    __m128i x = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(sv, va), _mm_mullo_epi16(dv, vna)), c127);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
  };
  for (; i + 4 <= n; i += 4) {
    __m128i sv = _mm_loadu_si128((const __m128i*)(s + i)), dv = _mm_loadu_si128((const __m128i*)(d + i));
    __m128i lo = half(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero));
    __m128i hi = half(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero));
    _mm_storeu_si128((__m128i*)(d + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) {
    uint32_t sv = s[i], dv = d[i];
    uint32_t rb = (sv & 0xFF00FF) * a + (dv & 0xFF00FF) * na + 0x7F007F;
    uint32_t ag = ((sv >> 8) & 0xFF00FF) * a + ((dv >> 8) & 0xFF00FF) * na + 0x7F007F;
    rb = ((rb + 0x10001 + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
    ag = (ag + 0x10001 + ((ag >> 8) & 0xFF00FF)) & 0xFF00FF00;
    d[i] = rb | ag;
  }
}

// Where output column (row) i of an enlarging HALFTONE stretch samples:
// the lower source index and the 8-bit weight of the next one.
static inline void BilinearTap(int i, int ws, int wd, int* x0, int* fx) {
  int64_t f = ((int64_t)(2 * i + 1) * ws * 256) / (2 * wd) - 128;
  if (f < 0) f = 0;
  *x0 = (int)(f >> 8);
  *fx = (int)(f & 255);
  if (*x0 >= ws - 1) {
    *x0 = ws - 1;
    *fx = 0;
  }
}

// A stretch's source rectangle made positive, with the mirroring it implied.
struct StretchGeom {
  int xs, ys, ws, hs, wd, hd;
  bool mirror_x, mirror_y;
  bool Init(int xs_, int ys_, int ws_, int hs_, int wd_, int hd_) {
    mirror_x = (ws_ < 0) != (wd_ < 0);
    mirror_y = (hs_ < 0) != (hd_ < 0);
    xs = ws_ < 0 ? xs_ + ws_ : xs_;
    ys = hs_ < 0 ? ys_ + hs_ : ys_;
    ws = std::abs(ws_);
    hs = std::abs(hs_);
    wd = std::abs(wd_);
    hd = std::abs(hd_);
    return ws && hs && wd && hd && (int64_t)wd * hd <= (int64_t)1 << 28;
  }
};

// Resamples a source rectangle (clamped to the surface) into a w x h image in
// the source's own format; negative sizes mirror. HALFTONE averages (box
// filter when shrinking, bilinear when enlarging) into a 32-bit image.
static bool Resample(const Surface& s, int xs_, int ys_, int ws_, int hs_, int wd_, int hd_, bool halftone,
                     BitmapObj& out) {
  StretchGeom g;
  if (!g.Init(xs_, ys_, ws_, hs_, wd_, hd_)) return false;
  const int xs = g.xs, ys = g.ys, ws = g.ws, hs = g.hs, wd = g.wd, hd = g.hd;
  const bool mirror_x = g.mirror_x, mirror_y = g.mirror_y;
  out.s = Surface{};
  bool keep_format = !halftone || s.bpp == 1;
  out.s.bpp = keep_format ? s.bpp : 32;
  out.s.mono_ddb = s.mono_ddb;
  out.s.rgb565 = s.rgb565;
  out.s.palette = s.palette;
  out.s.width = wd;
  out.s.height = hd;
  out.s.stride = (ptrdiff_t)(((int64_t)wd * out.s.bpp + 31) / 32) * 4;
  out.storage.assign((size_t)out.s.stride * hd, 0);
  out.s.bits = out.storage.data();
  auto clampx = [&](int v) { return std::min(std::max(v, 0), s.width - 1); };
  auto clampy = [&](int v) { return std::min(std::max(v, 0), s.height - 1); };
  std::vector<uint32_t> row(wd), srow(s.width);
  if (keep_format) {
    std::vector<int> xmap(wd);
    for (int i = 0; i < wd; ++i) {
      int ii = mirror_x ? wd - 1 - i : i;
      xmap[i] = clampx(xs + (int)(((int64_t)ii * ws + ws / 2 / wd * 0) / wd));
    }
    for (int j = 0; j < hd; ++j) {
      int jj = mirror_y ? hd - 1 - j : j;
      int sy = clampy(ys + (int)((int64_t)jj * hs / hd));
      LoadRow(s, 0, sy, s.width, srow.data());
      for (int i = 0; i < wd; ++i) row[i] = srow[xmap[i]];
      StoreRow(out.s, 0, j, wd, row.data());
    }
    return true;
  }
  // Source to ARGB once.
  std::vector<uint32_t> argb((size_t)ws * hs);
  for (int j = 0; j < hs; ++j) {
    int sy = clampy(ys + j);
    LoadRow(s, 0, sy, s.width, srow.data());
    for (int i = 0; i < ws; ++i) argb[(size_t)j * ws + i] = PixelToArgb(s, srow[clampx(xs + i)]);
  }
  uint32_t* dst = (uint32_t*)out.s.bits;
  if (wd <= ws && hd <= hs) {
    // Box filter.
    for (int j = 0; j < hd; ++j) {
      int y0 = (int)((int64_t)j * hs / hd), y1 = std::max(y0 + 1, (int)((int64_t)(j + 1) * hs / hd));
      for (int i = 0; i < wd; ++i) {
        int x0 = (int)((int64_t)i * ws / wd), x1 = std::max(x0 + 1, (int)((int64_t)(i + 1) * ws / wd));
        uint32_t a = 0, r = 0, g = 0, b = 0, n = 0;
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x) {
            uint32_t v = argb[(size_t)y * ws + x];
            a += v >> 24; r += (v >> 16) & 0xFF; g += (v >> 8) & 0xFF; b += v & 0xFF;
            ++n;
          }
        int di = mirror_x ? wd - 1 - i : i, dj = mirror_y ? hd - 1 - j : j;
        dst[(size_t)dj * wd + di] = ((a / n) << 24) | ((r / n) << 16) | ((g / n) << 8) | (b / n);
      }
    }
    return true;
  }
  // Bilinear, 8-bit fixed point weights.
  std::vector<int> x0s(wd), fxs(wd);
  for (int i = 0; i < wd; ++i) BilinearTap(i, ws, wd, &x0s[i], &fxs[i]);
  for (int j = 0; j < hd; ++j) {
    int y0, wy;
    BilinearTap(j, hs, hd, &y0, &wy);
    int y1 = std::min(y0 + 1, hs - 1);
    const uint32_t* r0 = &argb[(size_t)y0 * ws];
    const uint32_t* r1 = &argb[(size_t)y1 * ws];
    int dj = mirror_y ? hd - 1 - j : j;
    uint32_t* drow = dst + (size_t)dj * wd;
    for (int i = 0; i < wd; ++i) {
      int x0 = x0s[i], x1 = std::min(x0 + 1, ws - 1);
      drow[mirror_x ? wd - 1 - i : i] = Bilinear(r0[x0], r0[x1], r1[x0], r1[x1], (uint32_t)fxs[i], (uint32_t)wy);
    }
  }
  return true;
}

// Whether a source row is one colour over the columns a stretch reads,
// asked once per row and kept. Every HALFTONE output pixel of such a row is
// that colour (an average or a blend of equal pixels is the pixel), so the
// row is filled instead: a skin strip of one colour per row, stretched to a
// new width on every paint, costs a fill.
struct RowColours {
  const Surface& s;
  int lo, span, y0, rows;
  std::vector<uint32_t> colour;
  std::vector<int8_t> known;  // 0 not asked, 1 one colour, -1 not (made on the first question)
  RowColours(const Surface& src, int lo_, int span_, int ylo, int yhi)
      : s(src), lo(lo_), span(span_), y0(ylo), rows(yhi - ylo + 1) {}
  bool One(int sy, uint32_t* v) {
    if (known.empty()) known.assign((size_t)rows, 0), colour.resize((size_t)rows);
    const size_t k = (size_t)(sy - y0);
    if (!known[k]) {
      const uint32_t* p = (const uint32_t*)s.row(sy) + lo;
      known[k] = span < 2 || std::memcmp(p, p + 1, (size_t)(span - 1) * 4) == 0 ? 1 : -1;
      colour[k] = p[0];
    }
    *v = colour[k];
    return known[k] > 0;
  }
};

// SRCCOPY stretch of a 32-bit source onto a 32-bit destination, written
// straight into the destination's rows: COLORONCOLOR (nearest) and the
// enlarging HALFTONE (bilinear), with the same sample points and weights
// as Resample. False when the case is not one of these.
static bool StretchDirect32(DcObj* dc, const RECT& r, const Surface& s, const StretchGeom& g, bool halftone) {
  Surface* d = dc->target();
  if (!d || d->bpp != 32 || s.bpp != 32 || s.rgb565 != d->rgb565 || s.bits == d->bits) return false;
  if (halftone && (g.wd <= g.ws && g.hd <= g.hs)) return false;  // shrinking: box filter
  auto clampx = [&](int v) { return std::min(std::max(v, 0), s.width - 1); };
  auto clampy = [&](int v) { return std::min(std::max(v, 0), s.height - 1); };
  // Per output column of the stretched image: source columns and weight,
  // made when a row first needs them (rows of one colour do not).
  std::vector<int> sx0, sx1, fx;
  auto Taps = [&] {
    if (!sx0.empty()) return;
    sx0.resize(g.wd), sx1.resize(g.wd), fx.resize(g.wd);
    for (int c = 0; c < g.wd; ++c) {
      int i = g.mirror_x ? g.wd - 1 - c : c;
      if (halftone) {
        int x0;
        BilinearTap(i, g.ws, g.wd, &x0, &fx[c]);
        sx0[c] = clampx(g.xs + x0);
        sx1[c] = clampx(g.xs + std::min(x0 + 1, g.ws - 1));
      } else {
        sx0[c] = clampx(g.xs + (int)((int64_t)i * g.ws / g.wd));
      }
    }
  };
  if (!halftone) Taps();
  // Two horizontally blended source rows, by source row and column span.
  std::vector<uint32_t> rows[2];
  int rowY[2] = {-1, -1}, rowC0[2] = {0, 0}, rowN[2] = {0, 0};
  // avoid: the slot holding a row still in use (-1: none).
  auto HRow = [&](int sy, int c0, int n, int avoid) -> const uint32_t* {
    for (int k = 0; k < 2; ++k)
      if (rowY[k] == sy && rowC0[k] == c0 && rowN[k] == n) return rows[k].data();
    int k = avoid == 0 ? 1 : 0;
    Taps();
    rows[k].resize((size_t)n);
    LerpGather((const uint32_t*)s.row(sy), &sx0[c0], &sx1[c0], &fx[c0], rows[k].data(), n);
    rowY[k] = sy;
    rowC0[k] = c0;
    rowN[k] = n;
    return rows[k].data();
  };
  // The source columns read: the rows of a skin often repeat, and an output
  // row made from the same pixels as the one above is a copy of it.
  const int lo = clampx(g.xs), span = clampx(g.xs + g.ws - 1) - lo + 1;
  auto same = [&](int a, int b) {
    return a == b || std::memcmp((const uint32_t*)s.row(a) + lo, (const uint32_t*)s.row(b) + lo, (size_t)span * 4) == 0;
  };
  RowColours one(s, lo, span, clampy(g.ys), clampy(g.ys + g.hs - 1));
  const int ox = dc->origin.x, oy = dc->origin.y;
  for (const RECT& cr : dc->DrawClip().rects) {
    RECT rr = Intersect(r, cr);
    if (EmptyRect(rr)) continue;
    const int c0 = rr.left - r.left, n = rr.right - rr.left;
    const uint32_t* prevOut = nullptr;
    int prevA = -1, prevB = -1, prevW = -1;
    for (int y = rr.top; y < rr.bottom; ++y) {
      int row = y - r.top;
      int j = g.mirror_y ? g.hd - 1 - row : row;
      uint32_t* out = (uint32_t*)d->row(y + oy) + rr.left + ox;
      if (!halftone) {
        const uint32_t* src = (const uint32_t*)s.row(clampy(g.ys + (int)((int64_t)j * g.hs / g.hd)));
        const int* map = &sx0[c0];
        for (int i = 0; i < n; ++i) out[i] = src[map[i]];
        continue;
      }
      // Separable: the horizontal blend of a source row is made once and
      // kept for the output rows that share it (same arithmetic and order
      // as Bilinear, so the same bits). A weight of 0 gives the upper row
      // as it is.
      int y0, wy;
      BilinearTap(j, g.hs, g.hd, &y0, &wy);
      const int a = clampy(g.ys + y0), b = wy ? clampy(g.ys + std::min(y0 + 1, g.hs - 1)) : a;
      uint32_t va, vb;
      if (one.One(a, &va) && (wy == 0 || one.One(b, &vb))) {
        Fill32(out, n, wy ? Lerp8(va, vb, (uint32_t)wy) : va);
        prevOut = nullptr;
        continue;
      }
      if (prevOut && wy == prevW && same(a, prevA) && (wy == 0 || same(b, prevB))) {
        std::memcpy(out, prevOut, (size_t)n * 4);
        continue;
      }
      const uint32_t* h0 = HRow(a, c0, n, -1);
      if (wy == 0)
        std::memcpy(out, h0, (size_t)n * 4);
      else
        LerpRows(h0, HRow(b, c0, n, h0 == rows[0].data() ? 0 : 1), (uint32_t)wy, out, n);
      prevOut = out, prevA = a, prevB = b, prevW = wy;
    }
  }
  return true;
}

// SRCCOPY HALFTONE shrink of a 32-bit source onto a 32-bit destination,
// averaged straight into the destination's rows: the same boxes and
// arithmetic as Resample's box filter, without its image in between.
static bool BoxDirect32(DcObj* dc, const RECT& r, const Surface& s, const StretchGeom& g) {
  Surface* d = dc->target();
  if (!d || d->bpp != 32 || s.bpp != 32 || s.bits == d->bits) return false;
  if (!(g.wd <= g.ws && g.hd <= g.hs)) return false;
  // Source column of each position of the (clamped) source rectangle, and
  // each output column's box, made when a row first needs them.
  auto clampx = [&](int v) { return std::min(std::max(v, 0), s.width - 1); };
  auto clampy = [&](int v) { return std::min(std::max(v, 0), s.height - 1); };
  std::vector<int> col, bx0, bx1;
  auto Boxes = [&] {
    if (!col.empty()) return;
    col.resize(g.ws), bx0.resize(g.wd), bx1.resize(g.wd);
    for (int x = 0; x < g.ws; ++x) col[x] = clampx(g.xs + x);
    for (int c = 0; c < g.wd; ++c) {
      int i = g.mirror_x ? g.wd - 1 - c : c;
      bx0[c] = (int)((int64_t)i * g.ws / g.wd);
      bx1[c] = std::max(bx0[c] + 1, (int)((int64_t)(i + 1) * g.ws / g.wd));
    }
  };
  // As in StretchDirect32: an output row boxed from one source row equal to
  // the one of the row above is a copy of it, and one from a source row of
  // one colour is that colour.
  const int lo = clampx(g.xs), span = clampx(g.xs + g.ws - 1) - lo + 1;
  RowColours one(s, lo, span, clampy(g.ys), clampy(g.ys + g.hs - 1));
  const int ox = dc->origin.x, oy = dc->origin.y;
  for (const RECT& cr : dc->DrawClip().rects) {
    RECT rr = Intersect(r, cr);
    if (EmptyRect(rr)) continue;
    const uint32_t* prevSrc = nullptr;
    const uint32_t* prevOut = nullptr;
    for (int y = rr.top; y < rr.bottom; ++y) {
      int row = y - r.top;
      int j = g.mirror_y ? g.hd - 1 - row : row;
      int y0 = (int)((int64_t)j * g.hs / g.hd), y1 = std::max(y0 + 1, (int)((int64_t)(j + 1) * g.hs / g.hd));
      uint32_t* out = (uint32_t*)d->row(y + oy) + ox;
      if (y1 - y0 == 1) {
        uint32_t v;
        if (one.One(clampy(g.ys + y0), &v)) {
          Fill32(out + rr.left, rr.right - rr.left, v);
          prevSrc = nullptr;
          continue;
        }
        const uint32_t* src = (const uint32_t*)s.row(clampy(g.ys + y0)) + lo;
        if (prevSrc && (src == prevSrc || std::memcmp(src, prevSrc, (size_t)span * 4) == 0)) {
          std::memcpy(out + rr.left, prevOut + rr.left, (size_t)(rr.right - rr.left) * 4);
          continue;
        }
        prevSrc = src, prevOut = out;
      } else {
        prevSrc = nullptr;
        // Every row of the boxes one colour: each box averages the same
        // rows the same number of times, so the whole output row is the
        // average of those colours (the same integer division).
        uint32_t sum[4] = {0, 0, 0, 0};
        bool flat = true;
        for (int yy = y0; yy < y1 && flat; ++yy) {
          uint32_t v;
          flat = one.One(clampy(g.ys + yy), &v);
          for (int k = 0; k < 4; ++k) sum[k] += (v >> (24 - 8 * k)) & 0xFF;
        }
        if (flat) {
          const uint32_t n = (uint32_t)(y1 - y0);
          Fill32(out + rr.left, rr.right - rr.left,
                 ((sum[0] / n) << 24) | ((sum[1] / n) << 16) | ((sum[2] / n) << 8) | (sum[3] / n));
          continue;
        }
      }
      Boxes();
      for (int x = rr.left; x < rr.right; ++x) {
        const int c = x - r.left;
        uint32_t a = 0, rs = 0, gs = 0, b = 0, n = 0;
        for (int yy = y0; yy < y1; ++yy) {
          const uint32_t* src = (const uint32_t*)s.row(std::min(std::max(g.ys + yy, 0), s.height - 1));
          for (int xx = bx0[c]; xx < bx1[c]; ++xx) {
            uint32_t v = src[col[xx]];
            a += v >> 24;
            rs += (v >> 16) & 0xFF;
            gs += (v >> 8) & 0xFF;
            b += v & 0xFF;
            ++n;
          }
        }
        out[x] = ((a / n) << 24) | ((rs / n) << 16) | ((gs / n) << 8) | (b / n);
      }
    }
  }
  return true;
}

BOOL WINAPI StretchBlt(HDC hdst, int xd, int yd, int wd, int hd, HDC hsrc, int xs, int ys, int ws, int hs, DWORD rop) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdst);
  if (!dc) return FALSE;
  uint8_t code = (rop >> 16) & 0xFF;
  if (!UsesS(code)) return PatBlt(hdst, xd, yd, wd, hd, rop);
  if (wd == ws && hd == hs && wd > 0 && hd > 0) return BitBlt(hdst, xd, yd, wd, hd, hsrc, xs, ys, rop);
  DcObj* sdc = LookupDc(hsrc);
  BlitSource bs;
  if (!MakeSource(sdc, dc->st.text, dc->st.bk, bs)) return FALSE;
  POINT sp = sdc->ToDevice(xs, ys);
  sp.x += sdc->origin.x;
  sp.y += sdc->origin.y;
  BitmapObj tmp;
  bool halftone = dc->st.stretch_mode == HALFTONE && dc->target() && dc->target()->bpp > 8;
  POINT p = dc->ToDevice(xd, yd);
  RECT r = StretchRect(p.x, p.y, wd, hd);
  if (code == 0xCC) {
    StretchGeom geom;
    if (!geom.Init(sp.x, sp.y, ws, hs, wd, hd)) return FALSE;
    if (StretchDirect32(dc, r, *bs.s, geom, halftone)) return TRUE;
    if (halftone && BoxDirect32(dc, r, *bs.s, geom)) return TRUE;
  }
  if (!Resample(*bs.s, sp.x, sp.y, ws, hs, wd, hd, halftone, tmp)) return FALSE;
  bs.s = &tmp.s;
  Pattern pat;
  if (UsesP(code)) pat = RealizeBrush(dc, dc->st.brush);
  RopRect(dc, r, rop, &pat, &bs, -r.left, -r.top);
  return TRUE;
}

BOOL WINAPI TransparentBlt(HDC hdst, int xd, int yd, int wd, int hd, HDC hsrc, int xs, int ys, int ws, int hs,
                           UINT transparent) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdst);
  DcObj* sdc = LookupDc(hsrc);
  if (!dc || !sdc || wd <= 0 || hd <= 0 || ws <= 0 || hs <= 0) return FALSE;
  Surface* s = sdc->target();
  Surface* d = dc->target();
  if (!s || !s->bits || !d || !d->bits) return FALSE;
  sdc->SettleOwed();
  POINT sp = sdc->ToDevice(xs, ys);
  sp.x += sdc->origin.x;
  sp.y += sdc->origin.y;
  // At 1:1 the source is read in place; a stretch is resampled first.
  BitmapObj tmp;
  const Surface* src = s;
  int sx0 = sp.x, sy0 = sp.y;
  if (wd != ws || hd != hs || sp.x < 0 || sp.y < 0 || sp.x + ws > s->width || sp.y + hs > s->height ||
      s->bits == d->bits) {
    if (!Resample(*s, sp.x, sp.y, ws, hs, wd, hd, false, tmp)) return FALSE;
    src = &tmp.s;
    sx0 = sy0 = 0;
  }
  uint32_t key = ColorToPixel(*s, transparent);
  POINT p = dc->ToDevice(xd, yd);
  RECT r = NormRect(p.x, p.y, wd, hd);
  BlitSource bs{src, dc->st.text, dc->st.bk, sdc->st.bk};
  SrcConv conv;
  conv.Init(bs, *d);
  std::vector<uint32_t> sb, db, raw;
  for (const RECT& c : dc->DrawClip().rects) {
    RECT rr = Intersect(r, c);
    if (EmptyRect(rr)) continue;
    int n = rr.right - rr.left;
    sb.resize(n);
    db.resize(n);
    raw.resize(n);
    for (int y = rr.top; y < rr.bottom; ++y) {
      LoadRow(*src, sx0 + rr.left - r.left, sy0 + y - r.top, n, raw.data());
      sb = raw;
      conv.Row(sb.data(), n);
      LoadRow(*d, rr.left + dc->origin.x, y + dc->origin.y, n, db.data());
      for (int i = 0; i < n; ++i) {
        uint32_t v = s->bpp == 32 ? raw[i] & 0xFFFFFF : raw[i];
        if (v != key) db[i] = sb[i];
      }
      StoreRow(*d, rr.left + dc->origin.x, y + dc->origin.y, n, db.data());
    }
  }
  return TRUE;
}

namespace velgdi {
// A premultiplied pixel over another: d * (255 - a) / 255 rounded, plus the
// source, each channel saturating.
static inline uint32_t OverPremultiplied(uint32_t sv, uint32_t dv) {
  const uint32_t ia = 255 - (sv >> 24);
  if (sv == 0) return dv;  // nothing of the source here
  if (ia == 0) return sv;
  uint32_t v = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t t = ((dv >> sh) & 0xFF) * ia + 0x80;
    t = ((t >> 8) + t) >> 8;
    v |= std::min<uint32_t>(t + ((sv >> sh) & 0xFF), 255) << sh;
  }
  return v;
}

void BlendSmallPremultiplied(DcObj* dc, const Surface& s, POINT sp, RECT r) {
  Surface* d = dc->target();
  const int ox = dc->origin.x, oy = dc->origin.y;
  dc->SettleOwed(r);
  for (const RECT& c : dc->DrawClip(true).rects) {
    RECT rr = Intersect(r, c);
    if (EmptyRect(rr)) continue;
    for (int y = rr.top; y < rr.bottom; ++y) {
      const uint32_t* in = (const uint32_t*)s.row(sp.y + y - r.top) + sp.x + rr.left - r.left;
      uint32_t* out = (uint32_t*)d->row(y + oy) + rr.left + ox;
      const int n = rr.right - rr.left;
      int i = 0;
#if defined(__SSE2__)
      // Four pixels at a time, the same arithmetic on 16-bit lanes (every
      // sum stays below 65,536), the saturating add on bytes.
      const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi32(255), c80 = _mm_set1_epi16(0x80);
      const __m128i opaque = _mm_set1_epi32((int)0xFF000000u);
      for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_loadu_si128((const __m128i*)(in + i));
        // An icon is mostly clear or opaque: such groups are left or copied.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sv, zero)) == 0xFFFF) continue;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(sv, opaque), opaque)) == 0xFFFF) {
          _mm_storeu_si128((__m128i*)(out + i), sv);
          continue;
        }
        const __m128i dv = _mm_loadu_si128((const __m128i*)(out + i));
        __m128i ia = _mm_sub_epi32(c255, _mm_srli_epi32(sv, 24));
        ia = _mm_or_si128(ia, _mm_slli_epi32(ia, 16));
        auto half = [&](__m128i d, __m128i a) {
          __m128i t = _mm_add_epi16(_mm_mullo_epi16(d, a), c80);
          return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        };
        const __m128i lo = half(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi32(ia, ia));
        const __m128i hi = half(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi32(ia, ia));
        _mm_storeu_si128((__m128i*)(out + i), _mm_adds_epu8(_mm_packus_epi16(lo, hi), sv));
      }
#endif
      for (; i < n; ++i) out[i] = OverPremultiplied(in[i], out[i]);
    }
  }
}
}  // namespace velgdi

BOOL WINAPI AlphaBlend(HDC hdst, int xd, int yd, int wd, int hd, HDC hsrc, int xs, int ys, int ws, int hs,
                       BLENDFUNCTION fn) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdst);
  DcObj* sdc = LookupDc(hsrc);
  if (!dc || !sdc || wd <= 0 || hd <= 0 || ws <= 0 || hs <= 0 || fn.BlendOp != AC_SRC_OVER) return FALSE;
  Surface* s = sdc->target();
  Surface* d = dc->target();
  if (!s || !s->bits || !d || !d->bits) return FALSE;
  sdc->SettleOwed();
  if ((fn.AlphaFormat & AC_SRC_ALPHA) && s->bpp != 32) return FALSE;
  POINT sp = sdc->ToDevice(xs, ys);
  sp.x += sdc->origin.x;
  sp.y += sdc->origin.y;
  if (sp.x < 0 || sp.y < 0 || sp.x + ws > s->width || sp.y + hs > s->height) return FALSE;
  POINT p = dc->ToDevice(xd, yd);
  RECT r{p.x, p.y, p.x + wd, p.y + hd};
  uint32_t ca = fn.SourceConstantAlpha;
  bool per_pixel = fn.AlphaFormat & AC_SRC_ALPHA;
  const bool one_to_one = wd == ws && hd == hs;
  const int ox = dc->origin.x, oy = dc->origin.y;
  // Premultiplied source over at full constant alpha is pixman's OVER to the
  // bit (same rounding: x * (255 - a) / 255 rounded, saturating add).
  if (one_to_one && per_pixel && ca == 255 && s->bpp == 32 && d->bpp == 32 && s->stride > 0 && d->stride > 0 &&
      s->bits != d->bits && wd * hd <= 48 * 48) {
    // Small pictures (icons): the same arithmetic in place, without making
    // two pixman images for a few hundred pixels.
    BlendSmallPremultiplied(dc, *s, sp, r);
    return TRUE;
  }
  if (one_to_one && per_pixel && ca == 255 && s->bpp == 32 && d->bpp == 32 && s->stride > 0 && d->stride > 0 &&
      s->bits != d->bits) {
    pixman_image_t* si = pixman_image_create_bits_no_clear(PIXMAN_a8r8g8b8, s->width, s->height,
                                                           (uint32_t*)s->bits, (int)s->stride);
    pixman_image_t* di = pixman_image_create_bits_no_clear(PIXMAN_a8r8g8b8, d->width, d->height,
                                                           (uint32_t*)d->bits, (int)d->stride);
    for (const RECT& c : dc->DrawClip().rects) {
      RECT rr = Intersect(r, c);
      if (EmptyRect(rr)) continue;
      pixman_image_composite32(PIXMAN_OP_OVER, si, nullptr, di, sp.x + rr.left - r.left, sp.y + rr.top - r.top, 0, 0,
                               rr.left + ox, rr.top + oy, rr.right - rr.left, rr.bottom - rr.top);
    }
    pixman_image_unref(si);
    pixman_image_unref(di);
    return TRUE;
  }
  // At 1:1 the source is read in place; a stretch is resampled first.
  BitmapObj tmp;
  const Surface* src = s;
  int sx0 = sp.x, sy0 = sp.y;
  if (!one_to_one) {
    if (!Resample(*s, sp.x, sp.y, ws, hs, wd, hd, false, tmp)) return FALSE;
    src = &tmp.s;
    sx0 = sy0 = 0;
  }
  // Constant alpha between 32-bit surfaces: a row kernel of the same arithmetic.
  const bool swar = !per_pixel && src->bpp == 32 && d->bpp == 32;
  std::vector<uint32_t> sb, db;
  for (const RECT& c : dc->DrawClip().rects) {
    RECT rr = Intersect(r, c);
    if (EmptyRect(rr)) continue;
    int n = rr.right - rr.left;
    sb.resize(n);
    db.resize(n);
    for (int y = rr.top; y < rr.bottom; ++y) {
      if (swar) {
        BlendRowConstant((const uint32_t*)src->row(sy0 + y - r.top) + sx0 + rr.left - r.left,
                         (uint32_t*)d->row(y + oy) + rr.left + ox, ca, n);
        continue;
      }
      LoadRow(*src, sx0 + rr.left - r.left, sy0 + y - r.top, n, sb.data());
      LoadRow(*d, rr.left + ox, y + oy, n, db.data());
      for (int i = 0; i < n; ++i) {
        uint32_t sv = PixelToArgb(*src, sb[i]);
        uint32_t dv = PixelToArgb(*d, db[i]);
        uint32_t out = 0;
        if (per_pixel) {
          uint32_t sa = ((sv >> 24) * ca + 127) / 255;
          for (int sh = 0; sh < 32; sh += 8) {
            uint32_t sc = ((sv >> sh) & 0xFF) * ca / 255;
            uint32_t dcv = (dv >> sh) & 0xFF;
            uint32_t v = sc + (dcv * (255 - sa) + 127) / 255;
            out |= std::min<uint32_t>(v, 255) << sh;
          }
        } else {
          for (int sh = 0; sh < 32; sh += 8) {
            uint32_t sc = (sv >> sh) & 0xFF, dcv = (dv >> sh) & 0xFF;
            uint32_t v = (sc * ca + dcv * (255 - ca) + 127) / 255;
            out |= v << sh;
          }
        }
        db[i] = ArgbToPixel(*d, out);
      }
      StoreRow(*d, rr.left + ox, y + oy, n, db.data());
    }
  }
  return TRUE;
}

BOOL WINAPI PlgBlt(HDC hdst, const POINT* pts, HDC hsrc, int xs, int ys, int w, int h, HBITMAP mask, int xm, int ym) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdst);
  DcObj* sdc = LookupDc(hsrc);
  if (!dc || !sdc || !pts || w == 0 || h == 0) return FALSE;
  Surface* s = sdc->target();
  Surface* d = dc->target();
  if (!s || !s->bits || !d || !d->bits) return FALSE;
  sdc->SettleOwed();
  BitmapObj* m = mask ? LookupBitmap(mask) : nullptr;
  POINT p0 = dc->ToDevice(pts[0].x, pts[0].y), p1 = dc->ToDevice(pts[1].x, pts[1].y),
        p2 = dc->ToDevice(pts[2].x, pts[2].y);
  // Affine map from source (u, v) in [0,w)x[0,h) to device: P = p0 + u/w*(p1-p0) + v/h*(p2-p0).
  double ax = (double)(p1.x - p0.x) / w, ay = (double)(p1.y - p0.y) / w;
  double bx = (double)(p2.x - p0.x) / h, by = (double)(p2.y - p0.y) / h;
  double det = ax * by - ay * bx;
  if (std::fabs(det) < 1e-12) return FALSE;
  int minx = std::min({p0.x, p1.x, p2.x, p1.x + p2.x - p0.x}), maxx = std::max({p0.x, p1.x, p2.x, p1.x + p2.x - p0.x});
  int miny = std::min({p0.y, p1.y, p2.y, p1.y + p2.y - p0.y}), maxy = std::max({p0.y, p1.y, p2.y, p1.y + p2.y - p0.y});
  POINT sp = sdc->ToDevice(xs, ys);
  sp.x += sdc->origin.x;
  sp.y += sdc->origin.y;
  BlitSource bs{s, dc->st.text, dc->st.bk, sdc->st.bk};
  SrcConv conv;
  conv.Init(bs, *d);
  const Region& clip = dc->DrawClip();
  for (int y = miny; y <= maxy; ++y)
    for (int x = minx; x <= maxx; ++x) {
      if (!clip.Contains(x, y)) continue;
      double qx = x + 0.5 - p0.x, qy = y + 0.5 - p0.y;
      double u = (qx * by - qy * bx) / det, v = (ax * qy - ay * qx) / det;
      int iu = (int)std::floor(u), iv = (int)std::floor(v);
      if (iu < 0 || iv < 0 || iu >= std::abs(w) || iv >= std::abs(h)) continue;
      int sx = sp.x + iu, sy = sp.y + iv;
      if (sx < 0 || sy < 0 || sx >= s->width || sy >= s->height) continue;
      if (m) {
        int mx = xm + iu, my = ym + iv;
        if (mx < 0 || my < 0 || mx >= m->s.width || my >= m->s.height || !GetPx(m->s, mx, my)) continue;
      }
      uint32_t v1 = GetPx(*s, sx, sy);
      conv.Row(&v1, 1);
      SetPx(*d, x + dc->origin.x, y + dc->origin.y, v1);
    }
  return TRUE;
}

// Packed DIB pixels drawn straight to a DC.
static BOOL DibToDc(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                    const BITMAPINFO* bmi, UINT usage, DWORD rop, bool stretch) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  Surface s;
  if (!dc || !bits || !DibSurface(bmi, usage, bits, s)) return FALSE;
  s.mono_ddb = false;
  // Source y is counted from the bottom for bottom-up DIBs.
  int sy = bmi->bmiHeader.biHeight > 0 ? s.height - ys - hs : ys;
  BlitSource bs{&s, dc->st.text, dc->st.bk, dc->st.bk};
  POINT p = dc->ToDevice(xd, yd);
  uint8_t code = (rop >> 16) & 0xFF;
  Pattern pat;
  if (UsesP(code)) pat = RealizeBrush(dc, dc->st.brush);
  if (!stretch || (wd == ws && hd == hs && wd > 0 && hd > 0)) {
    RECT r = NormRect(p.x, p.y, ws, hs);
    // Restrict to the source rectangle.
    RopRect(dc, r, rop, &pat, &bs, xs - r.left, sy - r.top);
    return TRUE;
  }
  bool halftone = dc->st.stretch_mode == HALFTONE;
  RECT r = StretchRect(p.x, p.y, wd, hd);
  // A 32-bit picture copied onto a 32-bit target is stretched straight into
  // the rows the clip shows, reading only the source pixels they need (a
  // shared screen's picture may be far larger than the window).
  if (code == 0xCC) {
    StretchGeom geom;
    if (!geom.Init(xs, sy, ws, hs, wd, hd)) return FALSE;
    if (StretchDirect32(dc, r, s, geom, halftone)) return TRUE;
    if (halftone && BoxDirect32(dc, r, s, geom)) return TRUE;
  }
  BitmapObj tmp;
  int ys2 = sy, hs2 = hs;
  if (!Resample(s, xs, ys2, ws, hs2, wd, hd, halftone, tmp)) return FALSE;
  bs.s = &tmp.s;
  RopRect(dc, r, rop, &pat, &bs, -r.left, -r.top);
  return TRUE;
}

int WINAPI StretchDIBits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                         const BITMAPINFO* bmi, UINT usage, DWORD rop) {
  if (!DibToDc(hdc, xd, yd, wd, hd, xs, ys, ws, hs, bits, bmi, usage, rop, true)) return 0;
  return std::abs(hs);
}

int WINAPI SetDIBitsToDevice(HDC hdc, int xd, int yd, DWORD w, DWORD h, int xs, int ys, UINT start, UINT lines,
                             const void* bits, const BITMAPINFO* bmi, UINT usage) {
  if (!bmi || start != 0) {
    // Band-wise transfers are not used by our callers.
    if (!bmi || lines == 0) return 0;
  }
  if (!DibToDc(hdc, xd, yd, (int)w, (int)h, xs, ys, (int)w, (int)h, bits, bmi, usage, SRCCOPY, false)) return 0;
  return (int)lines;
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF c) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc) return CLR_INVALID;
  Surface* s = dc->target();
  if (!s || !s->bits) return CLR_INVALID;
  POINT p = dc->ToDevice(x, y);
  if (!dc->DrawClip(true).Contains(p.x, p.y)) return CLR_INVALID;
  dc->CoverOwed(RECT{p.x, p.y, p.x + 1, p.y + 1});
  uint32_t v = ColorToPixel(*s, c);
  SetPx(*s, p.x + dc->origin.x, p.y + dc->origin.y, v);
  return PixelToColor(*s, v);
}

BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF c) { return SetPixel(hdc, x, y, c) != CLR_INVALID; }

namespace {

// The pixel the real screen shows at a device point of the screen's DC
// (through the window manager's reader, when the screen is a window on
// another window system). The screen there is larger than the program's
// desktop: a point past the desktop's edges is read as well, where the
// surface has no pixel. False: read the surface (or nothing there).
bool ReadShownPixel(DcObj* dc, const Surface& s, POINT p, COLORREF* shown) {
  const ScreenPixelReader reader = g_screenReader.load();
  if (!dc->screen || !reader) return false;
  const int sx = p.x + dc->origin.x, sy = p.y + dc->origin.y;
  const bool onSurface = sx >= 0 && sy >= 0 && sx < s.width && sy < s.height;
  if (onSurface && !dc->Clip().Contains(p.x, p.y)) return false;
  return reader(sx, sy, shown);
}

}  // namespace

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc) return CLR_INVALID;
  Surface* s = dc->target();
  if (!s || !s->bits) return CLR_INVALID;
  POINT p = dc->ToDevice(x, y);
  COLORREF shown;
  if (ReadShownPixel(dc, *s, p, &shown)) return shown;
  if (!dc->Clip().Contains(p.x, p.y)) return CLR_INVALID;
  dc->SettleOwed(RECT{p.x, p.y, p.x + 1, p.y + 1});
  return PixelToColor(*s, GetPx(*s, p.x + dc->origin.x, p.y + dc->origin.y));
}

namespace velgdi {
void SetScreenPixelReader(ScreenPixelReader reader) { g_screenReader = reader; }
void MarkScreenDC(HDC hdc) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  if (DcObj* dc = LookupDc(hdc)) dc->screen = true;
}
}  // namespace velgdi
