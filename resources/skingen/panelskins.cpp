// The conference panel's faces, drawn with the program's own GDI so that
// they carry their captions in each language: the control panel's lower
// row (88 x 38, seven states in three language folders), its upper-row
// button faces and background bands, the microphone/speaker panel's mute
// buttons and background, and the settings dialogs' buttons. Pure red
// marks pixels a button leaves transparent.
#include <filesystem>
#include <string>
#include <vector>

#include "windows.h"

namespace {

// A 24-bit DIB section with a DC to draw into; Save writes it as a BMP.
class Canvas {
 public:
  Canvas(int w, int h) : m_w(w), m_h(h) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;  // bottom-up, as stored
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    m_dc = ::CreateCompatibleDC(nullptr);
    m_bmp = ::CreateDIBSection(m_dc, &bi, DIB_RGB_COLORS, &m_bits, nullptr, 0);
    m_old = ::SelectObject(m_dc, m_bmp);
  }
  ~Canvas() {
    ::SelectObject(m_dc, m_old);
    ::DeleteObject(m_bmp);
    ::DeleteDC(m_dc);
  }
  HDC dc() const { return m_dc; }
  void Fill(int l, int t, int r, int b, COLORREF c) {
    RECT rc = {l, t, r, b};
    HBRUSH br = ::CreateSolidBrush(c);
    ::FillRect(m_dc, &rc, br);
    ::DeleteObject(br);
  }
  // Rows t..b-1 shading from top to bottom colour.
  void Gradient(int l, int t, int r, int b, COLORREF top, COLORREF bottom) {
    for (int y = t; y < b; ++y) {
      double k = b - t > 1 ? double(y - t) / (b - t - 1) : 0;
      auto mix = [&](int a, int z) { return int(a + (z - a) * k + 0.5); };
      Fill(l, y, r, y + 1,
           RGB(mix(GetRValue(top), GetRValue(bottom)), mix(GetGValue(top), GetGValue(bottom)),
               mix(GetBValue(top), GetBValue(bottom))));
    }
  }
  bool Save(const std::filesystem::path& path) {
    ::GdiFlush();
    int stride = (m_w * 3 + 3) & ~3;
    uint32_t size = (uint32_t)stride * m_h;
    std::vector<unsigned char> f(54, 0);
    auto put = [&](size_t o, uint32_t v, int n) {
      for (int i = 0; i < n; ++i) f[o + i] = (unsigned char)(v >> (8 * i));
    };
    f[0] = 'B', f[1] = 'M';
    put(2, 54 + size, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, (uint32_t)m_w, 4);
    put(22, (uint32_t)m_h, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, size, 4);
    f.insert(f.end(), (unsigned char*)m_bits, (unsigned char*)m_bits + size);
    std::filesystem::create_directories(path.parent_path());
    FILE* out = std::fopen(path.string().c_str(), "wb");
    if (!out) return false;
    bool ok = std::fwrite(f.data(), 1, f.size(), out) == f.size();
    return std::fclose(out) == 0 && ok;
  }

 private:
  int m_w, m_h;
  HDC m_dc;
  HBITMAP m_bmp;
  HGDIOBJ m_old;
  void* m_bits = nullptr;
};

// UTF-8 to the installation's code page, which the GDI's A calls take.
std::string Ansi(const char* utf8) {
  WCHAR wide[256] = {};
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 256);
  char out[512] = {};
  if (n > 0) ::WideCharToMultiByte(CP_ACP, 0, wide, -1, out, sizeof out, nullptr, nullptr);
  return out;
}

// Text centred on (cx, cy) in the given face and colour.
void Caption(Canvas& c, const char* utf8, int cx, int cy, int height, bool bold, const char* face, COLORREF ink) {
  std::string text = Ansi(utf8), faceName = Ansi(face);
  HFONT font = ::CreateFont(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                            faceName.c_str());
  HGDIOBJ old = ::SelectObject(c.dc(), font);
  SIZE sz = {};
  ::GetTextExtentPoint32(c.dc(), text.c_str(), (int)text.size(), &sz);
  ::SetBkMode(c.dc(), TRANSPARENT);
  ::SetTextColor(c.dc(), ink);
  ::TextOut(c.dc(), cx - sz.cx / 2, cy - sz.cy / 2, text.c_str(), (int)text.size());
  ::SelectObject(c.dc(), old);
  ::DeleteObject(font);
}

