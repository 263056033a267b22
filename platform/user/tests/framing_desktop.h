// An X desktop of a test's own: an Xvfb with the test's framing window
// manager (user_framing_wm: a frame of known extents around each window, a
// work area less a panel's strut), DISPLAY pointed there for the scope. The
// test sees this process's SDL screen window as other clients do.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace usertest {

class FramingDesktop {
 public:
  struct Extents {
    int left, right, top, bottom;
  };
  struct Rect {
    int left, top, right, bottom;
  };
  // screen: Xvfb's "WxHxD"; panel: "top,H" or "bottom,H", or nullptr;
  // lateExtentsMs: how long the manager takes to tell a window its frame;
  // iconic: "icccm" or "ewmh" to have the manager keep new windows as icons
  // (user_framing_wm's --iconic), or nullptr.
  FramingDesktop(const char* screen, Extents frame, const char* panel = nullptr, int lateExtentsMs = 0,
                 const char* iconic = nullptr);
  ~FramingDesktop();
  FramingDesktop(const FramingDesktop&) = delete;
  FramingDesktop& operator=(const FramingDesktop&) = delete;

  bool Up() const;
  // The X server's display number, once up.
  int Number() const;
  // Not up because no X server could be started (a test skips then; any
  // other reason fails it).
  bool NoXServer() const;
  std::string why;  // when not up

  // The X screen, and the work area the window manager published.
  Rect Screen();
  Rect WorkArea();
  // The SDL screen's window of this process, once the window manager has
  // framed it (true), and the frame's rectangle on the X screen.
  bool FindScreen();
  bool FrameRect(Rect* r);
  enum class State { Shown, Iconic, Other };
  // As the window manager keeps it: shown (viewable, WM_STATE normal) or an
  // icon (not viewable, WM_STATE iconic, or without WM_STATE the EWMH state
  // hidden).
  State ScreenState();
  // Asks the window manager to make the screen's window the active one, as
  // a task bar does for the user (it brings an icon back).
  void Activate();
  // What the X server shows of the screen's window (0x00RRGGBB); false
  // while it shows nothing of it.
  bool ScreenPixels(std::vector<uint32_t>* px, int* width, int* height);

 private:
  struct Impl;
  std::unique_ptr<Impl> p_;
};

}  // namespace usertest
