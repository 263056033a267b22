// Common-control figures: filling a report list view with 1,000 rows of 4
// columns and painting it, side by side with the partner a program would
// otherwise write, the same rows kept in a vector and drawn by hand with
// ExtTextOut into the same window. Counters: ms per run of each and the ratio.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "commctrl.h"
#include "platform_test.h"
#include "windows.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 1000, kCols = 4;

struct Grid {
  std::vector<std::array<std::string, kCols>> rows;
};
Grid* g_grid = nullptr;

// The partner: a plain window that draws its visible rows itself.
LRESULT CALLBACK GridProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT && g_grid) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT cr;
    GetClientRect(h, &cr);
    FillRect(dc, &cr, GetSysColorBrush(COLOR_WINDOW));
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    int y = 20;
    for (size_t r = 0; r < g_grid->rows.size() && y < cr.bottom; ++r, y += 16)
      for (int c = 0; c < kCols; ++c) {
        const std::string& t = g_grid->rows[r][c];
        RECT cell{c * 100 + 2, y, c * 100 + 98, y + 16};
        ExtTextOut(dc, cell.left, cell.top, ETO_CLIPPED, &cell, t.c_str(), (UINT)t.size(), nullptr);
      }
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, m, wp, lp);
}

HWND Frame() {
  static HWND top = nullptr;
  if (top) return top;
  PlatformTest_UseHeadlessDisplay();
  InitCommonControls();
  WNDCLASS wc{};
  wc.lpfnWndProc = GridProc;
  wc.lpszClassName = "BenchGrid";
  RegisterClass(&wc);
  top = CreateWindowEx(0, "BenchGrid", "bench", WS_POPUP | WS_VISIBLE, 0, 0, 440, 420, nullptr, nullptr, nullptr,
                       nullptr);
  return top;
}

std::string Cell(int r, int c) { return "row " + std::to_string(r) + " col " + std::to_string(c); }

double FillAndPaintListView() {
  HWND lv = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 420, 400, Frame(), nullptr,
                           nullptr, nullptr);
  auto start = Clock::now();
  for (int c = 0; c < kCols; ++c) {
    std::string name = "Column " + std::to_string(c);
    LVCOLUMN col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 100;
    col.pszText = &name[0];
    SendMessage(lv, LVM_INSERTCOLUMN, c, (LPARAM)&col);
  }
  SendMessage(lv, LVM_SETITEMCOUNT, kRows, 0);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      std::string t = Cell(r, c);
      LVITEM it{};
      it.mask = LVIF_TEXT;
      it.iItem = r;
      it.iSubItem = c;
      it.pszText = &t[0];
      SendMessage(lv, c == 0 ? LVM_INSERTITEM : LVM_SETITEM, 0, (LPARAM)&it);
    }
  }
  UpdateWindow(lv);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  DestroyWindow(lv);
  return ms;
}

double FillAndPaintByHand() {
  HWND g = CreateWindowEx(0, "BenchGrid", "", WS_CHILD | WS_VISIBLE, 0, 0, 420, 400, Frame(), nullptr, nullptr,
                          nullptr);
  auto start = Clock::now();
  Grid grid;
  grid.rows.reserve(kRows);
  for (int r = 0; r < kRows; ++r) {
    std::array<std::string, kCols> row;
    for (int c = 0; c < kCols; ++c) row[c] = Cell(r, c);
    grid.rows.push_back(std::move(row));
  }
  g_grid = &grid;
  InvalidateRect(g, nullptr, TRUE);
  UpdateWindow(g);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  g_grid = nullptr;
  DestroyWindow(g);
  return ms;
}

void BM_ListViewFill1000x4AndPaint(benchmark::State& state) {
  double control = 0, partner = 0;
  for (auto _ : state) {
    double c = FillAndPaintListView();
    double p = FillAndPaintByHand();
    control += c;
    partner += p;
    state.SetIterationTime(c / 1000.0);
  }
  double n = (double)state.iterations();
  state.counters["listview_ms"] = control / n;
  state.counters["by_hand_ms"] = partner / n;
  state.counters["ratio"] = partner > 0 ? control / partner : 0;
}
BENCHMARK(BM_ListViewFill1000x4AndPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
