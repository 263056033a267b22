// Inside of the dialog manager and the standard controls: what their source
// files share. Not used outside platform/user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "restable.h"
#include "platform_internal.h"
#include "windows.h"

namespace veluser {

// A parsed dialog template; strings are UTF-8.
struct DialogItem {
  std::string cls;  // class name ("Button" for ordinal 0x80, ...)
  std::string text;
  WORD text_ordinal = 0;  // a resource id instead of text (icons, bitmaps of statics)
  DWORD id = 0;
  DWORD style = 0, exstyle = 0, help = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::vector<BYTE> data;  // creation data
};
struct DialogDesc {
  bool ex = false;
  DWORD style = 0, exstyle = 0, help = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::string menu, cls, title;
  WORD menu_ordinal = 0, class_ordinal = 0;
  WORD points = 0, weight = 0;
  BYTE italic = 0, charset = 0;
  std::string face;
  std::vector<DialogItem> items;
};
// Reads DLGTEMPLATE / DLGTEMPLATEEX bytes; false when they are malformed or end early.
bool ParseDialogTemplate(const void* data, size_t size, DialogDesc* out);
// Makes the dialog a parsed template describes; NULL when a control cannot be made.
HWND CreateDialogFromDesc(HINSTANCE inst, const DialogDesc& d, HWND owner, DLGPROC proc, LPARAM param);
// The rectangle a dialog's template gave one of its controls, converted as
// MapDialogRect converts it (each edge on its own), in the dialog's client
// coordinates; false for a control not made from the template or moved or
// sized since. Its window was made from the position and the size, which can
// end a pixel further.
bool TemplateRectOf(HWND control, RECT* rc);

// Resources (resource.cpp).
const RESOURCE_ENTRY* FindResourceEntry(HMODULE module, LPCSTR name, LPCSTR type);
HICON ResourceIcon(HINSTANCE inst, LPCSTR name, bool cursor);

// Text helpers.
std::string Utf16ToAcp(const WORD* s, size_t n);
// A DLGDEF string (UTF-8, like a resource script's source) as UTF-16, with the terminator.
void AppendUtf16(std::vector<BYTE>& out, const char* text);
// Whole characters of the ANSI code page.
size_t TextNext(const std::string& s, size_t i);  // index after the character at i
size_t TextPrev(const std::string& s, size_t i);  // start of the character before i
size_t TextFloor(const std::string& s, size_t i);  // start of the character holding byte i
// Gathers a code-page character typed one WM_CHAR byte at a time: adds byte
// to pending and returns true once pending holds a whole character (a single
// byte at once; a double-byte or UTF-8 character when its last byte comes).
bool GatherTypedChar(std::string& pending, unsigned char byte);
// Copies text into a caller's buffer of max bytes: truncated on a character
// boundary and terminated. Returns the bytes copied (no NUL); 0 for a null or empty buffer.
int CopyOut(const std::string& text, char* out, int max);

// Controls (registered on first use of any class name).
void RegisterControlClasses();
LRESULT Notify(HWND ctl, UINT code);  // WM_COMMAND to the parent
HFONT ControlFont(HWND ctl);          // the font set by WM_SETFONT, or the system font
TEXTMETRICA ControlFontMetrics(HWND ctl);               // metrics of ControlFont(ctl)
HBRUSH ControlColor(HWND ctl, HDC hdc, UINT ctlcolor);  // WM_CTLCOLOR* from the parent
void SetControlFont(HWND ctl, HFONT font);
// Scroll bars drawn in a control's own client area (list boxes, edits).
void DrawScrollBarRect(HDC hdc, const RECT& rc, bool vert, int min, int max, int page, int pos, bool enabled);
int ScrollThumb(const RECT& rc, bool vert, int min, int max, int page, int pos, int* thumbLen);

// Window-class LRESULT procedures.
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboLBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);

// Between a combo box and its list: the list's drop mode (wParam on/off) and its
// notification that the user picked an item in the open list.
constexpr UINT kListDropMode = WM_USER + 0x100;
constexpr UINT kListPicked = 0x7F01;

// Child windows in creation order (tab and group order).
std::vector<HWND> ChildrenInOrder(HWND parent);

// The system's own texts of the standard dialogs and the message box, in the
// thread's user-interface language (English unless Simplified Chinese).
enum class UiText {
  kOk,
  kCancel,
  kYes,
  kNo,
  kAbort,
  kRetry,
  kIgnore,
  kTryAgain,
  kContinue,
  kHelp,
  kError,
  kOpenTitle,
  kSaveTitle,
  kLookIn,
  kFileName,
  kFilesOfType,
  kOpen,
  kSave,
  kAllFiles,
  kAlreadyExists,
  kFileNotFound,
  kColourTitle,
  kBasicColours,
  kRed,
  kGreen,
  kBlue,
  kFontTitle,
  kFontName,
  kFontStyle,
  kFontSize,
  kSample,
  kEffects,
  kStrikeout,
  kUnderline,
  kFontColour,
  kFolderTitle,
  kCount
};
// UTF-8; lang 0 means the calling thread's.
const char* UiTextOf(UiText id, LANGID lang = 0);

}  // namespace veluser
