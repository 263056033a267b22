#include "ThreeSliceBitmap.h"

#include "SkinBitmapCache.h"

#include <algorithm>

// ---- CThreeSliceBitmap ------------------------------------------------------------

BOOL CThreeSliceBitmap::IsEmpty() const {
  return !m_bmpStart.GetSafeHandle() || !m_bmpEnd.GetSafeHandle() || (!m_bNoMiddle && !m_bmpMiddle.GetSafeHandle());
}

CThreeSliceBitmap::~CThreeSliceBitmap() { Clear(); }

void CThreeSliceBitmap::Clear() {
  m_dcComposed.DeleteDC();
  m_bmpComposed.DeleteObject();
  m_nComposedLen = 0;
  m_bmpStart.DeleteObject();
  m_bmpMiddle.DeleteObject();
  m_bmpEnd.DeleteObject();
  m_bNoMiddle = FALSE;
}

BOOL CThreeSliceBitmap::LoadFromFile(LPCTSTR lpszPath, int nFirstCut, int nSecondCut, BOOL bHorizontal) {
  m_nFirstCut = nFirstCut;
  m_nSecondCut = nSecondCut;
  m_bHorizontal = bHorizontal;
  // The slices are cut from the file's decoded bitmap, decoded once per process.
  return UseSkinFile(lpszPath, [this](HBITMAP h) {
    CBitmap src;
    src.Attach(h);
    BOOL ok = SetBitmap(&src);
    src.Detach();
    return ok;
  });
}

BOOL CThreeSliceBitmap::LoadFromResource(UINT nID, int nFirstCut, int nSecondCut, BOOL bHorizontal) {
  m_nFirstCut = nFirstCut;
  m_nSecondCut = nSecondCut;
  m_bHorizontal = bHorizontal;
  CBitmap src;
  if (!src.LoadBitmap(nID)) return FALSE;
  return SetBitmap(&src);
}

BOOL CThreeSliceBitmap::LoadFromHandle(HBITMAP hBitmap, int nFirstCut, int nSecondCut, BOOL bHorizontal) {
  m_nFirstCut = nFirstCut;
  m_nSecondCut = nSecondCut;
  m_bHorizontal = bHorizontal;
  if (!hBitmap) return FALSE;
  CBitmap src;
  src.Attach(hBitmap);
  BOOL ok = SetBitmap(&src);
  src.Detach();
  return ok;
}

BOOL CThreeSliceBitmap::SetBitmap(CBitmap* pBitmap) {
  Clear();
  BITMAP bm{};
  if (!pBitmap || !pBitmap->GetSafeHandle() || !pBitmap->GetObject(sizeof bm, &bm)) return FALSE;
  m_nWidth = bm.bmWidth;
  m_nHeight = bm.bmHeight;
  const int extent = m_bHorizontal ? m_nWidth : m_nHeight;
  const int across = m_bHorizontal ? m_nHeight : m_nWidth;
  // Cuts outside the source make no slices: the object stays empty.
  if (m_nFirstCut <= 0 || m_nSecondCut < m_nFirstCut || m_nSecondCut >= extent || across <= 0) return FALSE;

  // The slices take the screen's format from a display DC; the desktop
  // window's DC would also compose the whole screen, which nothing here reads.
  HDC screen = ::CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  CDC* pScreen = CDC::FromHandle(screen);
  CDC src, dst;
  src.CreateCompatibleDC(pScreen);
  dst.CreateCompatibleDC(pScreen);
  CBitmap* oldSrc = src.SelectObject(pBitmap);
  struct Piece {
    CBitmap* bmp;
    int from, len;
  } pieces[3] = {{&m_bmpStart, 0, m_nFirstCut},
                 {&m_bmpMiddle, m_nFirstCut, m_nSecondCut - m_nFirstCut},
                 {&m_bmpEnd, m_nSecondCut, extent - m_nSecondCut}};
  for (const Piece& p : pieces) {
    if (p.len == 0) continue;  // equal cuts: no middle
    int w = m_bHorizontal ? p.len : across, h = m_bHorizontal ? across : p.len;
    if (!p.bmp->CreateCompatibleBitmap(pScreen, w, h)) continue;
    CBitmap* oldDst = dst.SelectObject(p.bmp);
    dst.BitBlt(0, 0, w, h, &src, m_bHorizontal ? p.from : 0, m_bHorizontal ? 0 : p.from, SRCCOPY);
    dst.SelectObject(oldDst);
  }
  m_bNoMiddle = m_nSecondCut == m_nFirstCut;
  src.SelectObject(oldSrc);
  src.DeleteDC();
  dst.DeleteDC();
  ::DeleteDC(screen);
  if (IsEmpty()) {
    Clear();
    return FALSE;
  }
  return TRUE;
}

