#include "SkinListCtrl.h"

#include <algorithm>
#include <cstdlib>

#include "SkinDialog.h"
#include "SkinHost.h"

CSkinMemDC::CSkinMemDC(CDC* pDC, const CRect& rect) : m_pDC(pDC), m_rect(rect) {
  Attach(::CreateCompatibleDC(pDC->m_hDC));
  m_bitmap.Attach(::CreateCompatibleBitmap(pDC->m_hDC, std::max(1, (int)rect.Width()), std::max(1, (int)rect.Height())));
  m_hOldBitmap = ::SelectObject(m_hDC, m_bitmap.m_hObject);
}

CSkinMemDC::~CSkinMemDC() {
  ::BitBlt(m_pDC->m_hDC, m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), m_hDC, m_rect.left, m_rect.top,
           SRCCOPY);
  ::SelectObject(m_hDC, m_hOldBitmap);
  m_bitmap.DeleteObject();
  ::DeleteDC(Detach());
}

BEGIN_MESSAGE_MAP(CSkinHeaderCtrl, CHeaderCtrl)
  ON_WM_PAINT()
  ON_MESSAGE(HDM_LAYOUT, OnLayout)
END_MESSAGE_MAP()

LRESULT CSkinHeaderCtrl::OnLayout(WPARAM, LPARAM lParam) {
  LRESULT r = Default();
  HDLAYOUT* l = (HDLAYOUT*)lParam;
  if (r && m_nHeight > 0 && l && l->prc && l->pwpos && l->pwpos->cy > 0) {
    l->prc->top += m_nHeight - l->pwpos->cy;
    l->pwpos->cy = m_nHeight;
  }
  return r;
}

namespace {
// Draws part of a skin bitmap; nothing when the skin is missing.
void Blit(HDC dst, int x, int y, int w, int h, HDC mem, HBITMAP bmp, int sw, int sh) {
  if (!bmp || w <= 0 || h <= 0) return;
  HGDIOBJ old = ::SelectObject(mem, bmp);
  if (w == sw && h == sh)
    ::BitBlt(dst, x, y, w, h, mem, 0, 0, SRCCOPY);
  else
    ::StretchBlt(dst, x, y, w, h, mem, 0, 0, sw, sh, SRCCOPY);
  ::SelectObject(mem, old);
}
}  // namespace

void CSkinHeaderCtrl::OnPaint() {
  PAINTSTRUCT ps;
  HDC paint = ::BeginPaint(m_hWnd, &ps);
  CRect r;
  GetClientRect(r);
  {
    CSkinMemDC dc(CDC::FromHandle(paint), r);
    HBRUSH fill = ::CreateSolidBrush(RGB(76, 85, 118));
    ::FillRect(dc.m_hDC, &r, fill);
    ::DeleteObject(fill);
    HBITMAP hs = LoadSkinBitmap("skins\\ZelBG\\Zel_HS.bmp");
    HBITMAP st = LoadSkinBitmap("skins\\ZelBG\\Zel_ST.bmp");
    HBITMAP eb = LoadSkinBitmap("skins\\ZelBG\\Zel_eb.bmp");
    HDC mem = ::CreateCompatibleDC(dc.m_hDC);
    const int band = r.Height();
    Blit(dc.m_hDC, r.left + 2, 0, r.Width(), band, mem, hs, 1, 25);
    int count = GetItemCount();
    CFont* ui = SkinUiFont();
    HGDIOBJ oldFont = ::SelectObject(dc.m_hDC, ui ? ui->m_hObject : ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(dc.m_hDC, TRANSPARENT);
    for (int i = 0; i < count; ++i) {
      CRect ri;
      if (!GetItemRect(i, ri)) continue;
      Blit(dc.m_hDC, ri.left, ri.top, 2, band, mem, st, 2, 25);
      Blit(dc.m_hDC, ri.left + 2, 0, ri.Width() - 4, 1, mem, hs, 1, 25);
      Blit(dc.m_hDC, ri.right - 2, 0, 2, band, mem, eb, 2, 25);
      DRAWITEMSTRUCT dis = {};
      dis.CtlType = ODT_HEADER;
      dis.itemID = (UINT)i;
      dis.itemAction = ODA_DRAWENTIRE;
      dis.hwndItem = m_hWnd;
      dis.hDC = dc.m_hDC;
      dis.rcItem = ri;
      DrawItem(&dis);
      char text[256] = {};
      HDITEM item = {};
      item.mask = HDI_TEXT | HDI_FORMAT | HDI_ORDER;
      item.pszText = text;
      item.cchTextMax = 255;
      GetItem(i, &item);
      CRect tr = ri;
      tr.DeflateRect(2, 2);
      ::DrawText(dc.m_hDC, text, -1, &tr,
                 DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | (i == 0 ? DT_LEFT : DT_CENTER));
    }
    ::SelectObject(dc.m_hDC, oldFont);
    ::DeleteDC(mem);
    for (HBITMAP b : {hs, st, eb})
      if (b) ::DeleteObject(b);
  }
  ::EndPaint(m_hWnd, &ps);
}

void CSkinListCtrl::PreSubclassWindow() {
  HWND header = (HWND)::SendMessage(m_hWnd, LVM_GETHEADER, 0, 0);
  if (header) m_header.SubclassWindow(header);
  CListCtrl::PreSubclassWindow();
}

void CSkinListCtrl::FitRowsToHeight() {
  if (!m_hWnd || !m_header.m_hWnd) return;
  // The font's own heights: the row as the list makes it, the header's from
  // a layout with no height of our own.
  m_header.SetLayoutHeight(0);
  CRect client;
  GetClientRect(client);
  RECT rc = {0, 0, client.Width(), client.Height()};
  WINDOWPOS wp = {};
  HDLAYOUT layout = {&rc, &wp};
  if (!m_header.Layout(&layout)) return;
  const int header0 = wp.cy;
  TEXTMETRIC tm = {};
  {
    CClientDC dc(this);
    CFont* font = GetFont();
    CFont* old = font ? dc.SelectObject(font) : NULL;
    dc.GetTextMetrics(&tm);
    if (old) dc.SelectObject(old);
  }
  const int row0 = tm.tmHeight + 1;
  // Rows grow by at most 4 pixels, the header moves by at most 4 but keeps
  // room for its text; the smallest change wins.
  int bestRow = 0, bestHeader = 0, bestCost = 1 << 30;
  for (int row = row0; row <= row0 + 4; ++row)
    for (int header = std::max<int>(tm.tmHeight + 3, header0 - 4); header <= header0 + 4; ++header) {
      const int rest = client.Height() - header;
      if (rest < row || rest % row != 0) continue;
      const int cost = 2 * (row - row0) + std::abs(header - header0);
      if (cost < bestCost) {
        bestCost = cost;
        bestRow = row;
        bestHeader = header;
      }
    }
  if (!bestRow) return;
  m_header.SetLayoutHeight(bestHeader);
  if (bestRow > row0) {
    m_rowHeight.DeleteImageList();
    m_rowHeight.Create(1, bestRow - 1, ILC_COLOR32, 0, 1);
    SetImageList(&m_rowHeight, LVSIL_SMALL);
  }
  // A new font makes the list lay its header and rows out again.
  SendMessage(WM_SETFONT, (WPARAM)(GetFont() ? GetFont()->m_hObject : NULL), TRUE);
}
