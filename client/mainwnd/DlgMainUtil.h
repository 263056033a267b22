// Small helpers of the main dialog's sources: a panel's window only when it
// exists, a video window moved only when it has a window.
#pragma once

#include "RoomPanels.h"

namespace dlgmain {

inline void Move(IVideoWindow* p, const RECT& rc, BOOL repaint)
{
    if (p && p->GetWnd()->m_hWnd)
        p->GetWnd()->MoveWindow(&rc, repaint);
}

template <class T> CWnd* WndOf(T* panel)
{
    return panel && panel->GetWnd() && panel->GetWnd()->m_hWnd ? panel->GetWnd() : nullptr;
}

// A child's window rectangle in its parent's client coordinates.
inline CRect ClientRectOf(CWnd* parent, CWnd* child)
{
    CRect rc;
    child->GetWindowRect(&rc);
    parent->ScreenToClient(&rc);
    return rc;
}

}  // namespace dlgmain
