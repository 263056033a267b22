// Control wrappers' out-of-line parts, dialog data exchange (DDX/DDV) and
// CDialog. CDialog builds its window through the window manager's dialog
// manager (CreateDialogParam and its kin) from a template in memory or in
// the resource tables.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "afxwin.h"
#include "commctrl.h"
#include "mfc_internal.h"

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CDialog, CWnd)


void AFXAPI AfxThrowUserException() { throw new CUserException(); }

// ---- control wrappers ----------------------------------------------------------

namespace {
// An item's text of a list or combo box by its messages (LB_ERR and CB_ERR
// are both -1): also for a box whose wrapper is a plain temporary CWnd.
void ItemText(HWND h, UINT lenMsg, UINT textMsg, int nIndex, CString& rString) {
  int n = (int)::SendMessage(h, lenMsg, (WPARAM)nIndex, 0);
  if (n < 0) {
    rString.Empty();
    return;
  }
  ::SendMessage(h, textMsg, (WPARAM)nIndex, (LPARAM)rString.GetBufferSetLength(n));
  rString.ReleaseBuffer();
}
}  // namespace

void CListBox::GetText(int nIndex, CString& rString) const {
  ItemText(m_hWnd, LB_GETTEXTLEN, LB_GETTEXT, nIndex, rString);
}

void CComboBox::GetLBText(int nIndex, CString& rString) const {
  ItemText(m_hWnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, nIndex, rString);
}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, pResult);
  DrawItem((LPDRAWITEMSTRUCT)lParam);
  if (pResult) *pResult = TRUE;
  return TRUE;
}

namespace {
// The owner-draw messages of list and combo boxes come back to the box.
template <class Box>
BOOL OwnerDrawNotify(Box* box, UINT message, LPARAM lParam, LRESULT* pResult) {
  LRESULT r = TRUE;
  switch (message) {
    case WM_DRAWITEM: box->DrawItem((LPDRAWITEMSTRUCT)lParam); break;
    case WM_MEASUREITEM: box->MeasureItem((LPMEASUREITEMSTRUCT)lParam); break;
    case WM_COMPAREITEM: r = box->CompareItem((LPCOMPAREITEMSTRUCT)lParam); break;
    case WM_DELETEITEM: box->DeleteItem((LPDELETEITEMSTRUCT)lParam); break;
    default: return FALSE;
  }
  if (pResult) *pResult = r;
  return TRUE;
}
}  // namespace

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return OwnerDrawNotify(this, message, lParam, pResult) || CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return OwnerDrawNotify(this, message, lParam, pResult) || CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
  for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
    SendDlgItemMessage(id, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED);
}

int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) {
  for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
    if (IsDlgButtonChecked(id)) return id;
  return 0;
}

// ---- data exchange -------------------------------------------------------------

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  try {
    DoDataExchange(&dx);
    return TRUE;
  } catch (CUserException* e) {
    e->Delete();  // the failing check has already told the user
    return FALSE;
  } catch (CException* e) {
    e->ReportError();
    e->Delete();
    return FALSE;
  }
}

HWND CDataExchange::PrepareCtrl(int nIDC) {
  HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
  if (!h) AfxThrowNotSupportedException();  // no such control in the dialog
  m_hWndLastControl = h;
  m_bEditLastControl = FALSE;
  return h;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
  HWND h = PrepareCtrl(nIDC);
  m_bEditLastControl = TRUE;
  return h;
}

void CDataExchange::Fail() {
  if (m_bSaveAndValidate && m_hWndLastControl) {
    ::SetFocus(m_hWndLastControl);
    if (m_bEditLastControl) ::SendMessage(m_hWndLastControl, EM_SETSEL, 0, -1);
  }
  AfxThrowUserException();
}

namespace {
CString WindowText(HWND h) {
  CString s;
  int n = ::GetWindowTextLength(h);
  ::GetWindowText(h, s.GetBufferSetLength(n), n + 1);
  s.ReleaseBuffer();
  return s;
}

void SetTextIfChanged(HWND h, LPCTSTR text) {
  if (WindowText(h) != text) ::SetWindowText(h, text);
}

[[noreturn]] void FailWith(CDataExchange* pDX, LPCTSTR text) {
  AfxMessageBox(text, MB_ICONEXCLAMATION);
  pDX->Fail();
}

// Parses a whole signed or unsigned decimal number (blanks around allowed).
bool ParseInteger(const CString& text, bool isSigned, long long& out) {
  CString t(text);
  t.Trim();
  if (t.IsEmpty() || (!isSigned && t[0] == '-')) return false;
  errno = 0;
  char* end = nullptr;
  out = isSigned ? std::strtoll(t, &end, 10) : (long long)std::strtoull(t, &end, 10);
  return errno == 0 && end && *end == 0;
}

template <class T>
void TextInteger(CDataExchange* pDX, int nIDC, T& value, bool isSigned, long long lo, long long hi,
                 LPCTSTR message) {
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    long long v = 0;
    if (!ParseInteger(WindowText(h), isSigned, v) || v < lo || v > hi) FailWith(pDX, message);
    value = (T)v;
  } else {
    CString s;
    if (isSigned)
      s.Format("%lld", (long long)value);
    else
      s.Format("%llu", (unsigned long long)value);
    SetTextIfChanged(h, s);
  }
}

