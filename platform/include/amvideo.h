// Video formats of the media objects: VIDEOINFOHEADER and the media type
// GUIDs of video (major type, FOURCC and RGB subtypes, the format type).
#pragma once

#include "windows.h"

typedef LONGLONG REFERENCE_TIME;

typedef struct tagVIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
} VIDEOINFOHEADER;
static_assert(sizeof(VIDEOINFOHEADER) == 88, "VIDEOINFOHEADER size");

// {73646976-0000-0010-8000-00AA00389B71}
inline constexpr GUID MEDIATYPE_Video = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// {05589F80-C356-11CE-BF01-00AA0055595A}
inline constexpr GUID FORMAT_VideoInfo = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

// FOURCC subtypes: {XXXXXXXX-0000-0010-8000-00AA00389B71}.
constexpr GUID MediaSubtypeFromFourCC(DWORD fourcc) {
  return {fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
constexpr DWORD AmFourCC(char a, char b, char c, char d) {
  return DWORD(BYTE(a)) | DWORD(BYTE(b)) << 8 | DWORD(BYTE(c)) << 16 | DWORD(BYTE(d)) << 24;
}
inline constexpr GUID MEDIASUBTYPE_WMV1 = MediaSubtypeFromFourCC(AmFourCC('W', 'M', 'V', '1'));
inline constexpr GUID MEDIASUBTYPE_WMV2 = MediaSubtypeFromFourCC(AmFourCC('W', 'M', 'V', '2'));
inline constexpr GUID MEDIASUBTYPE_WMV3 = MediaSubtypeFromFourCC(AmFourCC('W', 'M', 'V', '3'));
inline constexpr GUID MEDIASUBTYPE_YVU9 = MediaSubtypeFromFourCC(AmFourCC('Y', 'V', 'U', '9'));
inline constexpr GUID MEDIASUBTYPE_IYUV = MediaSubtypeFromFourCC(AmFourCC('I', 'Y', 'U', 'V'));
inline constexpr GUID MEDIASUBTYPE_I420 = MediaSubtypeFromFourCC(AmFourCC('I', '4', '2', '0'));
inline constexpr GUID MEDIASUBTYPE_YV12 = MediaSubtypeFromFourCC(AmFourCC('Y', 'V', '1', '2'));
inline constexpr GUID MEDIASUBTYPE_YUY2 = MediaSubtypeFromFourCC(AmFourCC('Y', 'U', 'Y', '2'));
inline constexpr GUID MEDIASUBTYPE_YUYV = MediaSubtypeFromFourCC(AmFourCC('Y', 'U', 'Y', 'V'));
inline constexpr GUID MEDIASUBTYPE_UYVY = MediaSubtypeFromFourCC(AmFourCC('U', 'Y', 'V', 'Y'));
inline constexpr GUID MEDIASUBTYPE_YVYU = MediaSubtypeFromFourCC(AmFourCC('Y', 'V', 'Y', 'U'));
// {E436EB7A-524F-11CE-9F53-0020AF0BA770} .. 7E
inline constexpr GUID MEDIASUBTYPE_RGB8 = {0xE436EB7A, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB565 = {0xE436EB7B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB555 = {0xE436EB7C, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB24 = {0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB32 = {0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

// Audio: the major type, the format type of a WAVEFORMATEX block and the
// subtypes named by a wave format tag ({tag-0000-0010-8000-00AA00389B71}).
// {73647561-0000-0010-8000-00AA00389B71}
inline constexpr GUID MEDIATYPE_Audio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// {05589F81-C356-11CE-BF01-00AA0055595A}
inline constexpr GUID FORMAT_WaveFormatEx = {0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID MEDIASUBTYPE_PCM = MediaSubtypeFromFourCC(0x0001);
inline constexpr GUID MEDIASUBTYPE_WMAUDIO2 = MediaSubtypeFromFourCC(0x0161);
