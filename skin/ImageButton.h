// Owner-drawn push button with an "in" image (hover, pressed) and an "out"
// image, transparent colours, flat look, six state colours, check-box mode,
// popup menu and URL on click (ImageButtonBase.h). A check box or an
// automatic check box keeps its check state itself.
#pragma once

#include "ImageButtonBase.h"

class CImageButton : public CImageButtonBase {
 public:
  DWORD SetDisplayOnly(BOOL b, BOOL bRepaint);

 protected:
  void PreSubclassWindow() override;
};
