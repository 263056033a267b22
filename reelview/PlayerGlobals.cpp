#include "PlayerGlobals.h"

#include "LangText.h"

#include <atomic>

#include "commctrl.h"

namespace {
CSkinPicture* g_pBackground = nullptr;
}

CSkinPicture* PlayerBackground() { return g_pBackground; }

void SetPlayerBackground(CSkinPicture* pPicture) { g_pBackground = pPicture; }

std::string PlayerText(const char* key) { return LoadLangTextFrom(g_strPlayerLangFile, key); }

namespace {
std::atomic<HWND> g_hMainWindow{nullptr};
std::atomic<bool> g_bEndAsked{false};
}  // namespace

void SetPlayerMainWindow(HWND hWnd) {
  g_hMainWindow = hWnd;
  // An end asked before the dialog was up closes it now.
  if (hWnd && g_bEndAsked) ::PostMessage(hWnd, WM_CLOSE, 0, 0);
}

void RequestPlayerEnd() {
  // Whichever of this and SetPlayerMainWindow comes second sees the other.
  g_bEndAsked = true;
  if (HWND main = g_hMainWindow.load()) ::PostMessage(main, WM_CLOSE, 0, 0);
}

HWND PlayerMainWindow() { return g_hMainWindow.load(); }

BOOL AddRelayedTool(HWND tip, HWND owner, UINT_PTR id, const RECT* rc, const char* text) {
  TOOLINFO ti = {};
  ti.cbSize = sizeof ti;
  ti.hwnd = id ? owner : ::GetParent(owner);
  ti.uId = id ? id : (UINT_PTR)owner;
  ti.uFlags = id ? 0 : TTF_IDISHWND;
  if (rc) ti.rect = *rc;
  ti.lpszText = (LPSTR)text;
  return (BOOL)::SendMessage(tip, TTM_ADDTOOL, 0, (LPARAM)&ti);
}
