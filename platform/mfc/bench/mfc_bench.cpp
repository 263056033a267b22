// Class-library figures, each beside its partner with the ratio printed at
// the end: message-map dispatch through a three-level class hierarchy vs a
// plain window procedure, CArchive writing and reading 100,000 small
// objects vs memcpy of the same bytes, and CString::Format vs snprintf.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "../tests/archive_shapes.h"
#include "afxwin.h"
#include "platform_test.h"
#include "RatioReport.h"

namespace {

// ---- dispatch ----------------------------------------------------------------

class CLevel1 : public CWnd {
 protected:
  afx_msg LRESULT OnPing(WPARAM w, LPARAM) { return (LRESULT)w + 1; }
  afx_msg void OnCmdA() {}
  afx_msg void OnTimer(UINT_PTR) {}
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CLevel1, CWnd)
  ON_WM_TIMER()
  ON_COMMAND(1001, OnCmdA)
  ON_MESSAGE(WM_USER + 1, OnPing)
END_MESSAGE_MAP()

class CLevel2 : public CLevel1 {
 protected:
  afx_msg void OnCmdB() {}
  afx_msg void OnSize(UINT, int, int) {}
  afx_msg void OnLButtonDown(UINT, CPoint) {}
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CLevel2, CLevel1)
  ON_WM_SIZE()
  ON_WM_LBUTTONDOWN()
  ON_COMMAND(1002, OnCmdB)
END_MESSAGE_MAP()

class CLevel3 : public CLevel2 {
 protected:
  afx_msg void OnCmdC() {}
  afx_msg void OnMouseMove(UINT, CPoint) {}
  afx_msg void OnKeyDown(UINT, UINT, UINT) {}
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CLevel3, CLevel2)
  ON_WM_MOUSEMOVE()
  ON_WM_KEYDOWN()
  ON_COMMAND(1003, OnCmdC)
END_MESSAGE_MAP()

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_USER + 1: return (LRESULT)w + 1;
    case WM_TIMER:
    case WM_SIZE:
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_KEYDOWN: return 0;
    default: return ::DefWindowProc(h, m, w, l);
  }
}

const int kMessages = 1000000;

void BM_Dispatch_MessageMap3Levels(benchmark::State& state) {
  PlatformTest_UseHeadlessDisplay();
  CLevel3 w;
  w.CreateEx(0, NULL, "", WS_POPUP, 0, 0, 10, 10, NULL, NULL);
  for (auto _ : state)
    for (int i = 0; i < kMessages; ++i) benchmark::DoNotOptimize(::SendMessage(w.m_hWnd, WM_USER + 1, i, 0));
  state.SetItemsProcessed(state.iterations() * kMessages);
  w.DestroyWindow();
}
BENCHMARK(BM_Dispatch_MessageMap3Levels)->Unit(benchmark::kMillisecond);

void BM_Dispatch_PlainWindowProc(benchmark::State& state) {
  PlatformTest_UseHeadlessDisplay();
  WNDCLASS wc = {};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "MfcBenchPlain";
  ::RegisterClass(&wc);
  HWND h = ::CreateWindowEx(0, "MfcBenchPlain", "", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
  for (auto _ : state)
    for (int i = 0; i < kMessages; ++i) benchmark::DoNotOptimize(::SendMessage(h, WM_USER + 1, i, 0));
  state.SetItemsProcessed(state.iterations() * kMessages);
  ::DestroyWindow(h);
}
BENCHMARK(BM_Dispatch_PlainWindowProc)->Unit(benchmark::kMillisecond);

// ---- archive -----------------------------------------------------------------

const int kObjects = 100000;

void BM_Archive_WriteRead100k(benchmark::State& state) {
  TrackShapes(false);  // the objects' own cost only
  CObArray objects;
  for (int i = 0; i < kObjects; ++i) {
    if (i % 2)
      objects.Add(new CPt((WORD)i));
    else
      objects.Add(new CLine("small"));
  }
  size_t bytes = 0;
  for (auto _ : state) {
    CMemFile f(1 << 20);
    {
      CArchive ar(&f, CArchive::store);
      objects.Serialize(ar);
    }
    bytes = (size_t)f.GetLength();
    f.SeekToBegin();
    CObArray back;
    {
      CArchive ar(&f, CArchive::load);
      back.Serialize(ar);
    }
    for (INT_PTR i = 0; i < back.GetSize(); ++i) delete back[i];
  }
  state.SetBytesProcessed((int64_t)(state.iterations() * bytes * 2));
  state.counters["archive_bytes"] = (double)bytes;
  for (INT_PTR i = 0; i < objects.GetSize(); ++i) delete objects[i];
}
BENCHMARK(BM_Archive_WriteRead100k)->Unit(benchmark::kMillisecond);

void BM_Archive_MemcpyPartner(benchmark::State& state) {
  // The same bytes as the archive (6 bytes an object on average), copied out and back.
  const size_t bytes = (size_t)kObjects * 6;
  std::vector<char> a(bytes, 1), b(bytes), c(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    std::memcpy(c.data(), b.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)(state.iterations() * bytes * 2));
}
BENCHMARK(BM_Archive_MemcpyPartner)->Unit(benchmark::kMillisecond);

// ---- Format ------------------------------------------------------------------

void BM_Format_CString(benchmark::State& state) {
  CString name("participant"), out;
  int i = 0;
  for (auto _ : state) {
    ++i;
    out.Format("%s #%d joined at %02d:%02d (%.1f kbit/s)", name, i, i % 24, i % 60, i * 0.5);
    benchmark::DoNotOptimize(out.GetString());
  }
}
BENCHMARK(BM_Format_CString);

void BM_Format_Snprintf(benchmark::State& state) {
  const char* name = "participant";
  char out[128];
  int i = 0;
  for (auto _ : state) {
    ++i;
    std::snprintf(out, sizeof out, "%s #%d joined at %02d:%02d (%.1f kbit/s)", name, i, i % 24, i % 60, i * 0.5);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Format_Snprintf);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  PrintRatio(rep, "BM_Dispatch_MessageMap3Levels", "BM_Dispatch_PlainWindowProc", "dispatch (aim <= 2)");
  PrintRatio(rep, "BM_Archive_WriteRead100k", "BM_Archive_MemcpyPartner", "archive time vs memcpy");
  PrintRatio(rep, "BM_Format_CString", "BM_Format_Snprintf", "Format vs snprintf");
  benchmark::Shutdown();
  return 0;
}
