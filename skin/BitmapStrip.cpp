#include "BitmapStrip.h"

#include "SkinResources.h"

CBitmapStrip::CBitmapStrip(UINT nBitmapID, int nFrameWidth, int nFrameHeight, int nWorkingCopy)
    : m_nWorkingCopy(nWorkingCopy) {
  RegisterSkinResources();
  if (m_bmpMaster.LoadBitmap(nBitmapID) && m_dcMaster.CreateCompatibleDC(NULL)) m_dcMaster.SelectObject(&m_bmpMaster);
  if (m_nWorkingCopy == 1 && m_bmpWorking.LoadBitmap(nBitmapID) && m_dcWorking.CreateCompatibleDC(NULL))
    m_dcWorking.SelectObject(&m_bmpWorking);
  if (m_bmpMaster.m_hObject) m_bmpMaster.GetBitmap(&m_bm);
  m_bVertical = m_bm.bmWidth < m_bm.bmHeight;
  m_nFrameWidth = nFrameWidth ? nFrameWidth : m_bm.bmWidth;
  m_nFrameHeight = nFrameHeight ? nFrameHeight : m_bm.bmHeight;
  // A bitmap that did not load has no size: no frames, rather than a
  // division by a frame size of 0.
  int size = m_bVertical ? m_nFrameHeight : m_nFrameWidth;
  if (m_bmpMaster.m_hObject && size > 0)
    m_nFrameCount = (unsigned)(m_bVertical ? m_bm.bmHeight : m_bm.bmWidth) / (unsigned)size;
}

CBitmapStrip::~CBitmapStrip() {
  m_dcWorking.DeleteDC();
  m_dcMaster.DeleteDC();
  m_bmpWorking.DeleteObject();
  m_bmpMaster.DeleteObject();
}

BOOL CBitmapStrip::Draw(CDC* pDC, int x, int y, int nWidth, int nHeight, int xSrc, int ySrc, BOOL bStretch,
                        BOOL bCenter) {
  if (!pDC || !m_nFrameCount) return FALSE;
  CDC* src = m_nWorkingCopy && m_dcWorking.m_hDC ? &m_dcWorking : &m_dcMaster;
  const int bw = m_bm.bmWidth, bh = m_bm.bmHeight;
  if (m_bStretch) {
    if (bCenter) {
      x = nWidth >= bw ? (nWidth - bw) / 2 : 0;
      y = nHeight >= bh ? (nHeight - bh) / 2 : 0;
    }
    pDC->SetStretchBltMode(HALFTONE);
    return pDC->StretchBlt(x, y, nWidth, nHeight, src, xSrc, ySrc, bw, bh, SRCCOPY);
  }
  if (nWidth == 0) nWidth = bw;
  if (nHeight == 0) nHeight = bh;
  if (bCenter) {
    x = nWidth >= bw ? (nWidth - bw) / 2 : 0;
    y = nHeight >= bh ? (nHeight - bh) / 2 : 0;
  }
  if (bStretch) return pDC->StretchBlt(x, y, nWidth, nHeight, src, xSrc, ySrc, bw, bh, SRCCOPY);
  return pDC->BitBlt(x, y, nWidth, nHeight, src, xSrc, ySrc, SRCCOPY);
}

BOOL CBitmapStrip::DrawRect(CDC* pDC, const RECT* pRect, int xSrc, int ySrc, BOOL bStretch, BOOL bCenter) {
  if (!pRect) return FALSE;
  return Draw(pDC, pRect->left, pRect->top, pRect->right - pRect->left, pRect->bottom - pRect->top, xSrc, ySrc,
              bStretch, bCenter);
}

POINT CBitmapStrip::FrameOffset(int nFrame) const {
  return m_bVertical ? POINT{0, nFrame * m_nFrameHeight} : POINT{nFrame * m_nFrameWidth, 0};
}

BOOL CBitmapStrip::DrawFrame(CDC* pDC, int nFrame, BOOL bOffset, const POINT* pOrigin) {
  if (!pDC || nFrame < 0 || (unsigned)nFrame >= m_nFrameCount) return FALSE;
  POINT src = FrameOffset(nFrame), at = Origin(pOrigin);
  if (bOffset) at.x += src.x, at.y += src.y;
  return pDC->BitBlt(at.x, at.y, m_nFrameWidth, m_nFrameHeight, &m_dcMaster, src.x, src.y, SRCCOPY);
}

BOOL CBitmapStrip::GetFrameRect(RECT* pRect, int nFrame, BOOL bNoOrigin, const POINT* pOrigin) const {
  if (!pRect || nFrame < 0 || (unsigned)nFrame >= m_nFrameCount) return FALSE;
  POINT o = FrameOffset(nFrame), at = bNoOrigin ? POINT{0, 0} : Origin(pOrigin);
  *pRect = {o.x + at.x, o.y + at.y, o.x + at.x + m_nFrameWidth, o.y + at.y + m_nFrameHeight};
  return TRUE;
}

BOOL CBitmapStrip::PtInFrame(POINT pt, const POINT* pOrigin) const {
  RECT r;
  return GetFrameRect(&r, 0, FALSE, pOrigin) && ::PtInRect(&r, pt);
}

void CBitmapStrip::GetBitmapRect(RECT* pRect, const POINT* pOrigin) const {
  if (!pRect) return;
  POINT at = Origin(pOrigin);
  *pRect = {at.x, at.y, at.x + m_bm.bmWidth, at.y + m_bm.bmHeight};
}

BOOL CBitmapStrip::CopyFrameFrom(CBitmapStrip* pSource, int nFrame) {
  if (!pSource || nFrame < 0 || !m_nFrameCount || !pSource->m_nFrameCount) return FALSE;
  const int w = pSource->m_nFrameWidth, h = pSource->m_nFrameHeight;
  POINT at = m_bVertical ? POINT{0, nFrame * h} : POINT{nFrame * w, 0};
  return m_dcMaster.BitBlt(at.x, at.y, w, h, &pSource->m_dcMaster, 0, 0, SRCCOPY);
}

BOOL CBitmapStrip::ResetWorkingCopy() {
  if (m_nWorkingCopy != 1 || !m_dcWorking.m_hDC) return FALSE;
  return m_dcWorking.BitBlt(0, 0, m_bm.bmWidth, m_bm.bmHeight, &m_dcMaster, 0, 0, SRCCOPY);
}
