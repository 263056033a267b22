#include "Overlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "FrameConverter.h"
#include "PictureLog.h"

namespace pic {
DrawTarget DrawTargetOf(const BITMAPINFOHEADER& h) {
  DrawTarget t;
  t.layout = LayoutOf(h);
  if (!t.layout.Valid()) return t;
  if (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS) {
    if (h.biBitCount == 16) t.kind = DrawTarget::Rgb16;
    else if (h.biBitCount == 24 && h.biCompression == BI_RGB) t.kind = DrawTarget::Rgb24;
    else if (h.biBitCount == 32 && h.biCompression == BI_RGB) t.kind = DrawTarget::Rgb32;
  } else if (h.biCompression == MAKEFOURCC('Y', 'U', 'Y', '2')) {
    t.kind = DrawTarget::Yuy2;
  } else if (h.biCompression == MAKEFOURCC('U', 'Y', 'V', 'Y')) {
    t.kind = DrawTarget::Uyvy;
  }
  return t;
}
}  // namespace pic

namespace {

// The placement rule on one axis: the first placement against a known frame
// size fixes the position as a fraction; later sizes keep that fraction.
void PlaceAxis(int& pos, float& rel, int frame, int size) {
  if (frame <= 0) return;
  if (std::fabs(rel) <= 0.00001f) {
    rel = (float)pos / (float)frame;
  } else {
    pos = (int)((float)frame * rel);
    if (pos > frame - size) pos = frame - size;
  }
}

// Top-left of an overlay of d x e pixels at (x, y), kept inside the frame.
// minRow is -1 for logos (drawn from the row below y).
void Clip(int W, int H, int d, int e, int x, int y, int minRow, int& cx, int& cy) {
  cx = std::clamp(std::min(W - d - 1, x), 0, W - d);
  cy = std::clamp(std::min(H - e - 1, y), minRow, H - e + minRow);
}

}  // namespace

// ---- caption text ----
CTextOverlay::CTextOverlay() { m_dc = CreateCompatibleDC(nullptr); }

CTextOverlay::~CTextOverlay() {
  Render(nullptr);
  if (m_dc) DeleteDC(m_dc);
}

void CTextOverlay::Render(const char* text) {
  if (m_oldBmp) SelectObject(m_dc, m_oldBmp);
  m_oldBmp = nullptr;
  if (m_bmp) DeleteObject(m_bmp);
  m_bmp = nullptr;
  m_mask.clear();
  m_tw = m_th = 0;
  if (!text || !m_dc) return;
  std::vector<std::string> lines;
  for (const char* p = text; *p;) {
    const char* nl = std::strchr(p, '\n');
    if (!nl) {
      lines.emplace_back(p);
      break;
    }
    lines.emplace_back(p, nl);
    p = nl + 1;
  }
  if (lines.empty()) return;
  int maxW = 0, maxH = 0;
  for (const auto& l : lines) {
    SIZE sz{0, 0};
    GetTextExtentPoint32(m_dc, l.c_str(), (int)l.size(), &sz);
    maxW = std::max(maxW, (int)sz.cx);
    maxH = std::max(maxH, (int)sz.cy);
  }
  int tw = (maxW + 1) & ~1, th = (int)lines.size() * maxH;
  if (tw <= 0 || th <= 0) return;
  m_bmp = CreateCompatibleBitmap(m_dc, tw, th);
  if (!m_bmp) return;
  m_oldBmp = SelectObject(m_dc, m_bmp);
  SetBkColor(m_dc, 0);
  RECT all{0, 0, tw, th};
  ExtTextOut(m_dc, 0, 0, ETO_OPAQUE, &all, "", 0, nullptr);
  SetBkMode(m_dc, TRANSPARENT);
  SetTextColor(m_dc, 0xFFFFFF);
  if (lines.size() == 1) {
    TextOut(m_dc, 0, 0, text, (int)std::strlen(text));
  } else {
    for (size_t i = 0; i < lines.size(); ++i)
      TextOut(m_dc, 0, (int)i * maxH, lines[i].c_str(), (int)lines[i].size());
  }
  std::vector<BYTE> mask((size_t)tw * th);
  for (int r = 0; r < th; ++r)
    for (int c = 0; c < tw; ++c) mask[(size_t)r * tw + c] = GetPixel(m_dc, c, r) != 0 ? 1 : 0;
  m_mask.swap(mask);
  m_tw = tw;
  m_th = th;
}

