// Hot keys: RegisterHotKey and UnregisterHotKey. A registered key press
// posts WM_HOTKEY to its window (or, without one, to the registering
// thread) and goes nowhere else. From the program's own input the keys are
// matched here; when the screen is a window on an X server, each key is
// also grabbed on the root window (xdesk.cpp), so that it works while
// another program has the focus, and a key another X client already holds
// is refused as one this process holds is. Keys of a destroyed window are
// let go when next looked at; all of them go with the process.
#include <algorithm>
#include <vector>

#include "critsec.h"
#include "user_internal.h"
#include "winuser_hotkey.h"

namespace veluser {

namespace {

struct HotKey {
  HWND hwnd;
  DWORD thread;
  int id;
  UINT mods;  // MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN (MOD_NOREPEAT apart)
  UINT vk;
  bool norepeat;
  bool grabbed;  // held on the X desktop too
};

CCritSection g_cs;
std::vector<HotKey> g_keys GUARDED_BY(g_cs);

constexpr UINT kModMask = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

// Takes out the keys whose window is gone; returns them, to be let go.
std::vector<HotKey> TakeDead() REQUIRES(g_cs) {
  std::vector<HotKey> dead;
  auto gone = [](const HotKey& k) { return k.hwnd && !IsWindow(k.hwnd); };
  for (const HotKey& k : g_keys)
    if (gone(k)) dead.push_back(k);
  g_keys.erase(std::remove_if(g_keys.begin(), g_keys.end(), gone), g_keys.end());
  return dead;
}

void LetGo(const std::vector<HotKey>& keys) {
  for (const HotKey& k : keys)
    if (k.grabbed) xdesk::UngrabKey(k.mods, k.vk);
}

void Post(const HotKey& k) {
  const LPARAM lp = MAKELPARAM(k.mods, k.vk);
  if (k.hwnd)
    PostMessageA(k.hwnd, WM_HOTKEY, (WPARAM)k.id, lp);
  else
    PostThreadMessageA(k.thread, WM_HOTKEY, (WPARAM)k.id, lp);
}

UINT ModsDown() {
  return (GetAsyncKeyState(VK_MENU) < 0 ? MOD_ALT : 0) | (GetAsyncKeyState(VK_CONTROL) < 0 ? MOD_CONTROL : 0) |
         (GetAsyncKeyState(VK_SHIFT) < 0 ? MOD_SHIFT : 0) |
         (GetAsyncKeyState(VK_LWIN) < 0 || GetAsyncKeyState(VK_RWIN) < 0 ? MOD_WIN : 0);
}

}  // namespace

bool TakeHotKey(unsigned vk, bool repeat) {
  const UINT mods = ModsDown();
  std::vector<HotKey> hit, dead;
  {
    CCritScope l(g_cs);
    dead = TakeDead();
    for (const HotKey& k : g_keys)
      if (k.vk == vk && k.mods == mods && !(repeat && k.norepeat)) hit.push_back(k);
  }
  LetGo(dead);
  for (const HotKey& k : hit) Post(k);
  return !hit.empty();
}

void HotKeyPressed(UINT mods, UINT vk) {
  std::vector<HotKey> hit, dead;
  {
    CCritScope l(g_cs);
    dead = TakeDead();
    for (const HotKey& k : g_keys)
      if (k.vk == vk && k.mods == mods) hit.push_back(k);
  }
  LetGo(dead);
  for (const HotKey& k : hit) Post(k);
}

}  // namespace veluser

using namespace veluser;

BOOL WINAPI RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk) {
  if (hwnd && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const UINT mods = modifiers & kModMask;
  vk &= 0xFF;
  std::vector<HotKey> dead;
  BOOL ok = FALSE;
  {
    CCritScope l(g_cs);
    dead = TakeDead();
    const bool held =
        std::any_of(g_keys.begin(), g_keys.end(), [&](const HotKey& k) { return k.mods == mods && k.vk == vk; });
    const xdesk::Grab grab = held ? xdesk::Grab::Taken : xdesk::GrabKey(mods, vk);
    if (grab == xdesk::Grab::Taken) {
      SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
    } else {
      g_keys.push_back(HotKey{hwnd, GetCurrentThreadId(), id, mods, vk, (modifiers & MOD_NOREPEAT) != 0,
                              grab == xdesk::Grab::Done});
      ok = TRUE;
    }
  }
  LetGo(dead);
  return ok;
}

BOOL WINAPI UnregisterHotKey(HWND hwnd, int id) {
  std::vector<HotKey> gone;
  {
    CCritScope l(g_cs);
    const DWORD self = GetCurrentThreadId();
    auto match = [&](const HotKey& k) { return k.hwnd == hwnd && k.id == id && (hwnd || k.thread == self); };
    for (const HotKey& k : g_keys)
      if (match(k)) gone.push_back(k);
    g_keys.erase(std::remove_if(g_keys.begin(), g_keys.end(), match), g_keys.end());
  }
  if (gone.empty()) {
    SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
    return FALSE;
  }
  LetGo(gone);
  return TRUE;
}
