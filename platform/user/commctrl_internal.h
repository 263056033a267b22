// Shared insides of the common controls, rich edit and menus: per-window
// state, notifications to the parent, bounded text copies and the classic
// drawing helpers. Not used outside platform/user.
#pragma once

#include <string>

#include "commctrl.h"
#include "windows.h"

namespace velctl {

// Per-window state lives behind the first pointer of the window's extra
// bytes; the class reserves them when it is registered.
template <class T>
T* State(HWND h) {
  return reinterpret_cast<T*>(GetWindowLongPtrA(h, 0));
}
template <class T>
void SetState(HWND h, T* s) {
  SetWindowLongPtrA(h, 0, reinterpret_cast<LONG_PTR>(s));
}
// What every control's state has.
struct ControlState {
  HFONT font = nullptr;  // from WM_SETFONT
};

// Handles what every control does alike: creating its state on WM_NCCREATE
// and freeing it on WM_NCDESTROY (both then go on to the procedure),
// WM_SETFONT/WM_GETFONT, WM_ERASEBKGND (painting erases) and WM_PAINT or
// WM_PRINTCLIENT through paint(clip). True when the message is answered.
// `state` is where the caller keeps the window's state: read here once, and
// set on WM_NCCREATE and cleared on WM_NCDESTROY.
template <class T>
bool StandardMessage(HWND h, UINT m, WPARAM wp, LPARAM lp, void (*paint)(HWND, T*, HDC, const RECT&),
                     LRESULT* result, T** state) {
  if (m == WM_NCCREATE) {
    SetState(h, *state = new T);
    return false;
  }
  T* s = *state = State<T>(h);
  if (!s) return false;
  *result = 0;
  switch (m) {
    case WM_NCDESTROY:
      SetState<T>(h, nullptr);
      *state = nullptr;
      delete s;
      return false;
    case WM_SETFONT:
      s->font = (HFONT)wp;
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return true;
    case WM_GETFONT:
      *result = (LRESULT)s->font;
      return true;
    case WM_ERASEBKGND:
      *result = 1;
      return true;
    case WM_PAINT:
    case WM_PRINTCLIENT: {
      PAINTSTRUCT ps{};
      HDC dc;
      if (m == WM_PAINT) {
        dc = BeginPaint(h, &ps);
      } else {
        dc = (HDC)wp;
        GetClientRect(h, &ps.rcPaint);
      }
      paint(h, s, dc, ps.rcPaint);
      if (m == WM_PAINT) EndPaint(h, &ps);
      return true;
    }
  }
  return false;
}

template <class T>
bool StandardMessage(HWND h, UINT m, WPARAM wp, LPARAM lp, void (*paint)(HWND, T*, HDC, const RECT&),
                     LRESULT* result) {
  T* s = nullptr;
  return StandardMessage(h, m, wp, lp, paint, result, &s);
}

// Registers a control class with room for the state pointer.
void RegisterControlClass(LPCSTR name, WNDPROC proc, UINT style, HCURSOR cursor = nullptr);

// Fills the header and sends WM_NOTIFY to the parent (or to `to`).
LRESULT Notify(HWND from, UINT code, NMHDR* hdr, HWND to = nullptr);
// Sends WM_COMMAND with a notification code to the parent.
void Command(HWND from, UINT code);

// Copies UTF-8 text into a caller's buffer of cch bytes: at most cch - 1
// bytes and a terminator, never a split character. Returns bytes copied.
int CopyOut(const std::string& s, LPSTR buf, int cch);
// Text from a caller: NULL and LPSTR_TEXTCALLBACK give "".
std::string TextIn(LPCSTR s);
bool IsCallbackText(LPCSTR s);

// Font a control uses: the one set with WM_SETFONT, else the GUI font.
HFONT ControlFont(HFONT set);

// Metrics and text width in a control's font, measured on its DC.
TEXTMETRICA FontMetrics(HWND h, HFONT font);
int TextWidth(HWND h, HFONT font, const std::string& text);

// Classic look
void Fill(HDC dc, const RECT& r, COLORREF c);
void FillSys(HDC dc, const RECT& r, int sysColor);
void Edge(HDC dc, RECT r, UINT edge, UINT flags);
void Text(HDC dc, const std::string& s, RECT r, UINT flags, COLORREF color);
// One line set at the left (or right) of r and centred in its height, as
// Text gives it with DT_SINGLELINE | DT_VCENTER; drawn straight, without
// DrawText's layout, when there is no '&' prefix to strip.
void TextLine(HDC dc, const std::string& s, RECT r, bool right, COLORREF color);
// The 7 x 7 check-mark glyph, its left edge at x, centred on cy.
void CheckGlyph(HDC dc, int x, int cy, COLORREF color);
// A classic 13 x 13 sunken check box with its mark.
void CheckBox(HDC dc, int x, int y, bool checked);

// Sends WM_DRAWITEM for one item to the parent (ODA_DRAWENTIRE).
void OwnerDraw(HWND h, UINT type, UINT item, UINT state, HDC dc, const RECT& rc, ULONG_PTR data);

// Custom draw: sends one NM_CUSTOMDRAW stage (the record may be a larger
// control-specific one that starts with NMCUSTOMDRAW).
LRESULT CustomDraw(HWND h, NMCUSTOMDRAW* cd, DWORD stage);

// Label editing child (a plain single-line edit of our own); calls done()
// with the text when Enter is pressed or focus leaves, with nullptr on Esc.
HWND BeginLabelEdit(HWND parent, const RECT& r, const std::string& text, HFONT font,
                    void (*done)(HWND parent, const char* text));

// Tooltip hooks used by the other controls (none yet needed).

// Class registration of each control file.
void RegisterListView();
void RegisterHeader();
void RegisterTreeView();
void RegisterTabControl();
void RegisterTrackbar();
void RegisterUpDown();
void RegisterProgress();
void RegisterTooltips();
void RegisterToolbar();
void RegisterRichEdit();

}  // namespace velctl
