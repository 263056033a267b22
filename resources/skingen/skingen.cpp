// Draws the skin bitmaps the program loads from "skins\..." into a folder
// given on the command line (the build runs it into bin/skins). One calm
// slate-blue look; pure red RGB(255,0,0) marks the pixels a button treats
// as transparent; 32-bit files carry alpha where a window is cut to shape.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

struct Rgb {
  int r, g, b;
};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kTitle{52, 78, 120};      // title band
constexpr Rgb kTitleHi{78, 108, 156};   // top of the title gradient
constexpr Rgb kBandHi{226, 234, 245};  // light title band for dark title text
constexpr Rgb kBand{196, 211, 232};
constexpr Rgb kBody{238, 242, 247};     // window body
constexpr Rgb kBodyLo{222, 229, 238};   // bottom of the body gradient
constexpr Rgb kEdge{120, 138, 168};     // outline
constexpr Rgb kBtn{224, 231, 241};      // button face, normal
constexpr Rgb kBtnLo{200, 211, 226};
constexpr Rgb kBtnHot{118, 156, 214};   // button face, hover / pressed
constexpr Rgb kBtnHotLo{82, 122, 186};

struct Image {
  int w, h;
  std::vector<uint32_t> px;  // 0xAARRGGBB
  Image(int w_, int h_, Rgb c, int a = 255) : w(w_), h(h_), px((size_t)w_ * h_, Pack(c, a)) {}
  static uint32_t Pack(Rgb c, int a = 255) {
    return ((uint32_t)a << 24) | ((uint32_t)c.r << 16) | ((uint32_t)c.g << 8) | (uint32_t)c.b;
  }
  void Set(int x, int y, Rgb c, int a = 255) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[(size_t)y * w + x] = Pack(c, a);
  }
  uint32_t& At(int x, int y) { return px[(size_t)y * w + x]; }
};

Rgb Mix(Rgb a, Rgb b, double t) {
  return {(int)std::lround(a.r + (b.r - a.r) * t), (int)std::lround(a.g + (b.g - a.g) * t),
          (int)std::lround(a.b + (b.b - a.b) * t)};
}

// Vertical gradient over rows y0..y1-1.
void Gradient(Image& im, int x0, int y0, int x1, int y1, Rgb top, Rgb bottom) {
  for (int y = y0; y < y1; ++y) {
    Rgb c = Mix(top, bottom, y1 - y0 > 1 ? double(y - y0) / (y1 - y0 - 1) : 0);
    for (int x = x0; x < x1; ++x) im.Set(x, y, c);
  }
}

// Whether (x, y) lies inside a rectangle of size w x h with corners of radius r.
bool InRounded(int x, int y, int w, int h, int r) {
  double cx = x + 0.5, cy = y + 0.5;
  double ex = std::clamp(cx, (double)r, (double)(w - r)), ey = std::clamp(cy, (double)r, (double)(h - r));
  return (cx - ex) * (cx - ex) + (cy - ey) * (cy - ey) <= (double)r * r;
}

// Outline: inside the shape but with a neighbour outside it.
bool OnEdge(int x, int y, int w, int h, int r) {
  if (!InRounded(x, y, w, h, r)) return false;
  return x == 0 || y == 0 || x == w - 1 || y == h - 1 || !InRounded(x - 1, y, w, h, r) ||
         !InRounded(x + 1, y, w, h, r) || !InRounded(x, y - 1, w, h, r) || !InRounded(x, y + 1, w, h, r);
}

bool WriteJpeg(const std::filesystem::path& path, const Image& im) {
  std::filesystem::create_directories(path.parent_path());
  FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = (JDIMENSION)im.w;
  cinfo.image_height = (JDIMENSION)im.h;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row((size_t)im.w * 3);
  for (int y = 0; y < im.h; ++y) {
    for (int x = 0; x < im.w; ++x) {
      uint32_t p = im.px[(size_t)y * im.w + x];
      row[(size_t)x * 3] = (JSAMPLE)((p >> 16) & 255);
      row[(size_t)x * 3 + 1] = (JSAMPLE)((p >> 8) & 255);
      row[(size_t)x * 3 + 2] = (JSAMPLE)(p & 255);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(f) == 0;
}

// The empty video window's picture: a dark blue field with a lighter
// camera outline in the middle.
// line: the outline's width in pixels, inward from the box's edges; a
// picture shown shrunk needs lines as wide as the shrink, or the stretch
// drops whole lines of them.
Image VideoBackground(int w, int h, int line = 1) {
  Image im(w, h, Rgb{24, 40, 66});
  Gradient(im, 0, 0, w, h, Rgb{38, 60, 96}, Rgb{16, 28, 48});
  Rgb ink{96, 128, 176};
  int bw = w / 4, bh = h / 5, x0 = (w - bw) / 2 - bw / 8, y0 = (h - bh) / 2;
  for (int t = 0; t < line; ++t) {
    for (int x = x0; x < x0 + bw; ++x) im.Set(x, y0 + t, ink), im.Set(x, y0 + bh - 1 - t, ink);
    for (int y = y0; y < y0 + bh; ++y) im.Set(x0 + t, y, ink), im.Set(x0 + bw - 1 - t, y, ink);
    for (int i = 0; i < bh / 2; ++i) {  // the lens cone to the right
      im.Set(x0 + bw + i / 2 + t, y0 + bh / 2 - i / 2 - 1, ink);
      im.Set(x0 + bw + i / 2 + t, y0 + bh / 2 + i / 2, ink);
    }
  }
  return im;
}

bool WriteBmp(const std::filesystem::path& path, const Image& im, int bits) {
  int stride = bits == 32 ? im.w * 4 : (im.w * 3 + 3) & ~3;
  uint32_t dataSize = (uint32_t)stride * im.h;
  std::vector<uint8_t> f(54 + dataSize, 0);
  auto put16 = [&](size_t o, uint32_t v) { f[o] = v & 255; f[o + 1] = (v >> 8) & 255; };
  auto put32 = [&](size_t o, uint32_t v) { put16(o, v & 0xFFFF); put16(o + 2, v >> 16); };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, 54 + dataSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)im.w);
  put32(22, (uint32_t)im.h);  // bottom-up rows
  put16(26, 1);
  put16(28, (uint32_t)bits);
  put32(34, dataSize);
  put32(38, 2835);
  put32(42, 2835);
  for (int y = 0; y < im.h; ++y) {
    uint8_t* row = &f[54 + (size_t)(im.h - 1 - y) * stride];
    for (int x = 0; x < im.w; ++x) {
      uint32_t p = im.px[(size_t)y * im.w + x];
      uint8_t* d = row + (size_t)x * (bits / 8);
      d[0] = p & 255;
      d[1] = (p >> 8) & 255;
      d[2] = (p >> 16) & 255;
      if (bits == 32) d[3] = p >> 24;
    }
  }
  std::filesystem::create_directories(path.parent_path());
  FILE* out = std::fopen(path.string().c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(f.data(), 1, f.size(), out) == f.size();
  return std::fclose(out) == 0 && ok;
}

// An icon (hotX < 0) or a cursor file with one 32-bit image and its mask.
bool WriteIconFile(const std::filesystem::path& path, const Image& im, int hotX, int hotY) {
  const int maskStride = ((im.w + 31) / 32) * 4;
  const uint32_t bmpSize = 40 + (uint32_t)im.w * im.h * 4 + (uint32_t)maskStride * im.h;
  std::vector<uint8_t> f(6 + 16 + bmpSize, 0);
  auto put16 = [&](size_t o, uint32_t v) { f[o] = v & 255; f[o + 1] = (v >> 8) & 255; };
  auto put32 = [&](size_t o, uint32_t v) { put16(o, v & 0xFFFF); put16(o + 2, v >> 16); };
  bool cursor = hotX >= 0;
  put16(2, cursor ? 2 : 1);
  put16(4, 1);
  f[6] = (uint8_t)im.w;
  f[7] = (uint8_t)im.h;
  put16(10, cursor ? (uint32_t)hotX : 1);
  put16(12, cursor ? (uint32_t)hotY : 32);
  put32(14, bmpSize);
  put32(18, 22);
  size_t b = 22;
  put32(b, 40);
  put32(b + 4, (uint32_t)im.w);
  put32(b + 8, (uint32_t)im.h * 2);  // colour rows, then mask rows
  put16(b + 12, 1);
  put16(b + 14, 32);
  put32(b + 20, (uint32_t)im.w * im.h * 4 + (uint32_t)maskStride * im.h);
  size_t px = b + 40, mask = px + (size_t)im.w * im.h * 4;
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < im.w; ++x) {
      uint32_t p = im.px[(size_t)y * im.w + x];
      uint8_t* d = &f[px + ((size_t)(im.h - 1 - y) * im.w + x) * 4];
      d[0] = p & 255, d[1] = (p >> 8) & 255, d[2] = (p >> 16) & 255, d[3] = p >> 24;
      if ((p >> 24) == 0) f[mask + (size_t)(im.h - 1 - y) * maskStride + x / 8] |= (uint8_t)(0x80 >> (x % 8));
    }
  std::filesystem::create_directories(path.parent_path());
  FILE* out = std::fopen(path.string().c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(f.data(), 1, f.size(), out) == f.size();
  return std::fclose(out) == 0 && ok;
}

// A window body: title band of titleH rows over a light body, outlined.
Image Panel(int w, int h, int titleH, int radius, Rgb titleTop = kTitleHi, Rgb titleBottom = kTitle) {
  Image im(w, h, kBody);
  Gradient(im, 0, 0, w, titleH, titleTop, titleBottom);
  for (int x = 0; x < w; ++x) im.Set(x, titleH - 1, kEdge);
  Gradient(im, 0, titleH, w, h, kBody, kBodyLo);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (OnEdge(x, y, w, h, radius)) im.Set(x, y, kEdge);
  return im;
}

// A rounded push button face; the corners outside the shape are pure red.
Image ButtonFace(int w, int h, Rgb top, Rgb bottom, Rgb edge) {
  Image im(w, h, kRed);
  for (int y = 0; y < h; ++y) {
    Rgb c = Mix(top, bottom, double(y) / (h - 1));
    for (int x = 0; x < w; ++x)
      if (InRounded(x, y, w, h, 4)) im.Set(x, y, OnEdge(x, y, w, h, 4) ? edge : c);
  }
  return im;
}

// The close box: a disc with a white cross (hot) or a cross on the title
// colour (normal), pure red around it.
Image CloseBox(bool hot) {
  const int n = 20;
  Image im(n, n, kRed);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double dx = x + 0.5 - n / 2.0, dy = y + 0.5 - n / 2.0;
      if (dx * dx + dy * dy <= 81) im.Set(x, y, hot ? Rgb{196, 64, 64} : Rgb{70, 98, 144});
    }
  for (int i = 6; i < 14; ++i)
    for (int t = 0; t < 2; ++t) {
      im.Set(i + t, i, {255, 255, 255});
      im.Set(n - 1 - i - t, i, {255, 255, 255});
    }
  return im;
}

