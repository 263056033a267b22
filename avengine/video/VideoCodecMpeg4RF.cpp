#include "VideoCodecMpeg4RF.h"

#include <cstdlib>
#include <cstring>

#include "MediaLogPrint.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

namespace {

// Largest picture the modules' 16-bit size fields carry, kept well inside
// what a size computation in 32 bits can hold.
constexpr LONG kMaxSide = 4096;

bool validSize(LONG width, LONG height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && !(width & 1) && !(height & 1);
}

}  // namespace

// ---- encoder ------------------------------------------------------------------

CVideoEncoderMpeg4RF::CVideoEncoderMpeg4RF() { m_nCodecType = 2; }

CVideoEncoderMpeg4RF::~CVideoEncoderMpeg4RF() { Stop(); }

BOOL CVideoEncoderMpeg4RF::StartCompress(const BITMAPINFOHEADER& biIn, const VIDEO_CODE_PARAM& param) {
  Stop();
  m_biIn = biIn;
  m_EncodeParam = param;
  VIDEO_CODE_PARAM& p = m_EncodeParam;
  if (p.nFrameRate == 0) {
    p.nFrameRate = 15;
    p.nKeyFrameInterval = 15;
  } else if (p.nKeyFrameInterval == 0) {
    p.nKeyFrameInterval = p.nFrameRate;
  }
  LONG width = biIn.biWidth, height = biIn.biHeight;
  if (!validSize(width, height) || p.nFrameRate < 0 || p.nFrameRate > 0xFFFF || p.nKeyFrameInterval <= 0 ||
      p.nKeyFrameInterval > 0xFFFF) {
    VideoLogPrintLevel(&VideoLog(), 1,
                       "CVideoEncoderMpeg4RF::StartCompress biIn.width=%d,biIn.height=%d,\t\t\tparam.EncodeMode=%d,"
                       "param.nBitRate=%d,param.nFrameRate=%d,param.nKeyFrameInterval=%d,param.nQuality=%d\n",
                       (int)width, (int)height, p.EncodeMode, p.nBitRate, p.nFrameRate, p.nKeyFrameInterval,
                       p.nQuality);
    return FALSE;
  }
  if (!HasEncoderModule()) return FALSE;
  const CodecModuleTable t = CodecModules();

  // Converter and the input bytes a frame needs.
  UINT plane = UINT(width) * UINT(height);
  int code = -1;
  bool planarInput = false;
  DWORD c = biIn.biCompression;
  if (c == BI_RGB) {
    int bytes = 0;
    switch (biIn.biBitCount) {
      case 15: code = VIDEO_CSP_RGB555; bytes = 2; break;
      case 16: code = VIDEO_CSP_RGB565; bytes = 2; break;
      case 24: code = VIDEO_CSP_RGB24; bytes = 3; break;
      case 32: code = VIDEO_CSP_RGB32; bytes = 4; break;
      default: return FALSE;  // any other depth would be read as planar, past its end
    }
    m_nInputSize = ((UINT(width) * bytes + 3) & ~3u) * UINT(height);
  } else if (c == VideoFourCC("I420") || c == VideoFourCC("YV12") || c == VideoFourCC("IYUV")) {
    planarInput = true;
    m_nInputSize = plane * 3 / 2;
  } else {
    if (c == VideoFourCC("YUY2") || c == VideoFourCC("YUYV"))
      code = VIDEO_CSP_YUY2;
    else if (c == VideoFourCC("YVYU"))
      code = VIDEO_CSP_YVYU;
    else if (c == VideoFourCC("UYVY"))
      code = VIDEO_CSP_UYVY;
    else
      return FALSE;
    m_nInputSize = plane * 2;
  }
  if (code >= 0) {
    m_pConvert = t.video_enc_convert_bmp(code);
    if (!m_pConvert) return FALSE;
  }

  m_pVideoEnc = static_cast<VIDEO_ENC_CONTEXT*>(std::calloc(1, sizeof(VIDEO_ENC_CONTEXT)));
  if (!m_pVideoEnc) return FALSE;
  VIDEO_ENC_CONTEXT* ctx = m_pVideoEnc;
  ctx->width = uint16_t(width);
  ctx->height = uint16_t(height);
  ctx->setting_a = 2;
  ctx->setting_b = 1;
  int q = 31 - p.nVBRQuality * 29 / 100;
  ctx->quantizer = uint8_t(q < 2 ? 2 : q > 31 ? 31 : q);
  ctx->vbr = p.EncodeMode == 0 ? 1 : 0;
  ctx->bit_rate = p.nBitRate;
  ctx->frame_rate = uint16_t(p.nFrameRate);
  ctx->key_interval = uint16_t(p.nKeyFrameInterval);
  m_bOrientation = c != BI_RGB ? 1 : 0;
  m_nPlaneSize = plane;
  if (!planarInput) {
    m_pConvertBuf = static_cast<BYTE*>(std::malloc(plane * 3 / 2 + 32));
    if (!m_pConvertBuf) {
      Stop();
      return FALSE;
    }
    ctx->y = m_pConvertBuf;
    ctx->u = m_pConvertBuf + plane;
    ctx->v = m_pConvertBuf + plane * 5 / 4;
  }
  if (t.video_enc_open(ctx) < 0) {
    Stop();
    return FALSE;
  }
  m_bOpened = TRUE;
  m_pCodec = ctx;
  return TRUE;
}

