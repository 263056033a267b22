// velmora-controls: opens the controls demo dialog on the screen (SDL2 when a
// graphical session exists) so that a person can click and type through
// every standard control. Started by hand; not installed.
//   velmora-controls                 the dialog, modal, until OK or Cancel
//   velmora-controls --shot out.png  the dialog drawn once, saved as a PNG, then exit
#include <cstdio>
#include <cstring>

#include "controls_demo.h"
#include "platform_test.h"

int main(int argc, char** argv) {
  const char* shot = nullptr;
  for (int i = 1; i < argc; ++i)
    if (!strcmp(argv[i], "--shot") && i + 1 < argc) shot = argv[++i];
  if (shot) {
    HWND dlg = CreateDialogIndirectParam(nullptr, velcontrols::DemoTemplate(), nullptr, velcontrols::DemoProc, 0);
    if (!dlg) return 1;
    ShowWindow(dlg, SW_SHOW);
    PlatformTest_RunUntilIdle();
    BOOL ok = PlatformTest_SaveWindowPng(dlg, shot);
    DestroyWindow(dlg);
    printf("%s %s (%s)\n", ok ? "saved" : "could not save", shot, PlatformTest_DisplayName().c_str());
    return ok ? 0 : 1;
  }
  INT_PTR r = DialogBoxIndirectParam(nullptr, velcontrols::DemoTemplate(), nullptr, velcontrols::DemoProc, 1);
  printf("dialog ended with %d\n", (int)r);
  return 0;
}
