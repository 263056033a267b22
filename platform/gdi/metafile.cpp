// Metafiles played onto a device context: the enhanced metafiles print
// drivers and drawing programs write for a page, and Windows metafiles
// with the placeable header that gives their size.
//
// Enhanced metafiles: the header (its frame gives the picture's place);
// window and viewport extents, origins and scales, the map modes (MM_TEXT,
// MM_ISOTROPIC and MM_ANISOTROPIC, the metric and English ones) and the
// world transform, played as a transform here since the drawing layer has
// MM_TEXT only; SAVEDC/RESTOREDC of that state; pens (also extended),
// brushes (solid, hatched, DIB pattern, monochrome), fonts, SELECTOBJECT
// (also stock objects), DELETEOBJECT; moves, lines, the 16- and 32-bit
// poly, polyline-to, poly-poly and Bezier records, rectangles, ellipses,
// rounded rectangles, arcs, chords, pies, pixels; paths (begin, end, close,
// fill, stroke, both, clip, abort); regions (fill, paint, frame, invert,
// clip); poly-draw (32- and 16-bit); EXTTEXTOUTW/A, SMALLTEXTOUT; BITBLT,
// STRETCHBLT, STRETCHDIBITS, MASKBLT, PLGBLT, ALPHABLEND, TRANSPARENTBLT;
// gradient fills (rectangles and triangles); clip rectangles; colours,
// modes, text alignment.
//
// Windows metafiles (placeable): window origin and extent onto the output
// rectangle; SAVEDC/RESTOREDC; pens, brushes (also DIB pattern), fonts,
// select and delete in the object table; moves, lines, polygons,
// polylines, poly-polygons, rectangles, rounded rectangles, ellipses, arcs,
// chords, pies, pixels; TEXTOUT, EXTTEXTOUT; PATBLT, DIBBITBLT,
// DIBSTRETCHBLT, STRETCHDIB, SETDIBTODEV, and BITBLT and STRETCHBLT of old
// device bitmaps; clip rectangles and regions; colours, modes, alignment.
//
// Every record is held to its declared size and to the file: a record that
// does not fit is dropped and logged (the rest of the file with it when its
// size is wrong); an unknown record is skipped.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gdi_internal.h"
#include "windows.h"

namespace {

uint32_t R32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
int32_t S32(const uint8_t* p) { return (int32_t)R32(p); }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
int16_t S16(const uint8_t* p) { return (int16_t)U16(p); }
float F32(const uint8_t* p) {
  uint32_t v = R32(p);
  float f;
  memcpy(&f, &v, 4);
  return f;
}

constexpr double kPi = 3.14159265358979323846;
// The point kinds of the poly-draw records.
constexpr uint8_t kPtClose = 1, kPtLine = 2, kPtBezier = 4, kPtMove = 6;

// A picture's faults are logged a few at a time: a hostile file cannot fill
// the log.
class FaultLog {
 public:
  explicit FaultLog(const char* kind) : kind_(kind) {}
  void operator()(const char* fmt, ...) {
    if (++count_ > 8) return;
    char text[200];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    std::string line = std::string(kind_) + ": " + text + "\n";
    OutputDebugStringA(line.c_str());
  }

 private:
  const char* kind_;
  int count_ = 0;
};

// A packed device-independent bitmap (header, colours, bits) checked
// against what it claims; the header is copied with room for a full colour
// table, so the drawing layer never reads past the record.
struct CheckedDib {
  std::vector<uint8_t> info;  // BITMAPINFO with 256 colour slots
  const uint8_t* bits = nullptr;
  std::vector<uint8_t> packed;  // header, colours and bits in one piece
  int width = 0, height = 0;

  bool Read(const uint8_t* bmi, uint32_t cbBmi, const uint8_t* b, uint32_t cbBits) {
    if (!bmi || cbBmi < 40 || R32(bmi) < 40 || R32(bmi) > cbBmi) return false;
    int64_t w = S32(bmi + 4), h = S32(bmi + 8);
    int bpp = U16(bmi + 14);
    uint32_t compression = R32(bmi + 16), used = R32(bmi + 32);
    h = h < 0 ? -h : h;
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
    if (compression != BI_RGB) return false;
    uint32_t colours = bpp <= 8 ? (used ? used : 1u << bpp) : 0;
    if (colours > 256 || uint64_t(R32(bmi)) + colours * 4ull > cbBmi) return false;
    int64_t stride = ((w * bpp + 31) / 32) * 4;
    if (!b || stride * h > int64_t(cbBits)) return false;
    uint32_t headLen = R32(bmi) + colours * 4;
    info.assign(bmi, bmi + headLen);
    info[0] = 40, info[1] = info[2] = info[3] = 0;  // read as the plain header
    if (R32(bmi) > 40) {  // a longer header: colours follow it, move them up
      info.erase(info.begin() + 40, info.begin() + R32(bmi));
      headLen = 40 + colours * 4;
    }
    packed = info;
    packed.insert(packed.end(), b, b + stride * h);
    info.resize(40 + 256 * 4, 0);
    bits = b;
    width = int(w);
    height = int(h);
    return true;
  }
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

// What both players share: the device context and output rectangle, the
// object table, the open path and the drawing of records whose points are
// already mapped onto the output.
class Canvas {
 public:
  Canvas(HDC dc, const RECT& rc, const char* kind) : dc_(dc), rc_(rc), log_(kind) {}
  virtual ~Canvas() = default;

 protected:
  struct Obj {
    HGDIOBJ h = nullptr;
    int kind = 0;  // 1 pen, 2 brush, 3 font, 4 something held only for its slot
    LONG penWidth = 0;
    LOGFONT lf{};
    LONG fontHeight = 0;
    std::vector<RECT> region;  // a region's rectangles, in logical units
    bool isRegion = false;
  };

  // Logical coordinates onto the output, before rounding.
  virtual void Map(double x, double y, double* ox, double* oy) const = 0;

  // Output coordinates stay within 16 bits, as a page's do: a hostile
  // transform cannot make the drawing layer fill millions of scan lines.
  static int Clamp(double v) {
    if (!(v == v)) return 0;
    return int(std::lround(std::clamp(v, -32768.0, 32767.0)));
  }
  POINT Out(double x, double y) const {
    double ox, oy;
    Map(x, y, &ox, &oy);
    return POINT{Clamp(ox), Clamp(oy)};
  }
  // A logical length along x (or y) on the output.
  int OutLen(double len) const {
    double ax, ay, bx, by;
    Map(0, 0, &ax, &ay);
    Map(len, 0, &bx, &by);
    return Clamp(std::hypot(bx - ax, by - ay));
  }
  int OutLenY(double len) const {
    double ax, ay, bx, by;
    Map(0, 0, &ax, &ay);
    Map(0, len, &bx, &by);
    return Clamp(std::hypot(bx - ax, by - ay));
  }
  // True when the mapping keeps the axes (no rotation or shear): boxes stay
  // boxes and the drawing layer's shapes can be used.
  bool Axial() const {
    double ax, ay, bx, by, cx, cy;
    Map(0, 0, &ax, &ay);
    Map(1000, 0, &bx, &by);
    Map(0, 1000, &cx, &cy);
    return std::fabs(by - ay) < 1e-6 && std::fabs(cx - ax) < 1e-6;
  }
  RECT OutBox(double l, double t, double r, double b) const {
    POINT a = Out(l, t), c = Out(r, b);
    return RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
  }

  void Begin() {
    saved_ = SaveDC(dc_);
    IntersectClipRect(dc_, rc_.left, rc_.top, rc_.right, rc_.bottom);
    POINT o{0, 0};
    LPtoDP(dc_, &o, 1);
    devOff_ = o;
    base_ = CreateRectRgn(0, 0, 0, 0);
    if (GetClipRgn(dc_, base_) != 1) {
      DeleteObject(base_);
      base_ = nullptr;
    }
    SetBkMode(dc_, OPAQUE);
    SetBkColor(dc_, RGB(255, 255, 255));
    SetTextColor(dc_, RGB(0, 0, 0));
    SetTextAlign(dc_, TA_LEFT | TA_TOP);
    SetPolyFillMode(dc_, ALTERNATE);
    SetROP2(dc_, R2_COPYPEN);
    oldPen_ = SelectObject(dc_, GetStockObject(BLACK_PEN));
    oldBrush_ = SelectObject(dc_, GetStockObject(WHITE_BRUSH));
    oldFont_ = SelectObject(dc_, GetStockObject(SYSTEM_FONT));
  }
  void End() {
    SelectObject(dc_, oldPen_);
    SelectObject(dc_, oldBrush_);
    SelectObject(dc_, oldFont_);
    for (auto& o : objects_)
      if (o.h && o.kind != 4) DeleteObject(o.h);
    objects_.clear();
    RestoreDC(dc_, saved_);
    if (base_) DeleteObject(base_);
  }

  // ---- objects -----------------------------------------------------------

  HGDIOBJ StockFor(int kind) const {
    return kind == 1 ? GetStockObject(BLACK_PEN) : kind == 2 ? GetStockObject(WHITE_BRUSH)
                                                             : GetStockObject(SYSTEM_FONT);
  }
  static int ObjType(int kind) { return kind == 1 ? OBJ_PEN : kind == 2 ? OBJ_BRUSH : OBJ_FONT; }
  void Free(Obj* o) {
    if (!o) return;
    if (o->h && o->kind != 4) {
      if (GetCurrentObject(dc_, ObjType(o->kind)) == o->h) SelectObject(dc_, StockFor(o->kind));
      DeleteObject(o->h);
    }
    *o = Obj();
  }
  void SetPen(Obj* o, int style, LONG width, COLORREF colour) {
    o->kind = 1;
    o->penWidth = width;
    o->h = CreatePen(style, 1, colour & 0xFFFFFF);
  }
  void SetBrush(Obj* o, uint32_t style, COLORREF colour, uint32_t hatch) {
    o->kind = 2;
    if (style == BS_HATCHED && hatch > HS_DIAGCROSS) hatch = HS_HORIZONTAL;
    if (style > BS_HATCHED) style = BS_SOLID;
    LOGBRUSH lb{style, colour & 0xFFFFFF, (ULONG_PTR)hatch};
    o->h = CreateBrushIndirect(&lb);
  }
  bool SetDibBrush(Obj* o, const CheckedDib& dib) {
    o->kind = 2;
    o->h = CreateDIBPatternBrushPt(dib.packed.data(), DIB_RGB_COLORS);
    return o->h != nullptr;
  }
  void SetFont(Obj* o, const LOGFONT& f) {
    o->kind = 3;
    o->lf = f;
    o->fontHeight = f.lfHeight;
    o->h = CreateFontIndirect(&f);
  }
  // Pens and fonts are sized when selected, under the transform of the moment.
  void SelectObj(Obj* o) {
    if (!o || !o->h) return;
    if (o->kind == 4) return;
    if (o->kind == 1 || o->kind == 3) {
      HGDIOBJ fresh = nullptr;
      if (o->kind == 1) {
        LOGPEN lp{};
        GetObject(o->h, sizeof lp, &lp);
        // A pen wider than the picture covers it all the same.
        lp.lopnWidth.x = o->penWidth > 0 ? std::clamp(OutLen(o->penWidth), 1, MaxExtent()) : 0;
        fresh = CreatePenIndirect(&lp);
      } else {
        LOGFONT lf = o->lf;
        // Glyphs far taller than the picture show nothing more than an edge.
        int h = o->fontHeight == 0 ? 12 : std::clamp(OutLenY(std::abs(o->fontHeight)), 1, std::min(MaxExtent(), 2048));
        lf.lfHeight = o->fontHeight < 0 ? -h : h;
        lf.lfWidth = 0;
        fresh = CreateFontIndirect(&lf);
      }
      if (!fresh) return;
      if (GetCurrentObject(dc_, ObjType(o->kind)) == o->h) SelectObject(dc_, StockFor(o->kind));
      DeleteObject(o->h);
      o->h = fresh;
    }
    SelectObject(dc_, o->h);
  }
  Obj* At(uint32_t index) { return index < objects_.size() ? &objects_[index] : nullptr; }

