#include "VideoRenderDec.h"

#include <cstring>
#include <exception>
#include <new>

#include "MediaLogPrint.h"
#include "VideoCodecFactory.h"
#include "objbase.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

namespace {
const int kSizes[7][2] = {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}, {704, 576}, {720, 576}};
}

BOOL VideoSizeOfCode(int code, int* width, int* height) {
  if (code < 0 || code > 6) return FALSE;
  if (width) *width = kSizes[code][0];
  if (height) *height = kSizes[code][1];
  return TRUE;
}

int VideoCodeOfSize(int width, int height) {
  for (int i = 0; i < 7; ++i)
    if (kSizes[i][0] == width && kSizes[i][1] == height) return i;
  return 7;
}

CVideoRenderDec::CVideoRenderDec() : CFrameQueue(4, 131072), CThread("CVideoRenderDec") {
  m_pp = VIDEOPostProcCreate();
  m_caption = VIDEOTextCreate();
  m_logo = VIDEOLogoCreate();
}

CVideoRenderDec::~CVideoRenderDec() {
  Stop();
  delete[] m_picture;
  VIDEOObjectDestroy(&m_caption);
  VIDEOObjectDestroy(&m_pp);
  VIDEOObjectDestroy(&m_logo);
  m_overlays.Clear();
}

void CVideoRenderDec::Start(HWND hwnd) {
  if (!IsWindow(hwnd)) return;
  ResetStop();
  {
    CCritScope a(m_lockA);
    m_hwnd = hwnd;
  }
  m_drawThread.Detach();  // the new thread takes the sequence check over
  m_statStart = GetTickCount();
  RECT rc{0, 0, 1, 1};
  GetClientRect(hwnd, &rc);
  SetRenderPos(&rc);
  CThread::Start();
}

void CVideoRenderDec::Stop() {
  SetStop();
  Join();
  {
    CCritScope a(m_lockA);
    PictureFromPlanesLocked();  // the planes go with the decoder
    m_drawer.Close();
    m_drawerOpen = false;
    CCritScope b(m_lockB);
    DestroyVideoCodec(&m_decoder);
  }
}

DWORD CVideoRenderDec::ThreadProc() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (;;) {
    CFrameBuffer* b = GetDataBuffer(INFINITE);
    if (!b) break;
    if (RealDraw(b->GetData(), b->GetLength()) == 0 && m_refresh.load() && m_enabled.load()) {
      CCritScope a(m_lockA);
      if (m_havePicture) DrawLocked();
      m_refresh = FALSE;
    }
    ReleaseBuffer(b);
    ++m_handled;
  }
  CoUninitialize();
  return 0;
}

void CVideoRenderDec::Notify(LPARAM lParam) {
  CCritScope g(m_notifyLock);
  if (m_notifyWnd && IsWindow(m_notifyWnd)) PostMessageA(m_notifyWnd, m_notifyMsg, m_notifyParam, lParam);
}

void CVideoRenderDec::WriteData(const BYTE* data, unsigned len) {
  // Nothing tells whether foreign memory is readable: a NULL pointer and a
  // frame too short for its header are refused.
  if (!data || len < 4) return;
  DWORD now = GetTickCount();
  if (m_statStart == 0) m_statStart = now;
  m_statBytes += len;
  ++m_statFrames;
  DWORD elapsed = now - m_statStart;
  if (elapsed >= 1000) {
    DWORD kbps = (DWORD)(m_statBytes * 8 / elapsed);
    Notify((LPARAM)(m_statFrames + kbps * 65536u));
    m_statBytes = 0;
    m_statFrames = 0;
    m_statStart = now;
  }
  CFrameBuffer* b = GetFreeBuffer(0);
  if (!b) return;
  if (!b->SetData(data, len)) {
    ReleaseBuffer(b);
    return;
  }
  PutDataBuffer(b);
}

void CVideoRenderDec::PictureFromPlanesLocked() {
  if (!m_fromPlanes) return;
  m_fromPlanes = false;
  if (!m_havePicture || !m_picture || m_picFormat.h.biBitCount != 32) return;
  const int w = m_planes.width, h = m_planes.height;
  if ((size_t)w * h * 4 > m_pictureCap) return;
  // Bottom-up rows, as the decoder writes the picture: the last row first.
  YuvToBgraNearest(m_planes, m_picture + (size_t)(h - 1) * w * 4, -(ptrdiff_t)w * 4, w, h);
}

BOOL CVideoRenderDec::DrawLocked() {
  BOOL ok = FALSE;
  try {
    m_drawer.SetDestRect(&m_dst);
    if (m_fromPlanes && m_drawer.CanDrawPlanes()) return m_drawer.DrawPlanes(m_planes);
    PictureFromPlanesLocked();
    ok = m_drawer.Draw(m_picture);
  } catch (...) {
    VideoLogPrintLevel(&VideoLog(), 1, "CVideoRenderDec::RealDraw Draw Error......\n");
  }
  return ok;
}

