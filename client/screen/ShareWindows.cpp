#include "ShareWindows.h"

#include <cstdlib>

#include "winsta.h"

namespace {

class PlatformWindows : public IShareWindows {
 public:
  ShareWindowRef Foreground() override {
    HWND h = ::GetForegroundWindow();
    return h ? ShareWindowRef{1, (unsigned long)(uintptr_t)h} : ShareWindowRef{};
  }

  bool Read(ShareWindowRef w, ShareWindowInfo* pInfo) override {
    HWND h = Hwnd(w);
    if (!h || !::IsWindow(h)) return false;
    char title[261] = {};
    ::GetWindowTextA(h, title, sizeof title);
    pInfo->strTitle = title;
    pInfo->bVisible = ::IsWindowVisible(h) != FALSE;
    pInfo->bMinimised = ::IsIconic(h) != FALSE;
    pInfo->bMaximised = ::IsZoomed(h) != FALSE;
    pInfo->bOwn = false;
    pInfo->bDesktop = false;
    WINDOWPLACEMENT wp = {sizeof wp};
    ::GetWindowPlacement(h, &wp);
    pInfo->rcNormal = wp.rcNormalPosition;
    ::GetWindowRect(h, &pInfo->rcWindow);
    pInfo->screen = {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    return true;
  }

  void Fit(ShareWindowRef w, const RECT& rc) override {
    HWND h = Hwnd(w);
    if (!h || !::IsWindow(h)) return;
    WINDOWPLACEMENT wp = {sizeof wp};
    ::GetWindowPlacement(h, &wp);
    wp.rcNormalPosition = rc;
    wp.showCmd = SW_SHOWNORMAL;
    ::SetWindowPlacement(h, &wp);
    ::MoveWindow(h, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
    ::ShowWindow(h, SW_SHOW);
  }

  void BringToFront(ShareWindowRef w) override {
    if (HWND h = Hwnd(w)) ::SetForegroundWindow(h);
  }

 private:
  static HWND Hwnd(ShareWindowRef w) { return w.nKind == 1 ? HWND(uintptr_t(w.id)) : nullptr; }
};

}  // namespace

std::unique_ptr<IShareWindows> CreatePlatformShareWindows() { return std::make_unique<PlatformWindows>(); }

std::unique_ptr<IShareWindows> CreateShareWindows() {
  auto platform = CreatePlatformShareWindows();
  // Other programs' windows only on a real X11 screen; under Wayland
  // nothing but the platform's is fitted.
  USEROBJECTFLAGS f{};
  const bool real = ::GetUserObjectInformationA(::GetProcessWindowStation(), UOI_FLAGS, &f, sizeof f, nullptr) &&
                    (f.dwFlags & WSF_VISIBLE);
  const char* wayland = getenv("WAYLAND_DISPLAY");
  if (real && !(wayland && *wayland) && getenv("DISPLAY")) {
    auto x11 = CreateX11ShareWindows(std::move(platform));
    if (x11) return x11;
    platform = CreatePlatformShareWindows();
  }
  return platform;
}
