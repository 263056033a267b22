// A program whose screen cannot close its window by the time the program
// ends (its thread held as it begins to, as on a display that answers
// slowly): the end's stop of the screen gives up and leaves the thread.
// What the libraries do at the process's end (Xlib frees its lock then) must
// not run while that thread still closes its window. Prints what it saw.
// With an argument, the thread is held that many milliseconds only.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display.h"
#include "platform_test.h"
#include "windows.h"

namespace {

std::atomic<bool> g_closing{false};
HANDLE g_never;

// Registered before the screen starts, so it runs after the screen's stop at
// the end, as the libraries' own teardown does.
void Teardown() {
  if (g_closing.load()) printf("the libraries' teardown ran while the screen's thread closed its window\n");
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  static DWORD hold = argc > 1 ? DWORD(std::strtoul(argv[1], nullptr, 10)) : 120000;
  setenv("VELMORA_DISPLAY", "sdl", 1);
  g_never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atexit(Teardown);
  std::string err;
  if (!PlatformTest_UseSdlDisplay(&err)) {
    printf("no screen: %s\n", err.c_str());
    return 3;
  }
  veldisplay::SetScreenEndHookForTest([] {
    g_closing = true;
    WaitForSingleObject(g_never, hold);
    g_closing = false;
  });
  printf("the screen is up\n");
  fflush(stdout);
  return 0;
}
