// What the metafile fuzz targets do with a whole file: decode it as a
// picture, then load it and render it into a small bitmap.
#pragma once

#include <cstdint>
#include <vector>

#include "gdiimage.h"

inline void DecodeAndRenderPicture(const std::vector<uint8_t>& file) {
  HBITMAP b = velmora::DecodePicture(file.data(), file.size());
  if (b) DeleteObject(b);
  IPicture* pic = nullptr;
  if (SUCCEEDED(velmora::LoadPictureFromMemory(file.data(), file.size(), &pic)) && pic) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(37, 23, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    pic->Render(dc, 0, 0, 37, 23, 0, 0, 0, 0, nullptr);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    pic->Release();
  }
}
