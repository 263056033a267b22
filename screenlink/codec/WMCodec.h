// Thin wrappers over the Windows Media media objects: which objects are
// created, with which types and properties, and how data is pushed through
// them. Each wrapper is used by one thread at a time.
//
//   CWMVideoEncoder enc;
//   WM_VIDEO_ENC_SETTINGS s{};  s.nSubtype = WMV_SUBTYPE_WMV2; ...
//   if (enc.Open(s)) { int k = enc.Encode(pic, len, out, &outLen, 0); }
//
// On this platform no WMV3 encoder exists: every request for WMV3 coding is
// served as kWMV9EncodeSubtype (WMV2), and the video encoder object is
// kWMVideoEncoderClsid. Received WMV3 still decodes.
#pragma once

#include "DmoBuffer.h"
#include "dmo.h"
#include "mmreg.h"
#include "wmcodecdsp.h"

// The wrappers' own HRESULTs.
enum : HRESULT {
  WMC_E_NOT_ACCEPTING = HRESULT(0xC0046051),
  WMC_E_NO_OUTPUT_TYPE = HRESULT(0xC0046060),
  WMC_E_NO_TYPES = HRESULT(0xC0046061),
  WMC_E_BAD_SELECTOR = HRESULT(0xC0046062),
  WMC_E_A_VBRENABLED = HRESULT(0xC0046063),
  WMC_E_A_PASSES = HRESULT(0xC0046064),
  WMC_E_A_RMAX = HRESULT(0xC0046065),
  WMC_E_A_BMAX = HRESULT(0xC0046066),
  WMC_E_A_MUSICSPEECH = HRESULT(0xC0046067),
  WMC_E_A_OUTPUT_NOT_TAKEN = HRESULT(0xC0046068),
  WMC_E_V_NOT_VIDEOINFO = HRESULT(0xC0046071),
  WMC_E_V_NO_PRIVATE = HRESULT(0xC0046072),
  WMC_E_V_PARTIAL = HRESULT(0xC0046073),
  WMC_E_V_PRIVATE_SIZE = HRESULT(0xC0046074),
  WMC_E_V_PRIVATE_READ = HRESULT(0xC0046075),
  WMC_E_V_VBRENABLED = HRESULT(0xC0046076),
  WMC_E_V_VBRQUALITY = HRESULT(0xC0046077),
  WMC_E_V_PASSES = HRESULT(0xC0046078),
  WMC_E_V_RAVG = HRESULT(0xC0046079),
  WMC_E_V_VIDEOWINDOW = HRESULT(0xC004607A),
  WMC_E_V_RMAX = HRESULT(0xC004607B),
  WMC_E_V_BMAX = HRESULT(0xC004607C),
  WMC_E_V_COMPLEXITY = HRESULT(0xC004607D),
  WMC_E_V_KEYDIST = HRESULT(0xC004607E),
  WMC_E_V_CRISP = HRESULT(0xC004607F),
  WMC_E_V_INTERLACED = HRESULT(0xC0046080),
  WMC_E_V_PROFILE = HRESULT(0xC0046081),
  WMC_E_SIZES_UNKNOWN = HRESULT(0xC0046083),
  WMC_E_D_NOT_VIDEOINFO = HRESULT(0xC0046084),
  WMC_E_D_NO_COLOUR = HRESULT(0xC0046085),
};

enum { WMV_SUBTYPE_WMV1 = 0, WMV_SUBTYPE_WMV2 = 1, WMV_SUBTYPE_WMV3 = 2 };

// What a request for WMV3 coding gets here, and the encoder object made.
inline constexpr const GUID& kWMV9EncodeSubtype = MEDIASUBTYPE_WMV2;
inline constexpr const CLSID& kWMVideoEncoderClsid = CLSID_VelWMVEncMediaObject;

// Colour index: the byte that names a picture format (1-13; 7 has none).
struct WM_COLOUR_FORM {
  int nIndex;
  GUID subtype;
  WORD wBits;
  DWORD dwEncoderCompression;  // in the encoder's input type
  DWORD dwDecoderCompression;  // in the decoder's offered output types
};
const WM_COLOUR_FORM* WMColourForm(int nIndex);

struct WM_VIDEO_ENC_SETTINGS {
  int nSubtype;      // WMV_SUBTYPE_*; any other: WMV1
  int nRateControl;  // 0-4
  int nProfile;      // 0 "MP", 1 "SP", 2 "CP"
  int nComplexity;
  int nColour;       // colour index of the input
  int nWidth, nHeight;
  double dFps;
  int nBitrate;      // defaults below apply to values <= 0
  int nKeyDist;      // ms
  int nCrisp;
  int nVideoWindow;  // ms
  int nPeakBitrate;
  int nPeakBuffer;   // ms
  int nVBRQuality;
  int bInterlaced;
};

struct WM_AUDIO_ENC_SETTINGS {
  WAVEFORMATEX wfxIn;
  int nBitrate;
  int nVBRQuality;
  int nBufferWindow;
  int nPeakBitrate;
  int bLowDelay;
  int bMusic;
  int bVBR;
  int bPeak;
  int nPasses;
  int nSelector;  // 2 Windows Media Audio, 1 Windows Media Audio Voice
};

HRESULT DmoProcessInput(IMediaObject* pDmo, BYTE* pData, int nLength, LONGLONG llTime, LONGLONG llDuration,
                        CDmoBuffer* pBuffer);
