// CDC and the GDI object wrappers: attach/detach with a permanent map, and
// temporary wrappers from FromHandle freed at idle.
#include <algorithm>
#include <mutex>

#include "afxcmn.h"
#include "mfc_internal.h"

IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

namespace {
std::mutex g_lock;
std::unordered_map<HGDIOBJ, CGdiObject*>& PermanentGdi() {
  static std::unordered_map<HGDIOBJ, CGdiObject*> m;
  return m;
}
std::unordered_map<HDC, CDC*>& PermanentDc() {
  static std::unordered_map<HDC, CDC*> m;
  return m;
}

template <class Map, class H, class T>
void Forget(Map& map, H h, T* p) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = map.find(h);
  if (it != map.end() && it->second == p) map.erase(it);
}

template <class Map, class H>
typename Map::mapped_type Find(Map& map, H h) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = map.find(h);
  return it == map.end() ? nullptr : it->second;
}
}  // namespace

// ---- CGdiObject ------------------------------------------------------------------

CGdiObject* PASCAL CGdiObject::FromHandle(HGDIOBJ hObject) {
  if (!hObject) return nullptr;
  if (CGdiObject* p = Find(PermanentGdi(), hObject)) return p;
  CGdiObject*& temp = AfxGetThreadMaps().gdis[hObject];
  if (!temp) {
    // A wrapper of the handle's own kind, so that CPen::FromHandle and the
    // typed SelectObject hand back a real CPen, CBitmap, ...
    switch (::GetObjectType(hObject)) {
      case OBJ_PEN:
      case OBJ_EXTPEN: temp = new CPen; break;
      case OBJ_BRUSH: temp = new CBrush; break;
      case OBJ_FONT: temp = new CFont; break;
      case OBJ_BITMAP: temp = new CBitmap; break;
      case OBJ_REGION: temp = new CRgn; break;
      case OBJ_PAL: temp = new CPalette; break;
      default: temp = new CGdiObject; break;
    }
    temp->m_hObject = hObject;
  }
  return temp;
}

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
  if (!hObject) return FALSE;
  std::lock_guard<std::mutex> lock(g_lock);
  m_hObject = hObject;
  PermanentGdi()[hObject] = this;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  if (h) Forget(PermanentGdi(), h, this);
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  return ::DeleteObject(Detach());
}

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor) {
  if (!CreatePen(nPenStyle, nWidth, crColor)) AfxThrowMemoryException();
}
CBrush::CBrush(COLORREF crColor) {
  if (!CreateSolidBrush(crColor)) AfxThrowMemoryException();
}
CBrush::CBrush(int nIndex, COLORREF crColor) {
  if (!CreateHatchBrush(nIndex, crColor)) AfxThrowMemoryException();
}
BOOL CBrush::CreatePatternBrush(CBitmap* pBitmap) {
  return Attach(::CreatePatternBrush((HBITMAP)AfxGetSafeHandle(pBitmap)));
}

BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC) {
  LOGFONT lf = {};
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfHeight = -((nPointSize * 96 + 360) / 720);
  lstrcpyn(lf.lfFaceName, lpszFaceName ? lpszFaceName : "", (int)sizeof lf.lfFaceName);
  return CreateFontIndirect(&lf);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
  return Attach(::CreateCompatibleBitmap(AfxGetSafeHdc(pDC), nWidth, nHeight));
}

CSize CBitmap::GetBitmapDimension() const {
  SIZE s = {};
  ::GetBitmapDimensionEx((HBITMAP)m_hObject, &s);
  return s;
}

// ---- CDC -------------------------------------------------------------------------

CDC::~CDC() {
  if (m_hDC) ::DeleteDC(Detach());
}

CDC* PASCAL CDC::FromHandle(HDC hDC) {
  if (!hDC) return nullptr;
  if (CDC* p = Find(PermanentDc(), hDC)) return p;
  CDC*& temp = AfxGetThreadMaps().dcs[hDC];
  if (!temp) {
    temp = new CDC;
    temp->m_hDC = temp->m_hAttribDC = hDC;
  }
  return temp;
}