// A background that cuts its window: alpha 0 outside rounded corners.
Image ShapedBackground(int w, int h, int titleH, int radius, Rgb titleTop = kTitleHi, Rgb titleBottom = kTitle) {
  Image im = Panel(w, h, titleH, radius, titleTop, titleBottom);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (!InRounded(x, y, w, h, radius)) im.At(x, y) = 0;  // transparent black
  return im;
}


// Three people, heads and shoulders, the middle one in front: the login
// road's emblem, drawn smooth (4 x 4 samples a pixel) over what is there.
// (cx, top) is the middle head's top centre; h the emblem's height.
void People(Image& im, int cx, int top, int h, Rgb ink, Rgb back) {
  struct Person {
    double x, y, s;  // head centre and scale, in units of h
  } people[] = {{-0.42, 0.30, 0.78}, {0.42, 0.30, 0.78}, {0, 0.24, 1.0}};
  auto inside = [&](const Person& p, double x, double y) {
    double r = 0.17 * p.s, hx = x - p.x, hy = y - p.y;
    if (hx * hx + hy * hy <= r * r) return true;  // head
    double sy = p.y + 0.76 * p.s, rx = 0.36 * p.s, ry = 0.44 * p.s;  // shoulders: upper half ellipse
    double ex = (x - p.x) / rx, ey = (y - sy) / ry;
    return y <= sy && y >= p.y + 0.22 * p.s && ex * ex + ey * ey <= 1;
  };
  for (int py = top; py < top + h; ++py)
    for (int px = cx - h; px < cx + h; ++px) {
      int hits = 0, front = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          double x = (px + (sx + 0.5) / 4 - cx) / h, y = (py + (sy + 0.5) / 4 - top) / h;
          // the one in front hides the others, with a thin gap of the background around it
          Person ring = people[2];
          ring.s *= 1.12;
          bool inFront = inside(people[2], x, y);
          bool behind = !inFront && !inside(ring, x, y + 0.02) && (inside(people[0], x, y) || inside(people[1], x, y));
          hits += inFront || behind;
          front += inFront;
        }
      if (!hits || px < 0 || py < 0 || px >= im.w || py >= im.h) continue;
      Rgb under{(int)((im.At(px, py) >> 16) & 255), (int)((im.At(px, py) >> 8) & 255), (int)(im.At(px, py) & 255)};
      Rgb c = front * 2 >= hits ? ink : Mix(ink, back, 0.35);
      im.Set(px, py, Mix(under, c, hits / 16.0), (int)(im.At(px, py) >> 24));
    }
}

// A four-state strip: normal, pressed, hover, disabled faces side by side,
// each with a glyph drawn by glyph(image, x0) in the given colour.
template <class G>
Image FourState(int w, int h, G glyph) {
  Image im(w * 4, h, kTitle);
  const Rgb faces[4] = {kTitle, {36, 56, 92}, kTitleHi, {120, 130, 150}};
  const Rgb inks[4] = {{235, 240, 248}, {255, 255, 255}, {255, 255, 255}, {180, 186, 196}};
  for (int f = 0; f < 4; ++f) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) im.Set(f * w + x, y, faces[f]);
    glyph(im, f * w, inks[f]);
  }
  return im;
}

// A tab face: rounded top corners over the band colour (tabs are drawn
// without a transparent colour), gradient body.
Image TabFace(int w, int h, bool selected) {
  Image im(w, h, kBand);
  Rgb top = selected ? Rgb{250, 252, 255} : kBtn, bottom = selected ? kBody : kBtnLo;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (InRounded(x, y, w, h + 6, 5)) im.Set(x, y, OnEdge(x, y, w, h + 6, 5) ? kEdge : Mix(top, bottom, double(y) / h));
  return im;
}

// Scroll-bar squares: 9 columns x 3 rows (normal, hover, pressed) of t x t.
Image ScrollBarSkin(int t) {
  Image im(9 * t, 3 * t, kBody);
  const Rgb arrowFace[3] = {kBtn, {206, 220, 240}, kBtnHot};
  const Rgb thumbFace[3] = {{176, 190, 212}, {150, 170, 204}, {118, 142, 186}};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 9; ++col) {
      int x0 = col * t, y0 = row * t;
      int kind = col == 8 ? 3 : col % 4;  // 0, 1 arrows, 2 thumb, 3 track
      bool horizontal = col >= 4 && col < 8;
      for (int y = 0; y < t; ++y)
        for (int x = 0; x < t; ++x) {
          Rgb c = kBody;
          if (kind < 2) c = arrowFace[row];
          if (kind == 2) {
            int across = horizontal ? y : x;
            c = (across == 0 || across == t - 1) ? kBody : thumbFace[row];
          }
          if (kind == 3) c = {232, 237, 244};
          im.Set(x0 + x, y0 + y, c);
        }
      if (kind < 2) {
        // Arrow: a triangle pointing up / down (vertical) or left / right (horizontal).
        int dir = kind + (horizontal ? 2 : 0);
        Rgb ink = row == 2 ? Rgb{255, 255, 255} : kTitle;
        for (int i = 0; i < 4; ++i)
          for (int j = -i; j <= i; ++j) {
            int a = t / 2 + j, b = t / 2 - 2 + i;
            if (dir == 0) im.Set(x0 + a, y0 + b, ink);
            if (dir == 1) im.Set(x0 + a, y0 + t - 1 - b, ink);
            if (dir == 2) im.Set(x0 + b, y0 + a, ink);
            if (dir == 3) im.Set(x0 + t - 1 - b, y0 + a, ink);
          }
      }
    }
  return im;
}

// A slider channel of w x h: a groove of three rows centred on row mid,
// filled (the part before the thumb) or empty, over the window body.
Image Channel(int w, int h, int mid, bool filled) {
  Image im(w, h, kBody);
  const int x0 = w > 8 ? 3 : 0, x1 = w > 8 ? w - 3 : w;
  for (int x = x0; x < x1; ++x) {
    im.Set(x, mid - 2, filled ? kBtnHotLo : kEdge);
    im.Set(x, mid - 1, filled ? kBtnHot : Rgb{208, 216, 228});
    im.Set(x, mid, filled ? kBtnHot : Rgb{214, 222, 233});
    im.Set(x, mid + 1, filled ? kBtnHotLo : Rgb{226, 232, 241});
    im.Set(x, mid + 2, filled ? kTitle : Rgb{250, 252, 255});
  }
  return im;
}

// Slider thumbs: three frames of fw x fh side by side (normal, hover,
// pressed), a rounded face with a pointed foot.
Image SliderThumbs(int fw, int fh) {
  Image im(fw * 3, fh, kBody);
  const Rgb faces[3][2] = {{kBtn, kBtnLo}, {{206, 220, 240}, {170, 192, 226}}, {kBtnHot, kBtnHotLo}};
  for (int f = 0; f < 3; ++f)
    for (int y = 0; y < fh; ++y) {
      int inset = y >= fh - 3 ? y - (fh - 4) : 0;  // the foot narrows to a point
      for (int x = inset; x < fw - inset; ++x) {
        bool edge = x == inset || x == fw - 1 - inset || y == 0 || y == fh - 1;
        bool corner = y == 0 && (x == 0 || x == fw - 1);
        if (corner) continue;
        im.Set(f * fw + x, y, edge ? kTitle : Mix(faces[f][0], faces[f][1], double(y) / (fh - 1)));
      }
    }
  return im;
}

}  // namespace

// A big button of the layout popup (95 x 63) on the popup's background: the
// outer side of a row's first (left) and last (right) button is rounded.
// state 0 normal, 1 pressed, 2 hover, 3 disabled.
Image BigButton(int side, int state) {
  const int w = 95, h = 63, r = 10;
  const Rgb bg{209, 217, 227};
  const Rgb tops[4] = {{246, 249, 253}, {150, 178, 220}, {214, 229, 248}, {228, 231, 236}};
  const Rgb bottoms[4] = {{206, 219, 236}, {108, 142, 196}, {168, 196, 236}, {212, 216, 222}};
  const Rgb edges[4] = {kEdge, kTitle, {82, 122, 186}, {170, 176, 186}};
  Image im(w, h, bg);
  auto inside = [&](int x, int y) {
    if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) return false;
    bool roundLeft = side == 0, roundRight = side == 2;
    int cx = -1;
    if (roundLeft && x < 2 + r) cx = 2 + r;
    if (roundRight && x >= w - 2 - r) cx = w - 3 - r;
    if (cx < 0) return true;
    int cy = y < 2 + r ? 2 + r : y >= h - 2 - r ? h - 3 - r : -1;
    if (cy < 0) return true;
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!inside(x, y)) continue;
      bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
      im.Set(x, y, edge ? edges[state] : Mix(tops[state], bottoms[state], double(y) / (h - 1)));
    }
  return im;
}

// A camera pad picture (16 x 16, white is transparent): an arrow, a minus, a
// plus or a cross, dark when normal and on a blue disc when hot.
Image PadGlyph(char kind, bool hot) {
  const int n = 16;
  Image im(n, n, {255, 255, 255});
  Rgb ink = hot ? Rgb{250, 252, 255} : Rgb{60, 72, 96};
  if (hot)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        double dx = x + 0.5 - n / 2.0, dy = y + 0.5 - n / 2.0;
        if (dx * dx + dy * dy <= 56) im.Set(x, y, kBtnHotLo);
      }
  auto arrow = [&](int dir) {  // 0 left, 1 right, 2 up, 3 down
    for (int i = 0; i < 5; ++i)
      for (int j = -i; j <= i; ++j) {
        int a = 5 + i, b = 8 + j;
        if (dir == 0) im.Set(a, b, ink);
        if (dir == 1) im.Set(n - 1 - a, b, ink);
        if (dir == 2) im.Set(b, a, ink);
        if (dir == 3) im.Set(b, n - 1 - a, ink);
      }
  };
  switch (kind) {
    case 'L': arrow(0); break;
    case 'R': arrow(1); break;
    case 'U': arrow(2); break;
    case 'D': arrow(3); break;
    case '+':
      for (int i = 4; i < 12; ++i) im.Set(i, 7, ink), im.Set(i, 8, ink), im.Set(7, i, ink), im.Set(8, i, ink);
      break;
    case '-':
      for (int i = 4; i < 12; ++i) im.Set(i, 7, ink), im.Set(i, 8, ink);
      break;
    default:
      for (int i = 4; i < 12; ++i) im.Set(i, i, ink), im.Set(i + 1, i, ink), im.Set(15 - i, i, ink), im.Set(14 - i, i, ink);
      break;
  }
  return im;
}


// ---- whiteboard palette and page bar ----------------------------------------

void Line(Image& im, int x0, int y0, int x1, int y1, Rgb c, int w = 1) {
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, e = dx + dy;
  for (;;) {
    for (int i = 0; i < w; ++i)
      for (int j = 0; j < w; ++j) im.Set(x0 + i, y0 + j, c);
    if (x0 == x1 && y0 == y1) break;
    int e2 = 2 * e;
    if (e2 >= dy) e += dy, x0 += sx;
    if (e2 <= dx) e += dx, y0 += sy;
  }
}

