#include "LateWindowManager.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

namespace veltest {

namespace {

// Set while a window manager takes the root's redirection over: another
// one there refuses it (BadAccess).
std::atomic<bool> g_refused{false};
int OnTakeOverError(Display*, XErrorEvent* e) {
  if (e->error_code == BadAccess) g_refused = true;
  return 0;
}

}  // namespace

bool LateWindowManager::Start(int display, std::chrono::milliseconds delay, std::function<void()> beforeMap,
                              std::string* why) {
  const std::string address = ":" + std::to_string(display);
  Display* d = XOpenDisplay(address.c_str());
  if (!d) {
    *why = "no connection to " + address;
    return false;
  }
  g_refused = false;
  const XErrorHandler before = XSetErrorHandler(OnTakeOverError);
  XSelectInput(d, DefaultRootWindow(d), SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(d, False);
  XSetErrorHandler(before);
  if (g_refused || pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    *why = g_refused ? "another window manager runs on " + address : "no pipe";
    XCloseDisplay(d);
    return false;
  }
  m_display = d;
  m_delay = delay;
  m_beforeMap = std::move(beforeMap);
  m_thread = std::thread([this] { Run(); });
  return true;
}

void LateWindowManager::Stop() {
  if (!m_thread.joinable()) return;
  [[maybe_unused]] ssize_t n = write(m_wake[1], "q", 1);
  m_thread.join();
  XCloseDisplay(static_cast<Display*>(m_display));
  close(m_wake[0]);
  close(m_wake[1]);
}

void LateWindowManager::Run() {
  Display* d = static_cast<Display*>(m_display);
  using Clock = std::chrono::steady_clock;
  std::map<::Window, Clock::time_point> due;  // asked, not mapped yet
  std::set<::Window> mapped;
  for (;;) {
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == MapRequest) {
        ++m_asked;
        if (m_delay.count() >= 0 && !due.count(e.xmaprequest.window))
          due[e.xmaprequest.window] = Clock::now() + m_delay;
      } else if (e.type == ConfigureRequest) {
        const XConfigureRequestEvent& r = e.xconfigurerequest;
        XWindowChanges c{};
        c.x = r.x, c.y = r.y, c.width = r.width, c.height = r.height, c.border_width = r.border_width;
        c.sibling = r.above, c.stack_mode = r.detail;
        XConfigureWindow(d, r.window, unsigned(r.value_mask), &c);
      } else if (e.type == DestroyNotify) {
        due.erase(e.xdestroywindow.window);
        if (mapped.count(e.xdestroywindow.window)) m_mappedGone = true;
      }
    }
    const auto now = Clock::now();
    for (auto it = due.begin(); it != due.end();) {
      if (it->second > now) {
        ++it;
        continue;
      }
      if (m_beforeMap) m_beforeMap();
      XMapWindow(d, it->first);
      mapped.insert(it->first);
      ++m_mapped;
      it = due.erase(it);
    }
    // Sends what is buffered and takes in what came meanwhile: an event
    // read into Xlib's queue while sending would wait there, unseen by
    // poll(), until the server sent something else.
    if (XPending(d) > 0) continue;
    // Until the server says more, the next window is due, or the test ends.
    int timeout = -1;
    for (const auto& w : due) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(w.second - Clock::now()).count();
      timeout = int(std::clamp<long long>(ms + 1, 0, timeout < 0 ? 1 << 30 : timeout));
    }
    pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN)) return;
  }
}

}  // namespace veltest
