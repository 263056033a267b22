// The page over WebKitGTK. Every GTK and WebKit object lives on one engine
// thread that owns GLib's default main context; each page has a web view in
// an offscreen window there, never shown. The owner's thread never waits
// for the engine: calls are posted to it, and what it reports (events, the
// damaged pixels) waits in the page's queue until the owner pumps it, so a
// hung page cannot hang the program. With no X display the engine thread
// starts a private Xvfb of its own (a child that ends with the program).
#include "engine_page.h"
#include "critsec.h"
#include "gdifonts.h"
#include "page_limit.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <X11/Xlib.h>

// Xlib's own lost-server handler, the one in place when none was set.
extern "C" int _XDefaultIOError(Display*);
// And its protocol-error handler.
extern "C" int _XDefaultError(Display*, XErrorEvent*);

namespace velweb {

namespace {

// Starts Xvfb on a free display for the engine alone; "" when it cannot.
std::string StartPrivateX(std::string* why) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *why = "no pipe for Xvfb";
    return "";
  }
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]), close(fds[1]);
    *why = "fork failed";
    return "";
  }
  if (pid == 0) {
    // The engine thread lives as long as the process: the server ends
    // with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) dup2(devnull, 0), dup2(devnull, 1), dup2(devnull, 2);
    dup2(fds[1], 3);
    // Nothing else of the program's: a pipe end kept open here would hide
    // its closing from whoever reads the other end.
    close_range(4, ~0U, 0);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  std::string num;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (poll(&p, 1, int(std::max<long>(left, 1))) <= 0) break;
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    if (c >= '0' && c <= '9') num += c;
  }
  close(fds[0]);
  if (num.empty()) {
    kill(pid, SIGTERM);
    *why = "Xvfb did not start";
    return "";
  }
  return ":" + num;
}

// Closes every page still open (the engine thread's, at exit).
void CloseOpenPages();

// Where the lines the engine's own processes print go (the program's
// log); unset, to standard error.
std::atomic<void (*)(const std::string&)> g_outputLine{nullptr};

void HandOn(const std::string& line) {
  if (auto* out = g_outputLine.load()) {
    out(line);
  } else {
    const std::string text = line + "\n";
    if (write(2, text.data(), text.size()) < 0) {
    }
  }
}

// The write end of the pipe that is the standard error of the engine's own
// processes; a thread of its own hands each line on. -1 without a pipe.
int EngineOutputPipe() {
  static const int fd = [] {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    std::thread([in = fds[0]] {
      constexpr size_t kLongestLine = 2048;
      std::string pending;
      char buf[4096];
      for (;;) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buf, size_t(n));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos || pending.size() >= kLongestLine;) {
          const size_t end = std::min(nl, kLongestLine);
          HandOn(pending.substr(0, end));
          pending.erase(0, end == nl ? end + 1 : end);
        }
      }
      close(in);
    }).detach();
    return fds[1];
  }();
  return fd;
}

// What the engine's own processes get on top of the program's environment
// (its private display, its cache folder), each with whether it replaces a
// setting of the user's. Set on the engine thread as it starts, before its
// first process; read wherever the engine makes a launcher.
struct EngineSetting {
  std::string name, value;
  bool replace;
};
CStdMutex g_engineSettingsLock;
std::vector<EngineSetting> g_engineSettings GUARDED_BY(g_engineSettingsLock);

void GiveEngineProcesses(const std::string& name, const std::string& value, bool replace) {
  CMutexScope g(g_engineSettingsLock);
  g_engineSettings.push_back({name, value, replace});
}

// Sets name (unless the user set it and replace is false) for the scope's
// life, then puts back what was there: for what the toolkit reads of it in
// this process once, as it starts. The programs the program starts read
// its environment, so the setting is held no longer than that.
class ScopedSetting {
 public:
  ScopedSetting(const char* name, const std::string& value, bool replace) : m_name(name) {
    const char* was = getenv(name);
    m_had = was != nullptr;
    if (was) m_was = was;
    if (!m_had || replace) m_set = setenv(name, value.c_str(), 1) == 0;
  }
  ~ScopedSetting() {
    if (!m_set) return;
    if (m_had)
      setenv(m_name, m_was.c_str(), 1);
    else
      unsetenv(m_name);
  }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  const char* m_name;
  std::string m_was;
  bool m_had = false, m_set = false;
};

// GIO's subprocess launcher, through which the engine starts its own
// processes (pages, network), on the engine thread: its class's own
// property setter and construction end, chained to from ours.
void (*g_launcherSetProperty)(GObject*, guint, const GValue*, GParamSpec*) = nullptr;
void (*g_launcherConstructed)(GObject*) = nullptr;

// A launcher's flags, which can be given but not read back, kept on it.
GQuark LauncherFlagsQuark() {
  static const GQuark q = g_quark_from_static_string("velweb-launcher-flags");
  return q;
}

void LauncherSetProperty(GObject* o, guint id, const GValue* v, GParamSpec* spec) {
  if (strcmp(spec->name, "flags") == 0)
    g_object_set_qdata(o, LauncherFlagsQuark(), GUINT_TO_POINTER(g_value_get_flags(v)));
  g_launcherSetProperty(o, id, v, spec);
}

void LauncherConstructed(GObject* o) {
  if (g_launcherConstructed) g_launcherConstructed(o);
  GSubprocessLauncher* launcher = G_SUBPROCESS_LAUNCHER(o);
  // The script engine of the web processes keeps no cage of address space
  // for array buffers: inside one (tens of GB mapped at start) a page's
  // buffers would take memory no process limit counts, and the page's hard
  // limit would not hold.
  g_subprocess_launcher_setenv(launcher, "GIGACAGE_ENABLED", "0", TRUE);
  {
    CMutexScope g(g_engineSettingsLock);
    for (const EngineSetting& e : g_engineSettings)
      g_subprocess_launcher_setenv(launcher, e.name.c_str(), e.value.c_str(), e.replace);
  }
  const auto flags = guint(GPOINTER_TO_UINT(g_object_get_qdata(o, LauncherFlagsQuark())));
  const guint ownErrors =
      G_SUBPROCESS_FLAGS_STDERR_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE | G_SUBPROCESS_FLAGS_STDERR_MERGE;
  const int out = EngineOutputPipe();
  if (out >= 0 && !(flags & ownErrors)) {
    const int fd = fcntl(out, F_DUPFD_CLOEXEC, 3);
    if (fd >= 0) g_subprocess_launcher_take_stderr_fd(launcher, fd);
  }
}

// The engine's own processes get what they alone need, set on each
// launcher the engine makes rather than in the program's environment,
// which every program it starts (a browser, the updater, the player)
// inherits; and their standard error is the output pipe, not the user's
// terminal. Before the engine starts its first process.
void SetUpEngineProcesses() {
  auto* klass = G_OBJECT_CLASS(g_type_class_ref(G_TYPE_SUBPROCESS_LAUNCHER));
  g_launcherSetProperty = klass->set_property;
  g_launcherConstructed = klass->constructed;
  klass->set_property = LauncherSetProperty;
  klass->constructed = LauncherConstructed;
}

