// Skinned scroll bars for the main program's scrollable controls (list box,
// tree, list view, rich edit); the frame is SkinScrollBarFrameBase.h's:
//
//   HBITMAP skin = (HBITMAP)LoadImage(NULL, "skins\\ZelBG\\Zel_BAR.bmp", IMAGE_BITMAP, 0, 0,
//                                     LR_CREATEDIBSECTION | LR_DEFAULTSIZE | LR_LOADFROMFILE);
//   AttachSkinScrollBars(&m_list, skin);      // the owner keeps the bitmap
#pragma once

#include "SkinScrollBarFrameBase.h"

// The control's frame, created on the first call and returned again on
// later ones. NULL, leaving the control with its system scroll bars, when
// the skin is missing or its part size is 6 pixels or less (no middle for a
// thumb with 3-pixel ends), when the control's GWLP_USERDATA is in use, or
// when a window of the frame cannot be made.
CSkinScrollBarFrame* AttachSkinScrollBars(CWnd* pControl, HBITMAP hSkin);
