#include "ScreenSource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mouseevent.h"
#include "winsta.h"

namespace deskshare {

RECT ClipCapture(const RECT& rc, const RECT& screen) {
  if (rc.left == 0 && rc.top == 0 && rc.right == 0 && rc.bottom == 0) return screen;
  RECT out{std::max(rc.left, screen.left), std::max(rc.top, screen.top), std::min(rc.right, screen.right),
           std::min(rc.bottom, screen.bottom)};
  if (out.right <= out.left || out.bottom <= out.top) return RECT{0, 0, 0, 0};
  return out;
}

POINT StopButtonPlace(const RECT& screen, const RECT& program, int size) {
  constexpr int kGap = 4;
  const auto fits = [&](int x, int y) {
    return x >= screen.left && y >= screen.top && x + size <= screen.right && y + size <= screen.bottom;
  };
  const POINT beside[] = {{program.right + kGap, program.top},
                          {program.left - kGap - size, program.top},
                          {program.left, program.bottom + kGap},
                          {program.left, program.top - kGap - size}};
  for (int i = 0; i < 4; i++) {
    // Slid along the program's edge onto the screen when it starts off it.
    const POINT& p = beside[i];
    const POINT q{i < 2 ? p.x : std::clamp<LONG>(p.x, screen.left, std::max<LONG>(screen.left, screen.right - size)),
                  i < 2 ? std::clamp<LONG>(p.y, screen.top, std::max<LONG>(screen.top, screen.bottom - size)) : p.y};
    if (fits(q.x, q.y)) return q;
  }
  // Ties: away from the caption and its menus at the top.
  const POINT corners[] = {{screen.right - size, screen.bottom - size},
                           {screen.left, screen.bottom - size},
                           {screen.right - size, screen.top},
                           {screen.left, screen.top}};
  POINT best = corners[0];
  long least = -1;
  for (const POINT& c : corners) {
    const long w = std::max<long>(0, std::min<long>(c.x + size, program.right) - std::max<long>(c.x, program.left));
    const long h = std::max<long>(0, std::min<long>(c.y + size, program.bottom) - std::max<long>(c.y, program.top));
    if (least < 0 || w * h < least) {
      least = w * h;
      best = c;
    }
  }
  return best;
}

namespace {

// The composed virtual desktop, read through the screen DC as any program
// reads the screen.
class DesktopSource : public ScreenSource {
 public:
  const char* Name() const override { return "desktop"; }
  // Into the platform's input, as the real mouse and keyboard come.
  void Inject(const InputEvent& e, int x, int y) override {
    static const DWORD downs[] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_MIDDLEDOWN};
    static const DWORD ups[] = {MOUSEEVENTF_LEFTUP, MOUSEEVENTF_RIGHTUP, MOUSEEVENTF_MIDDLEUP};
    switch (e.kind) {
      case kKeyDown:
      case kKeyUp: keybd_event(BYTE(e.vk), 0, e.kind == kKeyUp ? KEYEVENTF_KEYUP : 0, 0); return;
      default: break;
    }
    SetCursorPos(x, y);
    if (e.kind == kButtonDown)
      mouse_event(downs[e.button], 0, 0, 0, 0);
    else if (e.kind == kButtonUp)
      mouse_event(ups[e.button], 0, 0, 0, 0);
    else if (e.kind == kWheel)
      mouse_event(MOUSEEVENTF_WHEEL, 0, 0, DWORD(int(e.wheel)), 0);
  }
  RECT Screen() override {
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return RECT{x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  }
  bool Grab(const RECT& rc, std::vector<uint32_t>& px) override {
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0) return false;
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (mem && bmp && bits) {
      HGDIOBJ old = SelectObject(mem, bmp);
      ok = BitBlt(mem, 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY) != FALSE;
      SelectObject(mem, old);
      GdiFlush();
      if (ok) {
        px.resize(size_t(w) * h);
        const uint32_t* s = static_cast<const uint32_t*>(bits);
        for (size_t i = 0; i < px.size(); i++) px[i] = s[i] & 0xFFFFFF;
      }
    }
    if (bmp) DeleteObject(bmp);
    if (mem) DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return ok;
  }
};

class PatternSource : public ScreenSource {
 public:
  PatternSource(int w, int h) : m_w(w), m_h(h) {}
  const char* Name() const override { return "pattern"; }
  RECT Screen() override { return RECT{0, 0, m_w, m_h}; }
  bool Grab(const RECT& rc, std::vector<uint32_t>& px) override {
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0) return false;
    px.resize(size_t(w) * h);
    const int n = m_frame++;
    // Colour bars with a 48-pixel square moving along the diagonal.
    const int sq = (n * 8) % std::max(1, std::min(m_w, m_h) - 48);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const int sx = rc.left + x, sy = rc.top + y;
        uint32_t v = uint32_t((sx * 255) / std::max(1, m_w - 1)) << 16 |
                     uint32_t((sy * 255) / std::max(1, m_h - 1)) << 8 | uint32_t(((sx / 64 + sy / 64) & 1) * 160);
        if (sx >= sq && sx < sq + 48 && sy >= sq && sy < sq + 48) v = 0xFFFFFF;
        px[size_t(y) * w + x] = v;
      }
    return true;
  }

 private:
  int m_w, m_h, m_frame = 0;
};

}  // namespace

std::unique_ptr<ScreenSource> CreateDesktopSource() { return std::make_unique<DesktopSource>(); }

std::unique_ptr<ScreenSource> CreatePatternSource(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  return std::make_unique<PatternSource>(width, height);
}

std::unique_ptr<ScreenSource> CreateSenderSource(std::string* error, DWORD* code) {
  PortalSetup setup;
  const bool forced = PortalForSenders(&setup);
  // While the desktop asks the user, the program's windows still repaint;
  // they take no input until the answer is in.
  if (!setup.whileWaiting)
    setup.whileWaiting = [] {
      MSG m;
      while (PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&m);
    };
  if (forced) return CreatePortalSource(setup, error, code);
  // A real screen is shown when the window station is visible; the
  // headless desktop is the virtual one.
  USEROBJECTFLAGS f{};
  const bool real = GetUserObjectInformationA(GetProcessWindowStation(), UOI_FLAGS, &f, sizeof f, nullptr) &&
                    (f.dwFlags & WSF_VISIBLE);
  if (!real) return CreateDesktopSource();
  const char* wayland = getenv("WAYLAND_DISPLAY");
  // X11 capture would see only X programs: the desktop's portal asks the
  // user which screen to stream.
  if (wayland && *wayland) return CreatePortalSource(setup, error, code);
  if (getenv("DISPLAY")) {
    // The program's desktop is shown in a window of the X screen: what
    // is sent is what lies there, other programs' windows included.
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const RECT desktop{x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    if (auto src = CreateX11ScreenOfDesktop(desktop, error)) return src;
  }
  return CreateDesktopSource();
}

}  // namespace deskshare
