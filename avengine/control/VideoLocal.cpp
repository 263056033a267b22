#include "VideoLocal.h"

#include <cstring>

#include "MediaTrace.h"
#include "windows.h"
#include "StreamPacket.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

namespace {

struct BitRateRow {
  int minimum, frameRate, quality;
};
constexpr BitRateRow kRows[13] = {
    {1536000, 20, 98}, {1024000, 20, 95}, {768000, 20, 90}, {512000, 18, 85}, {384000, 15, 85},
    {256000, 12, 85},  {128000, 8, 85},   {64000, 5, 85},   {32000, 3, 80},   {20000, 2, 75},
    {15000, 2, 70},    {10000, 1, 65},    {0, 1, 60}};

// Room the pipeline leaves in front of a coded frame.
constexpr int kHeadRoom = 6;

}  // namespace

void VideoBitRateRow(int bitRate, int* frameRate, int* quality) {
  const BitRateRow* row = &kRows[3];
  if (bitRate >= 0)
    for (const BitRateRow& r : kRows)
      if (bitRate >= r.minimum) {
        row = &r;
        break;
      }
  *frameRate = row->frameRate;
  *quality = row->quality;
}

// ---- CVideoPreview -------------------------------------------------------------

CVideoPreview::CVideoPreview(VIDEO_CAP_HANDLE hCapture) : CVideoRemote(0, nullptr), m_hCapture(hCapture) {}

CVideoPreview::~CVideoPreview() { CVideoPreview::StopPreview(); }

BOOL CVideoPreview::StartPreview(WPARAM wParam, HWND hWnd, UINT msg) {
  StopPreview();
  m_nPreviewID = VideoApi().CapAddRender(m_hCapture, hWnd);
  if (hWnd && IsWindow(hWnd)) PostMessageA(hWnd, msg, wParam, 0);
  m_bDrawing = m_nPreviewID != 0;
  m_wParam = wParam;
  m_hWnd = hWnd;
  m_uMsg = msg;
  return m_nPreviewID != 0;
}

void CVideoPreview::StopPreview() {
  if (m_nPreviewID) VideoApi().CapRemoveRender(m_hCapture, m_nPreviewID);
  m_nPreviewID = 0;
  m_bDrawing = FALSE;
}

void CVideoPreview::Refresh() {
  if (m_nPreviewID && VideoApi().CapRefreshRender) VideoApi().CapRefreshRender(m_hCapture, m_nPreviewID);
}

void CVideoPreview::SetPreviewPos(RECT* r) {
  if (!r) return;
  m_Rect = *r;
  VideoApi().CapSetRenderPos(m_hCapture, m_nPreviewID, r);
}

BOOL CVideoPreview::Snapshot(char* path) { return VideoApi().CapSnapshot(m_hCapture, m_nPreviewID, path); }

void CVideoPreview::StoreText(const char* text, BOOL bShow) {
  m_bShowText = bShow;
  if (text) {
    std::strncpy(m_szText, text, sizeof m_szText - 1);
    m_szText[sizeof m_szText - 1] = 0;
  } else {
    m_szText[0] = 0;
  }
}

void CVideoPreview::SetDrawTextAt(char* text, int x, int y, BOOL bShow) {
  StoreText(text, bShow);
  VideoApi().CapAddText(m_hCapture, m_nPreviewID, bShow ? text : nullptr, x, y);
}

int CVideoPreview::SetFrameSink(int cookie, IVideoFrameSink* sink) {
  return VideoApi().CapSetFrameSink(m_hCapture, m_nPreviewID, cookie, sink);
}

int CVideoPreview::GetVideoFormat(tagBITMAPINFOHEADER* out) {
  return VideoApi().CapGetFormat(m_hCapture, m_nPreviewID, out);
}

void CVideoPreview::EnableRender(BOOL bEnable) {
  m_bEnable = bEnable;
  VideoApi().CapEnableRender(m_hCapture, m_nPreviewID, bEnable);
}

void CVideoPreview::SetDrawText(char* text, BOOL bShow) {
  StoreText(text, bShow);
  VideoApi().CapSetDrawText(m_hCapture, m_nPreviewID, bShow ? m_szText : nullptr);
}

int CVideoPreview::AddPicture(char* path, int x, int y, BOOL bShow) {
  return VideoApi().CapAddPicture(m_hCapture, m_nPreviewID, bShow ? path : nullptr, x, y);
}

