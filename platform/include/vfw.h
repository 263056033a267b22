// DrawDib: device-independent pictures drawn into a device context, over the
// drawing layer's StretchDIBits (COLORONCOLOR stretching).
#pragma once

#include "windows.h"

typedef struct HDRAWDIB__* HDRAWDIB;

#define DDF_BACKGROUNDPAL 0x0200
#define DDF_SAME_HDC 0x0004
#define DDF_SAME_DRAW 0x0008

HDRAWDIB WINAPI DrawDibOpen(void);
BOOL WINAPI DrawDibClose(HDRAWDIB hdd);
// Prepares drawing of pictures of this format; dxDst/dyDst of -1 take the
// source size. FALSE for a format the drawing layer cannot show.
BOOL WINAPI DrawDibBegin(HDRAWDIB hdd, HDC hdc, int dxDst, int dyDst, LPBITMAPINFOHEADER lpbi, int dxSrc, int dySrc,
                         UINT wFlags);
BOOL WINAPI DrawDibEnd(HDRAWDIB hdd);
// Source rectangle in picture coordinates from the top-left; lpbi NULL uses
// the format given to DrawDibBegin. Destination sizes of -1 take the source's.
BOOL WINAPI DrawDibDraw(HDRAWDIB hdd, HDC hdc, int xDst, int yDst, int dxDst, int dyDst, LPBITMAPINFOHEADER lpbi,
                        LPVOID lpBits, int xSrc, int ySrc, int dxSrc, int dySrc, UINT wFlags);
