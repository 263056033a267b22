// A participant's web pages (and, with --board, whiteboard) in a process of
// their own, for the two-process check:
//   webshare_peer [--board <data server port> <meeting> <user>]
// With --board the whiteboard page logs in to the data server on 127.0.0.1
// first and answers "board logged in" (or "board no login").
// Then it reads web-share transmissions from standard input (4-byte length,
// then the bytes), applies each as the main window would, waits until the
// page on show has loaded, and answers one line per transmission:
// "tabs <n> page <title of the first tab> url <address of the page on show>".
// A length of 0xFFFFFFFF is followed by a 4-byte length and a path: the
// whiteboard's board area is written there as "<w> <h>\n" and w x h 32-bit
// pixels, answered "board ok" (or "board error").
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AppGlobals.h"
#include "ConfSession.h"
#include "DlgWhiteBoard.h"
#include "../../slatepad/IDataCtr.h"
#include "PixelDump.h"
#include "QuietConfControl.h"
#include "WebShare.h"
#include "platform_test.h"
#include "velweb.h"

namespace {

using NoWire = QuietConfControl;

struct Watcher : IWebShareHost {
  BOOL IsPresenter() override { return FALSE; }
  void ShowSystemLine(const char*) override {}
};

void Pump() {
  MSG m;
  while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&m);
}

bool ReadAll(void* p, size_t n) { return fread(p, 1, n, stdin) == n; }

struct LoginSink : IWBEventSink {
  std::atomic<int> accepted{0};
  void OnWBEvent(int event, int) override {
    if (event == WB_EVENT_LOGIN_OK) ++accepted;
  }
};

// The board area's pixels into a file.
bool WriteBoard(CDlgWhiteBoard* board, const std::string& path) {
  Pump();
  HWND area = board && board->GetFrame() ? ::GetDlgItem(board->GetFrame()->GetHwnd(), 0xE900) : nullptr;
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (!area || !PlatformTest_WindowPixels(area, px, w, h)) return false;
  return veltest::SavePixelDump(path, px, w, h);
}

}  // namespace

int main(int argc, char** argv) {
  PlatformTest_UseHeadlessDisplay();
  // Pages are drawn by the web engine, as in the program.
  velweb::Browser::UseEngine(true);
  ::SetCurrentDirectory(VELMORA_BIN_DIR);
  std::string lang = std::string(VELMORA_SOURCE_DIR) + "/resources/Lng/English.ini";
  g_strLangFile = lang.c_str();
  // The whiteboard in a window of its own, the size of the presenter's.
  CWnd boardMain;
  std::unique_ptr<CDlgWhiteBoard> board;
  LoginSink sink;
  if (argc == 5 && !strcmp(argv[1], "--board")) {
    boardMain.CreateEx(0, AfxRegisterWndClass(0), "bob's board", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                       nullptr);
    board = std::make_unique<CDlgWhiteBoard>(&boardMain);
    bool in = board->CreatePanel(&boardMain) && board->GetFrame();
    if (in) {
      board->MoveWindow(0, 0, 640, 480);
      board->ShowWindow(SW_SHOW);
      board->SetEventSink(&sink);
      in = board->Login("127.0.0.1", WORD(atoi(argv[2])), DWORD(atoi(argv[3])), DWORD(atoi(argv[4])), 0);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (in && !sink.accepted && std::chrono::steady_clock::now() < end) {
        Pump();
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      }
      in = in && sink.accepted;
    }
    printf("board %s\n", in ? "logged in" : "no login");
    fflush(stdout);
  }
  NoWire wire;
  Watcher role;
  CWnd main;
  // Beside the board, not over it.
  main.CreateEx(0, AfxRegisterWndClass(0), "bob", WS_POPUP | WS_VISIBLE, board ? 660 : 0, 0, 640, 480, nullptr,
                nullptr);
  CDlgWebShare bob(&wire, &role, &main);
  if (!bob.CreatePanel(&main)) return 1;
  bob.MoveWindow(0, 0, 640, 480);
  for (;;) {
    uint32_t n = 0;
    if (!ReadAll(&n, 4)) break;
    if (n == 0xFFFFFFFFu) {
      uint32_t len = 0;
      if (!ReadAll(&len, 4) || len == 0 || len > 4096) break;
      std::string path(len, '\0');
      if (!ReadAll(&path[0], len)) break;
      printf("board %s\n", WriteBoard(board.get(), path) ? "ok" : "error");
      fflush(stdout);
      continue;
    }
    if (n > 65535) break;
    std::vector<BYTE> data(n);
    if (n && !ReadAll(data.data(), n)) break;
    bob.OnShareData(data.data(), WORD(n));
    // The page comes over the network: wait (real time, up to 20 s).
    CWebFrame& f = bob.Frame();
    for (int i = 0; i < 2000; ++i) {
      Pump();
      CWebView* v = f.Views().GetActivePage();
      // The engine reports the title apart from the load: a page on show
      // is done once it is no longer busy and has its own title (every
      // page of the test has one).
      const std::string title = v ? std::string((const char*)v->GetLocationName()) : "";
      if (!v || (!v->GetBusy() && !title.empty() && title != v->Url())) break;
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    Pump();
    CWebView* v = f.Views().GetActivePage();
    printf("tabs %d page %s url %s\n", f.Tabs().GetTabCount(),
           f.Tabs().GetTabCount() ? (const char*)f.Tabs().GetTabText(0) : "-", v ? v->Url().c_str() : "-");
    fflush(stdout);
  }
  bob.DestroyWindow();
  main.DestroyWindow();
  if (board) {
    board->Logout();
    board->DestroyWindow();
    board.reset();
    boardMain.DestroyWindow();
  }
  Pump();
  return 0;
}