int CVideoRenderDec::RealDraw(const BYTE* frame, unsigned len) {
  if (!frame || len < 3) return 0;
  m_drawThread.Check("CVideoRenderDec::RealDraw");
  BYTE keySeq = frame[0], seq = frame[1], flags = frame[2];
  m_flags = flags;
  if (!(flags & VIDEO_HDR_VALID)) return 0;
  bool key = (flags & VIDEO_HDR_KEY) != 0;
  if (key) {
    m_lastKeySeq = keySeq;
    m_lastSeq = 0;
  } else if (keySeq != m_lastKeySeq || seq != (BYTE)(m_lastSeq + 1)) {
    VideoLogPrintLevel(&VideoLog(), 1, "Lost Frame LastKeyFSeq=%d, LastFSeq=%d, CurKeyFSeq=%d, CurFSeq=%d\n",
                       m_lastKeySeq, m_lastSeq, keySeq, seq);
    return 0;
  } else {
    m_lastSeq = seq;
  }

  int code = flags & 7, codec = (flags >> 3) & 7;
  unsigned hdr = code == 7 ? 7 : 3;
  if (len <= hdr) return 0;
  int width = 0, height = 0;
  if (code == 7) {
    width = frame[3] | frame[4] << 8;
    height = frame[5] | frame[6] << 8;
    // Sizes come from the network: a picture larger than any camera gives
    // would only make the decoder allocate for the sender.
    if (width <= 0 || height <= 0 || width > kVideoMaxSide || height > kVideoMaxSide) {
      VideoLogPrintLevel(&VideoLog(), 1, "<CVideoRenderDec::RealDraw>,picture size %dx%d refused\n", width, height);
      return 0;
    }
  } else {
    VideoSizeOfCode(code, &width, &height);
  }

  int result = 0;
  IVideoFrameSink* sink = nullptr;
  int cookie = 0;
  BYTE* picture = nullptr;
  int picWidth = 0, picHeight = 0;
  size_t pictureSize = 0;
  {
    CCritScope a(m_lockA);
    CCritScope b(m_lockB);
    if (code != (m_lastFlags & 7) || !m_drawerOpen || width != m_width || height != m_height) {
      if (!key) return 0;
      m_width = width;
      m_height = height;
      VIDEO_DRAW_FORMAT f{};
      f.h.biSize = 52;
      f.h.biWidth = width;
      f.h.biHeight = height;
      f.h.biPlanes = 1;
      m_drawer.Close();
      m_drawerOpen = false;
      m_havePicture = false;
      m_fromPlanes = false;
      if (!m_drawer.Open(m_hwnd, &f)) return 0;
      m_drawerOpen = true;
      m_drawer.SetDestRect(&m_dst);
    }
    bool ready = true;
    if ((flags & 0x3F) != (m_lastFlags & 0x3F) || !m_decoder || width != m_decWidth || height != m_decHeight) {
      m_lastFlags = flags;
      m_decWidth = width;
      m_decHeight = height;
      DestroyVideoCodec(&m_decoder);
      m_havePicture = false;
      m_fromPlanes = false;
      m_drawer.GetFormat(&m_picFormat);
      m_decoder = CreateVideoDecoder(codec, &m_picFormat.h);
      ready = m_decoder != nullptr;
      if (ready) {
        std::memcpy(&m_format, &m_picFormat.h, sizeof m_format);
        m_pictureSize = (size_t)width * (size_t)height * m_picFormat.h.biBitCount / 8;
        size_t need = (size_t)m_picFormat.h.biSizeImage + 1024;
        if (need < m_pictureSize + 1024) need = m_pictureSize + 1024;
        if (m_pictureCap < need) {
          delete[] m_picture;
          m_picture = new (std::nothrow) BYTE[need];
          m_pictureCap = m_picture ? need : 0;
          if (!m_picture) {
            m_pictureSize = 0;
            DestroyVideoCodec(&m_decoder);
            ready = false;
          }
        }
      }
      if (ready) {
        VIDEOPostProcSetFormat(m_pp, &m_picFormat.h, 0);
        VIDEOTextSetFormat(m_caption, &m_picFormat.h);
        VIDEOLogoSetFormat(m_logo, &m_picFormat.h);
        m_overlays.SetFormat(&m_picFormat.h);
        Notify(0);
      }
    }
    if (ready) {
      VIDEO_CODE_FRAME cf;
      cf.pIn = const_cast<BYTE*>(frame) + hdr;
      cf.unInLen = len - hdr;
      cf.pOut = m_picture;
      cf.unOutCap = (UINT32)m_pictureCap;
      // A picture nothing is drawn on and no sink reads goes from the
      // decoder's planes to the window's size in one pass.
      const bool onePass = m_enabled.load() && m_drawer.CanDrawPlanes() && m_decoder->GivesPlanes() &&
                           !(m_postProc.load() && codec != 1) && !m_captionOn && !m_logoOn && !m_sink &&
                           m_overlays.Count() == 0;
      VIDEO_PLANES planes;
      if (onePass && m_decoder->DecompressPlanes(cf, &planes)) {
        result = 1;
        m_havePicture = true;
        m_fromPlanes = true;
        m_planes = planes;
        DrawLocked();
      } else if (!onePass && RunVideoCodec(m_decoder, &cf)) {
        result = 1;
        m_havePicture = true;
        m_fromPlanes = false;
        if (m_enabled.load()) {
          int plen = (int)m_pictureSize;
          if (m_postProc.load() && codec != 1) VIDEOPostProcProcess(m_pp, m_picture, plen);
          if (m_captionOn) VIDEOTextDraw(m_caption, m_picture, plen);
          if (m_logoOn) VIDEOLogoDraw(m_logo, m_picture, plen);
          m_overlays.Draw(m_picture, plen);
          DrawLocked();
        }
      } else {
        VideoLogPrintLevel(&VideoLog(), 1,
                           "Decode Frame Failed-----  LastKeyFSeq=%d, LastFSeq=%d, CurKeyFSeq=%d, CurFSeq=%d\n",
                           m_lastKeySeq, m_lastSeq, keySeq, seq);
        if (codec == 1) {
          DestroyVideoCodec(&m_decoder);
          m_decoder = CreateVideoDecoder(codec, &m_picFormat.h);
        }
      }
    }
    sink = m_sink;
    cookie = m_cookie;
    picture = m_picture;
    picWidth = m_width;
    picHeight = m_height;
    pictureSize = m_pictureSize;
  }
  // The picture buffer is only replaced on this thread, so it stays valid
  // for the sink without a lock.
  if (result && sink && pictureSize) sink->OnVideoFrame(cookie, picWidth, picHeight, picture, (int)pictureSize);
  return result;
}

