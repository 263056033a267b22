// Fonts and text: LOGFONT realised through the face table (Latin faces ->
// DejaVu Sans, Chinese faces -> WenQuanYi Micro Hei, found with fontconfig and
// rendered with FreeType), the fixed-metric test face "VelmoraTestFixed"
// (boxes of fixed advance, no FreeType), TextOut/ExtTextOut, DrawText(Ex) and
// the metric queries. Text is in the ANSI code page (GetACP). Escapement and orientation are ignored.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SYNTHESIS_H
#include <fontconfig/fontconfig.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "gdi_internal.h"
#include "gdifonts.h"
#include "platform_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velgdi {

namespace {

struct Glyph {
  int advance = 0;
  int left = 0, top = 0;  // bitmap offset from the pen position on the baseline
  int w = 0, h = 0;
  std::vector<uint8_t> cov;  // coverage 0..255
};

struct FaceFile {
  FT_Face face = nullptr;
};

struct Font {
  bool test = false;
  LOGFONT lf{};
  int em = 16;
  int ascent = 12, descent = 4, internal = 0, avg = 8, maxw = 8;
  bool synth_bold = false, synth_italic = false, mono = false;
  FT_Face face = nullptr;
  // The other script's face; emboldened or slanted on its own terms, so a
  // bold Latin font shows its Chinese characters bold too. Opened when the
  // first character the face lacks is asked for (most text never needs it).
  FT_Face fallback = nullptr;
  bool fallback_tried = false;
  bool fb_synth_bold = false, fb_synth_italic = false;
  std::unordered_map<uint32_t, Glyph> glyphs;
  std::string family;
};

FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l)) l = nullptr;
    return l;
  }();
  return lib;
}

std::string Lower(const char* s) {
  std::string r(s ? s : "");
  for (auto& c : r) c = (char)std::tolower((unsigned char)c);
  return r;
}

bool IsChineseFace(const std::string& name) {
  static const char* names[] = {"宋体", "新宋体", "黑体", "微软雅黑", "楷体", "仿宋", "隶书", "幼圆",
                                "simsun", "nsimsun", "simhei", "microsoft yahei", "kaiti", "fangsong",
                                "mingliu", "pmingliu", "wenquanyi micro hei"};
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// Whether the thread of PrepareFontsAhead is still at work. Never destroyed:
// the end of the program waits on it.
struct FontThread {
  std::mutex m;
  std::condition_variable cv;
  bool running = false;
};
FontThread& TheFontThread() {
  static FontThread* t = new FontThread;
  return *t;
}
void WaitForFontThread() {
  FontThread& t = TheFontThread();
  std::unique_lock<std::mutex> l(t.m);
  t.cv.wait(l, [&t] { return !t.running; });
}

// Set when another user of fontconfig stays to the end (KeepFontConfigAtExit).
std::atomic<bool> g_keepFontConfig{false};

// fontconfig's configuration, read once (on the thread of PrepareFontsAhead
// when a program started one; a caller that comes first waits for it here).
bool FontConfigReady() {
  static bool ready = [] {
    if (!FcInit()) return false;
    // Releases fontconfig's process-wide configuration at exit (it is not
    // reachable otherwise and shows up as a leak under LeakSanitizer), once
    // the font thread has stopped using it.
    std::atexit([] {
      WaitForFontThread();
      if (!g_keepFontConfig) FcFini();
    });
    return true;
  }();
  return ready;
}

// The family of every face name that is not a Chinese one.
const char kLatinFamily[] = "DejaVu Sans";
// The family of the Chinese face names, and the fallback of the others.
const char kChineseFamily[] = "WenQuanYi Micro Hei";

// Opens the file fontconfig picks for a family and style; faces are kept for
// the process. The thread of PrepareFontsAhead opens the first ones ahead.
FT_Face OpenFace(const std::string& family, bool bold, bool italic) {
  // The reading is waited for outside the lock: the thread that read it
  // goes on to the first faces at once.
  const bool ready = Library() && FontConfigReady();
  // Never destroyed, as the faces: the font thread may still be here when
  // the program's statics go.
  static std::mutex& lock = *new std::mutex;
  std::lock_guard<std::mutex> g(lock);
  static std::map<std::string, FT_Face>& cache = *new std::map<std::string, FT_Face>;
  std::string key = family + (bold ? "|b" : "|") + (italic ? "i" : "");
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  FT_Face face = nullptr;
  if (ready) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, (const FcChar8*)family.c_str());
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* m = FcFontMatch(nullptr, pat, &res);
    if (m) {
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(m, FC_INDEX, 0, &index);
        if (FT_New_Face(Library(), (const char*)file, index, &face)) face = nullptr;
      }
      FcPatternDestroy(m);
    }
    FcPatternDestroy(pat);
  }
  cache[key] = face;
  return face;
}

int EmFromHeight(FT_Face f, LONG h) {
  if (h < 0) return (int)-h;
  if (h == 0) h = 16;
  if (!f) return (int)h;
  int asc = f->ascender, desc = -f->descender;
  if (TT_OS2* os2 = (TT_OS2*)FT_Get_Sfnt_Table(f, FT_SFNT_OS2)) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      asc = os2->usWinAscent;
      desc = os2->usWinDescent;
    }
  }
  if (asc + desc <= 0) return (int)h;
  return std::max(1, (int)std::lround((double)h * f->units_per_EM / (asc + desc)));
}

Font* RealizeByKey(const LOGFONT& lf);

const char* FallbackFamily(const Font* f) {
  return f->family == kChineseFamily ? kLatinFamily : kChineseFamily;
}