// A rounded face over pure red, or over the control panel's body band
// (rows 3..40 of it, where the lower row sits; those buttons are opaque).
void Face(Canvas& c, int w, int h, COLORREF top, COLORREF bottom, COLORREF edge, int radius, bool onBand = false) {
  if (onBand) {
    auto band = [](int row, int a, int z) { return int(a + (z - a) * row / 45.0 + 0.5); };
    c.Gradient(0, 0, w, h, RGB(band(3, 222, 188), band(3, 231, 204), band(3, 243, 226)),
               RGB(band(3 + h - 1, 222, 188), band(3 + h - 1, 231, 204), band(3 + h - 1, 243, 226)));
  } else {
    c.Fill(0, 0, w, h, RGB(255, 0, 0));
  }
  HRGN rgn = ::CreateRoundRectRgn(0, 0, w + 1, h + 1, radius, radius);
  ::SelectClipRgn(c.dc(), rgn);
  c.Gradient(0, 0, w, h, top, bottom);
  ::SelectClipRgn(c.dc(), nullptr);
  HBRUSH frame = ::CreateSolidBrush(edge);
  ::FrameRgn(c.dc(), rgn, frame, 1, 1);
  ::DeleteObject(frame);
  ::DeleteObject(rgn);
}

// ---- the lower row

enum State { NORMAL, PRESSED, HOVER, DISABLED, CHECKED, CHECKED_PRESSED, CHECKED_HOVER };

struct Look {
  COLORREF top, bottom, edge, ink, glyph;
  int shift;  // pressed faces move their content down and right
};
Look LookOf(State s) {
  switch (s) {
    case NORMAL: return {RGB(236, 241, 248), RGB(204, 216, 232), RGB(120, 138, 168), RGB(34, 50, 80), RGB(52, 96, 170), 0};
    case HOVER: return {RGB(250, 252, 255), RGB(206, 224, 248), RGB(70, 120, 200), RGB(20, 40, 90), RGB(40, 110, 220), 0};
    case PRESSED: return {RGB(82, 122, 186), RGB(118, 156, 214), RGB(40, 70, 120), RGB(255, 255, 255), RGB(255, 255, 255), 1};
    case DISABLED: return {RGB(226, 228, 232), RGB(214, 216, 220), RGB(176, 180, 188), RGB(160, 164, 172), RGB(176, 180, 188), 0};
    case CHECKED: return {RGB(92, 176, 104), RGB(56, 136, 72), RGB(30, 96, 44), RGB(255, 255, 255), RGB(255, 255, 255), 0};
    case CHECKED_HOVER: return {RGB(128, 206, 138), RGB(72, 160, 88), RGB(30, 110, 50), RGB(255, 255, 255), RGB(255, 255, 255), 0};
    case CHECKED_PRESSED: return {RGB(40, 110, 56), RGB(64, 146, 80), RGB(20, 70, 30), RGB(230, 255, 230), RGB(230, 255, 230), 1};
  }
  return {};
}