  // ---- drawing -----------------------------------------------------------

  void MoveTo(double x, double y) { MoveOut(Out(x, y)); }
  void MoveOut(POINT o) {
    cur_ = o;
    if (inPath_) {
      figures_.push_back(Figure{{cur_}, false});
      return;
    }
    MoveToEx(dc_, cur_.x, cur_.y, nullptr);
  }
  void LineTo(double x, double y) { PolyTo({Out(x, y)}); }
  // Lines on from the current position through pts.
  void PolyTo(const std::vector<POINT>& pts) {
    if (pts.empty()) return;
    if (inPath_) {
      if (figures_.empty() || figures_.back().closed) figures_.push_back(Figure{{cur_}, false});
      auto& f = figures_.back().pts;
      f.insert(f.end(), pts.begin(), pts.end());
    } else {
      MoveToEx(dc_, cur_.x, cur_.y, nullptr);
      PolylineTo(dc_, pts.data(), DWORD(pts.size()));
    }
    cur_ = pts.back();
  }
  // A cubic Bezier from `from` through the control points, as lines.
  static void Flatten(POINT from, const POINT* c, size_t n, std::vector<POINT>& out) {
    for (size_t i = 0; i + 3 <= n; i += 3) {
      double x0 = from.x, y0 = from.y, x1 = c[i].x, y1 = c[i].y, x2 = c[i + 1].x, y2 = c[i + 1].y,
             x3 = c[i + 2].x, y3 = c[i + 2].y;
      double len = std::hypot(x1 - x0, y1 - y0) + std::hypot(x2 - x1, y2 - y1) + std::hypot(x3 - x2, y3 - y2);
      int steps = std::clamp(int(len / 4), 2, 64);
      for (int s = 1; s <= steps; s++) {
        double t = double(s) / steps, u = 1 - t;
        double x = u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3;
        double y = u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3;
        out.push_back(POINT{Clamp(x), Clamp(y)});
      }
      from = c[i + 2];
    }
  }
  void BezierTo(const std::vector<POINT>& ctrl) {
    std::vector<POINT> pts;
    Flatten(cur_, ctrl.data(), ctrl.size(), pts);
    PolyTo(pts);
  }
  void Bezier(const std::vector<POINT>& pts) {
    if (pts.size() < 4) return;
    std::vector<POINT> line{pts[0]};
    Flatten(pts[0], pts.data() + 1, pts.size() - 1, line);
    Poly(line, false);
  }
  void Poly(const std::vector<POINT>& pts, bool closed) {
    if (pts.size() < 2) return;
    if (inPath_) {
      figures_.push_back(Figure{pts, closed});
      cur_ = pts.back();
      return;
    }
    closed ? Polygon(dc_, pts.data(), int(pts.size())) : Polyline(dc_, pts.data(), int(pts.size()));
  }
  void PolyPoly(const std::vector<std::vector<POINT>>& polys, bool closed) {
    if (inPath_ || !closed) {
      for (const auto& p : polys) Poly(p, closed);
      return;
    }
    std::vector<POINT> all;
    std::vector<INT> counts;
    for (const auto& p : polys) {
      if (p.size() < 2) continue;
      all.insert(all.end(), p.begin(), p.end());
      counts.push_back(INT(p.size()));
    }
    if (!counts.empty()) PolyPolygon(dc_, all.data(), counts.data(), int(counts.size()));
  }
  // Points along the ellipse in the box from angle a0 to a1 (radians,
  // counter-clockwise on the page), mapped onto the output.
  std::vector<POINT> EllipsePoints(double l, double t, double r, double b, double a0, double a1) const {
    double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::fabs(r - l) / 2, ry = std::fabs(b - t) / 2;
    std::vector<POINT> pts;
    int steps = std::clamp(int((a1 - a0) / (2 * kPi) * 64), 4, 64);
    for (int i = 0; i <= steps; i++) {
      double a = a0 + (a1 - a0) * i / steps;
      pts.push_back(Out(cx + rx * std::cos(a), cy - ry * std::sin(a)));
    }
    return pts;
  }
  void Rect(double l, double t, double r, double b) {
    if (!inPath_ && Axial()) {
      RECT o = OutBox(l, t, r, b);
      Rectangle(dc_, o.left, o.top, o.right, o.bottom);
      return;
    }
    Poly({Out(l, t), Out(r, t), Out(r, b), Out(l, b)}, true);
  }
  // A box far larger than the picture: its curve is drawn as the polygon
  // through 64 of its points, which costs what the visible part does.
  bool Huge(const RECT& o) const {
    return o.right - o.left > 4 * MaxExtent() || o.bottom - o.top > 4 * MaxExtent();
  }
  void Oval(double l, double t, double r, double b) {
    if (!inPath_ && Axial() && !Huge(OutBox(l, t, r, b))) {
      RECT o = OutBox(l, t, r, b);
      Ellipse(dc_, o.left, o.top, o.right, o.bottom);
      return;
    }
    auto pts = EllipsePoints(l, t, r, b, 0, 2 * kPi);
    pts.pop_back();
    Poly(pts, true);
  }
  void Rounded(double l, double t, double r, double b, double w, double h) {
    if (!inPath_ && Axial() && !Huge(OutBox(l, t, r, b))) {
      RECT o = OutBox(l, t, r, b);
      RoundRect(dc_, o.left, o.top, o.right, o.bottom, OutLen(w), OutLenY(h));
      return;
    }
    Rect(l, t, r, b);
  }
  // kind 0 arc, 1 chord, 2 pie; 3 an arc drawn on from the current position.
  void ArcKind(int kind, double l, double t, double r, double b, double xs, double ys, double xe, double ye) {
    if (kind == 0 && !inPath_ && Axial() && !Huge(OutBox(l, t, r, b))) {
      POINT a = Out(l, t), c = Out(r, b), s = Out(xs, ys), e = Out(xe, ye);
      Arc(dc_, a.x, a.y, c.x, c.y, s.x, s.y, e.x, e.y);
      return;
    }
    double cx = (l + r) / 2, cy = (t + b) / 2;
    double a0 = std::atan2(-(ys - cy), xs - cx), a1 = std::atan2(-(ye - cy), xe - cx);
    if (clockwise_) std::swap(a0, a1);
    while (a1 <= a0) a1 += 2 * kPi;
    auto pts = EllipsePoints(l, t, r, b, a0, a1);
    if (clockwise_) std::reverse(pts.begin(), pts.end());
    if (kind == 3) {
      PolyTo(pts);
      return;
    }
    if (kind == 2) pts.push_back(Out(cx, cy));
    Poly(pts, kind != 0);
  }
  void Pixel(double x, double y, COLORREF c) {
    POINT p = Out(x, y);
    SetPixel(dc_, p.x, p.y, c & 0xFFFFFF);
  }
  void Text(double x, double y, const std::u16string& text, UINT options, const std::vector<INT>* dx) {
    if (text.empty()) return;
    int len = WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (len <= 0) return;
    std::string ansi(size_t(len), '\0');
    WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)text.c_str(), int(text.size()), ansi.data(), len, nullptr, nullptr);
    POINT p = Out(x, y);
    // The advances are kept only when every character is one code unit.
    const INT* adv = nullptr;
    std::vector<INT> widths;
    if (dx && dx->size() == text.size()) {
      for (INT w : *dx) widths.push_back(OutLen(w));
      adv = widths.data();
    }
    ExtTextOut(dc_, p.x, p.y, options & ETO_OPAQUE, nullptr, ansi.c_str(), UINT(ansi.size()), adv);
  }
  // The larger side of the output, doubled: no drawing needs more.
  int MaxExtent() const { return 2 * std::max(rc_.right - rc_.left, rc_.bottom - rc_.top) + 16; }
  void Dib(RECT dst, int xs, int ys, int cxs, int cys, const CheckedDib& dib, uint32_t rop) {
    double w = dst.right - dst.left, h = dst.bottom - dst.top;
    if (w == 0 || h == 0 || cxs == 0 || cys == 0) return;
    double vl = std::max<double>(std::min(dst.left, dst.right), rc_.left - 1);
    double vr = std::min<double>(std::max(dst.left, dst.right), rc_.right + 1);
    double vt = std::max<double>(std::min(dst.top, dst.bottom), rc_.top - 1);
    double vb = std::min<double>(std::max(dst.top, dst.bottom), rc_.bottom + 1);
    if (vl >= vr || vt >= vb) return;
    if (std::fabs(w) <= MaxExtent() && std::fabs(h) <= MaxExtent()) {
      StretchDIBits(dc_, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, xs, ys, cxs, cys, dib.bits,
                    dib.Info(), DIB_RGB_COLORS, rop);
      return;
    }
    if (w < 0 || h < 0 || cxs < 0 || cys < 0) return;  // mirrored and far past the picture: dropped
    StretchVisible(dst, xs, ys, cxs, cys, dib, rop, int(std::floor(vl)), int(std::floor(vt)),
                   int(std::ceil(vr)) - int(std::floor(vl)), int(std::ceil(vb)) - int(std::floor(vt)));
  }
  // A destination of thousands of pixels a side: only the part on the
  // output is made, from the source pixels under it (nearest pixel), so it
  // costs no more than the output.
  void StretchVisible(const RECT& dst, int xs, int ys, int cxs, int cys, const CheckedDib& dib, uint32_t rop, int vx,
                      int vy, int vw, int vh) {
    double kx = double(cxs) / (dst.right - dst.left), ky = double(cys) / (dst.bottom - dst.top);
    int s0 = std::clamp(int(std::floor((vx - dst.left) * kx)), 0, cxs);
    int s1 = std::clamp(int(std::ceil((vx + vw - dst.left) * kx)), 0, cxs);
    int t0 = std::clamp(int(std::floor((vy - dst.top) * ky)), 0, cys);
    int t1 = std::clamp(int(std::ceil((vy + vh - dst.top) * ky)), 0, cys);
    int sw = s1 - s0, sh = t1 - t0;
    if (sw <= 0 || sh <= 0 || int64_t(sw) * sh > (int64_t(1) << 22)) return;
    // The source part, 32-bit top-down; a bottom-up bitmap counts its rows
    // from the bottom.
    bool topDown = dib.Info()->bmiHeader.biHeight < 0;
    BITMAPINFO part{};
    part.bmiHeader = {sizeof(BITMAPINFOHEADER), sw, -sh, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* partBits = nullptr;
    HBITMAP partBmp = CreateDIBSection(nullptr, &part, DIB_RGB_COLORS, &partBits, nullptr, 0);
    BITMAPINFO out{};
    out.bmiHeader = {sizeof(BITMAPINFOHEADER), vw, -vh, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint32_t> px(size_t(vw) * vh);
    if (partBmp) {
      HDC mem = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(mem, partBmp);
      StretchDIBits(mem, 0, 0, sw, sh, xs + s0, topDown ? ys + t0 : ys + cys - t1, sw, sh, dib.bits, dib.Info(),
                    DIB_RGB_COLORS, SRCCOPY);
      SelectObject(mem, old);
      DeleteDC(mem);
      const uint32_t* src = static_cast<const uint32_t*>(partBits);
      for (int y = 0; y < vh; ++y) {
        int sy = std::clamp(int(std::floor((vy + y + 0.5 - dst.top) * ky)) - t0, 0, sh - 1);
        for (int x = 0; x < vw; ++x) {
          int sx = std::clamp(int(std::floor((vx + x + 0.5 - dst.left) * kx)) - s0, 0, sw - 1);
          px[size_t(y) * vw + x] = src[size_t(sy) * sw + sx];
        }
      }
      DeleteObject(partBmp);
      StretchDIBits(dc_, vx, vy, vw, vh, 0, 0, vw, vh, px.data(), &out, DIB_RGB_COLORS, rop);
    }
  }
  // The colour at each pixel of poly (output points) is the affine one
  // through a, b and c with the colours ca, cb, cc (0-255 each), clamped.
  void Shade(const std::vector<POINT>& poly, POINT a, POINT b, POINT c, const double* ca, const double* cb,
             const double* cc) {
    if (poly.size() < 3) return;
    int l = poly[0].x, t = poly[0].y, r = l, bt = t;
    for (POINT q : poly) l = std::min<int>(l, q.x), t = std::min<int>(t, q.y), r = std::max<int>(r, q.x), bt = std::max<int>(bt, q.y);
    l = std::max<int>(l, rc_.left), t = std::max<int>(t, rc_.top);
    r = std::min<int>(r + 1, rc_.right), bt = std::min<int>(bt + 1, rc_.bottom);
    double det = double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y);
    if (l >= r || t >= bt || det == 0) return;
    const int w = r - l, h = bt - t;
    std::vector<uint32_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double qx = l + x + 0.5 - a.x, qy = t + y + 0.5 - a.y;
        double wb = (qx * (c.y - a.y) - double(c.x - a.x) * qy) / det, wc = (double(b.x - a.x) * qy - qx * (b.y - a.y)) / det;
        double wa = 1 - wb - wc;
        uint32_t v = 0;
        for (int k = 0; k < 3; ++k) v |= uint32_t(std::clamp(wa * ca[k] + wb * cb[k] + wc * cc[k], 0.0, 255.0) + 0.5) << (16 - 8 * k);
        px[size_t(y) * w + x] = v;
      }
    std::vector<POINT> dev(poly);
    for (POINT& q : dev) q.x += devOff_.x, q.y += devOff_.y;
    HRGN shape = CreatePolygonRgn(dev.data(), int(dev.size()), WINDING);
    int level = SaveDC(dc_);
    ExtSelectClipRgn(dc_, shape, RGN_AND);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    StretchDIBits(dc_, l, t, w, h, 0, 0, w, h, px.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    RestoreDC(dc_, level);
    DeleteObject(shape);
  }
  // A record's bitmap selected into a memory DC, for the blits the drawing
  // layer does from a DC.
  struct SourceDc {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    explicit SourceDc(const CheckedDib& dib) {
      void* bits = nullptr;
      bmp = CreateDIBSection(nullptr, dib.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
      if (!bmp || !bits) return;
      size_t stride = ((size_t(dib.width) * dib.Info()->bmiHeader.biBitCount + 31) / 32) * 4;
      memcpy(bits, dib.bits, stride * size_t(dib.height));
      dc = CreateCompatibleDC(nullptr);
      old = SelectObject(dc, bmp);
    }
    ~SourceDc() {
      if (dc) SelectObject(dc, old), DeleteDC(dc);
      if (bmp) DeleteObject(bmp);
    }
  };
  // A 1-bit mask bitmap from a record's one (bit 1: drawn), or null.
  static HBITMAP MaskBitmap(const CheckedDib& m) {
    if (m.Info()->bmiHeader.biBitCount != 1) return nullptr;
    const size_t from = ((size_t(m.width) + 31) / 32) * 4, to = ((size_t(m.width) + 15) / 16) * 2;
    const bool topDown = m.Info()->bmiHeader.biHeight < 0;
    std::vector<uint8_t> rows(to * size_t(m.height));
    for (int y = 0; y < m.height; ++y)
      memcpy(&rows[to * size_t(y)], m.bits + from * size_t(topDown ? y : m.height - 1 - y), to);
    return CreateBitmap(m.width, m.height, 1, 1, rows.data());
  }
  // A blit whose every output pixel costs work: only when its box is no
  // larger than the picture allows and touches the output.
  bool Blittable(const RECT& box) const {
    return box.right - box.left <= MaxExtent() && box.bottom - box.top <= MaxExtent() && box.right > rc_.left &&
           box.left < rc_.right && box.bottom > rc_.top && box.top < rc_.bottom;
  }
  void Pattern(const RECT& dst, uint32_t rop) {
    PatBlt(dc_, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, rop);
  }

  // ---- paths -------------------------------------------------------------

  void BeginPathHere() {
    figures_.clear();
    inPath_ = true;
  }
  void EndPathHere() { inPath_ = false; }
  void CloseFigure() {
    if (!figures_.empty()) figures_.back().closed = true;
  }
  // mode: 1 fill, 2 stroke, 3 both.
  void DrawPath(int mode) {
    inPath_ = false;
    if (mode & 1) {
      std::vector<std::vector<POINT>> polys;
      for (const auto& f : figures_) polys.push_back(f.pts);
      HGDIOBJ pen = SelectObject(dc_, GetStockObject(NULL_PEN));
      PolyPoly(polys, true);
      SelectObject(dc_, pen);
    }
    if (mode & 2) {
      for (auto f : figures_) {
        if (f.closed && f.pts.size() > 1) f.pts.push_back(f.pts.front());
        if (f.pts.size() > 1) Polyline(dc_, f.pts.data(), int(f.pts.size()));
      }
    }
    figures_.clear();
  }
  void ClipPath(int mode) {
    inPath_ = false;
    std::vector<POINT> all;
    std::vector<INT> counts;
    for (const auto& f : figures_) {
      if (f.pts.size() < 3) continue;
      for (POINT p : f.pts) all.push_back(POINT{p.x + devOff_.x, p.y + devOff_.y});
      counts.push_back(INT(f.pts.size()));
    }
    figures_.clear();
    HRGN r = counts.empty() ? CreateRectRgn(0, 0, 0, 0)
                            : CreatePolyPolygonRgn(all.data(), counts.data(), int(counts.size()),
                                                   GetPolyFillMode(dc_));
    Clip(r, mode);
    DeleteObject(r);
  }

  // ---- regions and clipping ----------------------------------------------

  // Output rectangles of an RGNDATA (header and rectangles); false when the
  // data is not whole. device: the rectangles are in device units.
  bool RegionRects(const uint8_t* p, uint32_t cb, bool device, std::vector<RECT>& out) {
    if (cb < 32 || R32(p) != 32) return false;
    uint32_t count = R32(p + 8);
    if (count > (cb - 32) / 16) return false;
    for (uint32_t i = 0; i < count; i++) {
      const uint8_t* q = p + 32 + 16 * i;
      double l = S32(q), t = S32(q + 4), r = S32(q + 8), b = S32(q + 12);
      out.push_back(device ? DevBox(l, t, r, b) : OutBox(l, t, r, b));
    }
    return true;
  }
  // Device-unit boxes: subclasses with a device space of their own map them.
  virtual RECT DevBox(double l, double t, double r, double b) const { return OutBox(l, t, r, b); }
  HRGN MakeRegion(const std::vector<RECT>& rects, POINT off) {
    HRGN all = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : rects) {
      HRGN one = CreateRectRgn(r.left + off.x, r.top + off.y, r.right + off.x, r.bottom + off.y);
      CombineRgn(all, all, one, RGN_OR);
      DeleteObject(one);
    }
    return all;
  }
  // A clip region in device units combined with the clip; what is copied
  // stays within the output rectangle and the caller's own clip.
  void Clip(HRGN r, int mode) {
    if (mode < RGN_AND || mode > RGN_COPY) return;
    if (mode == RGN_COPY) {
      SelectClipRgn(dc_, base_);
      if (!base_) IntersectClipRect(dc_, rc_.left, rc_.top, rc_.right, rc_.bottom);
      if (r) ExtSelectClipRgn(dc_, r, RGN_AND);
      return;
    }
    if (r) ExtSelectClipRgn(dc_, r, mode);
    if (base_) ExtSelectClipRgn(dc_, base_, RGN_AND);
    else IntersectClipRect(dc_, rc_.left, rc_.top, rc_.right, rc_.bottom);
  }
  void ClipBox(double l, double t, double r, double b, bool exclude) {
    if (Axial()) {
      RECT o = OutBox(l, t, r, b);
      exclude ? ExcludeClipRect(dc_, o.left, o.top, o.right, o.bottom)
              : IntersectClipRect(dc_, o.left, o.top, o.right, o.bottom);
      return;
    }
    POINT pts[4] = {Out(l, t), Out(r, t), Out(r, b), Out(l, b)};
    for (POINT& p : pts) p.x += devOff_.x, p.y += devOff_.y;
    HRGN rg = CreatePolygonRgn(pts, 4, ALTERNATE);
    Clip(rg, exclude ? RGN_DIFF : RGN_AND);
    DeleteObject(rg);
  }

  struct Figure {
    std::vector<POINT> pts;
    bool closed = false;
  };

  HDC dc_;
  RECT rc_;
  FaultLog log_;
  int saved_ = 0;
  POINT devOff_{0, 0};
  HRGN base_ = nullptr;
  POINT cur_{0, 0};
  bool inPath_ = false;
  bool clockwise_ = false;
  std::vector<Figure> figures_;
  std::vector<Obj> objects_;
  HGDIOBJ oldPen_ = nullptr, oldBrush_ = nullptr, oldFont_ = nullptr;
};

// ---- enhanced metafiles ----------------------------------------------------

struct XformState {
  int mapMode = 1;  // MM_TEXT
  POINT winOrg{0, 0}, vpOrg{0, 0};
  SIZE winExt{1, 1}, vpExt{1, 1};
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;  // world transform
};

class EmfPlayer : public Canvas {
 public:
  EmfPlayer(HDC dc, const uint8_t* d, size_t n, const RECT& rc) : Canvas(dc, rc, "enhanced metafile"), d_(d), n_(n) {}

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
    Begin();
    size_t pos = 0;
    while (pos + 8 <= n_) {
      uint32_t type = R32(d_ + pos), size = R32(d_ + pos + 4);
      if (size < 8 || size % 4 != 0 || size > n_ - pos) {
        log_("record %u at %zu claims %u bytes, %zu left: the rest dropped", type, pos, size, n_ - pos);
        break;
      }
      if (type == 14) break;  // EMR_EOF
      if (!Record(type, d_ + pos, size)) log_("record %u at %zu (%u bytes) malformed, dropped", type, pos, size);
      pos += size;
    }
    End();
    return true;
  }

