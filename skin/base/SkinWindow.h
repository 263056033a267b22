// What every skinned window does the same way: its background picture
// copied in at the top-left through a memory DC, and a body that drags the
// window as a caption would.
#pragma once

#include "afxwin.h"

// Copies `bitmap` into `dc` at (0, 0), `size` of it, or all of it when
// `size` is empty. False, drawing nothing, when there is no bitmap (or,
// with no size given, the handle is not one).
bool BlitSkinBackground(CDC* dc, HBITMAP bitmap, CSize size = CSize(0, 0));

// The hit test of a window dragged by its body: HTCAPTION for a screen
// point inside the window's rectangle, else `outside` (the base class's
// answer).
LRESULT DragByBody(CWnd* wnd, CPoint point, LRESULT outside);
