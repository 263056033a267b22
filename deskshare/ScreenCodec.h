// The coding of screen pieces: a picture cut into 64 x 64 tiles, changed
// tiles zlib-compressed in 32-bit colour or RGB332, packed into pieces of at
// most 8,294 bytes.
//
// A piece (little-endian):
//   u8  mode         1 32-bit (B, G, R, 0 per pixel), 0 RGB332 (one byte)
//   u8  0
//   u16 sequence     counts pieces; a gap means a piece was missed
//   u16 width, height of the screen (1..8192, at most 7680 x 4320 pixels
//                    in all)
//   u16 count        tiles that follow
//   count x { u16 x, y, w, h; u16 n; n bytes of zlib data }
// Flag bit 0 (outside the piece: the sink's and the link's flags word) marks
// the first piece of a full refresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace deskshare {

constexpr size_t kMaxPiece = 8294;
constexpr int kTile = 64;
constexpr int kMaxScreen = 8192;
// The most pixels a screen may have (an 8K screen's): a viewer keeps the
// whole picture, so a piece that names a larger one costs no more memory.
constexpr size_t kMaxScreenPixels = size_t(7680) * 4320;
constexpr bool ScreenSizeOk(long w, long h) {
  return w >= 1 && h >= 1 && w <= kMaxScreen && h <= kMaxScreen && size_t(w) * size_t(h) <= kMaxScreenPixels;
}
constexpr size_t kPieceHeader = 10;
constexpr size_t kTileHeader = 10;
constexpr uint32_t kFlagRefresh = 1;

// RGB332 of a 0x00RRGGBB pixel, and the pixel a viewer shows for it.
uint8_t ToRgb332(uint32_t rgb);
uint32_t FromRgb332(uint8_t v);

using PieceOut = std::function<void(uint32_t flags, const uint8_t* data, size_t len)>;

class ScreenEncoder {
 public:
  // Codes one captured picture (width x height 0x00RRGGBB, rows top down):
  // every tile on a full refresh (also after a size or colour change),
  // else the changed ones. changed, when given, tells them (a byte per
  // tile, row by row, against the last picture coded, as the capture found
  // them), else each tile is compared here. Returns the bytes handed out.
  size_t Encode(const uint32_t* px, int width, int height, bool fullRefresh, const PieceOut& out,
                const uint8_t* changed = nullptr);
  void SetTrueColour(bool on);
  bool TrueColour() const { return m_trueColour; }
  // The next picture goes out whole.
  void Reset() { m_prev.clear(); }

 private:
  void AddTile(const uint32_t* px, int stride, int x, int y, int w, int h, const PieceOut& out);
  void Flush(const PieceOut& out);

  std::vector<uint32_t> m_prev;
  int m_width = 0, m_height = 0;
  bool m_trueColour = true;
  bool m_lastColour = true;
  uint16_t m_seq = 0;
  std::vector<uint8_t> m_piece;
  uint16_t m_count = 0;
  uint32_t m_flags = 0;
  size_t m_bytes = 0;
  std::vector<uint8_t> m_raw, m_zip;
};

class ScreenDecoder {
 public:
  // Applies one piece. False (why says it) when the piece is malformed and
  // dropped, or while waiting for a refresh; nothing is drawn then.
  bool Apply(uint32_t flags, const uint8_t* p, size_t n, std::string* why = nullptr);
  // Forgets the picture: the next drawn piece is a refresh.
  void Reset();
  bool HasPicture() const { return m_width > 0 && !m_waiting; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  const std::vector<uint32_t>& Pixels() const { return m_px; }

 private:
  std::vector<uint32_t> m_px;
  int m_width = 0, m_height = 0;
  bool m_waiting = true;
  uint16_t m_nextSeq = 0;
  std::vector<uint8_t> m_raw;
};

}  // namespace deskshare
