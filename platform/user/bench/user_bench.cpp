// Window-manager figures: posted messages per second on one thread, the
// round trip of a cross-thread SendMessage, and composing a 1280 x 1024
// desktop with ten windows side by side with pixman composing the same.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstring>
#include <vector>

#include "../../../tests/bench/SideBySide.h"

#include "platform_test.h"
#include "windows.h"

namespace {

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER) return (LRESULT)wp + 1;
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HBRUSH b = CreateSolidBrush(RGB(40 * (GetDlgCtrlID(h) % 6), 80, 160));
    FillRect(dc, &ps.rcPaint, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, m, wp, lp);
}

void Register() {
  static bool done = false;
  if (done) return;
  done = true;
  PlatformTest_UseHeadlessDisplay();
  WNDCLASS wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "BenchWnd";
  wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  RegisterClass(&wc);
}

void BM_PostGetDispatch(benchmark::State& state) {
  Register();
  HWND w = CreateWindowEx(0, "BenchWnd", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  MSG m;
  for (auto _ : state) {
    PostMessage(w, WM_USER, 1, 0);
    GetMessage(&m, nullptr, 0, 0);
    benchmark::DoNotOptimize(DispatchMessage(&m));
  }
  state.SetItemsProcessed(state.iterations());
  DestroyWindow(w);
}
BENCHMARK(BM_PostGetDispatch);

DWORD WINAPI Owner(LPVOID p) {
  auto* out = (std::atomic<HWND>*)p;
  HWND w = CreateWindowEx(0, "BenchWnd", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  *out = w;
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
  DestroyWindow(w);
  return 0;
}

// The partner: a request and its answer between two threads over one mutex
// and two condition variables, the least a blocking round trip costs.
struct CondPingPong {
  std::mutex m;
  std::condition_variable ask, answer;
  bool asked = false, answered = false, stop = false;
  long value = 0;
  std::thread peer{[this] {
    std::unique_lock<std::mutex> l(m);
    for (;;) {
      ask.wait(l, [&] { return asked || stop; });
      if (stop) return;
      asked = false;
      value += 1;
      answered = true;
      answer.notify_one();
    }
  }};
  long RoundTrip(long v) {
    std::unique_lock<std::mutex> l(m);
    value = v;
    asked = true;
    ask.notify_one();
    answer.wait(l, [&] { return answered; });
    answered = false;
    return value;
  }
  ~CondPingPong() {
    {
      std::lock_guard<std::mutex> l(m);
      stop = true;
    }
    ask.notify_one();
    peer.join();
  }
};

void BM_CrossThreadSendRoundTripVsCondVar(benchmark::State& state) {
  Register();
  std::atomic<HWND> w{nullptr};
  DWORD tid;
  HANDLE t = CreateThread(nullptr, 0, Owner, &w, 0, &tid);
  while (!w.load()) {
  }
  CondPingPong cv;
  SideBySide(
      state, [&] { benchmark::DoNotOptimize(SendMessage(w.load(), WM_USER, 1, 0)); },
      [&] { benchmark::DoNotOptimize(cv.RoundTrip(1)); }, 100);
  PostThreadMessage(tid, WM_QUIT, 0, 0);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
}
BENCHMARK(BM_CrossThreadSendRoundTripVsCondVar)->UseRealTime();

// The partner: the same desktop composed with pixman from ten 640 x 480
// window surfaces (with frames: the sizes our windows have) over the
// background, every frame in full, as a compositor without damage tracking
// does.
struct PixmanDesktop {
  std::vector<uint32_t> frame;
  pixman_image_t* dst;
  std::vector<pixman_image_t*> wins;
  PixmanDesktop() : frame(1280 * 1024) {
    dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, 1280, 1024, frame.data(), 1280 * 4);
    for (int i = 0; i < 10; ++i) {
      pixman_image_t* w = pixman_image_create_bits(PIXMAN_x8r8g8b8, 640, 480, nullptr, 640 * 4);
      pixman_color_t c{uint16_t(0x2800 * (i % 6)), 0x5000, 0xA000, 0xFFFF};
      pixman_box32_t all{0, 0, 640, 480};
      pixman_image_fill_boxes(PIXMAN_OP_SRC, w, &c, 1, &all);
      wins.push_back(w);
    }
  }
  ~PixmanDesktop() {
    for (auto* w : wins) pixman_image_unref(w);
    pixman_image_unref(dst);
  }
  void Compose() {
    pixman_color_t bg{0x3A00, 0x6E00, 0xA500, 0xFFFF};
    pixman_box32_t all{0, 0, 1280, 1024};
    pixman_image_fill_boxes(PIXMAN_OP_SRC, dst, &bg, 1, &all);
    for (int i = 9; i >= 0; --i)
      pixman_image_composite32(PIXMAN_OP_SRC, wins[(size_t)i], nullptr, dst, 0, 0, 0, 0, 40 * i, 30 * i, 640, 480);
  }
};

struct TenWindows {
  std::vector<HWND> ws;
  TenWindows() {
    Register();
    for (int i = 0; i < 10; ++i)
      ws.push_back(CreateWindowEx(0, "BenchWnd", "w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40 * i, 30 * i, 640, 480,
                                  nullptr, nullptr, nullptr, nullptr));
    PlatformTest_RunUntilIdle();
  }
  ~TenWindows() {
    for (HWND x : ws) DestroyWindow(x);
  }
};

// Composing the whole desktop from scratch: ours culls what opaque windows
// cover; pixman draws every window back to front.
void BM_ComposeTenWindowsFullVsPixman(benchmark::State& state) {
  TenWindows ten;
  PixmanDesktop pix;
  std::vector<uint32_t> px;
  int w, h;
  SideBySide(state, [&] { PlatformTest_DesktopPixels(px, w, h); }, [&] { pix.Compose(); });
}
BENCHMARK(BM_ComposeTenWindowsFullVsPixman)->Unit(benchmark::kMillisecond);

// A frame shown on the (headless) screen, which keeps a copy, and read
// back: with one window repainted per frame (ours composes that window's
// area again) and with nothing changed. The partner composes in full and
// makes the same two copies.
void PresentFrames(benchmark::State& state, bool repaint) {
  TenWindows ten;
  PixmanDesktop pix;
  std::vector<uint32_t> px, shown(1280 * 1024), back;
  int w, h, k = 0;
  SideBySide(
      state,
      [&] {
        if (repaint) {
          InvalidateRect(ten.ws[(size_t)(k++ % 10)], nullptr, FALSE);
          PlatformTest_RunUntilIdle();
        }
        PlatformTest_PresentAndScreenshot(px, w, h);
      },
      [&] {
        pix.Compose();
        std::memcpy(shown.data(), pix.frame.data(), shown.size() * 4);
        back = shown;
      });
}
void BM_PresentOneWindowRepaintedVsPixman(benchmark::State& state) { PresentFrames(state, true); }
BENCHMARK(BM_PresentOneWindowRepaintedVsPixman)->Unit(benchmark::kMillisecond);
void BM_PresentUnchangedVsPixman(benchmark::State& state) { PresentFrames(state, false); }
BENCHMARK(BM_PresentUnchangedVsPixman)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