// The other script's face, opened on first use (null when there is none).
FT_Face Fallback(Font* f) {
  if (!f->fallback_tried) {
    f->fallback_tried = true;
    bool bold = f->lf.lfWeight >= FW_SEMIBOLD, italic = f->lf.lfItalic != 0;
    f->fallback = OpenFace(FallbackFamily(f), bold, italic);
    if (f->fallback) {
      f->fb_synth_bold = bold && !(f->fallback->style_flags & FT_STYLE_FLAG_BOLD);
      f->fb_synth_italic = italic && !(f->fallback->style_flags & FT_STYLE_FLAG_ITALIC);
    }
  }
  return f->fallback;
}

Font* Realize(const LOGFONT& lf) {
  // The font of the last call, when the same LOGFONT bytes come again (text
  // is mostly drawn in one font after another): no key built, no search.
  thread_local LOGFONT lastLf{};
  thread_local Font* last = nullptr;
  if (last && std::memcmp(&lastLf, &lf, sizeof lf) == 0) return last;
  last = RealizeByKey(lf);
  lastLf = lf;
  return last;
}

Font* RealizeByKey(const LOGFONT& lf) {
  static std::map<std::string, std::unique_ptr<Font>> fonts;
  std::string key((const char*)&lf, offsetof(LOGFONT, lfFaceName));
  key += Lower(lf.lfFaceName);
  auto it = fonts.find(key);
  if (it != fonts.end()) return it->second.get();
  auto f = std::make_unique<Font>();
  f->lf = lf;
  std::string name = Lower(velmora::AcpToUtf8(lf.lfFaceName).c_str());  // fontconfig and the table are UTF-8
  if (name == "velmoratestfixed") {
    f->test = true;
    int h = lf.lfHeight == 0 ? 16 : std::abs(lf.lfHeight);
    f->em = h;
    f->descent = h / 4;
    f->ascent = h - f->descent;
    f->internal = 0;
    f->avg = f->maxw = lf.lfWidth > 0 ? lf.lfWidth : std::max(1, h / 2);
    f->family = "VelmoraTestFixed";
  } else {
    bool chinese = IsChineseFace(name) || lf.lfCharSet == GB2312_CHARSET || lf.lfCharSet == CHINESEBIG5_CHARSET;
    f->family = chinese ? kChineseFamily : kLatinFamily;
    bool bold = lf.lfWeight >= FW_SEMIBOLD, italic = lf.lfItalic != 0;
    f->face = OpenFace(f->family, bold, italic);
    if (!f->face) {
      f->face = OpenFace(FallbackFamily(f.get()), bold, italic);
      f->fallback_tried = true;
    }
    f->mono = lf.lfQuality == NONANTIALIASED_QUALITY;
    if (f->face) {
      f->synth_bold = bold && !(f->face->style_flags & FT_STYLE_FLAG_BOLD);
      f->synth_italic = italic && !(f->face->style_flags & FT_STYLE_FLAG_ITALIC);
      f->em = EmFromHeight(f->face, lf.lfHeight);
      FT_Face fc = f->face;
      int asc = fc->ascender, desc = -fc->descender;
      int avg = 0;
      if (TT_OS2* os2 = (TT_OS2*)FT_Get_Sfnt_Table(fc, FT_SFNT_OS2)) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
          asc = os2->usWinAscent;
          desc = os2->usWinDescent;
        }
        avg = os2->xAvgCharWidth;
      }
      double scale = (double)f->em / fc->units_per_EM;
      f->ascent = (int)std::ceil(asc * scale);
      f->descent = (int)std::ceil(desc * scale);
      f->internal = std::max(0, f->ascent + f->descent - f->em);
      f->avg = std::max(1, (int)std::lround(avg * scale));
      f->maxw = std::max(f->avg, (int)std::ceil((fc->bbox.xMax - fc->bbox.xMin) * scale));
      if (lf.lfWidth > 0) f->avg = lf.lfWidth;
    }
  }
  Font* raw = f.get();
  fonts[key] = std::move(f);
  return raw;
}

const Glyph& GetGlyph(Font* f, uint32_t cp) {
  auto it = f->glyphs.find(cp);
  if (it != f->glyphs.end()) return it->second;
  Glyph g;
  if (f->test) {
    g.advance = f->avg;
    if (cp > 0x20 && cp != 0x7F && cp != 0xA0) {
      int x0 = f->avg >= 3 ? 1 : 0, x1 = f->avg >= 3 ? f->avg - 1 : f->avg;
      g.left = x0;
      g.top = f->ascent - 1;
      g.w = x1 - x0;
      g.h = std::max(1, f->ascent - 1);
      g.cov.assign((size_t)g.w * g.h, 255);
    }
  } else if (f->face) {
    FT_Face face = f->face;
    bool synthBold = f->synth_bold, synthItalic = f->synth_italic;
    FT_UInt idx = FT_Get_Char_Index(face, cp);
    FT_Face fb = idx ? nullptr : Fallback(f);
    if (fb) {
      FT_UInt fi = FT_Get_Char_Index(fb, cp);
      if (fi) {
        face = fb;
        idx = fi;
        synthBold = f->fb_synth_bold;
        synthItalic = f->fb_synth_italic;
      }
    }
    // A size request makes FreeType run the face's size program again before
    // the next hinted glyph: asked only when the face is at another size.
    if (face->size->metrics.x_ppem != f->em || face->size->metrics.y_ppem != f->em)
      FT_Set_Pixel_Sizes(face, 0, f->em);
    FT_Int32 flags = FT_LOAD_DEFAULT | (f->mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (!FT_Load_Glyph(face, idx, flags)) {
      if (synthBold) FT_GlyphSlot_Embolden(face->glyph);
      if (synthItalic) FT_GlyphSlot_Oblique(face->glyph);
      if (!FT_Render_Glyph(face->glyph, f->mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL)) {
        FT_GlyphSlot s = face->glyph;
        g.advance = (int)((s->advance.x + 32) >> 6);
        g.left = s->bitmap_left;
        g.top = s->bitmap_top;
        g.w = (int)s->bitmap.width;
        g.h = (int)s->bitmap.rows;
        g.cov.resize((size_t)g.w * g.h);
        for (int y = 0; y < g.h; ++y) {
          const uint8_t* row = s->bitmap.buffer + (ptrdiff_t)y * s->bitmap.pitch;
          for (int x = 0; x < g.w; ++x) {
            uint8_t v = s->bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0)
                                                                   : row[x];
            g.cov[(size_t)y * g.w + x] = v;
          }
        }
      }
    }
  }
  return f->glyphs.emplace(cp, std::move(g)).first->second;
}

