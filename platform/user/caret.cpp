// Carets: one per process, drawn by inverting its rectangle in the owner's
// client area and blinking on a timer of the platform clock. Painting hides
// it (BeginPaint) and shows it again (EndPaint), so it never smears.
#include "user_internal.h"

namespace veluser {

namespace {

constexpr UINT_PTR kBlinkTimer = 0xCA7E;

struct Caret {
  HWND hwnd = nullptr;
  int w = 0, h = 0;
  POINT pos{};
  int hidden = 1;
  bool on = false;  // drawn right now
};
Caret g_caret;
UINT g_blink = 530;

void Invert(HWND hwnd, const RECT& r) {
  HDC dc = GetDC(hwnd);
  if (!dc) return;
  InvertRect(dc, &r);
  ReleaseDC(hwnd, dc);
}

// Flips the drawn state; lock not held.
void Flip() {
  HWND h;
  RECT r;
  {
    Guard g(UserLock());
    if (!g_caret.hwnd) return;
    g_caret.on = !g_caret.on;
    h = g_caret.hwnd;
    r = RECT{g_caret.pos.x, g_caret.pos.y, g_caret.pos.x + g_caret.w, g_caret.pos.y + g_caret.h};
  }
  Invert(h, r);
}

void CALLBACK Blink(HWND hwnd, UINT, UINT_PTR, DWORD) {
  bool flip;
  {
    Guard g(UserLock());
    flip = g_caret.hwnd == hwnd && g_caret.hidden == 0;
  }
  if (flip) Flip();
}

bool Mine(HWND hwnd) {
  Guard g(UserLock());
  return g_caret.hwnd && (!hwnd || hwnd == g_caret.hwnd);
}

}  // namespace

void CaretWindowGone(Window* w) {
  if (!g_caret.hwnd) return;
  Window* c = W(g_caret.hwnd);
  if (!c || IsDescendant(w, c) || c == w) g_caret = Caret{};
}

}  // namespace veluser

using namespace veluser;

BOOL WINAPI CreateCaret(HWND hwnd, HBITMAP, int w, int h) {
  {
    Guard g(UserLock());
    if (!W(hwnd)) return FALSE;
  }
  DestroyCaret();
  Guard g(UserLock());
  g_caret = Caret{hwnd, w ? w : GetSystemMetrics(SM_CXBORDER), h ? h : GetSystemMetrics(SM_CYBORDER), POINT{0, 0}, 1,
                  false};
  return TRUE;
}

BOOL WINAPI DestroyCaret() {
  HWND h;
  bool on;
  {
    Guard g(UserLock());
    if (!g_caret.hwnd) return FALSE;
    h = g_caret.hwnd;
    on = g_caret.on;
  }
  if (on) Flip();
  KillTimer(h, kBlinkTimer);
  Guard g(UserLock());
  g_caret = Caret{};
  return TRUE;
}

BOOL WINAPI ShowCaret(HWND hwnd) {
  if (!Mine(hwnd)) return FALSE;
  bool draw = false;
  HWND h;
  {
    Guard g(UserLock());
    if (g_caret.hidden > 0 && --g_caret.hidden == 0 && !g_caret.on) draw = true;
    h = g_caret.hwnd;
  }
  if (draw) {
    Flip();
    SetTimer(h, kBlinkTimer, g_blink, Blink);
  }
  return TRUE;
}

BOOL WINAPI HideCaret(HWND hwnd) {
  if (!Mine(hwnd)) return FALSE;
  bool on;
  {
    Guard g(UserLock());
    on = g_caret.on;
    ++g_caret.hidden;
  }
  if (on) Flip();
  return TRUE;
}

BOOL WINAPI SetCaretPos(int x, int y) {
  bool on;
  {
    Guard g(UserLock());
    if (!g_caret.hwnd) return FALSE;
    if (g_caret.pos.x == x && g_caret.pos.y == y) return TRUE;
    on = g_caret.on;
  }
  if (on) Flip();
  {
    Guard g(UserLock());
    g_caret.pos = POINT{x, y};
  }
  if (on) Flip();
  return TRUE;
}

BOOL WINAPI GetCaretPos(LPPOINT pt) {
  Guard g(UserLock());
  if (!pt) return FALSE;
  *pt = g_caret.pos;
  return TRUE;
}

UINT WINAPI GetCaretBlinkTime() { return g_blink; }

BOOL WINAPI SetCaretBlinkTime(UINT ms) {
  g_blink = ms ? ms : 530;
  return TRUE;
}