template <class T>
void TextFloat(CDataExchange* pDX, int nIDC, T& value, int digits) {
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    CString t = WindowText(h);
    t.Trim();
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(t, &end);
    if (t.IsEmpty() || !end || *end || errno || !std::isfinite(v)) FailWith(pDX, "Please enter a number.");
    value = (T)v;
  } else {
    CString s;
    s.Format("%.*g", digits, (double)value);
    SetTextIfChanged(h, s);
  }
}

template <class T>
void CheckRange(CDataExchange* pDX, T value, T minVal, T maxVal, LPCTSTR format) {
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  CString text;
  text.Format(format, minVal, maxVal);
  FailWith(pDX, text);
}
}  // namespace

void AFXAPI DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  if (rControl.m_hWnd) return;
  HWND h = pDX->PrepareCtrl(nIDC);
  if (!rControl.SubclassWindow(h)) AfxThrowNotSupportedException();
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate)
    value = WindowText(h);
  else
    SetTextIfChanged(h, value);
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, LPTSTR value, int nMaxLen) {
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    ::GetWindowText(h, value, nMaxLen);
  } else {
    SetTextIfChanged(h, value);
  }
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
  TextInteger(pDX, nIDC, value, true, INT32_MIN, INT32_MAX, "Please enter an integer.");
}
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
  TextInteger(pDX, nIDC, value, false, 0, UINT32_MAX, "Please enter a positive integer.");
}
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, long& value) {
  // Windows' long is 32 bits: files and dialogs keep that range.
  TextInteger(pDX, nIDC, value, true, INT32_MIN, INT32_MAX, "Please enter an integer.");
}
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value) {
  TextInteger(pDX, nIDC, value, false, 0, 255, "Please enter an integer between 0 and 255.");
}
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, short& value) {
  TextInteger(pDX, nIDC, value, true, -32768, 32767, "Please enter an integer between -32768 and 32767.");
}
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, float& value) { TextFloat(pDX, nIDC, value, FLT_DIG); }
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, double& value) { TextFloat(pDX, nIDC, value, DBL_DIG); }

void AFXAPI DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    value = (int)::SendMessage(h, BM_GETCHECK, 0, 0);
  } else {
    if (value < 0 || value > 2) value = 0;
    ::SendMessage(h, BM_SETCHECK, (WPARAM)value, 0);
  }
}

// nIDC is the first radio button of a group; the group runs to the next
// control with WS_GROUP, or the first one that is no radio button.
void AFXAPI DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (HWND w = h; w; w = ::GetWindow(w, GW_HWNDNEXT)) {
    if (w != h && (::GetWindowLong(w, GWL_STYLE) & WS_GROUP)) break;
    if (!(::SendMessage(w, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) break;
    if (pDX->m_bSaveAndValidate) {
      if (::SendMessage(w, BM_GETCHECK, 0, 0) != BST_UNCHECKED) value = index;
    } else {
      ::SendMessage(w, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    ++index;
  }
}

void AFXAPI DDX_LBString(CDataExchange* pDX, int nIDC, CString& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    int sel = (int)::SendMessage(h, LB_GETCURSEL, 0, 0);
    value.Empty();
    if (sel != LB_ERR) ItemText(h, LB_GETTEXTLEN, LB_GETTEXT, sel, value);
  } else if (::SendMessage(h, LB_SELECTSTRING, (WPARAM)-1, (LPARAM)(LPCTSTR)value) == LB_ERR) {
    ::SendMessage(h, LB_SETCURSEL, (WPARAM)-1, 0);
  }
}

void AFXAPI DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate)
    index = (int)::SendMessage(h, LB_GETCURSEL, 0, 0);
  else
    ::SendMessage(h, LB_SETCURSEL, (WPARAM)index, 0);
}

