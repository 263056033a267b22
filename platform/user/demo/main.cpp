// velmora-controls: opens the controls demo dialog on the screen (SDL2 when a
// graphical session exists) so that a person can click and type through
// every standard control. Started by hand; not installed.
//   velmora-controls                 the dialog, modal, until OK or Cancel
//   velmora-controls --shot out.png  the dialog drawn once, saved as a PNG, then exit
//   velmora-controls --frame         a frame window with a menu bar and a system menu
//                                    (File > Controls opens the dialog), until closed
//   velmora-controls --frame --shot out.png  the frame drawn once, saved as a PNG, then exit
#include <cstdio>
#include <cstring>

#include "controls_demo.h"
#include "platform_test.h"

namespace {

enum { IDM_CONTROLS = 1001, IDM_EXIT, IDM_STATUSBAR = 1101, IDM_ONTOP, IDM_ABOUT = 1201, IDM_SYS_ONTOP = 0x0010 };

HMENU FrameMenu() {
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, IDM_CONTROLS, "&Controls...\tCtrl+O");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_STRING, IDM_EXIT, "E&xit");
  HMENU view = CreatePopupMenu();
  AppendMenuA(view, MF_STRING | MF_CHECKED, IDM_STATUSBAR, "&Status bar");
  AppendMenuA(view, MF_STRING | MF_GRAYED, IDM_ONTOP, "&Always on top");
  HMENU help = CreatePopupMenu();
  AppendMenuA(help, MF_STRING, IDM_ABOUT, "&About velmora-controls");
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)file, "&File");
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)view, "&View");
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)help, "&Help");
  return bar;
}

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDM_CONTROLS:
          DialogBoxIndirectParam(nullptr, velcontrols::DemoTemplate(), hwnd, velcontrols::DemoProc, 1);
          return 0;
        case IDM_EXIT: DestroyWindow(hwnd); return 0;
        case IDM_STATUSBAR: {
          HMENU m = GetMenu(hwnd);
          bool on = GetMenuState(m, IDM_STATUSBAR, MF_BYCOMMAND) & MF_CHECKED;
          CheckMenuItem(m, IDM_STATUSBAR, on ? MF_UNCHECKED : MF_CHECKED);
          return 0;
        }
        case IDM_ABOUT: MessageBoxA(hwnd, "Menu bars, the system menu and every control.", "About", MB_OK); return 0;
      }
      break;
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == IDM_SYS_ONTOP) {
        MessageBoxA(hwnd, "The system menu's own item was chosen.", "System menu", MB_OK);
        return 0;
      }
      break;
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// Saves a window drawn once as a PNG and says where; 0 when saved.
int SaveShot(HWND wnd, const char* shot) {
  PlatformTest_RunUntilIdle();
  BOOL ok = PlatformTest_SaveWindowPng(wnd, shot);
  printf("%s %s (%s)\n", ok ? "saved" : "could not save", shot, PlatformTest_DisplayName().c_str());
  return ok ? 0 : 1;
}

int RunFrame(const char* shot) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = FrameProc;
  wc.hbrBackground = (HBRUSH)(COLOR_APPWORKSPACE + 1);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = "VelmoraControlsFrame";
  RegisterClassA(&wc);
  HWND frame = CreateWindowExA(0, wc.lpszClassName, "velmora-controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 60, 640,
                               480, nullptr, FrameMenu(), nullptr, nullptr);
  if (!frame) return 1;
  HMENU sys = GetSystemMenu(frame, FALSE);
  AppendMenuA(sys, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(sys, MF_STRING, IDM_SYS_ONTOP, "&Always on top");
  if (shot) {
    int r = SaveShot(frame, shot);
    DestroyWindow(frame);
    return r;
  }
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* shot = nullptr;
  bool frame = false;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--shot") && i + 1 < argc) shot = argv[++i];
    else if (!strcmp(argv[i], "--frame"))
      frame = true;
  }
  if (frame) return RunFrame(shot);
  if (shot) {
    HWND dlg = CreateDialogIndirectParam(nullptr, velcontrols::DemoTemplate(), nullptr, velcontrols::DemoProc, 0);
    if (!dlg) return 1;
    ShowWindow(dlg, SW_SHOW);
    int r = SaveShot(dlg, shot);
    DestroyWindow(dlg);
    return r;
  }
  INT_PTR r = DialogBoxIndirectParam(nullptr, velcontrols::DemoTemplate(), nullptr, velcontrols::DemoProc, 1);
  printf("dialog ended with %d\n", (int)r);
  return 0;
}