 private:
  // Page space (after the world transform) to reference pixels.
  double PageX(double x) const {
    const XformState& s = st_;
    switch (s.mapMode) {
      case 1: return x - s.winOrg.x + s.vpOrg.x;
      case 7:
      case 8: return (x - s.winOrg.x) * (s.winExt.cx ? double(s.vpExt.cx) / s.winExt.cx : 1.0) + s.vpOrg.x;
      default: return (x - s.winOrg.x) * UnitMm() * pxPerMmX_ + s.vpOrg.x;
    }
  }
  double PageY(double y) const {
    const XformState& s = st_;
    switch (s.mapMode) {
      case 1: return y - s.winOrg.y + s.vpOrg.y;
      case 7:
      case 8: return (y - s.winOrg.y) * (s.winExt.cy ? double(s.vpExt.cy) / s.winExt.cy : 1.0) + s.vpOrg.y;
      default: return -(y - s.winOrg.y) * UnitMm() * pxPerMmY_ + s.vpOrg.y;  // y grows upwards
    }
  }
  double UnitMm() const {
    switch (st_.mapMode) {
      case 2: return 0.1;          // MM_LOMETRIC
      case 3: return 0.01;         // MM_HIMETRIC
      case 4: return 0.254;        // MM_LOENGLISH
      case 5: return 0.0254;       // MM_HIENGLISH
      case 6: return 25.4 / 1440;  // MM_TWIPS
      default: return 1.0 / pxPerMmX_;
    }
  }
  void Map(double x, double y, double* ox, double* oy) const override {
    double wx = x * st_.m11 + y * st_.m21 + st_.dx, wy = x * st_.m12 + y * st_.m22 + st_.dy;
    *ox = rc_.left + (PageX(wx) - frameL_) * sx_;
    *oy = rc_.top + (PageY(wy) - frameT_) * sy_;
  }
  RECT DevBox(double l, double t, double r, double b) const override {
    int x0 = Clamp(rc_.left + (l - frameL_) * sx_), y0 = Clamp(rc_.top + (t - frameT_) * sy_);
    int x1 = Clamp(rc_.left + (r - frameL_) * sx_), y1 = Clamp(rc_.top + (b - frameT_) * sy_);
    return RECT{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
  }

  Obj* Slot(uint32_t index) {
    if (index == 0 || index > 4096) return nullptr;
    if (objects_.size() <= index) objects_.resize(index + 1);
    Free(&objects_[index]);
    return &objects_[index];
  }
  void Select(uint32_t index) {
    if (index & 0x80000000u) {
      int stock = int(index & 0x7FFFFFFF);
      if (stock >= 0 && stock <= 19)
        if (HGDIOBJ h = GetStockObject(stock)) SelectObject(dc_, h);
      return;
    }
    SelectObj(At(index));
  }

  std::vector<POINT> Points16(const uint8_t* p, uint32_t size, uint32_t at, uint32_t count) {
    std::vector<POINT> pts;
    if (at > size || count > (size - at) / 4) return pts;
    for (uint32_t i = 0; i < count; i++) pts.push_back(Out(S16(p + at + 4 * i), S16(p + at + 4 * i + 2)));
    return pts;
  }
  std::vector<POINT> Points32(const uint8_t* p, uint32_t size, uint32_t at, uint32_t count) {
    std::vector<POINT> pts;
    if (at > size || count > (size - at) / 8) return pts;
    for (uint32_t i = 0; i < count; i++) pts.push_back(Out(S32(p + at + 8 * i), S32(p + at + 8 * i + 4)));
    return pts;
  }
  // The bitmap a record carries at (offBmi, cbBmi) and (offBits, cbBits).
  static bool RecordDib(const uint8_t* p, uint32_t size, uint32_t at, CheckedDib& dib) {
    uint32_t offBmi = R32(p + at), cbBmi = R32(p + at + 4), offBits = R32(p + at + 8), cbBits = R32(p + at + 12);
    if (offBmi > size || cbBmi > size - offBmi || offBits > size || cbBits > size - offBits) return false;
    return dib.Read(p + offBmi, cbBmi, p + offBits, cbBits);
  }
  void Combine(const uint8_t* x, int mode) {
    double a11 = F32(x), a12 = F32(x + 4), a21 = F32(x + 8), a22 = F32(x + 12), adx = F32(x + 16), ady = F32(x + 20);
    for (double v : {a11, a12, a21, a22, adx, ady})
      if (!std::isfinite(v) || std::fabs(v) > 1e7) return;
    XformState& s = st_;
    if (mode == 1) {  // MWT_IDENTITY
      s.m11 = s.m22 = 1, s.m12 = s.m21 = s.dx = s.dy = 0;
    } else if (mode == 2) {  // MWT_LEFTMULTIPLY: the new one first
      double b11 = a11 * s.m11 + a12 * s.m21, b12 = a11 * s.m12 + a12 * s.m22;
      double b21 = a21 * s.m11 + a22 * s.m21, b22 = a21 * s.m12 + a22 * s.m22;
      double bdx = adx * s.m11 + ady * s.m21 + s.dx, bdy = adx * s.m12 + ady * s.m22 + s.dy;
      s.m11 = b11, s.m12 = b12, s.m21 = b21, s.m22 = b22, s.dx = bdx, s.dy = bdy;
    } else if (mode == 3) {  // MWT_RIGHTMULTIPLY: the old one first
      double b11 = s.m11 * a11 + s.m12 * a21, b12 = s.m11 * a12 + s.m12 * a22;
      double b21 = s.m21 * a11 + s.m22 * a21, b22 = s.m21 * a12 + s.m22 * a22;
      double bdx = s.dx * a11 + s.dy * a21 + adx, bdy = s.dx * a12 + s.dy * a22 + ady;
      s.m11 = b11, s.m12 = b12, s.m21 = b21, s.m22 = b22, s.dx = bdx, s.dy = bdy;
    } else if (mode == 4) {  // set
      s.m11 = a11, s.m12 = a12, s.m21 = a21, s.m22 = a22, s.dx = adx, s.dy = ady;
    }
  }
  bool PolyPolyRecord(const uint8_t* p, uint32_t size, bool wide, bool closed) {
    if (size < 32) return false;
    uint32_t polys = R32(p + 24), total = R32(p + 28);
    if (polys == 0 || polys > (size - 32) / 4) return false;
    uint32_t at = 32 + 4 * polys;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < polys; i++) sum += R32(p + 32 + 4 * i);
    if (sum != total) return false;
    auto pts = wide ? Points32(p, size, at, total) : Points16(p, size, at, total);
    if (pts.size() != total) return false;
    std::vector<std::vector<POINT>> list;
    size_t k = 0;
    for (uint32_t i = 0; i < polys; i++) {
      uint32_t c = R32(p + 32 + 4 * i);
      list.emplace_back(pts.begin() + k, pts.begin() + k + c);
      k += c;
    }
    PolyPoly(list, closed);
    return true;
  }

