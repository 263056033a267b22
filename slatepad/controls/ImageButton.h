// The whiteboard library's image button (ImageButtonBase.h): flat or 3D, a
// tooltip, and a popup menu or a web address opened on click. Every button
// type with bit 2 set keeps its check state itself. An image right of the
// caption keeps 3 pixels from the right border.
#pragma once

#include "commctrl.h"

#include "ImageButtonBase.h"

class CImageButton : public CImageButtonBase {
 public:
  CImageButton() { m_nImageRightGap = 3; }

  DWORD SetInert(BOOL b, BOOL bRepaint);
  // The tooltip (made on first use): tool 1 over the client rectangle.
  void SetTooltipText(const char* text, BOOL bActivate = TRUE);
  void SetTooltipTextResource(int nId, BOOL bActivate = TRUE);
  void ActivateToolTip(BOOL bActivate = TRUE);
  HWND GetToolTip() const { return m_hToolTip; }
  BOOL IsMenuShown() const { return m_bMenuDisplayed; }

 protected:
  void PreSubclassWindow() override;
};
