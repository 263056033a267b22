// MessageBox: a modal dialog made by the dialog manager, so hooks see its
// creation and activation and can relabel its buttons. As on Windows, the
// single button of an MB_OK box has the id IDOK and Escape (IDCANCEL) still
// ends the box with IDOK; the text static has the id 0xFFFF.
#include <algorithm>
#include <cstring>

#include "controls_internal.h"
#include "user_internal.h"

namespace veluser {

namespace {

constexpr int kTextId = 0xFFFF, kIconId = 0x0014;

struct Box {
  UINT type;
  HWND owner;
  std::vector<int> ids;
};

struct Btn {
  int id;
  const char* text;
};

std::vector<Btn> Buttons(UINT type, LANGID lang) {
  std::vector<Btn> b;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: b = {{IDOK, UiTextOf(UiText::kOk, lang)}, {IDCANCEL, UiTextOf(UiText::kCancel, lang)}}; break;
    case MB_ABORTRETRYIGNORE:
      b = {{IDABORT, UiTextOf(UiText::kAbort, lang)},
           {IDRETRY, UiTextOf(UiText::kRetry, lang)},
           {IDIGNORE, UiTextOf(UiText::kIgnore, lang)}};
      break;
    case MB_YESNOCANCEL:
      b = {{IDYES, UiTextOf(UiText::kYes, lang)},
           {IDNO, UiTextOf(UiText::kNo, lang)},
           {IDCANCEL, UiTextOf(UiText::kCancel, lang)}};
      break;
    case MB_YESNO: b = {{IDYES, UiTextOf(UiText::kYes, lang)}, {IDNO, UiTextOf(UiText::kNo, lang)}}; break;
    case MB_RETRYCANCEL:
      b = {{IDRETRY, UiTextOf(UiText::kRetry, lang)}, {IDCANCEL, UiTextOf(UiText::kCancel, lang)}};
      break;
    case MB_CANCELTRYCONTINUE:
      b = {{IDCANCEL, UiTextOf(UiText::kCancel, lang)},
           {IDTRYAGAIN, UiTextOf(UiText::kTryAgain, lang)},
           {IDCONTINUE, UiTextOf(UiText::kContinue, lang)}};
      break;
    default: b = {{IDOK, UiTextOf(UiText::kOk, lang)}}; break;  // MB_OK
  }
  if (type & MB_HELP) b.push_back({IDHELP, UiTextOf(UiText::kHelp, lang)});
  return b;
}

// Lays the box out in pixels once its font is known: icon, text, a row of buttons.
void Layout(HWND dlg, Box* box) {
  HWND text = GetDlgItem(dlg, kTextId), icon = GetDlgItem(dlg, kIconId);
  HDC dc = GetDC(dlg);
  HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageA(dlg, WM_GETFONT, 0, 0));
  std::string s(GetWindowTextLengthA(text) + 1, '\0');
  s.resize(GetWindowTextA(text, s.data(), (int)s.size()));
  RECT work{0, 0, 1024, 768};
  MONITORINFO mi{sizeof(mi)};
  if (GetMonitorInfoA(MonitorFromWindow(box->owner ? box->owner : dlg, MONITOR_DEFAULTTOPRIMARY), &mi))
    work = mi.rcWork;
  RECT tr{0, 0, std::max(100, (int)(work.right - work.left) * 3 / 5), 0};
  DrawText(dc, s.c_str(), -1, &tr, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  int bw = 75, bh = 23, gap = 6, margin = 11;
  int n = 0;
  for (int id : box->ids) {
    HWND b = GetDlgItem(dlg, id);
    char label[64];
    GetWindowTextA(b, label, sizeof(label));
    SIZE sz{};
    GetTextExtentPoint32(dc, label, (int)strlen(label), &sz);
    bw = std::max(bw, (int)sz.cx + 16);
    ++n;
  }
  SelectObject(dc, old);
  ReleaseDC(dlg, dc);
  int iw = icon ? 32 : 0, ih = icon ? 32 : 0;
  int tx = margin + (icon ? iw + 17 : 0);
  int tw = tr.right - tr.left, th = tr.bottom - tr.top;
  int top_h = std::max(th, ih);
  int buttons_w = n * bw + (n - 1) * gap;
  int cw = std::max(tx + tw + margin, buttons_w + 2 * margin);
  int ch = margin + top_h + 18 + bh + margin;
  if (icon) SetWindowPos(icon, nullptr, margin, margin, iw, ih, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(text, nullptr, tx, margin + (top_h - th) / 2, tw, th, SWP_NOZORDER | SWP_NOACTIVATE);
  int x = (cw - buttons_w) / 2, y = margin + top_h + 18;
  for (int id : box->ids) {
    SetWindowPos(GetDlgItem(dlg, id), nullptr, x, y, bw, bh, SWP_NOZORDER | SWP_NOACTIVATE);
    x += bw + gap;
  }
  RECT wr{0, 0, cw, ch};
  AdjustWindowRectEx(&wr, (DWORD)GetWindowLongA(dlg, GWL_STYLE), FALSE, (DWORD)GetWindowLongA(dlg, GWL_EXSTYLE));
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  RECT center = work;
  if (box->owner && IsWindowVisible(box->owner) && !IsIconic(box->owner)) GetWindowRect(box->owner, &center);
  int px = center.left + ((center.right - center.left) - w) / 2, py = center.top + ((center.bottom - center.top) - h) / 2;
  px = std::clamp(px, (int)work.left, std::max((int)work.left, (int)work.right - w));
  py = std::clamp(py, (int)work.top, std::max((int)work.top, (int)work.bottom - h));
  SetWindowPos(dlg, nullptr, px, py, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK BoxProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* box = (Box*)lp;
      SetWindowLongPtrA(dlg, DWLP_USER, (LONG_PTR)box);
      Layout(dlg, box);
      int def = std::min<int>((box->type & MB_DEFMASK) >> 8, (int)box->ids.size() - 1);
      HWND b = GetDlgItem(dlg, box->ids[def]);
      SendMessageA(dlg, DM_SETDEFID, box->ids[def], 0);
      SetFocus(b);
      return FALSE;
    }
    case WM_COMMAND: {
      auto* box = (Box*)GetWindowLongPtrA(dlg, DWLP_USER);
      int id = LOWORD(wp);
      bool ok_only = box && (box->type & MB_TYPEMASK) == MB_OK;
      if (ok_only && id == IDCANCEL) id = IDOK;  // Escape closes an OK-only box as OK
      if (!box || std::find(box->ids.begin(), box->ids.end(), id) == box->ids.end()) return FALSE;
      if (id == IDHELP) {
        if (box->owner) SendMessageA(box->owner, WM_HELP, 0, 0);
        return TRUE;
      }
      EndDialog(dlg, id);
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

}  // namespace veluser

using namespace veluser;

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return MessageBoxExA(owner, text, caption, type, 0);
}

int WINAPI MessageBoxExA(HWND owner, LPCSTR text, LPCSTR caption, UINT type, WORD lang) {
  if (owner && !IsWindow(owner)) owner = nullptr;
  Box box{type, owner, {}};
  std::vector<Btn> buttons = Buttons(type, lang);
  std::vector<DLGITEMDEF> items;
  UINT icon = type & MB_ICONMASK;
  LPCSTR icon_id = icon == MB_ICONHAND ? IDI_HAND : icon == MB_ICONQUESTION ? IDI_QUESTION
                   : icon == MB_ICONEXCLAMATION ? IDI_EXCLAMATION : icon == MB_ICONASTERISK ? IDI_ASTERISK : nullptr;
  if (icon_id) items.push_back(DLGITEMDEF{"Static", icon_id, kIconId, SS_ICON, 0, 7, 7, 21, 20});
  // The caller's code-page text goes into the table as UTF-8, like every DLGDEF string.
  std::string text8 = text ? velmora::AcpToUtf8(text) : "";
  std::string caption8 = caption ? velmora::AcpToUtf8(caption) : UiTextOf(UiText::kError, lang);
  items.push_back(DLGITEMDEF{"Static", text8.c_str(), kTextId,
                             (DWORD)(SS_NOPREFIX | ((type & MB_RIGHT) ? SS_RIGHT : SS_LEFT)), 0, 30, 7, 100, 8});
  int def = std::min<int>((type & MB_DEFMASK) >> 8, (int)buttons.size() - 1);
  for (size_t i = 0; i < buttons.size(); ++i) {
    DWORD bs = WS_TABSTOP | ((int)i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (i == 0 ? WS_GROUP : 0);
    items.push_back(DLGITEMDEF{"Button", buttons[i].text, buttons[i].id, bs, 0, (short)(7 + 55 * i), 30, 50, 14});
    box.ids.push_back(buttons[i].id);
  }
  DLGDEF def_box{};
  def_box.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_NOIDLEMSG;
  def_box.exStyle = (type & MB_TOPMOST) ? WS_EX_TOPMOST : 0;
  def_box.cx = 200, def_box.cy = 60;
  def_box.title = caption8.c_str();
  def_box.fontFace = "MS Sans Serif";
  def_box.pointSize = 8;
  def_box.items = items.data();
  def_box.itemCount = (int)items.size();
  std::vector<BYTE> t(BuildDialogTemplate(&def_box, nullptr, 0));
  BuildDialogTemplate(&def_box, t.data(), (DWORD)t.size());
  HWND dlg_owner = owner;
  INT_PTR r = DialogBoxIndirectParamA(nullptr, (LPCDLGTEMPLATE)t.data(), dlg_owner, BoxProc, (LPARAM)&box);
  return r < 0 ? 0 : (int)r;
}