// One character of the ANSI code page as Unicode (FreeType's side).
uint32_t NextChar(const char* s, int len, int& i) {
  size_t at = (size_t)i;
  char32_t cp = velmora::AcpDecode(s, (size_t)len, at);
  i = (int)at;
  return cp;
}

Font* DcFont(DcObj* dc) {
  FontObj* fo = static_cast<FontObj*>(Lookup(dc->st.font, OBJ_FONT));
  if (!fo) fo = static_cast<FontObj*>(Lookup(GetStockObject(SYSTEM_FONT), OBJ_FONT));
  if (!fo) return nullptr;
  if (!fo->realized) fo->realized = Realize(fo->lf);
  return static_cast<Font*>(fo->realized);
}

int Extent(Font* f, const char* s, int len, int extra, std::vector<int>* advances = nullptr) {
  int w = 0;
  for (int i = 0; i < len;) {
    uint32_t cp = NextChar(s, len, i);
    int a = GetGlyph(f, cp).advance + extra;
    if (advances) advances->push_back(a);
    w += a;
  }
  return w;
}

// Draws glyphs with the pen on the baseline at device (x, y), clipped to the
// DC clip and `clip` (device) when given.
// n 32-bit pixels covered by a glyph row in the text colour `tv`:
// d = (t * a + d * (255 - a) + 127) / 255 per colour channel, alpha kept.
// With a = 0 that leaves the pixel and with a = 255 it gives the colour, so
// one formula serves every coverage; four pixels at a time on 16-bit lanes,
// the division done exactly as (x + 1 + (x >> 8)) >> 8 (x stays below
// 65,536). A row's last one to three pixels take the same lanes, loaded and
// stored apart: glyph rows are a few pixels wide, and most end that way.
static void BlendGlyphRow(uint32_t* row, const uint8_t* cov, int n, uint32_t tv) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255), c127 = _mm_set1_epi16(127),
                one = _mm_set1_epi16(1);
  const __m128i colour = _mm_set1_epi32((int)(tv & 0xFFFFFF));
  const __m128i t16 = _mm_unpacklo_epi8(colour, zero);          // both halves hold the same pixel
  const __m128i rgb = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);  // no coverage on the alpha lane
  auto half = [&](__m128i d16, __m128i a16) {
    __m128i x = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(t16, a16), _mm_mullo_epi16(d16, _mm_sub_epi16(c255, a16))),
                              c127);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
  };
  auto blend = [&](__m128i d, uint32_t c4) {
    __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128((int)c4), zero);  // a0 a1 a2 a3 as 16-bit lanes
    a = _mm_unpacklo_epi16(a, a);                                     // a0 a0 a1 a1 a2 a2 a3 a3
    __m128i a01 = _mm_and_si128(_mm_unpacklo_epi32(a, a), rgb), a23 = _mm_and_si128(_mm_unpackhi_epi32(a, a), rgb);
    return _mm_packus_epi16(half(_mm_unpacklo_epi8(d, zero), a01), half(_mm_unpackhi_epi8(d, zero), a23));
  };
  for (; i + 4 <= n; i += 4) {
    uint32_t c4;
    std::memcpy(&c4, cov + i, 4);
    if (!c4) continue;
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), blend(d, c4));
  }
  uint32_t* p = row + i;
  const uint8_t* c = cov + i;
  switch (n - i) {
    case 1:
      if (c[0]) _mm_storeu_si32(p, blend(_mm_loadu_si32(p), c[0]));
      return;
    case 2: {
      const uint32_t c2 = c[0] | (uint32_t(c[1]) << 8);
      if (c2)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                         blend(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), c2));
      return;
    }
    case 3: {
      const uint32_t c3 = c[0] | (uint32_t(c[1]) << 8) | (uint32_t(c[2]) << 16);
      if (!c3) return;
      const __m128i d = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_loadu_si32(p + 2));
      const __m128i out = blend(d, c3);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p), out);
      _mm_storeu_si32(p + 2, _mm_unpackhi_epi64(out, out));
      return;
    }
    default: return;
  }
#else
  const uint32_t t0 = tv & 0xFF, t1 = (tv >> 8) & 0xFF, t2 = (tv >> 16) & 0xFF;
  for (; i < n; ++i) {
    uint32_t a = cov[i];
    if (!a) continue;
    uint32_t d = row[i];
    if (a == 255) {
      row[i] = (d & 0xFF000000u) | (tv & 0xFFFFFF);
      continue;
    }
    const uint32_t ia = 255 - a;
    row[i] = (d & 0xFF000000u) | (((t2 * a + ((d >> 16) & 0xFF) * ia + 127) / 255) << 16) |
             (((t1 * a + ((d >> 8) & 0xFF) * ia + 127) / 255) << 8) | ((t0 * a + (d & 0xFF) * ia + 127) / 255);
  }
#endif
}

