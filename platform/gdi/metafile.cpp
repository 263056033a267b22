// Enhanced metafiles played onto a device context: what print drivers and
// drawing programs write for a page.
//
// Implements: the header (its frame gives the picture's place); window and
// viewport extents and origins and the map modes (MM_TEXT, MM_ISOTROPIC and
// MM_ANISOTROPIC, the metric and English ones), played as a transform here
// since the drawing layer has MM_TEXT only; SAVEDC/RESTOREDC of that state;
// pens, brushes, fonts, SELECTOBJECT (also stock objects), DELETEOBJECT;
// MOVETOEX, LINETO, POLYLINE/POLYGON (16- and 32-bit), POLYPOLYGON16,
// RECTANGLE, ELLIPSE, ROUNDRECT, ARC; EXTTEXTOUTW; STRETCHDIBITS; colours,
// background mode, text alignment; INTERSECTCLIPRECT.
// Not implemented (skipped): paths, regions, world transforms, BITBLT,
// Bezier curves, Windows metafiles. Every record is held to its declared
// size and to the file; an unknown record is skipped.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gdi_internal.h"
#include "windows.h"

namespace {

uint32_t R32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
int32_t S32(const uint8_t* p) { return (int32_t)R32(p); }
int16_t S16(const uint8_t* p) { return (int16_t)(p[0] | p[1] << 8); }

struct XformState {
  int mapMode = 1;  // MM_TEXT
  POINT winOrg{0, 0}, vpOrg{0, 0};
  SIZE winExt{1, 1}, vpExt{1, 1};
};

class Player {
 public:
  Player(HDC dc, const uint8_t* d, size_t n, const RECT& rc) : dc_(dc), d_(d), n_(n), rc_(rc) {}

  bool Play() {
    if (n_ < 88 || R32(d_) != 1 || R32(d_ + 40) != 0x464D4520u) return false;
    uint32_t headerSize = R32(d_ + 4);
    if (headerSize < 88 || headerSize > n_) return false;
    // The reference device: pixels and millimetres.
    int32_t devW = S32(d_ + 72), devH = S32(d_ + 76), mmW = S32(d_ + 80), mmH = S32(d_ + 84);
    if (devW <= 0 || devH <= 0 || mmW <= 0 || mmH <= 0) return false;
    pxPerMmX_ = double(devW) / mmW;
    pxPerMmY_ = double(devH) / mmH;
    // The frame (0.01 mm) in reference pixels is what lands on rc.
    double fl = S32(d_ + 24) * pxPerMmX_ / 100.0, ft = S32(d_ + 28) * pxPerMmY_ / 100.0;
    double fr = S32(d_ + 32) * pxPerMmX_ / 100.0, fb = S32(d_ + 36) * pxPerMmY_ / 100.0;
    if (fr - fl <= 0 || fb - ft <= 0) return false;
    frameL_ = fl;
    frameT_ = ft;
    sx_ = (rc_.right - rc_.left) / (fr - fl);
    sy_ = (rc_.bottom - rc_.top) / (fb - ft);
    int saved = SaveDC(dc_);
    IntersectClipRect(dc_, rc_.left, rc_.top, rc_.right, rc_.bottom);
    SetBkMode(dc_, OPAQUE);
    oldPen_ = SelectObject(dc_, GetStockObject(BLACK_PEN));
    oldBrush_ = SelectObject(dc_, GetStockObject(WHITE_BRUSH));
    oldFont_ = SelectObject(dc_, GetStockObject(SYSTEM_FONT));
    size_t pos = 0;
    while (pos + 8 <= n_) {
      uint32_t type = R32(d_ + pos), size = R32(d_ + pos + 4);
      if (size < 8 || size % 4 != 0 || size > n_ - pos) break;  // held to the file
      if (type == 14) break;                                     // EMR_EOF
      Record(type, d_ + pos, size);
      pos += size;
    }
    SelectObject(dc_, oldPen_);
    SelectObject(dc_, oldBrush_);
    SelectObject(dc_, oldFont_);
    for (auto& o : objects_)
      if (o.h) DeleteObject(o.h);
    RestoreDC(dc_, saved);
    return true;
  }

 private:
  struct Obj {
    HGDIOBJ h = nullptr;
    int kind = 0;  // 1 pen, 2 brush, 3 font
    LONG penWidth = 0;
    LOGFONT lf{};
    LONG fontHeight = 0;
  };

