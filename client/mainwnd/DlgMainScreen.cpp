// What the user does to the arrangement with the mouse and the commands:
// the chat splitter, dragging one video window onto another, the main area
// or one video over the whole screen, the hidden panels, and the layout,
// main-area and chat commands with the keys that leave full screen.
#include "DlgMain.h"

#include "DebugLog.h"
#include "DlgMainUtil.h"
#include "MainFrame.h"

#include <algorithm>

using namespace dlgmain;

BOOL& PanelsHiddenFlag()
{
    static BOOL hidden = FALSE;
    return hidden;
}

void GDlgMain::SetFrameFullScreen(BOOL bOn)
{
    // The frame covers the screen (or goes back to its last rectangle)
    // only on a change: leaving a form that never was full screen must not
    // move the frame.
    bOn = bOn ? TRUE : FALSE;
    if (m_bFrameFullScreen == bOn)
        return;
    m_bFrameFullScreen = bOn;
    WriteLog("GDlgMain: frame full screen %d\n", bOn);
    if (auto* frame = dynamic_cast<CMainFrame*>(GetParent()))
        frame->SetFullScreen(bOn);
}

// ---- chat splitter ------------------------------------------------------------------------

BOOL GDlgMain::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    CWnd* chat = ChatWnd();
    if (pWnd == this && chat && m_LayoutState.bChatShown == 0 && MayArrangeLayout()) {
        CRect rc;
        chat->GetWindowRect(&rc);
        CRect band(rc.left, rc.top - 8, rc.right, rc.top);
        CPoint pt;
        ::GetCursorPos(&pt);
        if (band.PtInRect(pt)) {
            ::SetCursor(m_hSizeCursor);
            m_rcSplitBand = band;
            m_bSplitHover = TRUE;
        } else {
            m_bSplitHover = FALSE;
            ::SetCursor(m_hArrowCursor);
        }
        return TRUE;
    }
    return CDialog::OnSetCursor(pWnd, nHitTest, message);
}

void GDlgMain::OnLButtonDown(UINT nFlags, CPoint point)
{
    CWnd* chat = ChatWnd();
    if (m_bSplitHover && m_LayoutState.bChatShown == 0 && chat && m_pMainAreaWnd && m_pMainAreaWnd->m_hWnd) {
        SetCapture();
        m_bSplitDragging = TRUE;
        m_nSplitStartY = point.y;
        m_nSplitMinY = ClientRectOf(this, m_pMainAreaWnd).top + 10;
        m_nSplitMaxY = ClientRectOf(this, chat).bottom - 10;
        CRect rc;
        chat->GetWindowRect(&rc);
        CRect band(rc.left, rc.top - 4, rc.right, rc.top);
        CWindowDC dc(GetDesktopWindow());
        dc.DrawDragRect(&band, CSize(1, 1), nullptr, CSize(1, 1));
        m_rcSplitBand = m_rcSplitStart = band;
    }
    CDialog::OnLButtonDown(nFlags, point);
}

void GDlgMain::OnMouseMove(UINT nFlags, CPoint point)
{
    CWnd* chat = ChatWnd();
    if (m_bSplitDragging && chat && point.y >= m_nSplitMinY && point.y <= m_nSplitMaxY) {
        CRect rc;
        chat->GetWindowRect(&rc);
        CRect band(rc.left, rc.top - 4, rc.right, rc.top);
        band.OffsetRect(0, point.y - m_nSplitStartY);
        CWindowDC dc(GetDesktopWindow());
        dc.DrawDragRect(&band, CSize(1, 1), &m_rcSplitBand, CSize(1, 1));
        m_rcSplitBand = band;
    }
    CDialog::OnMouseMove(nFlags, point);
}

void GDlgMain::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_LayoutState.bChatShown == 0 && m_bSplitDragging) {
        {
            CWindowDC dc(GetDesktopWindow());
            dc.DrawDragRect(nullptr, CSize(1, 1), &m_rcSplitBand, CSize(1, 1));
        }
        ReleaseCapture();
        m_bSplitDragging = FALSE;
        m_bSplitHover = FALSE;
        MoveChatSplitter(m_rcSplitBand.bottom - m_rcSplitStart.bottom);
        if (m_pAppShare && m_pMainAreaWnd && m_pMainAreaWnd == m_pAppShare->GetWnd())
            SetTimer(TIMER_SPLITTER, 250, nullptr);
    }
    if (m_bDragging)
        EndDrag();
    CDialog::OnLButtonUp(nFlags, point);
}

