// Device page figures, each beside its partner with the ratio printed:
// - capture start of four cameras through the page (GStartAVCapture, with
//   its lists, FEC and head set-up) beside four direct IVideoLocal
//   StartCapture calls on the same cameras (aim 1.1x);
// - a pad command to its last byte on the serial line (the page's
//   ControlCamera of a PELCO_D head on a pty, move then stop) beside plain
//   write() calls of the same frames (aim: under 1 ms more).
// The cameras are the test engine's: the page's own work is what is timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "DlgDevice.h"
#include "FakeMediaEngine.h"
#include "PtyPair.h"
#include "platform_test.h"
#include "RatioReport.h"
#include "SideBySide.h"

namespace fs = std::filesystem;

namespace {

class Page : public CDlgDevice {
 public:
  using CDlgDevice::CDlgDevice;
  void ShowNoCameraPrompt() override {}
  int GetVideoDevicesCount() override { return 4; }
  int GetVideoDeviceName(int i, char* buffer, int size) override {
    return snprintf(buffer, size, "Virtual Camera %d", i + 1);
  }
};

struct World {
  CWnd main;
  veltest::PtyPair pty;
  fs::path home;
  World() {
    home = fs::temp_directory_path() / ("velmora-devices-bench-" + std::to_string(getpid()));
    fs::create_directories(home);
    std::ofstream(home / "Velmora.ini") << "[SerialPorts]\nCOM1=" << pty.SlavePath() << "\n";
    setenv("VELMORA_HOME", home.c_str(), 1);
    main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 0, 0, 600, 400, NULL, NULL);
  }
  ~World() { fs::remove_all(home); }
};

World& TheWorld() {
  static World w;
  return w;
}

void BM_CaptureStartFourCameras_SideBySide(benchmark::State& st) {
  World& w = TheWorld();
  FakeMediaControl controls[4];
  IMediaControl* list[4] = {&controls[0], &controls[1], &controls[2], &controls[3]};
  Page page(&w.main);
  page.CreatePanel(&w.main);
  page.SetMediaControls(list);
  SideBySide(
      st,
      [&] {
        BOOL a = FALSE, v = FALSE;
        page.GStartAVCapture(&a, &v);
        if (page.GetVideoMask() != 0xF) st.SkipWithError("not all four capture");
      },
      [&] {
        for (int i = 0; i < 4; i++)
          controls[i].local.StartCapture(i, 0, 1, 15, 60, 0, 45, 0, 0, 320, 240);
      });
  page.DestroyWindow();
}
BENCHMARK(BM_CaptureStartFourCameras_SideBySide)->Unit(benchmark::kMicrosecond);

void BM_PadCommandToTheLine_SideBySide(benchmark::State& st) {
  World& w = TheWorld();
  FakeMediaControl control;
  IMediaControl* list[4] = {&control};
  std::ofstream(w.home / "Velmora.ini", std::ios::app) << "[VideoDevice_1]\nComPort=1\nCameraMode=6\n";
  Page page(&w.main);
  page.CreatePanel(&w.main);
  page.SetMediaControls(list);
  BOOL a = FALSE, v = FALSE;
  page.GStartAVCapture(&a, &v);
  if (!page.GetHead(0)) {
    st.SkipWithError("no head");
    return;
  }
  const int slave = open(w.pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  const unsigned char left[7] = {0xFF, 1, 0, 4, 0x20, 0, 0x25}, stop[7] = {0xFF, 1, 0, 0, 0, 0, 1};
  SideBySide(
      st,
      [&] {
        page.ControlCamera(0, 1);
        w.pty.ReadExactly(7, 1000);
        page.ControlCamera(0, 0);
        w.pty.ReadExactly(7, 1000);
      },
      [&] {
        if (write(slave, left, 7) != 7) st.SkipWithError("write");
        w.pty.ReadExactly(7, 1000);
        if (write(slave, stop, 7) != 7) st.SkipWithError("write");
        w.pty.ReadExactly(7, 1000);
      });
  close(slave);
  page.StopAVCapture();
  page.DestroyWindow();
}
BENCHMARK(BM_PadCommandToTheLine_SideBySide)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  PlatformTest_UseHeadlessDisplay();
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  benchmark::Shutdown();
  return 0;
}
