#include "VideoCapEncDS.h"

#include <atomic>
#include <cstring>
#include <new>

#include "MediaLogPrint.h"
#include "VideoCodecFactory.h"
#include "VideoRenderDec.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

namespace {
std::atomic<bool> g_fallbackLogged{false};

int Rows(const BITMAPINFOHEADER& h) { return h.biHeight < 0 ? -h.biHeight : h.biHeight; }
}  // namespace

CVideoCapEncDS::CVideoCapEncDS(void* owner, VideoDataCallback callback)
    : CThread("CVideoCapEncDS"), CFrameQueue(1, 786432), m_callback(callback), m_owner(owner) {
  m_out = new (std::nothrow) BYTE[kOutputSize];
  m_rate.Reset(15);
}

CVideoCapEncDS::~CVideoCapEncDS() {
  StopCapture();
  delete[] m_out;
  m_renders.Clear();
}

BOOL CVideoCapEncDS::StartCapture(VIDEO_ENCODE_PARAM* param) {
  if (!param) return FALSE;
  {
    CCritScope g(m_lock);
    if (!m_out) return FALSE;
    m_param = *param;
    m_pacing.target = m_param.nFrameRate ? m_param.nFrameRate : 15.0;
  }
  CAPTURE_PARAM cp{};
  cp.nDevice = param->nDevice;
  cp.nWidth = param->nWidth;
  cp.nHeight = param->nHeight;
  cp.nFrameRate = 30;  // pacing lowers the coded rate
  cp.nInput = param->nInput;
  if (!CDSCapture::StartCapture(&cp)) return FALSE;
  VideoLogPrintLevel(&VideoLog(), 3, " CVideoCapEncDS::StartCapture  ------------\n");
  BITMAPINFOHEADER f = GetCaptureFormat();
  m_renders.SetFormat(&f);
  if (!OpenEncoder())
    VideoLogPrintLevel(&VideoLog(), 1,
                       "Open Encoder is Failed w=%d, h=%d, codec=%d, bitaRate=%d, frame=%d, capindex=%d, "
                       "bitcount=%d, compress=%d\n",
                       (int)f.biWidth, Rows(f), param->nEncoder, param->nBitRate, param->nFrameRate, param->nInput,
                       f.biBitCount, (int)f.biCompression);
  ResetStop();
  return CThread::Start();
}

CVideoEncoder* CVideoCapEncDS::OpenEncoder() {
  CCritScope g(m_lock);
  int codec = 0;
  if (!GetEncoderCodec(m_param.nEncoder, &codec)) return nullptr;
  if (m_param.nFrameRate < 1) m_param.nFrameRate = 15;
  VIDEO_CODE_PARAM p{};
  p.EncodeMode = m_param.nEncodeMode;
  p.nFrameRate = m_param.nFrameRate;
  p.nKeyFrameInterval = m_param.nKeyFrameInterval;
  p.nVBRQuality = m_param.nVBRQuality;
  p.nQuality = 80;
  p.nBitRate = m_param.nBitRate;
  p.nSizeType = m_param.nSizeType;
  m_rate.Reset(m_param.nFrameRate);
  m_pacing.Restart(m_param.nFrameRate);
  BITMAPINFOHEADER f = GetCaptureFormat();
  int w = f.biWidth, h = Rows(f);
  int code = VideoCodeOfSize(w, h);
  // Heights of 600 and more are announced as 592: code exactly those rows,
  // or no receiver could decode the stream at the size it is told.
  m_encFormat = f;
  m_cropRows = 0;
  if (code == 7 && h >= 600) {
    m_cropRows = h - 592;
    m_encFormat.biHeight = f.biHeight < 0 ? -592 : 592;
    m_encFormat.biSizeImage = VIDEOImageSize(&m_encFormat);
  }
  m_encoder = CreateVideoEncoder(codec, &m_encFormat, &p);
  // No system here codes codec 1: send MPEG-4 instead, which every peer
  // decodes; the flags byte tells receivers which decoder to take.
  if (!m_encoder && codec == 1) {
    m_encoder = CreateVideoEncoder(2, &m_encFormat, &p);
    if (m_encoder) {
      codec = 2;
      if (!g_fallbackLogged.exchange(true))
        VideoLogPrintLevel(&VideoLog(), 1, "<CVideoCapEncDS::OpenEncoder>,no encoder for codec 1, coding codec 2\n");
    }
  }
  m_flags = BYTE(VIDEO_HDR_VALID | (codec & 7) << 3 | code);
  if (code == 7) {
    int hh = h >= 600 ? 592 : h;
    BYTE* hdr = m_out + kFront;
    hdr[3] = BYTE(w);
    hdr[4] = BYTE(w >> 8);
    hdr[5] = BYTE(hh);
    hdr[6] = BYTE(hh >> 8);
    m_headerLen = 7;
  } else {
    m_headerLen = 3;
  }
  return m_encoder;
}

