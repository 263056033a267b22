#include "VideoRender.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "PictureLog.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

// ---- render base ----
int CVideoRenderBase::SetFrameSink(int cookie, IVideoFrameSink* sink) {
  m_cookie = cookie;
  m_sink = sink;
  return 1;
}

int CVideoRenderBase::GetFormat(BITMAPINFOHEADER* out) {
  if (out) *out = m_format;
  return 1;
}

// ---- drawer ----
namespace {
template <class T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}
int Height(const BITMAPINFOHEADER& h) { return h.biHeight < 0 ? -h.biHeight : h.biHeight; }
}  // namespace

BOOL CVideoDrawer::Open(HWND hwnd, const VIDEO_DRAW_FORMAT* format) {
  Close();
  if (!format) return FALSE;
  m_hwnd = hwnd;
  m_format = *format;
  if (!OpenDirectDraw()) {
    Close();
    m_hwnd = hwnd;
    m_format = *format;
    OpenGdi();
  }
  m_src = RECT{0, 0, m_format.h.biWidth, Height(m_format.h)};
  return m_draw != nullptr;
}

bool CVideoDrawer::OpenDirectDraw() {
  void* dd = nullptr;
  if (FAILED(DirectDrawCreateEx(nullptr, &dd, IID_IDirectDraw7, nullptr)) || !dd) return false;
  m_dd = static_cast<IDirectDraw7*>(dd);
  if (FAILED(m_dd->SetCooperativeLevel(m_hwnd, DDSCL_NORMAL))) return false;
  DDSURFACEDESC2 sd{};
  sd.dwSize = sizeof sd;
  sd.dwFlags = DDSD_CAPS;
  sd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
  if (FAILED(m_dd->CreateSurface(&sd, &m_primary, nullptr))) return false;
  if (FAILED(m_dd->CreateClipper(0, &m_clipper, nullptr))) return false;
  if (FAILED(m_clipper->SetHWnd(0, m_hwnd)) || FAILED(m_primary->SetClipper(m_clipper))) return false;
  DDCAPS caps{};
  caps.dwSize = sizeof caps;
  if (FAILED(m_dd->GetCaps(&caps, nullptr)) || !(caps.dwCaps & DDCAPS_BLTSTRETCH)) return false;
  DDSURFACEDESC2 od{};
  od.dwSize = sizeof od;
  od.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  od.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
  od.dwWidth = (DWORD)m_format.h.biWidth;
  od.dwHeight = (DWORD)Height(m_format.h);
  if (FAILED(m_dd->CreateSurface(&od, &m_offscreen, nullptr))) return false;
  DDSURFACEDESC2 ld{};
  ld.dwSize = sizeof ld;
  if (FAILED(m_offscreen->Lock(nullptr, &ld, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr))) return false;
  m_surface = (BYTE*)ld.lpSurface;
  m_pitch = ld.lPitch;
  int bits = (int)ld.ddpfPixelFormat.dwRGBBitCount;
  m_offscreen->Unlock(nullptr);
  BITMAPINFOHEADER& h = m_format.h;
  if (bits == 16) {
    h.biCompression = BI_BITFIELDS;
    h.biBitCount = 16;
    h.biSize = 40;
    m_format.masks[0] = 0xF800;
    m_format.masks[1] = 0x07E0;
    m_format.masks[2] = 0x001F;
  } else if (bits == 24 || bits == 32) {
    h.biCompression = BI_RGB;
    h.biBitCount = (WORD)bits;
  } else {
    return false;
  }
  // One row rule for the whole video side: rows padded to 4 bytes.
  h.biSizeImage = VIDEOImageSize(&h);
  m_draw = &CVideoDrawer::DDSDraw;
  return true;
}

bool CVideoDrawer::OpenGdi() {
  m_dc = GetDC(m_hwnd);
  if (!m_dc) return false;
  m_dib = DrawDibOpen();
  if (!m_dib) return false;
  BITMAPINFOHEADER& h = m_format.h;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  h.biSizeImage = (DWORD)(h.biWidth * Height(h) * 4);
  if (!DrawDibBegin(m_dib, m_dc, -1, -1, &h, h.biWidth, Height(h), 0)) return false;
  m_draw = &CVideoDrawer::GDIDraw;
  return true;
}

