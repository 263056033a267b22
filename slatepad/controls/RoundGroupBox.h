// A group box drawn as a thin rounded frame in the whiteboard's blue, its
// caption set into the top edge 20 pixels from the left.
#pragma once

#include "afxwin.h"

#define ROUNDGROUP_CAPTION_COLOUR RGB(22, 69, 161)
#define ROUNDGROUP_FRAME_COLOUR RGB(123, 158, 189)

class CRoundGroupBox : public CButton {
public:
    CRoundGroupBox() = default;
    ~CRoundGroupBox() override = default;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};
