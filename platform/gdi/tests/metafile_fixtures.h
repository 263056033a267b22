// Small metafiles typed in from the record layouts, one per group of record
// kinds: the test pictures of the metafile player. metafile_fixture_gen
// writes them under tests/data/metafile, where the tests check they still
// match and keep a reference picture of each.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace metafixture {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}
inline void Put16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline int32_t P16(int x, int y) { return int32_t(uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16); }
inline int32_t FloatBits(float f) {
  int32_t v;
  memcpy(&v, &f, 4);
  return v;
}

// A bottom-up 24-bit DIB: its 40-byte header, then its rows.
struct Dib {
  Bytes info, bits;
};
inline Dib Dib24(int w, int h, uint32_t (*colour)(int x, int y)) {
  Dib d;
  Put32(d.info, 40);
  Put32(d.info, uint32_t(w));
  Put32(d.info, uint32_t(h));
  Put16(d.info, 1);
  Put16(d.info, 24);
  for (int i = 0; i < 6; i++) Put32(d.info, 0);
  for (int y = h - 1; y >= 0; y--) {
    size_t start = d.bits.size();
    for (int x = 0; x < w; x++) {
      uint32_t c = colour(x, y);  // 0xRRGGBB
      d.bits.push_back(uint8_t(c));
      d.bits.push_back(uint8_t(c >> 8));
      d.bits.push_back(uint8_t(c >> 16));
    }
    while ((d.bits.size() - start) % 4) d.bits.push_back(0);
  }
  return d;
}
// A bottom-up 1-bit DIB (black and white colours): bit(x, y) for each pixel.
inline Dib Dib1(int w, int h, bool (*bit)(int x, int y)) {
  Dib d;
  Put32(d.info, 40);
  Put32(d.info, uint32_t(w));
  Put32(d.info, uint32_t(h));
  Put16(d.info, 1);
  Put16(d.info, 1);
  for (int i = 0; i < 6; i++) Put32(d.info, 0);
  Put32(d.info, 0x000000), Put32(d.info, 0xFFFFFF);
  for (int y = h - 1; y >= 0; y--) {
    size_t start = d.bits.size();
    for (int x = 0; x < w; x += 8) {
      uint8_t b = 0;
      for (int k = 0; k < 8 && x + k < w; k++)
        if (bit(x + k, y)) b |= uint8_t(0x80 >> k);
      d.bits.push_back(b);
    }
    while ((d.bits.size() - start) % 4) d.bits.push_back(0);
  }
  return d;
}
inline uint32_t Quarters(int x, int y) {
  return x < 2 ? (y < 2 ? 0xFF0000 : 0x00FF00) : (y < 2 ? 0x0000FF : 0xFFFF00);
}
inline uint32_t Checker(int x, int y) { return ((x / 2 + y / 2) & 1) ? 0x000080 : 0xFFC0C0; }