void CVideoDrawer::RestoreAll() {
  if (m_dd) m_dd->RestoreAllSurfaces();
}

void CVideoDrawer::Close() {
  if (m_dib) {
    DrawDibEnd(m_dib);
    DrawDibClose(m_dib);
    m_dib = nullptr;
  }
  if (m_dc) {
    ReleaseDC(m_hwnd, m_dc);
    m_dc = nullptr;
  }
  if (m_dd) {
    m_dd->RestoreAllSurfaces();
    m_dd->RestoreDisplayMode();
    m_dd->SetCooperativeLevel(m_hwnd, DDSCL_NORMAL);
  }
  if (m_primary) m_primary->Restore();
  if (m_offscreen) m_offscreen->Restore();
  SafeRelease(m_scaled);
  m_scaledW = m_scaledH = 0;
  SafeRelease(m_offscreen);
  SafeRelease(m_primary);
  SafeRelease(m_clipper);
  SafeRelease(m_dd);
  m_surface = nullptr;
  m_pitch = 0;
  m_draw = nullptr;
}

void CVideoDrawer::SetDestRect(const RECT* rc) {
  if (rc) m_dst = *rc;
}

void CVideoDrawer::GetFormat(VIDEO_DRAW_FORMAT* out) const {
  if (out) *out = m_format;
}

BOOL CVideoDrawer::Draw(BYTE* pixels) {
  if (!m_draw || !pixels) return FALSE;
  return m_draw(this, pixels);
}

