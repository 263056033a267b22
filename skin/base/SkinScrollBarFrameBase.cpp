#include "SkinScrollBarFrameBase.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace {
// The frames alive, so that a control's GWLP_USERDATA is taken for a frame
// only when it is one.
std::set<CSkinScrollBarFrame*>& Frames() {
  static auto* frames = new std::set<CSkinScrollBarFrame*>;
  return *frames;
}

HWND Hwnd(CWnd* p) { return p ? p->m_hWnd : NULL; }
}  // namespace

CSkinScrollBarFrame* SkinScrollFrameOf(HWND hControl) {
  if (!hControl || !::IsWindow(hControl)) return nullptr;
  auto* f = (CSkinScrollBarFrame*)::GetWindowLongPtr(hControl, GWLP_USERDATA);
  return f && Frames().count(f) && f->GetControl() == hControl ? f : nullptr;
}

CSkinScrollBarFrame* AttachSkinScrollFrame(CWnd* pControl, HBITMAP hSkin, const SkinScrollFrameVariant& variant) {
  HWND control = Hwnd(pControl);
  if (!control || !::IsWindow(control)) return nullptr;
  // Pointer-sized: the frame's address in full on a 64-bit system.
  if (LONG_PTR data = ::GetWindowLongPtr(control, GWLP_USERDATA))
    return variant.userDataCountsAsWrapped ? (CSkinScrollBarFrame*)data : SkinScrollFrameOf(control);
  BITMAP bm = {};
  if (!hSkin || !::GetObject(hSkin, sizeof bm, &bm) || bm.bmWidth / 9 < std::max(1, variant.minPartSize))
    return nullptr;
  auto* frame = new CSkinScrollBarFrame;
  frame->m_variant = variant;
  Frames().insert(frame);
  if (!frame->CreateFrame(pControl, hSkin)) {
    if (frame->m_hWnd) {
      frame->DestroyWindow();  // PostNcDestroy deletes it
    } else {
      Frames().erase(frame);
      delete frame;
    }
    return nullptr;
  }
  return frame;
}

BOOL ShowSkinScrollFrame(CWnd* pControl, int nCmdShow) {
  CSkinScrollBarFrame* frame = SkinScrollFrameOf(Hwnd(pControl));
  return frame ? frame->ShowWindow(nCmdShow) : 0;
}

int MoveSkinScrollFrame(CWnd* pControl, int dx, int dy, int x, int y) {
  if (CSkinScrollBarFrame* frame = SkinScrollFrameOf(Hwnd(pControl))) frame->MoveFrame(dx, dy, x, y);
  return 0;
}

BOOL DetachSkinScrollBars(HWND hControl) {
  CSkinScrollBarFrame* frame = SkinScrollFrameOf(hControl);
  if (!frame) return TRUE;
  ::SetWindowLongPtr(hControl, GWLP_WNDPROC, (LONG_PTR)frame->m_pfnOldProc);
  ::SetWindowLongPtr(hControl, GWLP_USERDATA, 0);
  frame->m_hControl = NULL;
  // Destroyed with its parent, the frame is on its way already and frees
  // itself; otherwise the control goes back to the frame's parent first.
  if (!frame->m_bDestroying) {
    HWND parent = ::GetParent(frame->m_hWnd);
    CRect r;
    ::GetWindowRect(frame->m_hWnd, &r);
    ::MapWindowPoints(NULL, parent, (POINT*)&r, 2);
    ::SetParent(hControl, parent);
    if (frame->m_variant.keepPlaceOnDetach) ::MoveWindow(hControl, r.left, r.top, r.Width(), r.Height(), TRUE);
    frame->DestroyWindow();
  }
  return TRUE;
}

LRESULT CALLBACK SkinScrollWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CSkinScrollBarFrame* frame = SkinScrollFrameOf(hWnd);
  if (!frame) return ::DefWindowProc(hWnd, message, wParam, lParam);
  WNDPROC previous = frame->m_pfnOldProc;
  if (message == WM_DESTROY) {
    DetachSkinScrollBars(hWnd);
    return ::CallWindowProc(previous, hWnd, message, wParam, lParam);
  }
  bool calcSize = message == WM_NCCALCSIZE && wParam;
  if (message != WM_ERASEBKGND && !calcSize) return ::CallWindowProc(previous, hWnd, message, wParam, lParam);
  // The frame answers these two after the control; it may have gone while
  // the control handled them, so it is looked up again first.
  RECT window = {};
  if (calcSize) window = ((NCCALCSIZE_PARAMS*)lParam)->rgrc[0];
  LRESULT result = ::CallWindowProc(previous, hWnd, message, wParam, lParam);
  if (SkinScrollFrameOf(hWnd) != frame || frame->m_bBusy) return result;
  if (message == WM_ERASEBKGND) frame->OnControlEraseBkgnd();
  if (calcSize) frame->OnControlNcCalcSize((NCCALCSIZE_PARAMS*)lParam, window);
  return result;
}

