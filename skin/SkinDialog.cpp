#include "SkinDialog.h"

#include "SkinBitmapCache.h"
#include "SkinHost.h"

#include "critsec.h"
#include "platform_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

HRGN BuildAlphaCutRegion(HBITMAP bitmap) {
  DIBSECTION ds = {};
  const int got = bitmap ? ::GetObject(bitmap, sizeof ds, &ds) : 0;
  const BITMAP& bm = ds.dsBm;
  if (got < (int)sizeof(BITMAP) || bm.bmBitsPixel != 32 || bm.bmWidth <= 0 || bm.bmHeight <= 0) return NULL;
  const int w = bm.bmWidth, h = bm.bmHeight;
  // A DIB section's pixels are read where they lie; any other bitmap is
  // copied out first (rows top to bottom).
  const BYTE* top = nullptr;
  ptrdiff_t stride = (ptrdiff_t)w * 4;
  std::unique_ptr<BYTE[]> copy;
  if (got == (int)sizeof(DIBSECTION) && bm.bmBits && bm.bmWidthBytes == w * 4) {
    top = static_cast<const BYTE*>(bm.bmBits);
    if (ds.dsBmih.biHeight > 0) {  // bottom-up storage
      top += (size_t)(h - 1) * w * 4;
      stride = -stride;
    }
  } else {
    const size_t bytes = (size_t)w * h * 4;
    copy.reset(new (std::nothrow) BYTE[bytes]);
    if (!copy || ::GetBitmapBits(bitmap, (LONG)bytes, copy.get()) != (LONG)bytes) return NULL;
    top = copy.get();
  }
  // The opaque runs of each row, top to bottom and left to right; a row
  // whose runs are those of the row above extends that band instead. The
  // result is the stored form of the region, which ExtCreateRegion takes in
  // one copy: linear in the runs however many holes the skin has. A row
  // holds at most (w + 1) / 2 runs; the buffer is not touched beyond what is
  // used.
  const size_t most = (size_t)h * ((w + 1) / 2);
  std::unique_ptr<BYTE[]> data(new (std::nothrow) BYTE[sizeof(RGNDATAHEADER) + most * sizeof(RECT)]);
  if (!data) return NULL;
  RGNDATA* rd = reinterpret_cast<RGNDATA*>(data.get());
  RECT* out = reinterpret_cast<RECT*>(rd->Buffer);
  size_t n = 0;
  size_t band = 0, bandRuns = 0;  // the band open above the current row
  auto closeBand = [&](int bottom) {
    for (size_t i = band; i < band + bandRuns; ++i) out[i].bottom = bottom;
    bandRuns = 0;
  };
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(top + y * stride);
    const size_t first = n;
    for (int x = 0; x < w;) {
      while (x < w && (row[x] >> 24) == 0) ++x;
      if (x == w) break;
      const int start = x;
      while (x < w && (row[x] >> 24) != 0) ++x;
      out[n++] = RECT{start, y, x, y + 1};
    }
    const size_t runs = n - first;
    bool same = runs == bandRuns && runs != 0;
    for (size_t i = 0; same && i < runs; ++i)
      same = out[first + i].left == out[band + i].left && out[first + i].right == out[band + i].right;
    if (same) {
      n = first;  // the band above grows by this row
      continue;
    }
    closeBand(y);
    band = first;
    bandRuns = runs;
  }
  closeBand(h);
  rd->rdh.dwSize = sizeof(RGNDATAHEADER);
  rd->rdh.iType = RDH_RECTANGLES;
  rd->rdh.nCount = (DWORD)n;
  rd->rdh.nRgnSize = (DWORD)(n * sizeof(RECT));
  rd->rdh.rcBound = RECT{0, 0, w, h};
  return ::ExtCreateRegion(NULL, (DWORD)(sizeof(RGNDATAHEADER) + n * sizeof(RECT)), rd);
}

BOOL BitmapHasAlpha(HBITMAP bitmap) {
  BITMAP bm = {};
  if (!bitmap || !::GetObject(bitmap, sizeof bm, &bm) || bm.bmBitsPixel != 32 || bm.bmWidth <= 0 || bm.bmHeight <= 0)
    return FALSE;
  std::vector<BYTE> bits((size_t)bm.bmWidth * bm.bmHeight * 4);
  if (::GetBitmapBits(bitmap, (LONG)bits.size(), bits.data()) != (LONG)bits.size()) return FALSE;
  for (size_t i = 3; i < bits.size(); i += 4)
    if (bits[i] != 0) return TRUE;
  return FALSE;
}

void ApplyAlphaCutRegion(HWND wnd, HBITMAP bitmap) {
  BITMAP bm = {};
  if (!wnd || !bitmap || !::GetObject(bitmap, sizeof bm, &bm)) return;
  RECT rc;
  ::GetWindowRect(wnd, &rc);
  HWND parent = ::GetParent(wnd);
  if (parent && (::GetWindowLong(wnd, GWL_STYLE) & WS_CHILD)) {
    ::ScreenToClient(parent, (POINT*)&rc.left);
  }
  ::MoveWindow(wnd, rc.left, rc.top, bm.bmWidth, bm.bmHeight, TRUE);
  if (HRGN rgn = BuildAlphaCutRegion(bitmap)) ::SetWindowRgn(wnd, rgn, FALSE);
}

