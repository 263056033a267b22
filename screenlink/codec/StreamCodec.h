// CStreamEncoder and CStreamDecoder: the encoder and decoder pairs of one
// shared stream, opened from the stream's open parameters (the sender) or
// from the formats in the stream header (the player).
#pragma once

#include "WMCodec.h"

#pragma pack(push, 1)
// Bytes 0-35 of the stream's open parameters.
struct XE_AUDIO_OPEN_PARAMS {
  WORD wCodec;  // 0 Windows Media Audio, 1 Voice, above: none
  WORD wUnused;
  DWORD dwBitrate;
  DWORD dwVBR;
  DWORD dwQuality;
  WAVEFORMATEX wfx;
  WORD wUnused2;
};
// Bytes 36-63 of the stream's open parameters.
struct XE_VIDEO_OPEN_PARAMS {
  WORD wWidth;
  WORD wHeight;
  WORD wFps;
  WORD wBitCount;
  DWORD dwCompression;
  WORD wCodec;  // 0 WMV1, 1 WMV2, 2 WMV3, above: none
  WORD wUnused;
  WORD wKeyInterval;  // seconds
  WORD wQuality;
  WORD wQualityCopy;
  WORD wUnused2;
  DWORD dwBitrate;
};
#pragma pack(pop)
static_assert(sizeof(XE_AUDIO_OPEN_PARAMS) == 36, "audio open parameters are 36 bytes");
static_assert(sizeof(XE_VIDEO_OPEN_PARAMS) == 28, "video open parameters are 28 bytes");
static_assert(offsetof(XE_AUDIO_OPEN_PARAMS, wfx) == 16, "audio format at 16");
static_assert(offsetof(XE_VIDEO_OPEN_PARAMS, wCodec) == 12 && offsetof(XE_VIDEO_OPEN_PARAMS, dwBitrate) == 24,
              "video codec at 48 and bitrate at 60 of the whole record");

// A media type's format block as the stream carries it.
struct WM_FORMAT_COPY {
  DWORD cbFormat;
  const BYTE* pbFormat;
};

class CStreamEncoder {
 public:
  HRESULT OpenVideo(const XE_VIDEO_OPEN_PARAMS& p);
  HRESULT OpenAudio(const XE_AUDIO_OPEN_PARAMS& p);
  HRESULT EncodeVideo(const BYTE* pPicture, int nLength, BYTE* pOut, int* pnOutLength, BOOL* pbKey);
  // E_FAIL when nothing came out.
  HRESULT EncodeAudio(const BYTE* pPcm, int nLength, BYTE* pOut, int* pnOutLength, LONGLONG* pllTime,
                      LONGLONG* pllDuration);
  WM_FORMAT_COPY VideoFormat() const;
  WM_FORMAT_COPY AudioFormat() const;
  void CloseAudio() { m_audio.Close(); m_bAudio = false; }
  void CloseVideo() { m_video.Close(); m_bVideo = false; }
  CWMVideoEncoder& Video() { return m_video; }
  CWMAudioEncoder& Audio() { return m_audio; }

  // Colour index of an input described by its bit count and compression;
  // 0 when it has none.
  static int ColourIndex(WORD wBitCount, DWORD dwCompression);

 private:
  CWMVideoEncoder m_video;
  CWMAudioEncoder m_audio;
  bool m_bVideo = false, m_bAudio = false;
};

class CStreamDecoder {
 public:
  BOOL OpenAudio(const WM_DECODER_OPEN& o) { return m_bAudio = m_audio.Open(o) != FALSE; }
  BOOL OpenVideo(const WM_DECODER_OPEN& o) { return m_bVideo = m_video.Open(o) != FALSE; }
  BOOL DecodeAudio(const BYTE* p, int n, BYTE* out, int* pn) { return m_bAudio && m_audio.Decode(p, n, out, pn); }
  BOOL DecodeVideo(const BYTE* p, int n, BYTE* out, int* pn) { return m_bVideo && m_video.Decode(p, n, out, pn); }
  const WAVEFORMATEX* AudioFormat() const { return m_bAudio ? m_audio.OutputFormat() : nullptr; }
  const VIDEOINFOHEADER* VideoFormat() const { return m_bVideo ? m_video.OutputFormat() : nullptr; }
  void CloseAudio() { m_audio.Close(); m_bAudio = false; }
  void CloseVideo() { m_video.Close(); m_bVideo = false; }

 private:
  CWMVideoDecoder m_video;
  CWMAudioDecoder m_audio;
  bool m_bVideo = false, m_bAudio = false;
};