void Box(Image& im, int x0, int y0, int x1, int y1, Rgb c, bool fill, int radius = 0) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      int w = x1 - x0 + 1, h = y1 - y0 + 1;
      if (radius && !InRounded(x - x0, y - y0, w, h, radius)) continue;
      bool edge = x == x0 || x == x1 || y == y0 || y == y1 || (radius && OnEdge(x - x0, y - y0, w, h, radius));
      if (fill || edge) im.Set(x, y, c);
    }
}

void Oval(Image& im, int cx, int cy, int rx, int ry, Rgb c, bool fill) {
  for (int y = cy - ry - 1; y <= cy + ry + 1; ++y)
    for (int x = cx - rx - 1; x <= cx + rx + 1; ++x) {
      double d = std::pow((x - cx) / (double)rx, 2) + std::pow((y - cy) / (double)ry, 2);
      if (fill ? d <= 1.0 : std::fabs(d - 1.0) < 0.22) im.Set(x, y, c);
    }
}

// Four faces of a palette button (normal, pressed, hover, disabled), each
// w x h, light with a dark glyph; glyph(image, x0, ink) draws one.
template <class G>
Image WbFaces(int w, int h, G glyph) {
  Image im(w * 4, h, kBody);
  const Rgb faces[4] = {{246, 248, 251}, {190, 206, 230}, {220, 231, 246}, {234, 236, 240}};
  const Rgb edges[4] = {{246, 248, 251}, {82, 122, 186}, {118, 156, 214}, {234, 236, 240}};
  const Rgb inks[4] = {{40, 60, 96}, {20, 36, 70}, {30, 52, 96}, {168, 174, 184}};
  for (int f = 0; f < 4; ++f) {
    Box(im, f * w, 0, f * w + w - 1, h - 1, faces[f], true, 3);
    Box(im, f * w, 0, f * w + w - 1, h - 1, edges[f], false, 3);
    glyph(im, f * w, inks[f]);
  }
  return im;
}

// A 3-pixel-high letter-like glyph: the capital A of the font button.
void LetterA(Image& im, int x0, int y0, Rgb c) {
  Line(im, x0, y0 + 14, x0 + 6, y0, c, 2);
  Line(im, x0 + 6, y0, x0 + 12, y0 + 14, c, 2);
  Line(im, x0 + 3, y0 + 9, x0 + 10, y0 + 9, c, 1);
}

bool WriteWhiteboardSkins(const std::filesystem::path& wb) {
  bool ok = true;
  const int W = 31, H = 29;
  auto tool = [&](const char* name, auto glyph) {
    ok &= WriteBmp(wb / (std::string(name) + ".bmp"), WbFaces(W, H, glyph), 24);
  };
  Rgb fillInk{96, 140, 206};
  tool("Wb_Sel", [](Image& im, int x, Rgb c) {  // arrow pointer
    for (int i = 0; i < 14; ++i) Line(im, x + 10, 6 + i, x + 10 + i * 8 / 14, 6 + i, c);
    Line(im, x + 14, 16, x + 19, 23, c, 2);
  });
  tool("Wb_Brush", [](Image& im, int x, Rgb c) {  // eraser block
    Box(im, x + 8, 9, x + 22, 19, c, false, 2);
    Box(im, x + 8, 15, x + 22, 19, c, true);
    Line(im, x + 6, 22, x + 24, 22, c);
  });
  tool("Wb_StrongPen", [](Image& im, int x, Rgb c) { Line(im, x + 7, 21, x + 23, 7, c, 2); });
  tool("Wb_ThinPen", [](Image& im, int x, Rgb c) {  // pencil: a free stroke
    for (int i = 0; i < 17; ++i) im.Set(x + 7 + i, 15 + (int)std::lround(5 * std::sin(i / 2.7)), c);
    Line(im, x + 20, 7, x + 23, 10, c, 2);
  });
  tool("Wb_SpotPen", [](Image& im, int x, Rgb c) {  // stamp: a pin
    Oval(im, x + 15, 11, 5, 5, {200, 40, 40}, true);
    Line(im, x + 15, 16, x + 15, 23, c, 1);
  });
  tool("Wb_PinPen", [](Image& im, int x, Rgb c) {  // arrow
    Line(im, x + 7, 21, x + 22, 8, c, 2);
    Line(im, x + 22, 8, x + 15, 9, c, 2);
    Line(im, x + 22, 8, x + 21, 15, c, 2);
  });
  tool("Wb_Squa", [](Image& im, int x, Rgb c) { Box(im, x + 7, 8, x + 23, 20, c, false); });
  tool("Wb_SolidSqua", [&](Image& im, int x, Rgb c) {
    Box(im, x + 7, 8, x + 23, 20, fillInk, true);
    Box(im, x + 7, 8, x + 23, 20, c, false);
  });
  tool("Wb_SquaLin", [](Image& im, int x, Rgb c) { Box(im, x + 7, 8, x + 23, 20, c, false, 4); });
  tool("Wb_SolidSquaLin", [&](Image& im, int x, Rgb c) {
    Box(im, x + 7, 8, x + 23, 20, fillInk, true, 4);
    Box(im, x + 7, 8, x + 23, 20, c, false, 4);
  });
  tool("Wb_Round", [](Image& im, int x, Rgb c) { Oval(im, x + 15, 14, 8, 6, c, false); });
  tool("Wb_SolidRound", [&](Image& im, int x, Rgb c) {
    Oval(im, x + 15, 14, 8, 6, fillInk, true);
    Oval(im, x + 15, 14, 8, 6, c, false);
  });
  tool("Wb_Edit", [](Image& im, int x, Rgb c) {  // text: a T
    Line(im, x + 9, 8, x + 21, 8, c, 2);
    Line(im, x + 15, 8, x + 15, 21, c, 2);
  });
  tool("Wb_StrongPen2", [](Image& im, int x, Rgb c) {  // polygon
    Line(im, x + 8, 20, x + 12, 8, c);
    Line(im, x + 12, 8, x + 22, 11, c);
    Line(im, x + 22, 11, x + 19, 21, c);
    Line(im, x + 19, 21, x + 8, 20, c);
  });
  tool("Wb_ThinPen2", [](Image& im, int x, Rgb c) {  // polyline
    Line(im, x + 6, 20, x + 12, 9, c);
    Line(im, x + 12, 9, x + 18, 18, c);
    Line(im, x + 18, 18, x + 24, 8, c);
  });
  tool("Wb_Font", [](Image& im, int x, Rgb c) { LetterA(im, x + 9, 7, c); });
  tool("Wb_FILE", [](Image& im, int x, Rgb c) {  // a new page
    Box(im, x + 9, 6, x + 21, 22, c, false);
    Line(im, x + 17, 6, x + 21, 10, c);
    Line(im, x + 12, 14, x + 18, 14, c);
    Line(im, x + 15, 11, x + 15, 17, c);
  });
  tool("Wb_OPEN", [](Image& im, int x, Rgb c) {  // a folder
    Box(im, x + 6, 10, x + 24, 21, c, false);
    Box(im, x + 6, 7, x + 13, 10, c, false);
  });
  tool("wbCOPYPIC", [](Image& im, int x, Rgb c) {  // a camera
    Box(im, x + 6, 10, x + 24, 21, c, false, 2);
    Oval(im, x + 15, 15, 4, 4, c, false);
  });
  // Page bar buttons: 21 x 20.
  auto bar = [&](const char* name, auto glyph) {
    ok &= WriteBmp(wb / (std::string(name) + ".bmp"), WbFaces(21, 20, glyph), 24);
  };
  bar("Wb_SAVE", [](Image& im, int x, Rgb c) {
    Box(im, x + 4, 4, x + 16, 16, c, false);
    Box(im, x + 7, 4, x + 13, 8, c, true);
  });
  bar("Wb_PRE", [](Image& im, int x, Rgb c) {
    for (int i = 0; i < 6; ++i) Line(im, x + 7 + i, 10 - i, x + 7 + i, 10 + i, c);
  });
  bar("Wb_NEXT", [](Image& im, int x, Rgb c) {
    for (int i = 0; i < 6; ++i) Line(im, x + 13 - i, 10 - i, x + 13 - i, 10 + i, c);
  });
  bar("Wb_GOTO", [](Image& im, int x, Rgb c) {
    Line(im, x + 4, 10, x + 15, 10, c, 2);
    Line(im, x + 11, 6, x + 15, 10, c, 2);
    Line(im, x + 11, 14, x + 15, 10, c, 2);
  });
  bar("Wb_ZOOMIN", [](Image& im, int x, Rgb c) {
    Oval(im, x + 9, 9, 5, 5, c, false);
    Line(im, x + 13, 13, x + 17, 17, c, 2);
    Line(im, x + 7, 9, x + 11, 9, c);
    Line(im, x + 9, 7, x + 9, 11, c);
  });
  bar("Wb_ZOOMOUT", [](Image& im, int x, Rgb c) {
    Oval(im, x + 9, 9, 5, 5, c, false);
    Line(im, x + 13, 13, x + 17, 17, c, 2);
    Line(im, x + 7, 9, x + 11, 9, c);
  });
  // Grid check box: a ruler, 62 x 25.
  ok &= WriteBmp(wb / "wbkedu.bmp", WbFaces(62, 25, [](Image& im, int x, Rgb c) {
                   Line(im, x + 6, 17, x + 55, 17, c);
                   for (int i = 0; i <= 10; ++i) Line(im, x + 6 + 5 * i, 17, x + 6 + 5 * i, i % 2 ? 14 : 10, c);
                 }),
                 24);
  // Backgrounds: the palette 65 wide (cut vertically at 80 and 400), the
  // page bar 27 high (cut horizontally at 70 and 130).
  {
    Image left(65, 480, kBody);
    Gradient(left, 0, 0, 65, 80, {214, 226, 242}, kBody);
    Gradient(left, 0, 400, 65, 480, kBody, {214, 226, 242});
    for (int y = 0; y < 480; ++y) left.Set(64, y, kEdge);
    for (int x = 8; x < 57; ++x) left.Set(x, 24, kEdge);
    ok &= WriteBmp(wb / "wbleftbar.bmp", left, 24);
    Image top(200, 27, kBody);
    Gradient(top, 0, 0, 200, 27, {246, 248, 252}, {214, 226, 242});
    for (int x = 0; x < 200; ++x) top.Set(x, 26, kEdge);
    ok &= WriteBmp(wb / "wbtopbar.bmp", top, 24);
  }
  return ok;
}
// The whiteboard library's cursors and stamp icon, 32 x 32 on a transparent
// ground: 1036 drawing (a pen, hot spot at its tip), 1520 erasing (an eraser,
// hot spot at its rubbing end), 1521 selecting (a four-way arrow, hot
// spot in its middle), icon 1137 the icon tool's stamp (a red marker pin).
bool WriteWhiteboardCursors(const std::filesystem::path& res) {
  bool ok = true;
  const Rgb black{0, 0, 0}, white{255, 255, 255};
  {
    Image pen(32, 32, black, 0);
    Line(pen, 2, 27, 26, 3, white, 5);
    Line(pen, 3, 27, 26, 4, {40, 64, 110}, 3);
    Line(pen, 21, 7, 24, 4, {214, 40, 40}, 3);
    Line(pen, 1, 30, 4, 27, black, 2);
    ok &= WriteIconFile(res / "1036.cur", pen, 1, 30);
  }
  {
    // A block lying from its rubbing end (6, 24) up to (24, 6), 10 wide.
    Image eraser(32, 32, black, 0);
    const double ax = 6, ay = 24, bx = 24, by = 6, len = std::hypot(bx - ax, by - ay);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        double t = ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / (len * len);
        double d = std::fabs((x - ax) * (by - ay) - (y - ay) * (bx - ax)) / len;
        if (t < -0.15 || t > 1.0 || d > 5) continue;
        bool edge = d > 4 || t * len < -1.5 || (1 - t) * len < 1;
        eraser.Set(x, y, edge ? black : t < 0.3 ? Rgb{236, 112, 140} : white);
      }
    ok &= WriteIconFile(res / "1520.cur", eraser, 5, 25);
  }
  {
    Image move(32, 32, black, 0);
    auto arrows = [&](Rgb c, int w) {
      Line(move, 15, 2, 15, 28, c, w);
      Line(move, 2, 15, 28, 15, c, w);
      for (int i = 0; i < 5; ++i) {
        Line(move, 15 - i, 2 + i, 15 + i, 2 + i, c, w);
        Line(move, 15 - i, 28 - i, 15 + i, 28 - i, c, w);
        Line(move, 2 + i, 15 - i, 2 + i, 15 + i, c, w);
        Line(move, 28 - i, 15 - i, 28 - i, 15 + i, c, w);
      }
    };
    arrows(white, 3);
    arrows(black, 1);
    ok &= WriteIconFile(res / "1521.cur", move, 15, 15);
  }
  {
    Image pin(32, 32, black, 0);
    Oval(pin, 16, 12, 10, 10, {120, 16, 16}, true);
    Oval(pin, 16, 12, 9, 9, {214, 40, 40}, true);
    for (int y = 18; y < 31; ++y)
      for (int x = 16 - (31 - y) / 2; x <= 16 + (31 - y) / 2; ++x) pin.Set(x, y, {214, 40, 40});
    Line(pin, 16, 22, 16, 30, {120, 16, 16});
    Oval(pin, 13, 9, 3, 3, {250, 210, 210}, true);
    ok &= WriteIconFile(res / "1137.ico", pin, -1, -1);
  }
  return ok;
}