int CVideoPreview::SetLogo(char* path, int pos, BOOL bShow) {
  return VideoApi().CapSetLogo(m_hCapture, m_nPreviewID, path, bShow ? pos : 254);
}

void CVideoPreview::AttachCapture(VIDEO_CAP_HANDLE hCapture) {
  if (!hCapture) {
    StopPreview();
    m_hCapture = nullptr;
    return;
  }
  m_hCapture = hCapture;
  RECT rect = m_Rect;
  BOOL enable = m_bEnable, show = m_bShowText;
  char text[sizeof m_szText];
  std::memcpy(text, m_szText, sizeof text);
  StartPreview(m_wParam, m_hWnd, m_uMsg);
  EnableRender(enable);
  SetPreviewPos(&rect);
  SetDrawText(text, show);
}

// ---- CVideoLocal -----------------------------------------------------------------

CVideoLocal::CVideoLocal() = default;

CVideoLocal::~CVideoLocal() {
  delete m_pPreview;
  m_pPreview = nullptr;
  if (m_hCapture) VideoApi().CapDestroy(&m_hCapture);
}

BOOL CVideoLocal::Init() {
  MediaTrace(3, "CVideoLocal::Init\r\n");
  BOOL r = VideoApi().VInitialize();
  MediaTrace(3, "CVideoLocal::Init DEvidevVInitialize\r\n");
  return r;
}

void CVideoLocal::UnInit() {
  MediaTrace(3, "CVideoLocal::UnInit\r\n");
  {
    CCritScope lock(m_cs);
    if (m_pPreview) m_pPreview->AttachCapture(nullptr);
    VideoApi().CapDestroy(&m_hCapture);
    m_hCapture = nullptr;
  }
  MediaTrace(3, "CVideoLocal::UnInit DEvidevVCapDestroy\r\n");
  VideoApi().VUninitialize();
  MediaTrace(3, "CVideoLocal::UnInit DEvidevVUninitialize\r\n");
}

void CVideoLocal::Bind(IMediaSender* pSender) {
  m_pSender = pSender;
  m_FecEncoder.SetSender(pSender);
}

void CVideoLocal::SetRecorder(BOOL bRecord, WORD wOwnID, IMediaRecordSink* pSink) {
  {
    CCritScope sinkLock(m_csRecordSink);
    m_bRecord = bRecord;
    m_wMediaID = wOwnID;
    m_pRecordSink = pSink;
  }
  CCritScope lock(m_cs);
  UpdateEncodeFlag();
}

void CVideoLocal::ApplyPreset() {
  if (m_bSizeType == 1) {
    m_Param.nSizeType = 2;
    m_Param.nVBRQuality = m_bQuality2;
    m_Param.nBitRate = int(m_wKbps2) * 1000;
  } else {
    m_Param.nSizeType = 1;
    m_Param.nVBRQuality = m_bQuality1;
    m_Param.nBitRate = int(m_wKbps1) * 1000;
  }
}

BOOL CVideoLocal::StartCapture(int device, int encoder, int, int frameRate, int quality1, int kbps1, int quality2,
                               int kbps2, int maxKbps, int width, int height) {
  CCritScope lock(m_cs);
  m_Param.nDevice = device;
  m_Param.nEncoder = encoder;
  m_Param.nEncodeMode = (encoder == 1 || encoder == 3) ? 1 : 0;
  m_Param.nWidth = width;
  m_Param.nHeight = height;
  m_Param.nInput = 0;
  m_Param.nFrameRate = frameRate;
  m_Param.nKeyFrameInterval = frameRate;
  m_bQuality1 = BYTE(quality1);
  m_wKbps1 = WORD(kbps1);
  m_bQuality2 = BYTE(quality2);
  m_wKbps2 = WORD(kbps2);
  ApplyPreset();
  long long maxRate = (long long)maxKbps * 1000;
  m_Param.nMaxBitRate = (maxRate <= 0 || maxRate > 2048000) ? 2048000 : int(maxRate);
  MediaTrace(3, "CVideoLocal::StartCapture nVBRQuqlity=%d,nBitRate=%d,nMaxBitRate=%d\n", m_Param.nVBRQuality,
             m_Param.nBitRate, m_Param.nMaxBitRate);
  BOOL ok;
  if (!m_hCapture) {
    MediaTrace(3, "CVideoLocal::StartCapture 2\n");
    m_hCapture = VideoApi().CapCreate(&m_Param, this, &CVideoLocal::EncodedFrameCallback);
    ok = m_hCapture != nullptr;
  } else {
    MediaTrace(3, "CVideoLocal::StartCapture 3\n");
    ok = VideoApi().CapSetParam(m_hCapture, &m_Param) != 0;
  }
  MediaTrace(3, "CVideoLocal::StartCapture 4\n");
  if (m_pPreview && m_hCapture) m_pPreview->AttachCapture(m_hCapture);
  if (ok) UpdateEncodeFlag();
  MediaTrace(3, "CVideoLocal::StartCapture 5\n");
  return ok;
}