  // false when the record is malformed (it is then dropped).
  bool Record(uint32_t type, const uint8_t* p, uint32_t size) {
    auto need = [&](uint32_t n) { return size >= n; };
    switch (type) {
      case 2:    // EMR_POLYBEZIER
      case 3:    // EMR_POLYGON
      case 4:    // EMR_POLYLINE
      case 5:    // EMR_POLYBEZIERTO
      case 6:    // EMR_POLYLINETO
      case 85:   // the same five with 16-bit points
      case 86:
      case 87:
      case 88:
      case 89: {
        if (!need(28)) return false;
        bool wide = type < 80;
        uint32_t kind = wide ? type : type - 83;
        auto pts = wide ? Points32(p, size, 28, R32(p + 24)) : Points16(p, size, 28, R32(p + 24));
        if (pts.size() != R32(p + 24)) return false;
        switch (kind) {
          case 2: Bezier(pts); break;
          case 3: Poly(pts, true); break;
          case 4: Poly(pts, false); break;
          case 5: BezierTo(pts); break;
          case 6: PolyTo(pts); break;
        }
        return true;
      }
      case 7: return PolyPolyRecord(p, size, true, false);    // EMR_POLYPOLYLINE
      case 8: return PolyPolyRecord(p, size, true, true);     // EMR_POLYPOLYGON
      case 90: return PolyPolyRecord(p, size, false, false);  // EMR_POLYPOLYLINE16
      case 91: return PolyPolyRecord(p, size, false, true);   // EMR_POLYPOLYGON16
      case 9:  // EMR_SETWINDOWEXTEX
        if (!need(16)) return false;
        st_.winExt = SIZE{S32(p + 8), S32(p + 12)};
        return true;
      case 10:  // EMR_SETWINDOWORGEX
        if (!need(16)) return false;
        st_.winOrg = POINT{S32(p + 8), S32(p + 12)};
        return true;
      case 11:  // EMR_SETVIEWPORTEXTEX
        if (!need(16)) return false;
        st_.vpExt = SIZE{S32(p + 8), S32(p + 12)};
        return true;
      case 12:  // EMR_SETVIEWPORTORGEX
        if (!need(16)) return false;
        st_.vpOrg = POINT{S32(p + 8), S32(p + 12)};
        return true;
      case 31:    // EMR_SCALEVIEWPORTEXTEX
      case 32: {  // EMR_SCALEWINDOWEXTEX
        if (!need(24)) return false;
        int32_t xn = S32(p + 8), xd = S32(p + 12), yn = S32(p + 16), yd = S32(p + 20);
        if (xd == 0 || yd == 0) return false;
        SIZE& e = type == 31 ? st_.vpExt : st_.winExt;
        e.cx = LONG(std::clamp<int64_t>(int64_t(e.cx) * xn / xd, INT32_MIN, INT32_MAX));
        e.cy = LONG(std::clamp<int64_t>(int64_t(e.cy) * yn / yd, INT32_MIN, INT32_MAX));
        return true;
      }
      case 17:  // EMR_SETMAPMODE
        if (!need(12)) return false;
        if (R32(p + 8) >= 1 && R32(p + 8) <= 8) st_.mapMode = int(R32(p + 8));
        return true;
      case 35:  // EMR_SETWORLDTRANSFORM
        if (!need(32)) return false;
        Combine(p + 8, 4);
        return true;
      case 36:  // EMR_MODIFYWORLDTRANSFORM
        if (!need(36)) return false;
        Combine(p + 8, int(R32(p + 32)));
        return true;
      case 18:  // EMR_SETBKMODE
        if (!need(12)) return false;
        SetBkMode(dc_, int(R32(p + 8)));
        return true;
      case 19:  // EMR_SETPOLYFILLMODE
        if (!need(12)) return false;
        if (R32(p + 8) == ALTERNATE || R32(p + 8) == WINDING) SetPolyFillMode(dc_, int(R32(p + 8)));
        return true;
      case 20:  // EMR_SETROP2
        if (!need(12)) return false;
        if (R32(p + 8) >= 1 && R32(p + 8) <= 16) SetROP2(dc_, int(R32(p + 8)));
        return true;
      case 22:  // EMR_SETTEXTALIGN
        if (!need(12)) return false;
        SetTextAlign(dc_, R32(p + 8) & ~UINT(TA_UPDATECP));
        return true;
      case 24:  // EMR_SETTEXTCOLOR
        if (!need(12)) return false;
        SetTextColor(dc_, R32(p + 8) & 0xFFFFFF);
        return true;
      case 25:  // EMR_SETBKCOLOR
        if (!need(12)) return false;
        SetBkColor(dc_, R32(p + 8) & 0xFFFFFF);
        return true;
      case 57:  // EMR_SETARCDIRECTION
        if (!need(12)) return false;
        clockwise_ = R32(p + 8) == 2;
        return true;
      case 27:  // EMR_MOVETOEX
        if (!need(16)) return false;
        MoveTo(S32(p + 8), S32(p + 12));
        return true;
      case 54:  // EMR_LINETO
        if (!need(16)) return false;
        LineTo(S32(p + 8), S32(p + 12));
        return true;
      case 15:  // EMR_SETPIXELV
        if (!need(20)) return false;
        Pixel(S32(p + 8), S32(p + 12), R32(p + 16));
        return true;
      case 29:  // EMR_EXCLUDECLIPRECT
      case 30:  // EMR_INTERSECTCLIPRECT
        if (!need(24)) return false;
        ClipBox(S32(p + 8), S32(p + 12), S32(p + 16), S32(p + 20), type == 29);
        return true;
      case 26:  // EMR_OFFSETCLIPRGN: in logical units
        if (!need(16)) return false;
        OffsetClipRgn(dc_, OutLen(S32(p + 8)) * (S32(p + 8) < 0 ? -1 : 1),
                      OutLenY(S32(p + 12)) * (S32(p + 12) < 0 ? -1 : 1));
        return true;
      case 75: {  // EMR_EXTSELECTCLIPRGN: size, mode, region in device units
        if (!need(16)) return false;
        uint32_t cb = R32(p + 8), mode = R32(p + 12);
        if (cb > size - 16) return false;
        if (cb == 0) {
          if (mode == RGN_COPY) Clip(nullptr, RGN_COPY);
          return true;
        }
        std::vector<RECT> rects;
        if (!RegionRects(p + 16, cb, true, rects)) return false;
        HRGN r = MakeRegion(rects, devOff_);
        Clip(r, int(mode));
        DeleteObject(r);
        return true;
      }
      case 71:    // EMR_FILLRGN: bounds, size, brush, region
      case 72:    // EMR_FRAMERGN: bounds, size, brush, width, height, region
      case 73:    // EMR_INVERTRGN: bounds, size, region
      case 74: {  // EMR_PAINTRGN
        uint32_t at = type == 71 ? 32 : type == 72 ? 40 : 28;
        if (!need(at)) return false;
        uint32_t cb = R32(p + 24);
        if (cb > size - at) return false;
        std::vector<RECT> rects;
        if (!RegionRects(p + at, cb, false, rects)) return false;
        HRGN r = MakeRegion(rects, POINT{0, 0});
        HBRUSH brush = nullptr;
        if (type == 71 || type == 72) {
          uint32_t ih = R32(p + 28);
          if (ih & 0x80000000u) brush = (HBRUSH)GetStockObject(int(ih & 0x7FFFFFFF) <= 19 ? int(ih & 0x7FFFFFFF) : 0);
          else if (Obj* o = At(ih); o && o->kind == 2) brush = (HBRUSH)o->h;
        }
        if (type == 71 && brush) FillRgn(dc_, r, brush);
        else if (type == 72 && brush) FrameRgn(dc_, r, brush, std::max(1, OutLen(S32(p + 32))), std::max(1, OutLenY(S32(p + 36))));
        else if (type == 73) InvertRgn(dc_, r);
        else if (type == 74) PaintRgn(dc_, r);
        DeleteObject(r);
        return true;
      }
      case 33:  // EMR_SAVEDC
        if (saved_.size() < 256) saved_.push_back(SavedState{st_, SaveDC(dc_)});
        return true;
      case 34: {  // EMR_RESTOREDC: relative (-1 the last)
        if (!need(12)) return false;
        int32_t rel = S32(p + 8);
        if (rel >= 0 || size_t(-int64_t(rel)) > saved_.size()) return true;
        SavedState s = saved_[saved_.size() - size_t(-int64_t(rel))];
        saved_.resize(saved_.size() - size_t(-int64_t(rel)));
        st_ = s.st;
        RestoreDC(dc_, s.dcLevel);
        return true;
      }
      case 37:  // EMR_SELECTOBJECT
        if (!need(12)) return false;
        Select(R32(p + 8));
        return true;
      case 40:  // EMR_DELETEOBJECT
        if (!need(12)) return false;
        Free(At(R32(p + 8)));
        return true;
      case 38: {  // EMR_CREATEPEN: index, style, width (x, y), colour
        if (!need(28)) return false;
        Obj* o = Slot(R32(p + 8));
        if (!o) return false;
        SetPen(o, int(R32(p + 12) & 0xF), S32(p + 16), R32(p + 24));
        return true;
      }
      case 95: {  // EMR_EXTCREATEPEN: index, bitmap, style, width, brush style, colour, hatch
        if (!need(52)) return false;
        Obj* o = Slot(R32(p + 8));
        if (!o) return false;
        uint32_t style = R32(p + 28);
        int s = int(style & PS_STYLE_MASK);
        if (s > PS_INSIDEFRAME) s = PS_SOLID;
        if (R32(p + 36) == BS_NULL) s = PS_NULL;
        // Geometric pens carry their width in logical units, cosmetic ones are thin.
        SetPen(o, s, (style & PS_TYPE_MASK) == PS_GEOMETRIC ? S32(p + 32) : 0, R32(p + 40));
        return true;
      }
      case 39: {  // EMR_CREATEBRUSHINDIRECT: index, style, colour, hatch
        if (!need(24)) return false;
        Obj* o = Slot(R32(p + 8));
        if (!o) return false;
        SetBrush(o, R32(p + 12), R32(p + 16), R32(p + 20));
        return true;
      }
      case 93:    // EMR_CREATEMONOBRUSH
      case 94: {  // EMR_CREATEDIBPATTERNBRUSHPT: index, usage, bitmap
        if (!need(32)) return false;
        Obj* o = Slot(R32(p + 8));
        CheckedDib dib;
        if (!o || !RecordDib(p, size, 16, dib)) return false;
        return SetDibBrush(o, dib);
      }
      case 82: {  // EMR_EXTCREATEFONTINDIRECTW: index, LOGFONTW (92 bytes)
        if (!need(12 + 92)) return false;
        Obj* o = Slot(R32(p + 8));
        if (!o) return false;
        const uint8_t* lf = p + 12;
        LOGFONT f{};
        f.lfHeight = std::clamp(S32(lf), -100000, 100000);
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
        SetFont(o, f);
        return true;
      }
      case 42:  // EMR_ELLIPSE
      case 43:  // EMR_RECTANGLE
        if (!need(24)) return false;
        type == 42 ? Oval(S32(p + 8), S32(p + 12), S32(p + 16), S32(p + 20))
                   : Rect(S32(p + 8), S32(p + 12), S32(p + 16), S32(p + 20));
        return true;
      case 44:  // EMR_ROUNDRECT
        if (!need(32)) return false;
        Rounded(S32(p + 8), S32(p + 12), S32(p + 16), S32(p + 20), S32(p + 24), S32(p + 28));
        return true;
      case 45:  // EMR_ARC
      case 46:  // EMR_CHORD
      case 47:  // EMR_PIE
      case 55:  // EMR_ARCTO
        if (!need(40)) return false;
        ArcKind(type == 45 ? 0 : type == 46 ? 1 : type == 47 ? 2 : 3, S32(p + 8), S32(p + 12), S32(p + 16),
                S32(p + 20), S32(p + 24), S32(p + 28), S32(p + 32), S32(p + 36));
        return true;
      case 59: BeginPathHere(); return true;  // EMR_BEGINPATH
      case 60: EndPathHere(); return true;    // EMR_ENDPATH
      case 61: CloseFigure(); return true;    // EMR_CLOSEFIGURE
      case 62: DrawPath(1); return true;      // EMR_FILLPATH
      case 63: DrawPath(3); return true;      // EMR_STROKEANDFILLPATH
      case 64: DrawPath(2); return true;      // EMR_STROKEPATH
      case 65:                                // EMR_FLATTENPATH: paths are flat already
      case 66: return true;                   // EMR_WIDENPATH: stroked at the pen's width instead
      case 67:                                // EMR_SELECTCLIPPATH
        if (!need(12)) return false;
        ClipPath(int(R32(p + 8)));
        return true;
      case 68:  // EMR_ABORTPATH
        inPath_ = false;
        figures_.clear();
        return true;
      case 83:    // EMR_EXTTEXTOUTA
      case 84: {  // EMR_EXTTEXTOUTW
        if (!need(76)) return false;
        int32_t x = S32(p + 36), y = S32(p + 40);
        uint32_t chars = R32(p + 44), off = R32(p + 48), options = R32(p + 52), offDx = R32(p + 72);
        uint32_t unit = type == 84 ? 2 : 1;
        if (off > size || chars > (size - off) / unit) return false;
        std::u16string text;
        if (type == 84) {
          for (uint32_t i = 0; i < chars; i++) text += char16_t(p[off + 2 * i] | p[off + 2 * i + 1] << 8);
        } else if (chars) {
          int wn = MultiByteToWideChar(CP_ACP, 0, (LPCSTR)(p + off), int(chars), nullptr, 0);
          if (wn > 0) {
            text.resize(size_t(wn));
            MultiByteToWideChar(CP_ACP, 0, (LPCSTR)(p + off), int(chars), (LPWSTR)text.data(), wn);
          }
        }
        std::vector<INT> dx;
        if (offDx && offDx <= size && chars <= (size - offDx) / 4)
          for (uint32_t i = 0; i < chars; i++) dx.push_back(S32(p + offDx + 4 * i));
        Text(x, y, text, options, dx.empty() ? nullptr : &dx);
        return true;
      }
      case 76:    // EMR_BITBLT
      case 77: {  // EMR_STRETCHBLT
        uint32_t whole = type == 76 ? 100 : 108;
        if (!need(whole)) return false;
        int32_t xd = S32(p + 24), yd = S32(p + 28), cxd = S32(p + 32), cyd = S32(p + 36);
        uint32_t rop = R32(p + 40);
        int32_t xs = S32(p + 44), ys = S32(p + 48);
        RECT dst = OutBox(xd, yd, int64_t(xd) + cxd, int64_t(yd) + cyd);
        if (R32(p + 88) == 0) {  // no source: the brush under the raster operation
          Pattern(dst, rop);
          return true;
        }
        CheckedDib dib;
        if (!RecordDib(p, size, 84, dib)) return false;
        int32_t cxs = type == 77 ? S32(p + 100) : cxd, cys = type == 77 ? S32(p + 104) : cyd;
        Dib(dst, xs, ys, cxs, cys, dib, rop);
        return true;
      }
      case 56:    // EMR_POLYDRAW: count, points, then a type byte per point
      case 92: {  // EMR_POLYDRAW16
        if (!need(28)) return false;
        const uint32_t count = R32(p + 24), unit = type == 56 ? 8 : 4;
        if (count > (size - 28) / (unit + 1)) return false;
        auto pts = type == 56 ? Points32(p, size, 28, count) : Points16(p, size, 28, count);
        if (pts.size() != count) return false;
        const uint8_t* kinds = p + 28 + unit * count;
        POINT start = cur_;
        for (uint32_t i = 0; i < count; ++i) {
          const uint8_t k = kinds[i] & ~kPtClose;
          uint32_t last = i;
          if (k == kPtMove) {
            MoveOut(pts[i]);
            start = pts[i];
          } else if (k == kPtLine) {
            PolyTo({pts[i]});
          } else if (k == kPtBezier && i + 2 < count) {
            BezierTo({pts[i], pts[i + 1], pts[i + 2]});
            last = i += 2;
          } else {
            return false;
          }
          if (kinds[last] & kPtClose && k != kPtMove) {
            PolyTo({start});
            if (inPath_) CloseFigure();
          }
        }
        return true;
      }
      case 108: {  // EMR_SMALLTEXTOUT: x, y, count, options, mode, scales, [bounds], text
        if (!need(36)) return false;
        int32_t x = S32(p + 8), y = S32(p + 12);
        uint32_t chars = R32(p + 16), options = R32(p + 20);
        uint32_t off = options & 0x100 ? 36 : 52;  // ETO_NO_RECT: no bounds
        uint32_t unit = options & 0x200 ? 1 : 2;   // ETO_SMALL_CHARS: 8-bit characters
        if (off > size || chars > (size - off) / unit) return false;
        std::u16string text;
        for (uint32_t i = 0; i < chars; i++)
          text += unit == 1 ? char16_t(p[off + i]) : char16_t(p[off + 2 * i] | p[off + 2 * i + 1] << 8);
        Text(x, y, text, options, nullptr);
        return true;
      }
      case 118: {  // EMR_GRADIENTFILL: bounds, vertices, shapes, mode, vertices (x, y, r, g, b, a), shapes
        if (!need(36)) return false;
        const uint32_t nv = R32(p + 24), ns = R32(p + 28), mode = R32(p + 32);
        if (mode > 2 || nv > (size - 36) / 16) return false;
        const uint32_t each = mode == 2 ? 12 : 8, at = 36 + 16 * nv;
        if (ns > (size - at) / each) return false;
        auto colour = [&](uint32_t v, double* c) {
          for (int k = 0; k < 3; ++k) c[k] = U16(p + 36 + 16 * v + 8 + 2 * k) >> 8;
        };
        auto vx = [&](uint32_t v) { return S32(p + 36 + 16 * v); };
        auto vy = [&](uint32_t v) { return S32(p + 36 + 16 * v + 4); };
        for (uint32_t i = 0; i < std::min<uint32_t>(ns, 4096); ++i) {
          const uint8_t* q = p + at + each * i;
          uint32_t a = R32(q), b = R32(q + 4), c = mode == 2 ? R32(q + 8) : 0;
          if (a >= nv || b >= nv || c >= nv) return false;
          double ca[3], cb[3], cc[3];
          colour(a, ca);
          colour(b, cb);
          if (mode == 2) {
            colour(c, cc);
            POINT t[3] = {Out(vx(a), vy(a)), Out(vx(b), vy(b)), Out(vx(c), vy(c))};
            Shade({t[0], t[1], t[2]}, t[0], t[1], t[2], ca, cb, cc);
            continue;
          }
          // A rectangle from corner a to corner b; the colour runs across
          // it (mode 0) or down it (mode 1).
          double x0 = vx(a), y0 = vy(a), x1 = vx(b), y1 = vy(b);
          POINT o = Out(x0, y0), ox = Out(x1, y0), oy = Out(x0, y1);
          std::vector<POINT> box = {o, ox, Out(x1, y1), oy};
          if (mode == 0)
            Shade(box, o, ox, oy, ca, cb, ca);
          else
            Shade(box, o, ox, oy, ca, ca, cb);
        }
        if (ns > 4096) log_("gradient of %u shapes: the first 4096 drawn", ns);
        return true;
      }
      case 114:    // EMR_ALPHABLEND: as EMR_STRETCHBLT, the blend function in the raster operation's place
      case 116: {  // EMR_TRANSPARENTBLT: the transparent colour there
        if (!need(108)) return false;
        int32_t xd = S32(p + 24), yd = S32(p + 28), cxd = S32(p + 32), cyd = S32(p + 36);
        uint32_t how = R32(p + 40);
        int32_t xs = S32(p + 44), ys = S32(p + 48), cxs = S32(p + 100), cys = S32(p + 104);
        CheckedDib dib;
        if (!RecordDib(p, size, 84, dib)) return false;
        RECT dst = OutBox(xd, yd, int64_t(xd) + cxd, int64_t(yd) + cyd);
        if (!Blittable(dst) || cxs <= 0 || cys <= 0) return true;
        SourceDc src(dib);
        if (!src.dc) return true;
        if (type == 114) {
          BLENDFUNCTION bf{BYTE(how), BYTE(how >> 8), BYTE(how >> 16), BYTE(how >> 24)};
          AlphaBlend(dc_, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, src.dc, xs, ys, cxs, cys, bf);
        } else {
          TransparentBlt(dc_, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, src.dc, xs, ys, cxs, cys,
                         how & 0xFFFFFF);
        }
        return true;
      }
      case 78: {  // EMR_MASKBLT: as EMR_BITBLT, then the mask's place and bitmap
        if (!need(128)) return false;
        int32_t xd = S32(p + 24), yd = S32(p + 28), cxd = S32(p + 32), cyd = S32(p + 36);
        uint32_t rop = R32(p + 40), fore = rop & 0xFFFFFF, back = rop >> 24;
        int32_t xs = S32(p + 44), ys = S32(p + 48), xm = S32(p + 100), ym = S32(p + 104);
        RECT dst = OutBox(xd, yd, int64_t(xd) + cxd, int64_t(yd) + cyd);
        if (R32(p + 88) == 0) {
          Pattern(dst, fore);
          return true;
        }
        CheckedDib dib, mask;
        if (!RecordDib(p, size, 84, dib)) return false;
        if (R32(p + 116) == 0) {  // no mask: a plain blit
          Dib(dst, xs, ys, cxd, cyd, dib, fore);
          return true;
        }
        if (!RecordDib(p, size, 112, mask)) return false;
        // Where the mask is 0 the background operation (unless it keeps
        // the destination), where it is 1 the source.
        if (back != 0xAA) Dib(dst, xs, ys, cxd, cyd, dib, uint32_t(back) << 16 | (fore & 0xFFFF));
        if (!Blittable(dst)) return true;
        SourceDc src(dib);
        HBITMAP m = MaskBitmap(mask);
        if (src.dc && m) {
          POINT corners[3] = {{dst.left, dst.top}, {dst.right, dst.top}, {dst.left, dst.bottom}};
          PlgBlt(dc_, corners, src.dc, xs, ys, cxd, cyd, m, xm, ym);
        }
        if (m) DeleteObject(m);
        return true;
      }
      case 79: {  // EMR_PLGBLT: three corners, the source box, its bitmap, the mask's place and bitmap
        if (!need(140)) return false;
        POINT corners[3];
        for (int i = 0; i < 3; ++i) corners[i] = Out(S32(p + 24 + 8 * i), S32(p + 28 + 8 * i));
        int32_t xs = S32(p + 48), ys = S32(p + 52), cxs = S32(p + 56), cys = S32(p + 60);
        int32_t xm = S32(p + 112), ym = S32(p + 116);
        CheckedDib dib, mask;
        if (!RecordDib(p, size, 96, dib)) return false;
        bool masked = R32(p + 128) != 0;
        if (masked && !RecordDib(p, size, 124, mask)) return false;
        POINT fourth{corners[1].x + corners[2].x - corners[0].x, corners[1].y + corners[2].y - corners[0].y};
        RECT box{std::min({corners[0].x, corners[1].x, corners[2].x, fourth.x}),
                 std::min({corners[0].y, corners[1].y, corners[2].y, fourth.y}),
                 std::max({corners[0].x, corners[1].x, corners[2].x, fourth.x}),
                 std::max({corners[0].y, corners[1].y, corners[2].y, fourth.y})};
        if (!Blittable(box) || cxs <= 0 || cys <= 0) return true;
        SourceDc src(dib);
        HBITMAP m = masked ? MaskBitmap(mask) : nullptr;
        if (src.dc) PlgBlt(dc_, corners, src.dc, xs, ys, cxs, cys, m, xm, ym);
        if (m) DeleteObject(m);
        return true;
      }
      case 81: {  // EMR_STRETCHDIBITS
        if (!need(80)) return false;
        int32_t xd = S32(p + 24), yd = S32(p + 28), xs = S32(p + 32), ys = S32(p + 36), cxs = S32(p + 40),
                cys = S32(p + 44);
        uint32_t rop = R32(p + 68);
        int32_t cxd = S32(p + 72), cyd = S32(p + 76);
        CheckedDib dib;
        if (!RecordDib(p, size, 48, dib)) return false;
        POINT a = Out(xd, yd), b = Out(int64_t(xd) + cxd, int64_t(yd) + cyd);
        Dib(RECT{a.x, a.y, b.x, b.y}, xs, ys, cxs, cys, dib, rop);
        return true;
      }
      default:
        return true;  // not drawn here
    }
  }

