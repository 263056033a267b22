// The DirectDraw subset: surfaces in memory, blits drawn through the clipper
// window's device context, the primary locked over the window's own pixels.
// Test hooks choose the display depth, make DirectDraw unavailable, drop
// stretched blits and lose every surface.
#include "ddraw.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "../gdi/gdi_internal.h"
#include "platform_test.h"

namespace {

std::atomic<int> g_depth{32};
std::atomic<bool> g_unavailable{false};
std::atomic<bool> g_noStretch{false};

class DdSurface;
std::mutex g_mu;                   // the set of live surfaces
std::set<DdSurface*> g_surfaces;

template <class I>
class ComObject : public I {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    *ppv = static_cast<IUnknown*>(this);
    this->AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --m_refs;
    if (n == 0) delete this;
    return n;
  }

private:
  std::atomic<ULONG> m_refs{1};
};

class DdClipper : public ComObject<IDirectDrawClipper> {
public:
  HRESULT STDMETHODCALLTYPE SetHWnd(DWORD, HWND hwnd) override {
    m_hwnd = hwnd;
    return DD_OK;
  }
  HRESULT STDMETHODCALLTYPE GetHWnd(HWND* hwnd) override {
    if (!hwnd) return DDERR_INVALIDPARAMS;
    *hwnd = m_hwnd;
    return DD_OK;
  }
  HWND m_hwnd = nullptr;
};

void FormatOf(int depth, DDPIXELFORMAT& pf) {
  std::memset(&pf, 0, sizeof pf);
  pf.dwSize = sizeof pf;
  pf.dwFlags = DDPF_RGB;
  pf.dwRGBBitCount = (DWORD)depth;
  if (depth == 16) {
    pf.dwRBitMask = 0xF800;
    pf.dwGBitMask = 0x07E0;
    pf.dwBBitMask = 0x001F;
  } else {
    pf.dwRBitMask = 0xFF0000;
    pf.dwGBitMask = 0x00FF00;
    pf.dwBBitMask = 0x0000FF;
  }
}

class DdSurface : public ComObject<IDirectDrawSurface7> {
public:
  DdSurface(bool primary, int w, int h, int depth) : m_primary(primary), m_w(w), m_h(h), m_depth(depth) {
    if (!primary) {
      // Rows padded to 16 bytes, as display memory often is.
      m_pitch = ((w * depth / 8) + 15) & ~15;
      m_mem.assign((size_t)m_pitch * h, 0);
    }
    std::lock_guard<std::mutex> g(g_mu);
    g_surfaces.insert(this);
  }
  ~DdSurface() override {
    if (m_clipper) m_clipper->Release();
    std::lock_guard<std::mutex> g(g_mu);
    g_surfaces.erase(this);
  }

