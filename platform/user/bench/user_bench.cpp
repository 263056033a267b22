// Window-manager figures: posted messages per second on one thread, the
// round trip of a cross-thread SendMessage, and composing a 1280 x 1024
// desktop with ten windows.
#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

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

void BM_CrossThreadSendRoundTrip(benchmark::State& state) {
  Register();
  std::atomic<HWND> w{nullptr};
  DWORD tid;
  HANDLE t = CreateThread(nullptr, 0, Owner, &w, 0, &tid);
  while (!w.load()) {
  }
  for (auto _ : state) benchmark::DoNotOptimize(SendMessage(w.load(), WM_USER, 1, 0));
  PostThreadMessage(tid, WM_QUIT, 0, 0);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
}
BENCHMARK(BM_CrossThreadSendRoundTrip)->UseRealTime();

void BM_ComposeDesktopTenWindows(benchmark::State& state) {
  Register();
  std::vector<HWND> ws;
  for (int i = 0; i < 10; ++i)
    ws.push_back(CreateWindowEx(0, "BenchWnd", "w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40 * i, 30 * i, 640, 480,
                                nullptr, nullptr, nullptr, nullptr));
  PlatformTest_RunUntilIdle();
  std::vector<uint32_t> px;
  int w, h;
  // Compose and present to the (headless) screen, which keeps a copy.
  for (auto _ : state) {
    PlatformTest_PresentAndScreenshot(px, w, h);
    benchmark::DoNotOptimize(px.data());
  }
  for (HWND x : ws) DestroyWindow(x);
}
BENCHMARK(BM_ComposeDesktopTenWindows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
