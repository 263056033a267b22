// The top-level windows the screen-broadcast area may pull in: the
// platform's own windows and, when the program's desktop is shown on an X11
// screen, other programs' windows there (read and moved through the window
// manager's EWMH properties and messages).
#pragma once

#include "windows.h"

#include <memory>
#include <string>

// A window: kind 1 one of the platform's (id an HWND), kind 2 another
// program's X11 top-level window (id its X window); kind 0 none.
struct ShareWindowRef {
  int nKind = 0;
  unsigned long id = 0;
  bool operator==(const ShareWindowRef& o) const { return nKind == o.nKind && id == o.id; }
  bool operator!=(const ShareWindowRef& o) const { return !(*this == o); }
  explicit operator bool() const { return nKind != 0; }
};

// What the tracking rule reads of a window. Rectangles are in the
// program's desktop coordinates.
struct ShareWindowInfo {
  std::string strTitle;
  bool bVisible = false;
  bool bMinimised = false;
  bool bMaximised = false;
  bool bOwn = false;      // this program's (another program's window with our pid)
  bool bDesktop = false;  // the window manager's desktop window
  RECT rcNormal{};        // the rectangle it takes when neither minimised nor maximised
  RECT rcWindow{};        // where it is now
  SIZE screen{};          // the size of the screen it lies on
};

class IShareWindows {
 public:
  virtual ~IShareWindows() = default;
  // The window in front (kind 0: none).
  virtual ShareWindowRef Foreground() = 0;
  // false when the window no longer exists.
  virtual bool Read(ShareWindowRef w, ShareWindowInfo* pInfo) = 0;
  // Normal show state, normal rectangle rc, moved and sized to rc, shown.
  virtual void Fit(ShareWindowRef w, const RECT& rc) = 0;
  virtual void BringToFront(ShareWindowRef w) = 0;
};

// The platform's windows, and on an X11 session (the program's desktop
// shown in a window of an X screen, WAYLAND_DISPLAY unset) other programs'
// top-level windows through EWMH; under Wayland or headless only the
// platform's.
std::unique_ptr<IShareWindows> CreateShareWindows();

// The platform's windows alone (also what the X11 list falls back on).
std::unique_ptr<IShareWindows> CreatePlatformShareWindows();

// On an X11 session, the list reaching other programs' windows; NULL
// otherwise.
std::unique_ptr<IShareWindows> CreateX11ShareWindows(std::unique_ptr<IShareWindows> platform);
