// Picture services of the video engine: frame conversion, post-processing,
// caption and logo overlays, line-blend deinterlacing and the byte copy.
// Every function takes its object first and does nothing for NULL.
#pragma once

#include <cstdint>

#include "windows.h"

#ifndef MAKEFOURCC
#define MAKEFOURCC(a, b, c, d) \
  ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))
#endif

// Base of every object handed out here; destroyed by VIDEOObjectDestroy.
class CVideoObject {
public:
  virtual ~CVideoObject() = default;
};

class CFrameConverter;
class CPostProcChain;
class CTextOverlay;
class CLogoOverlay;

// ---- post-processing settings ----
struct POSTPROC_SETTINGS {
  int32_t hue;
  int32_t saturation;
  int32_t denoiseLuma;
  int32_t denoiseChroma;
  int32_t denoiseTime;
  int32_t smoothStrength;
  int32_t lumaGain;
  int32_t lumaOffset;
  int32_t gamma;
  int32_t deblockStrength;
  int32_t deblockQuality;
  uint8_t denoiseOn;
  uint8_t smoothOn;
  uint8_t deblockOn;
  int32_t neutralHue;
  int32_t neutralSaturation;
  int32_t neutralGain;
  int32_t neutralOffset;
  int32_t neutralGamma;
};
static_assert(sizeof(POSTPROC_SETTINGS) == 68, "POSTPROC_SETTINGS layout");

POSTPROC_SETTINGS* InitPostProcSettings(POSTPROC_SETTINGS* s);

CPostProcChain* VIDEOPostProcCreate();
void VIDEOPostProcSetSettings(CPostProcChain* chain, const POSTPROC_SETTINGS* s);
void VIDEOPostProcSetWidth(CPostProcChain* chain, int width);
// The flag is kept for the callers' sake; it is always 0.
void VIDEOPostProcSetFormat(CPostProcChain* chain, const BITMAPINFOHEADER* format, int flag = 0);
void VIDEOPostProcProcess(CPostProcChain* chain, BYTE* frame, int length);

// ---- frame conversion ----
CFrameConverter* VIDEOConvertCreate();
void VIDEOConvertSetFormat(CFrameConverter* conv, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out,
                           int flag = 0);
void VIDEOConvertFrame(CFrameConverter* conv, const BYTE* src, unsigned length, BYTE* dst);
// Bytes one picture of this format takes in this system's layout (RGB rows
// padded to 4 bytes); 0 for a header nothing sensible can be said about.
unsigned VIDEOImageSize(const BITMAPINFOHEADER* format);

// ---- overlays ----
CTextOverlay* VIDEOTextCreate();
void VIDEOTextSetFormat(CTextOverlay* t, const BITMAPINFOHEADER* format);
void VIDEOTextSetTextAt(CTextOverlay* t, const char* text, int x, int y);
void VIDEOTextSetText(CTextOverlay* t, const char* text);
void VIDEOTextDraw(CTextOverlay* t, BYTE* frame, int length);

CLogoOverlay* VIDEOLogoCreate();
void VIDEOLogoSetFormat(CLogoOverlay* l, const BITMAPINFOHEADER* format);
void VIDEOLogoLoad(CLogoOverlay* l, const char* path, int mode);
void VIDEOLogoLoadAt(CLogoOverlay* l, const char* path, int x, int y);
void VIDEOLogoDraw(CLogoOverlay* l, BYTE* frame, int length);

// ---- utilities ----
void VIDEOObjectDestroy(CVideoObject** obj);
void VIDEOObjectDestroy(CFrameConverter** obj);
void VIDEOObjectDestroy(CPostProcChain** obj);
void VIDEOObjectDestroy(CTextOverlay** obj);
void VIDEOObjectDestroy(CLogoOverlay** obj);
void VIDEODeinterlaceBlend(BYTE* frame, int width, int height, int bitsPerPixel);
void VIDEOCopyBytes(void* dst, const void* src, unsigned count);

// The two blend paths, exposed for their comparison test and the benchmark.
void VIDEODeinterlaceBlendPlain(BYTE* frame, int width, int height, int bitsPerPixel);
void VIDEODeinterlaceBlendSse2(BYTE* frame, int width, int height, int bitsPerPixel);

// Log lines of the picture services (level, text); a test may watch them.
typedef void (*VideoPictureLogHook)(int level, const char* line);
void VIDEOPictureSetLogHook(VideoPictureLogHook hook);