void RenderRun(DcObj* dc, Font* f, int x, int y, const char* s, int len, const RECT* clip, const INT* dx,
               COLORREF color) {
  Surface* sf = dc->target();
  if (!sf || !sf->bits) return;
  const Region& rgn = dc->DrawClip(true);
  uint32_t tv = ColorToPixel(*sf, color);
  uint32_t targb = PixelToArgb(*sf, tv);
  bool blend = sf->bpp >= 16;
  // Glyphs are blended over what is there: fills still owed under the run
  // are written first, once for a box that holds the run's glyphs as the
  // font's metrics bound them, and again for any glyph that reaches out of it.
  const bool owes = dc->Owes();
  RECT settled{0, 0, 0, 0};
  if (owes) {
    long reach = 0;
    if (dx) {
      for (int k = 0, i = 0; i < len; ++k) {
        NextChar(s, len, i);
        reach += std::max(0, dx[k]);
      }
    } else {
      reach = long(len) * (f->maxw + std::max(0, dc->st.char_extra));
    }
    const long right = std::min<long>(long(x) + reach + f->em, rgn.box.right);
    settled = Intersect(RECT{LONG(x - f->em), LONG(y - f->ascent - 2), LONG(right), LONG(y + f->descent + 2)}, rgn.box);
    if (clip) settled = Intersect(settled, *clip);
    if (!EmptyRect(settled)) dc->SettleOwed(settled);
  }
  int k = 0;
  for (int i = 0; i < len; ++k) {
    uint32_t cp = NextChar(s, len, i);
    const Glyph& g = GetGlyph(f, cp);
    int gx = x + g.left, gy = y - g.top;
    if (owes && g.w > 0 && g.h > 0) {
      RECT gb = Intersect(RECT{gx, gy, gx + g.w, gy + g.h}, rgn.box);
      if (clip) gb = Intersect(gb, *clip);
      if (!EmptyRect(gb) && !RectHolds(settled, gb)) dc->SettleOwed(gb);
    }
    if (sf->bpp == 32) {
      // The glyph's box cut by the clip rectangles, whole rows at a time; the
      // same arithmetic as the general path below.
      RECT box{gx, gy, gx + g.w, gy + g.h};
      if (clip) box = Intersect(box, *clip);
      if (!EmptyRect(box) && g.w > 0) {
        for (const RECT& c : rgn.rects) {
          if (c.bottom <= box.top) continue;
          if (c.top >= box.bottom) break;
          RECT r = Intersect(box, c);
          if (EmptyRect(r)) continue;
          for (int py = r.top; py < r.bottom; ++py) {
            uint32_t* row = reinterpret_cast<uint32_t*>(sf->row(py + dc->origin.y)) + dc->origin.x;
            const uint8_t* cov = g.cov.data() + (size_t)(py - gy) * g.w;
            BlendGlyphRow(row + r.left, cov + (r.left - gx), r.right - r.left, tv);
          }
        }
      }
      x += dx ? dx[k] : g.advance + dc->st.char_extra;
      continue;
    }
    for (int yy = 0; yy < g.h; ++yy) {
      int py = gy + yy;
      if (clip && (py < clip->top || py >= clip->bottom)) continue;
      for (int xx = 0; xx < g.w; ++xx) {
        uint8_t c = g.cov[(size_t)yy * g.w + xx];
        if (!c) continue;
        int px = gx + xx;
        if (clip && (px < clip->left || px >= clip->right)) continue;
        if (!rgn.Contains(px, py)) continue;
        int sx = px + dc->origin.x, sy = py + dc->origin.y;
        if (!blend || c == 255) {
          if (blend || c >= 128) {
            uint32_t v = tv;
            if (sf->bpp == 32) v = (GetPx(*sf, sx, sy) & 0xFF000000u) | (tv & 0xFFFFFF);
            SetPx(*sf, sx, sy, v);
          }
          continue;
        }
        uint32_t d = PixelToArgb(*sf, GetPx(*sf, sx, sy));
        uint32_t out = d & 0xFF000000u;
        for (int sh = 0; sh < 24; sh += 8) {
          uint32_t a = (targb >> sh) & 0xFF, b = (d >> sh) & 0xFF;
          out |= ((a * c + b * (255 - c) + 127) / 255) << sh;
        }
        SetPx(*sf, sx, sy, ArgbToPixel(*sf, out));
      }
    }
    x += dx ? dx[k] : g.advance + dc->st.char_extra;
  }
}

void FillDev(DcObj* dc, const RECT& r, COLORREF c) {
  Pattern p = SolidPattern(dc, c);
  RopRect(dc, r, PATCOPY, &p, nullptr, 0, 0);
}

// Underline and strike-out rows relative to the baseline.
void Decorate(DcObj* dc, Font* f, int x, int y, int w, const RECT* clip, COLORREF c) {
  auto line = [&](int yy) {
    RECT r{x, yy, x + w, yy + std::max(1, f->em / 16)};
    if (clip) r = Intersect(r, *clip);
    if (!EmptyRect(r)) FillDev(dc, r, c);
  };
  if (f->lf.lfUnderline) line(y + std::max(1, f->descent / 2));
  if (f->lf.lfStrikeOut) line(y - f->ascent / 3);
}

}  // namespace

int TextWidth(HDC hdc, const char* text, int len) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc || !text) return 0;
  Font* f = DcFont(dc);
  return f ? Extent(f, text, len, dc->st.char_extra) : 0;
}

}  // namespace velgdi

using namespace velgdi;

void velmora::KeepFontConfigAtExit() { g_keepFontConfig = true; }

