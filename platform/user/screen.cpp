// The screen: which backend shows the desktop (headless or SDL2), the
// input it feeds back to the window manager, and presenting the composed
// desktop to it.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "display.h"

#include "platform_internal.h"
#include "user_internal.h"
#include "wincon.h"
#include "winsta.h"

namespace veluser {

// The test port (testport.cpp), started with the screen.
void StartTestPort();

namespace {

// The screen's input thread reads the desktop origin under the lock that
// guards its change.
POINT DeskOrigin() {
  Guard g(UserLock());
  return DesktopOrigin();
}

class Sink : public veldisplay::InputSink {
 public:
  void MouseMove(int x, int y) override {
    POINT o = DeskOrigin();
    InjectMouseMove(x + o.x, y + o.y);
  }
  void MouseButton(int b, bool down, int x, int y) override {
    POINT o = DeskOrigin();
    InjectMouseButton(b, down, x + o.x, y + o.y);
  }
  void MouseWheel(int d, int x, int y) override {
    POINT o = DeskOrigin();
    InjectMouseWheel(d, x + o.x, y + o.y);
  }
  void MouseLeave() override { InjectMouseLeave(); }
  void Key(unsigned vk, bool down) override { InjectKey(vk, down); }
  void Text(const char* utf8) override { InjectText(utf8); }
  void DropFile(const char* utf8Path, int x, int y) override {
    POINT o = DeskOrigin();
    DeliverDroppedFiles({utf8Path}, x + o.x, y + o.y);
  }
  void Quit() override {
    // Closing the screen asks every top-level window to close.
    std::vector<HWND> tops;
    {
      Guard g(UserLock());
      for (Window* t : Desktop()->children)
        if ((t->style & WS_VISIBLE) && !t->message_only) tops.push_back(t->handle);
    }
    for (HWND h : tops) PostMessageA(h, WM_CLOSE, 0, 0);
  }
  // The user's session is gone with the screen: the program hears it as
  // the console's logoff event (unhandled, it ends the process, status 1).
  void Lost() override { velmora::RaiseConsoleCtrlEvent(CTRL_LOGOFF_EVENT); }
  void Iconified(bool iconic) override;
};

std::unique_ptr<veldisplay::Backend>& Backend() {
  static std::unique_ptr<veldisplay::Backend> b;
  return b;
}
Sink g_sink;

// The screen's window is the window manager's icon (asked for, or done by
// it), and the windows that go back on the desktop when the window manager
// brings it back on its own (guarded by the user lock).
bool g_screenIconic = false;
std::vector<HWND> g_restoreWithScreen;

// The window manager made the screen's window an icon, or brought it back,
// as the user asked it: the windows shown on it count as minimised, as on a
// task bar (the frame knows it is minimised, and its restore comes back
// maximised when it was), and come back with it. Told as the system menu's
// commands, in each window's own queue.
void Sink::Iconified(bool iconic) {
  std::vector<HWND> todo;
  {
    Guard g(UserLock());
    if (iconic == g_screenIconic) return;
    g_screenIconic = iconic;
    if (iconic) {
      // A window owned by one of them goes and comes with its owner.
      for (Window* t : Desktop()->children) {
        Window* owner = t->owner ? W(t->owner) : nullptr;
        if (ShownTopLevel(t) && !(owner && ShownTopLevel(owner))) todo.push_back(t->handle);
      }
      g_restoreWithScreen = todo;
    } else {
      for (HWND h : g_restoreWithScreen)
        if (Window* w = W(h); w && (w->style & WS_VISIBLE) && (w->style & WS_MINIMIZE)) todo.push_back(h);
      g_restoreWithScreen.clear();
    }
  }
  for (HWND h : todo) PostMessageA(h, WM_SYSCOMMAND, iconic ? SC_MINIMIZE : SC_RESTORE, 0);
}

// Screens being started (outside the lock) by UseBackend.
std::atomic<int> g_backendsStarting{0};
// Set once a screen is in place (one is replaced, never removed): from then
// on the monitors need no look at the environment.
std::atomic<bool> g_haveScreen{false};

// A screen is being started on this thread: it reads the monitors itself.
thread_local bool g_opening = false;

// The screen of the user's display could not be opened, or its window was
// not shown in time: a program started there must not run on without a
// window (headless runs only when asked for). It is told as when the
// display goes, the console's logoff event, and this thread goes on only
// once the program has taken that in, so that nothing it was about to do
// (a login) comes first; the headless screen stands in until it ends.
void ScreenNotOpened(const std::string& why) {
  // A display lost on the way has been told already.
  if (!veldisplay::XServerLost()) {
    const char* display = getenv("DISPLAY");
    if (!display) display = getenv("WAYLAND_DISPLAY");
    fprintf(stderr, "The program's window could not be shown on the display %s: %s.\n", display ? display : "",
            why.c_str());
    velmora::RaiseConsoleCtrlEvent(CTRL_LOGOFF_EVENT);
  }
  UserLockLetGo waiting;
  velmora::WaitRaisedConsoleCtrlEvents(10000);
}

void EnsureDisplay() {
  if (Backend()) return;
  // The monitors it reads on the way must not start a screen of their own.
  const bool wasOpening = g_opening;
  g_opening = true;
  struct Restore {
    bool was;
    ~Restore() { g_opening = was; }
  } restore{wasOpening};
  StartTestPort();
  const char* want = getenv("VELMORA_DISPLAY");
  bool graphical = getenv("DISPLAY") || getenv("WAYLAND_DISPLAY");
  std::string w = want ? want : (graphical ? "sdl" : "headless");
  // Another thread is starting a screen: this one takes the headless one
  // meanwhile, which that screen replaces (or, come first, keeps); SDL has
  // one screen per process.
  const bool standIn = g_backendsStarting.load() > 0;
  if (standIn) w = "headless";
  std::string why;
  if (w == "sdl" && UseDisplay("sdl", &why)) return;
  UseDisplay("headless", nullptr, standIn);
  if (w == "sdl") ScreenNotOpened(why);
}

}  // namespace

void KnowRealScreen() {
  // Asked on every monitor query: a screen in place answers at once.
  if (g_haveScreen.load(std::memory_order_acquire)) return;
  bool& opening = g_opening;
  if (opening) return;
  const char* want = getenv("VELMORA_DISPLAY");
  const bool graphical = getenv("DISPLAY") || getenv("WAYLAND_DISPLAY");
  if (!(want ? std::string(want) == "sdl" : graphical)) return;
  opening = true;
  {
    Guard g(UserLock());
    if (!Backend() && !MonitorLayoutChosen()) EnsureDisplay();
  }
  opening = false;
}

// Runs `work` (which waits for the screen's thread) while this thread keeps
// answering sent messages: the screen's thread may be waiting in a
// WM_NCHITTEST sent to one of our windows, and would never get to the work.
static void RunAnswering(const std::function<void()>& work) {
  UserLockLetGo waiting;
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread helper([&] {
    work();
    SetEvent(done);
  });
  while (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);  // answers what was sent to this thread
  }
  helper.join();
  CloseHandle(done);
}