  // Logical units to reference pixels, then onto the output rectangle.
  double DevX(double x) const {
    const XformState& s = st_;
    double v;
    switch (s.mapMode) {
      case 1: v = x - s.winOrg.x + s.vpOrg.x; break;
      case 7:
      case 8: v = (x - s.winOrg.x) * (s.winExt.cx ? double(s.vpExt.cx) / s.winExt.cx : 1.0) + s.vpOrg.x; break;
      default: v = (x - s.winOrg.x) * UnitMm() * pxPerMmX_ + s.vpOrg.x; break;
    }
    return v;
  }
  double DevY(double y) const {
    const XformState& s = st_;
    double v;
    switch (s.mapMode) {
      case 1: v = y - s.winOrg.y + s.vpOrg.y; break;
      case 7:
      case 8: v = (y - s.winOrg.y) * (s.winExt.cy ? double(s.vpExt.cy) / s.winExt.cy : 1.0) + s.vpOrg.y; break;
      default: v = -(y - s.winOrg.y) * UnitMm() * pxPerMmY_ + s.vpOrg.y; break;  // y grows upwards
    }
    return v;
  }
  double UnitMm() const {
    switch (st_.mapMode) {
      case 2: return 0.1;           // MM_LOMETRIC
      case 3: return 0.01;          // MM_HIMETRIC
      case 4: return 0.254;         // MM_LOENGLISH
      case 5: return 0.0254;        // MM_HIENGLISH
      case 6: return 25.4 / 1440;   // MM_TWIPS
      default: return 1.0 / pxPerMmX_;
    }
  }
  // Output coordinates stay within 16 bits, as a page's do: a hostile
  // transform cannot make the drawing layer fill millions of scan lines.
  static int Clamp(double v) { return int(std::lround(std::clamp(v, -32768.0, 32767.0))); }
  int OutX(double x) const { return Clamp(rc_.left + (DevX(x) - frameL_) * sx_); }
  int OutY(double y) const { return Clamp(rc_.top + (DevY(y) - frameT_) * sy_); }
  // A logical length along x on the output.
  int OutLen(double len) const { return Clamp(std::fabs(DevX(len) - DevX(0)) * sx_); }
  int OutLenY(double len) const { return Clamp(std::fabs(DevY(len) - DevY(0)) * sy_); }

  Obj* Slot(uint32_t index) {
    if (index == 0 || index > 4096) return nullptr;
    if (objects_.size() <= index) objects_.resize(index + 1);
    return &objects_[index];
  }
  void Free(Obj* o) {
    if (!o || !o->h) return;
    HGDIOBJ stock = o->kind == 1 ? GetStockObject(BLACK_PEN) : o->kind == 2 ? GetStockObject(WHITE_BRUSH)
                                                                            : GetStockObject(SYSTEM_FONT);
    if (GetCurrentObject(dc_, o->kind == 1 ? OBJ_PEN : o->kind == 2 ? OBJ_BRUSH : OBJ_FONT) == o->h)
      SelectObject(dc_, stock);
    DeleteObject(o->h);
    *o = Obj();
  }
  // Pens and fonts are sized when selected, under the transform of the moment.
  void Select(uint32_t index) {
    if (index & 0x80000000u) {
      int stock = int(index & 0x7FFFFFFF);
      if (stock >= 0 && stock <= 19)
        if (HGDIOBJ h = GetStockObject(stock)) SelectObject(dc_, h);
      return;
    }
    Obj* o = index < objects_.size() ? &objects_[index] : nullptr;
    if (!o || !o->h) return;
    if (o->kind == 1 || o->kind == 3) {
      // Remade at the size the transform gives now.
      HGDIOBJ fresh = nullptr;
      if (o->kind == 1) {
        LOGPEN lp{};
        GetObject(o->h, sizeof lp, &lp);
        lp.lopnWidth.x = o->penWidth > 0 ? std::max(1, OutLen(o->penWidth)) : 0;
        fresh = CreatePenIndirect(&lp);
      } else {
        LOGFONT lf = o->lf;
        lf.lfHeight = o->fontHeight < 0 ? -std::max(1, OutLenY(-o->fontHeight))
                                        : std::max(1, OutLenY(o->fontHeight));
        lf.lfWidth = 0;
        fresh = CreateFontIndirect(&lf);
      }
      if (!fresh) return;
      if (GetCurrentObject(dc_, o->kind == 1 ? OBJ_PEN : OBJ_FONT) == o->h)
        SelectObject(dc_, o->kind == 1 ? GetStockObject(BLACK_PEN) : GetStockObject(SYSTEM_FONT));
      DeleteObject(o->h);
      o->h = fresh;
    }
    SelectObject(dc_, o->h);
  }

