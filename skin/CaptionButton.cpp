#include "CaptionButton.h"

#include <utility>

#include "SkinBitmapCache.h"

CCaptionButton* CCaptionButton::s_pCaptured = nullptr;

namespace {
// Copies of pieces of hSrc in bitmaps compatible with the screen, made
// through one set of DCs for all of them. A display DC gives the screen's
// format; the desktop window's DC would also compose the whole screen,
// which nothing here reads.
class PieceCutter {
 public:
  explicit PieceCutter(HBITMAP hSrc) : m_screen(::CreateDC("DISPLAY", nullptr, nullptr, nullptr)) {
    m_src = ::CreateCompatibleDC(m_screen);
    m_dst = ::CreateCompatibleDC(m_screen);
    m_oldSrc = ::SelectObject(m_src, hSrc);
  }
  ~PieceCutter() {
    ::SelectObject(m_src, m_oldSrc);
    ::DeleteDC(m_src);
    ::DeleteDC(m_dst);
    ::DeleteDC(m_screen);
  }
  PieceCutter(const PieceCutter&) = delete;
  PieceCutter& operator=(const PieceCutter&) = delete;

  // hSrc's (x, y, w, h) into `out`.
  BOOL Cut(int x, int y, int w, int h, CBitmap& out) {
    HBITMAP piece = ::CreateCompatibleBitmap(m_screen, w, h);
    if (!piece) return FALSE;
    HGDIOBJ old = ::SelectObject(m_dst, piece);
    ::BitBlt(m_dst, 0, 0, w, h, m_src, x, y, SRCCOPY);
    ::SelectObject(m_dst, old);
    out.Attach(piece);
    return TRUE;
  }

 private:
  HDC m_screen;
  HDC m_src = NULL, m_dst = NULL;
  HGDIOBJ m_oldSrc = NULL;
};

BOOL LoadWhole(LPCTSTR lpszFile, CBitmap& out) {
  return UseSkinFile(lpszFile, [&](HBITMAP h) {
    BITMAP bm{};
    ::GetObject(h, sizeof bm, &bm);
    return PieceCutter(h).Cut(0, 0, bm.bmWidth, bm.bmHeight, out);
  });
}
}  // namespace

BOOL CCaptionButton::CutStrip(LPCTSTR lpszStrip, CBitmap (&faces)[4]) {
  for (CBitmap& b : faces) b.DeleteObject();
  // The faces are cut from the strip's decoded bitmap, decoded once per process.
  BOOL ok = UseSkinFile(lpszStrip, [&](HBITMAP h) {
    BITMAP bm{};
    ::GetObject(h, sizeof bm, &bm);
    int w = bm.bmWidth / 4;
    BOOL cut = w > 0 && bm.bmHeight > 0;
    PieceCutter cutter(h);
    for (int i = 0; cut && i < 4; ++i) cut = cutter.Cut(i * w, 0, w, bm.bmHeight, faces[i]);
    return cut;
  });
  if (!ok)
    for (CBitmap& b : faces) b.DeleteObject();
  return ok;
}

CCaptionButton::~CCaptionButton() {
  if (s_pCaptured == this) {
    ::ReleaseCapture();
    m_nState = 0;
    s_pCaptured = nullptr;
  }
}

BOOL CCaptionButton::InitFromStrip(const RECT& rcHit, CWnd* pOwner, UINT nCmdId, LPCTSTR lpszStrip) {
  Reset();
  if (!CutStrip(lpszStrip, m_bitmaps)) return FALSE;  // not set up: no bitmap to draw, size or react by
  m_nCmdId = nCmdId;
  m_rcHit = rcHit;
  m_pOwner = pOwner;
  return TRUE;
}

