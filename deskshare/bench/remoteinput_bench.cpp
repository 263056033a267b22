// What a controller's click costs until it acts on the controlled screen:
//   BM_ClickToInjection: a button press in the viewer's view, through the
//     screen-server double on loopback, admitted by the sender and injected
//     through XTest into an Xvfb screen, until an Xlib window there has the
//     ButtonPress (median and p99 in microseconds). Beside it, the click
//     to its injection: until the sender's XFlush after the faked press has
//     handed the request to the X server (injected_median_us), and the
//     rest, the X server taking it to the window (injection_to_window_us).
//     The bench stands in for XTestFakeButtonEvent and XFlush to see that
//     moment and passes each call on to libXtst and libX11.
//   BM_TcpwireRoundTrip (partner): the input message's 11 bytes sent with
//     tcpwire to a loopback echo and read back.
//   Beside each click, in the same run, the display server's own floor: the
//     same press injected through XTest by a bare client on a connection of
//     its own, until the window has it (xtest_median_us, above_xtest_us).
// Needs an Xvfb binary; without one the benchmark reports why and skips.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "MachineLoad.h"
#include "PictureCompare.h"
#include "RatioReport.h"
#include "ScreenServerDouble.h"
#include "deskshare.h"
#include "platform_test.h"
#include "tcpwire.h"

// Xlib last: its macros (None, Bool, Status) would meet the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>

namespace {
using Clock = std::chrono::steady_clock;
// The connection a press was faked on and not yet flushed, and when the
// flush after it returned (0: not yet).
std::atomic<Display*> g_pressOn{nullptr};
std::atomic<int64_t> g_injectedNs{0};
std::atomic<Display*> g_bare{nullptr};
template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int XTestFakeButtonEvent(Display* d, unsigned int button, Bool press, unsigned long delay) {
  static const auto next = Next<int (*)(Display*, unsigned int, Bool, unsigned long)>("XTestFakeButtonEvent");
  if (press && d != g_bare.load()) g_pressOn = d;
  return next(d, button, press, delay);
}

extern "C" int XFlush(Display* d) {
  static const auto next = Next<int (*)(Display*)>("XFlush");
  const int r = next(d);
  Display* pending = d;
  if (g_pressOn.compare_exchange_strong(pending, nullptr))
    g_injectedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  return r;
}

namespace {

struct Sink : IRemoteControlSink {
  std::atomic<int> login{-1};
  void OnRCConnect(int n) override { login = n; }
  void OnRCNotify(int) override {}
  int OnRCState(int, LPARAM) override { return 0; }
  int OnRCPeerState(int, LPARAM) override { return 0; }
};

// Runs the message loop until done() or the deadline.
template <class F>
bool Pump(F done, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    if (done()) return true;
    std::this_thread::yield();
  }
  return done();
}

// Waits for an X event of that type on the window's connection.
bool WaitEvent(Display* d, int type, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == type) return true;
    }
    const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, left);
  }
}

