#include "test_util.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>

#include "ExitStatus.h"

namespace usertest {

static std::vector<Entry> g_log;
static Override g_override = nullptr;
static HHOOK g_cbt = nullptr;

std::vector<Entry>& Log() { return g_log; }
void ClearLog() { g_log.clear(); }

bool IsNoise(UINT m) {
  switch (m) {
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_GETICON:
    case WM_NCPAINT:
    case WM_ERASEBKGND:
    case WM_PAINT:
    case WM_CTLCOLORSTATIC:
      return true;
  }
  return false;
}

std::string Name(UINT m) {
  static const std::map<UINT, const char*> names = {
      {WM_CREATE, "WM_CREATE"}, {WM_DESTROY, "WM_DESTROY"}, {WM_MOVE, "WM_MOVE"}, {WM_SIZE, "WM_SIZE"},
      {WM_ACTIVATE, "WM_ACTIVATE"}, {WM_SETFOCUS, "WM_SETFOCUS"}, {WM_KILLFOCUS, "WM_KILLFOCUS"},
      {WM_ENABLE, "WM_ENABLE"}, {WM_SHOWWINDOW, "WM_SHOWWINDOW"}, {WM_ACTIVATEAPP, "WM_ACTIVATEAPP"},
      {WM_CANCELMODE, "WM_CANCELMODE"}, {WM_SETCURSOR, "WM_SETCURSOR"}, {WM_MOUSEACTIVATE, "WM_MOUSEACTIVATE"},
      {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"}, {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"},
      {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"}, {WM_NCCREATE, "WM_NCCREATE"}, {WM_NCDESTROY, "WM_NCDESTROY"},
      {WM_NCCALCSIZE, "WM_NCCALCSIZE"}, {WM_NCHITTEST, "WM_NCHITTEST"}, {WM_NCACTIVATE, "WM_NCACTIVATE"},
      {WM_NCMOUSEMOVE, "WM_NCMOUSEMOVE"}, {WM_NCLBUTTONDOWN, "WM_NCLBUTTONDOWN"}, {WM_KEYDOWN, "WM_KEYDOWN"},
      {WM_KEYUP, "WM_KEYUP"}, {WM_CHAR, "WM_CHAR"}, {WM_TIMER, "WM_TIMER"}, {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
      {WM_MOUSEMOVE, "WM_MOUSEMOVE"}, {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"}, {WM_LBUTTONUP, "WM_LBUTTONUP"},
      {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"}, {WM_PARENTNOTIFY, "WM_PARENTNOTIFY"},
      {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"}, {WM_MOUSELEAVE, "WM_MOUSELEAVE"}, {WM_MOUSEHOVER, "WM_MOUSEHOVER"},
      {WM_ENTERSIZEMOVE, "WM_ENTERSIZEMOVE"}, {WM_EXITSIZEMOVE, "WM_EXITSIZEMOVE"}, {WM_USER, "WM_USER"}, {WM_CHILDACTIVATE, "WM_CHILDACTIVATE"},
      {WM_USER + 1, "WM_USER+1"}, {kHook + HCBT_CREATEWND, "HCBT_CREATEWND"},
      {kHook + HCBT_DESTROYWND, "HCBT_DESTROYWND"}, {kHook + HCBT_ACTIVATE, "HCBT_ACTIVATE"},
      {kHook + HCBT_SETFOCUS, "HCBT_SETFOCUS"}, {kHook + HCBT_MINMAX, "HCBT_MINMAX"}};
  auto it = names.find(m);
  if (it != names.end()) return it->second;
  char b[32];
  snprintf(b, sizeof(b), "0x%04x", m);
  return b;
}

::testing::AssertionResult Match(const std::vector<Expect>& expected, const std::vector<HWND>& windows) {
  std::vector<Entry> got;
  for (auto& e : g_log)
    if (!IsNoise(e.msg)) got.push_back(e);
  auto who = [&](HWND h) {
    for (size_t i = 0; i < windows.size(); ++i)
      if (windows[i] == h) return std::to_string(i);
    return std::string("?");
  };
  std::string dump;
  for (auto& e : got) dump += "  " + who(e.hwnd) + ":" + Name(e.msg) + "(" + std::to_string(e.wp) + ")\n";
  size_t n = std::max(got.size(), expected.size());
  for (size_t i = 0; i < n; ++i) {
    if (i >= got.size())
      return ::testing::AssertionFailure() << "missing " << Name(expected[i].msg) << " at " << i << "\ngot:\n" << dump;
    if (i >= expected.size())
      return ::testing::AssertionFailure() << "extra " << Name(got[i].msg) << " at " << i << "\ngot:\n" << dump;
    const Expect& x = expected[i];
    const Entry& e = got[i];
    bool ok = x.msg == e.msg && (x.who < 0 || windows[x.who] == e.hwnd) && (x.wp == kAny || x.wp == e.wp);
    if (!ok)
      return ::testing::AssertionFailure() << "at " << i << " expected " << x.who << ":" << Name(x.msg)
                                           << " got " << who(e.hwnd) << ":" << Name(e.msg) << "(" << e.wp
                                           << ")\ngot:\n"
                                           << dump;
  }
  return ::testing::AssertionSuccess();
}

static LRESULT CALLBACK LogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  g_log.push_back(Entry{hwnd, msg, wp, lp});
  if (g_override) {
    bool handled = false;
    LRESULT r = g_override(hwnd, msg, wp, lp, &handled);
    if (handled) return r;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

void SetOverride(Override o) { g_override = o; }

void RegisterClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASS wc{};
  wc.lpfnWndProc = LogProc;
  wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  wc.lpszClassName = "LogWnd";
  RegisterClass(&wc);
  wc.style = CS_DBLCLKS;
  wc.lpszClassName = "LogDbl";
  RegisterClass(&wc);
  wc.style = 0;
  wc.hbrBackground = nullptr;
  wc.lpszClassName = "LogPlain";
  RegisterClass(&wc);
}

HWND MakeTop(const char* cls, DWORD style, int x, int y, int w, int h, DWORD ex) {
  return CreateWindowEx(ex, cls, "top", style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
}

HWND MakeChild(HWND parent, DWORD style, int x, int y, int w, int h, int id, const char* cls) {
  return CreateWindowEx(0, cls, "child", WS_CHILD | style, x, y, w, h, parent, (HMENU)(intptr_t)id, nullptr,
                        nullptr);
}

static LRESULT CALLBACK CbtProc(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_CREATEWND || code == HCBT_DESTROYWND || code == HCBT_ACTIVATE || code == HCBT_SETFOCUS ||
      code == HCBT_MINMAX)
    g_log.push_back(Entry{(HWND)wp, kHook + (UINT)code, wp, lp});
  return CallNextHookEx(g_cbt, code, wp, lp);
}

void InstallCbtHook() { g_cbt = SetWindowsHookEx(WH_CBT, CbtProc, nullptr, GetCurrentThreadId()); }
void RemoveCbtHook() {
  if (g_cbt) UnhookWindowsHookEx(g_cbt);
  g_cbt = nullptr;
}

static BOOL CALLBACK DestroyAll(HWND hwnd, LPARAM) {
  if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) DestroyWindow(hwnd);
  return TRUE;
}

void UserTest::SetUp() {
  PlatformTest_UseHeadlessDisplay();
  RegisterClasses();
  SetOverride(nullptr);
  PlatformTest_MouseMove(1279, 1023);
  PlatformTest_RunUntilIdle();
  ClearLog();
}

void UserTest::TearDown() {
  RemoveCbtHook();
  SetOverride(nullptr);
  EnumWindows(DestroyAll, 0);
  ReleaseCapture();
  PlatformTest_RunUntilIdle();
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  ClearLog();
  PlatformTest_UseRealClock();
}

void SdlOnXvfbTest::SetUp() {
  UserTest::SetUp();
  const int display = StartXvfb(pid_, why_);
  if (display < 0) return;
  name_ = ":" + std::to_string(display);
  const char* old = getenv("DISPLAY");
  had_ = old != nullptr;
  saved_ = old ? old : "";
  setenv("DISPLAY", name_.c_str(), 1);
  if (!PlatformTest_UseSdlDisplay(&why_)) name_.clear();
}

void SdlOnXvfbTest::TearDown() {
  PlatformTest_UseHeadlessDisplay();
  if (pid_ > 0) StopXvfb(pid_);
  if (had_)
    setenv("DISPLAY", saved_.c_str(), 1);
  else
    unsetenv("DISPLAY");
  UserTest::TearDown();
}

// Starts Xvfb on a free display; the display number, or -1 with a reason.
int StartXvfb(pid_t& pid, std::string& why, const char* screen) {
  int fds[2];
  if (pipe(fds) != 0) {
    why = "no pipe";
    return -1;
  }
  // What the server says of itself, for the reason when it does not start.
  char said[] = "/tmp/velmora-xvfb-XXXXXX";
  const int saidFd = mkstemp(said);
  if (saidFd >= 0) unlink(said);
  pid = fork();
  if (pid < 0) {
    why = "fork failed";
    return -1;
  }
  if (pid == 0) {
    close(fds[0]);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 1);
    dup2(saidFd >= 0 ? saidFd : devnull, 2);
    std::string fd = std::to_string(fds[1]);
    // No auto-repeat: on a busy machine an injected key's release can come
    // after the repeat delay, and the window would read the key twice.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-r", (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  std::string num;
  // At a load of 40 and above Xvfb can take more than 15 s to open its
  // display; a test that gave up then was skipped for no fault. A signal
  // that interrupts the wait does not end it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool ended = false;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                   .count();
    const int ready = poll(&p, 1, std::max(left, 1));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char c;
    ssize_t n = read(fds[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;  // the server went without a display
      break;
    }
    if (c == '\n') break;
    num += c;
  }
  close(fds[0]);
  if (num.empty()) {
    why = ended ? "Xvfb did not start: it ended without a display" : "Xvfb did not start within 60 s";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    if (saidFd >= 0) {
      char last[2048];
      const off_t size = lseek(saidFd, 0, SEEK_END);
      const off_t from = size > off_t(sizeof last) ? size - off_t(sizeof last) : 0;
      const ssize_t n = pread(saidFd, last, sizeof last, from);
      if (n > 0) why += "; it said:\n" + std::string(last, size_t(n));
    }
  }
  if (saidFd >= 0) close(saidFd);
  return num.empty() ? -1 : atoi(num.c_str());
}

bool XvfbInstalled() {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string dir = dirs.substr(at, end - at);
    if (!dir.empty() && access((dir + "/Xvfb").c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

std::string StopXvfb(pid_t pid) {
  if (pid <= 0) return "";
  kill(pid, SIGTERM);
  return veltest::ReapTrouble(pid);
}

}  // namespace usertest