void CVideoCapEncDS::CloseEncoder() {
  CCritScope g(m_lock);
  DestroyVideoCodec(&m_encoder);
  m_headerLen = 3;
}

BOOL CVideoCapEncDS::SetParam(VIDEO_ENCODE_PARAM* param) {
  if (!param) return FALSE;
  bool restart;
  {
    CCritScope g(m_lock);
    restart = param->nDevice != m_param.nDevice || param->nWidth != m_param.nWidth || param->nHeight != m_param.nHeight;
  }
  if (restart) {
    // From inside the callback this would wait for the encode thread itself.
    if (GetCurrentThreadId() == CThread::Id()) {
      VideoLogPrintLevel(&VideoLog(), 1,
                         "<CVideoCapEncDS::SetParam>,device or size change refused on the encode thread\n");
      return FALSE;
    }
    StopCapture();
    return StartCapture(param);
  }
  CCritScope g(m_lock);
  m_param.nMaxBitRate = param->nMaxBitRate;
  if (param->nInput != m_param.nInput) {
    SetVideoInput(param->nInput);
    m_param.nInput = param->nInput;
  }
  const VIDEO_ENCODE_PARAM& a = *param;
  const VIDEO_ENCODE_PARAM& b = m_param;
  // Unchanged settings keep a working encoder; without one (it could not be
  // opened) they are a retry.
  if (m_encoder && a.nEncoder == b.nEncoder && a.nEncodeMode == b.nEncodeMode && a.nFrameRate == b.nFrameRate &&
      a.nKeyFrameInterval == b.nKeyFrameInterval && a.nBitRate == b.nBitRate && a.nVBRQuality == b.nVBRQuality &&
      a.nSizeType == b.nSizeType)
    return TRUE;
  CloseEncoder();
  m_param = *param;
  return OpenEncoder() != nullptr;
}

void CVideoCapEncDS::StopCapture() {
  VideoLogPrintLevel(&VideoLog(), 3, "CVideoCapEncDS::StopCapture() Stop Thread 1\n");
  SetStop();
  VideoLogPrintLevel(&VideoLog(), 3, "CVideoCapEncDS::StopCapture() Stop Thread 2\n");
  CDSCapture::StopCapture();
  VideoLogPrintLevel(&VideoLog(), 3, "CVideoCapEncDS::StopCapture() Stop Thread 3\n");
  CloseEncoder();
  VideoLogPrintLevel(&VideoLog(), 3, "CVideoCapEncDS::StopCapture() Stop Thread 4\n");
  Join();
  VideoLogPrintLevel(&VideoLog(), 3, "CVideoCapEncDS::StopCapture() Stop Thread 5\n");
}

void CVideoCapEncDS::OnCaptureData(double, BYTE* buffer, LONG length) {
  if (!buffer || length <= 0 || (DWORD)length != GetCaptureFormat().biSizeImage) return;
  CFrameBuffer* b = GetFreeBuffer(0);
  if (!b) return;
  if (!b->SetData(buffer, (DWORD)length)) {
    ReleaseBuffer(b);
    return;
  }
  ++m_captured;
  PutDataBuffer(b);
}

DWORD CVideoCapEncDS::ProcessCaptureData() {
  for (;;) {
    CFrameBuffer* b = GetDataBuffer(INFINITE);
    if (!b) return 0;
    BYTE* frame = b->GetData();
    DWORD len = b->GetLength();
    BITMAPINFOHEADER f = GetCaptureFormat();
    // A frame left queued from before a restart at another size is not this
    // format's: dropped, never read past its end.
    if (len != f.biSizeImage) {
      ReleaseBuffer(b);
      ++m_processed;
      continue;
    }
    if (f.biWidth >= 640 && (m_encode.load() || m_renders.GetCount() > 0))
      VIDEODeinterlaceBlend(frame, f.biWidth, Rows(f), f.biBitCount);
    m_renders.DrawAll(frame, (int)len);
    EncodeFrame(frame, len);
    ReleaseBuffer(b);
    ++m_processed;
  }
}