// The memory a page's web process may take (MB), for contexts made next.
std::atomic<unsigned> g_pageMemoryLimitMb{1024};

// The folder beside this module of the extension each web process loads
// before it is given a page: it sets the process's hard memory limit
// (page_limit.cpp).
std::string PageExtensionFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&PageExtensionFolder), &info) || !info.dli_fname) return "";
  const std::string self = info.dli_fname;
  const size_t slash = self.find_last_of('/');
  return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/" + kPageExtensionFolder;
}

// The data folder named before the engine started: its cache folder is the
// engine's user cache, which the page sandbox mounts (else ~/.cache).
CStdMutex g_firstFolderLock;
std::string g_firstFolder GUARDED_BY(g_firstFolderLock);

// Points the engine's user cache into folder (owner-only), before anything
// of the toolkit reads where it is: the toolkit reads it once, in this
// process, and the engine's processes are given it.
void UseCacheIn(const std::string& folder) {
  if (folder.empty()) return;
  const std::string cache = folder + "/cache";
  mkdir(folder.c_str(), 0700);
  chmod(folder.c_str(), 0700);
  mkdir(cache.c_str(), 0700);
  std::string taken;
  {
    ScopedSetting own("XDG_CACHE_HOME", cache, true);
    taken = g_get_user_cache_dir();
  }
  if (cache != taken)
    fprintf(stderr, "velweb: the engine's cache stays in %s (read before the engine started)\n", taken.c_str());
  GiveEngineProcesses("XDG_CACHE_HOME", cache, true);
}

// The X server the engine started for itself ("" with the user's display),
// and the socket of it its sandboxed web processes are given. The engine
// thread's.
std::string g_privateDisplay;
std::string PrivateDisplaySocket() {
  if (g_privateDisplay.size() < 2 || g_privateDisplay[0] != ':') return "";
  return "/tmp/.X11-unix/X" + g_privateDisplay.substr(1, g_privateDisplay.find('.') - 1);
}

class EngineThread {
 public:
  static EngineThread& Get() {
    static EngineThread* t = Started(new EngineThread);  // lives as long as the process
    return *t;
  }
  // True once Get() made the thread (asking does not start it).
  static bool Running() { return s_running.load(); }
  // True once the program's exit stopped the engine: what is posted then
  // never runs.
  static bool Stopped() { return s_stopped.load(); }
  bool Ok() {
    CMutexScope g(m_startLock);
    return m_ok;
  }
  std::string Why() {
    CMutexScope g(m_startLock);
    return m_why;
  }
  // Runs f on the engine thread. The jobs wait in a queue of our own, in
  // the order posted; GLib's main context only wakes the thread for each:
  // its locks are futexes ThreadSanitizer cannot see, ours it does. The
  // wake-up of another thread's post is a source GLib makes on that thread
  // and frees on the engine thread after Run, which takes the queue's lock
  // first: made under the lock, that hand-off is ordered by ours too. The
  // engine thread's own post runs Run at once, so it wakes after the lock.
  void Post(std::function<void()> f) {
    const bool engineThread = g_main_context_is_owner(nullptr);
    {
      CMutexScope g(m_jobsLock);
      m_jobs.push_back(std::move(f));
      if (!engineThread) Wake();
    }
    if (engineThread) Wake();
  }

