#include "SkinScrollBarFrame.h"

CSkinScrollBarFrame* AttachSkinScrollBars(CWnd* pControl, HBITMAP hSkin) {
  SkinScrollFrameVariant variant;
  variant.userDataCountsAsWrapped = true;
  variant.keepPlaceOnDetach = true;
  variant.frameStyle = 0x0100;
  variant.anyTimerSyncs = true;
  return AttachSkinScrollFrame(pControl, hSkin, variant);
}