void CVideoCapEncDS::EncodeFrame(BYTE* frame, DWORD len) {
  CCritScope g(m_lock);
  if (!m_pacing.Next(GetTickCount()) || !m_encoder || !m_encode.load()) return;
  VIDEO_CODE_FRAME cf;
  cf.pIn = CodedRows(frame, len, &cf.unInLen);
  cf.pOut = m_out + kFront + m_headerLen;
  cf.unOutCap = kOutputSize - kFront - m_headerLen;
  if (!RunVideoCodec(m_encoder, &cf)) {
    VideoLogPrintLevel(&VideoLog(), 1, "<CVideoCapEncDS::ProcessCaptureData>, Compress failed! \n");
    return;
  }
  BYTE* hdr = m_out + kFront;
  m_flags = cf.bKeyFrame ? BYTE(m_flags | VIDEO_HDR_KEY) : BYTE(m_flags & ~VIDEO_HDR_KEY);
  hdr[2] = m_flags;
  unsigned total = m_headerLen + cf.unOutLen;
  if (cf.bKeyFrame) {
    ++m_keySeq;
    m_seq = 0;
    m_rate.AddKeyFrame(total, nullptr);
  } else {
    m_rate.AddFrame(total, nullptr);
  }
  hdr[0] = m_keySeq;
  hdr[1] = m_seq++;
  if (m_callback && cf.unOutLen) m_callback(m_owner, hdr, (int)total, cf.bKeyFrame ? 1 : 0);
  m_rate.UpdateRate(m_param.nMaxBitRate, &m_pacing.target);
}

BYTE* CVideoCapEncDS::CodedRows(BYTE* frame, DWORD len, DWORD* outLen) {
  *outLen = len;
  if (!m_cropRows) return frame;
  const BITMAPINFOHEADER& f = m_encFormat;
  DWORD need = f.biSizeImage;
  *outLen = need;
  DWORD c = f.biCompression;
  int w = f.biWidth, rows = Rows(f), full = rows + m_cropRows;
  if (c == BI_RGB || c == BI_BITFIELDS) {
    // Bottom-up rows: the top rows are the last ones.
    DWORD stride = need / (DWORD)rows;
    return f.biHeight > 0 ? frame + (size_t)stride * m_cropRows : frame;
  }
  if (c == VideoFourCC("I420") || c == VideoFourCC("IYUV") || c == VideoFourCC("YV12")) {
    // Planes follow each other: take the top rows of each.
    m_cropped.resize(need);
    size_t y = (size_t)w * rows, yFull = (size_t)w * full;
    size_t uv = (size_t)(w / 2) * (rows / 2), uvFull = (size_t)(w / 2) * (full / 2);
    if (len < yFull + 2 * uvFull) return frame;
    std::memcpy(m_cropped.data(), frame, y);
    std::memcpy(m_cropped.data() + y, frame + yFull, uv);
    std::memcpy(m_cropped.data() + y + uv, frame + yFull + uvFull, uv);
    return m_cropped.data();
  }
  return frame;  // packed YUV, top row first
}

int CVideoCapEncDS::AddRender(HWND hwnd) {
  int id = m_renders.Add(hwnd);
  CCritScope g(m_sinkLock);
  if (id && m_sinkCookie && m_sink) m_renders.SetFrameSink(id, m_sinkCookie, m_sink);
  return id;
}

int CVideoCapEncDS::SetFrameSink(int id, int cookie, IVideoFrameSink* sink) {
  {
    CCritScope g(m_sinkLock);
    m_sinkCookie = cookie;
    m_sink = sink;
  }
  return m_renders.SetFrameSink(id, cookie, sink);
}

double CVideoCapEncDS::Target() {
  CCritScope g(m_lock);
  return m_pacing.target;
}
int CVideoCapEncDS::InputRate() {
  CCritScope g(m_lock);
  return m_pacing.inputRate;
}
BYTE CVideoCapEncDS::FlagsByte() {
  CCritScope g(m_lock);
  return m_flags;
}
int CVideoCapEncDS::HeaderLength() {
  CCritScope g(m_lock);
  return m_headerLen;
}
