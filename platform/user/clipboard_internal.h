// The clipboard for the controls (edit, rich edit): one call that opens,
// empties, sets formats and closes, and one that reads a format (CF_TEXT is
// made from CF_UNICODETEXT when only that is there). Data is text-like: it
// is stored with a terminating zero and read up to its first zero byte.
// Not used outside platform/user.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "windows.h"

namespace veluser {

// False when another window has the clipboard open or memory runs out.
bool PutClipboard(HWND owner, const std::vector<std::pair<UINT, std::string>>& formats);
inline bool PutClipboardText(HWND owner, const std::string& text) { return PutClipboard(owner, {{CF_TEXT, text}}); }
// False when the format is not there or the clipboard is open elsewhere.
bool GetClipboardBytes(HWND opener, UINT format, std::string* bytes);
inline bool GetClipboardText(HWND opener, std::string* text) { return GetClipboardBytes(opener, CF_TEXT, text); }

}  // namespace veluser