BOOL CCaptionButton::InitFromFiles(const RECT& rcHit, CWnd* pOwner, UINT nCmdId, LPCTSTR lpszNormal,
                                   LPCTSTR lpszPressed, LPCTSTR lpszHover, LPCTSTR lpszDisabled) {
  Reset();
  LPCTSTR files[4] = {lpszNormal, lpszPressed, lpszHover, lpszDisabled};
  for (int i = 0; i < 4; ++i)
    if (!LoadWhole(files[i], m_bitmaps[i])) {
      Reset();
      return FALSE;
    }
  m_nCmdId = nCmdId;
  m_rcHit = rcHit;
  m_pOwner = pOwner;
  return TRUE;
}

BOOL CCaptionButton::InitFromResources(const RECT& rcHit, CWnd* pOwner, UINT nCmdId, UINT nNormal, UINT nPressed,
                                       UINT nHover, UINT nDisabled) {
  Reset();
  UINT ids[4] = {nNormal, nPressed, nHover, nDisabled};
  for (int i = 0; i < 4; ++i)
    if (!m_bitmaps[i].LoadBitmap(ids[i])) {
      Reset();
      return FALSE;
    }
  m_nCmdId = nCmdId;
  m_rcHit = rcHit;
  m_pOwner = pOwner;
  return TRUE;
}

void CCaptionButton::SetBitmaps(HBITMAP hNormal, HBITMAP hPressed, HBITMAP hHover, HBITMAP hDisabled) {
  HBITMAP hs[4] = {hNormal, hPressed, hHover, hDisabled};
  for (int i = 0; i < 4; ++i) {
    m_bitmaps[i].DeleteObject();
    if (hs[i]) m_bitmaps[i].Attach(hs[i]);
  }
}

CSize CCaptionButton::GetBitmapSize() const {
  BITMAP bm{};
  if (!m_bitmaps[0].GetSafeHandle() || !m_bitmaps[0].GetObject(sizeof bm, &bm)) return CSize(0, 0);
  return CSize(bm.bmWidth, bm.bmHeight);
}

void CCaptionButton::Draw(int x, int y, CDC* pDC) {
  if (!m_nCmdId || !pDC || !m_pOwner || !m_pOwner->GetSafeHwnd()) return;
  m_ptLast = CPoint(x, y);
  CPoint pt(x, y);
  m_pOwner->ClientToScreen(&pt);
  CRect wr;
  m_pOwner->GetWindowRect(&wr);
  pt -= wr.TopLeft();
  CBitmap& face = m_bitmaps[m_nState];
  if (!face.GetSafeHandle()) return;
  CSize size = GetBitmapSize();
  CDC mem;
  if (!mem.CreateCompatibleDC(pDC)) return;
  CBitmap* old = mem.SelectObject(&face);
  pDC->BitBlt(pt.x, pt.y, size.cx, size.cy, &mem, 0, 0, SRCCOPY);
  mem.SelectObject(old);
}

void CCaptionButton::Redraw(int x, int y) {
  if (!m_nCmdId || !m_pOwner || !::IsWindow(m_pOwner->GetSafeHwnd())) return;
  CWindowDC dc(m_pOwner);
  Draw(x, y, &dc);
}

void CCaptionButton::Refresh() { Redraw(m_ptLast.x, m_ptLast.y); }

void CCaptionButton::Enable(BOOL bEnable) {
  if (!m_pOwner) return;
  if (bEnable) {
    m_nState = 0;
    return;
  }
  m_nState = 3;
  if (m_pOwner->GetSafeHwnd() && ::GetCapture() == m_pOwner->GetSafeHwnd()) {
    ::ReleaseCapture();
    if (s_pCaptured == this) s_pCaptured = nullptr;
  }
}

void CCaptionButton::Reset() {
  if (s_pCaptured == this) s_pCaptured = nullptr;
  m_nState = 0;
  m_bPressed = FALSE;
  m_nCmdId = 0;
  m_rcHit.SetRectEmpty();
  m_pOwner = nullptr;
  m_ptLast = CPoint(0, 0);
  for (CBitmap& b : m_bitmaps) b.DeleteObject();
}

