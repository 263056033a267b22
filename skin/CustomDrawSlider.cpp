#include "CustomDrawSlider.h"

BEGIN_MESSAGE_MAP(CCustomDrawSlider, CSliderCtrl)
  ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CCustomDrawSlider::~CCustomDrawSlider() {
  if (m_dcBk.m_hDC) {
    m_dcBk.SelectObject(m_pOldBmp);
    m_bmpBk.DeleteObject();
    m_dcBk.DeleteDC();
  }
}

void CCustomDrawSlider::OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult) {
  NMCUSTOMDRAW* cd = reinterpret_cast<NMCUSTOMDRAW*>(pNMHDR);
  *pResult = CDRF_DODEFAULT;
  if (cd->dwDrawStage == CDDS_PREPAINT) {
    *pResult = CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    return;
  }
  if (cd->dwDrawStage != CDDS_ITEMPREPAINT) return;

  CDC* pDC = CDC::FromHandle(cd->hdc);
  if (cd->dwItemSpec == TBCD_THUMB) {
    CRect thumb(cd->rc);
    pDC->Draw3dRect(&thumb, RGB(200, 200, 200), RGB(50, 50, 50));
    thumb.DeflateRect(1, 1);
    pDC->FillSolidRect(&thumb, RGB(100, 100, 100));
    *pResult = CDRF_SKIPDEFAULT;
    return;
  }
  if (cd->dwItemSpec != TBCD_CHANNEL) return;

  // Before the standard channel is drawn: everything the control has drawn
  // so far gives way to the parent's background, except pure white.
  CRect client;
  GetClientRect(&client);
  const int w = client.Width(), h = client.Height();
  if (!m_dcBk.m_hDC) {
    CWnd* parent = GetParent();
    CClientDC parentDC(parent);
    m_dcBk.CreateCompatibleDC(&parentDC);
    m_bmpBk.CreateCompatibleBitmap(&parentDC, w, h);
    m_pOldBmp = m_dcBk.SelectObject(&m_bmpBk);
    CRect under;
    GetWindowRect(&under);
    parent->ScreenToClient(&under);
    m_dcBk.BitBlt(0, 0, w, h, &parentDC, under.left, under.top, SRCCOPY);
  }

  const COLORREF oldBk = pDC->SetBkColor(RGB(0, 0, 0));
  const COLORREF oldText = pDC->SetTextColor(RGB(255, 255, 255));

  CDC copyDC;
  copyDC.CreateCompatibleDC(pDC);
  CBitmap copy;
  copy.CreateCompatibleBitmap(pDC, w, h);
  CBitmap* oldCopy = copyDC.SelectObject(&copy);
  copyDC.BitBlt(0, 0, w, h, pDC, 0, 0, SRCCOPY);

  CDC maskDC;
  maskDC.CreateCompatibleDC(pDC);
  CBitmap mask;
  mask.CreateBitmap(w, h, 1, 1, NULL);
  CBitmap* oldMask = maskDC.SelectObject(&mask);
  copyDC.SetBkColor(RGB(255, 255, 255));  // white pixels give 1 in the mask
  maskDC.BitBlt(0, 0, w, h, &copyDC, 0, 0, SRCCOPY);

  pDC->BitBlt(0, 0, w, h, &m_dcBk, 0, 0, SRCCOPY);
  pDC->BitBlt(0, 0, w, h, &copyDC, 0, 0, SRCINVERT);
  pDC->BitBlt(0, 0, w, h, &maskDC, 0, 0, SRCAND);
  pDC->BitBlt(0, 0, w, h, &copyDC, 0, 0, SRCINVERT);

  maskDC.SelectObject(oldMask);
  copyDC.SelectObject(oldCopy);
  pDC->SetBkColor(oldBk);
  pDC->SetTextColor(oldText);
}
