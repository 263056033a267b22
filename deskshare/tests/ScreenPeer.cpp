// deskshare_peer <port> <user id> <key> [assist]: a broadcasting participant
// for the two-process tests (with "assist": a controlled user, its send with
// input allowed). On its headless desktop a window at the broadcast area
// shows numbered frames; it logs in to the screen server and sends that
// area. Standard input: "frame N" draws frame N (answered "shown N"),
// "control N" names the control peer, "grant N 0|1" grants or withdraws a
// viewer's input (answered "done"), "quit" ends. Standard output: "login R",
// "sending 0|1", "state N", "peer N" as the library reports them, and
// "input down|up B X Y", "input wheel D X Y", "input key down|up VK" for
// the input the frames window receives (client coordinates).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "ScreenFrames.h"
#include "deskshare.h"
#include "platform_test.h"

using namespace screentest;

namespace {

std::mutex g_out;
void Say(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_out);
  printf("%s\n", line.c_str());
  fflush(stdout);
}

HWND g_wnd;
IRemoteControl* g_rc;
constexpr UINT kFrame = WM_APP, kQuit = WM_APP + 1, kLoggedIn = WM_APP + 2, kControl = WM_APP + 3, kGrant = WM_APP + 4;
bool g_assist = false;
WNDPROC g_framesProc;

// The frames window reports the input it receives, then draws as before.
LRESULT CALLBACK FramesInput(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  const int x = short(LOWORD(lp)), y = short(HIWORD(lp));
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      const bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN;
      const int b = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP ? 0 : 1;
      Say(std::string("input ") + (down ? "down " : "up ") + std::to_string(b) + " " + std::to_string(x) + " " +
          std::to_string(y));
      if (down) SetFocus(hwnd);
      break;
    }
    case WM_MOUSEWHEEL: {
      POINT pt{x, y};
      ScreenToClient(hwnd, &pt);
      Say("input wheel " + std::to_string(short(HIWORD(wp))) + " " + std::to_string(pt.x) + " " + std::to_string(pt.y));
      break;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
      Say(std::string("input key ") + (msg == WM_KEYDOWN ? "down " : "up ") + std::to_string(int(wp)));
      break;
    default: break;
  }
  return CallWindowProcA(g_framesProc, hwnd, msg, wp, lp);
}

struct Sink : IRemoteControlSink {
  void OnRCConnect(int n) override {
    Say("login " + std::to_string(n));
    if (n == 0) PostMessageA(g_wnd, kLoggedIn, 0, 0);
  }
  void OnRCNotify(int) override {}
  int OnRCState(int n, LPARAM) override {
    Say("state " + std::to_string(n));
    return 0;
  }
  int OnRCPeerState(int n, LPARAM) override {
    Say("peer " + std::to_string(n));
    return 0;
  }
} g_sink;

FramesWindow* g_frames;
bool g_startedEarly = false;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kFrame:
      g_frames->Show(int(wp));
      Say("shown " + std::to_string(int(wp)));
      return 0;
    case kLoggedIn: {
      // Only the first login starts sending; a link that comes back resumes by itself.
      static bool started = g_startedEarly;
      if (!started) {
        started = true;
        g_rc->SetReconnect(1);
        Say(std::string("sending ") +
            (g_rc->StartSend(kAreaX, kAreaY, kAreaX + kAreaW, kAreaY + kAreaH, g_assist) ? "1" : "0"));
      }
      return 0;
    }
    case kControl:
      g_rc->SetControlPeer(WORD(wp));
      Say("done");
      return 0;
    case kGrant:
      g_rc->AllowInput(WORD(wp), BOOL(lp));
      Say("done");
      return 0;
    case kQuit: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    fprintf(stderr, "usage: deskshare_peer <port> <user id> <key> [assist|early]\n");
    return 2;
  }
  g_assist = argc == 5 && std::string(argv[4]) == "assist";
  PlatformTest_UseHeadlessDisplay();
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "ScreenPeerCommands";
  RegisterClassA(&wc);
  // Commands go to a hidden window; the frames are drawn by their own.
  g_wnd = CreateWindowExA(0, wc.lpszClassName, "peer", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  FramesWindow frames;
  g_frames = &frames;
  frames.Create();
  HWND framesWnd = FindWindowA("ScreenTestFrames", nullptr);
  g_framesProc = WNDPROC(SetWindowLongPtrA(framesWnd, GWLP_WNDPROC, LONG_PTR(FramesInput)));
  SetForegroundWindow(framesWnd);
  SetFocus(framesWnd);
  g_rc = Zel_CreateRemoteControl();
  g_rc->Init("127.0.0.1", WORD(atoi(argv[1])), WORD(atoi(argv[2])), DWORD(strtoul(argv[3], nullptr, 0)), &g_sink, 0);
  // "early": the broadcast is asked for at once, before the login is through
  // (as a user may press Screen as soon as the window shows).
  if (argc == 5 && std::string(argv[4]) == "early") {
    g_startedEarly = true;
    g_rc->SetReconnect(1);
    Say(std::string("sending ") +
        (g_rc->StartSend(kAreaX, kAreaY, kAreaX + kAreaW, kAreaY + kAreaH, FALSE) ? "1" : "0"));
  }
  std::thread input([] {
    std::string line;
    while (std::getline(std::cin, line)) {
      int a = 0, b = 0;
      if (line.rfind("frame ", 0) == 0)
        PostMessageA(g_wnd, kFrame, WPARAM(atoi(line.c_str() + 6)), 0);
      else if (sscanf(line.c_str(), "control %d", &a) == 1)
        PostMessageA(g_wnd, kControl, WPARAM(a), 0);
      else if (sscanf(line.c_str(), "grant %d %d", &a, &b) == 2)
        PostMessageA(g_wnd, kGrant, WPARAM(a), LPARAM(b));
      else if (line == "quit")
        break;
    }
    PostMessageA(g_wnd, kQuit, 0, 0);
  });
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  g_rc->Stop();
  g_rc->Uninit();
  Zel_DestroyRemoteControl(g_rc);
  DestroyWindow(g_wnd);
  input.join();
  Say("bye");
  return 0;
}
