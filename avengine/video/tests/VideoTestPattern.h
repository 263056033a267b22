// Test pictures for the video codecs: a noise-free moving pattern (a
// horizontal gradient panning 2 px a frame, a 64x64 checker box moving 3 px
// right and 1 px down, chroma ramps) in I420, conversions to the other input
// formats, and PSNR.
#pragma once

#include "windows.h"

#include <cstdint>
#include <vector>

std::vector<uint8_t> PatternI420(int width, int height, int n);
// I420 -> packed or RGB; RGB is bottom row first with 4-byte aligned rows.
// Formats: "YUY2", "YVYU", "UYVY", "RGB24", "RGB32".
std::vector<uint8_t> ConvertI420(const std::vector<uint8_t>& i420, int width, int height, const char* format);
double PsnrY(const uint8_t* a, const uint8_t* b, int width, int height);
// A picture format record (biSizeImage left 0).
BITMAPINFOHEADER VideoFormat(int width, int height, DWORD compression, int bits);
// Decodes one of our coded frames (orientation byte first) with a bare
// xvidcore decoder into an I420 picture of width w; the VOP type or -1.
int BareXvidDecode(void* handle, const std::vector<uint8_t>& coded, uint8_t* i420, int w, int general);
