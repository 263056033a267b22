// The whiteboard's skinned scroll bars for any scrollable child window (a
// board view, a list, an edit); the frame is SkinScrollBarFrameBase.h's:
//
//   HBITMAP skin = ::LoadBitmap(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDB_SKIN_SCROLL));
//   AttachSkinScrollBars(&m_view, skin);      // the owner keeps the bitmap
#pragma once

#include "SkinScrollBarFrameBase.h"

// The control's frame, created on the first call and returned again on
// later ones; a control whose GWLP_USERDATA is in use counts as wrapped and
// gets that value back. NULL, leaving the control as it was (in its parent,
// at its place), when the skin is missing or a window of the frame cannot
// be made. Detached (the control destroyed), the control is left at the
// frame's place in the frame's parent.
CSkinScrollBarFrame* AttachSkinScrollBars(CWnd* pControl, HBITMAP hSkin);
