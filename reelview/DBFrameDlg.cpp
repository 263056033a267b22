#include "DBFrameDlg.h"

#include "PlayerGlobals.h"
#include "platform_internal.h"

namespace {

const char* const kFaceFiles[] = {"%sMaxNormal.bmp",   "%sMaxDown.bmp",     "%sMaxDrap.bmp",       "%sMinNormal.bmp",
                                  "%sMinDown.bmp",     "%sMinDrap.bmp",     "%sRestoreNormal.bmp", "%sRestoreDown.bmp",
                                  "%sRestoreDrap.bmp", "%sCloseNormal.bmp", "%sCloseDown.bmp",     "%sCloseDrap.bmp"};
const char kTipClose[] = "关闭";
const char kTipMin[] = "最小化窗口";
const char kTipMax[] = "最大化窗口";
const char kTipRestore[] = "还原窗口";

// Index of a state's face from the normal face's index: 1 normal, 3 down,
// 2 hover; any other state has none.
int FaceOf(int normal, int state) {
  switch (state) {
    case 1: return normal;
    case 3: return normal + 1;
    case 2: return normal + 2;
    default: return -1;
  }
}

}  // namespace

BEGIN_MESSAGE_MAP(CDBFrameDlg, CDialog)
ON_WM_NCMOUSEMOVE()
ON_WM_SIZE()
ON_WM_NCCALCSIZE()
ON_WM_NCPAINT()
ON_WM_NCHITTEST()
ON_WM_NCLBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_MESSAGE(WM_NCLBUTTONUP, OnNcLButtonUpMsg)
ON_WM_MOUSEMOVE()
ON_WM_NCLBUTTONDBLCLK()
ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDBFrameDlg::CDBFrameDlg(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent) {
  m_font.CreateFont(13, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, 134, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, FF_SWISS, velmora::AcpLiteral("宋体"));
}

CDBFrameDlg::~CDBFrameDlg() {
  for (HBITMAP& h : m_hFace)
    if (h) ::DeleteObject(h), h = nullptr;
}

void CDBFrameDlg::LoadCaptionSkin() {
  if (m_strSkinFolder.IsEmpty()) return;
  CString path;
  path.Format("%scaption.bmp", (LPCTSTR)m_strSkinFolder);
  m_bmpCaption.LoadFromFile(path, 30, 370, TRUE);
  for (int i = 0; i < kFaces; ++i) {
    if (m_hFace[i]) ::DeleteObject(m_hFace[i]);
    path.Format(kFaceFiles[i], (LPCTSTR)m_strSkinFolder);
    m_hFace[i] = (HBITMAP)::LoadImage(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  }
}

BOOL CDBFrameDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  DWORD style = GetStyle();
  // The borders lie in the program folder, whatever the current folder is.
  m_bmpBorder[0].LoadFromFile(g_strPlayerDir + "Skins\\ZelPLAYER\\DBFrameSysBorderLeft.bmp", 32, 60, FALSE);
  m_bmpBorder[1].LoadFromFile(g_strPlayerDir + "Skins\\ZelPLAYER\\DBFrameSysBorderRight.bmp", 32, 60, FALSE);
  m_bmpBorder[2].LoadFromFile(g_strPlayerDir + "Skins\\ZelPLAYER\\DBFrameSysBorderBottom.bmp", 22, 40, TRUE);
  ::SetMenu(m_hWnd, nullptr);
  ::SetWindowLong(m_hWnd, GWL_STYLE, (LONG)style);
  ModifyStyleEx(WS_EX_DLGMODALFRAME, 0);
  SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  UpdateWindowRgn();
  m_tip.Create(this, TTS_ALWAYSTIP);
  m_tip.SetDelayTime(TTDT_AUTOMATIC, 200);
  EnableToolTips(TRUE);
  m_tip.Activate(TRUE);
  LayoutCaptionButtons();
  if (style & WS_SYSMENU) {
    AddRelayedTool(m_tip.m_hWnd, m_hWnd, ID_TIP_CLOSE, m_rcClose, velmora::AcpLiteral(kTipClose));
    if (style & WS_MINIMIZEBOX) AddRelayedTool(m_tip.m_hWnd, m_hWnd, ID_TIP_MIN, m_rcMin, velmora::AcpLiteral(kTipMin));
    if (style & WS_MAXIMIZEBOX) {
      AddRelayedTool(m_tip.m_hWnd, m_hWnd, ID_TIP_MAX, m_rcMax, velmora::AcpLiteral(kTipMax));
      if (IsZoomed()) m_tip.UpdateTipText(velmora::AcpLiteral(kTipRestore), this, ID_TIP_MAX);
    }
  }
  m_bInitialised = TRUE;
  LayoutCaptionButtons();
  return TRUE;
}