 private:
  EngineThread() {
    std::thread([this] {
      std::string why, display;
      const char* d = getenv("DISPLAY");
      if (d && *d) {
        display = d;
      } else {
        display = StartPrivateX(&why);
        // The engine's web processes open the display named in their
        // environment, and with no desktop reach for no accessibility
        // bus either; the program's environment stays the user's, which
        // every program it starts inherits. The caller waits meanwhile.
        if (!display.empty()) {
          g_privateDisplay = display;
          GiveEngineProcesses("DISPLAY", display, true);
          GiveEngineProcesses("NO_AT_BRIDGE", "1", false);
        }
      }
      {
        CMutexScope g(g_firstFolderLock);
        UseCacheIn(g_firstFolder);
      }
      SetUpEngineProcesses();
      // GLib's default context is this thread's for good, from before
      // anyone can post: a post is queued for gtk_main here, never run on
      // the poster's thread (which it would be with the context unowned).
      const bool owner = g_main_context_acquire(nullptr);
      bool ok = false;
      velmora::KeepFontConfigAtExit();
      if (!display.empty()) {
        gdk_set_allowed_backends("x11");
        std::string arg0 = "velmora", arg1 = "--display=" + display;
        char* args[] = {&arg0[0], &arg1[0], nullptr};
        char** argv = args;
        int argc = 2;
        // Xlib has one lost-server handler for the process, and the
        // toolkit puts in its own as it opens its display, which ends the
        // process on the spot. The program's (read by putting Xlib's own
        // in for the instant) goes back in, so that the engine's
        // connections meeting a lost server take the program's road.
        const XIOErrorHandler programs = XSetIOErrorHandler(nullptr);
        XSetIOErrorHandler(programs);
        // So with the protocol-error handler, which the toolkit puts in for
        // good too, and which drops the errors of connections it did not
        // open (the screen's among them): the program's goes back in, and
        // hands the toolkit's own connection's errors to the toolkit's.
        const XErrorHandler programsErrors = XSetErrorHandler(nullptr);
        XSetErrorHandler(programsErrors);
        {
          // The toolkit's accessibility bridge reads it as the toolkit starts.
          std::unique_ptr<ScopedSetting> noBridge;
          if (!g_privateDisplay.empty()) noBridge = std::make_unique<ScopedSetting>("NO_AT_BRIDGE", "1", false);
          ok = gtk_init_check(&argc, &argv);
        }
        if (!ok) why = "no toolkit display on " + display;
        if (ok && programs != _XDefaultIOError) {
          s_programsLostServer = programs;
          t_engine = this;
          XSetIOErrorHandler(OnLostServer);
        }
        if (ok && programsErrors != _XDefaultError) {
          s_programsErrors = programsErrors;
          s_toolkitDisplay = gdk_x11_display_get_xdisplay(gdk_display_get_default());
          s_toolkitErrors = XSetErrorHandler(OnProtocolError);
        }
      }
      if (!owner) ok = false, why = "the default main context is another thread's";
      {
        // Told with the lock held: the waiter returns, and the start's
        // state may go with it, only once the lock is let go.
        CMutexScope g(m_startLock);
        m_ok = ok;
        m_why = why;
        m_started = true;
        m_startCv.notify_all();
      }
      if (!ok) {
        fprintf(stderr, "velweb: the web engine is not available (%s)\n", why.c_str());
        return;
      }
      gtk_main();
      // Left at exit only. This is the engine's main thread and it stays,
      // parked, until the process ends: were it to end, its thread-local
      // teardown (GLib's, the engine's) would run beside the exit's, which
      // frees the same libraries' state.
      CMutexScope g(m_parkLock);
      m_parked = true;
      m_parkCv.notify_all();
      for (;;) g.Wait(m_parkCv);
    }).detach();
    CMutexScope g(m_startLock);
    while (!m_started) g.Wait(m_startCv);
    if (m_ok) std::atexit(AtExit);
  }
  // At exit the engine first ends what was posted to it (pages being
  // given back), closes the pages still open and leaves its loop, so that
  // it runs nothing while the program's exit takes things down; the exit
  // goes on once the thread is parked.
  static void AtExit() {
    EngineThread& t = Get();
    s_stopped.store(true);
    t.Post([] {
      CloseOpenPages();
      s_closed = true;
      gtk_main_quit();
    });
    CMutexScope g(t.m_parkLock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!t.m_parked)
      if (!g.WaitUntil(t.m_parkCv, deadline)) break;
  }
  // Xlib's, on a thread whose connection found the server gone: on the
  // engine thread, which runs nothing more, the exit no longer waits for
  // it; then the program's handler, which ends the program.
  static int OnLostServer(Display* d) {
    if (EngineThread* t = t_engine) {
      CMutexScope g(t->m_parkLock);
      t->m_parked = true;
      t->m_parkCv.notify_all();
    }
    return s_programsLostServer.load()(d);
  }
  // Xlib's, for a protocol error: the toolkit's connection's go to the
  // toolkit (its traps of errors it expects), every other to the program.
  static int OnProtocolError(Display* d, XErrorEvent* e) {
    const XErrorHandler to = d == s_toolkitDisplay.load() ? s_toolkitErrors.load() : s_programsErrors.load();
    return to ? to(d, e) : 0;
  }
  void Wake() { g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, Run, this, nullptr); }
  // One wake-up of Post's: the oldest job waiting.
  static gboolean Run(gpointer p) {
    auto* t = static_cast<EngineThread*>(p);
    std::function<void()> f;
    {
      CMutexScope g(t->m_jobsLock);
      if (t->m_jobs.empty()) return G_SOURCE_REMOVE;
      f = std::move(t->m_jobs.front());
      t->m_jobs.pop_front();
    }
    // Posted after the pages were closed at exit (dispatched in the same
    // turn of the loop): the page it names is gone.
    if (!s_closed) f();
    return G_SOURCE_REMOVE;
  }
  static EngineThread* Started(EngineThread* t) {
    s_running.store(true);
    return t;
  }
  static std::atomic<bool> s_running, s_stopped;
  static bool s_closed;  // the engine thread's
  static std::atomic<XIOErrorHandler> s_programsLostServer;  // set before OnLostServer is put in
  // Set before OnProtocolError is put in, but for the toolkit's handler,
  // which putting it in returns (nothing fails on the toolkit's connection
  // before the engine thread goes on).
  static std::atomic<XErrorHandler> s_programsErrors, s_toolkitErrors;
  static std::atomic<Display*> s_toolkitDisplay;
  static thread_local EngineThread* t_engine;                // on the engine thread only
  // The thread's start: whether the engine runs, and why not.
  CStdMutex m_startLock;
  std::condition_variable m_startCv;
  bool m_started GUARDED_BY(m_startLock) = false;
  bool m_ok GUARDED_BY(m_startLock) = false;
  std::string m_why GUARDED_BY(m_startLock);
  CStdMutex m_jobsLock;
  std::deque<std::function<void()>> m_jobs GUARDED_BY(m_jobsLock);
  CStdMutex m_parkLock;
  std::condition_variable m_parkCv;
  // The thread runs nothing more: parked at exit, or held by a lost server.
  bool m_parked GUARDED_BY(m_parkLock) = false;
};

std::atomic<bool> EngineThread::s_running{false};
std::atomic<bool> EngineThread::s_stopped{false};
bool EngineThread::s_closed = false;
std::atomic<XIOErrorHandler> EngineThread::s_programsLostServer{nullptr};
std::atomic<XErrorHandler> EngineThread::s_programsErrors{nullptr};
std::atomic<XErrorHandler> EngineThread::s_toolkitErrors{nullptr};
std::atomic<Display*> EngineThread::s_toolkitDisplay{nullptr};
thread_local EngineThread* EngineThread::t_engine = nullptr;

}  // namespace

// What the engine thread hands to the owner.
struct EnginePage::Shared {
  CStdMutex lock;
  std::deque<std::function<void(EnginePage&)>> events GUARDED_BY(lock);
  // The page's pixels (BGRX, top-down) as the engine last painted them.
  std::vector<uint32_t> pixels GUARDED_BY(lock);
  int cx GUARDED_BY(lock) = 0, cy GUARDED_BY(lock) = 0;
  RECT damage GUARDED_BY(lock) = {0, 0, 0, 0};
  std::function<void()> wake GUARDED_BY(lock);
  bool gone GUARDED_BY(lock) = false;  // the owner went: what the engine reports is dropped
  // Calls of wake under way (made outside the lock); the owner's going
  // waits for them, since wake may touch what the owner frees next.
  int waking GUARDED_BY(lock) = 0;
  std::condition_variable woken;
};

// The engine thread's half of a page.
struct EnginePage::Page {
  std::shared_ptr<Shared> shared;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // Addresses of loads the owner asked for (already told): not asked again.
  std::deque<std::string> ownerLoads;
  std::vector<WebKitPolicyDecision*> pending;
  // The view's first load, asked for and not yet started: a load the owner
  // asks for meanwhile waits for that start (the engine lost a second load
  // asked before the first one's web process was up, and the page stayed
  // busy for good). Only the latest waits.
  bool firstAsked = false, firstStarted = false;
  WebKitURIRequest* held = nullptr;
  // The waiting load was asked as the first one started: until it starts,
  // what the engine tells of the first one (its commit and end, named by
  // the address now asked) is not the owner's news.
  bool replacing = false;
  // The web process told it reached its memory limit and was ended for it.
  bool atMemoryLimit = false;

  void Report(std::function<void(EnginePage&)> ev) {
    std::function<void()> wake;
    {
      CMutexScope g(shared->lock);
      if (shared->gone) return;
      shared->events.push_back(std::move(ev));
      wake = shared->wake;
      if (wake) shared->waking++;
    }
    if (!wake) return;
    wake();
    CMutexScope g(shared->lock);
    if (--shared->waking == 0) shared->woken.notify_all();
  }
};

