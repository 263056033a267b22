// Window-manager figures: posted messages per second on one thread (beside
// SDL's event queue: push, poll and a handler call per event), the
// round trip of a cross-thread SendMessage and of a posted request and its
// posted answer between two threads asleep in their queues, one small child window's
// WM_PAINT (beside the same fill into a DIB section) and a PeekMessage that
// finds nothing (beside SDL's poll of an empty queue), composing a 1280 x 1024
// desktop with ten windows side by side with pixman composing the same, and
// 1,000 short Chinese texts drawn through TextOut in code page 936 (GBK
// bytes converted to Unicode) beside the same texts in 65001 (UTF-8).
#include <benchmark/benchmark.h>
#include <SDL.h>
#include <pixman.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "SideBySide.h"

#include "platform_test.h"
#include "platform_test_queue.h"
#include "windows.h"

// Allocations through operator new by the calling thread, counted for the
// per-paint figure.
namespace {
thread_local unsigned long long t_news = 0;
}
[[gnu::noinline]] void* operator new(std::size_t n) {
  ++t_news;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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

// The partner: SDL's event queue used the same way, one user event pushed,
// taken and handed to a handler through a function pointer.
LRESULT SdlHandler(const SDL_Event& e) { return (LRESULT)e.user.code + 1; }

void BM_PostGetDispatchVsSdlQueue(benchmark::State& state) {
  Register();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  const Uint32 type = SDL_RegisterEvents(1);
  LRESULT (*volatile handler)(const SDL_Event&) = SdlHandler;
  HWND w = CreateWindowEx(0, "BenchWnd", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  MSG m;
  SideBySide(
      state,
      [&] {
        PostMessage(w, WM_USER, 1, 0);
        GetMessage(&m, nullptr, 0, 0);
        benchmark::DoNotOptimize(DispatchMessage(&m));
      },
      [&] {
        SDL_Event e{};
        e.type = type;
        e.user.code = 1;
        SDL_PushEvent(&e);
        SDL_Event out;
        if (SDL_PollEvent(&out)) benchmark::DoNotOptimize(handler(out));
      },
      100);
  DestroyWindow(w);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}
BENCHMARK(BM_PostGetDispatchVsSdlQueue);

DWORD WINAPI Owner(LPVOID p);

// A thread owning one window, asleep in GetMessage until asked; started at
// once, ended by End (or at the end of the scope).
struct OwnerSide {
  std::atomic<HWND> w{nullptr};
  std::atomic<unsigned long long> waits{0};  // the owner's waits on its queue, when it ended
  DWORD tid = 0;
  HANDLE thread = CreateThread(nullptr, 0, Owner, this, 0, &tid);
  OwnerSide() {
    while (!w.load()) {
    }
  }
  void End() {
    if (!thread) return;
    PostThreadMessage(tid, WM_QUIT, 0, 0);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    thread = nullptr;
  }
  ~OwnerSide() { End(); }
};

DWORD WINAPI Owner(LPVOID p) {
  auto* side = (OwnerSide*)p;
  const unsigned long long before = PlatformTest_QueueWaits();
  HWND w = CreateWindowEx(0, "BenchWnd", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  side->w = w;
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0)) {
    // A post round trip's request: answered with a post to the asking thread.
    if (m.message == WM_USER + 2 && m.hwnd == w)
      PostThreadMessage((DWORD)m.wParam, WM_USER + 3, m.lParam + 1, 0);
    else
      DispatchMessage(&m);
  }
  side->waits = PlatformTest_QueueWaits() - before;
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

// Also counts each side's waits on its queue per round trip (sender and
// owner): one each is the least a blocking round trip can do.
void BM_CrossThreadSendRoundTripVsCondVar(benchmark::State& state) {
  Register();
  OwnerSide side;
  const HWND w = side.w.load();
  CondPingPong cv;
  long sends = 0;
  const unsigned long long before = PlatformTest_QueueWaits();
  SideBySide(
      state,
      [&] {
        benchmark::DoNotOptimize(SendMessage(w, WM_USER, 1, 0));
        ++sends;
      },
      [&] { benchmark::DoNotOptimize(cv.RoundTrip(1)); }, 100);
  const unsigned long long sender_waits = PlatformTest_QueueWaits() - before;
  side.End();
  if (sends > 0) {
    state.counters["sender_waits"] = double(sender_waits) / double(sends);
    state.counters["owner_waits"] = double(side.waits.load()) / double(sends);
  }
}
BENCHMARK(BM_CrossThreadSendRoundTripVsCondVar)->UseRealTime();

// A posted request to a thread sleeping in GetMessage and its posted answer
// back to the asker sleeping in its own: two posts, each waking a waiting
// owner, against the same condition-variable round trip.
void BM_CrossThreadPostRoundTripVsCondVar(benchmark::State& state) {
  Register();
  OwnerSide side;
  const HWND w = side.w.load();
  const DWORD me = GetCurrentThreadId();
  CondPingPong cv;
  long value = 0;
  SideBySide(
      state,
      [&] {
        PostMessage(w, WM_USER + 2, me, value);
        MSG m;
        GetMessage(&m, nullptr, WM_USER + 3, WM_USER + 3);
        value = (long)m.wParam;
      },
      [&] { benchmark::DoNotOptimize(cv.RoundTrip(1)); }, 100);
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_CrossThreadPostRoundTripVsCondVar)->UseRealTime();

struct TenWindows {
  std::vector<HWND> ws;  // back to front: each new window opens on top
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

// The partner: pixman composing the same desktop from copies of our ten
// windows' pixels (640 x 480 each, frames and captions included) over the
// same background colour into a 1280 x 1024 x8r8g8b8 frame. `Compose` draws
// everything back to front, as a compositor without occlusion culling does;
// `ComposeCulled` does what ours does: each window's visible part copied
// once (SRC), the background filled only where no window lies.
struct PixmanDesktop {
  std::vector<uint32_t> frame;
  pixman_image_t* dst;
  std::vector<pixman_image_t*> wins;  // back to front
  std::vector<RECT> rects;
  uint32_t bg = 0;  // x8r8g8b8 with the top byte clear, as our frame has it
  explicit PixmanDesktop(const TenWindows& ten) : frame(1280 * 1024) {
    dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, 1280, 1024, frame.data(), 1280 * 4);
    COLORREF c = GetSysColor(COLOR_BACKGROUND);
    bg = uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
    for (HWND h : ten.ws) {
      std::vector<uint32_t> px;
      int w = 0, hh = 0;
      PlatformTest_WindowPixels(h, px, w, hh);
      pixman_image_t* img = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, hh, nullptr, w * 4);
      std::memcpy(pixman_image_get_data(img), px.data(), px.size() * 4);
      wins.push_back(img);
      RECT r;
      GetWindowRect(h, &r);
      rects.push_back(r);
    }
  }
  ~PixmanDesktop() {
    for (auto* w : wins) pixman_image_unref(w);
    pixman_image_unref(dst);
  }
  void Compose() {
    pixman_fill(frame.data(), 1280, 32, 0, 0, 1280, 1024, bg);
    for (size_t i = 0; i < wins.size(); ++i)
      pixman_image_composite32(PIXMAN_OP_SRC, wins[i], nullptr, dst, 0, 0, 0, 0, rects[i].left, rects[i].top,
                               rects[i].right - rects[i].left, rects[i].bottom - rects[i].top);
  }
  void ComposeCulled() {
    pixman_region32_t covered, vis, mine;
    pixman_region32_init_rect(&covered, 0, 0, 0, 0);
    pixman_region32_init(&vis);
    for (size_t k = wins.size(); k-- > 0;) {
      const RECT& r = rects[k];
      pixman_region32_init_rect(&mine, r.left, r.top, unsigned(r.right - r.left), unsigned(r.bottom - r.top));
      pixman_region32_subtract(&vis, &mine, &covered);
      int n = 0;
      const pixman_box32_t* b = pixman_region32_rectangles(&vis, &n);
      for (int i = 0; i < n; ++i)
        pixman_image_composite32(PIXMAN_OP_SRC, wins[k], nullptr, dst, b[i].x1 - r.left, b[i].y1 - r.top, 0, 0, b[i].x1,
                                 b[i].y1, b[i].x2 - b[i].x1, b[i].y2 - b[i].y1);
      pixman_region32_union(&covered, &covered, &mine);
      pixman_region32_fini(&mine);
    }
    pixman_region32_t screen;
    pixman_region32_init_rect(&screen, 0, 0, 1280, 1024);
    pixman_region32_subtract(&vis, &screen, &covered);
    int n = 0;
    const pixman_box32_t* b = pixman_region32_rectangles(&vis, &n);
    for (int i = 0; i < n; ++i)
      pixman_fill(frame.data(), 1280, 32, b[i].x1, b[i].y1, b[i].x2 - b[i].x1, b[i].y2 - b[i].y1, bg);
    pixman_region32_fini(&screen);
    pixman_region32_fini(&vis);
    pixman_region32_fini(&covered);
  }
};

// Composing the whole desktop from scratch, both sides giving the same frame
// (checked first, or the figure compares nothing). The partner starts from a
// cleared frame so that a pixel it missed cannot pass.
void ComposeFull(benchmark::State& state, bool culled) {
  TenWindows ten;
  PixmanDesktop pix(ten);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  PlatformTest_DesktopPixels(px, w, h);
  std::fill(pix.frame.begin(), pix.frame.end(), 0);
  auto partner = [&] { culled ? pix.ComposeCulled() : pix.Compose(); };
  partner();
  if (w != 1280 || h != 1024 || px != pix.frame) {
    state.SkipWithError("ours and pixman composed different frames");
    return;
  }
  SideBySide(
      state, [&] { PlatformTest_DesktopPixels(px, w, h); }, partner);
}

// Ours culls what opaque windows cover; this partner draws every window back
// to front.
void BM_ComposeTenWindowsFullVsPixman(benchmark::State& state) { ComposeFull(state, false); }
BENCHMARK(BM_ComposeTenWindowsFullVsPixman)->Unit(benchmark::kMillisecond);

// A partner doing no more work than ours: pixman regions cull what lies
// beneath, so each pixel of the frame is written once on both sides (ours
// also gathers the windows from the window manager).
void BM_ComposeTenWindowsFullVsPixmanCulled(benchmark::State& state) { ComposeFull(state, true); }
BENCHMARK(BM_ComposeTenWindowsFullVsPixmanCulled)->Unit(benchmark::kMillisecond);

// A frame shown on the (headless) screen, which keeps a copy, and read
// back: with one window repainted per frame (ours composes that window's
// area again) and with nothing changed. The partner composes in full and
// makes the same two copies.
void PresentFrames(benchmark::State& state, bool repaint) {
  TenWindows ten;
  PixmanDesktop pix(ten);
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

// One button-sized child window repainted: part of it invalidated with its
// background, then UpdateWindow, whose WM_PAINT fills the update rectangle
// with a fresh brush. The partner fills the same rectangle with the same
// brush into a DIB section. Also prints the allocations and the window
// manager's lock takings of one paint.
void BM_ChildPaintVsDibSectionFill(benchmark::State& state) {
  Register();
  HWND top =
      CreateWindowEx(0, "BenchWnd", "", WS_POPUP | WS_VISIBLE, 0, 0, 240, 80, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowEx(0, "BenchWnd", "", WS_CHILD | WS_VISIBLE, 8, 8, 80, 24, top, (HMENU)3, nullptr, nullptr);
  for (int i = 0; i < 4; ++i)
    CreateWindowEx(0, "BenchWnd", "", WS_CHILD | WS_VISIBLE, 96 + 34 * i, 8, 30, 24, top, (HMENU)(INT_PTR)(4 + i),
                   nullptr, nullptr);
  PlatformTest_RunUntilIdle();
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = 80;
  bi.bmiHeader.biHeight = -24;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  const RECT part{4, 4, 60, 20};
  auto paint = [&] {
    InvalidateRect(child, &part, TRUE);
    UpdateWindow(child);
  };
  constexpr int kCounted = 1000;
  const unsigned long long news = t_news, takings = PlatformTest_UserLockTakings();
  for (int i = 0; i < kCounted; ++i) paint();
  const double news_per = double(t_news - news) / kCounted;
  const double takings_per = double(PlatformTest_UserLockTakings() - takings) / kCounted;
  SideBySide(state, paint, [&] {
    HBRUSH b = CreateSolidBrush(RGB(120, 80, 160));
    FillRect(mem, &part, b);
    DeleteObject(b);
  });
  state.counters["news_per_paint"] = news_per;
  state.counters["user_lock_per_paint"] = takings_per;
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  DestroyWindow(top);
}
BENCHMARK(BM_ChildPaintVsDibSectionFill);

// PeekMessage finding nothing while three top-level windows of 30 child
// windows each are shown and painted, beside SDL's poll of its empty event
// queue.
void BM_EmptyPeekMessageVsSdlPoll(benchmark::State& state) {
  Register();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  std::vector<HWND> tops;
  for (int t = 0; t < 3; ++t) {
    HWND top = CreateWindowEx(0, "BenchWnd", "", WS_POPUP | WS_VISIBLE, 300 * t, 0, 280, 200, nullptr, nullptr, nullptr,
                              nullptr);
    for (int i = 0; i < 30; ++i)
      CreateWindowEx(0, "BenchWnd", "", WS_CHILD | WS_VISIBLE, 4 + (i % 6) * 45, 4 + (i / 6) * 38, 40, 30, top,
                     (HMENU)(INT_PTR)(i + 1), nullptr, nullptr);
    tops.push_back(top);
  }
  PlatformTest_RunUntilIdle();
  MSG m;
  SideBySide(
      state, [&] { benchmark::DoNotOptimize(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)); },
      [&] {
        SDL_Event e;
        benchmark::DoNotOptimize(SDL_PollEvent(&e));
      },
      100);
  for (HWND t : tops) DestroyWindow(t);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}
BENCHMARK(BM_EmptyPeekMessageVsSdlPoll);

}  // namespace

// The code page's cost in drawing: GBK texts (936) against the same texts in
// UTF-8 (65001), 1,000 TextOut calls a round. speed_ratio near 1 means the
// conversion costs little of the drawing (above 0.9: under 10 %).
void BM_TextOut1000Chinese936Vs65001(benchmark::State& state) {
  const char* gbk[] = {"\xBB\xE1\xD2\xE9\xCA\xD2", "\x8F\x88\xC8\xFD", "\xD6\xF7\xCF\xAF\xCC\xA8", "\xB7\xA2\xD1\xD4"};
  const char* utf8[] = {"\xE4\xBC\x9A\xE8\xAE\xAE\xE5\xAE\xA4", "\xE5\xBC\xB5\xE4\xB8\x89",
                        "\xE4\xB8\xBB\xE5\xB8\xAD\xE5\x8F\xB0", "\xE5\x8F\x91\xE8\xA8\x80"};
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 400, -300, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldb = SelectObject(dc, bmp);
  HFONT f = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "Tahoma");
  HGDIOBJ oldf = SelectObject(dc, f);
  SetBkMode(dc, TRANSPARENT);
  auto draw = [&](UINT cp, const char* const* texts) {
    PlatformTest_SetCodePage(cp);
    for (int i = 0; i < 1000; ++i) {
      const char* t = texts[i & 3];
      TextOut(dc, (i * 37) % 360, (i * 13) % 280, t, (int)strlen(t));
    }
  };
  SideBySide(state, [&] { draw(936, gbk); }, [&] { draw(CP_UTF8, utf8); });
  PlatformTest_SetCodePage(CP_ACP);
  SelectObject(dc, oldf);
  DeleteObject(f);
  SelectObject(dc, oldb);
  DeleteObject(bmp);
  DeleteDC(dc);
}
BENCHMARK(BM_TextOut1000Chinese936Vs65001)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