void velmora::PrepareFontsAhead() {
  // The thread is detached, as the platform's threads are (a program ended
  // by a signal leaves no joinable thread behind); the program's end waits
  // for it, so that the process never ends under fontconfig's feet.
  static const bool started = [] {
    {
      FontThread& t = TheFontThread();
      std::lock_guard<std::mutex> l(t.m);
      t.running = true;
    }
    std::thread([] {
      // Then the faces a window's text takes first: the Latin face, regular
      // and bold (a dialog's font and its title), while the caller goes on.
      if (FontConfigReady())
        for (bool bold : {false, true}) OpenFace(kLatinFamily, bold, false);
      FontThread& t = TheFontThread();
      std::lock_guard<std::mutex> l(t.m);
      t.running = false;
      t.cv.notify_all();
    }).detach();
    std::atexit(WaitForFontThread);
    return true;
  }();
  (void)started;
}

HFONT WINAPI CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return nullptr;
  auto f = std::make_unique<FontObj>();
  f->type = OBJ_FONT;
  f->lf = *lf;
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return (HFONT)AddObject(std::move(f));
}

HFONT WINAPI CreateFont(int height, int width, int esc, int orient, int weight, DWORD italic, DWORD underline,
                        DWORD strike, DWORD charset, DWORD outp, DWORD clipp, DWORD quality, DWORD pitch,
                        LPCSTR face) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = esc;
  lf.lfOrientation = orient;
  lf.lfWeight = weight;
  lf.lfItalic = (BYTE)italic;
  lf.lfUnderline = (BYTE)underline;
  lf.lfStrikeOut = (BYTE)strike;
  lf.lfCharSet = (BYTE)charset;
  lf.lfOutPrecision = (BYTE)outp;
  lf.lfClipPrecision = (BYTE)clipp;
  lf.lfQuality = (BYTE)quality;
  lf.lfPitchAndFamily = (BYTE)pitch;
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

HFONT VelgdiStockFont(int index) {
  static HFONT fonts[18] = {};
  // Made by the first caller; after it, a guard's check.
  static const bool made = [] {
    auto make = [](int h, int weight, const char* face, BYTE pitch) {
      LOGFONT lf{};
      lf.lfHeight = h;
      lf.lfWeight = weight;
      lf.lfPitchAndFamily = pitch;
      std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
      auto f = std::make_unique<FontObj>();
      f->type = OBJ_FONT;
      f->stock = true;
      f->lf = lf;
      return (HFONT)AddObject(std::move(f));
    };
    fonts[OEM_FIXED_FONT] = make(12, FW_NORMAL, "Terminal", FIXED_PITCH | FF_MODERN);
    fonts[ANSI_FIXED_FONT] = make(12, FW_NORMAL, "Courier", FIXED_PITCH | FF_MODERN);
    fonts[ANSI_VAR_FONT] = make(12, FW_NORMAL, "MS Sans Serif", VARIABLE_PITCH | FF_SWISS);
    fonts[SYSTEM_FONT] = make(16, FW_BOLD, "System", VARIABLE_PITCH | FF_SWISS);
    fonts[DEVICE_DEFAULT_FONT] = fonts[SYSTEM_FONT];
    fonts[SYSTEM_FIXED_FONT] = make(16, FW_NORMAL, "Fixedsys", FIXED_PITCH | FF_MODERN);
    fonts[DEFAULT_GUI_FONT] = make(-11, FW_NORMAL, "MS Shell Dlg", VARIABLE_PITCH | FF_SWISS);
    return true;
  }();
  (void)made;
  if (index < 0 || index > 17) return nullptr;
  return fonts[index];
}

namespace velgdi {
// The icon-title font of the desktop (Tahoma 8 pt), for the window system.
void IconTitleLogFont(LOGFONT* lf) {
  *lf = LOGFONT{};
  lf->lfHeight = -11;
  lf->lfWeight = FW_NORMAL;
  std::strncpy(lf->lfFaceName, "Tahoma", LF_FACESIZE - 1);
}
}  // namespace velgdi

BOOL WINAPI GetTextMetrics(HDC hdc, LPTEXTMETRIC tm) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc || !tm) return FALSE;
  Font* f = DcFont(dc);
  if (!f) return FALSE;
  *tm = TEXTMETRIC{};
  tm->tmHeight = f->ascent + f->descent;
  tm->tmAscent = f->ascent;
  tm->tmDescent = f->descent;
  tm->tmInternalLeading = f->internal;
  tm->tmExternalLeading = 0;
  tm->tmAveCharWidth = f->avg;
  tm->tmMaxCharWidth = f->maxw;
  tm->tmWeight = f->lf.lfWeight ? f->lf.lfWeight : FW_NORMAL;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = f->lf.lfItalic;
  tm->tmUnderlined = f->lf.lfUnderline;
  tm->tmStruckOut = f->lf.lfStrikeOut;
  // TMPF_FIXED_PITCH set means variable pitch (Windows' inverted bit).
  tm->tmPitchAndFamily = (BYTE)((f->test ? 0 : TMPF_FIXED_PITCH) | TMPF_TRUETYPE | TMPF_VECTOR | FF_SWISS);
  tm->tmCharSet = f->lf.lfCharSet;
  return TRUE;
}

BOOL WINAPI GetTextExtentPoint32(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc || !size || (count > 0 && !text) || count < 0) return FALSE;
  Font* f = DcFont(dc);
  if (!f) return FALSE;
  size->cx = Extent(f, text, count, dc->st.char_extra);
  size->cy = f->ascent + f->descent;
  return TRUE;
}

BOOL WINAPI GetTextExtentPoint(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  return GetTextExtentPoint32(hdc, text, count, size);
}

BOOL WINAPI GetTextExtentExPoint(HDC hdc, LPCSTR text, int count, int maxExtent, LPINT fit, LPINT dx, LPSIZE size) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc || !size || count < 0 || (count && !text)) return FALSE;
  Font* f = DcFont(dc);
  if (!f) return FALSE;
  std::vector<int> adv;
  size->cx = Extent(f, text, count, dc->st.char_extra, &adv);
  size->cy = f->ascent + f->descent;
  int sum = 0, n = 0;
  for (size_t i = 0; i < adv.size(); ++i) {
    sum += adv[i];
    if (dx) dx[i] = sum;
    if (sum <= maxExtent) n = (int)i + 1;
  }
  if (fit) *fit = n;
  return TRUE;
}