// A 16 x 16 pictogram with its top-left corner at (x, y).
void Glyph(Canvas& c, int kind, int x, int y, COLORREF ink) {
  HDC dc = c.dc();
  HPEN pen = ::CreatePen(PS_SOLID, 2, ink);
  HBRUSH brush = ::CreateSolidBrush(ink);
  HGDIOBJ oldPen = ::SelectObject(dc, pen);
  HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  auto line = [&](int x0, int y0, int x1, int y1) {
    ::MoveToEx(dc, x + x0, y + y0, nullptr);
    ::LineTo(dc, x + x1, y + y1);
  };
  switch (kind) {
    case 0:  // floor: a microphone
      ::SelectObject(dc, brush);
      ::RoundRect(dc, x + 5, y, x + 11, y + 10, 6, 6);
      ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
      ::Arc(dc, x + 2, y + 3, x + 14, y + 13, x + 14, y + 8, x + 2, y + 8);
      line(8, 13, 8, 16);
      line(4, 16, 12, 16);
      break;
    case 1:  // presenter: a board on a stand
      ::Rectangle(dc, x + 1, y + 1, x + 15, y + 11);
      line(8, 11, 8, 16);
      line(4, 16, 12, 16);
      break;
    case 2:  // documents: a page with lines
      ::Rectangle(dc, x + 3, y, x + 13, y + 16);
      line(6, 5, 10, 5);
      line(6, 8, 10, 8);
      line(6, 11, 10, 11);
      break;
    case 3:  // screen: a monitor
      ::Rectangle(dc, x, y + 1, x + 16, y + 12);
      line(8, 12, 8, 15);
      line(4, 15, 12, 15);
      break;
    case 4: {  // media: a play triangle
      POINT pts[3] = {{x + 3, y + 1}, {x + 14, y + 8}, {x + 3, y + 15}};
      ::SelectObject(dc, brush);
      ::Polygon(dc, pts, 3);
      break;
    }
    case 5:  // co-browsing: a globe
      ::Ellipse(dc, x, y, x + 16, y + 16);
      ::Ellipse(dc, x + 5, y, x + 11, y + 16);
      line(1, 8, 15, 8);
      break;
    case 6:  // training layout: one large and three small windows
      ::Rectangle(dc, x, y + 1, x + 10, y + 15);
      ::Rectangle(dc, x + 11, y + 1, x + 16, y + 5);
      ::Rectangle(dc, x + 11, y + 6, x + 16, y + 10);
      ::Rectangle(dc, x + 11, y + 11, x + 16, y + 15);
      break;
    case 7:  // full screen: four corners
      line(0, 5, 0, 0), line(0, 0, 5, 0);
      line(11, 0, 16, 0), line(15, 0, 15, 5);
      line(0, 11, 0, 15), line(0, 15, 5, 15);
      line(11, 15, 15, 15), line(15, 15, 15, 11);
      break;
    default: {  // chat: a speech bubble
      ::RoundRect(dc, x, y + 1, x + 16, y + 12, 6, 6);
      POINT tail[3] = {{x + 4, y + 11}, {x + 4, y + 16}, {x + 9, y + 11}};
      ::SelectObject(dc, brush);
      ::Polygon(dc, tail, 3);
      break;
    }
  }
  ::SelectObject(dc, oldBrush);
  ::SelectObject(dc, oldPen);
  ::DeleteObject(pen);
  ::DeleteObject(brush);
}

struct LowerButton {
  int glyph;
  const char* labels[3];  // simplified Chinese, English, traditional Chinese
  const char* files[7];   // by State; NULL where the button has none
};
const LowerButton kLower[9] = {
    {0, {"发言", "Speak", "發言"}, {"ZelCBS3", "ZelNFS2", "ZelCBS2", "ZelCBS1", "ZelNFS2", "ZelCBSN", "ZelCBSN"}},
    {1, {"主讲", "Present", "主講"}, {"ZelCZ3", "ZelCBS", "ZelCZ2", "ZelCZ1", "ZelCBS", "ZelCZN", "ZelCZN"}},
    {2, {"共享文档", "Documents", "共享文檔"}, {"ZelBD2", "ZelBD3", "ZelBD1", "ZelBD", "ZelBD3", "ZelBD1", "ZelBD3"}},
    {3, {"共享屏幕", "Screen", "共享螢幕"}, {"ZelZel3", "ZelZel4", "ZelZel2", "ZelZel1", "ZelZel4", "ZelC1", "ZelZel5"}},
    {4, {"共享媒体", "Media", "共享媒體"}, {"ZelYD2", "ZelYD3", "ZelYD1", "ZelYD", "ZelYD3", "ZelYDH", "ZelYDH"}},
    {5, {"协同浏览", "Co-browse", "協同瀏覽"}, {"ZelND2", "ZelND3", "ZelND1", "ZelND", nullptr, nullptr, nullptr}},
    {6, {"培训模式", "Training", "培訓模式"},
     {"ZelMED2", "ZelMEDN3", "ZelMED1", "ZelMED", "ZelMEDN", "ZelMEDN1", "ZelMEDN2"}},
    {7, {"全屏", "Fullscreen", "全螢幕"}, {"ZelJME2", "ZelJME3", "ZelJME1", "ZelJME", nullptr, nullptr, nullptr}},
    {8, {"聊天", "Chat", "聊天"}, {"ZelPND2", "ZelPND3", "ZelPND1", "ZelPND", nullptr, nullptr, nullptr}},
};