void GDlgMain::MoveChatSplitter(int dy)
{
    if (m_pMainAreaWnd && m_pMainAreaWnd->m_hWnd) {
        CRect rc = ClientRectOf(this, m_pMainAreaWnd);
        rc.bottom += dy;
        if (m_pAppShare && m_pMainAreaWnd == m_pAppShare->GetWnd() && m_LayoutState.bMainArea == AREA_SCREEN) {
            m_pAppShare->SetDispArea(&rc);
            if (IsPresenter())
                m_pAppShare->EnableTrack(TRUE);
        }
        m_pMainAreaWnd->MoveWindow(&rc, TRUE);
        InvalidateRect(&rc);
    }
    if (CWnd* chat = ChatWnd()) {
        CRect rc = ClientRectOf(this, chat);
        rc.top += dy;
        chat->MoveWindow(&rc, TRUE);
        m_LayoutState.wChatTop = WORD(std::max(0, int(rc.top)));
    }
    m_LayoutState.wScreenHeight = WORD(::GetSystemMetrics(SM_CYSCREEN));
    AfterLayout();
}

void GDlgMain::RepaintSplitterArea()
{
    CRect rc = m_rcSplitStart;
    ScreenToClient(&rc);
    rc.InflateRect(0, 1);
    rc.right -= 20;
    InvalidateRect(&rc);
    UpdateWindow();
    if (ChatWnd())
        m_pChat->RedrawControls();
}

// ---- video drag ---------------------------------------------------------------------------

void GDlgMain::BeginDrag()
{
    m_bDragging = TRUE;
    ::GetCursorPos(&m_ptDragStart);
    SetCapture();
    if (m_hDragCursor)
        m_hSavedCursor = ::SetCursor(m_hDragCursor);
}

void GDlgMain::EndDrag()
{
    CPoint pt;
    ::GetCursorPos(&pt);
    IVideoWindow* end = VideoWindowFromPoint(pt.x, pt.y);
    IVideoWindow* start = VideoWindowFromPoint(m_ptDragStart.x, m_ptDragStart.y);
    if (start && end && start != end) {
        SwapVideoWindows(start, end);
        if (IsLayoutSender())
            AfterLayout();
    }
    m_bDragging = FALSE;
    ReleaseCapture();
    if (m_hSavedCursor) {
        ::SetCursor(m_hSavedCursor);
        m_hSavedCursor = nullptr;
    }
}

// ---- full screen --------------------------------------------------------------------------