BOOL WINAPI GetCharWidth32(HDC hdc, UINT first, UINT last, LPINT widths) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc || !widths || last < first) return FALSE;
  Font* f = DcFont(dc);
  if (!f) return FALSE;
  for (UINT c = first; c <= last; ++c) widths[c - first] = GetGlyph(f, c).advance;
  return TRUE;
}
BOOL WINAPI GetCharWidth(HDC hdc, UINT first, UINT last, LPINT widths) {
  return GetCharWidth32(hdc, first, last, widths);
}

BOOL WINAPI GetCharABCWidths(HDC hdc, UINT first, UINT last, LPABC abc) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc || !abc || last < first) return FALSE;
  Font* f = DcFont(dc);
  if (!f) return FALSE;
  for (UINT c = first; c <= last; ++c) {
    const Glyph& gl = GetGlyph(f, c);
    abc[c - first].abcA = gl.left;
    abc[c - first].abcB = (UINT)std::max(1, gl.w);
    abc[c - first].abcC = gl.advance - gl.left - std::max(1, gl.w);
  }
  return TRUE;
}

int WINAPI GetTextFace(HDC hdc, int count, LPSTR face) {
  DcObj* dc = LookupDc(hdc);
  if (!dc) return 0;
  FontObj* fo = static_cast<FontObj*>(Lookup(dc->st.font, OBJ_FONT));
  const char* name = fo ? fo->lf.lfFaceName : "System";
  int n = (int)std::strlen(name);
  if (!face) return n + 1;
  if (count <= 0) return 0;
  int c = std::min(n, count - 1);
  std::memcpy(face, name, c);
  face[c] = 0;
  return c;
}

BOOL WINAPI ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR text, UINT count, const INT* dx) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc || (count && !text)) return FALSE;
  Font* f = DcFont(dc);
  if (!f) return FALSE;
  RECT clip{};
  bool has_rect = rc && (options & (ETO_OPAQUE | ETO_CLIPPED));
  if (has_rect) {
    clip = dc->ToDevice(*rc);
    if (clip.left > clip.right) std::swap(clip.left, clip.right);
    if (clip.top > clip.bottom) std::swap(clip.top, clip.bottom);
    if (options & ETO_OPAQUE) FillDev(dc, clip, dc->st.bk);
  }
  if (!count) return TRUE;
  int len = (int)count;
  int width = 0;
  // The width places the text, an opaque background and the lines of an
  // underlined or struck-out font; left-aligned transparent text in a plain
  // font needs none of them.
  const bool needWidth = (dc->st.align & (TA_CENTER | TA_UPDATECP)) != TA_LEFT || dc->st.bk_mode == OPAQUE ||
                         f->lf.lfUnderline || f->lf.lfStrikeOut;
  if (needWidth && dx) {
    int chars = 0;
    for (int i = 0; i < len;) {
      NextChar(text, len, i);
      width += dx[chars++];
    }
  } else if (needWidth) {
    width = Extent(f, text, len, dc->st.char_extra);
  }
  POINT p = (dc->st.align & TA_UPDATECP) ? dc->ToDevice(dc->st.cur.x, dc->st.cur.y) : dc->ToDevice(x, y);
  UINT ha = dc->st.align & TA_CENTER, va = dc->st.align & TA_BASELINE;
  int left = p.x;
  if (ha == TA_RIGHT) left = p.x - width;
  else if (ha == TA_CENTER) left = p.x - width / 2;
  int base = p.y + f->ascent;
  if (va == TA_BASELINE) base = p.y;
  else if (va == TA_BOTTOM) base = p.y - f->descent;
  if (dc->st.align & TA_UPDATECP) {
    POINT np{dc->st.cur.x + (ha == TA_LEFT ? width : ha == TA_RIGHT ? -width : 0), dc->st.cur.y};
    dc->st.cur = np;
  }
  const RECT* cl = (has_rect && (options & ETO_CLIPPED)) ? &clip : nullptr;
  if (dc->st.bk_mode == OPAQUE) {
    RECT bg{left, base - f->ascent, left + width, base + f->descent};
    if (cl) bg = Intersect(bg, *cl);
    if (!EmptyRect(bg)) FillDev(dc, bg, dc->st.bk);
  }
  RenderRun(dc, f, left, base, text, len, cl, dx, dc->st.text);
  Decorate(dc, f, left, base, width, cl, dc->st.text);
  return TRUE;
}

BOOL WINAPI TextOut(HDC hdc, int x, int y, LPCSTR text, int count) {
  if (count < 0) return FALSE;
  return ExtTextOut(hdc, x, y, 0, nullptr, text, (UINT)count, nullptr);
}

// ---- DrawText -----------------------------------------------------------------------

namespace {

struct Line {
  std::string text;       // after prefix processing
  int underline = -1;     // byte index of the prefixed character
  int width = 0;
};

// Removes '&' prefixes; returns the byte index of the underlined character.
std::string StripPrefix(const std::string& s, UINT fmt, int& underline) {
  underline = -1;
  if (fmt & DT_NOPREFIX) return s;
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') {
        out += '&';
        ++i;
        continue;
      }
      if (i + 1 < s.size()) {
        if (!(fmt & DT_HIDEPREFIX)) underline = (int)out.size();
      }
      continue;
    }
    out += s[i];
  }
  return out;
}

