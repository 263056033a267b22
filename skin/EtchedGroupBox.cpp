#include "EtchedGroupBox.h"

BEGIN_MESSAGE_MAP(CEtchedGroupBox, CButton)
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

void CEtchedGroupBox::PreSubclassWindow() {
  // All four type bits: the button class neither draws nor clicks it as a
  // push button, check box or group box of its own.
  ModifyStyle(0, 0x000F);
  CButton::PreSubclassWindow();
}

namespace {

void Polyline(CDC& dc, std::initializer_list<POINT> points) {
  const POINT* p = points.begin();
  dc.MoveTo(p->x, p->y);
  for (++p; p != points.end(); ++p) dc.LineTo(p->x, p->y);
}

}  // namespace

void CEtchedGroupBox::OnPaint() {
  CPaintDC dc(this);
  int saved = dc.SaveDC();

  CRect rc;
  GetWindowRect(&rc);
  ScreenToClient(&rc);
  const DWORD ex = GetExStyle();
  const int cxEdge = ::GetSystemMetrics(SM_CXEDGE), cyEdge = ::GetSystemMetrics(SM_CYEDGE);
  if (ex & WS_EX_DLGMODALFRAME) {
    rc.DeflateRect(2 * cxEdge, 2 * cyEdge);
    rc.left -= 1;
  }
  if (ex & WS_EX_CLIENTEDGE) {
    rc.DeflateRect(cxEdge + 1, cyEdge + 1);
    rc.left -= 1;
    if (ex & WS_EX_DLGMODALFRAME) rc.right += 1;
  }
  if (ex & WS_EX_STATICEDGE) {
    rc.DeflateRect(2 * ::GetSystemMetrics(SM_CXBORDER), 2 * ::GetSystemMetrics(SM_CYBORDER));
    rc.left -= 1;
  }

  CString text;
  GetWindowText(text);
  CString caption;
  caption.Format(" %s ", (LPCTSTR)text);
  // Measured with the paint DC's own font, before the caption font is in.
  const CSize extent = dc.GetTextExtent(caption);
  const int w = extent.cx, h = extent.cy;

  const int y = rc.top + h / 2;
  int x1, x2;
  switch (GetStyle() & 0x0300) {
    case BS_RIGHT:
      x2 = rc.right - 10;
      x1 = x2 - w;
      break;
    case BS_CENTER:
      x1 = (rc.Width() - w) / 2;
      x2 = x1 + w;
      break;
    default:
      x1 = rc.left + 10;
      x2 = x1 + w;
      break;
  }

  CPen highlight(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
  if (GetStyle() & BS_FLAT) {
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    dc.SelectObject(&black);
    Polyline(dc, {{x1, y}, {rc.left, y}, {rc.left, rc.bottom}, {rc.right, rc.bottom}, {rc.right, y}, {x2, y}});
    dc.SelectObject(&highlight);
    Polyline(dc, {{x1, y + 1},
                  {rc.left + 1, y + 1},
                  {rc.left + 1, rc.bottom - 1},
                  {rc.right - 1, rc.bottom - 1},
                  {rc.right - 1, y + 1},
                  {x2, y + 1}});
  } else {
    CPen shadow(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    dc.SelectObject(&shadow);
    Polyline(
        dc,
        {{x1, y}, {rc.left, y}, {rc.left, rc.bottom - 1}, {rc.right - 1, rc.bottom - 1}, {rc.right - 1, y}, {x2, y}});
    dc.SelectObject(&highlight);
    Polyline(dc, {{x1, y + 1}, {rc.left + 1, y + 1}, {rc.left + 1, rc.bottom - 1}});
    Polyline(dc, {{rc.left, rc.bottom}, {rc.right, rc.bottom}, {rc.right, y - 1}});
    Polyline(dc, {{rc.right - 2, y + 1}, {x2, y + 1}});
  }

  // The caption, in a 12-pixel regular copy of the control's font (without
  // one, in the DC's own); none in a control with the MDI-child or
  // tool-window bit.
  if (!(ex & (WS_EX_MDICHILD | WS_EX_TOOLWINDOW))) {
    CFont captionFont;
    CFont* oldFont = NULL;
    if (HFONT controlFont = (HFONT)SendMessage(WM_GETFONT)) {
      LOGFONT lf = {};
      ::GetObject(controlFont, sizeof lf, &lf);
      lf.lfHeight = 12;
      lf.lfWeight = FW_NORMAL;
      captionFont.CreateFontIndirect(&lf);
      oldFont = dc.SelectObject(&captionFont);
    }
    if (IsWindowEnabled()) {
      dc.SetBkMode(TRANSPARENT);
      CRect line(x1, y, x2, y);
      dc.DrawText(caption, &line, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
    } else {
      ::DrawState(dc.m_hDC, NULL, NULL, (LPARAM)(LPCTSTR)caption, 0, x1, y - h / 2, w, h,
                  DST_PREFIXTEXT | DSS_DISABLED);
    }
    if (oldFont) dc.SelectObject(oldFont);
  }
  dc.RestoreDC(saved);
}