void CTextOverlay::Place() {
  PlaceAxis(m_x, m_rx, m_target.layout.width, m_tw);
  PlaceAxis(m_y, m_ry, m_target.layout.height, m_th);
}

void CTextOverlay::SetFormat(const BITMAPINFOHEADER& h) {
  m_header = h;
  m_target = pic::DrawTargetOf(h);
  m_formatKnown = true;
  if (m_positioned && m_target.layout.Valid()) Place();
}

void CTextOverlay::SetText(const char* text) { Render(text); }

void CTextOverlay::SetTextAt(const char* text, int x, int y) {
  Render(text);
  m_x = x;
  m_y = y;
  if (m_formatKnown && m_target.layout.Valid()) Place();
  m_positioned = true;
}

void CTextOverlay::Draw(BYTE* frame) {
  if (!frame || m_target.kind == pic::DrawTarget::None || m_mask.empty()) return;
  int W = m_target.layout.width, H = m_target.layout.height;
  int d = std::min(W, m_tw), e = std::min(H, m_th), cx, cy;
  Clip(W, H, d, e, m_x, m_y, 0, cx, cy);
  int bpp = m_target.Bpp();
  for (int r = 0; r < e; ++r) {
    BYTE* row = m_target.Row(frame, cy + r);
    const BYTE* m = &m_mask[(size_t)r * m_tw];
    for (int c = 0; c < d; ++c) {
      if (!m[c]) continue;
      int fx = cx + c;
      BYTE* p = row + (size_t)fx * bpp;
      switch (m_target.kind) {
        case pic::DrawTarget::Rgb16: p[0] = 0xFF; p[1] = 0x00; break;
        case pic::DrawTarget::Rgb24: p[0] = 0xFF; p[1] = 0x00; p[2] = 0x00; break;
        case pic::DrawTarget::Rgb32: p[0] = 0xFF; p[1] = p[2] = p[3] = 0x00; break;
        case pic::DrawTarget::Yuy2: p[0] = 0x23; p[1] = (fx & 1) ? 0x6E : 0xED; break;
        case pic::DrawTarget::Uyvy: p[0] = (fx & 1) ? 0x6E : 0xED; p[1] = 0x23; break;
        default: break;
      }
    }
  }
}

// ---- logo ----
CLogoOverlay::CLogoOverlay() { m_conv = VIDEOConvertCreate(); }

CLogoOverlay::~CLogoOverlay() { VIDEOObjectDestroy(&m_conv); }

namespace {
uint32_t Le32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
}  // namespace

// Reads the bitmap file; false (no logo) for anything but a complete
// bottom-up 24-bit BI_RGB bitmap. Rows are read with the file's padded
// stride and never past the end of the file.
bool CLogoOverlay::Read(const char* path) {
  HFILE f = _lopen(path, OF_READ);
  if (f == HFILE_ERROR) return false;
  bool ok = false;
  BYTE fh[14];
  BITMAPINFOHEADER bh{};
  do {
    LONG fileSize = _llseek(f, 0, FILE_END);
    if (fileSize < 14 + 40 || _llseek(f, 0, FILE_BEGIN) != 0) break;
    if (_lread(f, fh, 14) != 14 || _lread(f, &bh, 40) != 40) break;
    uint32_t bfSize = Le32(fh + 2), bfOffBits = Le32(fh + 10);
    if (bh.biBitCount != 24 || bh.biCompression != BI_RGB || bh.biWidth <= 0 || bh.biHeight <= 0 ||
        bh.biWidth > pic::kMaxSide || bh.biHeight > pic::kMaxSide) {
      PictureLog(1, "<CLogoOverlay::Load>,%s is not a 24-bit bitmap (%d bits, %dx%d), no logo\n", path,
                 (int)bh.biBitCount, (int)bh.biWidth, (int)bh.biHeight);
      break;
    }
    size_t need = (size_t)pic::RgbStride(bh.biWidth, 24) * bh.biHeight;
    uint64_t avail = bfOffBits < (uint32_t)fileSize ? (uint64_t)fileSize - bfOffBits : 0;
    if (bfSize > bfOffBits) avail = std::min<uint64_t>(avail, bfSize - bfOffBits);
    else avail = 0;
    if (avail < need) {
      PictureLog(1, "<CLogoOverlay::Load>,%s holds %llu of %zu pixel bytes, no logo\n", path,
                 (unsigned long long)avail, need);
      break;
    }
    std::vector<BYTE> data;
    try {
      data.resize(need);
    } catch (const std::bad_alloc&) {
      break;
    }
    if (_llseek(f, (LONG)bfOffBits, FILE_BEGIN) != (LONG)bfOffBits || _lread(f, data.data(), (UINT)need) != need) break;
    m_data.swap(data);
    m_bmpHeader = bh;
    m_bmpHeader.biSize = 40;
    m_bmpHeader.biSizeImage = (DWORD)need;
    ok = true;
  } while (false);
  _lclose(f);
  return ok;
}

