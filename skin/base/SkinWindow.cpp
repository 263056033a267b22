#include "SkinWindow.h"

bool BlitSkinBackground(CDC* dc, HBITMAP bitmap, CSize size) {
  if (!bitmap) return false;
  if (size.cx <= 0 && size.cy <= 0) {
    BITMAP bm = {};
    if (!::GetObject(bitmap, sizeof bm, &bm)) return false;
    size = CSize(bm.bmWidth, bm.bmHeight);
  }
  HDC mem = ::CreateCompatibleDC(dc->m_hDC);
  HGDIOBJ old = ::SelectObject(mem, bitmap);
  ::BitBlt(dc->m_hDC, 0, 0, size.cx, size.cy, mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  return true;
}

LRESULT DragByBody(CWnd* wnd, CPoint point, LRESULT outside) {
  CRect rc;
  wnd->GetWindowRect(&rc);
  return rc.PtInRect(point) ? HTCAPTION : outside;
}