HRESULT DmoProcessOutput(IMediaObject* pDmo, BYTE* pData, int nCapacity, DWORD* pdwStatus, LONGLONG* pllTime,
                         LONGLONG* pllDuration, CDmoBuffer* pBuffer);

// A media type together with its format block, freed with the holder.
class CWMMediaType {
 public:
  CWMMediaType() = default;
  ~CWMMediaType() { MoFreeMediaType(&mt); }
  CWMMediaType(const CWMMediaType&) = delete;
  CWMMediaType& operator=(const CWMMediaType&) = delete;
  DMO_MEDIA_TYPE mt{};
};

class CWMVideoEncoder {
 public:
  CWMVideoEncoder() = default;
  ~CWMVideoEncoder() { Close(); }
  BOOL Open(const WM_VIDEO_ENC_SETTINGS& s);
  // 0 failure or no output, 1 key frame, 2 delta frame.
  int Encode(const BYTE* pPicture, int nLength, BYTE* pOut, int* pnOutLength, DWORD dwForceKey);
  const DMO_MEDIA_TYPE* OutputFormat() const { return m_pDmo ? &m_outType.mt : nullptr; }
  HRESULT LastError() const { return m_hrLast; }
  const WM_VIDEO_ENC_SETTINGS& Settings() const { return m_settings; }
  int OutputBufferSize() const { return m_nOutSize; }
  // The codec's private data (behind the output format's 88-byte header).
  const BYTE* PrivateData(DWORD* pcb) const;
  DWORD InputSize() const { return m_dwInputSize; }
  void Close();

 private:
  HRESULT SetProperties(IMediaObject* pDmo);
  HRESULT OpenInner();
  WM_VIDEO_ENC_SETTINGS m_settings{};
  IMediaObject* m_pDmo = nullptr;
  CDmoBuffer* m_pIn = nullptr;
  CDmoBuffer* m_pOut = nullptr;
  CWMMediaType m_outType;
  BYTE* m_pOutBuf = nullptr;
  int m_nOutSize = 0;
  DWORD m_dwInputSize = 0;
  HRESULT m_hrLast = S_OK;
};

class CWMAudioEncoder {
 public:
  CWMAudioEncoder() = default;
  ~CWMAudioEncoder() { Close(); }
  BOOL Open(const WM_AUDIO_ENC_SETTINGS& s);
  BOOL Encode(const BYTE* pPcm, int nLength, BYTE* pOut, int* pnOutLength, LONGLONG* pllTime,
              LONGLONG* pllDuration);
  const DMO_MEDIA_TYPE* OutputFormat() const { return m_pDmo ? &m_outType.mt : nullptr; }
  HRESULT LastError() const { return m_hrLast; }
  // The next sound does not follow on from the last (a pause or a seek):
  // its time is taken as given rather than counted on from before.
  void Discontinuity() {
    if (m_pDmo) m_pDmo->Discontinuity(0);
  }
  void Close();

 private:
  HRESULT OpenInner();
  WM_AUDIO_ENC_SETTINGS m_settings{};
  IMediaObject* m_pDmo = nullptr;
  CDmoBuffer* m_pIn = nullptr;
  CDmoBuffer* m_pOut = nullptr;
  CWMMediaType m_outType;
  HRESULT m_hrLast = S_OK;
};

struct WM_DECODER_OPEN {
  int nCode;  // colour index (video) or codec byte (audio: 2 WMA, 1 Voice)
  DWORD cbFormat;
  const BYTE* pbFormat;  // VIDEOINFOHEADER (+ private data) or WAVEFORMATEX (+ extra)
};

class CWMVideoDecoder {
 public:
  CWMVideoDecoder() = default;
  ~CWMVideoDecoder() { Close(); }
  BOOL Open(const WM_DECODER_OPEN& o);
  BOOL Decode(const BYTE* pData, int nLength, BYTE* pOut, int* pnOutLength);
  // The 88-byte VIDEOINFOHEADER of the chosen output.
  const VIDEOINFOHEADER* OutputFormat() const { return m_pDmo ? &m_outVih : nullptr; }
  HRESULT LastError() const { return m_hrLast; }
  void Close();

 private:
  HRESULT OpenInner(const WM_DECODER_OPEN& o);
  IMediaObject* m_pDmo = nullptr;
  CDmoBuffer* m_pIn = nullptr;
  CDmoBuffer* m_pOut = nullptr;
  VIDEOINFOHEADER m_outVih{};
  HRESULT m_hrLast = S_OK;
};

class CWMAudioDecoder {
 public:
  CWMAudioDecoder() = default;
  ~CWMAudioDecoder() { Close(); }
  BOOL Open(const WM_DECODER_OPEN& o);
  BOOL Decode(const BYTE* pData, int nLength, BYTE* pOut, int* pnOutLength);
  const WAVEFORMATEX* OutputFormat() const { return m_pDmo ? &m_outWfx : nullptr; }
  HRESULT LastError() const { return m_hrLast; }
  void Close();

 private:
  HRESULT OpenInner(const WM_DECODER_OPEN& o);
  IMediaObject* m_pDmo = nullptr;
  CDmoBuffer* m_pIn = nullptr;
  CDmoBuffer* m_pOut = nullptr;
  WAVEFORMATEX m_outWfx{};
  HRESULT m_hrLast = S_OK;
};