int LineWidth(Font* f, const std::string& s, int extra, int tabw, bool tabs) {
  int w = 0;
  for (int i = 0; i < (int)s.size();) {
    uint32_t cp = NextChar(s.data(), (int)s.size(), i);
    if (cp == '\t' && tabs) {
      w = tabw > 0 ? (w / tabw + 1) * tabw : w;
      continue;
    }
    w += GetGlyph(f, cp).advance + extra;
  }
  return w;
}

// Chinese, Japanese and Korean text runs without blanks between its words:
// a line may end between two characters when either is one of these.
bool Ideographic(uint32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) ||  // radicals, CJK punctuation, kana, ideographs
         (c >= 0xAC00 && c <= 0xD7AF) ||  // Hangul syllables
         (c >= 0xF900 && c <= 0xFAFF) ||  // compatibility ideographs
         (c >= 0xFE30 && c <= 0xFE4F) ||  // vertical and compatibility forms
         (c >= 0xFF00 && c <= 0xFFEF) ||  // full-width forms
         (c >= 0x20000 && c <= 0x3FFFF);
}

// Punctuation that closes (never starts a line) and that opens (never ends one).
bool Closing(uint32_t c) {
  static const char32_t kClosing[] =
      U"!%),.:;?]}\u00B7\u2019\u201D\u2026\u2030\u3001\u3002\u3009\u300B\u300D\u300F"
      U"\u3011\u3015\u3017\u3019\u301B\u301E\u30FB\u30FC\uFF01\uFF05\uFF09\uFF0C"
      U"\uFF0E\uFF1A\uFF1B\uFF1F\uFF3D\uFF5D\uFF61\uFF63\uFF64";
  return c < 0x10000 && std::char_traits<char32_t>::find(kClosing, std::size(kClosing) - 1, (char32_t)c);
}
bool Opening(uint32_t c) {
  static const char32_t kOpening[] =
      U"([{\u2018\u201C\u3008\u300A\u300C\u300E\u3010\u3014\u3016\u3018\u301A"
      U"\u301D\uFF08\uFF3B\uFF5B\uFF62";
  return c < 0x10000 && std::char_traits<char32_t>::find(kOpening, std::size(kOpening) - 1, (char32_t)c);
}

// A line may end between characters a and b without a blank there.
bool BreakBetween(uint32_t a, uint32_t b) {
  return a != ' ' && b != ' ' && (Ideographic(a) || Ideographic(b)) && !Closing(b) && !Opening(a);
}

}  // namespace

