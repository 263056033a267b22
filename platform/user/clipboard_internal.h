// Text on the clipboard for the controls (edit, rich edit): one call that
// opens, empties, sets CF_TEXT and closes, and one that reads CF_TEXT (made
// from CF_UNICODETEXT when only that is there). Not used outside platform/user.
#pragma once

#include <string>

#include "windows.h"

namespace veluser {

// False when another window has the clipboard open or memory runs out.
bool PutClipboardText(HWND owner, const std::string& text);
// False when there is no text or the clipboard is open elsewhere.
bool GetClipboardText(HWND opener, std::string* text);

}  // namespace veluser
