// Test hooks of the window manager and the screen (platform_test.h).
#include <algorithm>
#include <cstring>
#include <set>

#include "platform_internal.h"
#include "platform_test.h"
#include "platform_test_queue.h"
#include "user_internal.h"

namespace veluser {
// A test drives the screen (screen.cpp): its windows count as seen.
void MarkScreenDriven();
bool TrayState(HWND hwnd, UINT id, UINT* callback, HICON* icon, std::string* tip);

namespace {
bool g_record_all = false;
std::set<HWND>& Recorded() {
  static std::set<HWND> s;
  return s;
}
std::vector<PlatformTest_Msg>& Log() {
  static std::vector<PlatformTest_Msg> l;
  return l;
}
bool g_recording = false;
}  // namespace

// Called for every procedure call (see CallProc).
void RecordMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!g_recording) return;
  Guard g(UserLock());
  if (g_record_all || Recorded().count(hwnd)) Log().push_back(PlatformTest_Msg{hwnd, msg, wp, lp});
}

}  // namespace veluser

using namespace veluser;

void PlatformTest_UseHeadlessDisplay() {
  MarkScreenDriven();
  UseDisplay("headless", nullptr);
}

BOOL PlatformTest_UseSdlDisplay(std::string* error) {
  MarkScreenDriven();
  return UseDisplay("sdl", error);
}

std::string PlatformTest_DisplayName() { return DisplayName(); }

void PlatformTest_UseScreenOfDisplays(const RECT* displays, int count) {
  MarkScreenDriven();
  std::vector<veldisplay::Box> boxes;
  for (int i = 0; i < count; ++i)
    boxes.push_back(veldisplay::Box{displays[i].left, displays[i].top, displays[i].right, displays[i].bottom});
  UseBackend(veldisplay::CreateHeadlessOver(std::move(boxes)), !MonitorLayoutChosen(), nullptr);
}

void PlatformTest_SetMonitors(const RECT* monitors, int count) {
  SetMonitorLayout(std::vector<RECT>(monitors, monitors + std::max(count, 0)));
}

static void EnsureTestDisplay() {
  // Tests never open a real screen unless they ask for one.
  static bool done = false;
  if (done) return;
  done = true;
  MarkScreenDriven();
  if (!getenv("VELMORA_DISPLAY")) setenv("VELMORA_DISPLAY", "headless", 0);
}

void PlatformTest_MouseMove(int x, int y) {
  EnsureTestDisplay();
  InjectMouseMove(x, y);
}
void PlatformTest_MouseDown(int x, int y, int b) {
  EnsureTestDisplay();
  InjectMouseButton(b, true, x, y);
}
void PlatformTest_MouseUp(int x, int y, int b) {
  EnsureTestDisplay();
  InjectMouseButton(b, false, x, y);
}
void PlatformTest_Click(int x, int y, int b) {
  PlatformTest_MouseDown(x, y, b);
  PlatformTest_MouseUp(x, y, b);
}
void PlatformTest_MouseWheel(int x, int y, int delta) {
  EnsureTestDisplay();
  InjectMouseWheel(delta, x, y);
}
void PlatformTest_MouseLeavesScreen() {
  EnsureTestDisplay();
  InjectMouseLeave();
}
void PlatformTest_Key(UINT vk, BOOL down) {
  EnsureTestDisplay();
  InjectKey(vk, down);
}

void PlatformTest_TypeText(const char* text) {
  static const char shifted_digits[] = ")!@#$%^&*(";
  static const struct {
    char c, s;
    UINT vk;
  } punct[] = {{';', ':', VK_OEM_1},  {'=', '+', VK_OEM_PLUS},  {',', '<', VK_OEM_COMMA}, {'-', '_', VK_OEM_MINUS},
               {'.', '>', VK_OEM_PERIOD}, {'/', '?', VK_OEM_2}, {'`', '~', VK_OEM_3},     {'[', '{', VK_OEM_4},
               {'\\', '|', VK_OEM_5}, {']', '}', VK_OEM_6},     {'\'', '"', VK_OEM_7}};
  for (const char* p = text; p && *p; ++p) {
    char c = *p;
    UINT vk = 0;
    bool shift = false;
    if (c >= 'a' && c <= 'z') vk = c - 32;
    else if (c >= 'A' && c <= 'Z') vk = c, shift = true;
    else if (c >= '0' && c <= '9') vk = c;
    else if (c == ' ') vk = VK_SPACE;
    else if (c == '\n' || c == '\r') vk = VK_RETURN;
    else if (c == '\t') vk = VK_TAB;
    else if (const char* d = strchr(shifted_digits, c)) vk = '0' + (UINT)(d - shifted_digits), shift = true;
    else
      for (auto& e : punct)
        if (e.c == c || e.s == c) vk = e.vk, shift = e.s == c;
    if (!vk) continue;
    if (shift) PlatformTest_Key(VK_SHIFT, TRUE);
    PlatformTest_Key(vk, TRUE);
    PlatformTest_Key(vk, FALSE);
    if (shift) PlatformTest_Key(VK_SHIFT, FALSE);
  }
}

ULONGLONG PlatformTest_QueueWaits() { return veluser::QueueWaits(); }
ULONGLONG PlatformTest_UserLockTakings() { return veluser::UserLockTakings(); }

int PlatformTest_RunUntilIdle(int maxMessages) {
  EnsureTestDisplay();
  int n = 0;
  MSG m;
  while (n < maxMessages && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage((int)m.wParam);
      break;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
    ++n;
  }
  return n;
}

int PlatformTest_AdvanceAndRun(ULONGLONG ms) {
  PlatformTest_AdvanceClock(ms);
  return PlatformTest_RunUntilIdle();
}