namespace {

using Page = EnginePage::Page;

void CopyDamage(Page* p, const GdkRectangle& area) {
  cairo_surface_t* src = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(p->window));
  if (!src) return;
  const int cx = gtk_widget_get_allocated_width(p->window), cy = gtk_widget_get_allocated_height(p->window);
  GdkRectangle r = area;
  const GdkRectangle whole{0, 0, cx, cy};
  if (cx <= 0 || cy <= 0 || !gdk_rectangle_intersect(&r, &whole, &r)) return;
  // The offscreen window is an X pixmap: its damaged part is read into an
  // image of its own, then copied into the shared picture.
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, r.width, r.height);
  cairo_t* cr = cairo_create(img);
  cairo_set_source_surface(cr, src, -r.x, -r.y);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(img);
  const unsigned char* data = cairo_image_surface_get_data(img);
  const int stride = cairo_image_surface_get_stride(img);
  {
    EnginePage::Shared& s = *p->shared;
    CMutexScope g(s.lock);
    if (s.cx != cx || s.cy != cy) {
      s.cx = cx, s.cy = cy;
      s.pixels.assign(size_t(cx) * size_t(cy), 0xffffffffu);
    }
    for (int y = 0; y < r.height; ++y)
      memcpy(&s.pixels[size_t(r.y + y) * size_t(cx) + size_t(r.x)], data + size_t(y) * size_t(stride),
             size_t(r.width) * 4);
    const RECT d{r.x, r.y, r.x + r.width, r.y + r.height};
    if (s.damage.right <= s.damage.left) {
      s.damage = d;
    } else {
      s.damage.left = std::min(s.damage.left, d.left), s.damage.top = std::min(s.damage.top, d.top);
      s.damage.right = std::max(s.damage.right, d.right);
      s.damage.bottom = std::max(s.damage.bottom, d.bottom);
    }
  }
  cairo_surface_destroy(img);
  p->Report([](EnginePage& b) { b.FireInvalidate(); });
}

gboolean OnDamage(GtkWidget*, GdkEventExpose* ev, gpointer user) {
  CopyDamage(static_cast<Page*>(user), ev->area);
  return FALSE;
}

void OnLoadChanged(WebKitWebView* v, WebKitLoadEvent e, gpointer user) {
  auto* p = static_cast<Page*>(user);
  const char* u = webkit_web_view_get_uri(v);
  const std::string url = u ? u : "";
  if (e == WEBKIT_LOAD_STARTED && !p->firstStarted) {
    p->firstStarted = true;
    if (WebKitURIRequest* req = p->held) {
      p->held = nullptr;
      p->replacing = true;
      webkit_web_view_load_request(v, req);
      g_object_unref(req);
      return;
    }
  } else if (e == WEBKIT_LOAD_STARTED) {
    p->replacing = false;
  }
  if (p->replacing) return;
  if (e == WEBKIT_LOAD_COMMITTED) {
    // The history's neighbours, for the owner to ask about before a step.
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(v);
    WebKitBackForwardListItem* bi = webkit_back_forward_list_get_back_item(list);
    WebKitBackForwardListItem* fi = webkit_back_forward_list_get_forward_item(list);
    const char* bu = bi ? webkit_back_forward_list_item_get_uri(bi) : nullptr;
    const char* fu = fi ? webkit_back_forward_list_item_get_uri(fi) : nullptr;
    const std::string back = bu && bi ? bu : "", fwd = fu && fi ? fu : "";
    const bool canBack = bi != nullptr, canFwd = fi != nullptr;
    p->Report([url, back, fwd, canBack, canFwd](EnginePage& b) { b.OnCommitted(url, back, fwd, canBack, canFwd); });
  } else if (e == WEBKIT_LOAD_FINISHED)

    p->Report([url, at = std::chrono::steady_clock::now()](EnginePage& b) { b.OnFinished(url, at); });
}

// The history changed (a step restored from the page cache may tell no
// load): its neighbours and commands go to the owner.
void OnHistory(WebKitBackForwardList* list, WebKitBackForwardListItem*, gpointer, gpointer user) {
  WebKitBackForwardListItem* bi = webkit_back_forward_list_get_back_item(list);
  WebKitBackForwardListItem* fi = webkit_back_forward_list_get_forward_item(list);
  const char* bu = bi ? webkit_back_forward_list_item_get_uri(bi) : nullptr;
  const char* fu = fi ? webkit_back_forward_list_item_get_uri(fi) : nullptr;
  const std::string back = bu ? bu : "", fwd = fu ? fu : "";
  const bool canBack = bi != nullptr, canFwd = fi != nullptr;
  auto* p = static_cast<Page*>(user);
  // A step the engine made without loading anything (restored whole) ends
  // here: no load-finished follows it.
  const bool settled = p->view && !webkit_web_view_is_loading(p->view);
  p->Report([back, fwd, canBack, canFwd, settled](EnginePage& b) { b.OnHistory(back, fwd, canBack, canFwd, settled); });
}

void OnTitle(WebKitWebView* v, GParamSpec*, gpointer user) {
  const char* t = webkit_web_view_get_title(v);
  const std::string title = t ? t : "";
  static_cast<Page*>(user)->Report([title](EnginePage& b) { b.OnTitle(title); });
}

void OnHover(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer user) {
  std::string link;
  if (webkit_hit_test_result_context_is_link(hit) && webkit_hit_test_result_get_link_uri(hit))
    link = webkit_hit_test_result_get_link_uri(hit);
  static_cast<Page*>(user)->Report([link](EnginePage& b) { b.OnHover(link); });
}

// Top-level navigations the page starts go to the owner's beforeNavigate;
// the decision waits for its answer. Addresses that are not browsed, and
// answers that are not pages (downloads), are refused here.
gboolean OnPolicy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type, gpointer user) {
  auto* p = static_cast<Page*>(user);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* r = WEBKIT_RESPONSE_POLICY_DECISION(d);
    if (!webkit_response_policy_decision_is_mime_type_supported(r)) {
      webkit_policy_decision_ignore(d);
      return TRUE;
    }
    return FALSE;
  }
  auto* nd = WEBKIT_NAVIGATION_POLICY_DECISION(d);
  WebKitNavigationAction* nav = webkit_navigation_policy_decision_get_navigation_action(nd);
  const char* u = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
  const std::string url = u ? u : "";
  if (!IsBrowsable(url)) {
    webkit_policy_decision_ignore(d);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A pop-up: the owner finds it a tab (or not); no window is made here.
    webkit_policy_decision_ignore(d);
    p->Report([url](EnginePage& b) { b.OnNewWindow(url); });
    return TRUE;
  }
  const WebKitNavigationType t = webkit_navigation_action_get_navigation_type(nav);
  auto own = std::find(p->ownerLoads.begin(), p->ownerLoads.end(), url);
  if (own != p->ownerLoads.end() && t == WEBKIT_NAVIGATION_TYPE_OTHER) {
    // Asked by the owner: already told. A load it gave up for a later one
    // may still be checked after that one: its address stays listed.
    p->ownerLoads.erase(own);
    return FALSE;
  }
  if (webkit_navigation_action_is_redirect(nav) || t == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD ||
      t == WEBKIT_NAVIGATION_TYPE_RELOAD)
    return FALSE;
  g_object_ref(d);
  p->pending.push_back(d);
  const bool form = t == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED || t == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
  p->Report([url, form, d](EnginePage& b) { b.OnAskNavigate(url, form, d); });
  return TRUE;
}

