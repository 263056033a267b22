#include "ScreenCodec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace deskshare {

namespace {

void Put16(uint8_t* p, unsigned v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
unsigned Get16(const uint8_t* p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }

// Room for one tile's data in an otherwise empty piece.
constexpr size_t kTileRoom = kMaxPiece - kPieceHeader - kTileHeader;

}  // namespace

uint8_t ToRgb332(uint32_t rgb) {
  const unsigned r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
  return uint8_t((r >> 5) << 5 | (g >> 5) << 2 | (b >> 6));
}

uint32_t FromRgb332(uint8_t v) {
  const unsigned r = (v >> 5) & 7, g = (v >> 2) & 7, b = v & 3;
  return uint32_t(r * 255 / 7) << 16 | uint32_t(g * 255 / 7) << 8 | uint32_t(b * 255 / 3);
}

void ScreenEncoder::SetTrueColour(bool on) { m_trueColour = on; }

void ScreenEncoder::Flush(const PieceOut& out) {
  if (m_count == 0) return;
  Put16(&m_piece[8], m_count);
  out(m_flags, m_piece.data(), m_piece.size());
  m_bytes += m_piece.size();
  m_flags = 0;
  m_count = 0;
  m_piece.clear();
}

void ScreenEncoder::AddTile(const uint32_t* px, int stride, int x, int y, int w, int h, const PieceOut& out) {
  const size_t bpp = m_trueColour ? 4 : 1;
  m_raw.resize(size_t(w) * h * bpp);
  uint8_t* d = m_raw.data();
  for (int r = 0; r < h; r++) {
    const uint32_t* s = px + size_t(y + r) * stride + x;
    if (bpp == 4) {
      for (int c = 0; c < w; c++, d += 4) {
        d[0] = uint8_t(s[c]);
        d[1] = uint8_t(s[c] >> 8);
        d[2] = uint8_t(s[c] >> 16);
        d[3] = 0;
      }
    } else {
      for (int c = 0; c < w; c++) *d++ = ToRgb332(s[c]);
    }
  }
  uLongf zn = compressBound(uLong(m_raw.size()));
  m_zip.resize(zn);
  if (compress2(m_zip.data(), &zn, m_raw.data(), uLong(m_raw.size()), 1) != Z_OK || zn > kTileRoom) {
    // Too much for one piece: two bands of rows. A single row always
    // fits (64 x 4 bytes).
    const int top = h / 2;
    AddTile(px, stride, x, y, w, top, out);
    AddTile(px, stride, x, y + top, w, h - top, out);
    return;
  }
  if (!m_piece.empty() && m_piece.size() + kTileHeader + zn > kMaxPiece) Flush(out);
  if (m_piece.empty()) {
    m_piece.resize(kPieceHeader);
    m_piece[0] = m_trueColour ? 1 : 0;
    m_piece[1] = 0;
    Put16(&m_piece[2], m_seq++);
    Put16(&m_piece[4], unsigned(m_width));
    Put16(&m_piece[6], unsigned(m_height));
  }
  const size_t at = m_piece.size();
  m_piece.resize(at + kTileHeader + zn);
  uint8_t* t = &m_piece[at];
  Put16(t, unsigned(x));
  Put16(t + 2, unsigned(y));
  Put16(t + 4, unsigned(w));
  Put16(t + 6, unsigned(h));
  Put16(t + 8, unsigned(zn));
  memcpy(t + kTileHeader, m_zip.data(), zn);
  m_count++;
}

size_t ScreenEncoder::Encode(const uint32_t* px, int width, int height, bool fullRefresh, const PieceOut& out,
                             const uint8_t* changedTiles) {
  if (!px || !ScreenSizeOk(width, height)) return 0;
  const bool whole =
      fullRefresh || m_prev.empty() || width != m_width || height != m_height || m_lastColour != m_trueColour;
  m_width = width;
  m_height = height;
  m_lastColour = m_trueColour;
  m_bytes = 0;
  m_piece.clear();
  m_count = 0;
  m_flags = whole ? kFlagRefresh : 0;
  if (whole) m_prev.assign(size_t(width) * height, 0);
  const int tilesX = (width + kTile - 1) / kTile;
  for (int ty = 0; ty < height; ty += kTile) {
    const int th = std::min(kTile, height - ty);
    for (int tx = 0; tx < width; tx += kTile) {
      const int tw = std::min(kTile, width - tx);
      bool changed = whole;
      if (!changed && changedTiles) {
        if (!changedTiles[size_t(ty / kTile) * tilesX + tx / kTile]) continue;
        changed = true;
      }
      for (int r = 0; r < th && !changed; r++) {
        const size_t o = size_t(ty + r) * width + tx;
        changed = memcmp(px + o, m_prev.data() + o, size_t(tw) * 4) != 0;
      }
      if (!changed) continue;
      for (int r = 0; r < th; r++) {
        const size_t o = size_t(ty + r) * width + tx;
        memcpy(m_prev.data() + o, px + o, size_t(tw) * 4);
      }
      AddTile(px, width, tx, ty, tw, th, out);
    }
  }
  Flush(out);
  return m_bytes;
}

void ScreenDecoder::Reset() { m_waiting = true; }

bool ScreenDecoder::Apply(uint32_t flags, const uint8_t* p, size_t n, std::string* why) {
  auto fail = [&](const char* text) {
    if (why) *why = text;
    return false;
  };
  if (!p || n < kPieceHeader || n > kMaxPiece) return fail("piece size");
  const unsigned mode = p[0], seq = Get16(p + 2), w = Get16(p + 4), h = Get16(p + 6), count = Get16(p + 8);
  if (mode > 1 || p[1] != 0) return fail("piece mode");
  if (!ScreenSizeOk(w, h)) return fail("screen size");
  const bool refresh = (flags & kFlagRefresh) != 0;
  // Missed pieces (or none yet): nothing is drawn before the next refresh.
  if (!refresh && (m_waiting || seq != m_nextSeq)) {
    m_waiting = true;
    return fail("waiting for a refresh");
  }
  if (!refresh && (int(w) != m_width || int(h) != m_height)) return fail("screen size changed without a refresh");
  // Every tile is checked against the piece and the screen first.
  const size_t bpp = mode ? 4 : 1;
  size_t at = kPieceHeader;
  for (unsigned i = 0; i < count; i++) {
    if (n - at < kTileHeader) return fail("tile header past the piece");
    const uint8_t* t = p + at;
    const unsigned x = Get16(t), y = Get16(t + 2), tw = Get16(t + 4), th = Get16(t + 6), zn = Get16(t + 8);
    if (tw < 1 || th < 1 || tw > unsigned(kTile) || th > unsigned(kTile) || x + tw > w || y + th > h)
      return fail("tile outside the screen");
    if (zn == 0 || n - at - kTileHeader < zn) return fail("tile data past the piece");
    at += kTileHeader + zn;
  }
  if (at != n) return fail("bytes after the last tile");
  // Decompressed into the tile's own size: a stream that is longer or
  // shorter than the tile is refused. All tiles are unpacked before any is
  // drawn, so a bad tile late in the piece leaves the picture as it was.
  m_raw.clear();
  at = kPieceHeader;
  for (unsigned i = 0; i < count; i++) {
    const uint8_t* t = p + at;
    const size_t want = size_t(Get16(t + 4)) * Get16(t + 6) * bpp, zn = Get16(t + 8);
    const size_t base = m_raw.size();
    m_raw.resize(base + want + 1);
    uLongf got = uLongf(want + 1);
    if (uncompress(m_raw.data() + base, &got, t + kTileHeader, uLong(zn)) != Z_OK || got != want)
      return fail("tile data does not decompress to the tile");
    m_raw.resize(base + want);
    at += kTileHeader + zn;
  }
  if (int(w) != m_width || int(h) != m_height) m_px.assign(size_t(w) * h, 0);
  const uint8_t* s = m_raw.data();
  at = kPieceHeader;
  for (unsigned i = 0; i < count; i++) {
    const uint8_t* t = p + at;
    const unsigned x = Get16(t), y = Get16(t + 2), tw = Get16(t + 4), th = Get16(t + 6);
    for (unsigned r = 0; r < th; r++) {
      uint32_t* d = m_px.data() + size_t(y + r) * w + x;
      if (bpp == 4) {
        for (unsigned c = 0; c < tw; c++, s += 4) d[c] = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16;
      } else {
        for (unsigned c = 0; c < tw; c++) d[c] = FromRgb332(*s++);
      }
    }
    at += kTileHeader + Get16(t + 8);
  }
  m_width = int(w);
  m_height = int(h);
  m_waiting = false;
  m_nextSeq = uint16_t(seq + 1);
  return true;
}

}  // namespace deskshare