CSkinDialog::~CSkinDialog() {
  if (m_pBitmap) {
    m_pBitmap->DeleteObject();
    delete m_pBitmap;
  }
}

HBITMAP LoadSkinBitmap(LPCTSTR path) {
  HBITMAP h = path ? LoadSkinFileCopy(path) : NULL;
  if (!h) SkinLog("Skin bitmap not loaded: %s\n", path ? path : "(none)");
  return h;
}

BOOL CSkinDialog::SetBitmapFile(LPCTSTR lpszPath) {
  if (m_pBitmap) {
    UpdateWindowShape();
    return FALSE;
  }
  HBITMAP h = LoadSkinBitmap(lpszPath);
  if (!h) return FALSE;
  CBitmap* bmp = new CBitmap;
  bmp->Attach(h);
  return AttachBitmap(bmp);
}

BOOL CSkinDialog::SetBitmapResource(UINT nID) {
  if (m_pBitmap) {
    UpdateWindowShape();
    return FALSE;
  }
  HBITMAP h = ::LoadBitmap(AfxGetInstanceHandle(), MAKEINTRESOURCE(nID));
  if (!h) {
    SkinLog("Skin bitmap resource %u not loaded\n", nID);
    return FALSE;
  }
  CBitmap* bmp = new CBitmap;
  bmp->Attach(h);
  return AttachBitmap(bmp);
}

BOOL CSkinDialog::AttachBitmap(CBitmap* pBitmap) {
  if (m_pBitmap || !pBitmap) return FALSE;
  m_pBitmap = pBitmap;
  // A centred dialog not yet shown stays centred at the picture's size (the
  // template's size placed it).
  CRect before;
  const DWORD style = m_hWnd ? GetStyle() : 0;
  const bool keepCentre = m_hWnd && (style & DS_CENTER) && !(style & (WS_CHILD | WS_VISIBLE));
  if (keepCentre) GetWindowRect(&before);
  UpdateWindowShape();
  if (keepCentre) {
    CRect after;
    GetWindowRect(&after);
    SetWindowPos(NULL, before.CenterPoint().x - after.Width() / 2, before.CenterPoint().y - after.Height() / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return TRUE;
}

void CSkinDialog::UpdateWindowShape() {
  if (!m_pBitmap || !m_hWnd || m_bShaping) return;
  m_bShaping = TRUE;
  ApplyAlphaCutRegion(m_hWnd, (HBITMAP)m_pBitmap->m_hObject);
  m_bShaping = FALSE;
}

namespace {
// The client rectangle tiled with the skin from the device origin, as a
// pattern brush at origin (0, 0) fills it, but copied tile by tile: a
// pattern brush takes a copy of the whole bitmap for every paint. False
// when the DC's coordinates are not its device's, or the bitmap cannot be
// selected; the caller then fills with the brush.
bool BlitSkinTiles(HDC hdc, HBITMAP bitmap, const RECT& rc) {
  POINT viewport = {}, window = {};
  BITMAP bm = {};
  if (::GetMapMode(hdc) != MM_TEXT || !::GetViewportOrgEx(hdc, &viewport) || !::GetWindowOrgEx(hdc, &window) ||
      viewport.x || viewport.y || window.x || window.y || !::GetObject(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 ||
      bm.bmHeight <= 0)
    return false;
  HDC mem = ::CreateCompatibleDC(hdc);
  if (!mem) return false;
  HGDIOBJ old = ::SelectObject(mem, bitmap);
  if (!old) {
    ::DeleteDC(mem);
    return false;
  }
  RECT clip = rc;
  RECT box;
  if (::GetClipBox(hdc, &box) != ERROR) ::IntersectRect(&clip, &rc, &box);
  int x0 = clip.left - ((clip.left % bm.bmWidth) + bm.bmWidth) % bm.bmWidth;
  int y0 = clip.top - ((clip.top % bm.bmHeight) + bm.bmHeight) % bm.bmHeight;
  for (int y = y0; y < clip.bottom; y += bm.bmHeight)
    for (int x = x0; x < clip.right; x += bm.bmWidth) {
      RECT tile = {x, y, x + bm.bmWidth, y + bm.bmHeight}, part;
      if (!::IntersectRect(&part, &tile, &clip)) continue;
      ::BitBlt(hdc, part.left, part.top, part.right - part.left, part.bottom - part.top, mem, part.left - x,
               part.top - y, SRCCOPY);
    }
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  return true;
}
}  // namespace

void CSkinDialog::PaintBackground(HDC hdc) {
  if (!m_pBitmap || !m_pBitmap->m_hObject) return;
  RECT rc;
  ::GetClientRect(m_hWnd, &rc);
  ::SetBrushOrgEx(hdc, 0, 0, NULL);
  if (BlitSkinTiles(hdc, (HBITMAP)m_pBitmap->m_hObject, rc)) return;
  HBRUSH brush = ::CreatePatternBrush((HBITMAP)m_pBitmap->m_hObject);
  ::FillRect(hdc, &rc, brush);
  ::DeleteObject(brush);
}

LRESULT CSkinDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) {
    PaintBackground((HDC)wParam);
    return 0;
  }
  if (message == WM_SIZE && wParam != SIZE_MAXHIDE && wParam != SIZE_MINIMIZED && m_pBitmap) UpdateWindowShape();
  return CDialog::DefWindowProc(message, wParam, lParam);
}