namespace {
BackendMaker& Maker() {
  static BackendMaker make;
  return make;
}
}  // namespace

void SetBackendMaker(BackendMaker make) { Maker() = std::move(make); }

bool UseDisplay(const char* name, std::string* error, bool standIn) {
  std::unique_ptr<veldisplay::Backend> b;
  if (Maker())
    b = Maker()(name);
  else if (std::string(name) == "sdl")
    b = veldisplay::CreateSdl();
  else
    b = veldisplay::CreateHeadless();
  if (!b) {
    if (error) *error = "built without SDL2";
    return false;
  }
  // A real screen gives the desktop its own size unless one was chosen.
  return UseBackend(std::move(b), std::string(name) == "sdl" && !MonitorLayoutChosen(), error, standIn);
}

bool UseBackend(std::unique_ptr<veldisplay::Backend> b, bool fit, std::string* error, bool standIn) {
  // SDL is one per process: a live SDL screen gives way to the headless
  // one before another starts, never runs beside it.
  if (std::string(b->Name()) == "sdl") {
    bool sdlShown;
    {
      Guard g(UserLock());
      sdlShown = Backend() && std::string(Backend()->Name()) == "sdl";
    }
    if (sdlShown && !UseBackend(veldisplay::CreateHeadless(), false, error)) return false;
  }
  const bool wasOpening = g_opening;
  g_opening = true;
  ++g_backendsStarting;
  struct Restore {
    bool was;
    ~Restore() {
      g_opening = was;
      --g_backendsStarting;
    }
  } restore{wasOpening};
  RECT vs = VirtualScreen();
  // Started and stopped without the lock, also where a caller holds it: the
  // screen's thread feeds input, which takes it.
  bool started;
  {
    UserLockLetGo waiting;
    started = b->Start(fit ? 0 : vs.right - vs.left, fit ? 0 : vs.bottom - vs.top, &g_sink, error);
  }
  if (!started) {
    // A screen that did not start may have left its thread behind, waiting
    // on a display that stopped answering or parked by one that went: the
    // thread's object is kept.
    static std::vector<std::unique_ptr<veldisplay::Backend>>* kept =
        new std::vector<std::unique_ptr<veldisplay::Backend>>;
    Guard g(UserLock());
    kept->push_back(std::move(b));
    return false;
  }
  std::unique_ptr<veldisplay::Backend> old;
  bool gaveWay;
  {
    Guard g(UserLock());
    // A stand-in only fills the time until the screen another thread is
    // starting is there: one that took longer to start than that screen
    // (its thread held up on a busy machine) gives way to it. In its place
    // the program would run on without its window, the screen's window gone.
    gaveWay = standIn && Backend();
    if (gaveWay) {
      old = std::move(b);
    } else {
      if (fit) {
        // Its displays become the monitors, the first the primary one.
        std::vector<RECT> monitors;
        for (const veldisplay::Box& d : b->Displays()) monitors.push_back(RECT{d.left, d.top, d.right, d.bottom});
        int w = 0, h = 0;
        b->Size(w, h);
        if (monitors.empty() && w > 0 && h > 0) monitors.push_back(RECT{0, 0, w, h});
        if (!monitors.empty()) SetMonitorLayout(monitors, false);
        vs = VirtualScreen();
      }
      ResetDesktop(vs);
      old = std::move(Backend());
      Backend() = std::move(b);
      g_screenIconic = false;  // a new screen starts shown
      g_restoreWithScreen.clear();
      g_haveScreen.store(true, std::memory_order_release);
    }
  }
  if (gaveWay) {
    RunAnswering([&] { old->Stop(); });
    return true;
  }
  // What the program holds on the desktop around the screen goes with it.
  std::string xDisplay;
  unsigned long xWindow = 0;
  {
    Guard g(UserLock());
    if (!Backend()->XScreen(&xDisplay, &xWindow)) xDisplay.clear();
  }
  xdesk::SetScreen(xDisplay, xWindow);
  if (old) RunAnswering([&] { old->Stop(); });
  return true;
}

