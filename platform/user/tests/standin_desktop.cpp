// A stand-in screen that looked at itself before the screen replaced it,
// and told the desktop around the screen only after that screen did (its
// thread held up between the two, as on a busy machine): the screen is on
// an X display (DISPLAY), the stand-in on none. Prints the screen the
// program is left with and whether the desktop connection reaches the X
// display.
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

// A screen whose start goes on once let; `x` the X display it is on, if any.
class Held : public veldisplay::Backend {
 public:
  Held(const char* name, HANDLE started, HANDLE go, std::string x)
      : name_(name), started_(started), go_(go), x_(std::move(x)) {}
  const char* Name() const override { return name_; }
  bool Start(int, int, veldisplay::InputSink*, std::string*) override {
    SetEvent(started_);
    return WaitForSingleObject(go_, 60000) == WAIT_OBJECT_0;
  }
  void Size(int& width, int& height) const override { width = 1280, height = 1024; }
  bool Live() const override { return false; }
  void Present(const uint32_t*, int, int) override {}
  bool Screenshot(std::vector<uint32_t>&, int&, int&) override { return false; }
  void Stop() override {}
  bool XScreen(std::string* display, unsigned long* window) const override {
    if (x_.empty()) return false;
    if (display) *display = x_;
    if (window) *window = 0;
    return true;
  }

 private:
  const char* name_;
  HANDLE started_, go_;
  std::string x_;
};

bool Wait(HANDLE h) { return WaitForSingleObject(h, 60000) == WAIT_OBJECT_0; }

}  // namespace

int main() {
  const char* display = getenv("DISPLAY");
  if (!display) return 3;
  HANDLE screenStarted = CreateEventA(nullptr, TRUE, FALSE, nullptr),
         screenGo = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE standInStarted = CreateEventA(nullptr, TRUE, FALSE, nullptr),
         standInGo = CreateEventA(nullptr, TRUE, TRUE, nullptr);  // the stand-in starts at once
  HANDLE standInLooked = CreateEventA(nullptr, TRUE, FALSE, nullptr),
         standInTells = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  veluser::SetBackendMaker([&](const std::string& name) -> std::unique_ptr<veldisplay::Backend> {
    if (name == "sdl") return std::make_unique<Held>("sdl", screenStarted, screenGo, display);
    return std::make_unique<Held>("headless", standInStarted, standInGo, "");
  });
  // The stand-in's look (no X display) is held until the screen has told
  // the desktop of its own.
  std::atomic<bool> held{false};
  PlatformTest_SetScreenLookHook([&](const std::string& x) {
    if (!x.empty() || held.exchange(true)) return;
    SetEvent(standInLooked);
    if (!Wait(standInTells)) _exit(2);
  });
  std::thread screen([&] {
    std::string why;
    veluser::UseDisplay("sdl", &why);
  });
  if (!Wait(screenStarted)) return 2;
  std::thread standIn([&] { veluser::UseDisplay("headless", nullptr, true); });
  if (!Wait(standInLooked)) return 2;
  SetEvent(screenGo);
  screen.join();
  SetEvent(standInTells);
  standIn.join();
  printf("the program is left with %s; the desktop connection %s\n", PlatformTest_DisplayName().c_str(),
         veluser::xdesk::On() ? "reaches the X display" : "is closed");
  fflush(stdout);
  return 0;
}