bool LowerFace(const std::filesystem::path& path, const LowerButton& b, int lang, State s) {
  Look k = LookOf(s);
  Canvas c(88, 38);
  Face(c, 88, 38, k.top, k.bottom, k.edge, 8, true);
  Glyph(c, b.glyph, 8 + k.shift, 11 + k.shift, k.glyph);
  // The Latin captions are longer: one size smaller and not bold.
  bool latin = lang == 1;
  Caption(c, b.labels[lang], 56 + k.shift, 19 + k.shift, latin ? 11 : 12, !latin, latin ? "Tahoma" : "宋体", k.ink);
  if (s >= CHECKED) {  // the "on" lamp in the top-right corner
    HBRUSH lamp = ::CreateSolidBrush(RGB(250, 240, 120));
    HGDIOBJ old = ::SelectObject(c.dc(), lamp);
    ::Ellipse(c.dc(), 76, 4, 83, 11);
    ::SelectObject(c.dc(), old);
    ::DeleteObject(lamp);
  }
  return c.Save(path);
}

// A mute button of the microphone/speaker panel: a microphone or a speaker,
// struck through while muted.
bool MuteFace(const std::filesystem::path& path, bool mic, bool on, bool hot) {
  Canvas c(21, 21);
  COLORREF top = hot ? RGB(250, 252, 255) : RGB(230, 236, 245), bottom = hot ? RGB(200, 220, 246) : RGB(204, 214, 230);
  Face(c, 21, 21, top, bottom, RGB(120, 138, 168), 6);
  COLORREF ink = on ? RGB(40, 140, 70) : RGB(150, 60, 60);
  HDC dc = c.dc();
  HPEN pen = ::CreatePen(PS_SOLID, 2, ink);
  HBRUSH brush = ::CreateSolidBrush(ink);
  HGDIOBJ oldPen = ::SelectObject(dc, pen), oldBrush = ::SelectObject(dc, brush);
  if (mic) {
    ::RoundRect(dc, 8, 3, 13, 12, 5, 5);
    ::MoveToEx(dc, 10, 14, nullptr), ::LineTo(dc, 10, 17);
    ::MoveToEx(dc, 7, 17, nullptr), ::LineTo(dc, 14, 17);
  } else {
    POINT body[5] = {{4, 8}, {8, 8}, {13, 4}, {13, 16}, {8, 12}};
    ::Rectangle(dc, 4, 8, 8, 13);
    ::Polygon(dc, body + 1, 4);
    if (on) ::Arc(dc, 12, 5, 18, 15, 18, 15, 18, 5);
  }
  if (!on) {
    HPEN strike = ::CreatePen(PS_SOLID, 2, RGB(210, 30, 30));
    ::SelectObject(dc, strike);
    ::MoveToEx(dc, 3, 3, nullptr), ::LineTo(dc, 18, 18);
    ::SelectObject(dc, pen);
    ::DeleteObject(strike);
  }
  ::SelectObject(dc, oldBrush);
  ::SelectObject(dc, oldPen);
  ::DeleteObject(pen);
  ::DeleteObject(brush);
  return c.Save(path);
}

}  // namespace

