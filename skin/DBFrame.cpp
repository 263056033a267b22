#include "DBFrame.h"

#include "platform_internal.h"

namespace {
// Skin files, relative to the working folder, and the caption tips (empty:
// the caption tooltip shows no tip).
const char* const kCaptionFile = "Skins\\DBFrameCaption.bmp";
const char* const kTitleBkFile = "Skins\\DBFrameTitleBk.bmp";
const char* const kBorderLeftFile = "Skins\\DBFrameSysBorderLeft.bmp";
const char* const kBorderRightFile = "Skins\\DBFrameSysBorderRight.bmp";
const char* const kBorderBottomFile = "Skins\\DBFrameSysBorderBottom.bmp";
const char* const kMinFile = "Skins\\DBFrameSysMinBtn.bmp";
const char* const kMaxFile = "Skins\\DBFrameSysMaxBtn.bmp";
const char* const kRestoreFile = "Skins\\DBFrameSysRestoreBtn.bmp";
const char* const kCloseFile = "Skins\\DBFrameSysCloseBtn.bmp";
const char* const kCloseTip = "";
const char* const kMaxRestoreTip = "";
const char* const kMinTip = "";
// The caption font's face (UTF-8 here; the font takes it in the code page).
const char kCaptionFace[] = "宋体";
const int kButtonWidth = 25;  // a template's width, used when a button has no face
}  // namespace

CDBFrame::ResizeHook CDBFrame::s_resizeHook = nullptr;

IMPLEMENT_DYNCREATE(CDBFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CDBFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_NCCALCSIZE()
ON_WM_NCPAINT()
ON_WM_ACTIVATE()
ON_WM_SIZE()
ON_WM_NCHITTEST()
ON_WM_GETMINMAXINFO()
ON_COMMAND(ID_DBFRAME_CLOSE, OnSysCloseCmd)
ON_COMMAND(ID_DBFRAME_RESTORE, OnSysRestore)
ON_COMMAND(ID_DBFRAME_MAXIMIZE, OnSysMaximize)
ON_COMMAND(ID_DBFRAME_MINIMIZE, OnSysMinimize)
END_MESSAGE_MAP()

CDBFrame::CDBFrame() {
  m_bmpCaptionActive.LoadFromFile(kCaptionFile, 18, 125, TRUE);
  m_bmpCaptionInactive.LoadFromFile(kCaptionFile, 18, 125, TRUE);
  m_bmpTitleBk.LoadFromFile(kTitleBkFile, 18, 125, TRUE);
  m_bmpBorderLeft.LoadFromFile(kBorderLeftFile, 32, 60, FALSE);
  m_bmpBorderRight.LoadFromFile(kBorderRightFile, 32, 60, FALSE);
  m_bmpBorderBottom.LoadFromFile(kBorderBottomFile, 22, 40, TRUE);
  m_fontCaption.CreateFont(-14, 0, 0, 0, 100, FALSE, FALSE, FALSE, 134, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, FF_SWISS, velmora::AcpLiteral(kCaptionFace));
}

CDBFrame::~CDBFrame() = default;

void CDBFrame::SetResizeHook(ResizeHook hook) { s_resizeHook = hook; }

int CDBFrame::GetCaptionHeight() const {
  int h = m_bmpCaptionActive.GetHeight();
  // Without the caption bitmap the band keeps the system caption's height,
  // so that there is still a band to drag the window by.
  return h > 0 ? h : ::GetSystemMetrics(SM_CYCAPTION);
}

int CDBFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CFrameWnd::OnCreate(lpCreateStruct) == -1) return -1;
  ModifyStyle(WS_CAPTION, 0);
  ModifyStyleEx(WS_EX_DLGMODALFRAME, 0);
  SetWindowPos(NULL, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  CRect wr;
  GetWindowRect(&wr);
  int h = wr.Height() - ::GetSystemMetrics(SM_CYCAPTION) + m_rcBorders.top + m_rcBorders.bottom + GetCaptionHeight();
  SetWindowPos(NULL, 0, 0, wr.Width(), h, SWP_NOMOVE | SWP_NOZORDER);

  m_tipCaption.Create(this, 0);
  m_tipCaption.SetDelayTime(250);
  DWORD style = GetStyle();
  CRect tool(0, 0, kButtonWidth, kButtonWidth);
  if (style & WS_SYSMENU) {
    m_btnClose.InitFromStrip(CRect(0, 0, m_rcCloseTemplate.Width(), m_rcCloseTemplate.Height()), this,
                             ID_DBFRAME_CLOSE, kCloseFile);
    m_tipCaption.AddTool(this, kCloseTip, &tool, ID_DBFRAME_CLOSE);
    if (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) {
      m_btnMaxRestore.InitFromStrips(CRect(0, 0, m_rcMaxTemplate.Width(), m_rcMaxTemplate.Height()), this,
                                     ID_DBFRAME_MAXIMIZE, ID_DBFRAME_RESTORE, kMaxFile, kRestoreFile);
      if (!(style & WS_MAXIMIZEBOX)) m_btnMaxRestore.Enable(FALSE);
      m_tipCaption.AddTool(this, kMaxRestoreTip, &tool, ID_DBFRAME_MAXIMIZE);
      m_btnMinimize.InitFromStrip(CRect(0, 0, m_rcMinTemplate.Width(), m_rcMinTemplate.Height()), this,
                                  ID_DBFRAME_MINIMIZE, kMinFile);
      if (!(style & WS_MINIMIZEBOX)) m_btnMinimize.Enable(FALSE);
      m_tipCaption.AddTool(this, kMinTip, &tool, ID_DBFRAME_MINIMIZE);
    }
  }
  UpdateCaptionTips();
  return 0;
}

