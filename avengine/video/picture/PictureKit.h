// The picture kit under the converter, the overlays and the post-processing
// chain: frame layouts derived from a BITMAPINFOHEADER and one converter
// between any two of them (own routines for the slow pairs, libswscale for
// the rest).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "windows.h"

struct SwsContext;

namespace pic {

enum class Space { None, RGB555, RGB565, BGR24, BGR32, I420, YV12, YUY2, YVYU, UYVY };

// One frame's memory layout. RGB rows are padded to 4 bytes and stored
// bottom row first unless the header's height is negative; YUV rows are
// top row first. Planar chroma planes follow the luma plane without gaps.
struct Layout {
  Space space = Space::None;
  int width = 0;
  int height = 0;        // always positive
  bool bottomUp = false; // RGB stored bottom row first
  int stride = 0;        // first plane
  int cstride = 0;       // planar chroma
  int cheight = 0;
  size_t size = 0;       // bytes of one frame

  bool Valid() const { return space != Space::None; }
  bool Planar() const { return space == Space::I420 || space == Space::YV12; }
  bool Packed422() const { return space == Space::YUY2 || space == Space::YVYU || space == Space::UYVY; }
  bool Rgb() const { return Valid() && !Planar() && !Packed422(); }
};

// Largest side accepted, so that sizes never overflow.
constexpr int kMaxSide = 16384;

// The layout of a header, or an invalid one for a header outside the table.
Layout LayoutOf(const BITMAPINFOHEADER& h);
// Bytes of one picture of a header: the table's size, else biSizeImage,
// else the padded DIB size; 0 when nothing sensible can be said.
size_t ImageSizeOf(const BITMAPINFOHEADER& h);
// Row stride rule for packed RGB rows (padded to 4 bytes).
inline int RgbStride(int width, int bits) { return ((width * bits + 31) / 32) * 4; }

// A plane view: first row as seen (top of the picture) and the step to the
// next row below (negative for bottom-up RGB).
struct Planes {
  uint8_t* p[3] = {nullptr, nullptr, nullptr};
  int stride[3] = {0, 0, 0};
};
// Y, U, V order for planar frames (YV12's V and U swapped back).
Planes PlanesOf(const Layout& l, uint8_t* base);

// Converts one frame between two layouts of the same size. Keeps a
// libswscale context for pairs that have no own routine. Not thread-safe.
class Converter {
public:
  Converter() = default;
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // False (nothing written) when either layout is invalid or the sizes differ.
  bool Convert(const Layout& in, const uint8_t* src, const Layout& out, uint8_t* dst);

private:
  static constexpr size_t kPad = 256;
  SwsContext* m_sws = nullptr;
  Layout m_swsIn, m_swsOut;
  std::vector<uint8_t> m_padIn, m_padOut;
};

// Own routines (also used by the benchmarks and tests).
void CopyFrame(const Layout& in, const uint8_t* src, const Layout& out, uint8_t* dst);
// Planar or packed YUV to 32-, 24- or 16-bit (5-6-5) RGB, BT.601.
void YuvToRgb(const Layout& in, const uint8_t* src, const Layout& out, uint8_t* dst);
void Rgb16ToYuv422(const Layout& in, const uint8_t* src, const Layout& out, uint8_t* dst);
void Rgb16ToI420(const Layout& in, const uint8_t* src, const Layout& out, uint8_t* dst);
// Any of the planar and packed YUV layouts among themselves (exact repacking;
// 4:2:2 to 4:2:0 averages the chroma of each row pair).
void YuvRepack(const Layout& in, const uint8_t* src, const Layout& out, uint8_t* dst);

bool HaveSse2();

}  // namespace pic