// ---- the frame ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSkinScrollBarFrame, CWnd)
ON_WM_SIZE()
ON_MESSAGE(WM_VSCROLL, OnVScroll)
ON_MESSAGE(WM_HSCROLL, OnHScroll)
ON_WM_PAINT()
ON_WM_TIMER()
ON_MESSAGE(WM_SKINSCROLL_RELAYOUT, OnRelayout)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSkinScrollBarFrame::~CSkinScrollBarFrame() { Frames().erase(this); }

BOOL CSkinScrollBarFrame::CreateFrame(CWnd* pControl, HBITMAP hSkin) {
  m_hSkin = hSkin;
  BITMAP bm = {};
  ::GetObject(hSkin, sizeof bm, &bm);
  m_nPart = bm.bmWidth / 9;

  HWND control = pControl->m_hWnd;
  HWND parent = ::GetParent(control);
  CRect r;
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(NULL, parent, (POINT*)&r, 2);
  const int id = ::GetDlgCtrlID(control);
  DWORD style = (DWORD)::GetWindowLong(control, GWL_STYLE), exStyle = (DWORD)::GetWindowLong(control, GWL_EXSTYLE);
  CRect inner(0, 0, r.Width(), r.Height());

  DWORD frameStyle = WS_CHILD | m_variant.frameStyle | (style & WS_VISIBLE), frameExStyle = 0;
  if (exStyle & WS_EX_TOOLWINDOW) frameExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  // The border moves from the control to the frame.
  if (style & WS_BORDER) {
    frameStyle |= WS_BORDER;
    style &= ~WS_BORDER;
    inner.right -= 2 * ::GetSystemMetrics(SM_CXBORDER);
    inner.bottom -= 2 * ::GetSystemMetrics(SM_CXBORDER);
  }
  if (exStyle & WS_EX_CLIENTEDGE) {
    frameExStyle |= WS_EX_CLIENTEDGE;
    exStyle &= ~WS_EX_CLIENTEDGE;
    inner.right -= 2 * ::GetSystemMetrics(SM_CXEDGE);
    inner.bottom -= 2 * ::GetSystemMetrics(SM_CXEDGE);
  }
  LPCTSTR cls = AfxRegisterWndClass(0);
  if (!CreateEx(frameExStyle, cls, "SkinScrollBarFrame", frameStyle, r, CWnd::FromHandle(parent), id)) return FALSE;
  if (!m_wndLimit.Create(cls, "LIMIT", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, ID_LIMIT)) return FALSE;
  if (!m_barHorz.Create(WS_CHILD, CRect(0, 0, 0, 0), this, ID_HORZ)) return FALSE;
  if (!m_barVert.Create(WS_CHILD | SBS_VERT, CRect(0, 0, 0, 0), this, ID_VERT)) return FALSE;
  m_barHorz.SetBitmap(hSkin);
  m_barVert.SetBitmap(hSkin);

  ::SetWindowLong(control, GWL_STYLE, (LONG)style);
  ::SetWindowLong(control, GWL_EXSTYLE, (LONG)exStyle);
  ::SetParent(control, m_wndLimit.m_hWnd);
  m_hControl = control;
  ::SetWindowLongPtr(control, GWLP_USERDATA, (LONG_PTR)this);
  m_pfnOldProc = (WNDPROC)::SetWindowLongPtr(control, GWLP_WNDPROC, (LONG_PTR)SkinScrollWndProc);
  ::MoveWindow(control, inner.left, inner.top, inner.Width(), inner.Height(), TRUE);
  // A control without a border keeps its size, and a move alone does not
  // recalculate its frame: the bars and the clip are laid out here then.
  ::SetWindowPos(control, NULL, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  SetTimer(ID_SYNC_TIMER, 500, NULL);
  return TRUE;
}

void CSkinScrollBarFrame::MoveFrame(int dx, int dy, int x, int y) {
  CRect r;
  GetWindowRect(&r);
  SetWindowPos(NULL, x, y, r.Width() + dx, r.Height() + dy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSkinScrollBarFrame::OnDestroy() {
  m_bDestroying = TRUE;
  Default();
}

void CSkinScrollBarFrame::PostNcDestroy() { delete this; }

BOOL CSkinScrollBarFrame::Sync(int nBar, CSkinScrollBar& bar) {
  SCROLLINFO si = {sizeof si, SIF_ALL};
  if (!::GetScrollInfo(m_hControl, nBar, &si)) return FALSE;
  const SCROLLINFO& have = bar.GetState();
  if (si.nMin == have.nMin && si.nMax == have.nMax && si.nPage == have.nPage && si.nPos == have.nPos) return FALSE;
  bar.SetScrollInfo(&si, TRUE);
  return TRUE;
}

void CSkinScrollBarFrame::OnControlEraseBkgnd() {
  DWORD style = (DWORD)::GetWindowLong(m_hControl, GWL_STYLE);
  for (auto [flag, nBar, bar] :
       {std::tuple{WS_VSCROLL, SB_VERT, &m_barVert}, std::tuple{WS_HSCROLL, SB_HORZ, &m_barHorz}}) {
    if (!(style & flag) || !Sync(nBar, *bar)) continue;
    const SCROLLINFO& si = bar->GetState();
    bar->EnableWindow((UINT)si.nMax >= si.nPage);
  }
}

void CSkinScrollBarFrame::OnControlNcCalcSize(NCCALCSIZE_PARAMS* p, const RECT& window) {
  const int t = m_nPart, s = ::GetSystemMetrics(SM_CXVSCROLL);
  const DWORD style = (DWORD)::GetWindowLong(m_hControl, GWL_STYLE);
  const bool left = (::GetWindowLong(m_hControl, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) != 0;
  const bool vert = (style & WS_VSCROLL) != 0, horz = (style & WS_HSCROLL) != 0;
  // The client area leaves exactly t pixels for each system bar shown.
  RECT& c = p->rgrc[0];
  if (vert) {
    if (left)
      c.left += t - s;
    else
      c.right += s - t;
  }
  if (horz) c.bottom += s - t;
  // The bars in the frame, where the control's window starts at (0, 0)
  // once laid out, wherever it is now.
  CRect cw(c);
  cw.OffsetRect(-window.left, -window.top);
  const int w = cw.Width();
  CRect rv = left ? CRect(cw.left - t, 0, cw.left, cw.bottom) : CRect(w, 0, w + t, cw.bottom);
  CRect rh = left ? CRect(cw.left, cw.bottom, cw.right, cw.bottom + t) : CRect(0, cw.bottom, w, cw.bottom + t);
  m_nCorner = vert && horz ? (left ? 1 : 2) : 0;
  for (auto [shown, bar, rc] : {std::tuple{vert, &m_barVert, rv}, std::tuple{horz, &m_barHorz, rh}}) {
    if (shown)
      bar->SetWindowPos(NULL, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    else
      bar->ShowWindow(SW_HIDE);
  }
  PostMessage(WM_SKINSCROLL_RELAYOUT, style & WS_VSCROLL, left);
}

LRESULT CSkinScrollBarFrame::OnRelayout(WPARAM wParam, LPARAM lParam) {
  if (!m_hControl) return 0;
  m_bBusy = TRUE;
  CRect clip;
  GetClientRect(&clip);
  if (m_barHorz.GetStyle() & WS_VISIBLE) clip.bottom -= m_nPart;
  int x = 0;
  if (wParam && lParam) {
    clip.left += m_nPart;
    x = -m_nPart;
  } else if (wParam) {
    clip.right -= m_nPart;
  }
  m_wndLimit.MoveWindow(&clip);
  ::SetWindowPos(m_hControl, NULL, x, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_bBusy = FALSE;
  return 0;
}

void CSkinScrollBarFrame::OnSize(UINT, int cx, int cy) {
  Default();
  if (cx && cy && m_wndLimit.m_hWnd && m_hControl) ::MoveWindow(m_hControl, 0, 0, cx, cy, TRUE);
}

LRESULT CSkinScrollBarFrame::PassScroll(UINT message, int nBar, CSkinScrollBar& bar, WPARAM wParam) {
  if (!m_hControl) return 0;
  m_bBusy = TRUE;
  ::SendMessage(m_hControl, message, wParam, 0);
  m_bBusy = FALSE;
  if (LOWORD(wParam) != SB_THUMBTRACK) {
    SCROLLINFO si = {sizeof si, SIF_ALL};
    if (::GetScrollInfo(m_hControl, nBar, &si)) bar.SetScrollInfo(&si, TRUE);
  }
  return 0;
}

LRESULT CSkinScrollBarFrame::OnVScroll(WPARAM wParam, LPARAM) {
  return PassScroll(WM_VSCROLL, SB_VERT, m_barVert, wParam);
}

LRESULT CSkinScrollBarFrame::OnHScroll(WPARAM wParam, LPARAM) {
  return PassScroll(WM_HSCROLL, SB_HORZ, m_barHorz, wParam);
}

void CSkinScrollBarFrame::OnTimer(UINT_PTR nIDEvent) {
  if ((nIDEvent != ID_SYNC_TIMER && !m_variant.anyTimerSyncs) || !m_hControl) return;
  for (auto [nBar, bar] : {std::pair{SB_VERT, &m_barVert}, std::pair{SB_HORZ, &m_barHorz}})
    if ((bar->GetStyle() & WS_VISIBLE) && !bar->IsDragging()) Sync(nBar, *bar);
}

void CSkinScrollBarFrame::OnPaint() {
  CPaintDC dc(this);
  if (!m_nCorner || !m_hSkin) return;
  CRect c;
  GetClientRect(&c);
  CDC mem;
  if (!mem.CreateCompatibleDC(&dc)) return;
  HGDIOBJ old = mem.SelectObject(m_hSkin);
  const int t = m_nPart;
  if (m_nCorner == 1)
    dc.BitBlt(c.left, c.bottom - t, t, t, &mem, 8 * t, t, SRCCOPY);
  else
    dc.BitBlt(c.right - t, c.bottom - t, t, t, &mem, 8 * t, 0, SRCCOPY);
  mem.SelectObject(old);
}