void GDlgMain::SetFullScreen(BOOL bOn)
{
    m_bFullScreen = bOn;
    SetFrameFullScreen(bOn || PanelsHiddenFlag());
    CWnd* doc = m_pDocumentPanel && m_pDocumentPanel->m_hWnd ? m_pDocumentPanel : nullptr;
    CWnd* media = WndOf(m_pMediaShare);
    if (bOn) {
        const RECT zero = {0, 0, 0, 0};
        CWnd* hidden[] = {WndOf(m_pControlPanel), WndOf(m_pStatusBar), WndOf(m_pAudioPanel)};
        CWnd* moved[] = {hidden[0],       hidden[1],         hidden[2],
                         ChatWnd(),       WndOf(m_pUserListDlg), m_pFileListPanel,
                         &m_btnUserList,  &m_btnFileList};
        for (CWnd* w : moved)
            if (w && w->m_hWnd)
                w->MoveWindow(&zero, TRUE);
        for (CWnd* w : hidden)
            if (w)
                w->ShowWindow(SW_HIDE);
        for (IVideoWindow* p : m_pVideoWnd)
            Move(p, zero, FALSE);
        const BYTE area = m_LayoutState.bMainArea;
        if ((area == AREA_DOCUMENT || area == AREA_SCREEN) && media)
            media->ShowWindow(SW_HIDE);
        if ((area == AREA_MEDIA || area == AREA_SCREEN) && doc)
            doc->MoveWindow(&zero, TRUE);
        const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
        if (m_pMainAreaWnd && m_pMainAreaWnd->m_hWnd) {
            m_pMainAreaWnd->MoveWindow(0, 0, cx, cy, FALSE);
            // Its newly uncovered part would keep the dialog's background.
            m_pMainAreaWnd->Invalidate();
        }
        ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE);
        if (area != AREA_SCREEN && m_pAppShare) {
            m_pAppShare->ShowShare(0);
            m_pAppShare->EnableTrack(FALSE);
        }
        if (m_pAppShare && m_pMainAreaWnd && m_pMainAreaWnd == m_pAppShare->GetWnd()) {
            RECT screen = {0, 0, cx, cy};
            m_pAppShare->SetDispArea(&screen);
            if (IsPresenter()) {
                m_pAppShare->ShowShare(0);
                m_pAppShare->EnableTrack(TRUE);
            } else {
                m_pAppShare->ShowShare(SW_SHOW);
            }
        }
        m_LayoutState.dwFullScreen = 1;
        AfterLayout();
        return;
    }
    ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE);
    for (CWnd* w : {WndOf(m_pControlPanel), WndOf(m_pStatusBar), WndOf(m_pAudioPanel), media})
        if (w)
            w->ShowWindow(SW_SHOW);
    if (m_LayoutState.bMainArea == AREA_SCREEN && m_pAppShare)
        m_pAppShare->ShowShare(SW_SHOW);
    m_LayoutState.dwFullScreen = 0;
    Relayout(TRUE);
    Invalidate(TRUE);
}

void GDlgMain::SetVideoFullScreen(WORD wMediaID, BOOL bOn)
{
    m_bVideoFullScreen = bOn;
    CWnd* media = WndOf(m_pMediaShare);
    if (bOn) {
        const RECT zero = {0, 0, 0, 0};
        CWnd* doc = m_pDocumentPanel && m_pDocumentPanel->m_hWnd ? m_pDocumentPanel : nullptr;
        CWnd* moved[] = {WndOf(m_pControlPanel), WndOf(m_pStatusBar), WndOf(m_pAudioPanel), ChatWnd(), doc,
                         WndOf(m_pUserListDlg),  m_pFileListPanel,    &m_btnUserList,       &m_btnFileList};
        for (CWnd* w : moved)
            if (w && w->m_hWnd)
                w->MoveWindow(&zero, TRUE);
        if (m_LayoutState.bMainArea == AREA_SCREEN && m_pAppShare) {
            m_pAppShare->EnableTrack(FALSE);
            m_pAppShare->ShowShare(0);
        }
        for (CWnd* w : {WndOf(m_pControlPanel), WndOf(m_pStatusBar), WndOf(m_pAudioPanel), media})
            if (w)
                w->ShowWindow(SW_HIDE);
        const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
        const RECT screen = {0, 0, cx, cy};
        BOOL shown = FALSE;
        for (IVideoWindow* p : m_pVideoWnd) {
            CWnd* w = WndOf(p);
            if (!w)
                continue;
            if (wMediaID && p->GetMediaID() == wMediaID) {
                w->ShowWindow(SW_SHOW);
                w->MoveWindow(&screen, FALSE);
                w->Invalidate();  // its newly uncovered part would stay unpainted
                ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE);
                m_pFullScreenVideo = p;
                shown = TRUE;
            } else {
                w->MoveWindow(&zero, FALSE);
            }
        }
        if (!shown) {
            // No window shows the id yet: an empty one stands across the screen.
            for (IVideoWindow* p : m_pVideoWnd) {
                if (WndOf(p) && !p->GetMediaID()) {
                    p->GetWnd()->MoveWindow(&screen, FALSE);
                    p->GetWnd()->Invalidate();
                    break;
                }
            }
        }
        m_LayoutState.wFullVideoID = wMediaID;
        m_LayoutState.wVideoWidth = WORD(cx);
        m_LayoutState.wVideoHeight = WORD(cy);
        SetRectEmpty(&m_rcLayout[3]);
        SetRectEmpty(&m_rcLayout[4]);
        AfterLayout();
        return;
    }
    const BOOL hidden = m_LayoutState.dwPanelsHidden != 0;
    m_wLeftWidth = hidden ? 0 : 204;
    m_wPanelHeight = hidden ? 0 : m_wPanelHeightShown;
    m_wStatusHeight = hidden ? 0 : 30;
    if (m_LayoutState.bMainArea == AREA_SCREEN && m_pAppShare)
        m_pAppShare->ShowShare(SW_SHOW);
    if (m_pFullScreenVideo) {
        m_pFullScreenVideo->ResetFullScreen();
        m_pFullScreenVideo = nullptr;
        ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE);
    }
    for (CWnd* w : {WndOf(m_pControlPanel), WndOf(m_pStatusBar), WndOf(m_pAudioPanel), media})
        if (w)
            w->ShowWindow(SW_SHOW);
    m_LayoutState.wFullVideoID = 0;
    Relayout(TRUE);
    Invalidate(TRUE);
}

