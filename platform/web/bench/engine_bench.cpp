// The web engine behind the browser, timed: a 200 KB page with 50 pictures
// from the web double, from setting the address to the first complete
// paint in the host's picture (every picture drawn there), beside the
// engine's own load-finished signal for the same load (aim: within 1.2x).
// And the CPU a static page costs while it stays open, this process and
// the engine's processes together (aim: under 0.5 % of a core).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "WebServerDouble.h"
#include "velweb.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCx = 800, kCy = 600;
double g_paint = 0, g_finished = 0, g_idle = -1;

webdouble::WebServerDouble& Web() {
  static webdouble::WebServerDouble* w = [] {
    auto* s = new webdouble::WebServerDouble;
    s->Start();
    // 50 pictures of 60x40 in one colour at the top, then 200 KB of text.
    std::string page = "<html><head><title>Big</title><style>body{margin:0}img{margin:2px}</style></head><body><p>";
    for (int i = 0; i < 50; ++i) {
      const std::string path = "/b/p" + std::to_string(i) + ".bmp";
      s->Serve(path, "image/bmp", webdouble::WebServerDouble::MakeBmp(60, 40, 200, 30, 30));
      page += "<img src=\"" + path + "\" width=60 height=40>";
    }
    page += "</p>";
    while (page.size() < 200 * 1024)
      page +=
          "<p>Shared browsing keeps every participant on the same page, with <b>bold</b> text and "
          "<a href=\"/page2.htm\">links</a> in long paragraphs that wrap.</p>\n";
    s->Serve("/bench.htm", "text/html", page + "</body></html>");
    return s;
  }();
  return *w;
}

struct Host {
  Host() {
    velweb::Browser::UseEngine(true, "");
    b.reset(new velweb::Browser);
    velweb::Browser::UseEngine(false);
    b->On().wake = [this] {
      std::lock_guard<std::mutex> g(mu);
      cv.notify_all();
    };
    b->On().damage = [this](const RECT&) { damaged = true; };
    b->On().documentComplete = [this](const std::string&) { done = true; };
    b->SetSize(kCx, kCy);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof bi.bmiHeader, kCx, -kCy, 1, 32};
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bmp);
  }
  ~Host() {
    b.reset();
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  // Pumps as the host's message loop would, drawing what was damaged,
  // until cond holds or 30 s pass.
  // A wake between the pump and the wait is caught after tick ms.
  template <class F>
  bool Until(F cond, int tick = 2) {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end) {
      b->Pump();
      if (damaged) {
        damaged = false;
        b->Draw(dc);
        ++draws;
      }
      if (cond()) return true;
      std::unique_lock<std::mutex> g(mu);
      cv.wait_for(g, std::chrono::milliseconds(tick));
    }
    return false;
  }
  // Pixels of the pictures' colour in the host's picture.
  int Red() const {
    int n = 0;
    const auto* px = static_cast<const uint32_t*>(bits);
    for (int i = 0; i < kCx * kCy; ++i) n += (px[i] & 0xffffff) == 0xc81e1e;
    return n;
  }
  std::unique_ptr<velweb::Browser> b;
  std::mutex mu;
  std::condition_variable cv;
  bool damaged = false, done = false;
  int draws = 0;
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
  void* bits = nullptr;
};

void BM_PageToCompletePaint(benchmark::State& state) {
  Web();
  Host h;
  const int allPictures = 50 * 56 * 36;  // the pictures' insides, frames aside
  int n = 0;
  for (auto _ : state) {
    // A fresh blank page between loads, so that each starts from white.
    h.done = false;
    h.b->Navigate("about:blank");
    if (!h.Until([&] { return h.done; })) state.SkipWithError("blank page not loaded");
    h.b->Draw(h.dc);
    h.done = false;
    const auto t0 = Clock::now();
    h.b->Navigate(Web().Url("/bench.htm?" + std::to_string(n++)));
    if (!h.Until([&] { return h.done && h.Red() >= allPictures; })) {
      state.SkipWithError("the page never showed all its pictures");
      break;
    }
    const double paint = std::chrono::duration<double>(Clock::now() - t0).count();
    const double finished = std::chrono::duration<double>(h.b->EngineLoadFinishedAt() - t0).count();
    state.SetIterationTime(paint);
    g_paint += paint;
    g_finished += finished;
  }
  if (n) g_paint /= n, g_finished /= n;
}
BENCHMARK(BM_PageToCompletePaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// CPU ticks of this process and every process below it.
long TreeTicks() {
  std::map<int, int> parent;
  std::map<int, long> ticks;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      const int pid = atoi(e->d_name);
      if (pid <= 0) continue;
      std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      if (!std::getline(f, line)) continue;
      const size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      std::string field;
      std::vector<std::string> fs;
      while (rest >> field) fs.push_back(field);
      if (fs.size() < 13) continue;
      parent[pid] = atoi(fs[1].c_str());
      ticks[pid] = atol(fs[11].c_str()) + atol(fs[12].c_str());
    }
    closedir(d);
  }
  long sum = 0;
  for (const auto& [pid, t] : ticks) {
    for (int p = pid; p > 1; p = parent.count(p) ? parent[p] : 0)
      if (p == getpid()) {
        sum += t;
        break;
      }
  }
  return sum;
}

void BM_IdleStaticPage(benchmark::State& state) {
  Host h;
  h.b->Navigate(Web().Url("/page2.htm"));
  h.Until([&] { return h.done; });
  // The first paints settle: a second without one.
  int draws = h.draws;
  auto quiet = Clock::now();
  h.Until([&] {
    if (h.draws != draws) draws = h.draws, quiet = Clock::now();
    return Clock::now() - quiet > std::chrono::seconds(1);
  });
  for (auto _ : state) {
    const long before = TreeTicks();
    const auto t0 = Clock::now();
    // The host's loop keeps running, as it would with the tab open.
    const auto end = t0 + std::chrono::seconds(5);
    h.Until([&] { return Clock::now() >= end; }, 100);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    g_idle = 100.0 * double(TreeTicks() - before) / double(sysconf(_SC_CLK_TCK)) / secs;
    state.SetIterationTime(secs);
  }
}
BENCHMARK(BM_IdleStaticPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_finished > 0)
    printf("page to complete paint in the host %.1f ms, engine's load-finished %.1f ms, ratio %.2f (aim: within 1.2)\n",
           g_paint * 1e3, g_finished * 1e3, g_paint / g_finished);
  if (g_idle >= 0) printf("idle static page: %.2f %% of a core (aim: under 0.5)\n", g_idle);
  return 0;
}
