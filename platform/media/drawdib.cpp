// DrawDib over StretchDIBits with COLORONCOLOR stretching.
#include "vfw.h"

#include <cstring>
#include <new>

struct HDRAWDIB__ {
  bool begun = false;
  struct {
    BITMAPINFOHEADER h;
    DWORD masks[3];
  } format{};
  int dxDst = -1, dyDst = -1;
};

HDRAWDIB WINAPI DrawDibOpen(void) { return new (std::nothrow) HDRAWDIB__; }

BOOL WINAPI DrawDibClose(HDRAWDIB hdd) {
  if (!hdd) return FALSE;
  delete hdd;
  return TRUE;
}

namespace {
bool Drawable(const BITMAPINFOHEADER* h) {
  if (!h || h->biWidth <= 0 || h->biHeight == 0 || h->biWidth > 16384 || h->biHeight > 16384 ||
      h->biHeight < -16384)
    return false;
  if (h->biCompression == BI_RGB) return h->biBitCount == 16 || h->biBitCount == 24 || h->biBitCount == 32;
  if (h->biCompression == BI_BITFIELDS) return h->biBitCount == 16 || h->biBitCount == 32;
  return false;
}
}  // namespace

BOOL WINAPI DrawDibBegin(HDRAWDIB hdd, HDC, int dxDst, int dyDst, LPBITMAPINFOHEADER lpbi, int, int, UINT) {
  if (!hdd || !Drawable(lpbi)) return FALSE;
  hdd->format = {};
  // Bit-field masks follow a 40-byte header that says BI_BITFIELDS.
  std::memcpy(&hdd->format.h, lpbi, sizeof(BITMAPINFOHEADER));
  if (lpbi->biCompression == BI_BITFIELDS)
    std::memcpy(hdd->format.masks, (const BYTE*)lpbi + lpbi->biSize, sizeof hdd->format.masks);
  hdd->format.h.biSize = 40;
  hdd->dxDst = dxDst;
  hdd->dyDst = dyDst;
  hdd->begun = true;
  return TRUE;
}

BOOL WINAPI DrawDibEnd(HDRAWDIB hdd) {
  if (!hdd) return FALSE;
  hdd->begun = false;
  return TRUE;
}

BOOL WINAPI DrawDibDraw(HDRAWDIB hdd, HDC hdc, int xDst, int yDst, int dxDst, int dyDst, LPBITMAPINFOHEADER lpbi,
                        LPVOID bits, int xSrc, int ySrc, int dxSrc, int dySrc, UINT) {
  if (!hdd || !hdc || !bits) return FALSE;
  if (lpbi && !DrawDibBegin(hdd, hdc, hdd->dxDst, hdd->dyDst, lpbi, dxSrc, dySrc, 0)) return FALSE;
  if (!hdd->begun) return FALSE;
  const BITMAPINFOHEADER& h = hdd->format.h;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (dxSrc < 0) dxSrc = h.biWidth;
  if (dySrc < 0) dySrc = height;
  if (dxDst < 0) dxDst = dxSrc;
  if (dyDst < 0) dyDst = dySrc;
  // The source rectangle counts rows from the top; StretchDIBits counts the
  // rows of a bottom-up picture from the bottom.
  int ys = h.biHeight > 0 ? height - ySrc - dySrc : ySrc;
  int old = SetStretchBltMode(hdc, COLORONCOLOR);
  int rows = StretchDIBits(hdc, xDst, yDst, dxDst, dyDst, xSrc, ys, dxSrc, dySrc, bits,
                           (const BITMAPINFO*)&hdd->format, DIB_RGB_COLORS, SRCCOPY);
  SetStretchBltMode(hdc, old);
  return rows != 0;
}