void GDlgMain::SetPanelsHidden(BOOL bHidden)
{
    m_LayoutState.dwPanelsHidden = bHidden ? 1 : 0;
    m_wLeftWidth = bHidden ? 0 : 204;
    m_wPanelHeight = bHidden ? 0 : m_wPanelHeightShown;
    m_wStatusHeight = bHidden ? 0 : 30;
    Relayout(TRUE);
    const BYTE mode = m_LayoutState.bLayoutMode;
    ShowChatArea(!(mode == LAYOUT_ONE || mode == LAYOUT_ONE_PLUS_FOUR || mode == LAYOUT_TRAINING ||
                   mode == LAYOUT_ONE_PLUS_THREE));
    if (CWnd* panel = WndOf(m_pControlPanel))
        panel->ShowWindow(bHidden ? SW_HIDE : SW_SHOW);
    Invalidate(TRUE);
}

void GDlgMain::ApplyPanelsHiddenState(const ST_LAYOUT_STATE* pState)
{
    if (!pState)
        return;
    PanelsHiddenFlag() = pState->dwPanelsHidden != 0;
    SetFrameFullScreen(PanelsHiddenFlag());
    SetPanelsHidden(PanelsHiddenFlag());
    Invalidate(TRUE);
}

void GDlgMain::ApplyVideoFullScreenState(WORD wMediaID, BOOL bOn)
{
    SetFrameFullScreen(bOn || PanelsHiddenFlag());
    SetVideoFullScreen(wMediaID, bOn);
}

void GDlgMain::TogglePanelsHidden()
{
    SetFrameFullScreen(!PanelsHiddenFlag());
    PanelsHiddenFlag() = !PanelsHiddenFlag();
    SetPanelsHidden(PanelsHiddenFlag());
}

void GDlgMain::ShowMainAreaFullScreen()
{
    switch (m_LayoutState.bMainArea) {
    case AREA_VIDEO:
        // The large window toggles its own full screen.
        if (CWnd* w = WndOf(m_pVideoWnd[0]))
            w->PostMessage(WM_COMMAND, 0x18029, 0);
        break;
    case AREA_DOCUMENT:
    case AREA_MEDIA:
    case AREA_SCREEN:
        SetFullScreen(TRUE);
        break;
    default:
        break;
    }
}

void GDlgMain::LeaveVideoFullScreen()
{
    m_bVideoFullScreen = FALSE;
    ApplyVideoFullScreenState(0, FALSE);
}

LRESULT GDlgMain::OnDocOpenedMsg(WPARAM, LPARAM)
{
    if (m_pDocumentPanel && m_pDocumentPanel != m_pMainAreaWnd) {
        m_LayoutState.bMainArea = AREA_DOCUMENT;
        Relayout(FALSE);
    }
    if (m_pDocumentPanel && m_pDocumentPanel == m_pMainAreaWnd && m_pDocumentPanel->m_hWnd)
        m_pDocumentPanel->SetFocus();
    return 0;
}

LRESULT GDlgMain::OnVideoFullScreenMsg(WPARAM wParam, LPARAM lParam)
{
    m_bVideoFullScreen = lParam != 0;
    ApplyVideoFullScreenState(LOWORD(wParam), m_bVideoFullScreen);
    return 0;
}