void AFXAPI DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    // The edit part's text when there is one, else the selected item.
    value = WindowText(h);
    if (value.IsEmpty()) {
      int sel = (int)::SendMessage(h, CB_GETCURSEL, 0, 0);
      if (sel != CB_ERR) ItemText(h, CB_GETLBTEXTLEN, CB_GETLBTEXT, sel, value);
    }
  } else if (::SendMessage(h, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)(LPCTSTR)value) == CB_ERR) {
    SetTextIfChanged(h, value);
  }
}

void AFXAPI DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate)
    index = (int)::SendMessage(h, CB_GETCURSEL, 0, 0);
  else
    ::SendMessage(h, CB_SETCURSEL, (WPARAM)index, 0);
}

void AFXAPI DDX_Slider(CDataExchange* pDX, int nIDC, int& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate)
    value = (int)::SendMessage(h, TBM_GETPOS, 0, 0);
  else
    ::SendMessage(h, TBM_SETPOS, TRUE, value);
}

void AFXAPI DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
  if (pDX->m_bSaveAndValidate) {
    if (value.GetLength() > nChars) {
      CString text;
      text.Format("Enter no more than %d characters.", nChars);
      FailWith(pDX, text);
    }
  } else if (pDX->m_hWndLastControl && pDX->m_bEditLastControl) {
    ::SendMessage(pDX->m_hWndLastControl, EM_LIMITTEXT, (WPARAM)nChars, 0);
  }
}

void AFXAPI DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
  CheckRange(pDX, value, minVal, maxVal, "Please enter an integer between %d and %d.");
}
void AFXAPI DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
  CheckRange(pDX, value, minVal, maxVal, "Please enter an integer between %u and %u.");
}
void AFXAPI DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal) {
  CheckRange(pDX, (long long)value, (long long)minVal, (long long)maxVal,
             "Please enter an integer between %lld and %lld.");
}
void AFXAPI DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal) {
  CheckRange(pDX, (UINT)value, (UINT)minVal, (UINT)maxVal, "Please enter an integer between %u and %u.");
}
void AFXAPI DDV_MinMaxShort(CDataExchange* pDX, short value, short minVal, short maxVal) {
  CheckRange(pDX, (int)value, (int)minVal, (int)maxVal, "Please enter an integer between %d and %d.");
}
void AFXAPI DDV_MinMaxFloat(CDataExchange* pDX, float const& value, float minVal, float maxVal) {
  CheckRange(pDX, (double)value, (double)minVal, (double)maxVal, "Please enter a number between %g and %g.");
}
void AFXAPI DDV_MinMaxDouble(CDataExchange* pDX, double const& value, double minVal, double maxVal) {
  CheckRange(pDX, value, minVal, maxVal, "Please enter a number between %g and %g.");
}
void AFXAPI DDV_MinMaxSlider(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal) {
  if (!pDX->m_bSaveAndValidate) {
    if (pDX->m_hWndLastControl) {
      ::SendMessage(pDX->m_hWndLastControl, TBM_SETRANGEMIN, FALSE, (LPARAM)minVal);
      ::SendMessage(pDX->m_hWndLastControl, TBM_SETRANGEMAX, TRUE, (LPARAM)maxVal);
    }
    return;
  }
  CheckRange(pDX, value, minVal, maxVal, "Please enter an integer between %u and %u.");
}

// ---- CDialog -------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
  ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
  ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

// Menus a dialog opens (context menus, its menu bar) ask the dialog's
// ON_UPDATE_COMMAND_UI handlers; items without one keep their state.
void CDialog::OnInitMenuPopup(HMENU hPopup, UINT, BOOL bSysMenu) {
  if (!bSysMenu) AfxUpdateMenuPopup(this, hPopup, FALSE);
}

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  CDialog* pDlg = DYNAMIC_DOWNCAST(CDialog, CWnd::FromHandlePermanent(hWnd));
  if (!pDlg) return TRUE;
  RECT before;
  ::GetWindowRect(hWnd, &before);
  BOOL r = pDlg->OnInitDialog();
  // A modal dialog its OnInitDialog did not move (it may have resized it)
  // opens centred over its owner, inside the work area.
  RECT after;
  ::GetWindowRect(hWnd, &after);
  if (pDlg->m_bModal && ::IsWindow(hWnd) && !(pDlg->GetStyle() & (WS_CHILD | WS_VISIBLE)) &&
      before.left == after.left && before.top == after.top)
    pDlg->CenterWindow();
  return r;
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return Default(); }

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;  // the dialog manager puts the focus on the first control
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;  // the failing check kept the dialog open
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
  CWnd::PreTranslateMessage(pMsg);  // tooltips
  // Keys first go to the dialog manager (Tab, arrows, Enter, Escape).
  if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_hWnd &&
      (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd)))
    return ::IsDialogMessage(m_hWnd, pMsg);
  return FALSE;
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if ((nCode != CN_COMMAND && (UINT)nCode != CN_UPDATE_COMMAND_UI) || nID >= 0xF000) return FALSE;
  CWinThread* pThread = AfxGetThread();
  return pThread && pThread->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDialog::NextDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
