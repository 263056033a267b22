// Asks about its window from an exit handler registered before the window
// manager made anything: the handler runs after the window manager's own
// objects made later are gone, as a thread still at work at the end (the
// test port answering a test) asks. Prints what it found.
#include <cstdio>
#include <cstdlib>

#include "platform_test.h"
#include "windows.h"

namespace {

HWND g_window;

void LateLook() {
  int tops = 0;
  EnumWindows(
      [](HWND, LPARAM n) -> BOOL {
        ++*reinterpret_cast<int*>(n);
        return TRUE;
      },
      LPARAM(&tops));
  char cls[32] = "";
  const int named = GetClassNameA(g_window, cls, sizeof cls);
  printf("window %s, class name %d \"%s\", %d top-level windows, desktop %s\n", IsWindow(g_window) ? "kept" : "gone",
         named, cls, tops, GetDesktopWindow() ? "kept" : "gone");
  fflush(stdout);
}

}  // namespace

int main() {
  atexit(LateLook);
  PlatformTest_UseHeadlessDisplay();
  // A class of its own, which keeps nothing beside the window: the window is
  // left to the end on purpose.
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "LateLook";
  if (!RegisterClassA(&wc)) return 2;
  g_window =
      CreateWindowExA(0, "LateLook", "late", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  return g_window ? 0 : 2;
}
