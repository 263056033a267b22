// A 5,000-entry document list into the document tree (the sink call, its
// posting and the items), beside parsing the same bytes into a vector. The
// ratio is printed at the end (aim: under 100 ms and within 10x). A page's
// load to its first paint is timed by the web engine's bench
// (platform/web/bench).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "DocShareTree.h"
#include "platform_test.h"

namespace {

double g_tree = 0, g_parse = 0;

std::vector<BYTE> List(int n) {
  std::vector<BYTE> all;
  for (int i = 0; i < n; ++i) {
    std::vector<BYTE> e(DOC_LIST_ENTRY_HEAD, 0);
    e[0] = 1;
    memcpy(&e[1], &i, 4);
    e[5] = 0xAB;
    const bool folder = i % 50 == 0;
    e[17] = folder ? 1 : 2;
    if (!folder) {
      const int parent = i - i % 50;
      memcpy(&e[22], &parent, 4);
      e[26] = 0xAB;
    }
    const std::string name = "Document " + std::to_string(i), loc = "127.0.0.1:8080";
    e[47] = BYTE(name.size());
    e[48] = BYTE(loc.size());
    e.insert(e.end(), name.begin(), name.end());
    e.insert(e.end(), loc.begin(), loc.end());
    all.insert(all.end(), e.begin(), e.end());
  }
  return all;
}

const std::vector<BYTE>& Bytes() {
  static std::vector<BYTE> b = List(5000);
  return b;
}

void BM_ListIntoTree(benchmark::State& state) {
  PlatformTest_UseHeadlessDisplay();
  CWnd parent;
  parent.CreateEx(0, AfxRegisterWndClass(0), "bench", WS_POPUP, 0, 0, 300, 600, nullptr, nullptr);
  CDocShareTree tree(nullptr, nullptr);
  tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASLINES, CRect(0, 0, 300, 600), &parent, 1);
  // The list arrives as the library hands it over, posted and applied.
  auto listIntoTree = [&] {
    tree.OnListResult(Bytes().data(), int(Bytes().size()));
    MSG m;
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&m);
  };
  // One list before the clock runs, as the parse below has one: both sides
  // are timed in their steady state, each round replacing the list before.
  listIntoTree();
  for (auto _ : state) listIntoTree();
  if (tree.GetCount() < 5000) state.SkipWithError("the tree did not take the list");
  tree.DestroyWindow();
  parent.DestroyWindow();
}

void BM_ParseIntoVector(benchmark::State& state) {
  // One parse before the clock runs: the allocator then keeps the large
  // vector on its heap instead of mapping fresh pages for every round
  // (whether it does otherwise hangs on what ran before).
  benchmark::DoNotOptimize(ParseDocList(Bytes().data(), int(Bytes().size())).data());
  for (auto _ : state) {
    std::vector<ST_DOC_LIST_ITEM> v = ParseDocList(Bytes().data(), int(Bytes().size()));
    benchmark::DoNotOptimize(v.data());
  }
}

BENCHMARK(BM_ListIntoTree)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();
BENCHMARK(BM_ParseIntoVector)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string name = r.benchmark_name();
      if (name.find("BM_ListIntoTree") == 0) g_tree = r.GetAdjustedRealTime();
      if (name.find("BM_ParseIntoVector") == 0) g_parse = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_tree > 0 && g_parse > 0)
    std::printf(
        "5,000-entry list: into the tree %.1f ms, parsed into a vector %.2f ms, ratio %.1fx "
        "(aim under 100 ms and within 10x)\n",
        g_tree, g_parse, g_tree / g_parse);
  benchmark::Shutdown();
  return 0;
}
