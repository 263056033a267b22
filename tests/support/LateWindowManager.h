// A window manager of a test's own, on an X server the test started: as
// every window manager does, it takes the mapping of top-level windows
// over (SubstructureRedirect on the root window), and it maps a window that
// asks to be shown only after a delay of its own, or never: the window
// manager of a heavily loaded machine. Moves and resizes are done at once.
// Just before it maps a window it runs the test's look at what the program
// did meanwhile. Kept apart from the Windows-named test helpers (Xlib's
// names clash with theirs).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace veltest {

class LateWindowManager {
 public:
  LateWindowManager() = default;
  LateWindowManager(const LateWindowManager&) = delete;
  LateWindowManager& operator=(const LateWindowManager&) = delete;
  ~LateWindowManager() { Stop(); }

  // Manages display :display; a window is mapped `delay` after it asked,
  // never with a negative delay. False with a reason when it cannot
  // (another window manager there, no connection).
  bool Start(int display, std::chrono::milliseconds delay, std::function<void()> beforeMap, std::string* why);
  void Stop();

  // Windows that asked to be mapped, and those mapped since.
  int Asked() const { return m_asked.load(); }
  int Mapped() const { return m_mapped.load(); }
  // A window it mapped has been destroyed since.
  bool MappedGone() const { return m_mappedGone.load(); }

 private:
  void Run();

  void* m_display = nullptr;  // Xlib's Display
  std::chrono::milliseconds m_delay{0};
  std::function<void()> m_beforeMap;
  int m_wake[2] = {-1, -1};
  std::thread m_thread;
  std::atomic<int> m_asked{0}, m_mapped{0};
  std::atomic<bool> m_mappedGone{false};
};

}  // namespace veltest
