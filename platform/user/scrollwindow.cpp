// ScrollWindow(Ex): moves what is already drawn by the offset and asks for a
// repaint only of what the move uncovered. When part of the area is hidden
// (another window over it, a child in the way) nothing is copied and the
// whole area is repainted instead, which always gives the right picture.
#include "user_internal.h"

namespace veluser {

namespace {

// True when every pixel of rc (client coordinates) is visible in the window's
// own surface and no visible child covers it.
bool FullyVisible(HWND hwnd, const RECT& rc, bool children_move) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !Visible(w)) return false;
  Window* top = TopLevel(w);
  POINT co = ClientOrigin(w);
  RECT tr = ScreenWindowRect(top);
  RECT in_top = rc;
  OffsetRect(&in_top, co.x - tr.left, co.y - tr.top);
  Region vis = VisibleRegion(w, true, false, true);
  if (!Region::Combine(Region(in_top), vis, RGN_DIFF).Empty()) return false;
  if (children_move) return true;
  for (Window* c : w->children) {
    if (!(c->style & WS_VISIBLE)) continue;
    RECT i;
    if (IntersectRect(&i, &c->wr, &rc)) return false;
  }
  return true;
}

}  // namespace

}  // namespace veluser

using namespace veluser;

int WINAPI ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                          LPRECT updateRect, UINT flags) {
  if (!IsWindow(hwnd)) return ERROR;
  RECT client;
  GetClientRect(hwnd, &client);
  RECT src = client, area = client;
  if (scroll) IntersectRect(&src, &src, scroll);
  area = src;
  if (clip) IntersectRect(&area, &area, clip);
  HRGN exposed = CreateRectRgnIndirect(&area);
  bool children = (flags & SW_SCROLLCHILDREN) != 0;
  if ((dx || dy) && !IsRectEmpty(&area) && FullyVisible(hwnd, area, children) && FullyVisible(hwnd, src, children)) {
    HDC dc = GetDCEx(hwnd, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
    if (dc) {
      IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
      BitBlt(dc, src.left + dx, src.top + dy, src.right - src.left, src.bottom - src.top, dc, src.left, src.top,
             SRCCOPY);
      ReleaseDC(hwnd, dc);
      // What was copied in needs no paint; what is still waiting to be painted moves along.
      RECT moved = src;
      OffsetRect(&moved, dx, dy);
      HRGN m = CreateRectRgnIndirect(&moved);
      CombineRgn(exposed, exposed, m, RGN_DIFF);
      DeleteObject(m);
      HRGN pending = CreateRectRgn(0, 0, 0, 0);
      if (GetUpdateRgn(hwnd, pending, FALSE) != NULLREGION) {
        HRGN s = CreateRectRgnIndirect(&src);
        CombineRgn(pending, pending, s, RGN_AND);
        OffsetRgn(pending, dx, dy);
        HRGN a = CreateRectRgnIndirect(&area);
        CombineRgn(pending, pending, a, RGN_AND);
        CombineRgn(exposed, exposed, pending, RGN_OR);
        DeleteObject(s);
        DeleteObject(a);
      }
      DeleteObject(pending);
    }
  }
  if (children) {
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      RECT r;
      GetWindowRect(c, &r);
      MapWindowPoints(nullptr, hwnd, (POINT*)&r, 2);
      RECT i;
      if (!scroll || IntersectRect(&i, &r, &src))
        SetWindowPos(c, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  int type = GetRgnBox(exposed, updateRect ? updateRect : &client);
  if (update) CombineRgn(update, exposed, nullptr, RGN_COPY);
  if (flags & SW_INVALIDATE) InvalidateRgn(hwnd, exposed, (flags & SW_ERASE) != 0);
  DeleteObject(exposed);
  return type;
}