// Camera, microphone, location, notifications and the rest: refused unasked.
gboolean OnPermission(WebKitWebView*, WebKitPermissionRequest* r, gpointer) {
  webkit_permission_request_deny(r);
  return TRUE;
}
// Context menus, file and colour choosers, option pop-ups, printing, full
// screen and script dialogs would open windows of their own: none is shown.
gboolean Swallow(GtkWidget*, gpointer) { return TRUE; }
GtkWidget* NoWindow(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void OnTerminated(WebKitWebView* v, WebKitWebProcessTerminationReason why, gpointer user) {
  auto* p = static_cast<Page*>(user);
  const char* u = webkit_web_view_get_uri(v);
  const std::string url = u ? u : "about:blank";
  if (std::exchange(p->atMemoryLimit, false)) why = WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT;
  const bool memory = why == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT;
  const std::string html = std::string("<html><head><title>Page stopped</title></head><body><h2>") +
                           (memory ? "This page used too much memory and was stopped." : "This page stopped working.") +
                           "</h2><p>Open it again to retry.</p></body></html>";
  webkit_web_view_load_alternate_html(v, html.c_str(), url.c_str(), nullptr);
  const int reason = int(why);
  p->Report([reason](EnginePage& b) { b.OnCrashed(reason); });
}

// The page's web process tells when the kernel holds it at its memory limit
// (page_limit.cpp): the engine's own look counts less than the kernel does
// and may never reach its stop there, so the process is ended here.
gboolean OnPageMessage(WebKitWebView* v, WebKitUserMessage* m, gpointer user) {
  if (g_strcmp0(webkit_user_message_get_name(m), velweb::kMemoryLimitMessage) != 0) return FALSE;
  auto* p = static_cast<Page*>(user);
  if (!p->atMemoryLimit) {
    p->atMemoryLimit = true;
    webkit_web_view_terminate_web_process(v);
  }
  return TRUE;
}

// The engine's context of each data folder, made on the engine thread and
// kept for the process; a folder whose files were cleared opens a fresh
// cookie file when its next page is made.
struct Context {
  WebKitWebContext* ctx = nullptr;
  bool cleared = false;
};
std::map<std::string, Context>& Contexts() {
  static auto* contexts = new std::map<std::string, Context>;
  return *contexts;
}

void KeepCookiesIn(WebKitWebsiteDataManager* dm, const std::string& folder) {
  const std::string cookies = folder + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(dm), cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

WebKitWebContext* ContextFor(const std::string& folder) {
  auto& contexts = Contexts();
  auto it = contexts.find(folder);
  if (it != contexts.end()) {
    if (it->second.cleared) {
      it->second.cleared = false;
      mkdir(folder.c_str(), 0700);
      KeepCookiesIn(webkit_web_context_get_website_data_manager(it->second.ctx), folder);
    }
    return it->second.ctx;
  }
  WebKitWebsiteDataManager* dm;
  if (folder.empty()) {
    dm = webkit_website_data_manager_new_ephemeral();
  } else {
    mkdir(folder.c_str(), 0700);
    chmod(folder.c_str(), 0700);
    const std::string data = folder + "/data", cache = folder + "/cache";
    dm = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(),
                                         nullptr);
  }
  // A page's web process is held under a memory limit: the kernel refuses
  // it more (the extension set up below). The engine, looking once a second,
  // frees what it can as the process nears the limit and stops the page
  // below it; the extension ends a process that the kernel holds at its
  // limit before the engine's count gets there, so that a page refused
  // memory does not go on at its limit.
  WebKitMemoryPressureSettings* mem = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(mem, g_pageMemoryLimitMb.load());
  webkit_memory_pressure_settings_set_strict_threshold(mem, 0.75);
  webkit_memory_pressure_settings_set_conservative_threshold(mem, 0.5);
  webkit_memory_pressure_settings_set_kill_threshold(mem, 0.9);
  webkit_memory_pressure_settings_set_poll_interval(mem, 1.0);
  auto* ctx = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", dm, "memory-pressure-settings", mem, nullptr));
  webkit_memory_pressure_settings_free(mem);
  if (!folder.empty()) KeepCookiesIn(dm, folder);
  g_object_unref(dm);
  const std::string extensions = PageExtensionFolder();
  if (access((extensions + "/" + kPageExtension).c_str(), R_OK) != 0)
    fprintf(stderr, "velweb: %s/%s is missing: pages run without their hard memory limit\n", extensions.c_str(),
            kPageExtension);
  webkit_web_context_set_web_extensions_directory(ctx, extensions.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(ctx, g_variant_new_uint32(g_pageMemoryLimitMb.load()));
  webkit_web_context_set_sandbox_enabled(ctx, TRUE);
  // The sandbox lets in the display named in the program's environment;
  // the engine's own is named only in its processes'.
  const std::string xSocket = PrivateDisplaySocket();
  if (!xSocket.empty() && access(xSocket.c_str(), F_OK) == 0)
    webkit_web_context_add_path_to_sandbox(ctx, xSocket.c_str(), FALSE);
  webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  // Downloads the policy let through anyway end at once.
  g_signal_connect(ctx, "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer) { webkit_download_cancel(d); }),
                   nullptr);
  contexts[folder].ctx = ctx;
  return ctx;
}

// The pages made and not yet closed (the engine thread's).
std::set<Page*>& OpenPages() {
  static auto* pages = new std::set<Page*>;
  return *pages;
}

void MakePage(Page* p, const std::string& folder, int cx, int cy) {
  OpenPages().insert(p);
  p->window = gtk_offscreen_window_new();
  p->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ContextFor(folder), nullptr));
  gtk_widget_set_size_request(GTK_WIDGET(p->view), std::max(1, cx), std::max(1, cy));
  WebKitSettings* s = webkit_web_view_get_settings(p->view);
  webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(s, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(s, FALSE);
  webkit_settings_set_enable_fullscreen(s, FALSE);
  // No page kept whole for a history step: now and then, on a busy machine,
  // a step back into a kept page started and never committed, leaving the
  // page busy for good. A step reloads the page (the HTTP cache serves it).
  webkit_settings_set_enable_page_cache(s, FALSE);
  gtk_container_add(GTK_CONTAINER(p->window), GTK_WIDGET(p->view));
  g_signal_connect(p->window, "damage-event", G_CALLBACK(OnDamage), p);
  g_signal_connect(p->view, "load-changed", G_CALLBACK(OnLoadChanged), p);
  g_signal_connect(p->view, "notify::title", G_CALLBACK(OnTitle), p);
  g_signal_connect(webkit_web_view_get_back_forward_list(p->view), "changed", G_CALLBACK(OnHistory), p);
  g_signal_connect(p->view, "mouse-target-changed", G_CALLBACK(OnHover), p);
  g_signal_connect(p->view, "decide-policy", G_CALLBACK(OnPolicy), p);
  g_signal_connect(p->view, "permission-request", G_CALLBACK(OnPermission), p);
  g_signal_connect(p->view, "web-process-terminated", G_CALLBACK(OnTerminated), p);
  g_signal_connect(p->view, "user-message-received", G_CALLBACK(OnPageMessage), p);
  g_signal_connect(p->view, "create", G_CALLBACK(NoWindow), p);
  for (const char* sig : {"context-menu", "run-file-chooser", "run-color-chooser", "show-option-menu", "print",
                          "enter-fullscreen", "script-dialog"})
    g_signal_connect(p->view, sig, G_CALLBACK(Swallow), p);
  gtk_widget_show_all(p->window);
}

// Gives the page's view and decisions back to the engine, and the page.
void ClosePage(Page* p) {
  OpenPages().erase(p);
  for (WebKitPolicyDecision* d : p->pending) {
    webkit_policy_decision_ignore(d);
    g_object_unref(d);
  }
  if (p->held) g_object_unref(p->held);
  if (p->window) {
    g_signal_handlers_disconnect_by_data(p->view, p);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(p->view), p);
    g_signal_handlers_disconnect_by_data(p->window, p);
    gtk_widget_destroy(p->window);
  }
  delete p;
}