BOOL CThreeSliceBitmap::Compose(int len) {
  const bool hz = m_bHorizontal != FALSE;
  const int across = hz ? m_nHeight : m_nWidth;
  const int extent = hz ? m_nWidth : m_nHeight;
  const int s = m_nFirstCut, m = m_nSecondCut - m_nFirstCut, e = extent - m_nSecondCut;
  CBitmapDC comp(hz ? len : across, hz ? across : len);
  // Places a piece at offset `at` along the cut, limited to `limit` along it.
  auto put = [&](CBitmap* bmp, int at, int limit) {
    if (limit <= 0) return;
    if (hz) comp.DrawBitmap(at, 0, limit, across, bmp);
    else comp.DrawBitmap(0, at, across, limit, bmp);
  };
  if ((unsigned)len <= 2u * (unsigned)std::min(s, e)) {
    put(&m_bmpEnd, len - e, e);
    put(&m_bmpStart, 0, len / 2);
  } else if (len > s + e) {
    put(&m_bmpStart, 0, s);
    if (m > 0) {
      // The middle once, then what is laid already copied after itself,
      // doubling: a border a screen long takes a handful of copies, not a
      // copy (and a DC) per repeat.
      put(&m_bmpMiddle, s, m);
      for (int done = m; s + done < len; done *= 2) {
        const int n = std::min(done, len - s - done);
        if (hz)
          comp.BitBlt(s + done, 0, n, across, &comp, s, 0, SRCCOPY);
        else
          comp.BitBlt(0, s + done, across, n, &comp, 0, s, SRCCOPY);
      }
    }
    put(&m_bmpEnd, len - e, e);
  } else if (s > e) {
    put(&m_bmpStart, 0, s);
    put(&m_bmpEnd, len - e, e);
  } else {
    put(&m_bmpEnd, len - e, e);
    put(&m_bmpStart, 0, s);
  }
  HBITMAP h = comp.Detach();
  if (!h) return FALSE;
  m_bmpComposed.Attach(h);
  if (!m_dcComposed.CreateCompatibleDC(&comp)) {
    m_bmpComposed.DeleteObject();
    return FALSE;
  }
  m_dcComposed.SelectObject(&m_bmpComposed);
  m_nComposedLen = len;
  return TRUE;
}

void CThreeSliceBitmap::Draw(CDC* pDC, CPoint pt, CSize size) {
  if (!pDC || size.cx <= 0 || size.cy <= 0) return;
  if (IsEmpty()) {
    pDC->FillSolidRect(pt.x, pt.y, size.cx, size.cy, ::GetSysColor(COLOR_BTNFACE));
    return;
  }
  const bool hz = m_bHorizontal != FALSE;
  const int len = hz ? size.cx : size.cy;             // target extent along the cut
  const int across = hz ? m_nHeight : m_nWidth;       // source extent across it
  if (m_nComposedLen != len || !m_dcComposed.GetSafeHdc()) {
    m_dcComposed.DeleteDC();
    m_bmpComposed.DeleteObject();
    m_nComposedLen = 0;
    if (!Compose(len)) return;
  }
  // Only the extent across the cut is scaled; when it matches the source
  // the composition is copied as it is.
  if ((hz ? size.cy : size.cx) == across)
    pDC->BitBlt(pt.x, pt.y, size.cx, size.cy, &m_dcComposed, 0, 0, SRCCOPY);
  else
    pDC->StretchBlt(pt.x, pt.y, size.cx, size.cy, &m_dcComposed, 0, 0, hz ? len : across, hz ? across : len, SRCCOPY);
}

// ---- CBitmapDC ----------------------------------------------------------------------

CBitmapDC::CBitmapDC(int nWidth, int nHeight) : m_nHeight(nHeight), m_nWidth(nWidth) {
  // A display DC gives the screen's format; the desktop window's DC would
  // also bring the screen's pixels up to date, which nothing here reads
  // (frames and buttons make one of these on every paint).
  HDC screen = ::CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  CDC* pScreen = CDC::FromHandle(screen);
  CreateCompatibleDC(pScreen);
  m_bitmap.CreateCompatibleBitmap(pScreen, std::max(nWidth, 1), std::max(nHeight, 1));
  ::DeleteDC(screen);
  m_pOldBitmap = SelectObject(&m_bitmap);
}

CBitmapDC::~CBitmapDC() {
  if (m_pOldBitmap) SelectObject(m_pOldBitmap);
  m_bitmap.DeleteObject();
  DeleteDC();
}

void CBitmapDC::DrawBitmap(int x, int y, int nWidth, int nHeight, CBitmap* pBitmap) {
  if (!pBitmap || !pBitmap->GetSafeHandle() || nWidth <= 0 || nHeight <= 0) return;
  ::DrawState(m_hDC, NULL, NULL, (LPARAM)(HBITMAP)*pBitmap, 0, x, y, nWidth, nHeight, DST_BITMAP);
}

HBITMAP CBitmapDC::Detach() {
  if (m_pOldBitmap) SelectObject(m_pOldBitmap);
  m_pOldBitmap = nullptr;
  return (HBITMAP)m_bitmap.Detach();
}