void CVideoRenderDec::SetRenderPos(const RECT* rc) {
  if (!rc) return;
  RECT r = RenderDestRect(*rc);
  VIDEOPostProcSetWidth(m_pp, r.right - r.left);
  CCritScope a(m_lockA);
  m_dst = r;
  m_drawer.SetDestRect(&m_dst);
}

void CVideoRenderDec::EnableRender(BOOL on) { m_enabled = on; }
void CVideoRenderDec::EnablePostProc(BOOL on) { m_postProc = on; }
void CVideoRenderDec::SetPostProcSettings(const POSTPROC_SETTINGS* s) { VIDEOPostProcSetSettings(m_pp, s); }

void CVideoRenderDec::SetDrawText(const char* text) {
  CCritScope a(m_lockA);
  m_captionOn = text != nullptr;
  VIDEOTextSetText(m_caption, text);
}

int CVideoRenderDec::SetLogo(const char* path, int position) {
  CCritScope a(m_lockA);
  m_logoOn = ApplyLogo(m_logo, path, position);
  return position == 254 ? 1 : m_logoOn;
}

int CVideoRenderDec::AddPicture(const char* path, int x, int y) {
  m_overlays.AddPicture(path, x, y);
  return 1;
}

void CVideoRenderDec::SetNotify(HWND hwnd, UINT msg, WPARAM wParam) {
  CCritScope g(m_notifyLock);
  m_notifyWnd = hwnd;
  m_notifyMsg = msg;
  m_notifyParam = wParam;
}

int CVideoRenderDec::Snapshot(const char* path) {
  if (!path || std::strlen(path) >= 260) {
    VideoLogPrintLevel(&VideoLog(), 1, "<CVideoRenderDec::Snapshot>,path of %zu characters refused\n",
                       path ? std::strlen(path) : (size_t)0);
    return 0;
  }
  CCritScope a(m_lockA);
  PictureFromPlanesLocked();
  if (m_enabled.load() && m_havePicture && m_pictureSize)
    WriteSnapshotBmp(m_picture, (int)m_pictureSize, &m_picFormat.h, path);
  return 1;
}

int CVideoRenderDec::Refresh() {
  m_refresh = TRUE;
  if (!m_enabled.load()) return 0;
  CCritScope a(m_lockA);
  if (!m_havePicture) return 0;
  return DrawLocked();
}

int CVideoRenderDec::SetFrameSink(int cookie, IVideoFrameSink* sink) {
  CCritScope a(m_lockA);
  return CVideoRenderBase::SetFrameSink(cookie, sink);
}

int CVideoRenderDec::GetFormat(BITMAPINFOHEADER* out) {
  CCritScope a(m_lockA);
  return CVideoRenderBase::GetFormat(out);
}

bool CVideoRenderDec::HasDecoder() {
  CCritScope b(m_lockB);
  return m_decoder != nullptr;
}

size_t CVideoRenderDec::PictureCapacity() {
  CCritScope a(m_lockA);
  return m_pictureCap;
}
