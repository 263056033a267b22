// Text from an input method: composed UTF-8 text (SDL2's) is converted to
// the ANSI code page and reaches the focus window as WM_CHAR messages, one
// per byte, as a double-byte code page's lead and trail bytes do.
#include "platform_internal.h"
#include "platform_test.h"
#include "user_internal.h"

namespace veluser {

void InjectText(const char* utf8) {
  if (!utf8) return;
  HWND f = GetFocus();
  if (!f) return;
  Guard g(UserLock());
  Window* w = W(f);
  if (!w) return;
  POINT pt;
  GetCursorPos(&pt);
  std::string text = velmora::Utf8ToAcp(utf8);
  for (const unsigned char* p = (const unsigned char*)text.c_str(); *p; ++p)
    PostInput(w, MSG{f, WM_CHAR, (WPARAM)*p, 1, (DWORD)GetTickCount(), pt}, false);
}

}  // namespace veluser

void PlatformTest_TypeUtf8(const char* text) { veluser::InjectText(text); }
