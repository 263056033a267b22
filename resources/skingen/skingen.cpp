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
Image ShapedBackground(int w, int h, int titleH, int radius) {
  Image im = Panel(w, h, titleH, radius);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (!InRounded(x, y, w, h, radius)) im.At(x, y) = 0;  // transparent black
  return im;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: skingen <skins folder>\n");
    return 2;
  }
  std::filesystem::path root = argv[1];
  std::filesystem::path zel = root / "ZelBG";
  bool ok = true;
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
  ok &= WriteBmp(zel / "Zel_LB.bmp", ShapedBackground(520, 345, 36, 12), 32);
  ok &= WriteBmp(root / "about_32.bmp", ShapedBackground(400, 260, 36, 12), 32);
  ok &= WriteBmp(zel / "Zel_D.bmp", Panel(300, 200, 30, 8), 24);
  // Room list: the login dialog's size; its buttons and the login buttons.
  ok &= WriteBmp(zel / "Zel_CG.bmp", ShapedBackground(520, 345, 36, 12), 32);
  ok &= WriteBmp(zel / "Zel_MF.bmp", ButtonFace(55, 22, kBtn, kBtnLo, kEdge), 24);
  ok &= WriteBmp(zel / "Zel_NCF.bmp", ButtonFace(55, 22, kBtnHot, kBtnHotLo, kTitle), 24);
  ok &= WriteBmp(zel / "Zel_LN.bmp", ButtonFace(68, 24, kBtn, kBtnLo, kEdge), 24);
  ok &= WriteBmp(zel / "Zel_NLN.bmp", ButtonFace(68, 24, kBtnHot, kBtnHotLo, kTitle), 24);
  ok &= WriteBmp(zel / "Zel_NLC.bmp", ButtonFace(68, 24, kBtn, kBtnLo, kEdge), 24);
  ok &= WriteBmp(zel / "Zel_LC.bmp", ButtonFace(68, 24, kBtnHot, kBtnHotLo, kTitle), 24);
  if (!ok) {
    std::fprintf(stderr, "skingen: could not write the skins under %s\n", root.string().c_str());
    return 1;
  }
  return 0;
}
