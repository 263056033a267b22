// Window properties: SetProp, GetProp, RemoveProp, EnumProps.
#include <algorithm>

#include "user_internal.h"

using namespace veluser;

static std::string PropKey(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string((UINT)(uintptr_t)name);
  std::string k(name);
  std::transform(k.begin(), k.end(), k.begin(), ::tolower);
  return k;
}

BOOL WINAPI SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !name) return FALSE;
  std::string k = PropKey(name);
  for (auto& p : w->props)
    if (p.first == k) {
      p.second = data;
      return TRUE;
    }
  w->props.emplace_back(k, data);
  return TRUE;
}

HANDLE WINAPI GetPropA(HWND hwnd, LPCSTR name) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !name) return nullptr;
  std::string k = PropKey(name);
  for (auto& p : w->props)
    if (p.first == k) return p.second;
  return nullptr;
}

HANDLE WINAPI RemovePropA(HWND hwnd, LPCSTR name) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !name) return nullptr;
  std::string k = PropKey(name);
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (it->first == k) {
      HANDLE h = it->second;
      w->props.erase(it);
      return h;
    }
  return nullptr;
}

int WINAPI EnumPropsA(HWND hwnd, PROPENUMPROC proc) {
  std::vector<std::pair<std::string, HANDLE>> props;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return -1;
    props = w->props;
  }
  int r = -1;
  for (auto& p : props) {
    r = proc(hwnd, p.first.c_str(), p.second);
    if (!r) break;
  }
  return r;
}
