#include "StreamCodec.h"

int CStreamEncoder::ColourIndex(WORD wBitCount, DWORD dwCompression) {
  if (dwCompression == BI_RGB) return wBitCount == 16 ? 10 : wBitCount == 24 ? 12 : wBitCount == 32 ? 13 : 0;
  struct Code {
    DWORD fourcc;
    int index;
  } static const kCodes[] = {
      {AmFourCC('I', '4', '2', '0'), 2}, {AmFourCC('Y', 'V', '1', '2'), 3}, {AmFourCC('Y', 'U', 'Y', '2'), 4},
      {AmFourCC('Y', 'V', 'Y', 'U'), 7}, {AmFourCC('I', 'Y', 'U', 'V'), 1}, {AmFourCC('Y', 'U', 'Y', 'V'), 5},
      {AmFourCC('U', 'Y', 'V', 'Y'), 6},
  };
  for (const Code& c : kCodes)
    if (c.fourcc == dwCompression) return c.index;
  return 0;
}

HRESULT CStreamEncoder::OpenVideo(const XE_VIDEO_OPEN_PARAMS& p) {
  CloseVideo();
  if (p.wCodec > 2) return E_INVALIDARG;
  WM_VIDEO_ENC_SETTINGS s{};
  s.nSubtype = p.wCodec;
  s.nColour = ColourIndex(p.wBitCount, p.dwCompression);
  s.nWidth = p.wWidth;
  s.nHeight = p.wHeight;
  s.dFps = p.wFps;
  s.nBitrate = int(p.dwBitrate);
  s.nPeakBitrate = int(p.dwBitrate);
  s.nKeyDist = p.wKeyInterval * 1000;
  s.nCrisp = p.wQuality;
  s.nVBRQuality = 80;
  if (!m_video.Open(s)) return FAILED(m_video.LastError()) ? m_video.LastError() : E_FAIL;
  m_bVideo = true;
  return S_OK;
}

HRESULT CStreamEncoder::OpenAudio(const XE_AUDIO_OPEN_PARAMS& p) {
  CloseAudio();
  if (p.wCodec > 1) return E_INVALIDARG;
  WM_AUDIO_ENC_SETTINGS s{};
  s.wfxIn = p.wfx;
  s.nBitrate = int(p.dwBitrate);
  s.nVBRQuality = int(p.dwQuality);
  s.nBufferWindow = 5000;
  s.nPeakBitrate = int(p.dwBitrate);
  s.bVBR = p.dwVBR != 0;
  s.nPasses = 1;
  s.nSelector = p.wCodec == 0 ? 2 : 1;
  if (!m_audio.Open(s)) return FAILED(m_audio.LastError()) ? m_audio.LastError() : E_FAIL;
  m_bAudio = true;
  return S_OK;
}

HRESULT CStreamEncoder::EncodeVideo(const BYTE* pPicture, int nLength, BYTE* pOut, int* pnOutLength, BOOL* pbKey) {
  if (!m_bVideo) return E_UNEXPECTED;
  // A picture shorter than the input type is not handed to the encoder.
  if (nLength < 0 || DWORD(nLength) < m_video.InputSize()) return E_INVALIDARG;
  int k = m_video.Encode(pPicture, nLength, pOut, pnOutLength, 0);
  if (k == 0) return E_FAIL;
  if (pbKey) *pbKey = k == 1;
  return S_OK;
}

HRESULT CStreamEncoder::EncodeAudio(const BYTE* pPcm, int nLength, BYTE* pOut, int* pnOutLength, LONGLONG* pllTime,
                                    LONGLONG* pllDuration) {
  if (!m_bAudio) return E_UNEXPECTED;
  if (!m_audio.Encode(pPcm, nLength, pOut, pnOutLength, pllTime, pllDuration) || *pnOutLength <= 0) return E_FAIL;
  return S_OK;
}

WM_FORMAT_COPY CStreamEncoder::VideoFormat() const {
  const DMO_MEDIA_TYPE* mt = m_bVideo ? m_video.OutputFormat() : nullptr;
  return mt ? WM_FORMAT_COPY{mt->cbFormat, mt->pbFormat} : WM_FORMAT_COPY{0, nullptr};
}

WM_FORMAT_COPY CStreamEncoder::AudioFormat() const {
  const DMO_MEDIA_TYPE* mt = m_bAudio ? m_audio.OutputFormat() : nullptr;
  return mt ? WM_FORMAT_COPY{mt->cbFormat, mt->pbFormat} : WM_FORMAT_COPY{0, nullptr};
}