void CloseOpenPages() {
  const std::set<Page*> open = OpenPages();
  for (Page* p : open) {
    // Its owner may outlive the engine (a static): told nothing more.
    {
      CMutexScope g(p->shared->lock);
      p->shared->gone = true;
      p->shared->wake = nullptr;
    }
    ClosePage(p);
  }
}

// An input event aimed at the view's window, as the toolkit would make it.
GdkEvent* NewEvent(Page* p, GdkEventType type) {
  GdkEvent* e = gdk_event_new(type);
  GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(p->view));
  e->any.window = GDK_WINDOW(g_object_ref(w));
  e->any.send_event = TRUE;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  const bool key = type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE;
  GdkDevice* dev = key ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat);
  gdk_event_set_device(e, dev);
  gdk_event_set_source_device(e, dev);
  return e;
}

guint32 Now() { return guint32(g_get_monotonic_time() / 1000); }

void Deliver(GdkEvent* e) {
  gtk_main_do_event(e);
  gdk_event_free(e);
}

}  // namespace

void EnginePage::SetMemoryLimit(unsigned mb) { g_pageMemoryLimitMb.store(std::max(mb, 64u)); }

void EnginePage::SetFirstFolder(const std::string& folder) {
  CMutexScope g(g_firstFolderLock);
  if (!EngineThread::Running()) g_firstFolder = folder;
}

bool EnginePage::Available(std::string* why) {
  EngineThread& t = EngineThread::Get();
  if (why) *why = t.Why();
  return t.Ok();
}

namespace {

// A clear asked of the engine thread; the caller waits for done.
struct ClearJob {
  std::string folder;
  CStdMutex lock;
  std::condition_variable cv;
  bool done GUARDED_BY(lock) = false, ok GUARDED_BY(lock) = false;
  void Finish(bool result) {
    CMutexScope g(lock);
    ok = result;
    done = true;
    cv.notify_all();
  }
};

void OnCleared(GObject* dm, GAsyncResult* res, gpointer user) {
  auto* job = static_cast<std::shared_ptr<ClearJob>*>(user);
  GError* err = nullptr;
  const bool cleared = webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(dm), res, &err);
  if (err) {
    fprintf(stderr, "velweb: the engine could not clear %s (%s)\n", (*job)->folder.c_str(), err->message);
    g_error_free(err);
  }
  // The engine holds nothing more to write: what is left on disk goes.
  Contexts()[(*job)->folder].cleared = true;
  (*job)->Finish(RemoveDataFiles((*job)->folder) && cleared);
  delete job;
}

}  // namespace

bool EnginePage::ClearData(const std::string& folder) {
  // Never used by the engine in this process: the files alone.
  if (!EngineThread::Running() || !Available() || EngineThread::Stopped()) return RemoveDataFiles(folder);
  auto job = std::make_shared<ClearJob>();
  job->folder = folder;
  // Posted after the pages closed before it: their stores are shut first.
  EngineThread::Get().Post([job] {
    auto it = Contexts().find(job->folder);
    if (it == Contexts().end()) return job->Finish(RemoveDataFiles(job->folder));
    // The network process writes storage and cookies behind the pages'
    // backs: cleared through it, so that nothing writes them back later.
    webkit_website_data_manager_clear(webkit_web_context_get_website_data_manager(it->second.ctx),
                                      WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, OnCleared,
                                      new std::shared_ptr<ClearJob>(job));
  });
  CMutexScope g(job->lock);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!job->done)
    if (!g.WaitUntil(job->cv, deadline)) break;
  if (!job->done) {
    fprintf(stderr, "velweb: the engine did not clear %s in time\n", folder.c_str());
    return false;
  }
  return job->ok;
}

EnginePage::EnginePage(Browser& owner, Events& events, bool engine, const std::string& dataFolder)
    : m_owner(owner), m_events(events), m_shared(std::make_shared<Shared>()) {
  m_engineWanted = engine;
  if (!engine || !Available()) return;
  m_page = new Page;
  m_page->shared = m_shared;
  Page* p = m_page;
  EngineThread::Get().Post([p, dataFolder] { MakePage(p, dataFolder, 16, 16); });
}

EnginePage::~EnginePage() {
  {
    CMutexScope g(m_shared->lock);
    m_shared->gone = true;
    m_shared->wake = nullptr;
    while (m_shared->waking > 0) g.Wait(m_shared->woken);
  }
  if (!m_page) return;
  Page* p = m_page;
  // After the engine stopped (a page closed by a static's destructor) it
  // was closed already.
  EngineThread::Get().Post([p] { ClosePage(p); });
}

#define VELWEB_ON_PAGE(...)                         \
  do {                                              \
    if (!m_page) break;                             \
    Page* p = m_page;                               \
    EngineThread::Get().Post([=] { __VA_ARGS__; }); \
  } while (0)