BOOL CDC::Attach(HDC hDC) {
  if (!hDC) return FALSE;
  std::lock_guard<std::mutex> lock(g_lock);
  m_hDC = m_hAttribDC = hDC;
  PermanentDc()[hDC] = this;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  if (h) Forget(PermanentDc(), h, this);
  m_hDC = m_hAttribDC = nullptr;
  return h;
}

BOOL CDC::CreateCompatibleDC(CDC* pDC) { return Attach(::CreateCompatibleDC(AfxGetSafeHdc(pDC))); }

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  return ::DeleteDC(Detach());
}

CWnd* CDC::GetWindow() const { return CWnd::FromHandle(::WindowFromDC(m_hDC)); }

int CDC::SetROP2(int nDrawMode) { return ::SetROP2(m_hDC, nDrawMode); }
int CDC::GetROP2() const { return ::GetROP2(m_hDC); }

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
  ::SetBkColor(m_hDC, clr);  // as callers expect: the background colour stays set
  // Through the DC's own brush, its colour put back: no brush made and
  // deleted for each fill.
  const COLORREF old = ::SetDCBrushColor(m_hDC, clr);
  ::FillRect(m_hDC, lpRect, HBRUSH(::GetStockObject(DC_BRUSH)));
  ::SetDCBrushColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
  RECT r = {x, y, x + cx, y + cy};
  FillSolidRect(&r, clr);
}

namespace {

// Inverts the frame of r through the brush (PATINVERT): drawn twice, it is
// gone.
void InvertFrame(HDC dc, const RECT& r, SIZE size, HBRUSH brush) {
  if (IsRectEmpty(&r)) return;
  HGDIOBJ old = ::SelectObject(dc, brush);
  int w = r.right - r.left, h = r.bottom - r.top;
  int cx = std::min<int>(size.cx, w), cy = std::min<int>(size.cy, h);
  ::PatBlt(dc, r.left, r.top, w, cy, PATINVERT);
  if (h > 2 * cy) {
    ::PatBlt(dc, r.left, r.top + cy, cx, h - 2 * cy, PATINVERT);
    if (w > cx) ::PatBlt(dc, r.right - cx, r.top + cy, cx, h - 2 * cy, PATINVERT);
  }
  if (h > cy) ::PatBlt(dc, r.left, r.bottom - cy, w, cy, PATINVERT);
  ::SelectObject(dc, old);
}

HBRUSH HalftoneBrush() {
  static HBRUSH brush = [] {
    WORD bits[8];
    for (int i = 0; i < 8; i++) bits[i] = WORD(0x5555 << (i & 1));
    HBITMAP bmp = ::CreateBitmap(8, 8, 1, 1, bits);
    HBRUSH b = ::CreatePatternBrush(bmp);
    ::DeleteObject(bmp);
    return b;
  }();
  return brush;
}

}  // namespace

void CDC::DrawDragRect(LPCRECT lpRect, SIZE size, LPCRECT lpRectLast, SIZE sizeLast, CBrush* pBrush,
                       CBrush* pBrushLast) {
  HBRUSH brush = pBrush ? (HBRUSH)pBrush->GetSafeHandle() : HalftoneBrush();
  HBRUSH last = pBrushLast ? (HBRUSH)pBrushLast->GetSafeHandle() : brush;
  if (lpRectLast) InvertFrame(m_hDC, *lpRectLast, sizeLast, last);
  if (lpRect) InvertFrame(m_hDC, *lpRect, size, brush);
}

void CDC::Draw3dRect(LPCRECT r, COLORREF clrTopLeft, COLORREF clrBottomRight) {
  Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, clrTopLeft, clrBottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight) {
  FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
  FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
  FillSolidRect(x + cx - 1, y, 1, cy, clrBottomRight);
  FillSolidRect(x, y + cy - 1, cx, 1, clrBottomRight);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd) {
  if (!Attach(::BeginPaint(m_hWnd, &m_ps))) AfxThrowMemoryException();
}
CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  Detach();
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(AfxGetSafeHwnd(pWnd)) {
  if (!Attach(::GetDC(m_hWnd))) AfxThrowMemoryException();
}
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(AfxGetSafeHwnd(pWnd)) {
  if (!Attach(::GetWindowDC(m_hWnd))) AfxThrowMemoryException();
}
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