// ---- the record player ---------------------------------------------------------

// The control bar's colour, around its round buttons.
constexpr Rgb kPlayerBar{40, 58, 90};

// A round transport button of size n: a disc on the control bar's colour,
// lit when hot, darker when pressed, the glyph in white.
template <class G>
Image PlayerDisc(int n, int look, G glyph) {
  Image im(n, n, kPlayerBar);
  const Rgb tops[3] = {{96, 128, 180}, {62, 92, 146}, {130, 166, 222}};  // normal, pressed, hover
  const Rgb bottoms[3] = {{52, 78, 120}, {34, 52, 86}, {82, 122, 186}};
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double dx = x + 0.5 - n / 2.0, dy = y + 0.5 - n / 2.0, d = dx * dx + dy * dy, r = n / 2.0 - 0.5;
      if (d <= r * r) im.Set(x, y, d >= (r - 1) * (r - 1) ? Rgb{24, 36, 60} : Mix(tops[look], bottoms[look], double(y) / n));
    }
  glyph(im, n, Rgb{255, 255, 255});
  return im;
}

bool WritePlayerSkins(const std::filesystem::path& root) {
  bool ok = true;
  const std::filesystem::path res = root / "reel", zp = root / "ZelPLAYER";
  auto put = [&](int id, const Image& im) { ok &= WriteBmp(res / (std::to_string(id) + ".bmp"), im, 24); };
  auto play = [](Image& im, int n, Rgb c) {
    for (int y = n / 3; y < n - n / 3; ++y)
      for (int x = n * 2 / 5; x < n * 2 / 5 + (std::min(y - n / 3, n - n / 3 - 1 - y)) + 1; ++x) im.Set(x, y, c);
  };
  auto pause = [](Image& im, int n, Rgb c) {
    Box(im, n * 3 / 8 - 1, n / 3, n * 3 / 8 + 1, n - n / 3, c, true);
    Box(im, n * 5 / 8 - 2, n / 3, n * 5 / 8, n - n / 3, c, true);
  };
  auto stop = [](Image& im, int n, Rgb c) { Box(im, n / 3, n / 3, n - n / 3 - 1, n - n / 3 - 1, c, true); };
  auto full = [](Image& im, int n, Rgb c) { Box(im, n / 4 + 1, n / 4 + 2, n - n / 4 - 2, n - n / 4 - 3, c, false); };
  auto speaker = [](Image& im, int n, Rgb c) {
    Box(im, n / 4, n * 2 / 5, n / 4 + 2, n * 3 / 5, c, true);
    for (int i = 0; i < n / 5; ++i) Line(im, n / 4 + 3 + i, n * 2 / 5 - i, n / 4 + 3 + i, n * 3 / 5 + i, c);
  };
  auto muted = [&](Image& im, int n, Rgb c) {
    speaker(im, n, c);
    Line(im, n * 3 / 5, n * 2 / 5, n * 4 / 5, n * 3 / 5, {255, 190, 190});
    Line(im, n * 3 / 5, n * 3 / 5, n * 4 / 5, n * 2 / 5, {255, 190, 190});
  };
  auto open = [](Image& im, int n, Rgb c) {
    Box(im, n / 4, n * 2 / 5, n - n / 4 - 1, n - n / 3, c, false);
    Line(im, n / 4, n * 2 / 5 - 1, n / 2 - 1, n * 2 / 5 - 1, c);
  };
  auto dash = [](Image& im, int n, Rgb c) { Line(im, n / 4, n / 2, n - n / 4 - 1, n / 2, c); };
  auto cross = [](Image& im, int n, Rgb c) {
    Line(im, n / 4 + 1, n / 4 + 1, n - n / 4 - 2, n - n / 4 - 2, c);
    Line(im, n - n / 4 - 2, n / 4 + 1, n / 4 + 1, n - n / 4 - 2, c);
  };
  // Control bar faces by id: normal, pressed and hover of each button.
  const int kPlay[3] = {137, 138, 136}, kPause[3] = {158, 159, 157}, kStop[3] = {144, 132, 145},
            kFull[3] = {134, 135, 133}, kMute[3] = {142, 143, 141}, kMuted[3] = {139, 140, 151},
            kOpen[3] = {148, 146, 147}, kMin[3] = {154, 155, 156}, kClose[3] = {152, 153, 150};
  for (int look = 0; look < 3; ++look) {
    put(kPlay[look], PlayerDisc(44, look, play));
    put(kPause[look], PlayerDisc(44, look, pause));
    put(kStop[look], PlayerDisc(32, look, stop));
    put(kFull[look], PlayerDisc(22, look, full));
    put(kMute[look], PlayerDisc(22, look, speaker));
    put(kMuted[look], PlayerDisc(22, look, muted));
    put(kOpen[look], PlayerDisc(22, look, open));
    put(kMin[look], PlayerDisc(15, look, dash));
    put(kClose[look], PlayerDisc(15, look, cross));
  }
  put(149, PlayerDisc(22, 0, open));
  // The seek bar: thumb 172 (three 19 x 15 frames), the channel before (174)
  // and after (176) the thumb, the end caps 177 and 187; 173 and 175 are
  // the vertical variants, unused by the bar.
  {
    Image thumb(57, 15, kPlayerBar);
    for (int f = 0; f < 3; ++f) {
      const Rgb face[3] = {{230, 236, 246}, {255, 255, 255}, {170, 196, 236}};
      for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 19; ++x)
          if (InRounded(x, y, 19, 15, 5)) thumb.Set(f * 19 + x, y, OnEdge(x, y, 19, 15, 5) ? Rgb{60, 90, 140} : face[f]);
    }
    put(172, thumb);
    auto channel = [](int w, int h, Rgb fill) {
      Image im(w, h, kPlayerBar);
      for (int x = 0; x < w; ++x)
        for (int y = h / 2 - 2; y <= h / 2 + 2; ++y) im.Set(x, y, y == h / 2 - 2 || y == h / 2 + 2 ? Rgb{24, 36, 60} : fill);
      return im;
    };
    put(174, channel(107, 15, {118, 156, 214}));
    put(176, channel(107, 15, {96, 104, 118}));
    put(173, channel(15, 107, {118, 156, 214}));
    put(175, channel(15, 107, {96, 104, 118}));
    Image cap(5, 15, kPlayerBar);
    put(177, cap);
    put(187, cap);
  }
  // The about box's OK button, active and idle, 88 x 24, red corners.
  put(166, ButtonFace(88, 24, kBtnHot, kBtnHotLo, kTitle));
  put(167, ButtonFace(88, 24, kBtn, kBtnLo, kEdge));
  // Menu icons: 181 exit, 182 open, 183 an item.
  {
    auto icon = [&](int id, auto glyph) {
      Image im(16, 16, kBody, 0);
      glyph(im);
      ok &= WriteIconFile(res / (std::to_string(id) + ".ico"), im, -1, -1);
    };
    icon(181, [](Image& im) { Box(im, 3, 2, 10, 13, kTitle, false), Line(im, 8, 8, 14, 8, {196, 64, 64}, 2); });
    icon(182, [](Image& im) { Box(im, 1, 5, 14, 13, {200, 160, 60}, true), Box(im, 1, 3, 6, 5, {200, 160, 60}, true); });
    icon(183, [](Image& im) { Oval(im, 7, 7, 5, 5, kTitleHi, true); });
  }
  // The frame: caption 400 x 30 (cut at 30 and 370), the caption buttons
  // 27 x 20 in three looks, the borders, and the strips of the main dialog
  // and the control bar.
  {
    Image cap(400, 30, kTitle);
    Gradient(cap, 0, 0, 400, 30, {70, 100, 150}, {36, 56, 92});
    for (int x = 0; x < 400; ++x) cap.Set(x, 0, {110, 140, 190});
    for (int y = 8; y < 22; ++y)
      for (int x = 10; x < 26; ++x)
        if (InRounded(x - 10, y - 8, 16, 14, 3)) cap.Set(x, y, {220, 230, 246});
    ok &= WriteBmp(zp / "caption.bmp", cap, 24);
    struct {
      const char* name;
      int kind;  // 0 max, 1 min, 2 restore, 3 close
    } btns[4] = {{"Max", 0}, {"Min", 1}, {"Restore", 2}, {"Close", 3}};
    const char* looks[3] = {"Normal", "Down", "Drap"};
    for (const auto& b : btns)
      for (int l = 0; l < 3; ++l) {
        Image im(27, 20, kTitle);
        const Rgb top[3] = {{70, 100, 150}, {30, 46, 76}, {110, 146, 204}};
        const Rgb bottom[3] = {{44, 66, 104}, {24, 36, 60}, {70, 104, 160}};
        Rgb t = top[l], bm = bottom[l];
        if (b.kind == 3 && l) t = l == 1 ? Rgb{150, 40, 40} : Rgb{220, 80, 80}, bm = l == 1 ? Rgb{110, 30, 30} : Rgb{180, 50, 50};
        Gradient(im, 0, 0, 27, 20, t, bm);
        Box(im, 0, 0, 26, 19, {24, 36, 60}, false, 3);
        const Rgb w{255, 255, 255};
        if (b.kind == 0) Box(im, 8, 5, 18, 14, w, false), Line(im, 8, 6, 18, 6, w);
        if (b.kind == 1) Line(im, 9, 13, 17, 13, w, 2);
        if (b.kind == 2) Box(im, 10, 7, 17, 14, w, false), Line(im, 12, 4, 19, 4, w), Line(im, 19, 4, 19, 11, w);
        if (b.kind == 3) Line(im, 9, 5, 17, 14, w, 2), Line(im, 17, 5, 9, 14, w, 2);
        ok &= WriteBmp(zp / (std::string(b.name) + looks[l] + ".bmp"), im, 24);
      }
    Image side(4, 92, {36, 56, 92});
    for (int y = 0; y < 92; ++y) side.Set(0, y, {24, 36, 60}), side.Set(3, y, {24, 36, 60});
    ok &= WriteBmp(zp / "DBFrameSysBorderLeft.bmp", side, 24);
    ok &= WriteBmp(zp / "DBFrameSysBorderRight.bmp", side, 24);
    Image bottom(62, 6, {36, 56, 92});
    for (int x = 0; x < 62; ++x) bottom.Set(x, 5, {24, 36, 60});
    ok &= WriteBmp(zp / "DBFrameSysBorderBottom.bmp", bottom, 24);
    // The menu strip under the caption, one colour so that the menu bar
    // over it can be filled the same.
    Image bk1(80, 26, kPlayerBar), bk2(50, 26, kPlayerBar);
    for (int y = 0; y < 26; ++y) bk1.Set(0, y, {24, 36, 60});
    ok &= WriteBmp(zp / "ControlBk1.bmp", bk1, 24);
    ok &= WriteBmp(zp / "ControlBk2.bmp", bk2, 24);
    Image bar(400, 68, kPlayerBar);
    for (int x = 0; x < 400; ++x) bar.Set(x, 0, {110, 140, 190}), bar.Set(x, 67, {24, 36, 60});
    ok &= WriteBmp(zp / "DlgZelPlayerBack.bmp", bar, 24);
  }
  return ok;
}

