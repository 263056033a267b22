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

// Classic look
void Fill(HDC dc, const RECT& r, COLORREF c);
void FillSys(HDC dc, const RECT& r, int sysColor);
void Edge(HDC dc, RECT r, UINT edge, UINT flags);
void Text(HDC dc, const std::string& s, RECT r, UINT flags, COLORREF color);
// The 7 x 7 check-mark glyph, its left edge at x, centred on cy.
void CheckGlyph(HDC dc, int x, int cy, COLORREF color);
// A classic 13 x 13 sunken check box with its mark.
void CheckBox(HDC dc, int x, int y, bool checked);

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
