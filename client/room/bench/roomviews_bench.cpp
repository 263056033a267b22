// Figures of the room views, each beside its partner with the ratio printed:
// - 1,000 participants under 20 MCU nodes inserted into the participant
//   panel (sorted, each row's pictures read from file when painted) and one
//   paint, beside the platform's tree view given the same texts; then one
//   full paint of each with every node open;
// - 1,000 chat lines with header and colour appended to the chat panel,
//   beside bare EM_REPLACESEL appends of the same runs to the same rich
//   edit, each run given its format by EM_SETCHARFORMAT (and, for a second
//   figure, without the formats).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "AppGlobals.h"
#include "DlgChat.h"
#include "DlgUserList.h"
#include "FakeRoomHost.h"
#include "platform_test.h"

namespace {

struct Env {
  Env() {
    PlatformTest_UseHeadlessDisplay();
    ::SetCurrentDirectory(VELMORA_BIN_DIR);
    g_strLangFile = VELMORA_SOURCE_DIR "/resources/Lng/English.ini";
    SetRoomHost(&host);
    parent.CreateEx(0, AfxRegisterWndClass(0), "bench", WS_POPUP | WS_VISIBLE, 0, 0, 400, 900, NULL, NULL);
  }
  FakeRoomHost host;
  CWnd parent;
};

Env& E() {
  static Env env;
  return env;
}

ST_USER_INFO User(WORD id, WORD node) {
  ST_USER_INFO u = {};
  u.wUserID = id;
  std::memcpy(u.bReserved1, &node, 2);
  std::snprintf(u.szUserName, sizeof u.szUserName, "participant %u", id);
  u.bUserType = BYTE(id % 3);
  BYTE* raw = (BYTE*)&u;
  raw[75] = 1, raw[76] = 1, raw[77] = 1;
  return u;
}

double g_panelNs = 0, g_treeNs = 0, g_chatNs = 0, g_editNs = 0, g_colouredNs = 0;
double g_panelPaintNs = 0, g_treePaintNs = 0;

// One full paint of a tree whose every node is open, so that the window is
// filled with participant rows.
double FullPaintNs(CTreeCtrl& tree) {
  for (HTREEITEM n = tree.GetRootItem(); n; n = tree.GetNextSiblingItem(n)) tree.Expand(n, TVE_EXPAND);
  tree.UpdateWindow();
  auto t0 = std::chrono::steady_clock::now();
  tree.RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

// The fastest run: on a shared machine the others measure its load.
void Keep(double& best, double ns) {
  if (best == 0 || ns < best) best = ns;
}

void BM_PanelInsertAndPaint(benchmark::State& state) {
  Env& env = E();
  for (auto _ : state) {
    CDlgUserList panel(&env.parent);
    panel.CreatePanel(&env.parent);
    panel.MoveWindow(0, 0, 220, 880);
    panel.ShowWindow(SW_SHOW);  // a hidden tree paints nothing
    panel.UpdateWindow();
    panel.SetLocalUser(4, nullptr);
    for (WORD n = 0; n < 20; ++n) {
      ST_NODE_ITEM node = {};
      node.LocalID = WORD(10 + n);
      node.ParentID = 1;
      std::snprintf(node.szName, sizeof node.szName, "site %u", n);
      panel.AddNode(&node);
    }
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) {
      ST_USER_INFO u = User(WORD(8 + 4 * i), WORD(10 + i % 20));
      panel.AddUser(&u);
    }
    panel.m_tree.RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
    Keep(g_panelNs, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    if (panel.m_tree.GetCount() != 1020) state.SkipWithError("the panel does not hold 20 nodes and 1,000 rows");
    Keep(g_panelPaintNs, FullPaintNs(panel.m_tree));
    panel.DeleteAllItems();
    panel.DestroyWindow();
  }
}

void BM_PlainTreeInsertAndPaint(benchmark::State& state) {
  Env& env = E();
  for (auto _ : state) {
    CTreeCtrl tree;
    tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, CRect(0, 0, 220, 880), &env.parent, 1);
    tree.SendMessage(TVM_SETITEMHEIGHT, 28);
    auto t0 = std::chrono::steady_clock::now();
    HTREEITEM nodes[20];
    for (int n = 0; n < 20; ++n) {
      char text[32];
      std::snprintf(text, sizeof text, "site %d(0)", n);
      nodes[n] = tree.InsertItem(text);
    }
    for (int i = 0; i < 1000; ++i) {
      char text[64];
      std::snprintf(text, sizeof text, "participant %d", 8 + 4 * i);
      tree.InsertItem(text, nodes[i % 20]);
      tree.SortChildren(nodes[i % 20]);
    }
    tree.RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
    Keep(g_treeNs, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    Keep(g_treePaintNs, FullPaintNs(tree));
    tree.DestroyWindow();
  }
}

void BM_ChatLines(benchmark::State& state) {
  Env& env = E();
  for (auto _ : state) {
    CDlgChat chat(nullptr, &env.parent);
    chat.CreatePanel(&env.parent);
    chat.MoveWindow(0, 0, 600, 200);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) chat.ShowChatLine("alice", "Everyone", "a line of chat text", RGB(0, 0, 255));
    Keep(g_chatNs, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    chat.DestroyWindow();
  }
}

// The partner: the same two runs per line, each appended at the end through
// bare messages, with the same formats (the colour set, bold and underline
// cleared) or, to show what the formats add, without them.
void BareAppends(benchmark::State& state, bool formats, double& best) {
  Env& env = E();
  CHARFORMAT header = {}, text = {};
  header.cbSize = text.cbSize = sizeof(CHARFORMAT);
  header.dwMask = text.dwMask = CFM_COLOR | CFM_BOLD | CFM_UNDERLINE;
  header.crTextColor = RGB(29, 135, 177);
  text.crTextColor = RGB(0, 0, 255);
  for (auto _ : state) {
    CDlgChat chat(nullptr, &env.parent);
    chat.CreatePanel(&env.parent);
    chat.MoveWindow(0, 0, 600, 200);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) {
      chat.m_chatPane.SetSel(-1, -1);
      if (formats) chat.m_chatPane.SetSelectionCharFormat(header);
      chat.m_chatPane.ReplaceSel("(2026-12-13 04:00:00) alice says to Everyone:\r\n");
      chat.m_chatPane.SetSel(-1, -1);
      if (formats) chat.m_chatPane.SetSelectionCharFormat(text);
      chat.m_chatPane.ReplaceSel("a line of chat text\r\n");
    }
    Keep(best, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    chat.DestroyWindow();
  }
}
void BM_BareColouredRuns(benchmark::State& state) { BareAppends(state, true, g_colouredNs); }
void BM_BareReplaceSel(benchmark::State& state) { BareAppends(state, false, g_editNs); }

BENCHMARK(BM_PanelInsertAndPaint)->Iterations(3)->Repetitions(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTreeInsertAndPaint)->Iterations(3)->Repetitions(4)->Unit(benchmark::kMillisecond);
// Six rounds each, interleaved, so that the load of a shared machine weighs
// on both alike; each keeps its fastest run.
BENCHMARK(BM_ChatLines)->Iterations(15)->Repetitions(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareColouredRuns)->Iterations(15)->Repetitions(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReplaceSel)->Iterations(15)->Repetitions(6)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  std::printf("participant panel 1000 rows + paint: %.1f ms, plain tree view: %.1f ms, ratio %.2f (aim 3)\n",
              g_panelNs / 1e6, g_treeNs / 1e6, g_treeNs ? g_panelNs / g_treeNs : 0.0);
  std::printf("one full paint, every node open: participant panel %.2f ms, plain tree view %.2f ms, ratio %.2f (aim 16 ms)\n",
              g_panelPaintNs / 1e6, g_treePaintNs / 1e6, g_treePaintNs ? g_panelPaintNs / g_treePaintNs : 0.0);
  std::printf("chat 1000 lines: %.2f ms, bare messages with the same runs and formats: %.2f ms, ratio %.2f (aim 1.5)\n",
              g_chatNs / 1e6, g_colouredNs / 1e6, g_colouredNs ? g_chatNs / g_colouredNs : 0.0);
  std::printf("chat 1000 lines: %.2f ms, bare EM_REPLACESEL without formats: %.2f ms, ratio %.2f\n", g_chatNs / 1e6,
              g_editNs / 1e6, g_editNs ? g_chatNs / g_editNs : 0.0);
  return 0;
}