BOOL CVideoEncoderMpeg4RF::Compress(VIDEO_CODE_FRAME& frame) {
  VIDEO_ENC_CONTEXT* ctx = m_pVideoEnc;
  frame.unOutLen = 0;
  frame.bKeyFrame = 0;
  if (!m_bOpened || !ctx || !HasEncoderModule() || !frame.pIn || !frame.pOut || frame.unInLen < m_nInputSize ||
      frame.unOutCap < 2) {
    if (ctx)
      VideoLogPrintLevel(&VideoLog(), 1,
                         "CVideoEncoderMpeg4RF::Compress frame.unInLen=%d,frame.bKeyFrame=%d,\t\t\tm_pVideoEnc->"
                         "frame_number=%d,m_EncodeParam.nKeyFrameInterval=%d,m_EncodeParam.nFrameRate=%d\n",
                         (int)frame.unInLen, frame.bKeyFrame, (int)ctx->frame_number,
                         m_EncodeParam.nKeyFrameInterval, m_EncodeParam.nFrameRate);
    return FALSE;
  }
  if (m_pConvert) {
    m_pConvert(frame.pIn, ctx->y, ctx->u, ctx->v, ctx->width, ctx->height);
  } else {
    ctx->y = frame.pIn;
    if (m_biIn.biCompression == VideoFourCC("YV12")) {
      ctx->v = frame.pIn + m_nPlaneSize;
      ctx->u = frame.pIn + m_nPlaneSize * 5 / 4;
    } else {
      ctx->u = frame.pIn + m_nPlaneSize;
      ctx->v = frame.pIn + m_nPlaneSize * 5 / 4;
    }
  }
  ctx->out = frame.pOut + 1;
  ctx->out_capacity = frame.unOutCap - 1;
  int rc = CodecModules().video_enc_frame(ctx);
  if (rc < 0) {
    // frame_number stays: when this was the key frame, the next one is.
    VideoLogPrintLevel(&VideoLog(), 1,
                       "CVideoEncoderMpeg4RF::Compress frame.unInLen=%d,frame.bKeyFrame=%d,\t\t\tm_pVideoEnc->"
                       "frame_number=%d,m_EncodeParam.nKeyFrameInterval=%d,m_EncodeParam.nFrameRate=%d\n",
                       (int)frame.unInLen, frame.bKeyFrame, (int)ctx->frame_number, m_EncodeParam.nKeyFrameInterval,
                       m_EncodeParam.nFrameRate);
    return FALSE;
  }
  ctx->frame_number++;
  ctx->frame_number %= uint32_t(m_EncodeParam.nKeyFrameInterval);
  // A module that keeps the frame back (length 0) gives no coded frame.
  frame.unOutLen = ctx->length ? ctx->length + 1 : 0;
  frame.bKeyFrame = ctx->key_frame;
  frame.pOut[0] = m_bOrientation;
  return TRUE;
}

