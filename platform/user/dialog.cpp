// Dialogs: creation from templates (dialog units from the template font),
// the modal loop, EndDialog, DefDlgProc and the dialog manager
// (IsDialogMessage, tab and group order, default button, mnemonics) with the
// GetDlgItem* helpers.
//
// Tab and group order is creation order, walked into WS_EX_CONTROLPARENT
// children. The default button follows focus as on Windows: a focused push
// button is the default; elsewhere the DM_SETDEFID (or first
// BS_DEFPUSHBUTTON) one is.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

#include "controls_internal.h"
#include "user_internal.h"

namespace veluser {

namespace {

struct DlgInfo {
  HFONT font = nullptr;
  bool own_font = false;
  int xbase = 0, ybase = 0;
  int defid = 0;
  HWND focus = nullptr;
  bool modal = false, ended = false;
  INT_PTR result = 0;
  HWND disabled_owner = nullptr;
  // Each control made from the template, with its rectangle there (dialog units).
  std::vector<std::pair<HWND, RECT>> items;
};

std::map<HWND, DlgInfo>& Infos() {
  static std::map<HWND, DlgInfo> m;
  return m;
}

DlgInfo* Info(HWND dlg) {
  auto& m = Infos();
  auto it = m.find(dlg);
  return it == m.end() ? nullptr : &it->second;
}

void BaseUnitsOf(HFONT font, int* cx, int* cy) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font ? (HGDIOBJ)font : GetStockObject(SYSTEM_FONT));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SIZE sz{};
  static const char kAlpha[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  GetTextExtentPoint32(dc, kAlpha, 52, &sz);
  SelectObject(dc, old);
  DeleteDC(dc);
  *cx = (sz.cx / 26 + 1) / 2;
  *cy = tm.tmHeight;
  if (*cx <= 0) *cx = 1;
  if (*cy <= 0) *cy = 1;
}

UINT DlgCode(HWND h, const MSG* m = nullptr) {
  return h ? (UINT)SendMessageA(h, WM_GETDLGCODE, m ? m->wParam : 0, (LPARAM)m) : 0;
}

bool IsPushButton(HWND h) { return DlgCode(h) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON); }

DWORD StyleOf(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }

// Controls of a dialog in Z order, entering WS_EX_CONTROLPARENT children.
void Controls(HWND parent, std::vector<HWND>& out) {
  for (HWND c : ChildrenInOrder(parent)) {
    if ((GetWindowLongA(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) && (StyleOf(c) & WS_VISIBLE) &&
        !(StyleOf(c) & WS_DISABLED)) {
      Controls(c, out);
    } else {
      out.push_back(c);
    }
  }
}

bool Usable(HWND h) {
  DWORD s = StyleOf(h);
  return (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

// Gives a control the focus as the dialog manager does: edits get all their text selected.
void DlgSetFocus(HWND ctl) {
  if (DlgCode(ctl) & DLGC_HASSETSEL) SendMessageA(ctl, EM_SETSEL, 0, -1);
  SetFocus(ctl);
}

HWND DefButton(HWND dlg) {
  for (HWND c : ChildrenInOrder(dlg))
    if (DlgCode(c) & DLGC_DEFPUSHBUTTON) return c;
  return nullptr;
}

// Marks which push button looks like the default one after focus moves to `to`.
void UpdateDefaultLook(HWND dlg, HWND to) {
  int defid;
  {
    Guard g(UserLock());
    DlgInfo* info = Info(dlg);
    defid = info ? info->defid : 0;
  }
  HWND want = nullptr;
  if (to && IsPushButton(to)) want = to;
  else if (defid) want = GetDlgItem(dlg, defid);
  HWND cur = DefButton(dlg);
  if (cur == want) return;
  if (cur) SendMessageA(cur, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  if (want && IsPushButton(want)) SendMessageA(want, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

void FocusControl(HWND dlg, HWND ctl) {
  if (!ctl) return;
  UpdateDefaultLook(dlg, ctl);
  DlgSetFocus(ctl);
  Guard g(UserLock());
  if (DlgInfo* i = Info(dlg)) i->focus = ctl;
}

void SaveFocus(HWND dlg) {
  HWND f = GetFocus();
  if (!f || !IsChild(dlg, f)) return;
  Guard g(UserLock());
  if (DlgInfo* i = Info(dlg)) i->focus = f;
}

void RestoreFocus(HWND dlg) {
  HWND f;
  {
    Guard g(UserLock());
    DlgInfo* i = Info(dlg);
    f = i ? i->focus : nullptr;
  }
  if (!f || !IsWindow(f) || !IsChild(dlg, f) || !Usable(f)) f = GetNextDlgTabItem(dlg, nullptr, FALSE);
  if (f) DlgSetFocus(f);
}

HWND MnemonicTarget(HWND dlg, unsigned char ch) {
  auto lower = [](unsigned char c) { return (unsigned char)tolower(c); };
  std::vector<HWND> all;
  Controls(dlg, all);
  HWND focus = GetFocus();
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == focus) start = i + 1;
  for (size_t k = 0; k < all.size(); ++k) {
    HWND c = all[(start + k) % all.size()];
    if (!Usable(c)) continue;
    UINT code = DlgCode(c);
    if (!(code & (DLGC_BUTTON | DLGC_STATIC | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_RADIOBUTTON)))
      continue;
    if ((code & DLGC_STATIC) && (StyleOf(c) & SS_NOPREFIX) && !(code & DLGC_BUTTON)) continue;
    char text[256];
    GetWindowTextA(c, text, sizeof(text));
    for (const char* p = text; *p; ++p) {
      if (*p != '&') continue;
      if (p[1] == '&') {
        ++p;
        continue;
      }
      if (lower((unsigned char)p[1]) == lower(ch)) return c;
      break;
    }
  }
  return nullptr;
}

void Command(HWND dlg, int id, HWND ctl) {
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)ctl);
}

}  // namespace

// The dialog manager's order is the children's Z order at the time of the
// call (creation puts each new child at the bottom, SetWindowPos moves it).
std::vector<HWND> ChildrenInOrder(HWND parent) {
  std::vector<HWND> out;
  Guard g(UserLock());
  Window* p = W(parent);
  if (!p) return out;
  out.reserve(p->children.size());
  for (Window* c : p->children)
    if (!c->destroying) out.push_back(c->handle);
  return out;
}

// Creates a dialog from a parsed template. NULL when a control cannot be made.
HWND CreateDialogFromDesc(HINSTANCE inst, const DialogDesc& d, HWND owner, DLGPROC proc, LPARAM param) {
  HFONT font = nullptr;
  if (d.style & DS_SETFONT) {
    // A template's point size is bounded: a 65,535-point face would only
    // cost glyphs of gigabytes. 144 points is two inches, far beyond any dialog.
    const int kMaxPoints = 144;
    int h = -MulDiv(std::min<int>(d.points ? d.points : 8, kMaxPoints), 96, 72);
    font = CreateFont(h, 0, 0, 0, d.weight ? d.weight : FW_NORMAL, d.italic, 0, 0, d.charset, 0, 0, 0, 0,
                      d.face.c_str());
  }
  int xb, yb;
  BaseUnitsOf(font, &xb, &yb);
  DWORD style = d.style, ex = d.exstyle;
  if (style & DS_MODALFRAME) ex |= WS_EX_DLGMODALFRAME;
  if (style & DS_CONTROL) {
    style &= ~(WS_CAPTION | WS_SYSMENU);
    ex |= WS_EX_CONTROLPARENT;
  }
  RECT rc{0, 0, MulDiv(d.cx, xb, 4), MulDiv(d.cy, yb, 8)};
  AdjustWindowRectEx(&rc, style, FALSE, ex);
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  int x = rc.left + MulDiv(d.x, xb, 4), y = rc.top + MulDiv(d.y, yb, 8);
  if (!(style & WS_CHILD)) {
    if (style & DS_CENTER) {
      MONITORINFO mi{sizeof(mi)};
      HMONITOR mon = owner ? MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)
                           : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
      GetMonitorInfoA(mon, &mi);
      x = mi.rcWork.left + (mi.rcWork.right - mi.rcWork.left - w) / 2;
      y = mi.rcWork.top + (mi.rcWork.bottom - mi.rcWork.top - h) / 2;
    } else if (owner && !(style & DS_ABSALIGN)) {
      POINT o{0, 0};
      ClientToScreen(owner, &o);
      x += o.x, y += o.y;
    }
  }
  LPCSTR cls = d.class_ordinal ? MAKEINTRESOURCE(d.class_ordinal) : !d.cls.empty() ? d.cls.c_str() : WC_DIALOG;
  HWND dlg = CreateWindowExA(ex, cls, d.title.c_str(), style & ~WS_VISIBLE, x, y, w, h, owner, nullptr, inst,
                             (LPVOID)param);
  if (!dlg) {
    if (font) DeleteObject(font);
    return nullptr;
  }
  {
    Guard g(UserLock());
    DlgInfo& info = Infos()[dlg];
    info.font = font;
    info.own_font = font != nullptr;
    info.xbase = xb, info.ybase = yb;
  }
  SetWindowLongPtrA(dlg, DWLP_DLGPROC, (LONG_PTR)proc);
  if (font) SendMessageA(dlg, WM_SETFONT, (WPARAM)font, 0);
  for (const DialogItem& it : d.items) {
    LPCSTR text = it.text_ordinal ? MAKEINTRESOURCE(it.text_ordinal) : it.text.c_str();
    HWND c = CreateWindowExA(it.exstyle | WS_EX_NOPARENTNOTIFY, it.cls.c_str(), text, it.style | WS_CHILD,
                             MulDiv(it.x, xb, 4), MulDiv(it.y, yb, 8), MulDiv(it.cx, xb, 4), MulDiv(it.cy, yb, 8),
                             dlg, (HMENU)(UINT_PTR)it.id, inst, it.data.empty() ? nullptr : (LPVOID)it.data.data());
    if (!c) {
      if (d.style & DS_NOFAILCREATE) continue;
      DWORD err = GetLastError();
      DestroyWindow(dlg);
      SetLastError(err ? err : ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (font) SendMessageA(c, WM_SETFONT, (WPARAM)font, FALSE);
    bool def = DlgCode(c) & DLGC_DEFPUSHBUTTON;
    Guard g(UserLock());
    DlgInfo* info = Info(dlg);
    if (info && !info->defid && def) info->defid = (int)it.id;
    if (info) info->items.push_back({c, RECT{it.x, it.y, it.x + it.cx, it.y + it.cy}});
  }
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  {
    Guard g(UserLock());
    if (DlgInfo* info = Info(dlg)) info->focus = first;
  }
  if (SendMessageA(dlg, WM_INITDIALOG, (WPARAM)first, param) && IsWindow(dlg) &&
      (!(d.style & DS_CONTROL) || (d.style & WS_VISIBLE))) {
    HWND f = GetNextDlgTabItem(dlg, nullptr, FALSE);
    if (!f) f = GetNextDlgGroupItem(dlg, nullptr, FALSE);
    if (f) FocusControl(dlg, f);
  } else if (IsWindow(dlg)) {
    // The dialog procedure set the focus itself (or none).
    SaveFocus(dlg);
  }
  if (!IsWindow(dlg)) return nullptr;
  if (d.style & WS_VISIBLE) ShowWindow(dlg, SW_SHOWNORMAL);
  return dlg;
}

}  // namespace veluser

using namespace veluser;

int WINAPI MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  long long v = (long long)number * numerator;
  // Rounds half away from zero, as Windows does.
  bool neg = (v < 0) != (denominator < 0);
  long long a = std::llabs(v), b = std::llabs((long long)denominator);
  long long q = (a + b / 2) / b;
  long long r = neg ? -q : q;
  if (r > INT_MAX || r < INT_MIN) return -1;
  return (int)r;
}

// ---- creation ---------------------------------------------------------------------------------------------

static HWND CreateFromBytes(HINSTANCE inst, const void* tmpl, size_t size, HWND parent, DLGPROC proc,
                            LPARAM param) {
  DialogDesc d;
  if (!ParseDialogTemplate(tmpl, size, &d)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateDialogFromDesc(inst, d, parent, proc, param);
}

// Templates given by address carry no size; they are trusted as Windows trusts them.
static constexpr size_t kUnsizedTemplate = 1u << 20;

HWND WINAPI CreateDialogIndirectParamA(HINSTANCE inst, LPCDLGTEMPLATE tmpl, HWND parent, DLGPROC proc,
                                       LPARAM init) {
  if (parent && !IsWindow(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return CreateFromBytes(inst, tmpl, kUnsizedTemplate, parent, proc, init);
}

HWND WINAPI CreateDialogParamA(HINSTANCE inst, LPCSTR name, HWND parent, DLGPROC proc, LPARAM init) {
  const RESOURCE_ENTRY* e = FindResourceEntry(inst, name, RT_DIALOG);
  if (!e) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  if (parent && !IsWindow(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return CreateFromBytes(inst, e->data, e->size, parent, proc, init);
}

static INT_PTR RunModal(HWND dlg, HWND owner) {
  DlgInfo* info;
  {
    Guard g(UserLock());
    info = Info(dlg);
    if (!info) return -1;
    info->modal = true;
  }
  if (owner && IsWindowEnabled(owner)) {
    EnableWindow(owner, FALSE);
    Guard g(UserLock());
    if (DlgInfo* i = Info(dlg)) i->disabled_owner = owner;
  }
  bool noidle = StyleOf(dlg) & DS_NOIDLEMSG;
  for (;;) {
    {
      Guard g(UserLock());
      DlgInfo* i = Info(dlg);
      if (!i || i->ended) break;
    }
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
      // Idle: a dialog made hidden shows now, and the owner hears of the idle loop.
      if (!(StyleOf(dlg) & WS_VISIBLE)) {
        ShowWindow(dlg, SW_SHOWNORMAL);
        continue;
      }
      if (owner && !noidle) SendMessageA(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, (LPARAM)dlg);
      Guard g(UserLock());
      DlgInfo* i = Info(dlg);
      if (!i || i->ended) break;
    }
    if (!GetMessageA(&m, nullptr, 0, 0)) {
      PostQuitMessage((int)m.wParam);
      break;
    }
    if (!IsDialogMessageA(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  INT_PTR result = 0;
  HWND reenable = nullptr;
  {
    Guard g(UserLock());
    if (DlgInfo* i = Info(dlg)) {
      result = i->result;
      reenable = i->disabled_owner;
      i->disabled_owner = nullptr;
    }
  }
  if (reenable) EnableWindow(reenable, TRUE);
  DestroyWindow(dlg);
  return result;
}

INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE inst, LPCDLGTEMPLATE tmpl, HWND parent, DLGPROC proc,
                                       LPARAM init) {
  if (parent && !IsWindow(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
  HWND dlg = CreateFromBytes(inst, tmpl, kUnsizedTemplate, owner, proc, init);
  if (!dlg) return -1;
  return RunModal(dlg, owner);
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE inst, LPCSTR name, HWND parent, DLGPROC proc, LPARAM init) {
  const RESOURCE_ENTRY* e = FindResourceEntry(inst, name, RT_DIALOG);
  if (!e) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  if (parent && !IsWindow(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
  HWND dlg = CreateFromBytes(inst, e->data, e->size, owner, proc, init);
  if (!dlg) return -1;
  return RunModal(dlg, owner);
}

BOOL WINAPI EndDialog(HWND dlg, INT_PTR result) {
  HWND owner = nullptr;
  {
    Guard g(UserLock());
    DlgInfo* i = Info(dlg);
    if (!i) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    i->ended = true;
    i->result = result;
    owner = i->disabled_owner;
    i->disabled_owner = nullptr;
  }
  // The owner is enabled before the dialog hides, so that it takes the activation.
  if (owner) EnableWindow(owner, TRUE);
  SetWindowPos(dlg, nullptr, 0, 0, 0, 0,
               SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (GetActiveWindow() == dlg && owner) SetActiveWindow(owner);
  PostMessageA(dlg, WM_NULL, 0, 0);
  return TRUE;
}

// ---- units ------------------------------------------------------------------------------------------------

LONG WINAPI GetDialogBaseUnits() {
  static LONG units = [] {
    int cx, cy;
    BaseUnitsOf(nullptr, &cx, &cy);
    return (LONG)MAKELONG(cx, cy);
  }();
  return units;
}

bool veluser::TemplateRectOf(HWND control, RECT* rc) {
  HWND dlg = GetParent(control);
  RECT units;
  int xb, yb;
  {
    Guard g(UserLock());
    DlgInfo* i = Info(dlg);
    if (!i) return false;
    auto it = std::find_if(i->items.begin(), i->items.end(), [&](const auto& e) { return e.first == control; });
    if (it == i->items.end()) return false;
    units = it->second;
    xb = i->xbase, yb = i->ybase;
  }
  // It was made from the position and the size; one moved or sized since is its own.
  RECT made{MulDiv(units.left, xb, 4), MulDiv(units.top, yb, 8), 0, 0};
  made.right = made.left + MulDiv(units.right - units.left, xb, 4);
  made.bottom = made.top + MulDiv(units.bottom - units.top, yb, 8);
  RECT now;
  GetWindowRect(control, &now);
  MapWindowPoints(nullptr, dlg, (POINT*)&now, 2);
  if (!EqualRect(&now, &made)) return false;
  *rc = units;
  return MapDialogRect(dlg, rc);
}

BOOL WINAPI MapDialogRect(HWND dlg, LPRECT rc) {
  if (!rc) return FALSE;
  int xb, yb;
  {
    Guard g(UserLock());
    DlgInfo* i = Info(dlg);
    if (!i) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    xb = i->xbase, yb = i->ybase;
  }
  rc->left = MulDiv(rc->left, xb, 4);
  rc->right = MulDiv(rc->right, xb, 4);
  rc->top = MulDiv(rc->top, yb, 8);
  rc->bottom = MulDiv(rc->bottom, yb, 8);
  return TRUE;
}

// ---- DefDlgProc -------------------------------------------------------------------------------------------

static LRESULT DefDlgDefault(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND: {
      HBRUSH br = (HBRUSH)SendMessageA(dlg, WM_CTLCOLORDLG, wp, (LPARAM)dlg);
      if (!br) br = (HBRUSH)DefWindowProcA(dlg, WM_CTLCOLORDLG, wp, (LPARAM)dlg);
      RECT rc;
      GetClientRect(dlg, &rc);
      FillRect((HDC)wp, &rc, br);
      return 1;
    }
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE) RestoreFocus(dlg);
      else SaveFocus(dlg);
      return 0;
    case WM_SETFOCUS: RestoreFocus(dlg); return 0;
    case WM_SHOWWINDOW:
      if (!wp) SaveFocus(dlg);
      return DefWindowProcA(dlg, msg, wp, lp);
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(dlg, IDCANCEL);
      if (!cancel || IsWindowEnabled(cancel))
        PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)cancel);
      return 0;
    }
    case WM_GETFONT: {
      Guard g(UserLock());
      DlgInfo* i = Info(dlg);
      return i ? (LRESULT)i->font : 0;
    }
    case WM_SETFONT: {
      Guard g(UserLock());
      DlgInfo& i = Infos()[dlg];
      if (i.font != (HFONT)wp && i.own_font && i.font) {
        DeleteObject(i.font);
        i.own_font = false;
      }
      i.font = (HFONT)wp;
      return 0;
    }
    case DM_GETDEFID: {
      int id;
      {
        Guard g(UserLock());
        DlgInfo* i = Info(dlg);
        id = i ? i->defid : 0;
      }
      if (id) return MAKELRESULT(id, DC_HASDEFID);
      if (HWND b = DefButton(dlg)) return MAKELRESULT(GetDlgCtrlID(b), DC_HASDEFID);
      return 0;
    }
    case DM_SETDEFID: {
      {
        Guard g(UserLock());
        Infos()[dlg].defid = (int)wp;
      }
      HWND f = GetFocus();
      UpdateDefaultLook(dlg, f && IsChild(dlg, f) ? f : nullptr);
      return TRUE;
    }
    case DM_REPOSITION: return 0;
    case WM_NEXTDLGCTL: {
      HWND to;
      if (LOWORD(lp)) to = (HWND)wp;
      else {
        HWND f = GetFocus();
        if (f && !IsChild(dlg, f)) f = nullptr;
        to = GetNextDlgTabItem(dlg, f, wp != 0);
      }
      if (to && IsChild(dlg, to)) FocusControl(dlg, to);
      return 0;
    }
    case WM_NCDESTROY: {
      HFONT del = nullptr;
      {
        Guard g(UserLock());
        auto it = Infos().find(dlg);
        if (it != Infos().end()) {
          if (it->second.own_font) del = it->second.font;
          Infos().erase(it);
        }
      }
      if (del) DeleteObject(del);
      return DefWindowProcA(dlg, msg, wp, lp);
    }
  }
  return DefWindowProcA(dlg, msg, wp, lp);
}

LRESULT WINAPI DefDlgProcA(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  // The result is cleared and the dialog procedure read under one lock, as
  // SetWindowLongPtr and GetWindowLongPtr would on the window's extra bytes.
  DLGPROC proc = nullptr;
  {
    Guard g(UserLock());
    Window* w = W(dlg);
    if (w && !w->ncdestroyed) {
      WriteExtraLocked(w, DWLP_MSGRESULT, 0);
      LONG_PTR p = 0;
      if (ReadExtraLocked(w, DWLP_DLGPROC, &p)) proc = (DLGPROC)p;
    }
  }
  INT_PTR r = proc ? proc(dlg, msg, wp, lp) : 0;
  if (r || !IsWindow(dlg)) {
    switch (msg) {
      case WM_COMPAREITEM:
      case WM_VKEYTOITEM:
      case WM_CHARTOITEM:
      case WM_QUERYDRAGICON:
      case WM_INITDIALOG:
      case WM_CTLCOLORMSGBOX:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORBTN:
      case WM_CTLCOLORDLG:
      case WM_CTLCOLORSCROLLBAR:
      case WM_CTLCOLORSTATIC: return r;
    }
    return IsWindow(dlg) ? GetWindowLongPtrA(dlg, DWLP_MSGRESULT) : 0;
  }
  return DefDlgDefault(dlg, msg, wp, lp);
}

// ---- the dialog manager -------------------------------------------------------------------------------------

HWND WINAPI GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
  if (!IsWindow(dlg)) return nullptr;
  std::vector<HWND> all;
  Controls(dlg, all);
  if (all.empty()) return nullptr;
  int n = (int)all.size();
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (all[i] == ctl) at = i;
  if (at < 0) at = previous ? 0 : n - 1;  // so that the first step lands on the first (or last) item
  for (int k = 1; k <= n; ++k) {
    int i = ((at + (previous ? -k : k)) % n + n) % n;
    HWND c = all[i];
    if ((StyleOf(c) & WS_TABSTOP) && Usable(c)) return c;
  }
  return ctl;
}

HWND WINAPI GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
  if (!IsWindow(dlg)) return nullptr;
  std::vector<HWND> all;
  Controls(dlg, all);
  if (all.empty()) return nullptr;
  int n = (int)all.size();
  int at = 0;
  for (int i = 0; i < n; ++i)
    if (all[i] == ctl) at = i;
  // The group: from the nearest WS_GROUP item at or before ctl to the next WS_GROUP item.
  int first = at;
  while (first > 0 && !(StyleOf(all[first]) & WS_GROUP)) --first;
  int last = at + 1;
  while (last < n && !(StyleOf(all[last]) & WS_GROUP)) ++last;
  int size = last - first;
  for (int k = 1; k <= size; ++k) {
    int i = first + (((at - first) + (previous ? -k : k)) % size + size) % size;
    if (Usable(all[i])) return all[i];
  }
  return ctl ? ctl : all[first];
}

BOOL WINAPI IsDialogMessageA(HWND dlg, LPMSG msg) {
  if (!msg || !dlg || !IsWindow(dlg)) return FALSE;
  if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return FALSE;
  if (CallMsgFilterA(msg, MSGF_DIALOGBOX)) return TRUE;
  UINT code = 0;
  if (msg->message == WM_KEYDOWN || msg->message == WM_CHAR || msg->message == WM_SYSCHAR) {
    code = DlgCode(msg->hwnd, msg);
    if (code & DLGC_WANTMESSAGE) {
      // The control takes the key, even those the dialog would use.
      TranslateMessage(msg);
      DispatchMessageA(msg);
      return TRUE;
    }
  }
  switch (msg->message) {
    case WM_KEYDOWN:
      switch (msg->wParam) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          SendMessageA(dlg, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0, 0);
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          bool prev = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
          HWND next = GetNextDlgGroupItem(dlg, msg->hwnd, prev);
          if (next && next != msg->hwnd) {
            FocusControl(dlg, next);
            UINT nc = DlgCode(next);
            if ((nc & DLGC_RADIOBUTTON) && (StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
              SendMessageA(next, BM_CLICK, 0, 0);
          }
          return TRUE;
        }
        case VK_ESCAPE:
        case VK_CANCEL:
          Command(dlg, IDCANCEL, GetDlgItem(dlg, IDCANCEL));
          return TRUE;
        case VK_RETURN: {
          if (code & DLGC_WANTALLKEYS) break;
          HWND f = GetFocus();
          if (f && IsChild(dlg, f) && (DlgCode(f) & DLGC_DEFPUSHBUTTON) && Usable(f)) {
            Command(dlg, GetDlgCtrlID(f), f);
            return TRUE;
          }
          DWORD def = (DWORD)SendMessageA(dlg, DM_GETDEFID, 0, 0);
          if (HIWORD(def) == DC_HASDEFID) {
            HWND b = GetDlgItem(dlg, LOWORD(def));
            if (b && !IsWindowEnabled(b)) return TRUE;
            Command(dlg, LOWORD(def), b);
          } else {
            Command(dlg, IDOK, GetDlgItem(dlg, IDOK));
          }
          return TRUE;
        }
      }
      break;
    case WM_CHAR:
      if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) break;
      if (msg->wParam == '\t' && (code & DLGC_WANTTAB)) break;
      [[fallthrough]];
    case WM_SYSCHAR: {
      if (msg->wParam < 0x20 && msg->message == WM_CHAR) return TRUE;
      HWND c = MnemonicTarget(dlg, (unsigned char)msg->wParam);
      if (!c) {
        if (msg->message == WM_SYSCHAR) break;
        return TRUE;
      }
      UINT cc = DlgCode(c);
      if ((cc & DLGC_STATIC) && !(cc & DLGC_BUTTON)) {
        // A label gives the focus to the next control that can take it.
        HWND next = GetNextDlgTabItem(dlg, c, FALSE);
        if (next) FocusControl(dlg, next);
      } else if (cc & (DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
        FocusControl(dlg, c);
        SendMessageA(c, BM_CLICK, 0, 0);
      } else {
        FocusControl(dlg, c);
      }
      return TRUE;
    }
  }
  TranslateMessage(msg);
  DispatchMessageA(msg);
  return TRUE;
}

// ---- item helpers -----------------------------------------------------------------------------------------

BOOL WINAPI SetDlgItemTextA(HWND dlg, int id, LPCSTR text) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SetWindowTextA(c, text) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND dlg, int id, LPSTR text, int max) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) {
    if (text && max > 0) text[0] = 0;
    return 0;
  }
  return (UINT)GetWindowTextA(c, text, max);
}

BOOL WINAPI SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
  char buf[16];
  if (isSigned) snprintf(buf, sizeof(buf), "%d", (int)value);
  else snprintf(buf, sizeof(buf), "%u", value);
  return SetDlgItemTextA(dlg, id, buf);
}

UINT WINAPI GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  char buf[64];
  HWND c = GetDlgItem(dlg, id);
  if (!c) return 0;
  GetWindowTextA(c, buf, sizeof(buf));
  const char* p = buf;
  while (*p == ' ' || *p == '\t') ++p;
  bool neg = false;
  if (isSigned && (*p == '-' || *p == '+')) neg = *p++ == '-';
  if (*p < '0' || *p > '9') return 0;
  unsigned long long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (unsigned)(*p++ - '0');
    if (v > 0xFFFFFFFFull) return 0;
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (*p) return 0;
  if (isSigned && (neg ? v > 0x80000000ull : v > 0x7FFFFFFFull)) return 0;
  if (translated) *translated = TRUE;
  return neg ? (UINT)(-(long long)v) : (UINT)v;
}

BOOL WINAPI CheckDlgButton(HWND dlg, int id, UINT check) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return FALSE;
  SendMessageA(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  return c ? (UINT)SendMessageA(c, BM_GETCHECK, 0, 0) : 0;
}

BOOL WINAPI CheckRadioButton(HWND dlg, int first, int last, int check) {
  if (!IsWindow(dlg)) return FALSE;
  for (HWND c : ChildrenInOrder(dlg)) {
    int id = GetDlgCtrlID(c);
    if (id >= first && id <= last) SendMessageA(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

LRESULT WINAPI SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SendMessageA(c, msg, wp, lp) : 0;
}