void CDBFrame::UpdateCaptionTips() {
  DWORD style = GetStyle();
  if (!(style & WS_SYSMENU)) return;
  CRect wr;
  GetWindowRect(&wr);
  const int W = wr.Width();
  auto place = [&](CCaptionButton& btn, const CRect& tpl, UINT id) {
    CRect r(tpl.left, 5, tpl.left + 25, 30);
    r.OffsetRect(W - 2 * tpl.left - 25, 0);  // mirrored against the right edge
    r.OffsetRect(wr.left, wr.top);
    ScreenToClient(&r);
    btn.MoveHitRect(r.TopLeft());
    if (m_tipCaption.GetSafeHwnd()) m_tipCaption.SetToolRect(this, id, &r);
  };
  place(m_btnClose, m_rcCloseTemplate, ID_DBFRAME_CLOSE);
  if (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) {
    place(m_btnMaxRestore, m_rcMaxTemplate, ID_DBFRAME_MAXIMIZE);
    place(m_btnMinimize, m_rcMinTemplate, ID_DBFRAME_MINIMIZE);
  }
}

void CDBFrame::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* lpncsp) {
  RECT& r = lpncsp->rgrc[0];
  r.left += m_rcBorders.left;
  r.top += GetCaptionHeight() + m_rcBorders.top;
  r.right -= m_rcBorders.right;
  r.bottom -= m_rcBorders.bottom;
}

void CDBFrame::OnNcPaint() {
  CWindowDC dc(this);
  if (!dc.GetSafeHdc()) return;
  DrawFrame(&dc);
}

void CDBFrame::DrawFrame(CDC* pDC) {
  if (!pDC) return;
  // A DC that shows nothing (the frame not shown yet) gets no composed
  // caption and borders, which are most of the cost; the caption's text is
  // still read and the buttons placed, as in a paint.
  CRect shown;
  if (pDC->GetClipBox(&shown) == NULLREGION) {
    CString text;
    GetWindowText(text);
    DrawCaptionButtons(pDC);
    return;
  }
  CRect wr;
  GetWindowRect(&wr);
  const int capH = GetCaptionHeight();
  {
    CBitmapDC mem(wr.Width(), capH);
    DrawCaption(&mem);
    DrawCaptionButtons(&mem);
    pDC->BitBlt(0, 0, wr.Width(), capH, &mem, 0, 0, SRCCOPY);
  }
  DrawBorders(pDC);
}

void CDBFrame::DrawCaption(CDC* pDC) {
  CRect wr;
  GetWindowRect(&wr);
  const int capH = GetCaptionHeight();
  (m_bActive ? m_bmpCaptionActive : m_bmpCaptionInactive).Draw(pDC, CPoint(0, 0), CSize(wr.Width(), capH));
  CRect title(5, 0, m_bmpTitleBk.GetWidth(), m_bmpTitleBk.GetHeight());
  m_bmpTitleBk.Draw(pDC, title.TopLeft(), title.Size());
  CString text;
  GetWindowText(text);
  CFont* oldFont = pDC->SelectObject(&m_fontCaption);
  int oldMode = pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(RGB(255, 255, 255));
  CRect tr(title.left + 30, title.top + 13, title.right, title.bottom);
  pDC->DrawText(text, &tr, 0);
  pDC->SetBkMode(oldMode);
  pDC->SelectObject(oldFont);
}

void CDBFrame::DrawCaptionButtons(CDC* pDC) {
  UpdateCaptionTips();
  DWORD style = GetStyle();
  if (!(style & WS_SYSMENU)) return;
  CRect wr;
  GetWindowRect(&wr);
  auto width = [](CCaptionButton& b) {
    int w = b.GetBitmapSize().cx;
    return w > 0 ? w : kButtonWidth;
  };
  // Window coordinates to the owner's client coordinates, as Draw expects.
  auto draw = [&](CCaptionButton& b, int x, int y) {
    CPoint pt(x + wr.left, y + wr.top);
    ScreenToClient(&pt);
    b.Draw(pt.x, pt.y, pDC);
  };
  int x = wr.Width() - width(m_btnClose) - m_sizeCorner.cx / 2 - 5;
  const int y = m_rcBorders.top;
  draw(m_btnClose, x, y);
  if (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) {
    x -= width(m_btnMaxRestore);
    draw(m_btnMaxRestore, x, y);
    x -= width(m_btnMinimize);
    draw(m_btnMinimize, x, y);
  }
}

