// Window classes: registration, class lookup by name or atom, class
// longs, and the atoms of class names.
#include <algorithm>
#include <cstring>

#include "user_internal.h"

namespace veluser {

namespace {

// Never destroyed: the windows point to their classes, and a window may
// still be asked about at the end.
std::map<std::string, std::unique_ptr<Class>>& Classes() {
  static auto* c = new std::map<std::string, std::unique_ptr<Class>>;
  return *c;
}
std::map<std::string, UINT>& Atoms() {
  static std::map<std::string, UINT> a;
  return a;
}
std::map<UINT, std::string>& AtomNames() {
  static std::map<UINT, std::string> a;
  return a;
}

}  // namespace

std::string ClassKey(LPCSTR name) {
  if (!name) return std::string();
  if (IS_INTRESOURCE(name)) {
    auto it = AtomNames().find((UINT)(uintptr_t)name);
    std::string n = it != AtomNames().end() ? it->second : "#" + std::to_string((UINT)(uintptr_t)name);
    std::transform(n.begin(), n.end(), n.begin(), ::tolower);
    return n;
  }
  std::string n(name);
  std::transform(n.begin(), n.end(), n.begin(), ::tolower);
  return n;
}

UINT AtomForName(const std::string& name, bool create) {
  Guard g(UserLock());
  std::string k = name;
  std::transform(k.begin(), k.end(), k.begin(), ::tolower);
  auto it = Atoms().find(k);
  if (it != Atoms().end()) return it->second;
  if (!create) return 0;
  UINT a = 0xC000 + (UINT)Atoms().size();
  Atoms()[k] = a;
  AtomNames()[a] = name;
  return a;
}

// Lock held. The standard controls are registered on first lookup.
Class* FindClass(LPCSTR name) {
  RegisterControlClasses();
  auto it = Classes().find(ClassKey(name));
  return it == Classes().end() ? nullptr : it->second.get();
}

}  // namespace veluser

using namespace veluser;

// ---- classes --------------------------------------------------------------------------

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Guard g(UserLock());
  std::string key = ClassKey(wc->lpszClassName);
  if (Classes().count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_unique<Class>();
  c->name = IS_INTRESOURCE(wc->lpszClassName) ? key : std::string(wc->lpszClassName);
  c->wc = *wc;
  c->wc.lpszClassName = nullptr;
  c->wc.lpszMenuName = nullptr;
  c->extra.assign(std::max(0, wc->cbClsExtra), 0);
  c->atom = (ATOM)AtomForName(c->name, true);
  ATOM a = c->atom;
  Classes()[key] = std::move(c);
  return a;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
  if (!wc) return 0;
  WNDCLASSEXA ex{};
  ex.cbSize = sizeof(ex);
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExA(&ex);
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE) {
  Guard g(UserLock());
  Class* c = FindClass(name);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  std::vector<Window*> all;
  AllWindows(all);
  for (Window* w : all)
    if (w->cls == c) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
  Classes().erase(ClassKey(name));
  return TRUE;
}

BOOL WINAPI GetClassInfoExA(HINSTANCE, LPCSTR name, LPWNDCLASSEXA wc) {
  Guard g(UserLock());
  Class* c = FindClass(name);
  if (!c || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *wc = c->wc;
  wc->cbSize = sizeof(*wc);
  wc->lpszClassName = name;
  return c->atom;
}

BOOL WINAPI GetClassInfoA(HINSTANCE inst, LPCSTR name, LPWNDCLASSA wc) {
  WNDCLASSEXA ex;
  if (!wc || !GetClassInfoExA(inst, name, &ex)) return FALSE;
  wc->style = ex.style;
  wc->lpfnWndProc = ex.lpfnWndProc;
  wc->cbClsExtra = ex.cbClsExtra;
  wc->cbWndExtra = ex.cbWndExtra;
  wc->hInstance = ex.hInstance;
  wc->hIcon = ex.hIcon;
  wc->hCursor = ex.hCursor;
  wc->hbrBackground = ex.hbrBackground;
  wc->lpszMenuName = nullptr;
  wc->lpszClassName = name;
  return TRUE;
}

int WINAPI GetClassNameA(HWND hwnd, LPSTR name, int max) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !name || max <= 0) return 0;
  int n = std::min((int)w->cls->name.size(), max - 1);
  memcpy(name, w->cls->name.data(), n);
  name[n] = 0;
  return n;
}

ULONG_PTR WINAPI GetClassLongPtrA(HWND hwnd, int index) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w) return 0;
  Class* c = w->cls;
  if (index >= 0) {
    if (index + sizeof(LONG_PTR) > c->extra.size()) return 0;
    LONG_PTR v;
    memcpy(&v, &c->extra[index], sizeof(v));
    return v;
  }
  switch (index) {
    case GCL_HBRBACKGROUND: return (ULONG_PTR)c->wc.hbrBackground;
    case GCL_HCURSOR: return (ULONG_PTR)c->wc.hCursor;
    case GCL_HICON: return (ULONG_PTR)c->wc.hIcon;
    case GCL_HICONSM: return (ULONG_PTR)c->wc.hIconSm;
    case GCL_WNDPROC: return (ULONG_PTR)c->wc.lpfnWndProc;
    case GCL_STYLE: return c->wc.style;
    case GCL_CBWNDEXTRA: return c->wc.cbWndExtra;
    case GCL_CBCLSEXTRA: return c->wc.cbClsExtra;
    case GCL_HMODULE: return (ULONG_PTR)c->wc.hInstance;
    case GCW_ATOM: return c->atom;
  }
  return 0;
}

ULONG_PTR WINAPI SetClassLongPtrA(HWND hwnd, int index, LONG_PTR v) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w) return 0;
  Class* c = w->cls;
  ULONG_PTR old = GetClassLongPtrA(hwnd, index);
  if (index >= 0) {
    if (index + sizeof(LONG_PTR) > c->extra.size()) return 0;
    memcpy(&c->extra[index], &v, sizeof(v));
    return old;
  }
  switch (index) {
    case GCL_HBRBACKGROUND: c->wc.hbrBackground = (HBRUSH)v; break;
    case GCL_HCURSOR: c->wc.hCursor = (HCURSOR)v; break;
    case GCL_HICON: c->wc.hIcon = (HICON)v; break;
    case GCL_HICONSM: c->wc.hIconSm = (HICON)v; break;
    case GCL_WNDPROC: c->wc.lpfnWndProc = (WNDPROC)v; break;
    case GCL_STYLE: c->wc.style = (UINT)v; break;
  }
  return old;
}
DWORD WINAPI GetClassLongA(HWND hwnd, int index) { return (DWORD)GetClassLongPtrA(hwnd, index); }
DWORD WINAPI SetClassLongA(HWND hwnd, int index, LONG v) { return (DWORD)SetClassLongPtrA(hwnd, index, v); }
