// The web engine behind the browser, timed: a 200 KB page with 50 pictures
// from the web double, from setting the address to the first complete
// paint in the host's picture (every picture drawn there), beside the
// engine's own load-finished signal for the same load (aim: within 1.2x).
// And the CPU a static page costs while it stays open, this process and
// the engine's processes together (aim: under 0.5 % of a core).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <time.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "WebServerDouble.h"
#include "critsec.h"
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
      CMutexScope g(mu);
      woken = true;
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
  // until cond holds or 30 s pass. Between pumps it sleeps until the
  // engine wakes it, or at most tick (for a cond that turns true with time).
  template <class F>
  bool Until(F cond, Clock::duration tick = std::chrono::seconds(30)) {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end) {
      b->Pump();
      if (damaged) {
        damaged = false;
        b->Draw(dc);
        ++draws;
      }
      if (cond()) return true;
      CMutexScope g(mu);
      const auto next = std::min(end, Clock::now() + tick);
      while (!woken)
        if (!g.WaitUntil(cv, next)) break;
      woken = false;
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
  CStdMutex mu;
  std::condition_variable cv;
  bool woken GUARDED_BY(mu) = false;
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

// The processes below pid (the engine's Xvfb, web and network processes).
void Descendants(int pid, std::vector<int>& out) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(tasks.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream f(tasks + "/" + e->d_name + "/children");
    int child;
    while (f >> child) {
      out.push_back(child);
      Descendants(child, out);
    }
  }
  closedir(d);
}

// The CPU pid used: each thread's nanoseconds as the scheduler counts
// them (finer than the clock ticks of /proc/<pid>/stat), and the ticks of
// the whole process, dead threads included.
struct ProcessCpu {
  std::map<int, double> threadNs;
  double ticksNs = 0;
  explicit ProcessCpu(int pid = 0) {
    if (!pid) return;
    const std::string dir = "/proc/" + std::to_string(pid);
    if (DIR* d = opendir((dir + "/task").c_str())) {
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream f(dir + "/task/" + e->d_name + "/schedstat");
        double ns = 0;
        if (f >> ns) threadNs[atoi(e->d_name)] = ns;
      }
      closedir(d);
    }
    std::ifstream f(dir + "/stat");
    std::string line;
    std::getline(f, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return;
    std::vector<std::string> fs;
    size_t at = close + 2;
    while (at < line.size()) {
      const size_t sp = line.find(' ', at);
      fs.push_back(line.substr(at, sp == std::string::npos ? std::string::npos : sp - at));
      if (sp == std::string::npos) break;
      at = sp + 1;
    }
    if (fs.size() > 12) ticksNs = (atof(fs[11].c_str()) + atof(fs[12].c_str())) * 1e9 / double(sysconf(_SC_CLK_TCK));
  }
  // Used since before: by thread while every thread lives on, else (a
  // thread ended meanwhile) by the coarser process ticks.
  double Since(const ProcessCpu& before) const {
    double sum = 0;
    for (const auto& [tid, ns] : before.threadNs) {
      auto it = threadNs.find(tid);
      if (it == threadNs.end()) return std::max(0.0, ticksNs - before.ticksNs);
      sum += it->second - ns;
    }
    for (const auto& [tid, ns] : threadNs)
      if (!before.threadNs.count(tid)) sum += ns;
    return sum;
  }
};

double SelfCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

// CPU of this process and every process below it. This process's own is
// read after the others at the start and before them at the end, so that
// reading /proc is left out of the figure.
struct TreeCpu {
  std::map<int, ProcessCpu> start;
  double self = 0;
  void Start() {
    std::vector<int> others;
    Descendants(getpid(), others);
    for (int pid : others) start[pid] = ProcessCpu(pid);
    self = SelfCpuNs();
  }
  double Stop() {
    double used = SelfCpuNs() - self;
    std::vector<int> now;
    Descendants(getpid(), now);
    for (int pid : now) used += ProcessCpu(pid).Since(start.count(pid) ? start[pid] : ProcessCpu());
    return used / 1e9;
  }
};

void BM_IdleStaticPage(benchmark::State& state) {
  Host h;
  h.b->Navigate(Web().Url("/page2.htm"));
  h.Until([&] { return h.done; });
  // The first paints settle: a second without one.
  int draws = h.draws;
  auto quiet = Clock::now();
  h.Until(
      [&] {
        if (h.draws != draws) draws = h.draws, quiet = Clock::now();
        return Clock::now() - quiet > std::chrono::seconds(1);
      },
      std::chrono::milliseconds(100));
  for (auto _ : state) {
    TreeCpu cpu;
    cpu.Start();
    const auto t0 = Clock::now();
    // The host's loop keeps running, as it would with the tab open: it
    // sleeps until the engine wakes it.
    const auto end = t0 + std::chrono::seconds(10);
    h.Until([&] { return Clock::now() >= end; }, end - Clock::now());
    const double used = cpu.Stop();
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    g_idle = 100.0 * used / secs;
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