bool ShownTopLevel(const Window* w) {
  return IsTopLevel(w) && (w->style & WS_VISIBLE) && !(w->style & WS_MINIMIZE) && !w->message_only && !w->destroying;
}

void ShownChanged(HWND hwnd, bool was_shown) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !IsTopLevel(w) || !Backend()) return;
  const bool shown = ShownTopLevel(w);
  if (shown == was_shown) return;
  if (shown) {
    if (g_screenIconic) {
      g_screenIconic = false;
      g_restoreWithScreen.clear();
      Backend()->Iconify(false);
    }
    return;
  }
  if (g_screenIconic || !TrayIconShown()) return;
  for (Window* t : Desktop()->children)
    if (ShownTopLevel(t)) return;
  // On Windows the window would leave the screen for the task bar or the
  // tray; here the whole screen leaves the desktop, and the window that took
  // it away comes back when the window manager brings it back.
  g_screenIconic = true;
  g_restoreWithScreen.clear();
  if ((w->style & WS_VISIBLE) && (w->style & WS_MINIMIZE)) g_restoreWithScreen.push_back(hwnd);
  Backend()->Iconify(true);
}

void ShowScreenCursor(unsigned id) {
  Guard g(UserLock());
  if (Backend()) Backend()->SetCursorShape(id);
}

void ShowScreenCursorImage(std::vector<uint32_t> argb, int width, int height, int hotX, int hotY) {
  Guard g(UserLock());
  if (Backend()) Backend()->SetCursorImage(std::move(argb), width, height, hotX, hotY);
}

namespace {
std::atomic<bool> g_screenDriven{false};
}

void MarkScreenDriven() { g_screenDriven = true; }

const char* DisplayName() {
  Guard g(UserLock());
  EnsureDisplay();
  return Backend()->Name();
}

bool DisplayScreenshot(std::vector<uint32_t>& px, int& w, int& h) {
  veldisplay::Backend* b;
  {
    Guard g(UserLock());
    EnsureDisplay();
    b = Backend().get();
  }
  // A live screen may need this thread to answer while it takes the
  // picture; the headless one only copies its last frame.
  if (!b->Live()) return b->Screenshot(px, w, h);
  bool ok = false;
  RunAnswering([&] { ok = b->Screenshot(px, w, h); });
  return ok;
}

void PresentNow() {
  Guard g(UserLock());
  EnsureDisplay();
  std::lock_guard<velmora::RecursiveLock> gdi(velgdi::GdiLock());
  int w, h;
  const uint32_t* px = ComposedDesktop(w, h, false);
  Backend()->Present(px, w, h);
}

void DisplayIdle() {
  Guard g(UserLock());
  EnsureDisplay();
  if (!Backend()->Live()) return;
  std::lock_guard<velmora::RecursiveLock> gdi(velgdi::GdiLock());
  int w, h;
  if (const uint32_t* px = ComposedDesktop(w, h, true)) {
    Backend()->Present(px, w, h);
    // The holes change only with what is composed.
    static std::vector<veldisplay::Box> shown;
    std::vector<veldisplay::Box> holes = DesktopHoles();
    if (!(holes == shown)) {
      Backend()->SetHoles(holes);
      shown = std::move(holes);
    }
  }
}

}  // namespace veluser

using namespace veluser;

HWINSTA WINAPI GetProcessWindowStation(void) { return (HWINSTA)(intptr_t)-3; }

BOOL WINAPI GetUserObjectInformationA(HANDLE obj, int index, PVOID info, DWORD length, LPDWORD needed) {
  if (obj != (HANDLE)GetProcessWindowStation() || index != UOI_FLAGS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (needed) *needed = sizeof(USEROBJECTFLAGS);
  if (!info || length < sizeof(USEROBJECTFLAGS)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  USEROBJECTFLAGS f{};
  f.dwFlags = g_screenDriven || strcmp(DisplayName(), "headless") != 0 ? WSF_VISIBLE : 0;
  memcpy(info, &f, sizeof f);
  return TRUE;
}