void CDialog::PrevDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, (WPARAM)AfxGetSafeHwnd(pWndCtrl), 1); }
void CDialog::SetDefID(UINT nID) { ::SendMessage(m_hWnd, DM_SETDEFID, nID, 0); }
DWORD CDialog::GetDefID() const { return (DWORD)::SendMessage(m_hWnd, DM_GETDEFID, 0, 0); }

// The dialog manager of the window manager builds the window; the creation
// hook attaches this object before the first message.
namespace {
HWND CreateDialogWindow(CDialog* pDlg, LPCTSTR lpszTemplateName, LPCVOID lpTemplate, HWND hParent) {
  ::InitCommonControls();  // templates may hold any control
  AfxHookWindowCreate(pDlg);
  HWND h = lpTemplate ? ::CreateDialogIndirectParam(AfxGetResourceHandle() ? AfxGetResourceHandle()
                                                                            : AfxGetInstanceHandle(),
                                                    (LPCDLGTEMPLATE)lpTemplate, hParent, AfxDlgProc, 0)
                      : ::CreateDialogParam(AfxGetResourceHandle() ? AfxGetResourceHandle() : AfxGetInstanceHandle(),
                                            lpszTemplateName, hParent, AfxDlgProc, 0);
  if (!AfxUnhookWindowCreate()) pDlg->PostNcDestroy();
  return h;
}
}  // namespace

BOOL CDialog::Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd) {
  m_lpszTemplateName = lpszTemplateName;
  m_pParentWnd = pParentWnd;
  m_bModal = FALSE;
  return CreateDialogWindow(this, lpszTemplateName, nullptr, pParentWnd ? pParentWnd->m_hWnd : nullptr) != nullptr;
}

BOOL CDialog::CreateIndirect(LPCVOID lpDialogTemplate, CWnd* pParentWnd) {
  m_pParentWnd = pParentWnd;
  m_bModal = FALSE;
  return CreateDialogWindow(this, nullptr, lpDialogTemplate, pParentWnd ? pParentWnd->m_hWnd : nullptr) != nullptr;
}

// Runs its own loop so that PreTranslateMessage (and with it the dialog's)
// sees every message, as the class library's modal dialogs do.
INT_PTR CDialog::DoModal() {
  CWnd* pMain = AfxGetMainWnd();
  HWND hParent = m_pParentWnd ? m_pParentWnd->m_hWnd : (pMain ? pMain->m_hWnd : nullptr);
  if (hParent) {
    CWnd* top = CWnd::FromHandle(hParent)->GetTopLevelParent();
    hParent = top ? top->m_hWnd : hParent;
  }
  BOOL parentEnabled = hParent && ::IsWindowEnabled(hParent);
  if (parentEnabled) ::EnableWindow(hParent, FALSE);
  m_bModal = TRUE;
  m_nModalResult = -1;
  HWND h = CreateDialogWindow(this, m_lpszTemplateName, m_lpDialogTemplate, hParent);
  if (h) {
    ::ShowWindow(h, SW_SHOWNORMAL);
    MSG msg;
    CWinThread* pThread = AfxGetThread();
    while (m_bModal && ::IsWindow(h)) {
      // Idle: the dialog may update its controls before the loop sleeps.
      if (!::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) ::SendMessage(h, WM_KICKIDLE, MSGF_DIALOGBOX, 0);
      if (!m_bModal || !::IsWindow(h)) break;
      if (!::GetMessage(&msg, nullptr, 0, 0)) {
        ::PostQuitMessage((int)msg.wParam);  // keep the quit for the outer loop
        break;
      }
      if (!(pThread ? pThread->PreTranslateMessage(&msg) : PreTranslateMessage(&msg))) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
      }
    }
  }
  if (parentEnabled) ::EnableWindow(hParent, TRUE);
  if (hParent && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(hParent);
  if (m_hWnd) DestroyWindow();
  m_bModal = FALSE;
  return m_nModalResult;
}

void CDialog::EndDialog(int nResult) {
  m_nModalResult = nResult;
  if (m_bModal) {
    m_bModal = FALSE;
    ::PostMessage(m_hWnd, WM_NULL, 0, 0);  // wakes the modal loop, wherever EndDialog came from
  }
  ::EndDialog(m_hWnd, nResult);
}

void CDialog::MapDialogRect(LPRECT lpRect) const { ::MapDialogRect(m_hWnd, lpRect); }
