#include "dMessageBox.h"

#include "SkinHost.h"
#include "afxcoll.h"

IMPLEMENT_DYNAMIC(CdMessageBox, CWnd)

BEGIN_MESSAGE_MAP(CdMessageBox, CWnd)
END_MESSAGE_MAP()

namespace {

// What the box being prepared or shown needs; one per module.
struct BoxState {
  CWnd* owner = NULL;
  CString text, caption;
  UINT type = MB_OK;
  HICON icon = NULL;
  CStringArray buttonTexts;  // indexed by button id, 8 entries once set
  HHOOK hook = NULL;
  const CdMessageBox* hookOwner = NULL;  // the object whose hook is installed
  WNDPROC previousProc = NULL;           // of the subclassed box, NULL before
};

BoxState& State() {
  static BoxState state;
  return state;
}

const int kIconControl = 20;

void RemoveHook() {
  BoxState& s = State();
  if (s.hook) ::UnhookWindowsHookEx(s.hook);
  s.hook = NULL;
  s.hookOwner = NULL;
}

void SetMessageBoxIcon(HWND box) {
  if (HWND icon = ::GetDlgItem(box, kIconControl)) ::SendMessage(icon, STM_SETICON, (WPARAM)State().icon, 0);
}

void SetMessageBoxButtonTexts(HWND box) {
  BoxState& s = State();
  if ((s.type & 0x0F) != MB_OK) {
    for (int id = IDOK; id <= IDNO; ++id)
      if (!s.buttonTexts[id].IsEmpty()) ::SetDlgItemText(box, id, s.buttonTexts[id]);
  } else if (!s.buttonTexts[IDOK].IsEmpty()) {
    // An OK-only box has one button: id IDOK, or IDCANCEL on systems that give it that id.
    ::SetDlgItemText(box, ::GetDlgItem(box, IDOK) ? IDOK : IDCANCEL, s.buttonTexts[IDOK]);
  }
}

LRESULT CALLBACK CdMessageBoxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  BoxState& s = State();
  LRESULT result = ::CallWindowProc(s.previousProc, hWnd, message, wParam, lParam);
  if (message == WM_INITDIALOG) {
    if (s.icon) SetMessageBoxIcon(hWnd);
    if (s.buttonTexts.GetSize() > 0) SetMessageBoxButtonTexts(hWnd);
  } else if (message == WM_NCDESTROY) {
    RemoveHook();
  }
  return result;
}

LRESULT CALLBACK CdMessageBoxHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
  BoxState& s = State();
  const CWPSTRUCT* cwp = (const CWPSTRUCT*)lParam;
  // Only the first dialog initialised after the constructor is the box; a
  // dialog another window opens while the box is up stays as it is.
  if (nCode == HC_ACTION && cwp->message == WM_INITDIALOG && !s.previousProc)
    s.previousProc = (WNDPROC)::SetWindowLongPtr(cwp->hwnd, GWLP_WNDPROC, (LONG_PTR)CdMessageBoxWndProc);
  return ::CallNextHookEx(s.hook, nCode, wParam, lParam);
}

}  // namespace

CdMessageBox::CdMessageBox(CWnd* pParent, CString strText, CString strCaption, UINT nType) {
  BoxState& s = State();
  s.owner = pParent;
  s.text = strText;
  s.caption = strCaption;
  s.type = nType;
  // Each box starts without replacements: an icon or texts of an earlier box
  // (whose icon may be gone by now) are not carried over.
  s.icon = NULL;
  s.buttonTexts.RemoveAll();
  // An earlier object that never showed its box leaves its hook: this box's replaces it.
  RemoveHook();
  s.previousProc = NULL;
  s.hook = ::SetWindowsHookEx(WH_CALLWNDPROC, CdMessageBoxHookProc, NULL, ::GetCurrentThreadId());
  s.hookOwner = this;
}

CdMessageBox::~CdMessageBox() {
  if (State().hookOwner == this) RemoveHook();
}

void CdMessageBox::SetButtonText(UINT nID, CString strText) {
  if (nID < IDOK || nID > IDNO) return;
  BoxState& s = State();
  if (s.buttonTexts.GetSize() == 0) s.buttonTexts.SetSize(8);
  s.buttonTexts[nID] = strText;
}

void CdMessageBox::SetLanguageButtonTexts() {
  SetButtonText(IDOK, SkinText("CTRLS_POPOK"));
  SetButtonText(IDCANCEL, SkinText("CTRLS_POPCANCEL"));
  SetButtonText(IDYES, SkinText("CTRLS_POPYES"));
  SetButtonText(IDNO, SkinText("CTRLS_POPNO"));
}

void CdMessageBox::SetIcon(HICON hIcon) { State().icon = hIcon; }

int CdMessageBox::DoModal() {
  const BoxState& s = State();
  SkinBoxShown(s.caption, s.text);
  return ::MessageBoxA(s.owner ? s.owner->m_hWnd : NULL, s.text, s.caption, s.type);
}