// An enhanced metafile whose frame is pixels x height (100 x 100) at 96 dpi.
class Emf {
 public:
  explicit Emf(int pixels = 100, int height = 0) {
    if (!height) height = pixels;
    int him = pixels * 2646 / 100, himH = height * 2646 / 100;
    // EMR_HEADER: bounds, frame (0.01 mm), " EMF", version, size, records,
    // handles, reserved, description, palette, reference device 1000 x 1000
    // pixels of 265 x 265 mm.
    Rec(1, {0, 0, pixels - 1, height - 1, 0, 0, him, himH, 0x464D4520, 0x10000, 0, 0, 0, 0, 0, 0, 1000, 1000, 265,
            265});
  }
  void Rec(uint32_t type, const std::vector<int32_t>& words) {
    Put32(bytes, type);
    Put32(bytes, uint32_t(8 + 4 * words.size()));
    for (int32_t w : words) Put32(bytes, uint32_t(w));
  }
  void Raw(uint32_t type, Bytes body) {
    while (body.size() % 4) body.push_back(0);
    Put32(bytes, type);
    Put32(bytes, uint32_t(8 + body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
  }
  // A record of words followed by a bitmap whose offsets are filled in:
  // offsets of (offBmi, cbBmi, offBits, cbBits) at word offAt.
  void WithDib(uint32_t type, std::vector<int32_t> words, size_t offAt, const Dib& d) {
    uint32_t head = uint32_t(8 + 4 * words.size());
    words[offAt] = int32_t(head);
    words[offAt + 1] = int32_t(d.info.size());
    words[offAt + 2] = int32_t(head + d.info.size());
    words[offAt + 3] = int32_t(d.bits.size());
    Bytes body;
    for (int32_t w : words) Put32(body, uint32_t(w));
    body.insert(body.end(), d.info.begin(), d.info.end());
    body.insert(body.end(), d.bits.begin(), d.bits.end());
    Raw(type, body);
  }
  // EXTTEXTOUTW of text at (x, y), with advances when given.
  void Text(int x, int y, const std::u16string& text, const std::vector<int32_t>& dx = {}) {
    Bytes b;
    for (int i = 0; i < 4; i++) Put32(b, 0);  // bounds
    Put32(b, 1);                              // graphics mode
    Put32(b, 0), Put32(b, 0);                 // scales
    Put32(b, uint32_t(x)), Put32(b, uint32_t(y));
    uint32_t textAt = 76, textLen = uint32_t(text.size() * 2 + 3) & ~3u;
    Put32(b, uint32_t(text.size()));
    Put32(b, textAt);
    Put32(b, 0);                              // options
    for (int i = 0; i < 4; i++) Put32(b, 0);  // rectangle
    Put32(b, dx.empty() ? 0 : textAt + textLen);
    for (char16_t c : text) Put16(b, uint16_t(c));
    while ((b.size() + 8) % 4) b.push_back(0);
    for (int32_t d : dx) Put32(b, uint32_t(d));
    Raw(84, b);
  }
  // A region of rectangles as RGNDATA.
  static Bytes Region(const std::vector<std::vector<int32_t>>& rects) {
    Bytes b;
    Put32(b, 32), Put32(b, 1), Put32(b, uint32_t(rects.size())), Put32(b, uint32_t(rects.size() * 16));
    for (int i = 0; i < 4; i++) Put32(b, 0);
    for (const auto& r : rects)
      for (int32_t v : r) Put32(b, uint32_t(v));
    return b;
  }
  Bytes Finish() {
    Rec(14, {0, 16, 20});  // EMR_EOF
    Bytes out = bytes;
    uint32_t n = uint32_t(out.size());
    memcpy(&out[48], &n, 4);
    return out;
  }
  Bytes bytes;
};

// A Windows metafile with the placeable header: bounds 0..100 at 96 units
// an inch (100 x 100 pixels).
class Wmf {
 public:
  void Rec(uint16_t fn, const std::vector<int32_t>& params) {
    Put32(body_, uint32_t(3 + params.size()));
    Put16(body_, fn);
    for (int32_t p : params) Put16(body_, uint16_t(p));
    max_ = std::max<uint32_t>(max_, uint32_t(3 + params.size()));
  }
  // A record of 16-bit words and then raw bytes (even length).
  void RecBytes(uint16_t fn, const std::vector<int32_t>& params, Bytes tail) {
    if (tail.size() % 2) tail.push_back(0);
    uint32_t words = uint32_t(3 + params.size() + tail.size() / 2);
    Put32(body_, words);
    Put16(body_, fn);
    for (int32_t p : params) Put16(body_, uint16_t(p));
    body_.insert(body_.end(), tail.begin(), tail.end());
    max_ = std::max(max_, words);
  }
  static Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }
  static Bytes Packed(const Dib& d) {
    Bytes b = d.info;
    b.insert(b.end(), d.bits.begin(), d.bits.end());
    return b;
  }
  Bytes Finish(uint16_t objects) {
    Rec(0, {});  // META_EOF
    Bytes out;
    Put32(out, 0x9AC6CDD7u);
    Put16(out, 0);
    for (int v : {0, 0, 100, 100}) Put16(out, uint16_t(v));
    Put16(out, 96);
    Put32(out, 0);
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2) sum ^= uint16_t(out[i] | out[i + 1] << 8);
    Put16(out, sum);
    Put16(out, 1);   // in memory
    Put16(out, 9);   // header words
    Put16(out, 0x300);
    Put32(out, uint32_t(9 + body_.size() / 2));
    Put16(out, objects);
    Put32(out, max_);
    Put16(out, 0);
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

 private:
  Bytes body_;
  uint32_t max_ = 3;
};

struct Fixture {
  std::string name;  // file name, with .emf or .wmf
  Bytes bytes;
};

inline std::vector<Fixture> All() {
  std::vector<Fixture> out;
  const int32_t kStockNullPen = int32_t(0x80000008), kStockBlackPen = int32_t(0x80000007),
                kStockNullBrush = int32_t(0x80000005);
  {  // shapes and objects in logical units of 0.1 pixel
    Emf e;
    e.Rec(17, {8});                        // SETMAPMODE MM_ANISOTROPIC
    e.Rec(9, {1000, 1000});                // SETWINDOWEXTEX
    e.Rec(11, {100, 100});                 // SETVIEWPORTEXTEX
    e.Rec(39, {1, 0, 0x0000FF, 0});        // CREATEBRUSHINDIRECT: solid red (COLORREF)
    e.Rec(38, {2, 0, 20, 0, 0xFF0000});    // CREATEPEN: solid, 2 px, blue
    e.Rec(37, {1});
    e.Rec(37, {2});
    e.Rec(43, {50, 50, 450, 450});         // RECTANGLE
    e.Rec(39, {3, 2, 0x008000, 5});        // hatched (diagonal cross) green
    e.Rec(37, {3});
    e.Rec(40, {1});                        // DELETEOBJECT of the red brush (not selected)
    e.Rec(37, {kStockNullPen});
    e.Rec(42, {550, 50, 950, 450});        // ELLIPSE
    e.Rec(37, {kStockBlackPen});
    e.Rec(39, {4, 0, 0x00FFFF, 0});        // yellow
    e.Rec(37, {4});
    e.Rec(44, {50, 520, 450, 720, 150, 150});  // ROUNDRECT
    e.Rec(45, {550, 520, 950, 920, 950, 720, 750, 520});  // ARC: right to top
    e.Rec(46, {550, 520, 950, 920, 750, 920, 550, 720});  // CHORD: bottom to left
    e.Rec(47, {50, 760, 450, 990, 450, 875, 250, 760});   // PIE: a quarter
    e.Rec(33, {});                         // SAVEDC
    e.Rec(10, {-100, 0});                  // SETWINDOWORGEX: 10 pixels right
    e.Rec(27, {0, 480});                   // MOVETOEX
    e.Rec(54, {900, 480});                 // LINETO
    e.Rec(34, {-1});                       // RESTOREDC
    e.Rec(9999, {1, 2, 3});                // unknown: skipped
    e.Rec(15, {980, 980, 0x0000FF});       // SETPIXELV
    out.push_back({"emf_shapes.emf", e.Finish()});
  }
  {  // poly records, 16 and 32 bits
    Emf e;
    e.Rec(39, {1, 0, 0xFF8000, 0});  // blue-ish (COLORREF 0x00FF8000: B=FF G=80)
    e.Rec(37, {1});
    e.Rec(3, {0, 0, 0, 0, 3, 10, 10, 40, 10, 25, 40});  // POLYGON
    e.Rec(4, {0, 0, 0, 0, 3, 50, 10, 90, 10, 70, 40});  // POLYLINE
    e.Rec(86, {0, 0, 0, 0, 4, P16(10, 50), P16(40, 50), P16(40, 60), P16(10, 60)});  // POLYGON16
    e.Rec(87, {0, 0, 0, 0, 3, P16(50, 50), P16(70, 60), P16(90, 50)});               // POLYLINE16
    e.Rec(91, {0, 0, 0, 0, 2, 6, 3, 3, P16(10, 70), P16(30, 70), P16(20, 90), P16(35, 70), P16(45, 90),
               P16(25, 90)});                                                         // POLYPOLYGON16
    e.Rec(8, {0, 0, 0, 0, 1, 4, 4, 50, 70, 60, 70, 60, 80, 50, 80});                  // POLYPOLYGON
    e.Rec(90, {0, 0, 0, 0, 2, 4, 2, 2, P16(70, 70), P16(95, 70), P16(70, 80), P16(95, 95)});  // POLYPOLYLINE16
    e.Rec(27, {5, 95});                                                             // MOVETOEX
    e.Rec(89, {0, 0, 0, 0, 2, P16(30, 95), P16(30, 98)});                           // POLYLINETO16
    e.Rec(6, {0, 0, 0, 0, 1, 60, 98});                                              // POLYLINETO
    out.push_back({"emf_poly.emf", e.Finish()});
  }
  {  // Bezier curves
    Emf e;
    e.Rec(38, {1, 0, 3, 0, 0x0000C0});  // dark red, 3 px
    e.Rec(37, {1});
    e.Rec(85, {0, 0, 0, 0, 4, P16(5, 45), P16(25, 0), P16(75, 90), P16(95, 45)});  // POLYBEZIER16
    e.Rec(27, {5, 95});
    e.Rec(5, {0, 0, 0, 0, 6, 20, 60, 40, 60, 50, 80, 60, 100, 80, 60, 95, 95});   // POLYBEZIERTO
    out.push_back({"emf_bezier.emf", e.Finish()});
  }
  {  // paths: a closed curved figure filled and stroked, then a path as clip
    Emf e;
    e.Rec(39, {1, 0, 0x40C040, 0});
    e.Rec(37, {1});
    e.Rec(38, {2, 0, 2, 0, 0x000000});
    e.Rec(37, {2});
    e.Rec(59, {});                          // BEGINPATH
    e.Rec(27, {10, 10});
    e.Rec(54, {60, 10});
    e.Rec(88, {0, 0, 0, 0, 3, P16(80, 10), P16(80, 45), P16(60, 45)});  // POLYBEZIERTO16
    e.Rec(54, {10, 45});
    e.Rec(61, {});                          // CLOSEFIGURE
    e.Rec(60, {});                          // ENDPATH
    e.Rec(63, {0, 0, 0, 0});                // STROKEANDFILLPATH
    e.Rec(33, {});
    e.Rec(59, {});
    e.Rec(42, {20, 55, 80, 95});            // an ellipse into the path
    e.Rec(60, {});
    e.Rec(67, {5});                         // SELECTCLIPPATH RGN_COPY
    e.Rec(39, {3, 0, 0xC00000, 0});
    e.Rec(37, {3});
    e.Rec(37, {kStockNullPen});
    e.Rec(43, {0, 50, 100, 100});           // clipped to the ellipse
    e.Rec(34, {-1});
    e.Rec(59, {});
    e.Rec(43, {85, 55, 95, 95});
    e.Rec(68, {});                          // ABORTPATH: nothing drawn
    e.Rec(37, {kStockBlackPen});
    e.Rec(59, {});
    e.Rec(27, {85, 15});
    e.Rec(54, {95, 40});
    e.Rec(60, {});
    e.Rec(64, {0, 0, 0, 0});                // STROKEPATH
    out.push_back({"emf_path.emf", e.Finish()});
  }
  {  // regions: filled, framed, as clip
    Emf e;
    e.Rec(39, {1, 0, 0x0080FF, 0});  // orange
    e.Raw(71, [&] {
      Bytes b;
      for (int i = 0; i < 4; i++) Put32(b, 0);
      Bytes r = Emf::Region({{10, 10, 40, 30}, {20, 30, 50, 45}});
      Put32(b, uint32_t(r.size()));
      Put32(b, 1);
      b.insert(b.end(), r.begin(), r.end());
      return b;
    }());  // FILLRGN
    e.Rec(39, {2, 0, 0x800080, 0});  // purple
    e.Raw(72, [&] {
      Bytes b;
      for (int i = 0; i < 4; i++) Put32(b, 0);
      Bytes r = Emf::Region({{60, 10, 90, 45}});
      Put32(b, uint32_t(r.size()));
      Put32(b, 2);
      Put32(b, 3), Put32(b, 3);
      b.insert(b.end(), r.begin(), r.end());
      return b;
    }());  // FRAMERGN, 3 x 3
    e.Raw(75, [&] {
      Bytes b;
      Bytes r = Emf::Region({{10, 55, 30, 95}, {50, 55, 70, 95}});
      Put32(b, uint32_t(r.size()));
      Put32(b, 5);  // RGN_COPY
      b.insert(b.end(), r.begin(), r.end());
      return b;
    }());  // EXTSELECTCLIPRGN in device units (reference pixels, about one output pixel here)
    e.Rec(37, {1});
    e.Rec(37, {kStockNullPen});
    e.Rec(43, {0, 60, 100, 90});     // drawn in the two clip bands only
    e.Rec(75, {0, 5});               // clip back to the whole picture
    e.Rec(29, {40, 80, 45, 100});    // EXCLUDECLIPRECT
    e.Rec(37, {2});
    e.Rec(43, {35, 85, 95, 95});     // a gap at 40..45
    out.push_back({"emf_region.emf", e.Finish()});
  }
  {  // world transforms: a rotated square and ellipse, a scaled one
    Emf e;
    e.Rec(39, {1, 0, 0xC08000, 0});
    e.Rec(37, {1});
    float c = std::cos(0.5236f), s = std::sin(0.5236f);
    e.Rec(35, {FloatBits(c), FloatBits(s), FloatBits(-s), FloatBits(c), FloatBits(30), FloatBits(10)});
    e.Rec(43, {0, 0, 30, 30});      // rotated by 30 degrees about (30, 10)
    e.Rec(36, {FloatBits(1), 0, 0, FloatBits(1), FloatBits(40), 0, 3});  // right-multiply: moved 40 right
    e.Rec(42, {0, 0, 20, 35});
    e.Rec(36, {0, 0, 0, 0, 0, 0, 1});  // identity
    e.Rec(36, {FloatBits(2), 0, 0, FloatBits(0.5f), FloatBits(10), FloatBits(60), 2});  // left-multiply: scaled
    e.Rec(39, {2, 0, 0x0000C0, 0});
    e.Rec(37, {2});
    e.Rec(43, {0, 0, 40, 60});       // (10,60)-(90,90)
    out.push_back({"emf_xform.emf", e.Finish()});
  }
  {  // bitmaps: BITBLT, STRETCHBLT, STRETCHDIBITS and a pattern-only BITBLT
    Emf e;
    Dib q = Dib24(4, 4, Quarters);
    std::vector<int32_t> blt(23, 0);
    blt[4] = 5, blt[5] = 5, blt[6] = 4, blt[7] = 4, blt[8] = 0x00CC0020;  // (5,5) 4 x 4, SRCCOPY
    blt[9] = 0, blt[10] = 0, blt[11] = FloatBits(1), blt[14] = FloatBits(1);
    e.WithDib(76, blt, 19, q);  // BITBLT
    std::vector<int32_t> st(25, 0);
    st[4] = 20, st[5] = 5, st[6] = 40, st[7] = 40, st[8] = 0x00CC0020;
    st[11] = FloatBits(1), st[14] = FloatBits(1), st[23] = 4, st[24] = 4;
    e.WithDib(77, st, 19, q);  // STRETCHBLT to 40 x 40
    std::vector<int32_t> sd(18, 0);
    sd[4] = 65, sd[5] = 5, sd[6] = 0, sd[7] = 0, sd[8] = 2, sd[9] = 2;  // source: the lower left 2 x 2 (bottom-up)
    sd[14] = 0, sd[15] = 0x00CC0020, sd[16] = 30, sd[17] = 30;
    e.WithDib(81, sd, 10, q);  // STRETCHDIBITS
    e.Rec(39, {1, 0, 0x00C000, 0});
    e.Rec(37, {1});
    std::vector<int32_t> pat(23, 0);
    pat[4] = 5, pat[5] = 60, pat[6] = 90, pat[7] = 30, pat[8] = 0x00F00021;  // PATCOPY, no source
    e.Rec(76, pat);
    out.push_back({"emf_bitblt.emf", e.Finish()});
  }
  {  // a bitmap stretched far past the picture: its quarters meet in the middle
    Emf e;
    Dib q = Dib24(4, 4, Quarters);
    std::vector<int32_t> sd(18, 0);
    sd[4] = -9000, sd[5] = -9000, sd[8] = 4, sd[9] = 4;  // each source pixel 4,525 wide
    sd[15] = 0x00CC0020, sd[16] = 18100, sd[17] = 18100;
    e.WithDib(81, sd, 10, q);
    out.push_back({"emf_bigblit.emf", e.Finish()});
  }
  {  // brushes: DIB pattern, monochrome-style pattern, hatched on an opaque ground
    Emf e;
    Dib ch = Dib24(8, 8, Checker);
    e.WithDib(94, {1, 0, 0, 0, 0, 0}, 2, ch);  // CREATEDIBPATTERNBRUSHPT
    e.Rec(37, {1});
    e.Rec(43, {5, 5, 95, 45});
    e.Rec(25, {0x00FFFF});                      // SETBKCOLOR yellow
    e.Rec(18, {2});                             // OPAQUE
    e.Rec(39, {2, 2, 0x000000, 3});             // HS_FDIAGONAL black
    e.Rec(37, {2});
    e.Rec(42, {5, 50, 95, 95});
    e.Rec(37, {kStockNullBrush});
    e.Rec(43, {40, 60, 60, 80});                // a frame only
    out.push_back({"emf_brushes.emf", e.Finish()});
  }
  {  // a printed text page: twips-like units, fonts, advances, rules
    Emf e(200);
    e.Rec(17, {8});
    e.Rec(9, {2000, 2000});
    e.Rec(11, {200, 200});
    // EXTCREATEFONTINDIRECTW: index, LOGFONTW (height, width, escapement,
    // orientation, weight, eight flag bytes, face of 32 characters), the
    // rest of the extended face zero.
    auto font = [&](int index, int height, int weight, const std::u16string& face) {
      Bytes b;
      for (int32_t v : {index, -height, 0, 0, 0, weight, 0, 0}) Put32(b, uint32_t(v));
      for (int i = 0; i < 32; i++) Put16(b, i < int(face.size()) ? uint16_t(face[size_t(i)]) : 0);
      b.resize(b.size() + 64 + 32, 0);
      e.Raw(82, b);
    };
    font(1, 160, 700, u"DejaVu Sans");
    font(2, 110, 400, u"DejaVu Sans");
    e.Rec(37, {1});
    e.Rec(18, {1});  // TRANSPARENT
    e.Text(100, 100, u"Quarterly report");
    e.Rec(38, {3, 0, 10, 0, 0x000000});
    e.Rec(37, {3});
    e.Rec(27, {100, 320});
    e.Rec(54, {1900, 320});
    e.Rec(37, {2});
    e.Rec(24, {0x404040});
    const char16_t* lines[] = {u"Sales rose in every region.", u"Costs held at last year's level.",
                               u"The board meets on Monday.", u"Questions to the office."};
    int y = 400;
    for (const char16_t* l : lines) {
      e.Text(100, y, l);
      y += 150;
    }
    e.Rec(22, {2});  // TA_RIGHT
    e.Text(1900, 1000, u"12.5", {55, 55, 30, 55});
    e.Rec(22, {0});
    e.Rec(39, {4, 0, 0xE0E0E0, 0});
    e.Rec(37, {4});
    e.Rec(37, {kStockNullPen});
    e.Rec(43, {100, 1200, 1900, 1500});
    e.Rec(24, {0x000000});
    e.Text(150, 1270, u"Total 4 2 0 0");
    out.push_back({"emf_textpage.emf", e.Finish()});
  }
  {  // poly-draw records, small text, gradients
    Emf e;
    e.Rec(38, {1, 0, 2, 0, 0x0000FF});  // CREATEPEN: red, 2 px
    e.Rec(37, {1});
    // POLYDRAW: bounds, count, points, kinds (move, line, line closing the
    // figure; move, a Bezier's three points).
    std::vector<std::pair<int, int>> pts = {{10, 10}, {40, 10}, {40, 30}, {10, 45}, {20, 35}, {30, 55}, {40, 45}};
    Bytes b;
    for (int i = 0; i < 4; i++) Put32(b, 0);
    Put32(b, uint32_t(pts.size()));
    for (auto [x, y] : pts) Put32(b, uint32_t(x)), Put32(b, uint32_t(y));
    for (uint8_t k : {6, 2, 3, 6, 4, 4, 4}) b.push_back(k);
    e.Raw(56, b);
    // POLYDRAW16: a move and two lines.
    Bytes b16;
    for (int i = 0; i < 4; i++) Put32(b16, 0);
    Put32(b16, 3);
    for (auto [x, y] : std::vector<std::pair<int, int>>{{60, 10}, {90, 10}, {90, 40}}) Put16(b16, uint16_t(x)), Put16(b16, uint16_t(y));
    for (uint8_t k : {6, 2, 2}) b16.push_back(k);
    e.Raw(92, b16);
    // SMALLTEXTOUT: x, y, count, options (8-bit characters, no bounds),
    // graphics mode, scales, text.
    e.Rec(24, {0xC00000});  // SETTEXTCOLOR blue
    Bytes t;
    for (int32_t v : {55, 48, 4, 0x300, 1, 0, 0}) Put32(t, uint32_t(v));
    for (char c : std::string("Tiny")) t.push_back(uint8_t(c));
    e.Raw(108, t);
    // GRADIENTFILL: bounds, vertices, shapes, mode; vertices (x, y, red,
    // green, blue, alpha: 16 bits each); shapes.
    auto gradient = [&](uint32_t mode, const std::vector<std::vector<int>>& vs, const std::vector<uint32_t>& idx) {
      Bytes g;
      for (int i = 0; i < 4; i++) Put32(g, 0);
      Put32(g, uint32_t(vs.size()));
      Put32(g, uint32_t(idx.size() / (mode == 2 ? 3 : 2)));
      Put32(g, mode);
      for (const auto& v : vs) {
        Put32(g, uint32_t(v[0])), Put32(g, uint32_t(v[1]));
        for (int k = 2; k < 6; k++) Put16(g, uint16_t(v[size_t(k)]));
      }
      for (uint32_t i : idx) Put32(g, i);
      e.Raw(118, g);
    };
    gradient(0, {{10, 70, 0xFF00, 0, 0, 0}, {50, 95, 0, 0, 0xFF00, 0}}, {0, 1});             // red to blue across
    gradient(2, {{60, 65, 0xFF00, 0, 0, 0}, {95, 65, 0, 0xFF00, 0, 0}, {60, 98, 0, 0, 0xFF00, 0}}, {0, 1, 2});
    out.push_back({"emf_polydraw.emf", e.Finish()});
  }
  {  // blends: alpha, a transparent colour, a mask, a parallelogram
    Emf e;
    Dib q = Dib24(4, 4, Quarters);
    auto blt = [](int x, int y, int w, int h, int32_t how, int sw, int sh) {
      std::vector<int32_t> v(25, 0);
      v[4] = x, v[5] = y, v[6] = w, v[7] = h, v[8] = how;
      v[11] = FloatBits(1), v[14] = FloatBits(1), v[23] = sw, v[24] = sh;
      return v;
    };
    e.WithDib(114, blt(5, 5, 40, 40, 0x00800000, 4, 4), 19, q);  // ALPHABLEND: constant alpha 128
    e.WithDib(116, blt(55, 5, 40, 40, 0x0000FF00, 4, 4), 19, q);  // TRANSPARENTBLT: green left out
    // MASKBLT: a blue 20 x 20 source through a mask whose left half is set;
    // the background operation keeps the destination.
    Dib blue = Dib24(20, 20, [](int, int) -> uint32_t { return 0x0000FF; });
    Dib half = Dib1(20, 20, [](int x, int) { return x < 10; });
    std::vector<int32_t> mb(30, 0);
    mb[4] = 5, mb[5] = 55, mb[6] = 20, mb[7] = 20, mb[8] = int32_t(0xAACC0020u);
    mb[11] = FloatBits(1), mb[14] = FloatBits(1);
    {
      uint32_t head = uint32_t(8 + 4 * mb.size());
      mb[19] = int32_t(head), mb[20] = int32_t(blue.info.size());
      mb[21] = int32_t(head + blue.info.size()), mb[22] = int32_t(blue.bits.size());
      uint32_t at = head + uint32_t(blue.info.size() + blue.bits.size());
      mb[26] = int32_t(at), mb[27] = int32_t(half.info.size());
      mb[28] = int32_t(at + half.info.size()), mb[29] = int32_t(half.bits.size());
      Bytes body;
      for (int32_t w : mb) Put32(body, uint32_t(w));
      for (const Bytes* part : {&blue.info, &blue.bits, &half.info, &half.bits}) body.insert(body.end(), part->begin(), part->end());
      e.Raw(78, body);
    }
    // PLGBLT: the quarters mirrored left to right onto (60,55)-(95,95).
    std::vector<int32_t> pb(33, 0);
    pb[4] = 95, pb[5] = 55, pb[6] = 60, pb[7] = 55, pb[8] = 95, pb[9] = 95;
    pb[12] = 4, pb[13] = 4, pb[14] = FloatBits(1), pb[17] = FloatBits(1);
    e.WithDib(79, pb, 22, q);
    out.push_back({"emf_blends.emf", e.Finish()});
  }
  {  // Windows metafile: a clip region, old device bitmaps, SETDIBTODEV
    Wmf w;
    w.Rec(0x02FC, {0, 0x8000, 0x0000, 0});  // brush 0: green
    // CREATEREGION into slot 1: next, type, count (2 words), size, scans,
    // longest scan, bounds; scans of count, top, bottom, x pairs, count.
    w.Rec(0x06FF, {0, 6, 0, 0, 50, 2, 8, 10, 10, 40, 50, 2, 10, 30, 10, 40, 2, 4, 30, 50, 10, 20, 30, 40, 4});
    w.Rec(0x012D, {0});
    w.Rec(0x012C, {1});                      // SELECTCLIPREGION: the region
    w.Rec(0x041B, {60, 60, 0, 0});           // green only inside it
    w.Rec(0x012C, {0});                      // a brush: the clip back to the picture
    w.Rec(0x02FC, {0, 0x00FF, 0x0000, 0});   // brush 2: red
    w.Rec(0x012D, {2});
    w.Rec(0x041B, {20, 80, 8, 58});          // red ground under the next bitmap
    // BITBLT of a 16 x 8 one-bit device bitmap: rop, ySrc, xSrc, h, w,
    // yDest, xDest, then type, width, height, bytes a row, planes, bits a
    // pixel and the rows (left half white, right half black).
    Bytes mono;
    for (int v : {0, 16, 8, 2}) Put16(mono, uint16_t(v));
    mono.push_back(1), mono.push_back(1);
    for (int r = 0; r < 8; r++) mono.push_back(0xFF), mono.push_back(0x00);
    w.RecBytes(0x0922, {0x0020, 0x00CC, 0, 0, 8, 16, 10, 60}, mono);
    // STRETCHBLT of a 2 x 2 24-bit device bitmap to 20 x 20: red, green /
    // blue, yellow.
    Bytes rgb;
    for (int v : {0, 2, 2, 6}) Put16(rgb, uint16_t(v));
    rgb.push_back(1), rgb.push_back(24);
    for (uint8_t c : {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 255, 255}) rgb.push_back(c);
    w.RecBytes(0x0B23, {0x0020, 0x00CC, 2, 2, 0, 0, 20, 20, 30, 60}, rgb);
    // SETDIBTODEV: usage, scans, first scan, yDib, xDib, h, w, yDest, xDest, bitmap.
    Dib big = Dib24(20, 20, [](int x, int y) -> uint32_t { return Quarters(x / 5, y / 5); });
    w.RecBytes(0x0D33, {0, 20, 0, 0, 0, 20, 20, 70, 60}, Wmf::Packed(big));
    out.push_back({"wmf_rare.wmf", w.Finish(3)});
  }
  {  // Windows metafile: shapes, objects in the lowest free slots, window mapping
    Wmf w;
    w.Rec(0x0103, {8});          // SETMAPMODE anisotropic
    w.Rec(0x020B, {0, 0});       // SETWINDOWORG
    w.Rec(0x020C, {1000, 1000}); // SETWINDOWEXT: 0.1 pixel units
    w.Rec(0x02FC, {0, 0x00FF, 0x0000, 0});          // brush 0: red
    w.Rec(0x02FA, {0, 20, 0, 0x0000, 0x00FF});      // pen 1: blue, 2 px (colour low, high)
    w.Rec(0x012D, {0});
    w.Rec(0x012D, {1});
    w.Rec(0x041B, {450, 450, 50, 50});              // RECTANGLE (bottom, right, top, left)
    w.Rec(0x02FC, {2, 0x8000, 0x0000, 4});          // brush 2: hatched cross green
    w.Rec(0x012D, {2});
    w.Rec(0x01F0, {0});                             // DELETEOBJECT 0: slot 0 free again
    w.Rec(0x02FC, {0, 0xFFFF, 0x0000, 0});          // brush into slot 0: yellow
    w.Rec(0x0418, {450, 950, 50, 550});             // ELLIPSE: hatched
    w.Rec(0x012D, {0});
    w.Rec(0x061C, {150, 150, 720, 450, 520, 50});   // ROUNDRECT
    w.Rec(0x0817, {520, 750, 720, 950, 920, 950, 520, 550});  // ARC
    w.Rec(0x0830, {720, 550, 920, 750, 920, 950, 520, 550});  // CHORD
    w.Rec(0x081A, {760, 250, 875, 450, 990, 450, 760, 50});   // PIE
    w.Rec(0x0214, {480, 100});                      // MOVETO
    w.Rec(0x0213, {480, 900});                      // LINETO
    w.Rec(0x0324, {3, 960, 960, 990, 960, 975, 990});  // POLYGON
    w.Rec(0x0325, {3, 500, 980, 600, 990, 700, 980});  // POLYLINE
    w.Rec(0x041F, {0x00FF, 0x0000, 990, 50});       // SETPIXEL: colour, y, x
    w.Rec(0x9999, {1, 2});                          // unknown: skipped
    out.push_back({"wmf_shapes.wmf", w.Finish(3)});
  }
  {  // Windows metafile: text
    Wmf w;
    Bytes face = Wmf::Str("DejaVu Sans");
    face.resize(32, 0);
    w.RecBytes(0x02FB, {-16, 0, 0, 0, 700, 0, 0, 0, 0}, face);
    w.Rec(0x012D, {0});
    w.Rec(0x0209, {0x0080, 0x0000});
    w.Rec(0x0102, {1});
    // TEXTOUT: length, text (even), y, x.
    Bytes t = Wmf::Str("Hello");
    t.push_back(0);
    Put16(t, 10);
    Put16(t, 10);
    w.RecBytes(0x0521, {5}, t);
    // EXTTEXTOUT: y, x, length, options, text, advances.
    Bytes x = Wmf::Str("ABCD");
    for (int a : {14, 14, 14, 14}) Put16(x, uint16_t(a));
    w.RecBytes(0x0A32, {50, 10, 4, 0}, x);
    w.Rec(0x012E, {6});                              // TA_CENTER
    Bytes z = Wmf::Str("mid");
    z.push_back(0);
    Put16(z, 75);
    Put16(z, 50);
    w.RecBytes(0x0521, {3}, z);
    out.push_back({"wmf_text.wmf", w.Finish(1)});
  }
  {  // Windows metafile: bitmaps and a DIB pattern brush
    Wmf w;
    Dib q = Dib24(4, 4, Quarters);
    Bytes packed = Wmf::Packed(q);
    // DIBSTRETCHBLT: rop (low, high), srcH, srcW, ySrc, xSrc, h, w, yDest, xDest, bitmap.
    w.RecBytes(0x0B41, {0x0020, 0x00CC, 4, 4, 0, 0, 40, 40, 5, 5}, packed);
    // STRETCHDIB: rop, usage, srcH, srcW, ySrc, xSrc, h, w, yDest, xDest, bitmap.
    w.RecBytes(0x0F43, {0x0020, 0x00CC, 0, 2, 2, 0, 0, 30, 30, 5, 55}, packed);
    // DIBBITBLT: rop, ySrc, xSrc, h, w, yDest, xDest, bitmap.
    w.RecBytes(0x0940, {0x0020, 0x00CC, 0, 0, 4, 4, 50, 90}, packed);
    Dib ch = Dib24(8, 8, Checker);
    w.RecBytes(0x0142, {5, 0}, Wmf::Packed(ch));  // DIBCREATEPATTERNBRUSH into slot 0
    w.Rec(0x012D, {0});
    w.Rec(0x061D, {0x0021, 0x00F0, 40, 50, 55, 45});  // PATBLT: rop, h, w, y, x
    out.push_back({"wmf_bitmaps.wmf", w.Finish(1)});
  }
  {  // Windows metafile: clipping, saved states, window changes
    Wmf w;
    w.Rec(0x02FC, {0, 0x8000, 0x0000, 0});           // green
    w.Rec(0x012D, {0});
    w.Rec(0x001E, {});                                // SAVEDC
    w.Rec(0x0416, {45, 45, 5, 5});                    // INTERSECTCLIPRECT
    w.Rec(0x0415, {30, 30, 20, 20});                  // EXCLUDECLIPRECT
    w.Rec(0x041B, {60, 60, 0, 0});                    // clipped to 5..45, a hole at 20..30
    w.Rec(0x0127, {-1});                              // RESTOREDC
    w.Rec(0x020B, {-50, -50});                        // SETWINDOWORG: picture moved by 50
    w.Rec(0x020C, {200, 200});                        // SETWINDOWEXT: and halved
    w.Rec(0x041B, {80, 80, 0, 0});                    // (25,25)-(65,65) on the picture
    w.Rec(0x020F, {-20, 0});                          // OFFSETWINDOWORG
    w.Rec(0x0418, {40, 40, 0, 0});
    out.push_back({"wmf_clip.wmf", w.Finish(1)});
  }
  return out;
}

}  // namespace metafixture
