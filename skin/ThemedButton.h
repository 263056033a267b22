// An owner-drawn button that draws a group box: a rounded frame in the
// skin's edge colour with its caption over a gap in the top line, on
// whatever lies below (nothing is filled).
#pragma once

#include "afxwin.h"

class CThemedButton : public CButton {
 public:
  // Takes over a dialog's group box and makes it owner-drawn.
  BOOL Attach(UINT nID, CWnd* pParent);
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;

 protected:
  // Owner-drawn, it is still a group box to the mouse: transparent, so the
  // controls inside it take their clicks.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