// panelskins.cpp: the room panels' faces, drawn with captions.
bool WritePanelSkins(const std::filesystem::path& root);

// Remote assistance: the controlled user's stop button (24 x 24, normal and
// hover) and the controller's toolbar buttons (18 x 18); red is see-through.
bool WriteRemoteSkins(const std::filesystem::path& root) {
  bool ok = true;
  for (int hot = 0; hot < 2; ++hot) {
    Image im(24, 24, kRed);
    const Rgb face = hot ? Rgb{226, 62, 52} : Rgb{186, 32, 32};
    Box(im, 0, 0, 23, 23, face, true, 5);
    Box(im, 0, 0, 23, 23, Rgb{120, 16, 16}, false, 5);
    Box(im, 7, 7, 16, 16, Rgb{250, 250, 250}, true, 1);
    ok &= WriteBmp(root / "ZelBG" / (hot ? "RemoteCtrStopOn.bmp" : "RemoteCtrStop.bmp"), im, 24);
  }
  const Rgb ink{40, 60, 96};
  auto face = [&](auto glyph) {
    Image im(18, 18, kRed);
    Box(im, 0, 0, 17, 17, kBtn, true, 3);
    Box(im, 0, 0, 17, 17, kEdge, false, 3);
    glyph(im);
    return im;
  };
  auto pin = [&](bool in, bool dark) {
    return face([&](Image& im) {
      const Rgb c = dark ? Rgb{20, 36, 70} : ink;
      Box(im, 6, 3, 11, 8, c, in);
      Line(im, 4, 9, 13, 9, c);
      Line(im, 8, 10, 8, 14, c, 2);
    });
  };
  const std::filesystem::path ul = root / "ZelULSD";
  ok &= WriteBmp(ul / "ZelYKD.bmp", pin(true, false), 24);
  ok &= WriteBmp(ul / "dock.bmp", pin(true, true), 24);
  ok &= WriteBmp(ul / "ZelUK.bmp", pin(false, false), 24);
  ok &= WriteBmp(ul / "ZelCLR.bmp", face([](Image& im) {
                   const Rgb bars[3] = {{210, 40, 40}, {40, 160, 60}, {40, 80, 210}};
                   for (int i = 0; i < 3; ++i) Box(im, 4 + i * 4, 4, 6 + i * 4, 13, bars[i], true);
                 }), 24);
  ok &= WriteBmp(ul / "ZelZC.bmp", face([](Image& im) {
                   for (int i = 0; i < 3; ++i) Box(im, 4 + i * 4, 4, 6 + i * 4, 13, Rgb{70 + i * 50, 70 + i * 50, 70 + i * 50}, true);
                 }), 24);
  ok &= WriteBmp(ul / "ZelDN.bmp", face([&](Image& im) { Box(im, 4, 11, 13, 12, ink, true); }), 24);
  ok &= WriteBmp(ul / "ZelDKE.bmp", face([&](Image& im) {
                   Box(im, 6, 3, 14, 10, ink, false);
                   Box(im, 3, 7, 11, 14, kBtn, true);
                   Box(im, 3, 7, 11, 14, ink, false);
                 }), 24);
  ok &= WriteBmp(ul / "ZelDKC.bmp", face([&](Image& im) {
                   Line(im, 4, 4, 12, 12, ink, 2);
                   Line(im, 12, 4, 4, 12, ink, 2);
                 }), 24);
  return ok;
}

