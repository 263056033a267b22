// Two threads of a program ask for the screen at once, as its first window
// and another thread's look at the monitors do: the first starts the screen
// (one that is held, as the SDL screen waits for the window manager to show
// its window), the second takes a stand-in meanwhile. The stand-in's thread
// is held up past the screen's start, as on a busy machine. Prints the
// screen the program is left with and whether the screen was stopped.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "display.h"
#include "platform_test.h"
#include "../user_internal.h"
#include "windows.h"

namespace {

// A screen whose start goes on once let.
class Held : public veldisplay::Backend {
 public:
  Held(const char* name, HANDLE started, HANDLE go, std::atomic<bool>* stopped)
      : name_(name), started_(started), go_(go), stopped_(stopped) {}
  const char* Name() const override { return name_; }
  bool Start(int, int, veldisplay::InputSink*, std::string*) override {
    SetEvent(started_);
    return WaitForSingleObject(go_, 60000) == WAIT_OBJECT_0;
  }
  void Size(int& width, int& height) const override { width = 1280, height = 1024; }
  bool Live() const override { return false; }
  void Present(const uint32_t*, int, int) override {}
  bool Screenshot(std::vector<uint32_t>&, int&, int&) override { return false; }
  void Stop() override { *stopped_ = true; }

 private:
  const char* name_;
  HANDLE started_, go_;
  std::atomic<bool>* stopped_;
};

bool Wait(HANDLE h) { return WaitForSingleObject(h, 60000) == WAIT_OBJECT_0; }

}  // namespace

int main() {
  setenv("VELMORA_DISPLAY", "sdl", 1);
  HANDLE screenStarted = CreateEventA(nullptr, TRUE, FALSE, nullptr),
         screenGo = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE standInStarted = CreateEventA(nullptr, TRUE, FALSE, nullptr),
         standInGo = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> screenStopped{false}, standInStopped{false};
  veluser::SetBackendMaker([&](const std::string& name) -> std::unique_ptr<veldisplay::Backend> {
    if (name == "sdl") return std::make_unique<Held>("sdl", screenStarted, screenGo, &screenStopped);
    return std::make_unique<Held>("headless", standInStarted, standInGo, &standInStopped);
  });
  std::string first, second;
  std::thread screen([&] { first = PlatformTest_DisplayName(); });
  if (!Wait(screenStarted)) return 2;
  std::thread standIn([&] { second = PlatformTest_DisplayName(); });
  if (!Wait(standInStarted)) return 2;
  SetEvent(screenGo);
  screen.join();
  SetEvent(standInGo);
  standIn.join();
  printf("the first thread saw %s, the second %s; the program is left with %s; the screen %s, the stand-in %s\n",
         first.c_str(), second.c_str(), PlatformTest_DisplayName().c_str(), screenStopped ? "stopped" : "kept",
         standInStopped ? "stopped" : "kept");
  fflush(stdout);
  return 0;
}