BOOL CVideoDrawer::DDSDraw(CVideoDrawer* d, BYTE* pixels) {
  if (!d->m_offscreen) return FALSE;
  DDSURFACEDESC2 ld{};
  ld.dwSize = sizeof ld;
  HRESULT hr = d->m_offscreen->Lock(nullptr, &ld, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
  if (hr == DDERR_SURFACELOST) {
    d->RestoreAll();
    PictureLog(1, "DDSDraw Surface Lost  And RestoreAllSurfaces\n");
    PictureLog(1, "DDSDraw Surface Lock Error  And Return False\n");
    return FALSE;
  }
  if (FAILED(hr)) {
    PictureLog(1, "DDSDraw Surface Lock Error  And Return False\n");
    return FALSE;
  }
  d->m_surface = (BYTE*)ld.lpSurface;
  d->m_pitch = ld.lPitch;
  const BITMAPINFOHEADER& h = d->m_format.h;
  int height = Height(h);
  size_t rowBytes = (size_t)h.biWidth * (h.biBitCount / 8);
  size_t stride = (size_t)((h.biWidth * h.biBitCount + 31) / 32) * 4;
  for (int i = 0; i < height; ++i)
    std::memcpy(d->m_surface + (size_t)i * d->m_pitch, pixels + (size_t)(height - 1 - i) * stride, rowBytes);
  d->m_offscreen->Unlock(nullptr);
  POINT origin{0, 0};
  ClientToScreen(d->m_hwnd, &origin);
  RECT dst = d->m_dst;
  OffsetRect(&dst, origin.x, origin.y);
  hr = d->m_primary->Blt(&dst, d->m_offscreen, &d->m_src, DDBLT_WAIT, nullptr);
  if (hr == DDERR_SURFACELOST) {
    d->RestoreAll();
    ld = DDSURFACEDESC2{};
    ld.dwSize = sizeof ld;
    hr = d->m_offscreen->Lock(nullptr, &ld, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
    if (hr == DDERR_SURFACELOST) {
      d->RestoreAll();
      PictureLog(1, "DDSDraw Surface Lost  And RestoreAllSurfaces\n");
      PictureLog(1, "DDSDraw Surface Lock Error  And Return False\n");
    } else if (FAILED(hr)) {
      PictureLog(1, "DDSDraw Surface Lock Error  And Return False\n");
    } else {
      d->m_surface = (BYTE*)ld.lpSurface;
      d->m_pitch = ld.lPitch;
      d->m_offscreen->Unlock(nullptr);
    }
    return FALSE;
  }
  return SUCCEEDED(hr);
}

BOOL CVideoDrawer::DrawPlanes(const VIDEO_PLANES& p) {
  if (!CanDrawPlanes() || !p.y || !p.u || !p.v || p.width <= 0 || p.height <= 0) return FALSE;
  const int dw = m_dst.right - m_dst.left, dh = m_dst.bottom - m_dst.top;
  if (dw <= 0 || dh <= 0 || dw > 8192 || dh > 8192) return FALSE;
  POINT origin{0, 0};
  ClientToScreen(m_hwnd, &origin);
  RECT dst = m_dst;
  OffsetRect(&dst, origin.x, origin.y);
  // Where nothing covers the destination, the picture is converted straight
  // into the window's pixels; otherwise into a surface of the destination's
  // size, blitted 1:1 through the clipper.
  DDSURFACEDESC2 pd{};
  pd.dwSize = sizeof pd;
  if (SUCCEEDED(m_primary->Lock(&dst, &pd, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr))) {
    const bool fits = pd.ddpfPixelFormat.dwRGBBitCount == 32 && (int)pd.dwWidth == dw && (int)pd.dwHeight == dh;
    if (fits) YuvToBgraNearest(p, (BYTE*)pd.lpSurface, pd.lPitch, dw, dh);
    m_primary->Unlock(nullptr);
    if (fits) return TRUE;
  }
  if (!m_scaled || m_scaledW != dw || m_scaledH != dh) {
    SafeRelease(m_scaled);
    m_scaledW = m_scaledH = 0;
    DDSURFACEDESC2 od{};
    od.dwSize = sizeof od;
    od.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    od.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    od.dwWidth = (DWORD)dw;
    od.dwHeight = (DWORD)dh;
    if (FAILED(m_dd->CreateSurface(&od, &m_scaled, nullptr)) || !m_scaled) {
      m_scaled = nullptr;
      return FALSE;
    }
    m_scaledW = dw;
    m_scaledH = dh;
  }
  // The same steps, log lines and answers as DDSDraw's.
  DDSURFACEDESC2 ld{};
  ld.dwSize = sizeof ld;
  HRESULT hr = m_scaled->Lock(nullptr, &ld, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
  if (hr == DDERR_SURFACELOST) {
    RestoreAll();
    PictureLog(1, "DDSDraw Surface Lost  And RestoreAllSurfaces\n");
    PictureLog(1, "DDSDraw Surface Lock Error  And Return False\n");
    return FALSE;
  }
  if (FAILED(hr) || ld.ddpfPixelFormat.dwRGBBitCount != 32) {
    if (SUCCEEDED(hr)) m_scaled->Unlock(nullptr);
    PictureLog(1, "DDSDraw Surface Lock Error  And Return False\n");
    return FALSE;
  }
  YuvToBgraNearest(p, (BYTE*)ld.lpSurface, ld.lPitch, dw, dh);
  m_scaled->Unlock(nullptr);
  RECT src{0, 0, dw, dh};
  hr = m_primary->Blt(&dst, m_scaled, &src, DDBLT_WAIT, nullptr);
  if (hr == DDERR_SURFACELOST) {
    RestoreAll();
    ld = DDSURFACEDESC2{};
    ld.dwSize = sizeof ld;
    hr = m_scaled->Lock(nullptr, &ld, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
    if (hr == DDERR_SURFACELOST) {
      RestoreAll();
      PictureLog(1, "DDSDraw Surface Lost  And RestoreAllSurfaces\n");
      PictureLog(1, "DDSDraw Surface Lock Error  And Return False\n");
    } else if (FAILED(hr)) {
      PictureLog(1, "DDSDraw Surface Lock Error  And Return False\n");
    } else {
      m_scaled->Unlock(nullptr);
    }
    return FALSE;
  }
  return SUCCEEDED(hr);
}

BOOL CVideoDrawer::GDIDraw(CVideoDrawer* d, BYTE* pixels) {
  const RECT& r = d->m_dst;
  return DrawDibDraw(d->m_dib, d->m_dc, r.left, r.top, r.right - r.left, r.bottom - r.top, &d->m_format.h, pixels, 0,
                     0, d->m_format.h.biWidth, Height(d->m_format.h), DDF_BACKGROUNDPAL);
}

// ---- overlay list ----
namespace {
// Destroys and drops the overlay placed at (x, y), if there is one.
template <class Node>
void DropAt(std::vector<Node>& nodes, int x, int y) {
  auto it = std::find_if(nodes.begin(), nodes.end(), [&](const Node& n) { return n.x == x && n.y == y; });
  if (it == nodes.end()) return;
  VIDEOObjectDestroy(&it->overlay);
  nodes.erase(it);
}
}  // namespace

CVideoOverlayList::CVideoOverlayList() = default;

CVideoOverlayList::~CVideoOverlayList() { Clear(); }

void CVideoOverlayList::AddText(const char* text, int x, int y) {
  CCritScope g(m_lock);
  DropAt(m_texts, x, y);
  if (!text) return;
  CTextOverlay* o = VIDEOTextCreate();
  if (!o) return;
  VIDEOTextSetTextAt(o, text, x, y);
  VIDEOTextSetFormat(o, &m_format);
  m_texts.push_back({x, y, o});
}

void CVideoOverlayList::AddPicture(const char* path, int x, int y) {
  CCritScope g(m_lock);
  DropAt(m_pictures, x, y);
  if (!path || !FileExists(path)) return;
  CLogoOverlay* o = VIDEOLogoCreate();
  if (!o) return;
  VIDEOLogoLoadAt(o, path, x, y);
  VIDEOLogoSetFormat(o, &m_format);
  m_pictures.push_back({x, y, o});
}

void CVideoOverlayList::SetFormat(const BITMAPINFOHEADER* format) {
  if (!format) return;
  CCritScope g(m_lock);
  m_format = *format;
  for (auto& n : m_texts) VIDEOTextSetFormat(n.overlay, &m_format);
  for (auto& n : m_pictures) VIDEOLogoSetFormat(n.overlay, &m_format);
}

void CVideoOverlayList::Draw(BYTE* pixels, int len) {
  CCritScope g(m_lock);
  for (auto& n : m_texts) VIDEOTextDraw(n.overlay, pixels, len);
  for (auto& n : m_pictures) VIDEOLogoDraw(n.overlay, pixels, len);
}

void CVideoOverlayList::Clear() {
  CCritScope g(m_lock);
  for (auto& n : m_texts) VIDEOObjectDestroy(&n.overlay);
  for (auto& n : m_pictures) VIDEOObjectDestroy(&n.overlay);
  m_texts.clear();
  m_pictures.clear();
}

int CVideoOverlayList::Count() {
  CCritScope g(m_lock);
  return (int)(m_texts.size() + m_pictures.size());
}

// ---- raw renderer ----
CVideoRenderRaw::CVideoRenderRaw() {
  m_caption = VIDEOTextCreate();
  m_logo = VIDEOLogoCreate();
}

CVideoRenderRaw::~CVideoRenderRaw() {
  StopRender();
  VIDEOObjectDestroy(&m_conv);
  VIDEOObjectDestroy(&m_caption);
  VIDEOObjectDestroy(&m_logo);
  m_overlays.Clear();
}

int CVideoRenderRaw::SetFrameSink(int cookie, IVideoFrameSink* sink) {
  CCritScope g(m_lock);
  return CVideoRenderBase::SetFrameSink(cookie, sink);
}

int CVideoRenderRaw::GetFormat(BITMAPINFOHEADER* out) {
  CCritScope g(m_lock);
  return CVideoRenderBase::GetFormat(out);
}

BOOL CVideoRenderRaw::StartRender(HWND hwnd, const BITMAPINFOHEADER* source) {
  if (!IsWindow(hwnd) || !source) return FALSE;
  CCritScope g(m_lock);
  return StartLocked(hwnd, source);
}

BOOL CVideoRenderRaw::StartLocked(HWND hwnd, const BITMAPINFOHEADER* source) {
  m_hwnd = hwnd;
  m_source = *source;
  VIDEO_DRAW_FORMAT f{};
  f.h.biSize = 52;
  f.h.biWidth = source->biWidth;
  f.h.biHeight = Height(*source);
  f.h.biPlanes = 1;
  f.h.biBitCount = source->biBitCount;
  if (!m_drawer.Open(hwnd, &f)) return FALSE;
  m_drawer.SetDestRect(&m_dst);
  m_drawer.GetFormat(&m_drawFormat);
  std::memcpy(&m_format, &m_drawFormat.h, sizeof m_format);
  try {
    m_buffer = std::make_shared<std::vector<BYTE>>(m_drawFormat.h.biSizeImage);
  } catch (const std::exception&) {
    m_buffer.reset();
    return FALSE;
  }
  VIDEOObjectDestroy(&m_conv);
  const BITMAPINFOHEADER& d = m_drawFormat.h;
  if (source->biWidth != d.biWidth || Height(*source) != Height(d) || source->biCompression != d.biCompression ||
      source->biBitCount != d.biBitCount) {
    m_conv = VIDEOConvertCreate();
    VIDEOConvertSetFormat(m_conv, source, &m_drawFormat.h, 0);
  }
  VIDEOTextSetFormat(m_caption, &m_drawFormat.h);
  VIDEOLogoSetFormat(m_logo, &m_drawFormat.h);
  m_overlays.SetFormat(&m_drawFormat.h);
  PictureLog(1,
             "<CVideoRenderRaw::StartRender>, convert format, source format:biCompression=%u, biBitCount=%d, "
             "biWidth=%d, biHeight=%d, biImageSize=%d\t\tdestination format:biCompression=%u, biBitCount=%d, "
             "biWidth=%d, biHeight=%d, biImageSize=%d\n",
             (unsigned)source->biCompression, source->biBitCount, (int)source->biWidth, (int)source->biHeight,
             (int)source->biSizeImage, (unsigned)d.biCompression, d.biBitCount, (int)d.biWidth, (int)d.biHeight,
             (int)d.biSizeImage);
  return TRUE;
}

void CVideoRenderRaw::StopRender() {
  CCritScope g(m_lock);
  StopLocked();
}

void CVideoRenderRaw::StopLocked() {
  m_drawer.Close();
  m_buffer.reset();
  m_last.clear();
}

BOOL CVideoRenderRaw::RestartRender(const BITMAPINFOHEADER* source) {
  if (!source) return FALSE;
  CCritScope g(m_lock);
  StopLocked();
  if (!IsWindow(m_hwnd)) return FALSE;
  return StartLocked(m_hwnd, source);
}

void CVideoRenderRaw::WriteData(BYTE* frame, int len) {
  IVideoFrameSink* sink = nullptr;
  int cookie = 0, width = 0, height = 0, workLen = 0;
  BYTE* work = nullptr;
  std::shared_ptr<std::vector<BYTE>> keep;
  {
    CCritScope g(m_lock);
    DWORD want = m_source.biSizeImage ? m_source.biSizeImage : VIDEOImageSize(&m_source);
    if (!frame || !m_enabled.load() || !m_buffer || len < 0 || (DWORD)len != want) return;
    keep = m_buffer;
    if (m_conv) {
      VIDEOConvertFrame(m_conv, frame, (unsigned)len, keep->data());
      work = keep->data();
      workLen = (int)keep->size();
    } else {
      work = frame;
      workLen = len;
    }
    try {
      if (m_captionOn) VIDEOTextDraw(m_caption, work, workLen);
      if (m_logoOn) VIDEOLogoDraw(m_logo, work, workLen);
      m_overlays.Draw(work, workLen);
      m_drawer.SetDestRect(&m_dst);
      m_drawer.Draw(work);
      m_last.assign(work, work + workLen);
    } catch (...) {
      PictureLog(1, "CVideoRenderRaw::WriteData , Draw Error======= \n");
    }
    if (m_snapshot) {
      WriteSnapshotBmp(work, workLen, &m_drawFormat.h, m_snapshotPath);
      m_snapshot = FALSE;
    }
    sink = m_sink;
    cookie = m_cookie;
    width = m_drawFormat.h.biWidth;
    height = Height(m_drawFormat.h);
  }
  if (sink && len) sink->OnVideoFrame(cookie, width, height, work, workLen);
}

void CVideoRenderRaw::EnableRender(BOOL on) { m_enabled.store(on); }

void CVideoRenderRaw::SetRenderPos(const RECT* rc) {
  if (!rc) return;
  RECT r = RenderDestRect(*rc);
  CCritScope g(m_lock);
  m_dst = r;
  m_drawer.SetDestRect(&m_dst);
}

void CVideoRenderRaw::Refresh() {
  CCritScope g(m_lock);
  if (!m_enabled.load() || !m_buffer || m_last.empty()) return;
  try {
    m_drawer.SetDestRect(&m_dst);
    m_drawer.Draw(m_last.data());
  } catch (...) {
    PictureLog(1, "CVideoRenderRaw::Refresh , Draw Error======= \n");
  }
}

void CVideoRenderRaw::SetDrawText(const char* text) {
  CCritScope g(m_lock);
  m_captionOn = text != nullptr;
  VIDEOTextSetText(m_caption, text);
}

void CVideoRenderRaw::SetLogo(const char* path, int position) {
  CCritScope g(m_lock);
  m_logoOn = ApplyLogo(m_logo, path, position);
}

void CVideoRenderRaw::AddText(const char* text, int x, int y) { m_overlays.AddText(text, x, y); }
void CVideoRenderRaw::AddPicture(const char* path, int x, int y) { m_overlays.AddPicture(path, x, y); }

int CVideoRenderRaw::Snapshot(const char* path) {
  if (!path || std::strlen(path) >= sizeof m_snapshotPath) {
    PictureLog(1, "<CVideoRenderRaw::Snapshot>,path of %zu characters refused\n", path ? std::strlen(path) : 0);
    return 0;
  }
  CCritScope g(m_lock);
  std::strcpy(m_snapshotPath, path);
  m_snapshot = TRUE;
  return 1;
}

bool CVideoRenderRaw::UsesDirectDraw() {
  CCritScope g(m_lock);
  return m_drawer.UsesDirectDraw();
}

// ---- snapshots ----
int WriteSnapshotBmp(const BYTE* pixels, int len, const BITMAPINFOHEADER* format, const char* path) {
  if (!pixels || !format || !path || len <= 0) return 0;
  BITMAPINFOHEADER t{};
  t.biSize = 40;
  t.biWidth = format->biWidth;
  t.biHeight = format->biHeight;
  t.biPlanes = 1;
  t.biBitCount = 24;
  t.biCompression = BI_RGB;
  DWORD image = VIDEOImageSize(&t);
  DWORD need = VIDEOImageSize(format);
  if (!image || !need || (DWORD)len < need) return 0;
  t.biSizeImage = image;
  std::vector<BYTE> buf;
  try {
    buf.assign(image, 0);
  } catch (const std::exception&) {
    return 0;
  }
  CFrameConverter* conv = VIDEOConvertCreate();
  if (!conv) return 0;
  // Rows come out padded to 4 bytes with zeros: the file's own row layout.
  VIDEOConvertSetFormat(conv, format, &t, 0);
  VIDEOConvertFrame(conv, pixels, (unsigned)len, buf.data());
  VIDEOObjectDestroy(&conv);
  int stride = ((t.biWidth * 3 + 3) / 4) * 4, rowBytes = t.biWidth * 3;
  int rows = Height(t);
  for (int r = 0; r < rows && stride != rowBytes; ++r)
    std::memset(&buf[(size_t)r * stride + rowBytes], 0, stride - rowBytes);
  HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  BYTE head[54] = {0};
  auto put32 = [&](int o, DWORD v) {
    for (int i = 0; i < 4; ++i) head[o + i] = (BYTE)(v >> (8 * i));
  };
  head[0] = 'B';
  head[1] = 'M';
  put32(2, image + 54);
  put32(10, 54);
  std::memcpy(head + 14, &t, 40);
  DWORD written = 0, written2 = 0;
  BOOL ok = WriteFile(f, head, 54, &written, nullptr) && WriteFile(f, buf.data(), image, &written2, nullptr) &&
            written == 54 && written2 == image;
  CloseHandle(f);
  return ok ? 1 : 0;
}

int FileExists(const char* path) {
  if (!path) return 0;
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(f);
  return 1;
}

RECT RenderDestRect(const RECT& rc) {
  RECT r = rc;
  if (r.right - r.left == 0) r.right = r.left + 1;
  if (r.bottom - r.top == 0) r.bottom = r.top + 1;
  return r;
}

BOOL ApplyLogo(CLogoOverlay* logo, const char* path, int position) {
  if (position == 254) return FALSE;
  BOOL on = path && FileExists(path);
  if (on) VIDEOLogoLoad(logo, path, position);
  return on;
}