void CDBFrameDlg::LayoutCaptionButtons() {
  CRect wr;
  GetWindowRect(&wr);
  const int W = wr.Width(), cx = ::GetSystemMetrics(SM_CXFRAME), cy = ::GetSystemMetrics(SM_CYFRAME);
  m_rcClose.right = W - cx - 4;
  m_rcClose.left = m_rcClose.right - 27;
  m_rcClose.top = cy + 3;
  m_rcClose.bottom = m_rcClose.top + 20;
  m_rcMax = m_rcClose;
  m_rcMax.right = m_rcClose.left - 3;
  m_rcMax.left = m_rcMax.right - 27;
  m_rcMin = m_rcMax;
  m_rcMin.right = m_rcMax.left - 3;
  m_rcMin.left = m_rcMin.right - 27;
  if (m_bInitialised) UpdateCaptionTips();
}

void CDBFrameDlg::UpdateCaptionTips() {
  DWORD style = GetStyle();
  if (!(style & WS_SYSMENU) || !m_tip.m_hWnd) return;
  auto client = [&](CRect r) {
    r.OffsetRect(0, -m_nCaptionHeight);
    return r;
  };
  m_tip.SetToolRect(this, ID_TIP_CLOSE, client(m_rcClose));
  if (style & WS_MINIMIZEBOX) m_tip.SetToolRect(this, ID_TIP_MIN, client(m_rcMin));
  if (style & WS_MAXIMIZEBOX) {
    m_tip.SetToolRect(this, ID_TIP_MAX, client(m_rcMax));
    m_tip.UpdateTipText(velmora::AcpLiteral(IsZoomed() ? kTipRestore : kTipMax), this, ID_TIP_MAX);
  }
}

void CDBFrameDlg::UpdateWindowRgn() {
  CRect wr;
  GetWindowRect(&wr);
  HRGN rgn = ::CreateRoundRectRgn(0, 0, wr.Width(), wr.Height(), m_szCorner.cx, m_szCorner.cy);
  ::SetWindowRgn(m_hWnd, rgn, TRUE);
}

void CDBFrameDlg::OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp) {
  if (!HasCaption()) {
    CDialog::OnNcCalcSize(bCalcValidRects, lpncsp);
    return;
  }
  lpncsp->rgrc[0].top += std::max(::GetSystemMetrics(SM_CYCAPTION), m_nCaptionHeight);
}

void CDBFrameDlg::OnNcPaint() {
  // The system's own frame is never painted; the skin is painted after
  // the default processing (DefWindowProc).
  Default();
}

LRESULT CDBFrameDlg::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!::IsWindow(m_hWnd)) return 0;
  if (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) {
    if (m_bCaptured) {
      m_bCaptured = FALSE;
      ::ReleaseCapture();
    }
    return 0;
  }
  if (message == WM_NCPAINT) {
    PaintFrame();
    return 0;
  }
  LRESULT r = CDialog::DefWindowProc(message, wParam, lParam);
  switch (message) {
    case WM_MOVE:
    case WM_PAINT: PaintFrame(); return 0;
    case WM_NCACTIVATE: PaintFrame(); return r;
    default: return r;
  }
}

BOOL CDBFrameDlg::OnEraseBkgnd(CDC*) {
  PaintFrame();
  return TRUE;
}

void CDBFrameDlg::PaintFrame() {
  if (!::IsWindow(m_hWnd) || !HasCaption()) return;
  CWindowDC dc(this);
  if (!dc.GetSafeHdc()) return;
  DrawCaption(&dc);
  DrawCaptionButtons(&dc);
  DrawBorders(&dc);
}

void CDBFrameDlg::DrawCaption(CDC* pDC) {
  CRect wr;
  GetWindowRect(&wr);
  const int cx = ::GetSystemMetrics(SM_CXFRAME), cy = ::GetSystemMetrics(SM_CYFRAME);
  CRect c(cx - 4, cy - 4, wr.Width() - cx + 4, cy - 4 + m_nCaptionHeight);
  if (!m_bmpCaption.IsEmpty()) m_bmpCaption.Draw(pDC, c.TopLeft(), c.Size());
  CString title;
  GetWindowText(title);
  int oldMode = pDC->SetBkMode(TRANSPARENT);
  COLORREF oldColor = pDC->SetTextColor(m_crTitle);
  CFont* oldFont = pDC->SelectObject(&m_font);
  CSize ext = pDC->GetTextExtent(title);
  CRect t(c.left + 38, c.top + m_nTitleTop, c.left + 38 + ext.cx, c.top + m_nTitleTop + ext.cy);
  pDC->DrawText(title, t, DT_VCENTER);
  pDC->SelectObject(oldFont);
  pDC->SetTextColor(oldColor);
  pDC->SetBkMode(oldMode);
}