LRESULT GDlgMain::OnPanelsHiddenMsg(WPARAM, LPARAM lParam)
{
    // lParam: a record of the sender's whose second 32-bit word is the flag.
    if (lParam) {
        const DWORD* record = reinterpret_cast<const DWORD*>(lParam);
        ST_LAYOUT_STATE s = m_LayoutState;
        s.dwPanelsHidden = record[1];
        ApplyPanelsHiddenState(&s);
    }
    return 0;
}

// ---- commands and keys ----------------------------------------------------------------------

BOOL GDlgMain::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // Each layout command shows or hides the chat first.
    static const struct {
        UINT id;
        BOOL chat;
        void (GDlgMain::*layout)(BOOL);
    } layouts[] = {
        {32900, TRUE, &GDlgMain::LayoutSingle},       {32901, FALSE, &GDlgMain::LayoutFour},
        {32902, FALSE, &GDlgMain::LayoutOnePlusFour}, {32903, FALSE, &GDlgMain::LayoutOnePlusFive},
        {32904, FALSE, &GDlgMain::LayoutOnePlusSeven}, {32905, FALSE, &GDlgMain::LayoutTwoPlusEight},
        {32906, FALSE, &GDlgMain::LayoutThirteen},    {32907, TRUE, &GDlgMain::LayoutTraining},
        {32908, FALSE, &GDlgMain::LayoutNine},        {32909, FALSE, &GDlgMain::LayoutSixteen},
    };
    for (const auto& l : layouts) {
        if (l.id == id) {
            ShowChatArea(l.chat);
            (this->*l.layout)(TRUE);
            return TRUE;
        }
    }
    switch (id) {
    case ID_MAIN_VIDEO:
        ShowVideoArea();
        return TRUE;
    case ID_MAIN_DOC:
        ShowDocumentArea();
        return TRUE;
    case ID_MAIN_SCREEN:
        ShowScreenArea();
        return TRUE;
    case ID_MAIN_MEDIA:
        ShowMediaArea();
        return TRUE;
    case ID_PANELS_HIDDEN:
        TogglePanelsHidden();
        return TRUE;
    case ID_CHAT_TOGGLE:
        ToggleChatArea();
        return TRUE;
    case ID_FOLLOW_TOGGLE:
        ToggleFollowing();
        return TRUE;
    case ID_MAIN_FULLSCREEN:
        ShowMainAreaFullScreen();
        return TRUE;
    default:
        if (OnMainCommand(id))
            return TRUE;
        return CDialog::OnCommand(wParam, lParam);
    }
}

BOOL GDlgMain::PreTranslateMessage(MSG* pMsg)
{
    // Alt never reaches the controls; Enter and Escape never close the
    // dialog.
    if ((pMsg->message == WM_SYSKEYDOWN || pMsg->message == WM_SYSKEYUP) && pMsg->wParam == VK_MENU)
        return TRUE;
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN)
        return TRUE;
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
        if (MayArrangeLayout()) {
            if (m_bVideoFullScreen)
                LeaveVideoFullScreen();
            else if (PanelsHiddenFlag())
                TogglePanelsHidden();
        }
        return TRUE;
    }
    // The full-screen requests and the opened document, whichever loop
    // delivers them.
    if (pMsg->hwnd == m_hWnd) {
        switch (pMsg->message) {
        case WM_DOC_OPENED:
            OnDocOpenedMsg(pMsg->wParam, pMsg->lParam);
            return TRUE;
        case WM_VIDEO_FULLSCREEN:
            OnVideoFullScreenMsg(pMsg->wParam, pMsg->lParam);
            return TRUE;
        case WM_PANELS_HIDDEN:
            OnPanelsHiddenMsg(pMsg->wParam, pMsg->lParam);
            return TRUE;
        default:
            break;
        }
    }
    if (pMsg->message == WM_COMMAND && m_bVideoFullScreen) {
        const UINT id = LOWORD(pMsg->wParam);
        if ((id >= ID_MAIN_VIDEO && id <= ID_MAIN_SCREEN) || (id >= ID_LAYOUT_FIRST && id <= ID_CHAT_TOGGLE))
            LeaveVideoFullScreen();
    }
    return CDialog::PreTranslateMessage(pMsg);
}