void CCaptionButton::Capture() {
  m_pOwner->SetCapture();
  s_pCaptured = this;
}

void CCaptionButton::Release() {
  if (s_pCaptured != this) return;
  s_pCaptured = nullptr;  // first: the capture change that follows is ours
  ::ReleaseCapture();
}

void CCaptionButton::RelayMessage(const MSG* pMsg) {
  if (!pMsg || !m_nCmdId || !m_pOwner || !::IsWindow(m_pOwner->GetSafeHwnd()) || m_nState == 3) return;
  if (pMsg->hwnd != m_pOwner->GetSafeHwnd()) return;
  switch (pMsg->message) {
    case WM_NCMOUSEMOVE: case WM_NCLBUTTONDOWN: case WM_NCLBUTTONUP: case WM_MOUSEMOVE: case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: case WM_CAPTURECHANGED: case WM_NCDESTROY: case WM_DESTROY:
      break;
    default:
      return;
  }
  if (s_pCaptured && s_pCaptured != this) return;
  CPoint pt = pMsg->pt;
  m_pOwner->ScreenToClient(&pt);
  const bool inside = m_rcHit.PtInRect(pt) != FALSE;
  auto set = [&](int state) {
    m_nState = state;
    Refresh();
  };
  switch (pMsg->message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
      if (m_bPressed) {
        if (inside && m_nState != 1) {
          Capture();
          set(1);
        } else if (!inside && m_nState != 2) {
          set(2);
        }
      } else {
        if (inside && m_nState != 2) {
          Capture();
          set(2);
        } else if (!inside && m_nState == 2) {
          Release();
          set(0);
        }
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
      if (inside) {
        m_bPressed = TRUE;
        Capture();
        set(1);
      }
      break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
      if (!m_bPressed) break;
      m_bPressed = FALSE;
      if (inside) {
        set(2);
        m_pOwner->PostMessage(WM_COMMAND, m_nCmdId, 0);
      } else {
        Release();
        set(0);
      }
      break;
    case WM_CAPTURECHANGED:
      if ((HWND)pMsg->lParam == m_pOwner->GetSafeHwnd()) break;
      if (s_pCaptured == this) {
        m_nState = 0;
        s_pCaptured = nullptr;
      }
      break;
    case WM_DESTROY:
    case WM_NCDESTROY:
      if (s_pCaptured == this) s_pCaptured = nullptr;
      m_nState = 0;
      break;
  }
}

// ---- CMaxRestoreButton -------------------------------------------------------------

CMaxRestoreButton::~CMaxRestoreButton() = default;

BOOL CMaxRestoreButton::InitFromStrips(const RECT& rcHit, CWnd* pOwner, UINT nCmdId, UINT nAltCmdId,
                                       LPCTSTR lpszStrip, LPCTSTR lpszAltStrip) {
  ResetAlternate();
  // Without both faces the button is not set up at all.
  if (!CutStrip(lpszAltStrip, m_altBitmaps) || !InitFromStrip(rcHit, pOwner, nCmdId, lpszStrip)) {
    Reset();
    ResetAlternate();
    return FALSE;
  }
  m_nAltCmdId = nAltCmdId;
  return TRUE;
}

void CMaxRestoreButton::Toggle() {
  if (!m_nCmdId || !m_nAltCmdId) return;  // not set up
  for (int i = 0; i < 4; ++i) {
    HGDIOBJ a = m_bitmaps[i].Detach(), b = m_altBitmaps[i].Detach();
    if (b) m_bitmaps[i].Attach(b);
    if (a) m_altBitmaps[i].Attach(a);
  }
  std::swap(m_nCmdId, m_nAltCmdId);
}

void CMaxRestoreButton::ResetAlternate() {
  m_bMinimized = FALSE;
  m_bMaximized = FALSE;
  m_nAltCmdId = 0;
  for (CBitmap& b : m_altBitmaps) b.DeleteObject();
}