// The shared-browsing toolbar: its background, bitmap 400 (normal and hot)
// and 399 (disabled), six 24 x 24 places (back, forward, stop, refresh,
// the address box's place, go) on magenta, the colour of the mask; the
// document tree's icons 238 (closed folder), 239 (open folder) and 241
// (file); the share dialog's background Zel_DT.
bool WriteWebSkins(const std::filesystem::path& root) {
  bool ok = true;
  Image bar(8, 33, kBand);
  Gradient(bar, 0, 0, 8, 33, {232, 242, 252}, {196, 218, 240});
  for (int x = 0; x < 8; ++x) bar.Set(x, 32, {150, 176, 210});
  ok &= WriteBmp(root / "WBToolBarBkgnd.bmp", bar, 24);
  const Rgb mask{255, 0, 255};
  for (int disabled = 0; disabled < 2; ++disabled) {
    Image strip(6 * 24, 24, mask);
    const Rgb ink = disabled ? Rgb{160, 160, 160} : Rgb{38, 84, 150};
    const Rgb go = disabled ? Rgb{170, 170, 170} : Rgb{40, 140, 60};
    for (int k = 0; k < 6; ++k) {
      const int x0 = k * 24;
      switch (k) {
        case 0:  // back: an arrow to the left
        case 1:  // forward
          for (int i = 0; i < 7; ++i)
            for (int j = -i; j <= i; ++j) strip.Set(k == 0 ? x0 + 5 + i : x0 + 18 - i, 12 + j, ink);
          Box(strip, k == 0 ? x0 + 12 : x0 + 5, 9, k == 0 ? x0 + 19 : x0 + 12, 15, ink, true);
          break;
        case 2:  // stop: a red-edged cross
          for (int i = 0; i < 12; ++i) {
            Line(strip, x0 + 6, 6, x0 + 17, 17, disabled ? ink : Rgb{190, 40, 40}, 2);
            Line(strip, x0 + 17, 6, x0 + 6, 17, disabled ? ink : Rgb{190, 40, 40}, 2);
          }
          break;
        case 3:  // refresh: a ring with a head
          Oval(strip, x0 + 12, 12, 7, 7, ink, false);
          Oval(strip, x0 + 12, 12, 6, 6, ink, false);
          Box(strip, x0 + 14, 3, x0 + 20, 9, mask, true);
          for (int i = 0; i < 4; ++i) Line(strip, x0 + 15 + i, 4, x0 + 15 + i, 4 + 4 - i, ink);
          break;
        case 4:  // the address box's place: empty
          break;
        default:  // go: a green arrow
          for (int i = 0; i < 8; ++i)
            for (int j = -i; j <= i; ++j) strip.Set(x0 + 19 - i, 12 + j, go);
          Box(strip, x0 + 4, 9, x0 + 12, 15, go, true);
      }
    }
    ok &= WriteBmp(root / "res" / (disabled ? "399.bmp" : "400.bmp"), strip, 24);
  }
  auto folder = [](bool open) {
    Image im(16, 16, {0, 0, 0}, 0);
    const Rgb edge{176, 128, 30}, face{250, 210, 100}, lit{255, 232, 150};
    Box(im, 1, 3, 7, 5, edge, true);
    Box(im, 1, 4, 14, 13, edge, true);
    Box(im, 2, 5, 13, 12, face, true);
    if (open) {
      for (int y = 8; y < 13; ++y) Line(im, 3 + (y - 8), y, 15 - (12 - y) / 2, y, lit);
      Line(im, 3, 8, 15, 8, edge);
    }
    return im;
  };
  ok &= WriteIconFile(root / "res" / "238.ico", folder(false), -1, -1);
  ok &= WriteIconFile(root / "res" / "239.ico", folder(true), -1, -1);
  {
    Image im(16, 16, {0, 0, 0}, 0);
    Box(im, 3, 1, 12, 14, {110, 120, 140}, true);
    Box(im, 4, 2, 11, 13, {255, 255, 255}, true);
    for (int y = 4; y < 12; y += 2) Line(im, 5, y, 10, y, {120, 150, 200});
    ok &= WriteIconFile(root / "res" / "241.ico", im, -1, -1);
  }
  {
    Image dt(343, 126, kBand);
    Gradient(dt, 0, 0, 343, 126, {226, 240, 250}, {184, 212, 236});
    Gradient(dt, 0, 0, 343, 24, kBandHi, kBand);
    Box(dt, 0, 0, 342, 125, kEdge, false, 8);
    ok &= WriteBmp(root / "ZelBG" / "Zel_DT.bmp", dt, 24);
  }
  return ok;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: skingen <skins folder>\n");
    return 2;
  }
  std::filesystem::path root = argv[1];
  std::filesystem::path zel = root / "ZelBG";
  bool ok = true;
  ok &= WriteJpeg(root / "dunra.jpg", VideoBackground(352, 288));
  ok &= WriteJpeg(root / "dunra_small.jpg", VideoBackground(176, 144));
  // The record list's background: a title band over the list, rounded.
  ok &= WriteBmp(zel / "ZelSelect.bmp", Panel(236, 300, 34, 15, kBandHi, kBand), 24);
  // The record player's background behind its view and in empty video
  // windows, and the media pane's picture for a stream without video.
  // Shrunk to a quarter and less in the small windows of the layouts.
  ok &= WriteJpeg(root / "ZelPLAYER" / "ZelPlayerBk.jpg", VideoBackground(640, 480, 4));
  ok &= WriteJpeg(root / "Zel.jpg", VideoBackground(352, 288));
  // Prompt box: 260 x 100 with a title band under the bold title.
  // Its title is drawn in black, so the band is light.
  ok &= WriteBmp(zel / "Zel_M.bmp", Panel(260, 100, 30, 8, kBandHi, kBand), 24);
  ok &= WriteBmp(zel / "Zel_NOM.bmp", ButtonFace(55, 22, kBtn, kBtnLo, kEdge), 24);
  ok &= WriteBmp(zel / "Zel_MO.bmp", ButtonFace(55, 22, kBtnHot, kBtnHotLo, kTitle), 24);
  ok &= WriteBmp(zel / "Zel_NM.bmp", ButtonFace(55, 22, kBtn, kBtnLo, kEdge), 24);
  ok &= WriteBmp(zel / "Zel_NON.bmp", ButtonFace(55, 22, kBtnHot, kBtnHotLo, kTitle), 24);
  ok &= WriteBmp(zel / "close.bmp", CloseBox(false), 24);
  ok &= WriteBmp(zel / "closeOn.bmp", CloseBox(true), 24);
  // List header: a 25-row band, its left and right column edges.
  {
    Image hs(1, 25, kBtn), st(2, 25, kBtn), eb(2, 25, kBtn);
    Gradient(hs, 0, 0, 1, 25, {246, 248, 252}, {206, 216, 230});
    Gradient(st, 0, 0, 2, 25, {246, 248, 252}, {206, 216, 230});
    for (int y = 0; y < 25; ++y) st.Set(0, y, {255, 255, 255});
    Gradient(eb, 0, 0, 2, 25, {246, 248, 252}, {206, 216, 230});
    for (int y = 3; y < 22; ++y) eb.Set(1, y, kEdge);
    ok &= WriteBmp(zel / "Zel_HS.bmp", hs, 24);
    ok &= WriteBmp(zel / "Zel_ST.bmp", st, 24);
    ok &= WriteBmp(zel / "Zel_eb.bmp", eb, 24);
  }
  // Shaped dialogs: login and about, cut by alpha at their rounded corners.
  {
    // The login dialog's two edits (180 x 20 at x 146, y 141 and 178) draw
    // no frame of their own: the background frames them, in the grey of
    // the server combo's frame.
    // Its items end at y 259 and x 403: the window ends 31 rows below them,
    // and the emblem stands in the header band's free right half. Titles are
    // black, so the bands are light, as the prompt box's.
    Image lb = ShapedBackground(520, 290, 72, 12, kBandHi, kBand);
    People(lb, 420, 20, 44, kTitleHi, kBand);
    for (int top : {140, 177}) {
      for (int x = 145; x <= 326; ++x) lb.Set(x, top, {128, 128, 128}), lb.Set(x, top + 21, {128, 128, 128});
      for (int y = top; y <= top + 21; ++y) lb.Set(145, y, {128, 128, 128}), lb.Set(326, y, {128, 128, 128});
    }
    ok &= WriteBmp(zel / "Zel_LB.bmp", lb, 32);
  }
  ok &= WriteBmp(root / "about_32.bmp", ShapedBackground(400, 260, 36, 12), 32);
  ok &= WriteBmp(zel / "Zel_D.bmp", Panel(310, 230, 30, 8), 24);
  // File transfer (600 x 350) and its receiver selection (300 x 200); the
  // wide open-folder button, normal and hover.
  ok &= WriteBmp(zel / "Zel_FILE.bmp", Panel(600, 350, 30, 8, kBandHi, kBand), 24);
  ok &= WriteBmp(zel / "Zel_T.bmp", Panel(300, 200, 30, 8, kBandHi, kBand), 24);
  ok &= WriteBmp(zel / "Zel_NRM.bmp", ButtonFace(90, 21, kBtn, kBtnLo, kEdge), 24);
  ok &= WriteBmp(zel / "Zel_NO.bmp", ButtonFace(90, 21, kBtnHot, kBtnHotLo, kTitle), 24);
  // Media sharing: the picture without video (and its second picture),
  // the five 21 x 21 control faces (normal, hover, disabled) and the
  // position slider's channel (before and after the thumb) and thumb
  // (three 9 x 11 frames).
  {
    ok &= WriteJpeg(root / "Zel.jpg", VideoBackground(352, 288));
    Image one = VideoBackground(352, 288);
    Gradient(one, 0, 0, 352, 288, Rgb{30, 30, 30}, Rgb{10, 10, 10});
    ok &= WriteJpeg(root / "Zel1.jpg", one);
    std::filesystem::create_directories(root / "ZelPLAY");
    const Rgb strip{232, 232, 232};
    auto face = [&](const char* name, auto glyph) {
      const struct {
        const char* suffix;
        Rgb top, bottom, ink;
      } looks[3] = {{"", kBtn, kBtnLo, {40, 60, 96}},
                    {"_H", kBtnHot, kBtnHotLo, {255, 255, 255}},
                    {"_D", {236, 236, 236}, {222, 222, 222}, {170, 170, 170}}};
      for (const auto& l : looks) {
        Image im(21, 21, strip);
        Gradient(im, 1, 1, 20, 20, l.top, l.bottom);
        for (int i = 1; i < 20; ++i)
          im.Set(i, 0, kEdge), im.Set(i, 20, kEdge), im.Set(0, i, kEdge), im.Set(20, i, kEdge);
        glyph(im, l.ink);
        ok &= WriteBmp(root / "ZelPLAY" / (std::string(name) + l.suffix + ".bmp"), im, 24);
      }
    };
    face("Play", [](Image& im, Rgb c) {
      for (int x = 7; x < 15; ++x)
        for (int y = 10 - (15 - x) / 2 - 1; y <= 10 + (15 - x) / 2 + 1 && x < 15; ++y) im.Set(x, y, c);
    });
    face("Pause", [](Image& im, Rgb c) {
      for (int y = 6; y < 15; ++y) im.Set(7, y, c), im.Set(8, y, c), im.Set(12, y, c), im.Set(13, y, c);
    });
    face("Stop", [](Image& im, Rgb c) {
      for (int y = 6; y < 15; ++y)
        for (int x = 6; x < 15; ++x) im.Set(x, y, c);
    });
    face("Open", [](Image& im, Rgb c) {
      for (int x = 5; x < 16; ++x) im.Set(x, 7, c), im.Set(x, 14, c);
      for (int y = 7; y < 15; ++y) im.Set(5, y, c), im.Set(15, y, c);
      for (int x = 5; x < 10; ++x) im.Set(x, 6, c);
    });
    face("Quality", [](Image& im, Rgb c) {
      for (int i = 0; i < 4; ++i)
        for (int y = 14 - 2 * i; y < 15; ++y) im.Set(6 + 3 * i, y, c), im.Set(7 + 3 * i, y, c);
    });
    Image before(60, 20, strip), after(60, 20, strip);
    for (int x = 0; x < 60; ++x)
      for (int y = 8; y < 12; ++y) before.Set(x, y, kBtnHotLo), after.Set(x, y, {190, 190, 190});
    ok &= WriteBmp(root / "ZelPLAY" / "SliderBefore.bmp", before, 24);
    ok &= WriteBmp(root / "ZelPLAY" / "SliderAfter.bmp", after, 24);
    Image thumb(27, 11, strip);
    const Rgb inks[3] = {{78, 108, 156}, {118, 156, 214}, {40, 60, 96}};
    for (int f = 0; f < 3; ++f)
      for (int y = 0; y < 11; ++y)
        for (int x = 1; x < 8; ++x) thumb.Set(f * 9 + x, y, inks[f]);
    ok &= WriteBmp(root / "ZelPLAY" / "SliderThumb.bmp", thumb, 24);
  }
  // Room-transfer presets.
  ok &= WriteBmp(zel / "Zel_R.bmp", Panel(400, 300, 30, 8), 24);
  // The room-switch program: its background and its button, normal and hover.
  std::filesystem::create_directories(root / "roomhop");
  ok &= WriteBmp(root / "roomhop" / "130.bmp", Panel(300, 130, 30, 5), 24);
  ok &= WriteBmp(root / "roomhop" / "131.bmp", ButtonFace(60, 22, kBtn, kBtnLo, kEdge), 24);
  ok &= WriteBmp(root / "roomhop" / "132.bmp", ButtonFace(60, 22, kBtnHot, kBtnHotLo, kTitle), 24);
  // The updater: its background, close box and button, each normal and hover.
  std::filesystem::create_directories(root / "update");
  // Its title is drawn in black, so the band is light.
  ok &= WriteBmp(root / "update" / "129.bmp", Panel(330, 120, 30, 8, kBandHi, kBand), 24);
  ok &= WriteBmp(root / "update" / "130.bmp", CloseBox(false), 24);
  ok &= WriteBmp(root / "update" / "131.bmp", CloseBox(true), 24);
  ok &= WriteBmp(root / "update" / "132.bmp", ButtonFace(60, 22, kBtn, kBtnLo, kEdge), 24);
  ok &= WriteBmp(root / "update" / "133.bmp", ButtonFace(60, 22, kBtnHot, kBtnHotLo, kTitle), 24);
  // Room list and its buttons; login buttons; chair password; notice.
  {
    // The list spans x 4 to 520: four more columns keep it off the right
    // edge as it is off the left. The header band reaches down to the list.
    Image cg = ShapedBackground(524, 345, 72, 12, kBandHi, kBand);
    People(cg, 420, 20, 44, kTitleHi, kBand);
    ok &= WriteBmp(zel / "Zel_CG.bmp", cg, 32);
  }
  ok &= WriteBmp(zel / "Zel_MF.bmp", ButtonFace(55, 22, kBtn, kBtnLo, kEdge), 24);
  ok &= WriteBmp(zel / "Zel_NCF.bmp", ButtonFace(55, 22, kBtnHot, kBtnHotLo, kTitle), 24);
  ok &= WriteBmp(zel / "Zel_LN.bmp", ButtonFace(68, 24, kBtn, kBtnLo, kEdge), 24);
  ok &= WriteBmp(zel / "Zel_NLN.bmp", ButtonFace(68, 24, kBtnHot, kBtnHotLo, kTitle), 24);
  ok &= WriteBmp(zel / "Zel_LC.bmp", ButtonFace(68, 24, kBtnHot, kBtnHotLo, kTitle), 24);
  ok &= WriteBmp(zel / "Zel_NLC.bmp", ButtonFace(68, 24, kBtn, kBtnLo, kEdge), 24);
  ok &= WriteBmp(zel / "Zel_PWD.bmp", Panel(333, 113, 28, 8, kBandHi, kBand), 24);
  ok &= WriteBmp(zel / "Zel_MSD.bmp", Panel(203, 70, 1, 6, kBody, kBody), 24);
  // Scroll bars: 9 columns of 16 x 16 squares in three state rows.
  ok &= WriteBmp(zel / "Zel_BAR.bmp", ScrollBarSkin(16), 24);
  // Tab headers of the main dialog.
  ok &= WriteBmp(zel / "Tab1_S.bmp", TabFace(80, 24, true), 24);
  ok &= WriteBmp(zel / "Tab1_N.bmp", TabFace(80, 24, false), 24);
  // The main dialog's two tab buttons above its side panel are 102 x 29.
  ok &= WriteBmp(zel / "Zel_Tab_S.bmp", TabFace(102, 29, true), 24);
  ok &= WriteBmp(zel / "Zel_Tab_N.bmp", TabFace(102, 29, false), 24);
  {
    Image cs(16, 16, {255, 255, 255});
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (((x / 4) + (y / 4)) % 2) cs.Set(x, y, {226, 232, 240});
    ok &= WriteBmp(zel / "color_select.bmp", cs, 24);
  }
  // Skinned frame: caption and title band cut at 18 and 125, borders, buttons.
  {
    Image caption(160, 28, kTitle), title(160, 28, kTitle);
    Gradient(caption, 0, 0, 160, 28, kTitleHi, kTitle);
    Gradient(title, 0, 0, 160, 28, {66, 94, 140}, {46, 70, 110});
    ok &= WriteBmp(root / "DBFrameCaption.bmp", caption, 24);
    ok &= WriteBmp(root / "DBFrameTitleBk.bmp", title, 24);
    Image left(4, 92, kTitle), right(4, 92, kTitle), bottom(62, 4, kTitle);
    for (int y = 0; y < 92; ++y) left.Set(0, y, kTitleHi), right.Set(3, y, {30, 46, 76});
    for (int x = 0; x < 62; ++x) bottom.Set(x, 3, {30, 46, 76});
    ok &= WriteBmp(root / "DBFrameSysBorderLeft.bmp", left, 24);
    ok &= WriteBmp(root / "DBFrameSysBorderRight.bmp", right, 24);
    ok &= WriteBmp(root / "DBFrameSysBorderBottom.bmp", bottom, 24);
    // Caption buttons: 25 x 25 faces, drawn 5 pixels left of and above their
    // 25 x 25 hit rectangles, so the visible button fills the bottom-right
    // 20 x 20 of a face (where hit rectangle and face meet) over the
    // caption's own rows.
    auto captionButtons = [&](auto glyph) {
      Image band(4 * 25, 28, kTitle), out(4 * 25, 25, kTitle);
      Gradient(band, 0, 0, 4 * 25, 28, kTitleHi, kTitle);
      Image faces = FourState(20, 20, [&](Image& im, int x0, Rgb ink) { glyph(im, x0 - 3, ink); });
      for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 4 * 25; ++x) out.At(x, y) = band.At(x, y);
      for (int f = 0; f < 4; ++f)
        for (int y = 0; y < 20; ++y)
          for (int x = 0; x < 20; ++x) out.At(f * 25 + 5 + x, 5 + y) = faces.At(f * 20 + x, y);
      return out;
    };
    ok &= WriteBmp(root / "DBFrameSysMinBtn.bmp", captionButtons([](Image& im, int x0, Rgb ink) {
      for (int x = 8; x < 18; ++x) im.Set(x0 + x, 13, ink), im.Set(x0 + x, 14, ink);
    }), 24);
    ok &= WriteBmp(root / "DBFrameSysMaxBtn.bmp", captionButtons([](Image& im, int x0, Rgb ink) {
      for (int x = 8; x < 18; ++x) im.Set(x0 + x, 5, ink), im.Set(x0 + x, 6, ink), im.Set(x0 + x, 14, ink);
      for (int y = 5; y < 15; ++y) im.Set(x0 + 8, y, ink), im.Set(x0 + 17, y, ink);
    }), 24);
    ok &= WriteBmp(root / "DBFrameSysRestoreBtn.bmp", captionButtons([](Image& im, int x0, Rgb ink) {
      for (int x = 8; x < 15; ++x) im.Set(x0 + x, 8, ink), im.Set(x0 + x, 14, ink);
      for (int y = 8; y < 15; ++y) im.Set(x0 + 8, y, ink), im.Set(x0 + 14, y, ink);
      for (int x = 11; x < 18; ++x) im.Set(x0 + x, 5, ink);
      for (int y = 5; y < 11; ++y) im.Set(x0 + 17, y, ink);
    }), 24);
    ok &= WriteBmp(root / "DBFrameSysCloseBtn.bmp", captionButtons([](Image& im, int x0, Rgb ink) {
      for (int i = 0; i < 9; ++i)
        for (int t = 0; t < 2; ++t) im.Set(x0 + 9 + i + t, 5 + i, ink), im.Set(x0 + 17 - i + t, 5 + i, ink);
    }), 24);
  }
  // Tab strip of the shared browsing frame: tabs cut at 5 and 15.
  {
    Image bk(8, 24, kBand);
    Gradient(bk, 0, 0, 8, 24, kBandHi, kBand);
    ok &= WriteBmp(root / "WBTabCtrlBkgnd.bmp", bk, 24);
    ok &= WriteBmp(root / "WBTabCtrlBtnActive.bmp", TabFace(20, 24, true), 24);
    ok &= WriteBmp(root / "WBTabCtrlBtnInactive.bmp", TabFace(20, 24, false), 24);
    auto small = [](int kind) {
      return FourState(16, 16, [kind](Image& im, int x0, Rgb ink) {
        for (int i = 0; i < 4; ++i)
          for (int j = -i; j <= i; ++j) {
            if (kind == 0) im.Set(x0 + 6 + i, 8 + j, ink);
            if (kind == 1) im.Set(x0 + 9 - i, 8 + j, ink);
          }
        if (kind == 2)
          for (int i = 0; i < 7; ++i) im.Set(x0 + 4 + i, 4 + i, ink), im.Set(x0 + 10 - i, 4 + i, ink);
      });
    };
    ok &= WriteBmp(root / "WBTabCtrlBtnPrev.bmp", small(0), 24);
    ok &= WriteBmp(root / "WBTabCtrlBtnNext.bmp", small(1), 24);
    ok &= WriteBmp(root / "WBTabCtrlBtnClose.bmp", small(2), 24);
  }
  // Banner of the main frame, cut at 20 and 100; drawn 8 below the top of
  // the 28-row caption, so it is 19 rows high to stay inside it.
  {
    Image banner(300, 19, kTitle);
    Gradient(banner, 0, 0, 300, 19, {36, 56, 92}, {52, 78, 120});
    ok &= WriteBmp(root / "horseframe_title.bmp", banner, 24);
  }
  // Push buttons of the whiteboard's control demo (slatepad-controls): four
  // rounded 30 x 22 faces (normal, pressed, hover, disabled); the corners
  // outside the rounding carry the buttons' key colour RGB(74, 139, 173).
  {
    const Rgb key{74, 139, 173};
    const Rgb tops[4] = {{250, 252, 255}, {176, 196, 222}, {255, 255, 255}, {226, 228, 232}};
    const Rgb bottoms[4] = {{200, 214, 234}, {214, 226, 242}, {214, 230, 250}, {210, 212, 216}};
    Image im(120, 22, key);
    for (int f = 0; f < 4; ++f)
      for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 30; ++x)
          if (InRounded(x, y, 30, 22, 5))
            im.Set(f * 30 + x, y, OnEdge(x, y, 30, 22, 5) ? kEdge : Mix(tops[f], bottoms[f], y / 21.0));
    ok &= WriteBmp(root / "demo" / "PushButton.bmp", im, 24);
  }
  // The shared tooltip (bitmaps 195 left cap, 196 background, 194 right
  // cap), 20 rows high: a pale band with a border closed at the caps. The
  // caps are opaque pictures, so their corners stay square.
  {
    const Rgb tipTop{255, 253, 236}, tipBottom{246, 238, 200}, tipEdge{150, 138, 96};
    auto band = [&](int w, bool cap, bool left) {
      Image im(w, 20, kBody);
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < w; ++x) {
          int outer = left ? x : w - 1 - x;  // distance from the outer edge
          bool edge = y == 0 || y == 19 || (cap && outer == 0);
          im.Set(x, y, edge ? tipEdge : Mix(tipTop, tipBottom, y / 19.0));
        }
      return im;
    };
    ok &= WriteBmp(root / "res" / "195.bmp", band(16, true, true), 24);
    ok &= WriteBmp(root / "res" / "196.bmp", band(1, false, true), 24);
    ok &= WriteBmp(root / "res" / "194.bmp", band(8, true, false), 24);
  }
  // Icon 128 of the program and the frame's tray: a rounded slate square
  // with a white camera. Cursor 157 of a video drag: an arrow over a frame.
  {
    Image icon(32, 32, kTitle, 0);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (InRounded(x, y, 32, 32, 6)) icon.Set(x, y, OnEdge(x, y, 32, 32, 6) ? Rgb{30, 46, 76} : Mix(kTitleHi, kTitle, y / 31.0));
    for (int y = 11; y < 22; ++y)
      for (int x = 6; x < 20; ++x) icon.Set(x, y, {245, 248, 252});
    for (int i = 0; i < 6; ++i)
      for (int y = 16 - i; y <= 16 + i; ++y) icon.Set(20 + i, y, {245, 248, 252});
    ok &= WriteIconFile(root / "res" / "128.ico", icon, -1, -1);
    Image cur(32, 32, kBody, 0);
    const Rgb black{0, 0, 0}, white{255, 255, 255};
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x <= y && x < 11; ++x) cur.Set(x, y, (x == 0 || x == y || y == 15) ? black : white);
    for (int y = 16; y < 28; ++y)
      for (int x = 12; x < 30; ++x) cur.Set(x, y, (y == 16 || y == 27 || x == 12 || x == 29) ? black : Rgb{206, 220, 240});
    ok &= WriteIconFile(root / "res" / "157.cur", cur, 0, 0);
  }
  // Bitmaps of the program's resource table, by id: the sliders' channels
  // (341 after and 344 before the thumb, 382 and 384 one column each, 381
  // the left end cap) and thumbs (345, 383), the level meter's empty track
  // (376) and its fill pattern (380).
  {
    std::filesystem::path res = root / "res";
    ok &= WriteBmp(res / "341.bmp", Channel(70, 15, 9, false), 24);
    ok &= WriteBmp(res / "344.bmp", Channel(70, 15, 9, true), 24);
    ok &= WriteBmp(res / "345.bmp", SliderThumbs(7, 11), 24);
    ok &= WriteBmp(res / "381.bmp", Image(1, 15, kBody), 24);
    ok &= WriteBmp(res / "382.bmp", Channel(1, 15, 8, false), 24);
    ok &= WriteBmp(res / "384.bmp", Channel(1, 15, 8, true), 24);
    ok &= WriteBmp(res / "383.bmp", SliderThumbs(9, 11), 24);
    Image track(63, 5, {36, 44, 56});
    for (int x = 1; x < 63; x += 2)
      for (int y = 0; y < 5; ++y) track.Set(x, y, {52, 62, 78});
    ok &= WriteBmp(res / "376.bmp", track, 24);
    Image fill(2, 5, {96, 206, 112});
    for (int y = 0; y < 5; ++y) fill.Set(1, y, {28, 72, 40});
    ok &= WriteBmp(res / "380.bmp", fill, 24);
  }
  // Participant rows, 28 pixels high: the plain and the received
  // background, and the pictures of the type, presenter, speak and camera
  // columns, each 20 x 20 on its row's own gradient (rows are copied opaque).
  {
    std::filesystem::path ul = root / "ZelULSD";
    const Rgb plainTop{58, 96, 150}, plainBottom{38, 68, 116};
    const Rgb recvTop{40, 136, 138}, recvBottom{24, 100, 104};
    auto rowBack = [&](bool recv) {
      Image im(240, 28, plainTop);
      Gradient(im, 0, 0, 240, 28, recv ? recvTop : plainTop, recv ? recvBottom : plainBottom);
      for (int x = 0; x < 240; ++x) im.Set(x, 27, recv ? Rgb{16, 72, 76} : Rgb{28, 50, 88});
      return im;
    };
    ok &= WriteBmp(ul / "ZelNTBG.bmp", rowBack(false), 24);
    ok &= WriteBmp(ul / "ZelCKBG.bmp", rowBack(true), 24);
    // kind: 0 chair, 1 attendee, 2 listener, 3 presenter asking, 4 presenter,
    // 5 speak asking, 6 speaking, 7 several cameras broadcast, 8 one camera
    // broadcast, 9 several cameras, 10 one camera.
    auto glyph = [&](int kind, bool recv) {
      Image im(20, 20, plainTop);
      // rows 1..20 of the row gradient
      for (int y = 0; y < 20; ++y) {
        Rgb c = Mix(recv ? recvTop : plainTop, recv ? recvBottom : plainBottom, (y + 1) / 27.0);
        for (int x = 0; x < 20; ++x) im.Set(x, y, c);
      }
      auto disc = [&](int cx, int cy, int r, Rgb c) {
        for (int y = 0; y < 20; ++y)
          for (int x = 0; x < 20; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) im.Set(x, y, c);
      };
      auto box = [&](int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x) im.Set(x, y, c);
      };
      const Rgb white{245, 248, 252}, gold{246, 196, 64}, sky{120, 190, 250}, grey{170, 180, 196};
      const Rgb green{96, 214, 112}, amber{250, 176, 60}, cam{236, 80, 72}, camOff{210, 220, 232};
      switch (kind) {
        case 0: case 1: case 2: {  // a person: head and shoulders
          Rgb c = kind == 0 ? gold : kind == 1 ? sky : grey;
          disc(10, 7, 4, c);
          for (int y = 12; y < 19; ++y)
            for (int x = 3; x < 17; ++x)
              if ((x - 10) * (x - 10) + (y - 19) * (y - 19) <= 49) im.Set(x, y, c);
          if (kind == 0)  // the chair's crown
            for (int x = 6; x < 15; x += 4) im.Set(x, 1, gold), im.Set(x, 2, gold);
          break;
        }
        case 3: case 4: {  // a pointer board
          Rgb c = kind == 4 ? white : amber;
          box(3, 4, 17, 14, c);
          box(5, 6, 15, 12, kind == 4 ? Rgb{52, 120, 200} : Rgb{120, 90, 40});
          box(9, 14, 11, 18, c);
          break;
        }
        case 5: case 6: {  // a microphone
          Rgb c = kind == 6 ? green : amber;
          box(7, 2, 13, 12, c);
          disc(10, 3, 3, c);
          disc(10, 11, 3, c);
          for (int x = 5; x < 16; ++x) im.Set(x, 15, c);
          box(9, 15, 11, 19, c);
          break;
        }
        default: {  // a camera; the several-camera pictures show a second body
          bool on = kind == 7 || kind == 8, several = kind == 7 || kind == 9;
          Rgb c = on ? cam : camOff;
          box(2, 6, 13, 15, c);
          for (int i = 0; i < 4; ++i) box(13, 8 - i, 14 + i, 13 + i, c);
          disc(7, 10, 2, on ? white : Rgb{90, 110, 140});
          if (several) box(4, 2, 11, 5, c);
          break;
        }
      }
      return im;
    };
    const char* names[11] = {"ZelCIR", "ZelATTD", "ZelLTN", "ZelLDGW", "ZelLDG", "ZelSKWT",
                             "ZelSK",  "ZelCBR",  "ZelCBD", "ZelCMR",  "ZelCRA"};
    for (int k = 0; k < 11; ++k) {
      ok &= WriteBmp(ul / (std::string(names[k]) + ".bmp"), glyph(k, false), 24);
      ok &= WriteBmp(ul / (std::string(names[k]) + "1.bmp"), glyph(k, true), 24);
    }
    // The participant panel's background pattern.
    Image pattern(8, 8, {204, 233, 244});
    for (int i = 0; i < 8; ++i) pattern.Set(i, i, {194, 224, 238});
    ok &= WriteBmp(root / "ZelMEN" / "TabUserListBk.bmp", pattern, 24);
    // Node icons 396 (expanded) and 397 (collapsed): a white triangle pointing
    // down, or right.
    for (int expanded = 0; expanded < 2; ++expanded) {
      // Opaque on the node row's own gradient (drawn at row top + 7).
      Image icon(16, 16, plainTop);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) icon.Set(x, y, Mix(plainTop, plainBottom, (y + 7) / 27.0));
      for (int i = 0; i < 5; ++i)
        for (int j = -i; j <= i; ++j) {
          if (expanded)
            icon.Set(8 + j, 10 - i, {245, 248, 252});
          else
            icon.Set(10 - i, 8 + j, {245, 248, 252});
        }
      ok &= WriteIconFile(root / "res" / (expanded ? "396.ico" : "397.ico"), icon, -1, -1);
    }
  }
  // The chat panel's send button (normal and hover) and the banner dialog's
  // background.
  ok &= WriteBmp(zel / "Zel_SEND.bmp", ButtonFace(55, 22, kBtn, kBtnLo, kEdge), 24);
  ok &= WriteBmp(zel / "Zel_SN.bmp", ButtonFace(55, 22, kBtnHot, kBtnHotLo, kTitle), 24);
  ok &= WriteBmp(zel / "Zel_LABG.bmp", Panel(344, 106, 28, 8, kBandHi, kBand), 24);
  // The status bar: its strip, corners, banner frame and five 9 x 9 icons.
  {
    Image strip(8, 30, kBand), corner(8, 30, kBand);
    Gradient(strip, 0, 0, 8, 30, {232, 240, 250}, {196, 214, 236});
    Gradient(corner, 0, 0, 8, 30, {232, 240, 250}, {196, 214, 236});
    for (int y = 0; y < 30; ++y) corner.Set(0, y, kEdge);
    ok &= WriteBmp(root / "useStatuBar.bmp", strip, 24);
    ok &= WriteBmp(root / "leftbottom.bmp", corner, 24);
    Image right(8, 30, kBand);
    Gradient(right, 0, 0, 8, 30, {232, 240, 250}, {196, 214, 236});
    for (int y = 0; y < 30; ++y) right.Set(7, y, kEdge);
    ok &= WriteBmp(root / "rightbottom.bmp", right, 24);
    Image frame(220, 24, {250, 252, 255});
    for (int x = 0; x < 220; ++x) frame.Set(x, 0, kEdge), frame.Set(x, 23, kEdge);
    for (int y = 0; y < 24; ++y) frame.Set(0, y, kEdge), frame.Set(219, y, kEdge);
    ok &= WriteBmp(root / "horseframe.bmp", frame, 24);
    const char* icons[5] = {"status_confname", "status_confmode", "status_confuser", "status_confcount",
                            "status_conftime"};
    const Rgb inks[5] = {{52, 96, 170}, {120, 90, 190}, {40, 140, 90}, {200, 120, 40}, {70, 110, 150}};
    for (int i = 0; i < 5; ++i) {
      Image im(9, 9, kRed);
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
          if ((x - 4) * (x - 4) + (y - 4) * (y - 4) <= 16) im.Set(x, y, inks[i]);
      ok &= WriteBmp(zel / (std::string(icons[i]) + ".bmp"), im, 24);
    }
  }
  // The layout popup's big buttons: left, middle and right of a row, each
  // normal, pressed, hover and disabled.
  {
    const char* const names[3][4] = {{"BigbuttonN", "BigbuttonS", "BigbuttonH", "BigbuttonD"},
                                     {"Zel_CN", "Zel_BS", "Zel_CH", "Zel_CD"},
                                     {"Bigbutton_right_N", "Bigbutton_right_S", "Bigbutton_right_H",
                                      "Bigbutton_right_D"}};
    for (int side = 0; side < 3; ++side)
      for (int state = 0; state < 4; ++state)
        ok &= WriteBmp(zel / (std::string(names[side][state]) + ".bmp"), BigButton(side, state), 24);
  }
  // The camera pad: Zel_<odd> normal, Zel_<odd + 1> hot, in pairs close,
  // down, zoom out, left, zoom in, right, up.
  {
    const char kinds[7] = {'x', 'D', '-', 'L', '+', 'R', 'U'};
    for (int i = 0; i < 7; ++i) {
      ok &= WriteBmp(root / "ZelAudio" / ("Zel_" + std::to_string(2 * i + 1) + ".bmp"), PadGlyph(kinds[i], false), 24);
      ok &= WriteBmp(root / "ZelAudio" / ("Zel_" + std::to_string(2 * i + 2) + ".bmp"), PadGlyph(kinds[i], true), 24);
    }
  }
  // The whiteboard's palette, page bar and their backgrounds.
  ok &= WriteWhiteboardSkins(root / "Wb");
  ok &= WriteWhiteboardCursors(root / "res");
  ok &= WritePanelSkins(root);
  ok &= WritePlayerSkins(root);
  ok &= WriteRemoteSkins(root);
  ok &= WriteWebSkins(root);
  if (!ok) {
    std::fprintf(stderr, "skingen: could not write the skins under %s\n", root.string().c_str());
    return 1;
  }
  return 0;
}
