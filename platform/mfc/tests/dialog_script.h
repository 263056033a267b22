// Test help for code that runs modal dialogs and message boxes: a hook that
// runs a script on each dialog of this thread as it activates, and the
// small steps such scripts take.
#pragma once
#include <cstring>
#include <functional>
#include <string>

#include "afxwin.h"

// Installs a CBT hook on this thread for its lifetime; the script, while set,
// sees every dialog (or message box) window as it activates.
class DialogScript {
 public:
  DialogScript() {
    Current() = this;
    m_hook = SetWindowsHookEx(WH_CBT, Hook, nullptr, GetCurrentThreadId());
  }
  ~DialogScript() {
    UnhookWindowsHookEx(m_hook);
    Current() = nullptr;
  }
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;
  std::function<void(HWND)> script;

 private:
  static DialogScript*& Current() {
    static DialogScript* current = nullptr;
    return current;
  }
  static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp) {
    DialogScript* self = Current();
    if (code == HCBT_ACTIVATE && self && self->script) {
      char cls[16] = {};
      GetClassName((HWND)wp, cls, sizeof cls);
      if (!strcmp(cls, "#32770")) self->script((HWND)wp);
    }
    return CallNextHookEx(self ? self->m_hook : nullptr, code, wp, lp);
  }
  HHOOK m_hook;
};

// Presses the first button of a message box.
inline void AnswerBox(HWND box) {
  for (HWND b = GetWindow(box, GW_CHILD); b; b = GetWindow(b, GW_HWNDNEXT)) {
    char cls[16] = {};
    GetClassName(b, cls, sizeof cls);
    if (!strcmp(cls, "Button")) {
      PostMessage(box, WM_COMMAND, GetDlgCtrlID(b), 0);
      return;
    }
  }
}

// The text of a message box: its static children's texts, in order.
inline std::string BoxText(HWND box) {
  std::string text;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char cls[16] = {}, t[256] = {};
    GetClassName(c, cls, sizeof cls);
    if (!strcmp(cls, "Static") && GetWindowText(c, t, sizeof t)) text += t;
  }
  return text;
}
