// Picture files outside the Windows API: decoding any supported format from
// memory and writing BMP and JPEG files (snapshots, pictures sent as JPEG).
// Paths here are Linux paths (the callers map Windows paths first).
#pragma once

#include <cstddef>

#include "olectl.h"

namespace velmora {

// Decodes BMP, JPEG, PNG, GIF (first frame), ICO/CUR or a metafile (enhanced,
// or Windows with the placeable header; drawn on white at 96 dpi) by content into a new
// top-down 32-bit DIB section (alpha kept; transparent pixels have alpha 0).
// NULL when the data is not a picture we read.
HBITMAP DecodePicture(const void* data, size_t size);
// The same as an IPicture (reference held by the caller).
HRESULT LoadPictureFromMemory(const void* data, size_t size, IPicture** out);
// Writes a bitmap as an uncompressed BMP (DIB sections keep their depth,
// device bitmaps are written at 24 bits) or as a baseline JPEG.
bool SaveBitmapBmp(HBITMAP bmp, const char* path);
bool SaveBitmapJpeg(HBITMAP bmp, const char* path, int quality);
// Plays an enhanced metafile's records onto dc, its frame mapped onto rc.
// false when the bytes are no enhanced metafile.
bool PlayEnhMetafileBits(HDC dc, const void* data, size_t size, const RECT& rc);
// The same for an enhanced metafile or a Windows metafile with the placeable
// header (its bounds mapped onto rc); false when the bytes are neither.
bool PlayMetafileBits(HDC dc, const void* data, size_t size, const RECT& rc);

}  // namespace velmora