  struct SavedState {
    XformState st;
    int dcLevel;
  };

  const uint8_t* d_;
  size_t n_;
  double pxPerMmX_ = 1, pxPerMmY_ = 1, frameL_ = 0, frameT_ = 0, sx_ = 1, sy_ = 1;
  XformState st_;
  std::vector<SavedState> saved_;
};

// ---- Windows metafiles -----------------------------------------------------

class WmfPlayer : public Canvas {
 public:
  WmfPlayer(HDC dc, const uint8_t* d, size_t n, const RECT& rc) : Canvas(dc, rc, "metafile"), d_(d), n_(n) {}

  bool Play() {
    // The placeable header (22 bytes), then the metafile header (9 words).
    if (n_ < 40 || R32(d_) != 0x9AC6CDD7u) return false;
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) sum ^= U16(d_ + 2 * i);
    if (sum != U16(d_ + 20) || U16(d_ + 14) == 0) return false;
    int l = S16(d_ + 6), t = S16(d_ + 8), r = S16(d_ + 10), b = S16(d_ + 12);
    if (l == r || t == b) return false;
    const uint8_t* h = d_ + 22;
    if ((U16(h) != 1 && U16(h) != 2) || U16(h + 2) != 9) return false;
    st_.winOrg = POINT{std::min(l, r), std::min(t, b)};
    st_.winExt = SIZE{std::abs(r - l), std::abs(b - t)};
    uint32_t slots = std::min<uint32_t>(U16(h + 10), 4096);
    objects_.resize(slots);
    Begin();
    size_t pos = 22 + 18;
    while (pos + 6 <= n_) {
      uint64_t size = uint64_t(R32(d_ + pos)) * 2;
      uint16_t fn = U16(d_ + pos + 4);
      if (size < 6 || size > n_ - pos) {
        log_("record 0x%04x at %zu claims %llu bytes, %zu left: the rest dropped", fn, pos,
             (unsigned long long)size, n_ - pos);
        break;
      }
      if (fn == 0) break;  // META_EOF
      if (!Record(fn, d_ + pos + 6, uint32_t(size - 6)))
        log_("record 0x%04x at %zu (%llu bytes) malformed, dropped", fn, pos, (unsigned long long)size);
      pos += size;
    }
    End();
    return true;
  }

 private:
  struct State {
    POINT winOrg{0, 0};
    SIZE winExt{1, 1};
  };
  void Map(double x, double y, double* ox, double* oy) const override {
    double ex = st_.winExt.cx ? st_.winExt.cx : 1, ey = st_.winExt.cy ? st_.winExt.cy : 1;
    *ox = rc_.left + (x - st_.winOrg.x) * (rc_.right - rc_.left) / ex;
    *oy = rc_.top + (y - st_.winOrg.y) * (rc_.bottom - rc_.top) / ey;
  }
  // The lowest free slot of the object table; -1 when it is full.
  Obj* NewSlot() {
    for (auto& o : objects_)
      if (!o.h && !o.kind) return &o;
    return nullptr;
  }
  // Parameters are 16-bit words: v(i) is the i-th.
  struct Params {
    const uint8_t* p;
    uint32_t n;
    int16_t S(uint32_t i) const { return S16(p + 2 * i); }
    uint16_t U(uint32_t i) const { return U16(p + 2 * i); }
    uint32_t U32At(uint32_t i) const { return R32(p + 2 * i); }
    uint32_t Words() const { return n / 2; }
  };
  // A DIB packed at word i to the record's end.
  static bool PackedDib(const Params& a, uint32_t word, CheckedDib& dib) {
    if (word * 2 > a.n) return false;
    const uint8_t* q = a.p + word * 2;
    uint32_t left = a.n - word * 2;
    if (left < 40) return false;
    uint32_t hs = R32(q);
    int bpp = U16(q + 14);
    uint32_t used = R32(q + 32);
    uint32_t colours = bpp <= 8 ? (used ? used : 1u << std::min(bpp, 8)) : 0;
    uint64_t head = uint64_t(hs) + colours * 4ull;
    if (head > left) return false;
    return dib.Read(q, uint32_t(head), q + head, uint32_t(left - head));
  }
  // An old device bitmap (type, width, height, bytes a row, planes and
  // bits a pixel, rows from the top) at word i, as a DIB: 1 bit a pixel
  // black and white, 24 and 32 as they are; other depths are not drawn.
  static bool Bitmap16(const Params& a, uint32_t word, std::vector<uint8_t>& packed, CheckedDib& dib) {
    if (word * 2 + 10 > a.n) return false;
    const uint8_t* q = a.p + word * 2;
    int w = S16(q + 2), h = S16(q + 4), rowBytes = S16(q + 6), planes = q[8], bpp = q[9];
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || planes != 1) return false;
    if (bpp != 1 && bpp != 24 && bpp != 32) return false;
    if (rowBytes < (w * bpp + 7) / 8 || uint64_t(rowBytes) * h > a.n - word * 2 - 10) return false;
    const int colours = bpp == 1 ? 2 : 0;
    const size_t stride = ((size_t(w) * bpp + 31) / 32) * 4, head = 40 + 4 * colours;
    packed.assign(head + stride * h, 0);
    uint8_t* bi = packed.data();
    auto put32 = [](uint8_t* at, uint32_t v) { memcpy(at, &v, 4); };
    put32(bi, 40);
    put32(bi + 4, uint32_t(w));
    put32(bi + 8, uint32_t(-h));  // rows from the top
    bi[12] = 1, bi[14] = uint8_t(bpp);
    if (bpp == 1) put32(bi + 44, 0xFFFFFF);
    for (int y = 0; y < h; ++y) memcpy(bi + head + stride * y, q + 10 + size_t(rowBytes) * y, std::min<size_t>(stride, size_t(rowBytes)));
    return dib.Read(bi, uint32_t(head), bi + head, uint32_t(stride * h));
  }
  std::vector<POINT> Points(const Params& a, uint32_t word, uint32_t count) {
    std::vector<POINT> pts;
    if (word > a.Words() || count > (a.Words() - word) / 2) return pts;
    for (uint32_t i = 0; i < count; i++) pts.push_back(Out(a.S(word + 2 * i), a.S(word + 2 * i + 1)));
    return pts;
  }
  std::u16string Decode(const uint8_t* s, uint32_t len) {
    // The font's character set picks the code page of the bytes.
    UINT cp = CP_ACP;
    if (HGDIOBJ f = GetCurrentObject(dc_, OBJ_FONT)) {
      LOGFONT lf{};
      if (GetObject(f, sizeof lf, &lf) && lf.lfCharSet == GB2312_CHARSET) cp = 936;
    }
    std::u16string out;
    int wn = MultiByteToWideChar(cp, 0, (LPCSTR)s, int(len), nullptr, 0);
    if (wn <= 0) return out;
    out.resize(size_t(wn));
    MultiByteToWideChar(cp, 0, (LPCSTR)s, int(len), (LPWSTR)out.data(), wn);
    return out;
  }

  bool Record(uint16_t fn, const uint8_t* p, uint32_t n) {
    Params a{p, n};
    auto need = [&](uint32_t words) { return a.Words() >= words; };
    switch (fn) {
      case 0x0201:  // META_SETBKCOLOR
        if (!need(2)) return false;
        SetBkColor(dc_, a.U32At(0) & 0xFFFFFF);
        return true;
      case 0x0209:  // META_SETTEXTCOLOR
        if (!need(2)) return false;
        SetTextColor(dc_, a.U32At(0) & 0xFFFFFF);
        return true;
      case 0x0102:  // META_SETBKMODE
        if (!need(1)) return false;
        SetBkMode(dc_, a.U(0));
        return true;
      case 0x0103:  // META_SETMAPMODE: the window is mapped onto the rectangle whatever the mode
      case 0x0107:  // META_SETSTRETCHBLTMODE
      case 0x020D:  // META_SETVIEWPORTORG: the viewport is the output rectangle
      case 0x020E:  // META_SETVIEWPORTEXT
        return true;
      case 0x0104:  // META_SETROP2
        if (!need(1)) return false;
        if (a.U(0) >= 1 && a.U(0) <= 16) SetROP2(dc_, a.U(0));
        return true;
      case 0x0106:  // META_SETPOLYFILLMODE
        if (!need(1)) return false;
        if (a.U(0) == ALTERNATE || a.U(0) == WINDING) SetPolyFillMode(dc_, a.U(0));
        return true;
      case 0x012E:  // META_SETTEXTALIGN
        if (!need(1)) return false;
        SetTextAlign(dc_, a.U(0) & ~UINT(TA_UPDATECP));
        return true;
      case 0x020B:  // META_SETWINDOWORG: y, x
        if (!need(2)) return false;
        st_.winOrg = POINT{a.S(1), a.S(0)};
        return true;
      case 0x020C:  // META_SETWINDOWEXT: y, x
        if (!need(2)) return false;
        st_.winExt = SIZE{a.S(1), a.S(0)};
        return true;
      case 0x020F:  // META_OFFSETWINDOWORG: y, x
        if (!need(2)) return false;
        st_.winOrg.x += a.S(1);
        st_.winOrg.y += a.S(0);
        return true;
      case 0x0410: {  // META_SCALEWINDOWEXT: yDenom, yNum, xDenom, xNum
        if (!need(4)) return false;
        if (a.S(0) == 0 || a.S(2) == 0) return false;
        st_.winExt.cx = LONG(int64_t(st_.winExt.cx) * a.S(3) / a.S(2));
        st_.winExt.cy = LONG(int64_t(st_.winExt.cy) * a.S(1) / a.S(0));
        return true;
      }
      case 0x0214:  // META_MOVETO: y, x
        if (!need(2)) return false;
        MoveTo(a.S(1), a.S(0));
        return true;
      case 0x0213:  // META_LINETO: y, x
        if (!need(2)) return false;
        LineTo(a.S(1), a.S(0));
        return true;
      case 0x041F:  // META_SETPIXEL: colour, y, x
        if (!need(4)) return false;
        Pixel(a.S(3), a.S(2), a.U32At(0));
        return true;
      case 0x0415:  // META_EXCLUDECLIPRECT: bottom, right, top, left
      case 0x0416:  // META_INTERSECTCLIPRECT
        if (!need(4)) return false;
        ClipBox(a.S(3), a.S(2), a.S(1), a.S(0), fn == 0x0415);
        return true;
      case 0x012C: {  // META_SELECTCLIPREGION: a region object, else the clip back to the picture
        if (!need(1)) return false;
        Obj* o = At(a.U(0));
        if (!o || !o->isRegion) {
          Clip(nullptr, RGN_COPY);
          return true;
        }
        std::vector<RECT> out;
        for (const RECT& r : o->region) out.push_back(OutBox(r.left, r.top, r.right, r.bottom));
        HRGN rgn = MakeRegion(out, devOff_);
        Clip(rgn, RGN_COPY);
        DeleteObject(rgn);
        return true;
      }
      case 0x0418:  // META_ELLIPSE: bottom, right, top, left
      case 0x041B:  // META_RECTANGLE
        if (!need(4)) return false;
        fn == 0x0418 ? Oval(a.S(3), a.S(2), a.S(1), a.S(0)) : Rect(a.S(3), a.S(2), a.S(1), a.S(0));
        return true;
      case 0x061C:  // META_ROUNDRECT: height, width, bottom, right, top, left
        if (!need(6)) return false;
        Rounded(a.S(5), a.S(4), a.S(3), a.S(2), a.S(1), a.S(0));
        return true;
      case 0x0817:  // META_ARC: yEnd, xEnd, yStart, xStart, bottom, right, top, left
      case 0x0830:  // META_CHORD
      case 0x081A:  // META_PIE
        if (!need(8)) return false;
        ArcKind(fn == 0x0817 ? 0 : fn == 0x0830 ? 1 : 2, a.S(7), a.S(6), a.S(5), a.S(4), a.S(3), a.S(2), a.S(1),
                a.S(0));
        return true;
      case 0x0324:    // META_POLYGON: count, points
      case 0x0325: {  // META_POLYLINE
        if (!need(1)) return false;
        auto pts = Points(a, 1, a.U(0));
        if (pts.size() != a.U(0)) return false;
        Poly(pts, fn == 0x0324);
        return true;
      }
      case 0x0538: {  // META_POLYPOLYGON: polygons, counts, points
        if (!need(1)) return false;
        uint32_t polys = a.U(0);
        if (polys == 0 || !need(1 + polys)) return false;
        uint32_t total = 0;
        for (uint32_t i = 0; i < polys; i++) total += a.U(1 + i);
        auto pts = Points(a, 1 + polys, total);
        if (pts.size() != total) return false;
        std::vector<std::vector<POINT>> list;
        size_t k = 0;
        for (uint32_t i = 0; i < polys; i++) {
          list.emplace_back(pts.begin() + k, pts.begin() + k + a.U(1 + i));
          k += a.U(1 + i);
        }
        PolyPoly(list, true);
        return true;
      }
      case 0x0521: {  // META_TEXTOUT: length, bytes (even), y, x
        if (!need(1)) return false;
        uint32_t len = a.U(0), words = (len + 1) / 2;
        if (!need(1 + words + 2)) return false;
        Text(a.S(1 + words + 1), a.S(1 + words), Decode(p + 2, len), 0, nullptr);
        return true;
      }
      case 0x0A32: {  // META_EXTTEXTOUT: y, x, length, options, [rectangle], bytes, [advances]
        if (!need(4)) return false;
        uint32_t len = a.U(2), options = a.U(3), at = 4;
        if (options & (ETO_OPAQUE | ETO_CLIPPED)) at += 4;
        uint32_t words = (len + 1) / 2;
        if (!need(at + words)) return false;
        std::u16string text = Decode(p + 2 * at, len);
        std::vector<INT> dx;
        if (need(at + words + len) && text.size() == len)
          for (uint32_t i = 0; i < len; i++) dx.push_back(a.S(at + words + i));
        Text(a.S(1), a.S(0), text, options, dx.empty() ? nullptr : &dx);
        return true;
      }
      case 0x001E:  // META_SAVEDC
        if (saved_.size() < 256) saved_.push_back(SavedState{st_, SaveDC(dc_)});
        return true;
      case 0x0127: {  // META_RESTOREDC: relative (-1 the last)
        if (!need(1)) return false;
        int rel = a.S(0);
        if (rel >= 0 || size_t(-rel) > saved_.size()) return true;
        SavedState s = saved_[saved_.size() - size_t(-rel)];
        saved_.resize(saved_.size() - size_t(-rel));
        st_ = s.st;
        RestoreDC(dc_, s.dcLevel);
        return true;
      }
      case 0x012D:  // META_SELECTOBJECT
        if (!need(1)) return false;
        SelectObj(At(a.U(0)));
        return true;
      case 0x01F0:  // META_DELETEOBJECT
        if (!need(1)) return false;
        Free(At(a.U(0)));
        return true;
      case 0x02FA: {  // META_CREATEPENINDIRECT: style, width (x, y), colour
        if (!need(5)) return false;
        Obj* o = NewSlot();
        if (!o) return false;
        int style = a.U(0) & 0xF;
        SetPen(o, style > PS_INSIDEFRAME ? PS_SOLID : style, a.S(1), a.U32At(3));
        return true;
      }
      case 0x02FC: {  // META_CREATEBRUSHINDIRECT: style, colour, hatch
        if (!need(4)) return false;
        Obj* o = NewSlot();
        if (!o) return false;
        SetBrush(o, a.U(0), a.U32At(1), a.U(3));
        return true;
      }
      case 0x0142: {  // META_DIBCREATEPATTERNBRUSH: style, usage, packed bitmap
        if (!need(2)) return false;
        Obj* o = NewSlot();
        if (!o) return false;
        CheckedDib dib;
        if (!PackedDib(a, 2, dib) || !SetDibBrush(o, dib)) {
          *o = Obj();
          o->kind = 4;  // the slot is taken all the same
          o->h = (HGDIOBJ)1;
          return false;
        }
        return true;
      }
      case 0x02FB: {  // META_CREATEFONTINDIRECT: LOGFONT with 16-bit sizes, face of 32 bytes
        if (!need(9)) return false;
        Obj* o = NewSlot();
        if (!o) return false;
        LOGFONT f{};
        f.lfHeight = a.S(0);
        f.lfEscapement = a.S(2);
        f.lfOrientation = a.S(3);
        f.lfWeight = a.S(4);
        const uint8_t* b = p + 10;
        f.lfItalic = b[0];
        f.lfUnderline = b[1];
        f.lfStrikeOut = b[2];
        f.lfCharSet = b[3];
        uint32_t faceLen = std::min<uint32_t>(n - 18, 31);
        for (uint32_t i = 0; i < faceLen && p[18 + i]; i++) f.lfFaceName[i] = char(p[18 + i]);
        SetFont(o, f);
        return true;
      }
      case 0x00F7:  // META_CREATEPALETTE
      case 0x01F9:  // META_CREATEPATTERNBRUSH
      case 0x06FF: {  // META_CREATEREGION: its rectangles are kept for a clip; it takes a slot
        Obj* o = NewSlot();
        if (!o) return false;
        o->kind = 4;
        o->h = (HGDIOBJ)1;
        // Header: next, type, count, size, scans, longest scan, bounds
        // (11 words); each scan: count of x values, top, bottom, the x
        // pairs, the count again.
        if (a.Words() < 11) return true;  // an empty region
        o->isRegion = true;
        uint32_t scans = a.U(5), w = 11;
        for (uint32_t i = 0; i < scans && o->region.size() < 16384; ++i) {
          if (w + 3 > a.Words()) return false;
          uint32_t xs = a.U(w);
          int top = a.S(w + 1), bottom = a.S(w + 2);
          if (xs % 2 || w + 4 + xs > a.Words()) return false;
          for (uint32_t k = 0; k < xs; k += 2) o->region.push_back(RECT{a.S(w + 3 + k), top, a.S(w + 4 + k), bottom});
          w += 4 + xs;
        }
        return true;
      }
      case 0x061D: {  // META_PATBLT: rop, height, width, y, x
        if (!need(6)) return false;
        Pattern(OutBox(a.S(5), a.S(4), a.S(5) + a.S(3), a.S(4) + a.S(2)), a.U32At(0));
        return true;
      }
      case 0x0940: {  // META_DIBBITBLT: rop, ySrc, xSrc, [reserved,] height, width, yDest, xDest, [bitmap]
        if (!need(8)) return false;
        uint32_t rop = a.U32At(0);
        if (a.Words() == 9) {  // no bitmap: a pattern operation
          Pattern(OutBox(a.S(8), a.S(7), a.S(8) + a.S(6), a.S(7) + a.S(5)), rop);
          return true;
        }
        CheckedDib dib;
        if (!PackedDib(a, 8, dib)) return false;
        Dib(OutBox(a.S(7), a.S(6), a.S(7) + a.S(5), a.S(6) + a.S(4)), a.S(3), a.S(2), a.S(5), a.S(4), dib, rop);
        return true;
      }
      case 0x0B41: {  // META_DIBSTRETCHBLT: rop, srcH, srcW, ySrc, xSrc, h, w, yDest, xDest, [bitmap]
        if (!need(10)) return false;
        uint32_t rop = a.U32At(0);
        if (a.Words() == 11) {
          Pattern(OutBox(a.S(10), a.S(9), a.S(10) + a.S(8), a.S(9) + a.S(7)), rop);
          return true;
        }
        CheckedDib dib;
        if (!PackedDib(a, 10, dib)) return false;
        Dib(OutBox(a.S(9), a.S(8), a.S(9) + a.S(7), a.S(8) + a.S(6)), a.S(5), a.S(4), a.S(3), a.S(2), dib, rop);
        return true;
      }
      case 0x0922:    // META_BITBLT: rop, ySrc, xSrc, height, width, yDest, xDest, [reserved before height], Bitmap16
      case 0x0B23: {  // META_STRETCHBLT: rop, srcH, srcW, ySrc, xSrc, [reserved,] h, w, yDest, xDest, Bitmap16
        const bool stretch = fn == 0x0B23;
        const uint32_t plain = stretch ? 11 : 9;  // words without a bitmap
        if (!need(plain - 1)) return false;
        uint32_t rop = a.U32At(0);
        if (a.Words() == plain) {
          Pattern(OutBox(a.S(plain - 1), a.S(plain - 2), a.S(plain - 1) + a.S(plain - 3), a.S(plain - 2) + a.S(plain - 4)),
                  rop);
          return true;
        }
        std::vector<uint8_t> packed;
        CheckedDib dib;
        if (!Bitmap16(a, plain - 1, packed, dib)) return false;
        const uint32_t d = stretch ? 6 : 4;  // the destination's height word
        int sw = stretch ? a.S(3) : a.S(d + 1), sh = stretch ? a.S(2) : a.S(d);
        int ys = stretch ? a.S(4) : a.S(2), xs = stretch ? a.S(5) : a.S(3);
        Dib(OutBox(a.S(d + 3), a.S(d + 2), a.S(d + 3) + a.S(d + 1), a.S(d + 2) + a.S(d)), xs, ys, sw, sh, dib, rop);
        return true;
      }
      case 0x0D33: {  // META_SETDIBTODEV: usage, scans, first scan, yDib, xDib, h, w, yDest, xDest, bitmap
        if (!need(9)) return false;
        CheckedDib dib;
        if (!PackedDib(a, 9, dib)) return false;
        Dib(OutBox(a.S(8), a.S(7), a.S(8) + a.S(6), a.S(7) + a.S(5)), a.S(4), a.S(3), a.S(6), a.S(5), dib, SRCCOPY);
        return true;
      }
      case 0x0F43: {  // META_STRETCHDIB: rop, usage, srcH, srcW, ySrc, xSrc, h, w, yDest, xDest, bitmap
        if (!need(11)) return false;
        CheckedDib dib;
        if (!PackedDib(a, 11, dib)) return false;
        POINT p0 = Out(a.S(10), a.S(9)), p1 = Out(a.S(10) + a.S(8), a.S(9) + a.S(7));
        Dib(RECT{p0.x, p0.y, p1.x, p1.y}, a.S(6), a.S(5), a.S(4), a.S(3), dib, a.U32At(0));
        return true;
      }
      default:
        return true;  // not drawn here
    }
  }

  struct SavedState {
    State st;
    int dcLevel;
  };

  const uint8_t* d_;
  size_t n_;
  State st_;
  std::vector<SavedState> saved_;
};

}  // namespace

namespace velmora {

bool PlayEnhMetafileBits(HDC dc, const void* data, size_t size, const RECT& rc) {
  if (!dc || !data || rc.right <= rc.left || rc.bottom <= rc.top) return false;
  EmfPlayer player(dc, static_cast<const uint8_t*>(data), size, rc);
  return player.Play();
}

bool PlayMetafileBits(HDC dc, const void* data, size_t size, const RECT& rc) {
  if (!dc || !data || rc.right <= rc.left || rc.bottom <= rc.top) return false;
  const uint8_t* d = static_cast<const uint8_t*>(data);
  if (size >= 4 && R32(d) == 0x9AC6CDD7u) {
    WmfPlayer player(dc, d, size, rc);
    return player.Play();
  }
  return PlayEnhMetafileBits(dc, data, size, rc);
}

}  // namespace velmora
