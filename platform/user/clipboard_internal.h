// The clipboard for the controls (edit, rich edit): one call that opens,
// empties, sets formats and closes, and one that reads a format (CF_TEXT is
// made from CF_UNICODETEXT when only that is there). Data is text-like: it
// is stored with a terminating zero and read up to its first zero byte.
// Not used outside platform/user.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "windows.h"

namespace veluser {

// False when another window has the clipboard open or memory runs out.
bool PutClipboard(HWND owner, const std::vector<std::pair<UINT, std::string>>& formats);
inline bool PutClipboardText(HWND owner, const std::string& text) { return PutClipboard(owner, {{CF_TEXT, text}}); }
// A control's paste, for its scope: what it asks of the program holding the
// desktop's clipboard (its looks and its reads, however many) is given one
// patience in all, and that program is asked what it offers once. Scopes
// nest: the outermost counts.
class PasteScope {
 public:
  PasteScope();
  ~PasteScope();
  PasteScope(const PasteScope&) = delete;
  PasteScope& operator=(const PasteScope&) = delete;
};
// False when the format is not there or the clipboard is open elsewhere (a
// paste of its own, or part of the caller's).
bool GetClipboardBytes(HWND opener, UINT format, std::string* bytes);
inline bool GetClipboardText(HWND opener, std::string* text) { return GetClipboardBytes(opener, CF_TEXT, text); }

// ---- the formats of the desktop's clipboard (clipformats.cpp) ----
// The largest picture taken from the desktop or given to it.
constexpr int64_t kMaxPictureSide = 16384, kMaxPicturePixels = int64_t(4096) * 4096;
// Text from and to the desktop: UTF-8 (or ISO 8859-1) with bare line feeds
// there, UTF-16 with CR LF here; desktop text ends at its first zero byte.
std::string DesktopText(const std::u16string& text);
std::u16string TextFromDesktop(const std::string& bytes, bool latin1);
// A packed 32-bit bottom-up DIB of pixels (0x00RRGGBB, rows top to bottom).
std::string Dib32(const uint32_t* pixels, int width, int height);
// The pixels of a packed DIB of any depth the GDI reads (rows top to
// bottom); false when its header or size is wrong or it is too large.
bool DibPixels(const std::string& dib, std::vector<uint32_t>* pixels, int* width, int* height);
// A BMP file or PNG as a 32-bit DIB, and a DIB as either; false when malformed or too large.
bool DibFromBmpFile(const std::string& file, std::string* dib);
bool DibFromPng(const std::string& png, std::string* dib);
std::string BmpFile(const std::string& dib32);
bool PngFromDib(const std::string& dib, std::string* png);

}  // namespace veluser
