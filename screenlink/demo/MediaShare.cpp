// velmora-mediashare: one participant's side of a shared media file, through
// the streaming library's exports, as the sharing window will use them.
//
//   velmora-mediashare share FILE --server IP --port N [--id 1] [--key 11]
//                                 [--seconds S] [--shot PNG]
//     logs in to the media-share server, plays FILE in its window and
//     streams it to the room;
//   velmora-mediashare watch --server IP --port N [--id 2] [--key 22]
//                            [--source 1] [--source-key 11] [--seconds S] [--shot PNG]
//     logs in and plays the stream of participant --source in its window.
// With --seconds the program ends by itself after that long; otherwise when
// its window is closed, or at Ctrl+C or SIGTERM. The window's picture is
// saved first with --shot.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "XEStream.h"
#include "objbase.h"
#include "platform_test.h"
#include "winuser.h"

namespace {

class Status : public IXEStreamStatusSink {
 public:
  void OnStatus(int code, int error) override {
    printf("status %d %d\n", code, error);
    fflush(stdout);
    if (code == 2 || code == 4) loggedIn = true;
  }
  std::atomic<bool> loggedIn{false};
};

volatile sig_atomic_t g_stop = 0;
void OnStopSignal(int) { g_stop = 1; }

int Usage() {
  fprintf(stderr,
          "usage: velmora-mediashare share FILE --server IP --port N [--id 1] [--key 11] [--seconds S] [--shot PNG]\n"
          "       velmora-mediashare watch --server IP --port N [--id 2] [--key 22] [--source 1] [--source-key 11]\n"
          "                          [--seconds S] [--shot PNG]\n");
  return 2;
}

// Pumps the window's messages until done() or the time is up (ms; 0: no
// limit); false when the window was closed.
template <typename Done>
bool Pump(HWND wnd, DWORD ms, Done done) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) return false;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    if (!IsWindow(wnd)) return false;
    if (done() || g_stop) return true;
    if (ms && GetTickCount() - start >= ms) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case 2030:  // the shared file reached its end
      printf("end of media\n");
      fflush(stdout);
      return 0;
    case 27782:
      printf("stream without %s\n", wParam == 0x6000 ? "video" : "sound");
      fflush(stdout);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  const bool share = mode == "share";
  if (!share && mode != "watch") return Usage();
  std::string file, server, shot;
  int port = 0, id = share ? 1 : 2, key = share ? 11 : 22, source = 1, sourceKey = 11;
  double seconds = 0;
  int i = 2;
  if (share) {
    if (argc < 3) return Usage();
    file = argv[i++];
  }
  for (; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--server") server = v;
    else if (a == "--port") port = atoi(v.c_str());
    else if (a == "--id") id = atoi(v.c_str());
    else if (a == "--key") key = atoi(v.c_str());
    else if (a == "--source") source = atoi(v.c_str());
    else if (a == "--source-key") sourceKey = atoi(v.c_str());
    else if (a == "--seconds") seconds = atof(v.c_str());
    else if (a == "--shot") shot = v;
    else return Usage();
  }
  if (i != argc || server.empty() || port <= 0 || port > 65535) return Usage();

  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  CoInitialize(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = WndProc;
  wc.lpszClassName = "VelmoraMediaShare";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RegisterClassA(&wc);
  RECT rc{0, 0, 352, 288};
  AdjustWindowRect(&rc, WS_OVERLAPPEDWINDOW, FALSE);
  HWND wnd = CreateWindowExA(0, wc.lpszClassName, share ? "Velmora - sharing" : "Velmora - watching",
                             WS_OVERLAPPEDWINDOW | WS_VISIBLE, share ? 20 : 420, 40, rc.right - rc.left,
                             rc.bottom - rc.top, nullptr, nullptr, nullptr, nullptr);
  if (!wnd) return 1;

  Status status;
  CXEStreamMgr* mgr = XEStream_Create(&status, 0);
  if (!mgr || !XEStream_Connect(mgr, server.c_str(), WORD(port), WORD(id), DWORD(key))) {
    fprintf(stderr, "velmora-mediashare: cannot reach %s:%d\n", server.c_str(), port);
    return 1;
  }
  if (!Pump(wnd, 10000, [&] { return status.loggedIn.load(); }) || !status.loggedIn) {
    fprintf(stderr, "velmora-mediashare: not logged in\n");
    XEStream_Destroy(&mgr);
    return 1;
  }
  int rc2 = 0;
  if (share) {
    XE_STREAM_OPEN_PARAMS p{};
    p.dwSourceKind = 1;
    // The path as UTF-16 from the command line's UTF-8 (not the installation's
    // code page, which a Chinese name in UTF-8 does not survive).
    if (!MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, file.c_str(), -1, p.szPath, 255)) p.szPath[0] = 0;
    p.hVideoWnd = wnd;
    p.hOwnerWnd = wnd;
    p.dwEndMessage = 2030;
    GetClientRect(wnd, reinterpret_cast<RECT*>(p.rcVideo));
    if (!XEStream_StreamOpen(mgr, &p)) {
      fprintf(stderr, "velmora-mediashare: %s cannot be shared\n", file.c_str());
      rc2 = 1;
    } else {
      printf("sharing %s\n", file.c_str());
      fflush(stdout);
    }
  } else {
    XEStream_SetPlayWindow(mgr, wnd, 0);
    XEStream_ReqStartRecMediaData(mgr, 1, source, sourceKey);
    printf("watching %d\n", source);
    fflush(stdout);
  }
  if (rc2 == 0) {
    Pump(wnd, DWORD(seconds * 1000), [] { return false; });
    if (!shot.empty() && IsWindow(wnd)) {
      HDC dc = GetDC(wnd);
      if (PlatformTest_SaveDcPng(dc, shot.c_str())) printf("shot %s\n", shot.c_str());
      ReleaseDC(wnd, dc);
    }
  }
  if (share) {
    XEStream_StreamClose(mgr);
  } else {
    XEStream_ReqStartRecMediaData(mgr, 0, source, sourceKey);
    XEStream_StopPlay(mgr);
  }
  XEStream_Disconnect(mgr);
  XEStream_Destroy(&mgr);
  if (IsWindow(wnd)) DestroyWindow(wnd);
  CoUninitialize();
  return rc2;
}