// Window surfaces are painted under the GDI lock: read them under it too.
COLORREF PlatformTest_ClientPixel(HWND hwnd, int x, int y) {
  Guard g(UserLock());
  std::lock_guard<velmora::RecursiveLock> gdi(velgdi::GdiLock());
  Window* w = W(hwnd);
  if (!w) return CLR_INVALID;
  Window* top = TopLevel(w);
  RECT tr = ScreenWindowRect(top);
  POINT o = ClientOrigin(w);
  int sx = o.x - tr.left + x, sy = o.y - tr.top + y;
  if (sx < 0 || sy < 0 || sx >= top->sw || sy >= top->sh) return CLR_INVALID;
  velgdi::SettleSurface(top->px.data());
  uint32_t p = top->px[(size_t)sy * top->sw + sx];
  return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
}

// The current cursor over composed desktop pixels, at the pointer less its hot spot.
static void DrawPointer(std::vector<uint32_t>& px, int w, int h, const RECT& bounds) {
  HCURSOR cur = GetCursor();
  int shown = ShowCursor(FALSE) + 1;
  ShowCursor(TRUE);
  if (!cur || shown < 0) return;
  POINT pt;
  GetCursorPos(&pt);
  ICONINFO ii{};
  if (!GetIconInfo(cur, &ii)) return;
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  HDC dc = velgdi::CreateSurfaceDC(px.data(), w, h, w * 4, POINT{0, 0}, nullptr);
  if (!dc) return;
  DrawIconEx(dc, pt.x - bounds.left - (int)ii.xHotspot, pt.y - bounds.top - (int)ii.yHotspot, cur, 0, 0, 0, nullptr,
             DI_NORMAL);
  DeleteDC(dc);
}

BOOL PlatformTest_DesktopPixels(std::vector<uint32_t>& px, int& w, int& h, BOOL withCursor) {
  EnsureTestDisplay();
  RECT b;
  {
    Guard g(UserLock());
    Compose(px, w, h, b);
  }
  if (withCursor) DrawPointer(px, w, h, b);
  return TRUE;
}

COLORREF PlatformTest_ScreenPixel(int x, int y) {
  std::vector<uint32_t> px;
  int w, h;
  PlatformTest_DesktopPixels(px, w, h);
  RECT vs = VirtualScreen();
  x -= vs.left, y -= vs.top;
  if (x < 0 || y < 0 || x >= w || y >= h) return CLR_INVALID;
  uint32_t p = px[(size_t)y * w + x];
  return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
}

BOOL PlatformTest_WindowPixels(HWND hwnd, std::vector<uint32_t>& px, int& width, int& height) {
  std::unique_lock<velmora::RecursiveLock> g(UserLock());
  std::unique_lock<velmora::RecursiveLock> gdi(velgdi::GdiLock());
  Window* w = W(hwnd);
  if (!w) return FALSE;
  Window* top = TopLevel(w);
  RECT tr = ScreenWindowRect(top), wr = ScreenWindowRect(w);
  width = wr.right - wr.left, height = wr.bottom - wr.top;
  px.assign((size_t)std::max(width, 0) * std::max(height, 0), 0);
  // Row by row, the part of the window inside its top level's surface; the
  // rest stays 0. A watcher calls this often: the locks are held for copies.
  const int ox = wr.left - tr.left, oy = wr.top - tr.top;
  velgdi::SettleSurface(top->px.data());
  const int x0 = std::max(0, -ox), x1 = std::min(width, top->sw - ox);
  const int y0 = std::max(0, -oy), y1 = std::min(height, top->sh - oy);
  for (int y = y0; y < y1 && x0 < x1; ++y)
    memcpy(&px[(size_t)y * width + x0], &top->px[(size_t)(oy + y) * top->sw + ox + x0], (size_t)(x1 - x0) * 4);
  gdi.unlock();
  g.unlock();
  for (uint32_t& v : px) v &= 0xFFFFFF;
  return TRUE;
}

static BOOL SavePixels(std::vector<uint32_t>& px, int w, int h, const char* path) {
  HDC dc = velgdi::CreateSurfaceDC(px.data(), w, h, w * 4, POINT{0, 0}, nullptr);
  if (!dc) return FALSE;
  BOOL ok = PlatformTest_SaveDcPng(dc, path);
  DeleteDC(dc);
  return ok;
}

BOOL PlatformTest_SaveDesktopPng(const char* path, BOOL withCursor) {
  std::vector<uint32_t> px;
  int w, h;
  PlatformTest_DesktopPixels(px, w, h, withCursor);
  return SavePixels(px, w, h, path);
}

BOOL PlatformTest_SaveWindowPng(HWND hwnd, const char* path) {
  std::vector<uint32_t> px;
  int w, h;
  if (!PlatformTest_WindowPixels(hwnd, px, w, h)) return FALSE;
  return SavePixels(px, w, h, path);
}

BOOL PlatformTest_PresentAndScreenshot(std::vector<uint32_t>& px, int& w, int& h) {
  PresentNow();
  return DisplayScreenshot(px, w, h);
}

void PlatformTest_RecordMessages(HWND hwnd, BOOL on) {
  Guard g(UserLock());
  if (!hwnd) g_record_all = on;
  else if (on) Recorded().insert(hwnd);
  else Recorded().erase(hwnd);
  g_recording = g_record_all || !Recorded().empty();
  if (!g_recording) Log().clear();
}

std::vector<PlatformTest_Msg> PlatformTest_TakeMessages() {
  Guard g(UserLock());
  std::vector<PlatformTest_Msg> out;
  out.swap(Log());
  return out;
}

BOOL PlatformTest_TrayIcon(HWND hwnd, UINT id, UINT* cb, HICON* icon, std::string* tip) {
  return TrayState(hwnd, id, cb, icon, tip);
}