bool EnginePage::Navigate(const std::string& given, DWORD flags, const std::string& target,
                          const std::string& headers) {
  // From here on the address is the one sent, as a browser sends it.
  const std::string url = IsBrowsable(given) ? EngineAddress(given) : "";
  if (url.empty()) {
    SetStatus("Not opened: " + given.substr(0, 64));
    return false;
  }
  if (!target.empty() && target != "_self" && target != "_top" && target != "_parent") {
    OnNewWindow(url);
    return true;
  }
  if (m_events.beforeNavigate && m_events.beforeNavigate(url, flags, target, headers)) return false;
  m_url = url;
  SyncWake();
  if (!m_page) {
    if (m_engineWanted) SetStatus("The web engine is not available");
    return true;
  }
  m_busy = true;
  Page* p = m_page;
  EngineThread::Get().Post([p, url, headers] {
    WebKitURIRequest* req = webkit_uri_request_new(url.c_str());
    // As the engine spells it (the policy check compares it).
    p->ownerLoads.push_back(webkit_uri_request_get_uri(req));
    if (p->ownerLoads.size() > 16) p->ownerLoads.pop_front();
    SoupMessageHeaders* h = webkit_uri_request_get_http_headers(req);
    size_t i = 0;
    while (h && i < headers.size()) {
      size_t j = headers.find_first_of("\r\n", i);
      if (j == std::string::npos) j = headers.size();
      const std::string line = headers.substr(i, j - i);
      const size_t colon = line.find(':');
      if (colon != std::string::npos && colon > 0) {
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value[0] == ' ') value.erase(0, 1);
        soup_message_headers_append(h, line.substr(0, colon).c_str(), value.c_str());
      }
      i = j + 1;
    }
    if (p->firstAsked && !p->firstStarted) {
      if (p->held) g_object_unref(p->held);
      p->held = req;
      return;
    }
    p->firstAsked = true;
    webkit_web_view_load_request(p->view, req);
    g_object_unref(req);
  });
  return true;
}

// A history step is told to the owner first, as any navigation it asks for
// (the room's followers take steps as navigations); the engine's policy
// check then lets it through unasked.
bool EnginePage::GoBack() {
  if (!m_canBack) return false;
  if (m_events.beforeNavigate && m_events.beforeNavigate(m_backUrl, 0, "", "")) return false;
  m_url = m_backUrl;
  m_busy = true;
  VELWEB_ON_PAGE(webkit_web_view_go_back(p->view));
  return true;
}

bool EnginePage::GoForward() {
  if (!m_canForward) return false;
  if (m_events.beforeNavigate && m_events.beforeNavigate(m_forwardUrl, 0, "", "")) return false;
  m_url = m_forwardUrl;
  m_busy = true;
  VELWEB_ON_PAGE(webkit_web_view_go_forward(p->view));
  return true;
}

void EnginePage::Stop() {
  m_busy = false;
  VELWEB_ON_PAGE({
    if (p->held) g_object_unref(p->held);  // a waiting load is stopped too
    p->held = nullptr;
    webkit_web_view_stop_loading(p->view);
  });
}

void EnginePage::Refresh() { VELWEB_ON_PAGE(webkit_web_view_reload(p->view)); }

void EnginePage::EndWebProcess() { VELWEB_ON_PAGE(webkit_web_view_terminate_web_process(p->view)); }

namespace {

struct ScriptJob {
  Page* page;
  std::function<void(const std::string&)> done;
};

void OnScriptDone(GObject* view, GAsyncResult* res, gpointer user) {
  std::unique_ptr<ScriptJob> job(static_cast<ScriptJob*>(user));
  GError* err = nullptr;
  JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, &err);
  std::string text;
  if (v) {
    char* t = jsc_value_to_string(v);
    if (t) text = t;
    g_free(t);
    g_object_unref(v);
  }
  if (err) g_error_free(err);
  // The page may have closed meanwhile: told only while it is open.
  if (!OpenPages().count(job->page)) return;
  job->page->Report([text, done = std::move(job->done)](EnginePage&) { done(text); });
}

}  // namespace

void EnginePage::RunScript(const std::string& script, std::function<void(const std::string&)> done) {
  if (!m_page) {
    done("");
    return;
  }
  Page* p = m_page;
  EngineThread::Get().Post([p, script, done = std::move(done)]() mutable {
    webkit_web_view_evaluate_javascript(p->view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                        OnScriptDone, new ScriptJob{p, std::move(done)});
  });
}

void EnginePage::SetSize(int cx, int cy) {
  SyncWake();
  if (cx == m_cx && cy == m_cy) return;
  m_cx = cx, m_cy = cy;
  // An offscreen window takes its child's size.
  VELWEB_ON_PAGE({
    gtk_widget_set_size_request(GTK_WIDGET(p->view), std::max(1, cx), std::max(1, cy));
    gtk_window_resize(GTK_WINDOW(p->window), std::max(1, cx), std::max(1, cy));
  });
}

void EnginePage::MouseMove(int x, int y) {
  VELWEB_ON_PAGE({
    GdkEvent* e = NewEvent(p, GDK_MOTION_NOTIFY);
    e->motion.x = x, e->motion.y = y, e->motion.x_root = x, e->motion.y_root = y;
    e->motion.time = Now();
    Deliver(e);
  });
}

void EnginePage::MouseLeave() {
  VELWEB_ON_PAGE({
    GdkEvent* e = NewEvent(p, GDK_LEAVE_NOTIFY);
    e->crossing.time = Now();
    e->crossing.mode = GDK_CROSSING_NORMAL;
    Deliver(e);
  });
}

void EnginePage::MouseButton(int button, bool down, int x, int y) {
  VELWEB_ON_PAGE({
    GdkEvent* e = NewEvent(p, down ? GDK_BUTTON_PRESS : GDK_BUTTON_RELEASE);
    e->button.x = x, e->button.y = y, e->button.x_root = x, e->button.y_root = y;
    e->button.button = guint(button), e->button.time = Now();
    if (!down) e->button.state = button == 1 ? GDK_BUTTON1_MASK : button == 3 ? GDK_BUTTON3_MASK : 0;
    Deliver(e);
  });
}

void EnginePage::Wheel(int delta, int x, int y) {
  VELWEB_ON_PAGE({
    GdkEvent* e = NewEvent(p, GDK_SCROLL);
    e->scroll.x = x, e->scroll.y = y, e->scroll.x_root = x, e->scroll.y_root = y;
    e->scroll.time = Now();
    e->scroll.direction = GDK_SCROLL_SMOOTH;
    e->scroll.delta_y = -double(delta) / 120.0;
    Deliver(e);
  });
}

void EnginePage::Focus(bool in) {
  VELWEB_ON_PAGE({
    if (in) gtk_window_set_focus(GTK_WINDOW(p->window), GTK_WIDGET(p->view));
    GdkEvent* e = NewEvent(p, GDK_FOCUS_CHANGE);
    e->focus_change.in = in;
    gtk_widget_send_focus_change(GTK_WIDGET(p->view), e);
    gdk_event_free(e);
  });
}

namespace {

void SendKey(Page* p, guint keyval, bool down) {
  GdkEvent* e = NewEvent(p, down ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
  e->key.keyval = keyval, e->key.time = Now();
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &n) &&
      n > 0)
    e->key.hardware_keycode = guint16(keys[0].keycode);
  g_free(keys);
  Deliver(e);
}

}  // namespace

void EnginePage::Char(unsigned cp) {
  if (cp < 0x20 || cp == 0x7f) return;  // control keys come with Key
  VELWEB_ON_PAGE({
    const guint keyval = gdk_unicode_to_keyval(cp);
    SendKey(p, keyval, true);
    SendKey(p, keyval, false);
  });
}

