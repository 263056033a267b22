#include "VideoCodecWMV9.h"

#include <cstring>

#include "MediaLogPrint.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

namespace {

// Format code of a picture format; 0 when it has none. Decoder output
// takes BI_BITFIELDS (as 5-6-5) and refuses "UYVY".
int formatCode(const BITMAPINFOHEADER& bi, bool decoderOutput) {
  DWORD c = bi.biCompression;
  if (c == BI_RGB) {
    switch (bi.biBitCount) {
      case 16: return WMV_FMT_RGB555;
      case 24: return WMV_FMT_RGB24;
      case 32: return WMV_FMT_RGB32;
      default: return 0;
    }
  }
  if (decoderOutput && c == BI_BITFIELDS) return WMV_FMT_RGB565;
  if (c == VideoFourCC("I420")) return WMV_FMT_I420;
  if (c == VideoFourCC("YV12")) return WMV_FMT_YV12;
  if (c == VideoFourCC("YUY2")) return WMV_FMT_YUY2;
  if (c == VideoFourCC("YVYU")) return WMV_FMT_YVYU;
  if (c == VideoFourCC("IYUV")) return WMV_FMT_IYUV;
  if (c == VideoFourCC("YUYV")) return WMV_FMT_YUYV;
  if (!decoderOutput && c == VideoFourCC("UYVY")) return WMV_FMT_UYVY;
  return 0;
}

// Bytes of one picture in the format (biSizeImage may be 0 for RGB).
DWORD pictureSize(const BITMAPINFOHEADER& bi) {
  if (bi.biSizeImage) return bi.biSizeImage;
  DWORD row = ((DWORD(bi.biWidth) * bi.biBitCount + 31) & ~31u) / 8;
  return row * DWORD(bi.biHeight > 0 ? bi.biHeight : -bi.biHeight);
}

DWORD capacityOf(const VIDEO_CODE_FRAME& frame, DWORD formatSize) {
  return frame.unOutCap < formatSize ? frame.unOutCap : formatSize;
}

}  // namespace

// ---- encoder ------------------------------------------------------------------

CVideoEncoderWMV9::CVideoEncoderWMV9() { m_nCodecType = 1; }
CVideoEncoderWMV9::~CVideoEncoderWMV9() { Stop(); }

BOOL CVideoEncoderWMV9::StartCompress(const BITMAPINFOHEADER& biIn, const VIDEO_CODE_PARAM& param) {
  Stop();
  m_biIn = biIn;
  m_EncodeParam = param;
  int code = formatCode(biIn, false);
  if (!code) return FALSE;
  if (param.EncodeMode != 0 && param.EncodeMode != 1) return FALSE;
  WMV_ENC_SETTINGS s;
  std::memset(&s, 0, sizeof s);
  s.nMode = param.EncodeMode == 0 ? 2 : 0;
  s.nDecoderComplexity = param.nSizeType >= 0 && param.nSizeType <= 2 ? param.nSizeType : 0;
  s.nComplexity = 0;
  s.nFormat = code;
  s.nWidth = biIn.biWidth;
  s.nHeight = biIn.biHeight;
  int fps = param.nFrameRate > 0 ? param.nFrameRate : 15;
  s.dFrameRate = fps;
  s.nBitRate = param.nBitRate;
  s.nKeyDist = int(int64_t(param.nKeyFrameInterval) * 1000 / fps);
  s.nCrisp = param.nQuality;
  s.nBufferWindow = 0;
  s.nPeakBitRate = int(int64_t(param.nBitRate) * 12 / 10);
  s.nPeakBuffer = 0;
  s.nVBRQuality = param.nVBRQuality;
  s.bInterlaced = 0;
  m_pEncoder = CreateWmvEncoder(&s);
  m_pCodec = m_pEncoder;
  m_Rate.lastReport = GetTickCount();
  return m_pEncoder != nullptr;
}

BOOL CVideoEncoderWMV9::Compress(VIDEO_CODE_FRAME& frame) {
  frame.unOutLen = 0;
  frame.bKeyFrame = 0;
  if (!m_pEncoder) return FALSE;
  DWORD len = capacityOf(frame, m_biIn.biSizeImage ? m_biIn.biSizeImage : pictureSize(m_biIn));
  LARGE_INTEGER start;
  m_Rate.Begin(start);
  int rc = WmvEncode(m_pEncoder, frame.pIn, frame.unInLen, frame.pOut, &len, 0);
  if (rc == 0) return FALSE;
  m_Rate.End(start, "WMV9 Encoding Rate=%.2f\n");
  frame.bKeyFrame = rc == 1;
  frame.unOutLen = len;
  return TRUE;
}

void CVideoEncoderWMV9::Stop() {
  DestroyWmvEncoder(m_pEncoder);
  m_pEncoder = nullptr;
  m_pCodec = nullptr;
}

// ---- decoder ------------------------------------------------------------------

CVideoDecoderWMV9::CVideoDecoderWMV9() { m_nCodecType = 1; }
CVideoDecoderWMV9::~CVideoDecoderWMV9() { Stop(); }

BOOL CVideoDecoderWMV9::StartDecompress(const BITMAPINFOHEADER& biOut) {
  Stop();
  m_biOut = biOut;
  if (biOut.biWidth == 0 || biOut.biHeight == 0) {
    VideoLogPrintLevel(&VideoLog(), 1,
                       "CVideoDecoderWMV9::StartDecompress mbiout.biout.width=%d, mbiout_biout.height=%d\n",
                       (int)biOut.biWidth, (int)biOut.biHeight);
    return FALSE;
  }
  int code = formatCode(biOut, true);
  if (!code) return FALSE;
  WMV_DEC_SETTINGS s{biOut.biWidth, biOut.biHeight, 15.0, code, 0};
  m_pDecoder = CreateWmvDecoder(&s);
  if (!m_pDecoder) return FALSE;
  m_pCodec = m_pDecoder;
  VideoLogPrintLevel(&VideoLog(), 3, "CVideoDecoderWMV9::StartDecompress compress=%d, width=%d, height=%d\n",
                     (int)biOut.biCompression, (int)biOut.biWidth, (int)biOut.biHeight);
  return TRUE;
}

BOOL CVideoDecoderWMV9::Decompress(VIDEO_CODE_FRAME& frame) {
  if (!m_pDecoder) return FALSE;
  DWORD formatSize = pictureSize(m_biOut);
  DWORD len = frame.unOutCap ? capacityOf(frame, formatSize) : formatSize;
  LARGE_INTEGER start;
  m_Rate.Begin(start);
  int rc = WmvDecode(m_pDecoder, frame.pIn, frame.unInLen, frame.pOut, &len);
  if (rc == 0) {
    VideoLogPrintLevel(&VideoLog(), 1,
                       " CVideoDecoderWMV9::Decompress(VIDEO_CODE_FRAME &frame)frame.bKeyFrame=%d, \t\t\tframe.unInlen=%d, "
                       "Error=0x%x\n",
                       frame.bKeyFrame, (int)frame.unInLen, (unsigned)GetLastError());
    return FALSE;
  }
  frame.unOutLen = len;
  m_Rate.End(start, "WMV9 Decoding Rate=%.2f\n");
  return TRUE;
}

void CVideoDecoderWMV9::Stop() {
  DestroyWmvDecoder(m_pDecoder);
  m_pDecoder = nullptr;
  m_pCodec = nullptr;
}