void CLogoOverlay::Prepare() {
  m_prepared = false;
  m_convHeader = m_header;
  m_convHeader.biWidth = m_lw;
  m_convHeader.biHeight = m_lh;
  m_convHeader.biSizeImage = VIDEOImageSize(&m_convHeader);
  size_t size = std::max<size_t>(kConvertedSize, m_convHeader.biSizeImage);
  try {
    m_converted.assign(size, 0);
  } catch (const std::bad_alloc&) {
    m_converted.clear();
    return;
  }
  if (!pic::LayoutOf(m_convHeader).Valid()) return;
  VIDEOConvertSetFormat(m_conv, &m_bmpHeader, &m_convHeader, 0);
  VIDEOConvertFrame(m_conv, m_data.data(), (unsigned)m_data.size(), m_converted.data());
  m_prepared = true;
}

void CLogoOverlay::PlaceByMode() {
  int W = m_target.layout.width, H = m_target.layout.height;
  switch (m_mode) {
    case 1: m_x = 0; m_y = H - m_lh - 1; break;
    case 2: m_x = W - m_lw - 1; m_y = 0; break;
    case 3: m_x = W - m_lw - 1; m_y = H - m_lh - 1; break;
    case 4: m_x = (W - m_lw) / 2; m_y = (H - m_lh) / 2; break;
    default: m_x = 0; m_y = 0; break;
  }
}

void CLogoOverlay::PlaceByRule() {
  PlaceAxis(m_x, m_rx, m_target.layout.width, m_lw);
  PlaceAxis(m_y, m_ry, m_target.layout.height, m_lh);
}

// Reads the bitmap and builds its mask; false leaves no logo.
bool CLogoOverlay::LoadBitmap(const char* path) {
  m_loaded = false;
  m_prepared = false;
  m_mask.clear();
  m_data.clear();
  if (!path || !Read(path)) return false;
  m_lw = m_bmpHeader.biWidth;
  m_lh = m_bmpHeader.biHeight;
  int stride = pic::RgbStride(m_lw, 24);
  m_mask.resize((size_t)m_lw * m_lh);
  for (int r = 0; r < m_lh; ++r)
    for (int c = 0; c < m_lw; ++c) {
      const BYTE* p = &m_data[(size_t)r * stride + c * 3];
      m_mask[(size_t)r * m_lw + c] = (p[0] | p[1] | p[2]) ? 1 : 0;
    }
  return true;
}

void CLogoOverlay::Load(const char* path, int mode) {
  if (!LoadBitmap(path)) return;
  m_mode = mode;
  if (m_formatKnown && m_target.layout.Valid()) {
    Prepare();
    PlaceByMode();
  }
  m_loaded = true;
}

void CLogoOverlay::LoadAt(const char* path, int x, int y) {
  if (!LoadBitmap(path)) return;
  m_x = x;
  m_y = y;
  if (m_formatKnown && m_target.layout.Valid()) {
    Prepare();
    PlaceByRule();
  }
  m_loaded = true;
}