void CDBFrame::DrawBorders(CDC* pDC) {
  CRect wr;
  GetWindowRect(&wr);
  const int W = wr.Width(), H = wr.Height(), capH = GetCaptionHeight();
  m_bmpBorderLeft.Draw(pDC, CPoint(0, capH), CSize(m_rcBorders.left, H - capH));
  m_bmpBorderRight.Draw(pDC, CPoint(W - m_rcBorders.right, capH), CSize(m_rcBorders.right, H - capH));
  m_bmpBorderBottom.Draw(pDC, CPoint(0, H - m_rcBorders.bottom - 1), CSize(W, m_rcBorders.bottom));
}

void CDBFrame::UpdateWindowRgn() {
  CRect wr;
  GetWindowRect(&wr);
  HRGN rgn = ::CreateRoundRectRgn(0, 0, wr.Width(), wr.Height(), m_sizeCorner.cx, m_sizeCorner.cy);
  // The window owns the region once it is set.
  if (rgn && !::SetWindowRgn(m_hWnd, rgn, TRUE)) ::DeleteObject(rgn);
}

void CDBFrame::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
  CFrameWnd::OnActivate(nState, pWndOther, bMinimized);
  m_bActive = nState != WA_INACTIVE;
  if (m_tipCaption.GetSafeHwnd()) SendMessage(WM_NCPAINT, 0, 0);
}

void CDBFrame::OnSize(UINT nType, int cx, int cy) {
  CFrameWnd::OnSize(nType, cx, cy);
  UpdateWindowRgn();
  CMaxRestoreButton& b = m_btnMaxRestore;
  if (nType == SIZE_MAXIMIZED && !b.m_bMaximized) {
    if (!b.m_bMinimized) b.Toggle();
    b.m_bMaximized = TRUE;
    b.m_bMinimized = FALSE;
  } else if (nType == SIZE_MINIMIZED && !b.m_bMinimized) {
    if (!b.m_bMaximized) b.Toggle();
    b.m_bMaximized = FALSE;
    b.m_bMinimized = TRUE;
  } else if (nType == SIZE_RESTORED && (b.m_bMaximized || b.m_bMinimized)) {
    b.Toggle();
    b.m_bMaximized = FALSE;
    b.m_bMinimized = FALSE;
  }
  if (s_resizeHook) s_resizeHook();
  OnNcPaint();
}

LRESULT CDBFrame::OnNcHitTest(CPoint point) {
  CRect wr;
  GetWindowRect(&wr);
  CRect band(wr.left + m_rcBorders.left, wr.top + m_rcBorders.top, wr.left + wr.Width() - m_rcBorders.right,
             wr.top + m_rcBorders.top + GetCaptionHeight());
  if (band.PtInRect(point)) return HTCAPTION;
  CRect cr;
  GetClientRect(&cr);
  ClientToScreen(&cr);
  if (cr.PtInRect(point)) return HTCLIENT;
  return CFrameWnd::OnNcHitTest(point);
}

void CDBFrame::OnGetMinMaxInfo(MINMAXINFO* lpMMI) {
  CFrameWnd::OnGetMinMaxInfo(lpMMI);
  RECT work{};
  ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  lpMMI->ptMaxPosition = POINT{work.left - 1, work.top - 1};
  lpMMI->ptMaxSize = POINT{work.right - work.left + 2, work.bottom - work.top + 1};
  lpMMI->ptMaxTrackSize = POINT{5000, 5000};
}

void CDBFrame::OnSysClose() { PostMessage(WM_CLOSE, 0, 0); }
void CDBFrame::OnSysCloseCmd() { OnSysClose(); }
void CDBFrame::OnSysRestore() { ShowWindow(SW_RESTORE); }
void CDBFrame::OnSysMaximize() { ShowWindow(SW_SHOWMAXIMIZED); }
void CDBFrame::OnSysMinimize() { ShowWindow(SW_SHOWMINNOACTIVE); }

LRESULT CDBFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const MSG* msg = GetCurrentMessage();
  DWORD style = m_hWnd ? GetStyle() : 0;
  if (msg && (style & WS_SYSMENU)) {
    m_btnClose.RelayMessage(msg);
    if (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) {
      m_btnMaxRestore.RelayMessage(msg);
      m_btnMinimize.RelayMessage(msg);
    }
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDBFrame::PreTranslateMessage(MSG* pMsg) {
  if ((GetStyle() & WS_SYSMENU) && pMsg && m_tipCaption.GetSafeHwnd() && ::IsWindow(m_tipCaption.GetSafeHwnd()))
    m_tipCaption.RelayEvent(pMsg);
  return CFrameWnd::PreTranslateMessage(pMsg);
}