void Percentiles(benchmark::State& state, std::vector<double> us, const char* prefix) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters[std::string(prefix) + "median_us"] = us[us.size() / 2];
  state.counters[std::string(prefix) + "p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

double g_clickMedian = 0, g_echoMedian = 0, g_xtestMedian = 0, g_injectedMedian = 0;

void BM_ClickToInjection(benchmark::State& state) {
  unsetenv("WAYLAND_DISPLAY");
  picturetest::SdlOnXvfb sdl;
  if (!sdl.ok) {
    state.SkipWithError(("no X server for the run: " + sdl.why).c_str());
    return;
  }
  screendouble::ScreenServerDouble server;
  const uint16_t port = server.Start();
  Sink ss, vs;
  IRemoteControl* sender = Zel_CreateRemoteControl();
  IRemoteControl* viewer = Zel_CreateRemoteControl();
  sender->Init("127.0.0.1", port, 7, 77, &ss, 0);
  viewer->Init("127.0.0.1", port, 9, 99, &vs, 0);
  Display* d = XOpenDisplay(nullptr);
  Display* bare = XOpenDisplay(nullptr);
  g_bare = bare;
  HWND host = nullptr;
  std::vector<double> us, xtestUs, injectedUs, restUs;
  do {
    if (!d || !bare || !Pump([&] { return ss.login == 0 && vs.login == 0; }, 20000)) {
      state.SkipWithError("no login to the screen server double");
      break;
    }
    // The window the clicks land in, over the middle of the X screen.
    const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.event_mask = ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    const Window w = XCreateWindow(d, DefaultRootWindow(d), sw / 4, sh / 4, sw / 2, sh / 2, 0, CopyFromParent,
                                   InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
    XMapRaised(d, w);
    if (!WaitEvent(d, MapNotify, 10000)) {
      state.SkipWithError("the test window did not map");
      break;
    }
    sender->StartSend(0, 0, 0, 0, TRUE);
    sender->SetControlPeer(9);
    constexpr COLORREF kBack = RGB(1, 2, 3);
    host = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    viewer->StartRecv(7, 77, host, kBack, TRUE);
    viewer->EnableControl(TRUE);
    HWND view = nullptr;
    if (!Pump(
            [&] {
              view = GetWindow(host, GW_CHILD);
              return view && (PlatformTest_ClientPixel(view, 320, 240) & 0xFFFFFF) != kBack;
            },
            20000)) {
      state.SkipWithError("the view did not show the screen");
      break;
    }
    XRaiseWindow(d, w);
    XSync(d, False);
    const LPARAM mid = MAKELPARAM(320, 240);
    for (auto _ : state) {
      g_injectedNs = 0;
      const auto t0 = Clock::now();
      SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, mid);
      if (!WaitEvent(d, ButtonPress, 5000)) {
        state.SkipWithError("the click was not injected");
        break;
      }
      const auto t1 = Clock::now();
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      state.PauseTiming();
      if (const int64_t ns = g_injectedNs.load()) {
        const Clock::time_point ti{std::chrono::nanoseconds(ns)};
        injectedUs.push_back(std::chrono::duration<double, std::micro>(ti - t0).count());
        restUs.push_back(std::chrono::duration<double, std::micro>(t1 - ti).count());
      }
      SendMessageA(view, WM_LBUTTONUP, 0, mid);
      WaitEvent(d, ButtonRelease, 5000);
      // The floor: the same press from a bare XTest client, at the middle
      // of the screen, where the viewer's click lands.
      const auto x0 = Clock::now();
      XTestFakeMotionEvent(bare, -1, sw / 2, sh / 2, CurrentTime);
      XTestFakeButtonEvent(bare, 1, True, CurrentTime);
      XFlush(bare);
      if (WaitEvent(d, ButtonPress, 5000))
        xtestUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - x0).count());
      XTestFakeButtonEvent(bare, 1, False, CurrentTime);
      XFlush(bare);
      WaitEvent(d, ButtonRelease, 5000);
      state.ResumeTiming();
    }
  } while (false);
  Percentiles(state, us, "");
  Percentiles(state, xtestUs, "xtest_");
  Percentiles(state, injectedUs, "injected_");
  Percentiles(state, restUs, "injection_to_window_");
  if (!injectedUs.empty()) {
    std::sort(injectedUs.begin(), injectedUs.end());
    g_injectedMedian = injectedUs[injectedUs.size() / 2];
  }
  if (!us.empty()) {
    std::sort(us.begin(), us.end());
    g_clickMedian = us[us.size() / 2];
  }
  if (!xtestUs.empty()) {
    std::sort(xtestUs.begin(), xtestUs.end());
    g_xtestMedian = xtestUs[xtestUs.size() / 2];
    state.counters["above_xtest_us"] = g_clickMedian - g_xtestMedian;
  }
  ReportLoad(state);
  viewer->Uninit();
  sender->Uninit();
  Zel_DestroyRemoteControl(viewer);
  Zel_DestroyRemoteControl(sender);
  if (host) DestroyWindow(host);
  if (d) XCloseDisplay(d);
  g_bare = nullptr;
  if (bare) XCloseDisplay(bare);
}
BENCHMARK(BM_ClickToInjection)->Unit(benchmark::kMicrosecond)->Iterations(1000)->UseRealTime();

// The partner: an echo on loopback that reads a tcpwire frame (4-byte
// length, body) and writes it back.
void BM_TcpwireRoundTrip(benchmark::State& state) {
  tcpwire_startup();
  int lfd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(lfd, 1);
  getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  std::thread echo([lfd] {
    const int s = accept(lfd, nullptr, nullptr);
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<uint8_t> buf(4096);
    for (;;) {
      const ssize_t n = read(s, buf.data(), buf.size());
      if (n <= 0 || write(s, buf.data(), size_t(n)) != n) break;
    }
    close(s);
  });
  const uint32_t h = tcpwire_create();
  std::vector<double> us;
  if (!h || !tcpwire_connect(h, "127.0.0.1", ntohs(a.sin_port))) {
    state.SkipWithError("no loopback connection");
  } else {
    uint8_t msg[11] = {7, 2, 0, 1, 0, 2, 0, 0, 0, 0, 0}, in[64];
    for (auto _ : state) {
      const auto t0 = Clock::now();
      if (tcpwire_send(h, msg, sizeof msg) <= 0 || tcpwire_recv_block(h, in, sizeof in) != int(sizeof msg)) {
        state.SkipWithError("the echo failed");
        break;
      }
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
  }
  if (h) tcpwire_disconnect(h);
  echo.join();
  close(lfd);
  Percentiles(state, us, "");
  if (!us.empty()) {
    std::sort(us.begin(), us.end());
    g_echoMedian = us[us.size() / 2];
  }
  tcpwire_cleanup();
}
BENCHMARK(BM_TcpwireRoundTrip)->Unit(benchmark::kMicrosecond)->Iterations(1000)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  PrintRatio(rep, "BM_ClickToInjection/iterations:1000/real_time", "BM_TcpwireRoundTrip/iterations:1000/real_time",
             "controller's click to the window's ButtonPress, to a tcpwire round trip");
  if (g_clickMedian > 0 && g_echoMedian > 0)
    std::printf(
        "median click to the window's ButtonPress %.0f us, tcpwire round trip %.0f us: %.0f us above the partner\n",
        g_clickMedian, g_echoMedian, g_clickMedian - g_echoMedian);
  if (g_injectedMedian > 0 && g_echoMedian > 0)
    std::printf(
        "median click to injection (the sender's flush of the faked press returned) %.0f us: %.2fx the "
        "tcpwire round trip\n",
        g_injectedMedian, g_injectedMedian / g_echoMedian);
  else
    std::printf("the click's injection was not seen: the bench's stand-ins for XTest were not called\n");
  if (g_clickMedian > 0 && g_xtestMedian > 0)
    std::printf("median bare XTest press to the window %.0f us: the click is %.2fx it, %.0f us above (load %.1f)\n",
                g_xtestMedian, g_clickMedian / g_xtestMedian, g_clickMedian - g_xtestMedian, MachineLoad1());
  benchmark::Shutdown();
  return 0;
}