void CVideoEncoderMpeg4RF::Stop() {
  std::free(m_pConvertBuf);
  m_pConvertBuf = nullptr;
  const VIDEO_ENC_FN close = CodecModules().video_enc_close;
  if (m_pVideoEnc && m_bOpened && close) close(m_pVideoEnc);
  m_bOpened = FALSE;
  std::free(m_pVideoEnc);
  m_pVideoEnc = nullptr;
  m_pCodec = nullptr;
  m_pConvert = nullptr;
}

// ---- decoder ------------------------------------------------------------------

CVideoDecoderMpeg4RF::CVideoDecoderMpeg4RF() { m_nCodecType = 2; }

CVideoDecoderMpeg4RF::~CVideoDecoderMpeg4RF() { Stop(); }

BOOL CVideoDecoderMpeg4RF::StartDecompress(const BITMAPINFOHEADER& biOut) {
  Stop();
  m_biOut = biOut;
  std::memset(&m_VideoDec, 0, sizeof m_VideoDec);
  LONG width = biOut.biWidth, height = biOut.biHeight;
  if (!validSize(width, height)) {
    VideoLogPrintLevel(&VideoLog(), 1,
                       "CVideoDecoderMpeg4RF::StartDecompress mbiout.biout.width=%d, mbiout_biout.height=%d\n",
                       (int)width, (int)height);
    return FALSE;
  }
  if (!HasDecoderModule()) return FALSE;
  const CodecModuleTable t = CodecModules();

  // Output format: converter code, bytes per pixel of the first plane.
  DWORD c = biOut.biCompression;
  int code, bytes;
  bool planar = true;
  if (c == BI_RGB) {
    planar = false;
    switch (biOut.biBitCount) {
      case 16: code = VIDEO_CSP_RGB555; bytes = 2; break;
      case 24: code = VIDEO_CSP_RGB24; bytes = 3; break;
      case 32: code = VIDEO_CSP_RGB32; bytes = 4; break;
      default: return FALSE;  // no converter: the picture would never be written
    }
  } else if (c == BI_BITFIELDS) {
    planar = false;
    code = VIDEO_CSP_RGB565;
    bytes = 2;
  } else if (c == VideoFourCC("I420") || c == VideoFourCC("IYUV")) {
    code = VIDEO_CSP_I420, bytes = 1;
  } else if (c == VideoFourCC("YV12")) {
    code = VIDEO_CSP_YV12, bytes = 1;
  } else if (c == VideoFourCC("YUY2") || c == VideoFourCC("YUYV")) {
    code = VIDEO_CSP_YUY2, bytes = 2;
  } else if (c == VideoFourCC("YVYU")) {
    code = VIDEO_CSP_YVYU, bytes = 2;
  } else if (c == VideoFourCC("UYVY")) {
    code = VIDEO_CSP_UYVY, bytes = 2;
  } else {
    return FALSE;
  }
  m_pConvert = t.video_dec_convert_yuv(code);
  if (!m_pConvert) return FALSE;
  UINT w = UINT(width), h = UINT(height);
  if (planar) {
    m_nRowLength = int(w * bytes);
    m_nDstStride = int(w);
    m_nPictureSize = (code == VIDEO_CSP_I420 || code == VIDEO_CSP_YV12) ? w * h * 3 / 2 : w * h * 2;
  } else {
    UINT row = w * UINT(biOut.biBitCount) / 8;
    if (row < w * UINT(bytes)) row = w * UINT(bytes);
    m_nRowLength = int(row);
    m_nDstStride = int(row);
    m_nPictureSize = row * h;
  }
  m_bPlanar = planar;
  m_bPlanarDirect = code == VIDEO_CSP_I420 || code == VIDEO_CSP_YV12;
  // The picture must fit the format's image size (0: exactly the picture).
  if (m_biOut.biSizeImage == 0) m_biOut.biSizeImage = m_nPictureSize;
  if (m_biOut.biSizeImage < m_nPictureSize) {
    m_pConvert = nullptr;
    return FALSE;
  }

  m_VideoDec.width = uint16_t(width);
  m_VideoDec.height = uint16_t(height);
  if (t.video_dec_open(&m_VideoDec) < 0) return FALSE;
  m_bOpened = TRUE;
  t.video_dec_set_pp(&m_VideoDec, 100);
  m_pCodec = &m_VideoDec;
  return TRUE;
}