  HRESULT STDMETHODCALLTYPE Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD, HANDLE) override {
    if (!desc) return DDERR_INVALIDPARAMS;
    if (m_lost) return DDERR_SURFACELOST;
    if (m_locked) return DDERR_SURFACEBUSY;
    if (m_primary) return LockPrimary(rect, desc);
    m_locked = true;
    Describe(desc);
    desc->lpSurface = m_mem.data();
    desc->dwFlags |= DDSD_LPSURFACE;
    return DD_OK;
  }
  HRESULT STDMETHODCALLTYPE Unlock(LPRECT) override {
    if (!m_locked) return DDERR_NOTLOCKED;
    m_locked = false;
    if (m_primary) {
      velgdi::GdiLock().unlock();
      ReleaseDC(m_lockHwnd, m_lockDc);
      m_lockDc = nullptr;
      m_lockHwnd = nullptr;
    }
    return DD_OK;
  }
  HRESULT STDMETHODCALLTYPE Blt(LPRECT dst, IDirectDrawSurface7* srcI, LPRECT srcRect, DWORD, LPDDBLTFX) override {
    auto* src = static_cast<DdSurface*>(srcI);
    if (!m_primary || !src || src->m_primary || !dst) return DDERR_UNSUPPORTED;
    if (m_lost || src->m_lost) return DDERR_SURFACELOST;
    if (src->m_locked) return DDERR_SURFACEBUSY;
    if (!m_clipper || !m_clipper->m_hwnd) return DDERR_NOCLIPPERATTACHED;
    RECT s = srcRect ? *srcRect : RECT{0, 0, src->m_w, src->m_h};
    int dw = dst->right - dst->left, dh = dst->bottom - dst->top;
    if ((dw != s.right - s.left || dh != s.bottom - s.top) && g_noStretch) return DDERR_UNSUPPORTED;
    if (dw <= 0 || dh <= 0) return DD_OK;
    HWND hwnd = m_clipper->m_hwnd;
    POINT o{dst->left, dst->top};
    ScreenToClient(hwnd, &o);
    HDC dc = GetDC(hwnd);
    if (!dc) return DDERR_GENERIC;
    struct {
      BITMAPINFOHEADER h;
      DWORD masks[3];
    } bmi{};
    // The surface's rows as the bitmap's, padding included, where the pitch
    // is a whole number of pixels (the blit reads only its source rectangle);
    // otherwise the rows are packed into a copy.
    const int bytes = src->m_depth / 8;
    const bool asRows = bytes > 0 && src->m_pitch % bytes == 0 && src->m_pitch % 4 == 0 && s.left >= 0 && s.top >= 0 &&
                        s.right <= src->m_w && s.bottom <= src->m_h;
    bmi.h.biSize = 40;
    bmi.h.biWidth = asRows ? src->m_pitch / bytes : src->m_w;
    bmi.h.biHeight = -src->m_h;  // surfaces are top row first
    bmi.h.biPlanes = 1;
    bmi.h.biBitCount = (WORD)src->m_depth;
    bmi.h.biCompression = src->m_depth == 16 ? BI_BITFIELDS : BI_RGB;
    bmi.masks[0] = 0xF800;
    bmi.masks[1] = 0x07E0;
    bmi.masks[2] = 0x001F;
    const BYTE* bits = src->m_mem.data();
    int dibStride = ((src->m_w * src->m_depth + 31) / 32) * 4;
    std::vector<BYTE> packed;
    if (!asRows && dibStride != src->m_pitch) {
      packed.resize((size_t)dibStride * src->m_h);
      for (int r = 0; r < src->m_h; ++r)
        std::memcpy(&packed[(size_t)r * dibStride], bits + (size_t)r * src->m_pitch, dibStride);
      bits = packed.data();
    }
    int old = SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, o.x, o.y, dw, dh, s.left, s.top, s.right - s.left, s.bottom - s.top, bits,
                  (const BITMAPINFO*)&bmi, DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(dc, old);
    ReleaseDC(hwnd, dc);
    return DD_OK;
  }
  HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER clipper) override {
    if (clipper) clipper->AddRef();
    if (m_clipper) m_clipper->Release();
    m_clipper = static_cast<DdClipper*>(clipper);
    return DD_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPixelFormat(LPDDPIXELFORMAT pf) override {
    if (!pf) return DDERR_INVALIDPARAMS;
    FormatOf(m_depth, *pf);
    return DD_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC2 desc) override {
    if (!desc) return DDERR_INVALIDPARAMS;
    Describe(desc);
    return DD_OK;
  }
  HRESULT STDMETHODCALLTYPE IsLost() override { return m_lost ? DDERR_SURFACELOST : DD_OK; }
  HRESULT STDMETHODCALLTYPE Restore() override {
    m_lost = false;
    return DD_OK;
  }

  void Lose() { m_lost = true; }

private:
 // The primary surface is locked only over a rectangle (screen
 // coordinates) of the clipper's window that nothing covers: the caller
 // then writes the window's own pixels, which the screen shows as a blit
 // there would. Until Unlock the GDI lock is held, so that the window's
 // pixels stay where they are; anything else is refused, and the caller
 // blits instead.
 HRESULT LockPrimary(LPRECT rect, LPDDSURFACEDESC2 desc) {
   if (!rect || m_depth != 32) return DDERR_UNSUPPORTED;
   if (!m_clipper || !m_clipper->m_hwnd) return DDERR_NOCLIPPERATTACHED;
   HWND hwnd = m_clipper->m_hwnd;
   POINT o{rect->left, rect->top};
   ScreenToClient(hwnd, &o);
   const RECT r{o.x, o.y, o.x + (rect->right - rect->left), o.y + (rect->bottom - rect->top)};
   HDC dc = GetDC(hwnd);
   if (!dc) return DDERR_GENERIC;
   velgdi::GdiLock().lock();
   ptrdiff_t pitch = 0;
   uint8_t* px = velgdi::DcPixels32(dc, r, &pitch);
   if (!px || pitch <= 0 || pitch > LONG_MAX) {
     velgdi::GdiLock().unlock();
     ReleaseDC(hwnd, dc);
     return DDERR_SURFACEBUSY;
   }
   m_locked = true;
   m_lockDc = dc;
   m_lockHwnd = hwnd;
   Describe(desc);
   desc->dwWidth = (DWORD)(r.right - r.left);
   desc->dwHeight = (DWORD)(r.bottom - r.top);
   desc->lPitch = (LONG)pitch;
   desc->lpSurface = px;
   desc->dwFlags |= DDSD_LPSURFACE;
   return DD_OK;
 }

  void Describe(LPDDSURFACEDESC2 d) {
    std::memset(d, 0, sizeof *d);
    d->dwSize = sizeof *d;
    d->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    d->dwWidth = (DWORD)m_w;
    d->dwHeight = (DWORD)m_h;
    d->lPitch = m_pitch;
    d->ddsCaps.dwCaps = m_primary ? DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY
                                  : DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    FormatOf(m_depth, d->ddpfPixelFormat);
  }

  bool m_primary;
  int m_w, m_h, m_depth;
  int m_pitch = 0;
  std::vector<BYTE> m_mem;
  std::atomic<bool> m_lost{false};
  bool m_locked = false;
  DdClipper* m_clipper = nullptr;
  HDC m_lockDc = nullptr;  // the primary's lock: the window's DC
  HWND m_lockHwnd = nullptr;
};