void EnginePage::Key(UINT vk, bool down) {
  static const struct {
    UINT vk;
    guint keyval;
  } kKeys[] = {
      {VK_BACK, GDK_KEY_BackSpace}, {VK_TAB, GDK_KEY_Tab},   {VK_RETURN, GDK_KEY_Return},
      {VK_ESCAPE, GDK_KEY_Escape},  {VK_LEFT, GDK_KEY_Left}, {VK_RIGHT, GDK_KEY_Right},
      {VK_UP, GDK_KEY_Up},          {VK_DOWN, GDK_KEY_Down}, {VK_PRIOR, GDK_KEY_Page_Up},
      {VK_NEXT, GDK_KEY_Page_Down}, {VK_HOME, GDK_KEY_Home}, {VK_END, GDK_KEY_End},
      {VK_DELETE, GDK_KEY_Delete},
  };
  guint keyval = 0;
  for (const auto& k : kKeys)
    if (k.vk == vk) keyval = k.keyval;
  if (!keyval) return;  // characters come with Char
  VELWEB_ON_PAGE(SendKey(p, keyval, down));
}

void EnginePage::SyncWake() {
  CMutexScope g(m_shared->lock);
  m_shared->wake = m_events.wake;
}

bool EnginePage::Pump() {
  std::deque<std::function<void(EnginePage&)>> todo;
  {
    CMutexScope g(m_shared->lock);
    todo.swap(m_shared->events);
    m_shared->wake = m_events.wake;
  }
  for (auto& ev : todo) ev(*this);
  return !todo.empty();
}

void EnginePage::Draw(HDC dc) {
  const RECT rc{0, 0, m_cx, m_cy};
  Shared& s = *m_shared;
  CMutexScope g(s.lock);
  if (s.pixels.empty()) {
    FillRect(dc, &rc, (HBRUSH)GetStockObject(WHITE_BRUSH));
    return;
  }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = s.cx;
  bi.bmiHeader.biHeight = -s.cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, 0, 0, DWORD(s.cx), DWORD(s.cy), 0, 0, 0, UINT(s.cy), s.pixels.data(), &bi, DIB_RGB_COLORS);
  // Outside the engine's last picture (a resize not painted yet): white.
  if (m_cx > s.cx) {
    const RECT r{s.cx, 0, m_cx, m_cy};
    FillRect(dc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
  }
  if (m_cy > s.cy) {
    const RECT r{0, s.cy, std::min(m_cx, s.cx), m_cy};
    FillRect(dc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
  }
}

void EnginePage::FireInvalidate() {
  RECT d;
  {
    CMutexScope g(m_shared->lock);
    d = m_shared->damage;
    m_shared->damage = RECT{0, 0, 0, 0};
  }
  if (d.right <= d.left) return;
  if (m_events.damage)
    m_events.damage(d);
  else if (m_events.invalidate)
    m_events.invalidate();
}

void EnginePage::OnCommitted(const std::string& url, const std::string& backUrl, const std::string& forwardUrl,
                             bool back, bool forward) {
  m_url = url;
  m_backUrl = backUrl, m_forwardUrl = forwardUrl;
  if (m_events.navigateComplete) m_events.navigateComplete(url);
  FireCommandState(back, forward);
}

void EnginePage::OnHistory(const std::string& backUrl, const std::string& forwardUrl, bool back, bool forward,
                           bool settled) {
  m_backUrl = backUrl, m_forwardUrl = forwardUrl;
  if (settled) m_busy = false;
  FireCommandState(back, forward);
}

void EnginePage::OnFinished(const std::string& url, std::chrono::steady_clock::time_point at) {
  m_finishedAt = at;
  m_busy = false;
  if (m_events.documentComplete) m_events.documentComplete(url);
}

void EnginePage::OnTitle(const std::string& title) {
  m_title = title.empty() ? m_url : title;
  if (m_events.title) m_events.title(m_title);
}

void EnginePage::OnHover(const std::string& link) {
  if (link == m_hoverLink) return;
  m_hoverLink = link;
  SetStatus(link);
}

void EnginePage::OnAskNavigate(const std::string& url, bool form, void* decision) {
  const bool cancel = m_events.beforeNavigate && m_events.beforeNavigate(url, form ? kNavFormSubmission : 0, "", "");
  if (!cancel) m_url = url, m_busy = true;
  auto* d = static_cast<WebKitPolicyDecision*>(decision);
  VELWEB_ON_PAGE({
    auto& pend = p->pending;
    auto it = std::find(pend.begin(), pend.end(), d);
    if (it == pend.end()) return;
    pend.erase(it);
    if (cancel)
      webkit_policy_decision_ignore(d);
    else
      webkit_policy_decision_use(d);
    g_object_unref(d);
  });
}

void EnginePage::OnNewWindow(const std::string& url) {
  bool cancel = false;
  Browser* other = m_events.newWindow ? m_events.newWindow(url, &cancel) : nullptr;
  // Through the other browser's page: the module calls nothing of the
  // program's own.
  if (other && !cancel && other != &m_owner) other->m_page->Navigate(url, 0, "", "");
}

void EnginePage::OnCrashed(int reason) {
  fprintf(stderr, "velweb: the web process of %s ended (reason %d); an error page is shown\n", m_url.c_str(), reason);
  m_busy = false;
  const std::string why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                              ? "This page used too much memory and was stopped"
                              : "This page stopped working";
  SetStatus(why);
  if (m_events.stopped) m_events.stopped(m_url, why);
}

void EnginePage::SetStatus(const std::string& s) {
  if (s == m_status) return;
  m_status = s;
  if (m_events.statusText) m_events.statusText(s);
}

void EnginePage::FireCommandState(bool back, bool forward) {
  if (back != m_canBack && m_events.commandStateChange) m_events.commandStateChange(CSC_BACK, back);
  if (forward != m_canForward && m_events.commandStateChange) m_events.commandStateChange(CSC_FORWARD, forward);
  m_canBack = back, m_canForward = forward;
}

}  // namespace velweb

// The module's one entry point, found by the program when it loads it.
extern "C" __attribute__((visibility("default"))) const velweb::EngineApi* velweb_engine_api() {
  using velweb::EnginePage;
  static const velweb::EngineApi api = {
      velweb::kEngineApiVersion,
      [](velweb::Browser& owner, velweb::Events& events, const std::string& folder) -> velweb::PageImpl* {
        return new EnginePage(owner, events, true, folder);
      },
      [](std::string* why) { return EnginePage::Available(why); },
      [](const std::string& folder) { return EnginePage::ClearData(folder); },
      [](const std::string& folder) { EnginePage::SetFirstFolder(folder); },
      [](unsigned mb) { EnginePage::SetMemoryLimit(mb); },
      [](void (*line)(const std::string&)) { velweb::g_outputLine.store(line); },
      [](const std::string& url) { return velweb::IsBrowsable(url) ? velweb::EngineAddress(url) : std::string(); },
  };
  return &api;
}
