#include "SkinComboBoxBase.h"

BEGIN_MESSAGE_MAP(CSkinComboEdit, CEdit)
  ON_WM_KILLFOCUS()
  ON_WM_MOUSEMOVE()
  ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
END_MESSAGE_MAP()

static CSkinComboBoxBase* ComboOf(CWnd* edit) {
  return static_cast<CSkinComboBoxBase*>(CWnd::FromHandlePermanent(::GetParent(edit->m_hWnd)));
}

void CSkinComboEdit::OnKillFocus(CWnd*) {
  Default();
  CWnd* combo = GetParent();
  if (combo && IsInDockedControlBar(combo)) combo->Invalidate();
}

void CSkinComboEdit::OnMouseMove(UINT, CPoint) {
  Default();
  if (CSkinComboBoxBase* combo = ComboOf(this)) combo->m_hover.OnMouseMove(m_hWnd);
}

LRESULT CSkinComboEdit::OnMouseLeave(WPARAM, LPARAM) {
  if (CSkinComboBoxBase* combo = ComboOf(this)) combo->m_hover.OnMouseLeave(m_hWnd);
  return 0;
}

BEGIN_MESSAGE_MAP(CSkinComboBoxBase, CComboBox)
  ON_WM_GETDLGCODE()
  ON_WM_WINDOWPOSCHANGING()
  ON_WM_WINDOWPOSCHANGED()
  ON_WM_PAINT()
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
  ON_WM_MOUSEMOVE()
  ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
END_MESSAGE_MAP()

void CSkinComboBoxBase::StartTracking() {
  m_hover.Init(m_hWnd, CHoverTracker::REPAINT);
  HWND child = ::GetWindow(m_hWnd, GW_CHILD);
  char cls[32] = {};
  if (child && ::GetClassName(child, cls, sizeof cls) && _stricmp(cls, "Edit") == 0) m_edit.SubclassWindow(child);
}

void CSkinComboBoxBase::PreSubclassWindow() {
  StartTracking();
  CRect rc;
  GetWindowRect(rc);
  // Not yet subclassed: the combo box's own procedure gets this size.
  ::SetWindowPos(m_hWnd, NULL, 0, 0, rc.Width(), 100, SWP_NOMOVE | SWP_NOZORDER);
  CComboBox::PreSubclassWindow();
}

BOOL CSkinComboBoxBase::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  if (!CComboBox::Create(dwStyle, rect, pParentWnd, nID)) return FALSE;
  SendMessage(WM_SETFONT, (WPARAM)::GetStockObject(DEFAULT_GUI_FONT), TRUE);
  if (!m_edit.m_hWnd) StartTracking();
  return TRUE;
}

BOOL CSkinComboBoxBase::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN && IsInDockedControlBar(this)) {
    if (pMsg->wParam == VK_RETURN) {
      ::SendMessage(::GetParent(m_hWnd), WM_COMMAND, (WPARAM)GetDlgCtrlID(), 0);
    } else if (pMsg->wParam == VK_ESCAPE) {
      if (GetDroppedState())
        ShowDropDown(FALSE);
      else if (CWnd* top = GetTopLevelParent())
        top->SetFocus();
    }
  }
  return CComboBox::PreTranslateMessage(pMsg);
}

UINT CSkinComboBoxBase::OnGetDlgCode() {
  UINT code = (UINT)Default();
  if (::GetKeyState(VK_RETURN) & 0x8000) code |= DLGC_WANTALLKEYS;
  return code;
}

void CSkinComboBoxBase::OnWindowPosChanging(WINDOWPOS* pos) {
  if (!(pos->flags & SWP_NOSIZE) && m_nRequestedHeight == -1) {
    if (m_nFieldHeight == -1) m_nFieldHeight = (int)SendMessage(CB_GETITEMHEIGHT, (WPARAM)-1);
    m_nRequestedHeight = pos->cy;
    int item = (int)SendMessage(CB_GETITEMHEIGHT, 0);
    if (item < 0) item = 0;
    pos->cy = item * m_nDropItems + m_nFieldHeight + 7 * ::GetSystemMetrics(SM_CYBORDER);
  }
  Default();
}

void CSkinComboBoxBase::OnWindowPosChanged(WINDOWPOS* pos) {
  Default();
  if (!(pos->flags & SWP_NOSIZE) && m_nRequestedHeight != -1 && !m_bSettingField) {
    // Setting the field height resizes the box again: that nested resize
    // keeps its size (the request is still pending) and sets nothing.
    // A requested height of 6 or less would give no field at all.
    int field = m_nRequestedHeight - 6;
    m_bSettingField = TRUE;
    if (field > 0) SendMessage(CB_SETITEMHEIGHT, (WPARAM)-1, field);
    m_bSettingField = FALSE;
    m_nRequestedHeight = -1;
  }
  if (m_edit.m_hWnd && ::GetFocus() != m_edit.m_hWnd) m_edit.SendMessage(EM_SETSEL, (WPARAM)-1, 0);
}

void CSkinComboBoxBase::OnPaint() {
  CRect c;
  GetClientRect(c);
  const int t = ::GetSystemMetrics(SM_CXHTHUMB);
  CRect bt(c.right - t, c.top, c.right, c.bottom);
  ValidateRect(bt);
  Default();

  HDC dc = ::GetDC(m_hWnd);
  const BOOL docked = IsInDockedControlBar(this);
  const BOOL open = (BOOL)SendMessage(CB_GETDROPPEDSTATE);
  HWND focus = ::GetFocus();
  const BOOL focused = docked && (focus == m_hWnd || ::IsChild(m_hWnd, focus));
  const BOOL hovering = m_hover.IsHovering();
  UINT flags = FPF_FLAT | FPF_DOWN;
  if (!IsWindowEnabled()) flags |= FPF_DISABLED;
  if (!docked) flags |= FPF_FRAME;
  if (focused || hovering) flags |= FPF_HOT;
  if (open) flags |= FPF_HOT | FPF_PRESSED;
  CFlatFramePainter(flags, bt).Draw(CDC::FromHandle(dc));
  {
    CBrushSelector brush(dc, (COLORREF)-1);
    CPenSelector pen(dc, ::GetSysColor((focused || open || hovering) ? COLOR_HIGHLIGHT
                                       : docked                      ? COLOR_WINDOW
                                                                     : COLOR_BTNSHADOW));
    ::Rectangle(dc, c.left, c.top, c.right, c.bottom);
    pen.SetColor(::GetSysColor(IsWindowEnabled() ? COLOR_WINDOW : COLOR_BTNFACE));
    c.DeflateRect(1, 1);
    c.right -= t;
    ::Rectangle(dc, c.left, c.top, c.right, c.bottom);
    ::MoveToEx(dc, c.right, c.top, NULL);
    ::LineTo(dc, c.right, c.bottom);
  }
  ::ReleaseDC(m_hWnd, dc);
}

void CSkinComboBoxBase::OnSetFocus(CWnd*) {
  Default();
  if (IsInDockedControlBar(this)) Invalidate();
}

void CSkinComboBoxBase::OnKillFocus(CWnd*) {
  Default();
  if (IsInDockedControlBar(this)) Invalidate();
}

void CSkinComboBoxBase::OnMouseMove(UINT, CPoint) {
  Default();
  m_hover.OnMouseMove(m_hWnd);
}

LRESULT CSkinComboBoxBase::OnMouseLeave(WPARAM, LPARAM) {
  m_hover.OnMouseLeave(m_hWnd);
  return 0;
}