int WINAPI DrawTextEx(HDC hdc, LPSTR text, int count, LPRECT rc, UINT fmt, LPDRAWTEXTPARAMS params) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc || !rc || !text) return 0;
  Font* f = DcFont(dc);
  if (!f) return 0;
  if (count < 0) count = (int)std::strlen(text);
  std::string all(text, text + count);
  int extra = dc->st.char_extra;
  int lineh = f->ascent + f->descent;
  if (fmt & DT_EXTERNALLEADING) lineh += 0;
  int tab_chars = (fmt & DT_TABSTOP) ? (int)((fmt >> 8) & 0xFF) : 8;
  if (params && params->iTabLength > 0) tab_chars = params->iTabLength;
  int tabw = tab_chars * f->avg;
  bool tabs = fmt & DT_EXPANDTABS;
  RECT r = *rc;
  if (params) {
    r.left += params->iLeftMargin;
    r.right -= params->iRightMargin;
  }
  int maxw = r.right - r.left;
  bool single = fmt & DT_SINGLELINE;

  // Split into lines, then wrap.
  std::vector<std::string> paras;
  if (single) {
    paras.push_back(all);
  } else {
    std::string cur;
    for (size_t i = 0; i < all.size(); ++i) {
      char c = all[i];
      if (c == '\r' || c == '\n') {
        paras.push_back(cur);
        cur.clear();
        if (c == '\r' && i + 1 < all.size() && all[i + 1] == '\n') ++i;
        continue;
      }
      cur += c;
    }
    paras.push_back(cur);
  }
  std::vector<Line> lines;
  for (const std::string& p : paras) {
    int ul;
    std::string s = StripPrefix(p, fmt, ul);
    if ((fmt & DT_WORDBREAK) && !single && LineWidth(f, s, extra, tabw, tabs) > maxw) {
      // Greedy wrap at spaces and between ideographs; a word wider than the
      // line stays whole. The characters: where each starts, what it is,
      // and (without tabs, whose width depends on where they fall) the
      // width of the text before it.
      std::vector<size_t> at;
      std::vector<uint32_t> cps;
      for (int i = 0; i < (int)s.size();) {
        at.push_back((size_t)i);
        cps.push_back(NextChar(s.data(), (int)s.size(), i));
      }
      const size_t n = cps.size();
      at.push_back(s.size());
      const bool plain = !tabs || s.find('\t') == std::string::npos;
      std::vector<int> before;
      if (plain) {
        before.assign(n + 1, 0);
        for (size_t k = 0; k < n; ++k) before[k + 1] = before[k] + GetGlyph(f, cps[k]).advance + extra;
      }
      auto width = [&](size_t a, size_t b) {  // characters [a, b)
        return plain ? before[b] - before[a] : LineWidth(f, s.substr(at[a], at[b] - at[a]), extra, tabw, tabs);
      };
      size_t startChar = 0;
      size_t start = 0;
      while (start < s.size()) {
        size_t best = std::string::npos, bestChar = n;
        for (size_t k = startChar; k <= n; ++k) {
          // A line may end before a blank, between ideographs, or at the end.
          const bool blank = k < n && cps[k] == ' ';
          if (!(k == n || blank || (k > startChar && BreakBetween(cps[k - 1], cps[k])))) continue;
          const bool fits = width(startChar, k) <= maxw;
          if (fits || best == std::string::npos) best = at[k], bestChar = k;  // the first word is always taken
          if (!fits) break;
        }
        // Windows keeps the spaces after the last word that still fit on a
        // left-aligned line, and all but one of them on a centred or
        // right-aligned one.
        size_t keep = best;
        if (keep < s.size() && s[keep] == ' ') {
          size_t fit = 0;
          while (keep + fit < s.size() && s[keep + fit] == ' ' &&
                 LineWidth(f, s.substr(start, keep + fit + 1 - start), extra, tabw, tabs) <= maxw)
            ++fit;
          if (fmt & (DT_CENTER | DT_RIGHT)) fit = fit ? fit - 1 : 0;
          keep += fit;
        }
        Line ln;
        ln.text = s.substr(start, keep - start);
        if (ul >= (int)start && ul < (int)best) ln.underline = ul - (int)start;
        lines.push_back(ln);
        start = best;
        startChar = bestChar;
        while (start < s.size() && s[start] == ' ') ++start, ++startChar;
      }
      if (s.empty()) lines.push_back(Line{});
    } else {
      Line ln;
      ln.text = s;
      ln.underline = ul;
      lines.push_back(ln);
    }
  }
  bool calc = fmt & DT_CALCRECT;
  for (Line& ln : lines) {
    if ((fmt & DT_END_ELLIPSIS) && LineWidth(f, ln.text, extra, tabw, tabs) > maxw) {
      // Keep the most whole characters that fit with "...": the prefix
      // widths are measured in one pass, then searched from the end.
      std::string t = ln.text;
      std::vector<size_t> starts;
      std::vector<int> widths;  // width of the text before starts[k]
      int w = 0;
      for (int i = 0; i < (int)t.size();) {
        starts.push_back((size_t)i);
        widths.push_back(w);
        uint32_t cp = NextChar(t.data(), (int)t.size(), i);
        if (cp == '\t' && tabs) w = tabw > 0 ? (w / tabw + 1) * tabw : w;
        else w += GetGlyph(f, cp).advance + extra;
      }
      const int dots = LineWidth(f, "...", extra, tabw, tabs);
      size_t keep = starts.size();
      while (keep > 0 && widths[keep - 1] + dots > maxw) --keep;
      size_t cut = keep > 0 ? starts[keep - 1] : 0;
      ln.text = t.substr(0, cut) + "...";
      if (ln.underline >= (int)cut) ln.underline = -1;
    }
    ln.width = LineWidth(f, ln.text, extra, tabw, tabs);
  }
  if (count == 0) lines.clear();
  int total = (int)lines.size() * lineh;
  int maxline = 0;
  for (const Line& ln : lines) maxline = std::max(maxline, ln.width);
  if (params) params->uiLengthDrawn = (UINT)count;
  if (calc) {
    rc->right = rc->left + maxline + (params ? params->iLeftMargin + params->iRightMargin : 0);
    rc->bottom = rc->top + total;
    return total;
  }
  int y = r.top;
  if (single) {
    if (fmt & DT_VCENTER) y = r.top + (r.bottom - r.top - lineh) / 2;
    else if (fmt & DT_BOTTOM) y = r.bottom - lineh;
  }
  int result = (single && (fmt & (DT_VCENTER | DT_BOTTOM))) ? (y - r.top) + total : total;
  RECT clipdev = dc->ToDevice(*rc);
  const RECT* cl = (fmt & DT_NOCLIP) ? nullptr : &clipdev;
  for (const Line& ln : lines) {
    int x = r.left;
    if (fmt & DT_CENTER) x = r.left + (maxw - ln.width) / 2;
    else if (fmt & DT_RIGHT) x = r.right - ln.width;
    POINT p = dc->ToDevice(x, y);
    int base = p.y + f->ascent;
    if (dc->st.bk_mode == OPAQUE) {
      RECT bg{p.x, p.y, p.x + ln.width, p.y + lineh};
      if (cl) bg = Intersect(bg, *cl);
      if (!EmptyRect(bg)) FillDev(dc, bg, dc->st.bk);
    }
    // Draw in tab-separated runs.
    int pen = p.x;
    int run_start = 0;
    const std::string& t = ln.text;
    auto flush = [&](int end) {
      if (end > run_start) {
        RenderRun(dc, f, pen, base, t.data() + run_start, end - run_start, cl, nullptr, dc->st.text);
        pen += Extent(f, t.data() + run_start, end - run_start, extra);
      }
    };
    if (ln.underline >= 0 && !(fmt & DT_HIDEPREFIX)) {
      int ux = p.x + LineWidth(f, t.substr(0, ln.underline), extra, tabw, tabs);
      int i = ln.underline;
      uint32_t cp = NextChar(t.data(), (int)t.size(), i);
      int uw = GetGlyph(f, cp).advance;
      RECT u{ux, base + 1, ux + uw, base + 2};
      if (cl) u = Intersect(u, *cl);
      if (!EmptyRect(u)) FillDev(dc, u, dc->st.text);
    }
    if (!(fmt & DT_PREFIXONLY)) {
      for (int i = 0; i < (int)t.size();) {
        int at = i;
        uint32_t cp = NextChar(t.data(), (int)t.size(), i);
        if (cp == '\t' && tabs) {
          flush(at);
          int rel = pen - p.x;
          pen = p.x + (tabw > 0 ? (rel / tabw + 1) * tabw : rel);
          run_start = i;
        }
      }
      flush((int)t.size());
    }
    Decorate(dc, f, p.x, base, ln.width, cl, dc->st.text);
    y += lineh;
  }
  return result;
}

int WINAPI DrawText(HDC hdc, LPCSTR text, int count, LPRECT rc, UINT fmt) {
  return DrawTextEx(hdc, const_cast<LPSTR>(text), count, rc, fmt & ~DT_MODIFYSTRING, nullptr);
}
