// What taking the X11 screen costs:
//   BM_GrabChangesBesideShmCopy: a 1920 x 1080 capture with its changed
//     tiles marked (the source's one pass: copy, top byte masked, compared
//     with the last picture), beside XShmGetImage into a segment of its own
//     and a memcpy of the picture out of it. speed_ratio = partner / ours.
//   BM_ChangeToCapture: a rectangle drawn by another client until a capture
//     has it marked, waiting on the server's damage reports as the sender's
//     capture loop does, beside looking every 100 ms (median and p90 in ms).
// Needs an Xvfb binary; without one the benchmark reports why and skips.
#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "ScreenSource.h"
#include "SideBySide.h"
#include "test_util.h"

// Xlib last: its macros (None, Bool, Status) would meet the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

using namespace deskshare;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 1920, kH = 1080, kTileSize = 64;

struct Xvfb {
  pid_t pid = -1;
  std::string name, why;
  Xvfb() {
    const int display = usertest::StartXvfb(pid, why, "1920x1080x24");
    if (display < 0) return;
    // Up once it answers a client (a loaded machine may take a while). The
    // client stays: the server would reset when its last client leaves.
    for (auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end;)
      if ((keep = XOpenDisplay((":" + std::to_string(display)).c_str())) != nullptr) {
        name = ":" + std::to_string(display);
        return;
      }
    why = "Xvfb does not answer";
  }
  Display* keep = nullptr;
  ~Xvfb() {
    if (keep) XCloseDisplay(keep);
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

Xvfb& TheXvfb() {
  static Xvfb x;
  return x;
}

// The partner: XShmGetImage of the root into its own segment, then the
// picture copied out.
struct ShmCopy {
  Display* d = nullptr;
  XImage* img = nullptr;
  XShmSegmentInfo shm{};
  std::vector<uint32_t> out;
  explicit ShmCopy(const char* name) {
    d = XOpenDisplay(name);
    if (!d) return;
    img = XShmCreateImage(d, DefaultVisual(d, DefaultScreen(d)), unsigned(DefaultDepth(d, DefaultScreen(d))), ZPixmap,
                          nullptr, &shm, kW, kH);
    shm.shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * kH, IPC_CREAT | 0600);
    shm.shmaddr = img->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = False;
    XShmAttach(d, &shm);
    XSync(d, False);
    shmctl(shm.shmid, IPC_RMID, nullptr);
    out.resize(size_t(kW) * kH);
  }
  ~ShmCopy() {
    if (!d) return;
    XShmDetach(d, &shm);
    shmdt(shm.shmaddr);
    img->data = nullptr;
    XDestroyImage(img);
    XCloseDisplay(d);
  }
  void Grab() {
    XShmGetImage(d, DefaultRootWindow(d), img, 0, 0, AllPlanes);
    memcpy(out.data(), img->data, out.size() * 4);
  }
};

void BM_GrabChangesBesideShmCopy(benchmark::State& state) {
  Xvfb& x = TheXvfb();
  if (x.name.empty()) {
    state.SkipWithError(x.why.c_str());
    return;
  }
  std::string why;
  auto src = CreateX11Source(x.name.c_str(), true, &why);
  if (!src) {
    state.SkipWithError(why.c_str());
    return;
  }
  ShmCopy plain(x.name.c_str());
  std::vector<uint32_t> px;
  std::vector<uint8_t> changed;
  const RECT all{0, 0, kW, kH};
  src->GrabChanges(all, kTileSize, px, changed);
  SideBySide(
      state, [&] { src->GrabChanges(all, kTileSize, px, changed); }, [&] { plain.Grab(); }, 5, double(kW) * kH * 4);
}
BENCHMARK(BM_GrabChangesBesideShmCopy)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// Draws at a random place, then captures as the loop does until the tile is
// marked: on a damage report (at once) or every 100 ms.
std::vector<double> ChangeToCapture(const std::string& name, bool onDamage, int rounds) {
  std::string why;
  auto src = CreateX11Source(name.c_str(), true, &why);
  Display* d = XOpenDisplay(name.c_str());
  std::vector<double> ms;
  if (!src || !d) {
    fprintf(stderr, "the capture or the drawing client does not open: %s\n", why.c_str());
    return ms;
  }
  // The drawing client's window over the whole screen, as an application's.
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.event_mask = StructureNotifyMask;
  const Window win = XCreateWindow(d, DefaultRootWindow(d), 0, 0, kW, kH, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
  XMapWindow(d, win);
  for (XEvent e; XNextEvent(d, &e), e.type != MapNotify;) {
  }
  GC gc = XCreateGC(d, win, 0, nullptr);
  std::vector<uint32_t> px;
  std::vector<uint8_t> changed;
  const RECT all{0, 0, kW, kH};
  src->GrabChanges(all, kTileSize, px, changed);
  std::mt19937 rng(5);
  for (int i = 0; i < rounds; ++i) {
    Clock::time_point lastLook{};
    while (src->WaitForChange(0)) {
    }
    const int x = int(rng() % (kW - 10)), y = int(rng() % (kH - 10));
    const size_t tile = size_t(y / kTileSize) * ((kW + kTileSize - 1) / kTileSize) + x / kTileSize;
    XSetForeground(d, gc, rng() & 0xFFFFFF);
    XFillRectangle(d, win, gc, x, y, 4, 4);
    XFlush(d);
    const auto t0 = Clock::now();
    for (;;) {
      if (onDamage) {
        src->WaitForChange(100);
      } else {
        // A 10 Hz poll whose phase the change does not know: the first look
        // comes anywhere in the next 100 ms, then every 100 ms.
        lastLook =
            lastLook < t0 ? t0 + std::chrono::milliseconds(rng() % 100) : lastLook + std::chrono::milliseconds(100);
        std::this_thread::sleep_until(lastLook);
      }
      src->GrabChanges(all, kTileSize, px, changed);
      if (tile < changed.size() && changed[tile]) break;
      if (Clock::now() - t0 > std::chrono::seconds(5)) {
        fprintf(stderr, "round %d: the change at (%d, %d) was not seen\n", i, x, y);
        return ms;
      }
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  XFreeGC(d, gc);
  XDestroyWindow(d, win);
  XCloseDisplay(d);
  return ms;
}

double At(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(double(v.size()) * q))];
}

void BM_ChangeToCapture(benchmark::State& state) {
  Xvfb& x = TheXvfb();
  if (x.name.empty()) {
    state.SkipWithError(x.why.c_str());
    return;
  }
  std::vector<double> damage, poll;
  for (auto _ : state) {
    damage = ChangeToCapture(x.name, true, 30);
    poll = ChangeToCapture(x.name, false, 30);
  }
  if (damage.empty() || poll.empty()) {
    state.SkipWithError("no capture saw the change");
    return;
  }
  state.counters["damage_median_ms"] = At(damage, 0.5);
  state.counters["damage_p90_ms"] = At(damage, 0.9);
  state.counters["poll_median_ms"] = At(poll, 0.5);
  state.counters["poll_p90_ms"] = At(poll, 0.9);
}
BENCHMARK(BM_ChangeToCapture)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