void CVideoLocal::StopCapture() {
  {
    CCritScope lock(m_cs);
    MediaTrace(3, "CVideoLocal::StopCapture 1\n");
    if (m_pPreview) {
      m_pPreview->StopPreview();
      m_pPreview->AttachCapture(nullptr);
    }
    MediaTrace(3, "CVideoLocal::StopCapture 2\n");
    VideoApi().CapDestroy(&m_hCapture);
    m_hCapture = nullptr;
    MediaTrace(3, "CVideoLocal::StopCapture 3\n");
  }
  MediaTrace(3, "CVideoLocal::StopCapture 4\n");
}

void CVideoLocal::SetVideoWidth(BYTE bVideoSizeType) {
  CCritScope lock(m_cs);
  if (bVideoSizeType == m_bSizeType) return;
  m_bSizeType = bVideoSizeType;
  ApplyPreset();
  VideoApi().CapSetParam(m_hCapture, &m_Param);
  MediaTrace(3, "CVideoLocal::SetVideoWidth nSizeType=%d,nVBRQuality=%d,nBitRate=%d\n", m_Param.nSizeType,
             m_Param.nVBRQuality, m_Param.nBitRate);
}

int CVideoLocal::ShowProperty(HWND parent) {
  CCritScope lock(m_cs);
  return VideoApi().CapShowProperty(m_hCapture, parent);
}

int CVideoLocal::GetInputCount() {
  CCritScope lock(m_cs);
  return m_hCapture ? VideoApi().CapGetInputCount(m_hCapture) : 0;
}

int CVideoLocal::GetInputName(int index, char* buf, int len) {
  CCritScope lock(m_cs);
  return m_hCapture ? VideoApi().CapGetInputName(m_hCapture, UINT(index), buf, len) : 0;
}

int CVideoLocal::SetVideoInput(int input) {
  CCritScope lock(m_cs);
  int r = VideoApi().CapSetInput(m_hCapture, UINT(input));
  m_Param.nInput = input;
  return r;
}

int CVideoLocal::GetSizeCount() {
  CCritScope lock(m_cs);
  return m_hCapture ? VideoApi().CapGetSizeCount(m_hCapture) : 0;
}

int CVideoLocal::GetSize(int index, int size[2]) {
  CCritScope lock(m_cs);
  return m_hCapture ? VideoApi().CapGetSize(m_hCapture, index, size) : 0;
}

void CVideoLocal::SetFec(BOOL bEnable, int k, int m) {
  m_bFec = bEnable;
  m_nFecK = k;
  m_nFecM = m;
  if (bEnable) {
    m_FecEncoder.SetMediaID(m_wMediaID);
    m_FecEncoder.Init(k, m, 512);
  } else {
    m_FecEncoder.Close();
  }
}

void CVideoLocal::SetBitRate(int kbps) {
  int rate = kbps * 1000;
  int frameRate = 0, quality = 0;
  VideoBitRateRow(rate, &frameRate, &quality);
  CCritScope lock(m_cs);
  m_Param.nBitRate = std::max(1000, int(rate * 0.8));
  m_Param.nFrameRate = frameRate;
  m_Param.nKeyFrameInterval = frameRate;
  m_Param.nVBRQuality = int(quality * 0.8);
  VideoApi().CapSetParam(m_hCapture, &m_Param);
}

int CVideoLocal::SetFrameRate(int fps) {
  int rate = (fps >= 1 && fps <= 30) ? fps : 15;
  CCritScope lock(m_cs);
  m_Param.nFrameRate = rate;
  m_Param.nKeyFrameInterval = rate;
  VideoApi().CapSetParam(m_hCapture, &m_Param);
  return 1;
}