BOOL CVideoDecoderMpeg4RF::Decompress(VIDEO_CODE_FRAME& frame) {
  VIDEO_DEC_CONTEXT& ctx = m_VideoDec;
  bool ok = m_bOpened && HasDecoderModule() && frame.pIn && frame.pOut && frame.unInLen >= 2 &&
            (frame.unOutCap == 0 || frame.unOutCap >= m_nPictureSize);
  if (ok) {
    bool flip = BYTE(m_bPlanar ? 1 : 0) != frame.pIn[0];
    int w = ctx.width, h = ctx.height;
    // Upright planar output: the module decodes straight into it.
    bool direct = !flip && m_bPlanarDirect;
    ctx.y = ctx.u = ctx.v = nullptr;
    if (direct) {
      BYTE* second = frame.pOut + size_t(w) * h;
      BYTE* third = second + size_t(w / 2) * (h / 2);
      bool yv12 = m_biOut.biCompression == VideoFourCC("YV12");
      ctx.y = frame.pOut;
      ctx.u = yv12 ? third : second;
      ctx.v = yv12 ? second : third;
    }
    ctx.bitstream = frame.pIn + 1;
    ctx.bitstream_length = frame.unInLen - 1;
    ok = CodecModules().video_dec_frame(&ctx) >= 0 && ctx.y && ctx.u && ctx.v;
    ctx.frame_number++;
    if (ok) {
      if (direct) return TRUE;
      const int ys = VideoDecYStride(ctx), uvs = VideoDecUvStride(ctx);
      if (!flip)
        m_pConvert(ctx.y, ys, ctx.u, ctx.v, uvs, frame.pOut, w, h, m_nDstStride);
      else
        m_pConvert(ctx.y, ys, ctx.u, ctx.v, uvs, frame.pOut + size_t(h - 1) * m_nRowLength, w, h, -m_nDstStride);
      return TRUE;
    }
  }
  LogDecodeError(frame);
  return FALSE;
}

void CVideoDecoderMpeg4RF::LogDecodeError(const VIDEO_CODE_FRAME& frame) {
  const VIDEO_DEC_CONTEXT& ctx = m_VideoDec;
  VideoLogPrintLevel(&VideoLog(), 1,
                     "CVideoDecoderMpeg4RF::Decompress Error=0x%x, frame.bKeyFrame=%d,frame.unInLen=%d,"
                     "frame.unOutLen=%d,\t\t   m_pVideoDec.width=%d,m_pVideoDec.height=%d,"
                     "m_pVideoDec.bitstream_length=%d,m_pVideoDec.frame_number=%d\n",
                     (unsigned)GetLastError(), frame.bKeyFrame, (int)frame.unInLen, (int)frame.unOutLen, ctx.width,
                     ctx.height, (int)ctx.bitstream_length, (int)ctx.frame_number);
}

BOOL CVideoDecoderMpeg4RF::DecompressPlanes(VIDEO_CODE_FRAME& frame, VIDEO_PLANES* out) {
  // For pictures given as RGB: planar output formats take Decompress.
  if (!out || m_bPlanar) return FALSE;
  VIDEO_DEC_CONTEXT& ctx = m_VideoDec;
  bool ok = m_bOpened && HasDecoderModule() && frame.pIn && frame.unInLen >= 2;
  if (ok) {
    ctx.y = ctx.u = ctx.v = nullptr;  // the module's own planes
    ctx.bitstream = frame.pIn + 1;
    ctx.bitstream_length = frame.unInLen - 1;
    ok = CodecModules().video_dec_frame(&ctx) >= 0 && ctx.y && ctx.u && ctx.v;
    ctx.frame_number++;
    if (ok) {
      out->y = ctx.y, out->u = ctx.u, out->v = ctx.v;
      out->width = ctx.width, out->height = ctx.height;
      out->yStride = VideoDecYStride(ctx), out->uvStride = VideoDecUvStride(ctx);
      out->upsideDown = frame.pIn[0] == 0;  // as Decompress writes an RGB picture
      return TRUE;
    }
  }
  LogDecodeError(frame);
  return FALSE;
}

void CVideoDecoderMpeg4RF::Stop() {
  const VIDEO_DEC_FN close = CodecModules().video_dec_close;
  if (m_bOpened && close) close(&m_VideoDec);
  m_bOpened = FALSE;
  m_pCodec = nullptr;
}
