// The WMV recording library's interface: live raw video frames and PCM
// blocks in, an ASF file (Windows Media Video 8 "WMV2" and Windows Media
// Audio 2) out.
//
//   WMV_CONVERT_PARAMS p{};  ... fill ...
//   void* h = WMVConvert_Create(&p, 0);
//   WMVConvert_Write(h, WMV_SAMPLE_VIDEO, frame, frameLen);   // any thread
//   WMVConvert_Write(h, WMV_SAMPLE_AUDIO, pcm, pcmLen);
//   WMVConvert_Destroy(&h);                                   // file complete
//
// Writing only copies into a queue of two buffers; a piece that finds both
// taken is dropped. A worker thread stamps, encodes and writes each piece.
#pragma once

#include <cstddef>

#include "windows.h"
#include "mmreg.h"

#ifndef WMVEXPORT_API
#define WMVEXPORT_API extern "C" __attribute__((visibility("default")))
#endif

enum { WMV_SAMPLE_AUDIO = 26, WMV_SAMPLE_VIDEO = 27 };

#pragma pack(push, 1)
struct WMV_CONVERT_PARAMS {
  DWORD dwAudioBitrate;
  WAVEFORMATEX wfxAudio;
  WORD wUnused;
  WORD wWidth;
  WORD wHeight;
  WORD wFrameRate;
  WORD wBitCount;
  DWORD dwCompression;  // 0 RGB, 3 bit fields (16 bits: RGB565), or a FourCC
  WORD wKeyInterval;    // seconds
  WORD wQuality;        // 0-100
  DWORD dwVideoBitrate;
  DWORD bAudio;
  DWORD bVideo;
  char szFileName[260];  // system code page, zero-terminated
};
#pragma pack(pop)
static_assert(sizeof(WMV_CONVERT_PARAMS) == 312, "WMV_CONVERT_PARAMS is 312 bytes");
static_assert(offsetof(WMV_CONVERT_PARAMS, wfxAudio) == 4, "audio format at 4");
static_assert(offsetof(WMV_CONVERT_PARAMS, wWidth) == 24, "width at 24");
static_assert(offsetof(WMV_CONVERT_PARAMS, dwCompression) == 32, "compression at 32");
static_assert(offsetof(WMV_CONVERT_PARAMS, wKeyInterval) == 36, "key interval at 36");
static_assert(offsetof(WMV_CONVERT_PARAMS, dwVideoBitrate) == 40, "video bitrate at 40");
static_assert(offsetof(WMV_CONVERT_PARAMS, bAudio) == 44 && offsetof(WMV_CONVERT_PARAMS, bVideo) == 48,
              "stream flags at 44 and 48");
static_assert(offsetof(WMV_CONVERT_PARAMS, szFileName) == 52, "file name at 52");

// NULL when the parameters are missing or unusable, or the file cannot be made.
WMVEXPORT_API void* WMVConvert_Create(const WMV_CONVERT_PARAMS* pParams, DWORD dwUnused);
// 0 for a NULL handle, else 1 (also when the piece was dropped).
WMVEXPORT_API int WMVConvert_Write(void* hConvert, int nType, const BYTE* pData, int nLength);
// 0 when *phConvert is NULL; else closes the file, frees the handle, sets it NULL, 1.
WMVEXPORT_API int WMVConvert_Destroy(void** phConvert);