BOOL CVideoLocal::StartSend(WORD wMediaID) {
  m_wMediaID = wMediaID;
  m_bSend = TRUE;
  {
    CCritScope lock(m_cs);
    UpdateEncodeFlag();
  }
  m_FecEncoder.SetMediaID(wMediaID);
  return 1;
}

void CVideoLocal::StopSend() {
  m_bSend = FALSE;
  CCritScope lock(m_cs);
  UpdateEncodeFlag();
}

int CVideoLocal::GetVideoColor(int type) {
  int v = 0;
  CCritScope lock(m_cs);
  VideoApi().CapGetVideoColor(m_hCapture, type, &v);
  return v;
}
int CVideoLocal::SetVideoColor(int type, int value) {
  CCritScope lock(m_cs);
  return VideoApi().CapSetVideoColor(m_hCapture, type, value);
}
int CVideoLocal::GetTVFormat() {
  int v = 0;
  CCritScope lock(m_cs);
  VideoApi().CapGetTVFormat(m_hCapture, &v);
  return v;
}
int CVideoLocal::SetTVFormat(int type) {
  CCritScope lock(m_cs);
  return VideoApi().CapSetTVFormat(m_hCapture, type);
}

VIDEO_ENCODE_PARAM CVideoLocal::GetEncodeParam() const {
  CCritScope lock(m_cs);
  return m_Param;
}

VIDEO_CAP_HANDLE CVideoLocal::GetCapture() const {
  CCritScope lock(m_cs);
  return m_hCapture;
}

void CVideoLocal::UpdateEncodeFlag() {
  if (m_hCapture) VideoApi().CapEnableEncode(m_hCapture, m_bSend || (m_bRecord && m_pPreview));
}

CVideoPreview* CVideoLocal::CreatePreview() {
  CCritScope lock(m_cs);
  delete m_pPreview;  // at most one preview
  m_pPreview = nullptr;
  UpdateEncodeFlag();
  m_pPreview = new CVideoPreview(m_hCapture);
  UpdateEncodeFlag();
  return m_pPreview;
}

void CVideoLocal::DestroyPreview(CVideoPreview* p) {
  CCritScope lock(m_cs);
  if (p && p == m_pPreview) {
    delete m_pPreview;
    m_pPreview = nullptr;
  }
  UpdateEncodeFlag();
}

int CVideoLocal::EncodedFrameCallback(void* owner, BYTE* frame, int len, int key) {
  if (owner) static_cast<CVideoLocal*>(owner)->OnEncodedFrame(frame, len, key);
  return 0;
}

void CVideoLocal::OnEncodedFrame(BYTE* frame, int len, BOOL bKey) {
  if (!frame || len <= 0) return;
  if (!m_bFec) {
    PacketizeFrame(frame, len, true);
    return;
  }
  // Both packetizers write their heads into the frame's bytes: the record
  // copy is taken before the FEC path touches them.
  const bool record = m_bRecord && m_pRecordSink.load();
  if (record) {
    m_RecordCopy.resize(size_t(len) + kHeadRoom);
    std::memcpy(m_RecordCopy.data() + kHeadRoom, frame, size_t(len));
  }
  if (m_bSend) m_FecEncoder.PacketizeFrame(frame, len, bKey);
  if (record) PacketizeFrame(m_RecordCopy.data() + kHeadRoom, len, false);
}

void CVideoLocal::PacketizeFrame(BYTE* frame, int len, bool toSender) {
  ++m_bFrameCounter;
  const WORD id = m_wMediaID;
  BYTE piece = 0;
  for (int off = 0; off < len; off += kPieceData, ++piece) {
    int n = std::min(kPieceData, len - off);
    BYTE* head = frame + off - ST_MEDIA_HEAD_SIZE;
    WriteVideoPieceHead(head, id, off == 0, off + n == len, BYTE(m_bFrameCounter & 0x3F), piece);
    OutputPacket(head, n + ST_MEDIA_HEAD_SIZE, toSender);
  }
}

int CVideoLocal::OutputPacket(BYTE* pkt, int len, bool toSender) {
  {
    CCritScope sinkLock(m_csRecordSink);
    IMediaRecordSink* sink = m_pRecordSink;
    if (m_bRecord && sink) sink->OnVideoData((pkt[3] & ST_VIDEO_FLAG_FIRST) ? TRUE : FALSE, pkt, len);
  }
  IMediaSender* sender = m_pSender;
  if (toSender && m_bSend && sender) return sender->SendMediaData(pkt, len);
  return 0;
}