  std::vector<POINT> Points16(const uint8_t* p, uint32_t size, uint32_t at, uint32_t count) {
    std::vector<POINT> pts;
    if (count > (size - at) / 4) return pts;
    for (uint32_t i = 0; i < count; i++)
      pts.push_back(POINT{OutX(S16(p + at + 4 * i)), OutY(S16(p + at + 4 * i + 2))});
    return pts;
  }
  std::vector<POINT> Points32(const uint8_t* p, uint32_t size, uint32_t at, uint32_t count) {
    std::vector<POINT> pts;
    if (count > (size - at) / 8) return pts;
    for (uint32_t i = 0; i < count; i++)
      pts.push_back(POINT{OutX(S32(p + at + 8 * i)), OutY(S32(p + at + 8 * i + 4))});
    return pts;
  }

  void Record(uint32_t type, const uint8_t* p, uint32_t size) {
    auto need = [&](uint32_t n) { return size >= n; };
    switch (type) {
      case 3:   // EMR_POLYGON
      case 4: { // EMR_POLYLINE
        if (!need(28)) return;
        auto pts = Points32(p, size, 28, R32(p + 24));
        if (pts.size() >= 2) type == 3 ? Polygon(dc_, pts.data(), int(pts.size())) : Polyline(dc_, pts.data(), int(pts.size()));
        return;
      }
      case 86:   // EMR_POLYGON16
      case 87: { // EMR_POLYLINE16
        if (!need(28)) return;
        auto pts = Points16(p, size, 28, R32(p + 24));
        if (pts.size() >= 2)
          type == 86 ? Polygon(dc_, pts.data(), int(pts.size())) : Polyline(dc_, pts.data(), int(pts.size()));
        return;
      }
      case 91: {  // EMR_POLYPOLYGON16
        if (!need(32)) return;
        uint32_t polys = R32(p + 24), total = R32(p + 28);
        if (polys == 0 || polys > (size - 32) / 4) return;
        std::vector<INT> counts;
        uint64_t sum = 0;
        for (uint32_t i = 0; i < polys; i++) {
          counts.push_back(INT(R32(p + 32 + 4 * i)));
          sum += R32(p + 32 + 4 * i);
        }
        if (sum != total) return;
        auto pts = Points16(p, size, 32 + 4 * polys, total);
        if (pts.size() == total) PolyPolygon(dc_, pts.data(), counts.data(), int(polys));
        return;
      }
      case 9:  // EMR_SETWINDOWEXTEX
        if (need(16)) st_.winExt = SIZE{S32(p + 8), S32(p + 12)};
        return;
      case 10:  // EMR_SETWINDOWORGEX
        if (need(16)) st_.winOrg = POINT{S32(p + 8), S32(p + 12)};
        return;
      case 11:  // EMR_SETVIEWPORTEXTEX
        if (need(16)) st_.vpExt = SIZE{S32(p + 8), S32(p + 12)};
        return;
      case 12:  // EMR_SETVIEWPORTORGEX
        if (need(16)) st_.vpOrg = POINT{S32(p + 8), S32(p + 12)};
        return;
      case 17:  // EMR_SETMAPMODE
        if (need(12) && R32(p + 8) >= 1 && R32(p + 8) <= 8) st_.mapMode = int(R32(p + 8));
        return;
      case 18:  // EMR_SETBKMODE
        if (need(12)) SetBkMode(dc_, int(R32(p + 8)));
        return;
      case 22:  // EMR_SETTEXTALIGN
        if (need(12)) SetTextAlign(dc_, R32(p + 8));
        return;
      case 24:  // EMR_SETTEXTCOLOR
        if (need(12)) SetTextColor(dc_, R32(p + 8) & 0xFFFFFF);
        return;
      case 25:  // EMR_SETBKCOLOR
        if (need(12)) SetBkColor(dc_, R32(p + 8) & 0xFFFFFF);
        return;
      case 27:  // EMR_MOVETOEX
        if (need(16)) MoveToEx(dc_, OutX(S32(p + 8)), OutY(S32(p + 12)), nullptr);
        return;
      case 54:  // EMR_LINETO
        if (need(16)) LineTo(dc_, OutX(S32(p + 8)), OutY(S32(p + 12)));
        return;
      case 30:  // EMR_INTERSECTCLIPRECT
        if (need(24)) {
          int l = OutX(S32(p + 8)), t = OutY(S32(p + 12)), r = OutX(S32(p + 16)), b = OutY(S32(p + 20));
          IntersectClipRect(dc_, std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b));
        }
        return;
      case 33:  // EMR_SAVEDC
        if (saved_.size() < 256) saved_.push_back(SavedState{st_, SaveDC(dc_)});
        return;
      case 34: {  // EMR_RESTOREDC: relative (-1 the last)
        if (!need(12) || saved_.empty()) return;
        int32_t rel = S32(p + 8);
        if (rel >= 0 || size_t(-int64_t(rel)) > saved_.size()) return;
        SavedState s = saved_[saved_.size() - size_t(-int64_t(rel))];
        saved_.resize(saved_.size() - size_t(-int64_t(rel)));
        st_ = s.st;
        RestoreDC(dc_, s.dcLevel);
        return;
      }
      case 37:  // EMR_SELECTOBJECT
        if (need(12)) Select(R32(p + 8));
        return;
      case 40:  // EMR_DELETEOBJECT
        if (need(12)) Free(R32(p + 8) < objects_.size() ? &objects_[R32(p + 8)] : nullptr);
        return;
      case 38: {  // EMR_CREATEPEN: index, style, width (x, y), colour
        if (!need(28)) return;
        Obj* o = Slot(R32(p + 8));
        if (!o) return;
        Free(o);
        o->kind = 1;
        o->penWidth = S32(p + 16);
        o->h = CreatePen(int(R32(p + 12) & 0xF), 1, R32(p + 24) & 0xFFFFFF);
        return;
      }
      case 39: {  // EMR_CREATEBRUSHINDIRECT: index, style, colour, hatch
        if (!need(24)) return;
        Obj* o = Slot(R32(p + 8));
        if (!o) return;
        Free(o);
        LOGBRUSH lb{R32(p + 12), R32(p + 16) & 0xFFFFFF, (ULONG_PTR)R32(p + 20)};
        if (lb.lbStyle > 2) lb.lbStyle = BS_SOLID;
        o->kind = 2;
        o->h = CreateBrushIndirect(&lb);
        return;
      }
      case 82: {  // EMR_EXTCREATEFONTINDIRECTW: index, LOGFONTW (92 bytes)
        if (!need(12 + 92)) return;
        Obj* o = Slot(R32(p + 8));
        if (!o) return;
        Free(o);
        const uint8_t* lf = p + 12;
        LOGFONT f{};
        f.lfHeight = S32(lf);
        f.lfEscapement = S32(lf + 8);
        f.lfOrientation = S32(lf + 12);
        f.lfWeight = S32(lf + 16);
        f.lfItalic = lf[20];
        f.lfUnderline = lf[21];
        f.lfStrikeOut = lf[22];
        f.lfCharSet = lf[23];
        std::u16string face;
        for (int i = 0; i < 32; i++) {
          char16_t c = char16_t(lf[28 + 2 * i] | lf[29 + 2 * i] << 8);
          if (!c) break;
          face += c;
        }
        WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)face.c_str(), int(face.size()), f.lfFaceName,
                            sizeof f.lfFaceName - 1, nullptr, nullptr);
        o->kind = 3;
        o->lf = f;
        o->fontHeight = f.lfHeight;
        o->h = CreateFontIndirect(&f);
        return;
      }
      case 42:  // EMR_ELLIPSE
      case 43:  // EMR_RECTANGLE
        if (need(24)) {
          int l = OutX(S32(p + 8)), t = OutY(S32(p + 12)), r = OutX(S32(p + 16)), b = OutY(S32(p + 20));
          type == 42 ? Ellipse(dc_, l, t, r, b) : Rectangle(dc_, l, t, r, b);
        }
        return;
      case 44:  // EMR_ROUNDRECT
        if (need(32))
          RoundRect(dc_, OutX(S32(p + 8)), OutY(S32(p + 12)), OutX(S32(p + 16)), OutY(S32(p + 20)),
                    OutLen(S32(p + 24)), OutLenY(S32(p + 28)));
        return;
      case 45:  // EMR_ARC
        if (need(40))
          Arc(dc_, OutX(S32(p + 8)), OutY(S32(p + 12)), OutX(S32(p + 16)), OutY(S32(p + 20)), OutX(S32(p + 24)),
              OutY(S32(p + 28)), OutX(S32(p + 32)), OutY(S32(p + 36)));
        return;
      case 84: {  // EMR_EXTTEXTOUTW
        if (!need(76)) return;
        int32_t x = S32(p + 36), y = S32(p + 40);
        uint32_t chars = R32(p + 44), off = R32(p + 48), options = R32(p + 52);
        if (chars == 0 || off > size || chars > (size - off) / 2) return;
        std::u16string text;
        for (uint32_t i = 0; i < chars; i++) text += char16_t(p[off + 2 * i] | p[off + 2 * i + 1] << 8);
        int len = WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
        if (len <= 0) return;
        std::string ansi(size_t(len), '\0');
        WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)text.c_str(), int(text.size()), ansi.data(), len, nullptr, nullptr);
        ExtTextOut(dc_, OutX(x), OutY(y), options & ETO_OPAQUE, nullptr, ansi.c_str(), UINT(ansi.size()), nullptr);
        return;
      }
      case 81: {  // EMR_STRETCHDIBITS
        if (!need(80)) return;
        int32_t xd = S32(p + 24), yd = S32(p + 28), xs = S32(p + 32), ys = S32(p + 36), cxs = S32(p + 40),
                cys = S32(p + 44);
        uint32_t offBmi = R32(p + 48), cbBmi = R32(p + 52), offBits = R32(p + 56), cbBits = R32(p + 60);
        uint32_t usage = R32(p + 64), rop = R32(p + 68);
        int32_t cxd = S32(p + 72), cyd = S32(p + 76);
        if (cbBmi < sizeof(BITMAPINFOHEADER) || offBmi > size || cbBmi > size - offBmi || offBits > size ||
            cbBits > size - offBits)
          return;
        // The bitmap header and its bits, checked against what they claim.
        std::vector<uint8_t> bmi(p + offBmi, p + offBmi + cbBmi);
        bmi.resize(std::max<size_t>(bmi.size(), sizeof(BITMAPINFOHEADER) + 256 * 4), 0);
        const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(bmi.data());
        int64_t w = h->biWidth, hh = std::abs((int64_t)h->biHeight);
        int bpp = h->biBitCount;
        if (w <= 0 || hh <= 0 || w > 16384 || hh > 16384 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) ||
            h->biCompression != BI_RGB)
          return;
        int64_t stride = ((w * bpp + 31) / 32) * 4;
        if (stride * hh > (int64_t)cbBits) return;
        int l = OutX(xd), t = OutY(yd), r = OutX(int64_t(xd) + cxd), b = OutY(int64_t(yd) + cyd);
        StretchDIBits(dc_, l, t, r - l, b - t, xs, ys, cxs, cys, p + offBits,
                      reinterpret_cast<const BITMAPINFO*>(bmi.data()), usage, rop);
        return;
      }
      default:
        return;  // not drawn here
    }
  }

  struct SavedState {
    XformState st;
    int dcLevel;
  };

  HDC dc_;
  const uint8_t* d_;
  size_t n_;
  RECT rc_;
  double pxPerMmX_ = 1, pxPerMmY_ = 1, frameL_ = 0, frameT_ = 0, sx_ = 1, sy_ = 1;
  XformState st_;
  std::vector<SavedState> saved_;
  std::vector<Obj> objects_;
  HGDIOBJ oldPen_ = nullptr, oldBrush_ = nullptr, oldFont_ = nullptr;
};

}  // namespace

namespace velmora {

bool PlayEnhMetafileBits(HDC dc, const void* data, size_t size, const RECT& rc) {
  if (!dc || !data || rc.right <= rc.left || rc.bottom <= rc.top) return false;
  Player player(dc, static_cast<const uint8_t*>(data), size, rc);
  return player.Play();
}

}  // namespace velmora