void CLogoOverlay::SetFormat(const BITMAPINFOHEADER& h) {
  m_header = h;
  m_target = pic::DrawTargetOf(h);
  if (m_loaded && m_target.layout.Valid()) {
    Prepare();
    if (m_mode >= 0 && m_mode <= 4) PlaceByMode();
    else PlaceByRule();
  }
  m_formatKnown = true;
}

void CLogoOverlay::Draw(BYTE* frame) {
  if (!frame || m_target.kind == pic::DrawTarget::None || !m_loaded || !m_prepared) return;
  int W = m_target.layout.width, H = m_target.layout.height;
  int d = std::min(W, m_lw), e = std::min(H, m_lh), cx, cy;
  Clip(W, H, d, e, m_x, m_y, -1, cx, cy);
  pic::DrawTarget logo = pic::DrawTargetOf(m_convHeader);
  int bpp = m_target.Bpp();
  bool packed = m_target.kind == pic::DrawTarget::Yuy2 || m_target.kind == pic::DrawTarget::Uyvy;
  // Byte offsets in a packed pair: luma of pixel 0/1 and the U and V bytes.
  int y0 = m_target.kind == pic::DrawTarget::Uyvy ? 1 : 0, uo = m_target.kind == pic::DrawTarget::Uyvy ? 0 : 1;
  for (int k = 0; k < e; ++k) {
    int lv = m_lh - e + k;  // logo row as seen
    BYTE* dst = m_target.Row(frame, cy + 1 + k);
    const BYTE* src = logo.Row(m_converted.data(), lv);
    const BYTE* m = &m_mask[(size_t)(m_lh - 1 - lv) * m_lw];
    for (int c = 0; c < d; ++c) {
      if (!m[c]) continue;
      int fx = cx + c;
      if (!packed) {
        std::memcpy(dst + (size_t)fx * bpp, src + (size_t)c * bpp, bpp);
        continue;
      }
      // Luma of the logo pixel, and the chroma byte of the kind the frame
      // pixel's position holds (U for even columns, V for odd).
      const BYTE* pair = src + (size_t)(c & ~1) * 2;
      BYTE* out = dst + (size_t)fx * 2;
      out[y0] = pair[(c & 1) * 2 + y0];
      out[uo] = pair[uo + ((fx & 1) ? 2 : 0)];
    }
  }
}

// ---- flat functions ----
CTextOverlay* VIDEOTextCreate() { return new (std::nothrow) CTextOverlay; }
void VIDEOTextSetFormat(CTextOverlay* t, const BITMAPINFOHEADER* h) {
  if (t && h) t->SetFormat(*h);
}
void VIDEOTextSetTextAt(CTextOverlay* t, const char* text, int x, int y) {
  if (t) t->SetTextAt(text, x, y);
}
void VIDEOTextSetText(CTextOverlay* t, const char* text) {
  if (t) t->SetText(text);
}
void VIDEOTextDraw(CTextOverlay* t, BYTE* frame, int) {
  if (t) t->Draw(frame);
}
CLogoOverlay* VIDEOLogoCreate() { return new (std::nothrow) CLogoOverlay; }
void VIDEOLogoSetFormat(CLogoOverlay* l, const BITMAPINFOHEADER* h) {
  if (l && h) l->SetFormat(*h);
}
void VIDEOLogoLoad(CLogoOverlay* l, const char* path, int mode) {
  if (l) l->Load(path, mode);
}
void VIDEOLogoLoadAt(CLogoOverlay* l, const char* path, int x, int y) {
  if (l) l->LoadAt(path, x, y);
}
void VIDEOLogoDraw(CLogoOverlay* l, BYTE* frame, int) {
  if (l) l->Draw(frame);
}
void VIDEOObjectDestroy(CTextOverlay** obj) {
  if (obj && *obj) {
    delete *obj;
    *obj = nullptr;
  }
}
void VIDEOObjectDestroy(CLogoOverlay** obj) {
  if (obj && *obj) {
    delete *obj;
    *obj = nullptr;
  }
}