class DirectDraw : public ComObject<IDirectDraw7> {
public:
  explicit DirectDraw(int depth) : m_depth(depth) {}
  HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND hwnd, DWORD flags) override {
    if (flags & DDSCL_FULLSCREEN) return DDERR_UNSUPPORTED;
    return DD_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* out, IUnknown*) override {
    if (!desc || !out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    bool primary = (desc->dwFlags & DDSD_CAPS) && (desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE);
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    if (!primary) {
      if (!(desc->dwFlags & DDSD_WIDTH) || !(desc->dwFlags & DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
      w = (int)desc->dwWidth;
      h = (int)desc->dwHeight;
      if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return DDERR_INVALIDPARAMS;
      if ((desc->dwFlags & DDSD_PIXELFORMAT) && desc->ddpfPixelFormat.dwRGBBitCount != (DWORD)m_depth)
        return DDERR_UNSUPPORTED;
    }
    DdSurface* s = new (std::nothrow) DdSurface(primary, w, h, m_depth);
    if (!s) return DDERR_OUTOFMEMORY;
    *out = s;
    return DD_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateClipper(DWORD, LPDIRECTDRAWCLIPPER* out, IUnknown*) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = new (std::nothrow) DdClipper;
    return *out ? DD_OK : DDERR_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE GetCaps(LPDDCAPS driver, LPDDCAPS hel) override {
    for (LPDDCAPS c : {driver, hel}) {
      if (!c) continue;
      DWORD size = c->dwSize;
      std::memset(c, 0, sizeof *c);
      c->dwSize = size;
      c->dwCaps = DDCAPS_BLT | (g_noStretch ? 0 : DDCAPS_BLTSTRETCH);
      c->dwVidMemTotal = c->dwVidMemFree = 64u << 20;
    }
    return DD_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDisplayMode(LPDDSURFACEDESC2 desc) override {
    if (!desc) return DDERR_INVALIDPARAMS;
    std::memset(desc, 0, sizeof *desc);
    desc->dwSize = sizeof *desc;
    desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc->dwWidth = (DWORD)GetSystemMetrics(SM_CXSCREEN);
    desc->dwHeight = (DWORD)GetSystemMetrics(SM_CYSCREEN);
    FormatOf(m_depth, desc->ddpfPixelFormat);
    return DD_OK;
  }
  HRESULT STDMETHODCALLTYPE RestoreAllSurfaces() override {
    std::lock_guard<std::mutex> g(g_mu);
    for (DdSurface* s : g_surfaces) s->Restore();
    return DD_OK;
  }
  HRESULT STDMETHODCALLTYPE RestoreDisplayMode() override { return DD_OK; }

private:
  int m_depth;
};

}  // namespace

HRESULT WINAPI DirectDrawCreateEx(GUID*, LPVOID* out, REFIID iid, IUnknown* outer) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (outer) return E_NOINTERFACE;
  if (iid != IID_IDirectDraw7) return E_NOINTERFACE;
  if (g_unavailable) return DDERR_NODIRECTDRAWHW;
  DirectDraw* dd = new (std::nothrow) DirectDraw(g_depth);
  if (!dd) return DDERR_OUTOFMEMORY;
  *out = static_cast<IDirectDraw7*>(dd);
  return DD_OK;
}

void PlatformTest_DirectDrawSetDepth(int bits) { g_depth = bits > 0 ? bits : 32; }
void PlatformTest_DirectDrawSetUnavailable(BOOL unavailable) { g_unavailable = unavailable != FALSE; }
void PlatformTest_DirectDrawSetNoStretch(BOOL noStretch) { g_noStretch = noStretch != FALSE; }
void PlatformTest_DirectDrawLoseSurfaces() {
  std::lock_guard<std::mutex> g(g_mu);
  for (DdSurface* s : g_surfaces) s->Lose();
}