bool WritePanelSkins(const std::filesystem::path& root) {
  bool ok = true;
  const char* folders[3] = {"ZelMEN", "ZelControl_En", "ZelTraditional"};
  const State states[7] = {NORMAL, PRESSED, HOVER, DISABLED, CHECKED, CHECKED_PRESSED, CHECKED_HOVER};
  for (int lang = 0; lang < 3; ++lang)
    for (const LowerButton& b : kLower) {
      std::vector<std::string> done;
      // A file serving two states is drawn for the first (the table's order
      // puts checked before pressed where a file is both).
      const int order[7] = {0, 2, 3, 4, 6, 5, 1};
      for (int i : order) {
        if (!b.files[i]) continue;
        std::string name = b.files[i];
        bool seen = false;
        for (auto& d : done) seen |= d == name;
        if (seen) continue;
        done.push_back(name);
        ok &= LowerFace(root / folders[lang] / (name + ".bmp"), b, lang, states[i]);
      }
    }
  // Upper-row faces: normal (…1) and hover, narrow and wide.
  const struct {
    const char* name;
    int w;
    bool hot;
  } upper[4] = {{"ZelMUD1", 49, false}, {"ZelMUD", 49, true}, {"ZelMULD1", 79, false}, {"ZelMULD", 79, true}};
  for (const auto& u : upper) {
    Canvas c(u.w, 22);
    if (u.hot)
      Face(c, u.w, 22, RGB(118, 156, 214), RGB(70, 110, 176), RGB(40, 70, 120), 6);
    else
      Face(c, u.w, 22, RGB(78, 108, 156), RGB(52, 78, 120), RGB(40, 60, 96), 6);
    ok &= c.Save(root / "ZelMEN" / (std::string(u.name) + ".bmp"));
  }
  // Background bands: the top band (cut at 15 and 70) under the upper row,
  // the body (cut at 245 and 860) under the lower row.
  {
    Canvas top(100, 24);
    top.Gradient(0, 0, 100, 24, RGB(52, 78, 120), RGB(40, 62, 100));
    ok &= top.Save(root / "ZelMEN" / "ZelCBK.bmp");
    Canvas body(1000, 46);
    body.Gradient(0, 0, 1000, 46, RGB(222, 231, 243), RGB(188, 204, 226));
    body.Fill(0, 0, 1000, 1, RGB(120, 138, 168));
    ok &= body.Save(root / "ZelMEN" / "ZelBK1.bmp");
  }
  // The microphone/speaker panel: mute buttons and its background.
  ok &= MuteFace(root / "ZelAudio" / "Zel_U.bmp", false, false, false);
  ok &= MuteFace(root / "ZelAudio" / "Zel_ok.bmp", false, false, true);
  ok &= MuteFace(root / "ZelAudio" / "Zel_S.bmp", false, true, false);
  ok &= MuteFace(root / "ZelAudio" / "Zel_O.bmp", false, true, true);
  ok &= MuteFace(root / "ZelAudio" / "Audio_Zel_n.bmp", true, false, false);
  ok &= MuteFace(root / "ZelAudio" / "Zel_k.bmp", true, false, true);
  ok &= MuteFace(root / "ZelAudio" / "Audio_Zel.bmp", true, true, false);
  ok &= MuteFace(root / "ZelAudio" / "ADO_Zel.bmp", true, true, true);
  {
    Canvas bg(200, 30);
    bg.Gradient(0, 0, 200, 30, RGB(232, 238, 247), RGB(206, 218, 234));
    ok &= bg.Save(root / "useVolume.bmp");
  }
  // The settings dialogs' buttons: apply/cancel (hover, normal) and
  // restore defaults (hover, normal).
  const struct {
    const char* name;
    bool hot;
  } buttons[4] = {{"Zel_NV", true}, {"Zel_NMV", false}, {"Zel_CIK", true}, {"Zel_ML", false}};
  for (const auto& b : buttons) {
    bool wide = b.name[4] == 'C' || b.name[4] == 'M';
    int w = wide ? 116 : 60;  // room for "Restore defaults" in the UI font
    Canvas c(w, 22);
    if (b.hot)
      Face(c, w, 22, RGB(118, 156, 214), RGB(82, 122, 186), RGB(52, 78, 120), 6);
    else
      Face(c, w, 22, RGB(224, 231, 241), RGB(200, 211, 226), RGB(120, 138, 168), 6);
    ok &= c.Save(root / "ZelBG" / (std::string(b.name) + ".bmp"));
  }
  // The device page's capture-properties button (hover, normal), 95 x 22.
  for (bool hot : {true, false}) {
    Canvas c(95, 22);
    if (hot)
      Face(c, 95, 22, RGB(118, 156, 214), RGB(82, 122, 186), RGB(52, 78, 120), 6);
    else
      Face(c, 95, 22, RGB(224, 231, 241), RGB(200, 211, 226), RGB(120, 138, 168), 6);
    ok &= c.Save(root / "ZelBG" / (hot ? "Zel_CK.bmp" : "Zel_VNO.bmp"));
  }
  return ok;
}