void CDBFrameDlg::DrawCaptionButtons(CDC* pDC) {
  const DWORD style = GetStyle();
  CDC mem;
  if (!mem.CreateCompatibleDC(pDC)) return;
  auto draw = [&](int face, const CRect& to) {
    if (face < 0 || !m_hFace[face]) return;
    BITMAP bm = {};
    ::GetObject(m_hFace[face], sizeof bm, &bm);
    HGDIOBJ old = ::SelectObject(mem.m_hDC, m_hFace[face]);
    pDC->StretchBlt(to.left, to.top, to.Width(), to.Height(), &mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    ::SelectObject(mem.m_hDC, old);
  };
  if (style & WS_SYSMENU) draw(FaceOf(kCloseNormal, m_nCloseState), m_rcClose);
  if (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) {
    if (!(style & WS_MAXIMIZEBOX)) m_nMaxState = 1;
    CRect max(m_rcMax.TopLeft(), m_rcClose.Size());
    draw(FaceOf(IsZoomed() ? kRestoreNormal : kMaxNormal, m_nMaxState), max);
    if (!(style & WS_MINIMIZEBOX)) m_nMinState = 1;
    draw(FaceOf(kMinNormal, m_nMinState), m_rcMin);
  }
}

void CDBFrameDlg::DrawBorders(CDC* pDC) {
  CRect wr;
  GetWindowRect(&wr);
  const int W = wr.Width(), H = wr.Height(), y0 = m_nCaptionHeight + m_nBorderTop;
  // Each border is drawn only when it loaded: a missing skin leaves the
  // client area's edge as it is.
  if (!m_bmpBorder[0].IsEmpty()) m_bmpBorder[0].Draw(pDC, CPoint(0, y0), CSize(1, H));
  if (!m_bmpBorder[1].IsEmpty()) m_bmpBorder[1].Draw(pDC, CPoint(W - 2, y0), CSize(2, H));
  if (!m_bmpBorder[2].IsEmpty()) m_bmpBorder[2].Draw(pDC, CPoint(0, H - 8), CSize(W - 1, 6));
}

void CDBFrameDlg::RepaintButtons() {
  if (!HasCaption()) return;
  CWindowDC dc(this);
  if (dc.GetSafeHdc()) DrawCaptionButtons(&dc);
}

CPoint CDBFrameDlg::MapPoint(CPoint screen) const {
  CPoint p = screen;
  ::ScreenToClient(m_hWnd, &p);
  p.y += m_nCaptionHeight + m_nButtonBand;
  return p;
}

void CDBFrameDlg::SetStates(int nMin, int nMax, int nClose) {
  m_nMinState = nMin;
  m_nMaxState = nMax;
  m_nCloseState = nClose;
}

LRESULT CDBFrameDlg::OnNcHitTest(CPoint point) {
  CRect R;
  GetWindowRect(&R);
  CRect caption(R.left + 5, R.top + 5, R.left + R.Width() + 5, R.top + m_nCaptionHeight);
  if (caption.PtInRect(point)) return HTCAPTION;
  CRect band;
  GetClientRect(&band);
  ClientToScreen(&band);
  band.left = R.left + 3;
  band.right = R.left + R.Width() - 6;
  band.bottom -= 3;
  if (band.PtInRect(point)) return HTCLIENT;
  if (GetStyle() & WS_THICKFRAME) {
    const int L = band.left, Rr = band.right, T = band.top, B = band.bottom;
    const struct {
      CRect r;
      LRESULT hit;
    } edges[] = {{CRect(L - 3, B - 10, L + 12, B + 5), HTBOTTOMLEFT},
                 {CRect(Rr - 11, B - 10, Rr + 4, B + 5), HTBOTTOMRIGHT},
                 {CRect(L - 2, T, L + 1, B), HTLEFT},
                 {CRect(Rr + 1, T, Rr + 5, B), HTRIGHT},
                 {CRect(L - 2, B, Rr + 5, B + 6), HTBOTTOM}};
    for (const auto& e : edges)
      if (e.r.PtInRect(point)) return e.hit;
  }
  LRESULT hit = CDialog::OnNcHitTest(point);
  if (hit == HTMAXBUTTON || hit == HTMINBUTTON || hit == HTCLOSE) hit = HTCAPTION;
  return hit;
}

void CDBFrameDlg::OnNcMouseMove(UINT nHitTest, CPoint point) {
  if (!m_bCaptured) {
    CPoint p = MapPoint(point);
    if (m_rcMin.PtInRect(p))
      SetStates(2, 1, 1);
    else if (m_rcClose.PtInRect(p))
      SetStates(1, 1, 2);
    else if (m_rcMax.PtInRect(p))
      SetStates(1, 2, 1);
    else
      SetStates(1, 1, 1);
    RepaintButtons();
  }
  CDialog::OnNcMouseMove(nHitTest, point);
}

void CDBFrameDlg::OnNcLButtonDown(UINT nHitTest, CPoint point) {
  const DWORD style = GetStyle();
  CPoint p = MapPoint(point);
  if (!IsZoomed() && !m_rcMin.PtInRect(p) && !m_rcClose.PtInRect(p) && !m_rcMax.PtInRect(p)) {
    SendMessage(WM_SYSCOMMAND, 0xF012, 0);
    return;
  }
  if (style & WS_SYSMENU) {
    if (m_rcMin.PtInRect(p) && (style & WS_MINIMIZEBOX))
      SetStates(3, 1, 1);
    else if (m_rcClose.PtInRect(p))
      SetStates(1, 1, 3);
    else if (m_rcMax.PtInRect(p) && (style & WS_MAXIMIZEBOX))
      SetStates(1, 3, 1);
    else
      SetStates(1, 1, 1);
    if (m_nMinState == 3 || m_nMaxState == 3 || m_nCloseState == 3) {
      RepaintButtons();
      m_bCaptured = TRUE;
      SetCapture();
      // The default handling of a caption press would start moving the
      // window and take the release the button is waiting for.
      return;
    }
  }
  CDialog::OnNcLButtonDown(nHitTest, point);
}

void CDBFrameDlg::OnLButtonUp(UINT nFlags, CPoint point) {
  if (m_bCaptured) {
    const DWORD style = GetStyle();
    ::ReleaseCapture();
    m_bCaptured = FALSE;
    CPoint screen = point;
    ClientToScreen(&screen);
    CPoint p = MapPoint(screen);
    if (m_rcMin.PtInRect(p) && (style & WS_MINIMIZEBOX)) {
      SetStates(2, 1, 1);
      SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (m_rcClose.PtInRect(p) && (style & WS_SYSMENU)) {
      SetStates(1, 1, 2);
      SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (m_rcMax.PtInRect(p) && (style & WS_MAXIMIZEBOX)) {
      SetStates(1, 2, 1);
      SendMessage(WM_SYSCOMMAND, IsZoomed() ? SC_RESTORE : SC_MAXIMIZE, 0);
    }
    // Close pressed and released outside every button still closes.
    if (::IsWindow(m_hWnd) && m_nMinState == 1 && m_nMaxState == 1 && m_nCloseState == 3)
      SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    if (::IsWindow(m_hWnd)) {
      SetStates(1, 1, 1);
      RepaintButtons();
    }
  }
  if (::IsWindow(m_hWnd)) CDialog::OnLButtonUp(nFlags, point);
}

// A release that reached the window before its press on a caption button
// was handled (the capture taken then) comes as a non-client release: it
// ends that press as the captured release does, so one click acts.
LRESULT CDBFrameDlg::OnNcLButtonUpMsg(WPARAM, LPARAM lParam) {
  if (!m_bCaptured) return Default();
  CPoint client(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  ScreenToClient(&client);
  SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
  return 0;
}

void CDBFrameDlg::OnMouseMove(UINT nFlags, CPoint point) {
  if (!m_bCaptured) {
    if (m_nMinState != 1 || m_nMaxState != 1 || m_nCloseState != 1) {
      SetStates(1, 1, 1);
      RepaintButtons();
    }
    TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&tme);
  }
  CDialog::OnMouseMove(nFlags, point);
}

LRESULT CDBFrameDlg::OnMouseLeave(WPARAM, LPARAM) {
  if (!m_bCaptured) {
    SetStates(1, 1, 1);
    RepaintButtons();
  }
  return 0;
}

void CDBFrameDlg::OnNcLButtonDblClk(UINT nHitTest, CPoint point) {
  CRect band(m_rcMin.left - 3, m_rcMin.top - 6, m_rcClose.right + 3, m_rcClose.bottom + 6);
  if (band.PtInRect(MapPoint(point))) return;
  CDialog::OnNcLButtonDblClk(nHitTest, point);
}

void CDBFrameDlg::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  m_nLastSizeType = (int)nType;
  UpdateWindowRgn();
  if (m_bInitialised) {
    LayoutCaptionButtons();
    Invalidate(FALSE);
  }
}

BOOL CDBFrameDlg::PreTranslateMessage(MSG* pMsg) {
  const DWORD style = GetStyle();
  if ((style & WS_SYSMENU) && (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) && m_tip.m_hWnd) m_tip.RelayEvent(pMsg);
  return CDialog::PreTranslateMessage(pMsg);
}
