#include "SkinScrollBarFrame.h"

CSkinScrollBarFrame* AttachSkinScrollBars(CWnd* pControl, HBITMAP hSkin) {
  SkinScrollFrameVariant variant;
  variant.minPartSize = 7;  // 3 pixels at each end of a thumb and a middle
  return AttachSkinScrollFrame(pControl, hSkin, variant);
}
