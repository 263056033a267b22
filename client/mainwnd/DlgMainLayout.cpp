// The main dialog's video layouts: eleven modes dividing the video area
// (right of the left column, between control panel and status bar) into a
// main area and up to fifteen small slots, the training column, the
// main-area content, swaps of video windows, the chat placement and the
// common tail that sends and records the state.
#include "DlgMain.h"

#include "DebugLog.h"
#include "DlgMainUtil.h"
#include "HoverBitmapButton.h"
#include "deskshare.h"

#include <algorithm>

using namespace dlgmain;

namespace {

// The cell size and frame of one layout pass.
struct Geometry {
    int W, H, L, P, S, A, w, h;
};
thread_local Geometry g;

}  // namespace

CWnd* GDlgMain::ChatWnd()
{
    return WndOf(m_pChat);
}

void GDlgMain::Relayout(BOOL bRepaint)
{
    CRect rc;
    GetClientRect(&rc);
    if (rc.bottom <= 0 || rc.right <= 0)
        return;
    CWnd* wb = WndOf(m_pWhiteBoard);
    CWnd* web = WndOf(m_pWebShare);
    if (m_LayoutState.bDocPanel == 2) {
        if (wb)
            wb->ShowWindow(SW_HIDE);
        SetDocumentPanel(web);
    } else {
        if (web)
            web->ShowWindow(SW_HIDE);
        SetDocumentPanel(wb);
    }
    using Op = void (GDlgMain::*)(BOOL);
    static const Op ops[11] = {&GDlgMain::LayoutSingle,       &GDlgMain::LayoutFour,     &GDlgMain::LayoutOnePlusFour,
                               &GDlgMain::LayoutOnePlusFive,  &GDlgMain::LayoutOnePlusSeven,
                               &GDlgMain::LayoutTwoPlusEight, &GDlgMain::LayoutThirteen, &GDlgMain::LayoutTraining,
                               &GDlgMain::LayoutNine,         &GDlgMain::LayoutSixteen,  &GDlgMain::LayoutOnePlusThree};
    BYTE mode = m_LayoutState.bLayoutMode;
    if (mode > LAYOUT_ONE_PLUS_THREE) {
        WriteLog("GDlgMain::Relayout layout mode %d has no layout\n", mode);
        return;
    }
    (this->*ops[mode])(bRepaint);
    AfterLayout();
}

BOOL GDlgMain::BeginLayout(BYTE mode, BOOL bRepaint, int divisor, BOOL frame, int& w, int& h)
{
    CRect client;
    GetClientRect(&client);
    if (m_LayoutState.bLayoutMode == mode)
        bRepaint = FALSE;
    m_LayoutState.bLayoutMode = mode;
    for (int i = 0; i <= 20; i++)
        SetRectEmpty(&m_rcLayout[i]);
    g = {client.right, client.bottom, m_wLeftWidth, m_wPanelHeight, m_wStatusHeight, m_wAudioHeight, 0, 0};
    // A client area narrower than the left column or lower than the fixed
    // panels has no video area: 0, never a negative size wrapped to 16 bits.
    m_LayoutState.wVideoWidth = WORD(std::clamp(g.W - g.L, 0, 0xFFFF));
    m_LayoutState.wVideoHeight = WORD(std::clamp(g.H - g.P - g.S, 0, 0xFFFF));
    w = g.w = m_LayoutState.wVideoWidth / divisor;
    h = g.h = m_LayoutState.wVideoHeight / divisor;
    if (frame) {
        SetRect(&m_rcLayout[0], 0, 0, g.W, g.P);
        SetRect(&m_rcLayout[1], 0, g.P + 29, g.L, g.H - g.S - g.A);
        SetRect(&m_rcLayout[2], 0, g.H - g.S, g.W, g.H);
    }
    SetRect(&m_rcLayout[21], 0, g.H - g.S - g.A, g.L, g.H - g.S);
    return bRepaint;
}

void GDlgMain::SlotRow(int first, int last, int x0, int y, int w, int h)
{
    for (int n = first; n <= last; n++)
        SetRect(&m_rcLayout[n], x0 + (n - first) * w, y, x0 + (n - first + 1) * w, y + h);
}

void GDlgMain::PlaceFramePanels()
{
    if (CWnd* p = WndOf(m_pControlPanel)) {
        p->MoveWindow(&m_rcLayout[0], TRUE);
        p->Invalidate();
    }
    if (CWnd* p = WndOf(m_pStatusBar)) {
        p->MoveWindow(&m_rcLayout[2], TRUE);
        p->Invalidate();
    }
    if (CWnd* p = WndOf(m_pAudioPanel))
        p->MoveWindow(&m_rcLayout[21], TRUE);
}

void GDlgMain::FinishLayout(BYTE mode, BOOL bRepaint)
{
    const Geometry f = g;
    PlaceFramePanels();
    if (mode == LAYOUT_ONE_PLUS_THREE)
        WriteLog("1+3 ============ d %lu\n", (unsigned long)::GetTickCount());
    else if (mode == LAYOUT_ONE_PLUS_FIVE)
        WriteLog("1+5 ============ d %lu\n", (unsigned long)::GetTickCount());
    else if (mode == LAYOUT_ONE_PLUS_SEVEN)
        WriteLog("1+7 ============ d %lu\n", (unsigned long)::GetTickCount());
    if (m_btnUserList.m_hWnd)
        LayoutLeftColumn();
    AssignSlots(PlaceChatAndMainArea(mode));
    if (bRepaint) {
        // The dialog's background is drawn over the whole area, children
        // included: every window in it, down to the innermost, draws itself
        // again (a content window left at its place, such as the board's
        // frame, would not, and showed only its empty background).
        RECT area = {f.L, f.P, f.W, f.H - f.S};
        RedrawWindow(&area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
    AfterLayout();
}

BOOL GDlgMain::PlaceChatAndMainArea(BYTE mode)
{
    CWnd* chat = ChatWnd();
    RECT& main = m_rcLayout[4];
    BOOL video;
    if (mode == LAYOUT_ONE_PLUS_FOUR) {
        // The chat strip below the main area: shown while the flag is 0.
        if (m_LayoutState.bChatShown == 1) {
            if (chat)
                chat->ShowWindow(SW_HIDE);
            main.bottom = m_rcLayout[3].bottom;
            video = PlaceMainArea(&main);
        } else {
            video = PlaceMainArea(&main);
            if (chat) {
                chat->MoveWindow(&m_rcLayout[3], TRUE);
                chat->ShowWindow(SW_SHOW);
                m_pChat->RedrawControls();
            }
        }
        InvalidateRect(&main, FALSE);
        return video;
    }
    if (m_LayoutState.bChatShown == 0) {
        if (chat)
            chat->ShowWindow(SW_HIDE);
        video = PlaceMainArea(&main);
        InvalidateRect(&main, FALSE);
        return video;
    }
    int height = main.bottom - main.top;
    int q = mode == LAYOUT_ONE_PLUS_THREE ? height * 2 / 3 : height * 3 / 4;
    RECT content = {main.left, main.top, main.right, main.top + q};
    video = PlaceMainArea(&content);
    SetRect(&m_rcLayout[3], main.left, main.top + q + 2, main.right, main.bottom);
    if (chat) {
        chat->MoveWindow(&m_rcLayout[3], TRUE);
        chat->ShowWindow(SW_SHOW);
        m_pChat->RedrawControls();
    }
    InvalidateRect(&content, FALSE);
    return video;
}

void GDlgMain::AssignSlots(BOOL videoInMain)
{
    // With video in the main area window 0 is the large one and windows 1
    // to 16 take the slots; with shared content there, windows 0 to 15 do.
    int k = videoInMain ? 4 : 5;
    for (int n = 5; n <= 20; n++)
        Move(m_pVideoWnd[n - k], m_rcLayout[n], FALSE);
}

// ---- the eleven layouts -------------------------------------------------------------------

void GDlgMain::LayoutSingle(BOOL bRepaint)
{
    int w, h;
    bRepaint = BeginLayout(LAYOUT_ONE, bRepaint, 1, TRUE, w, h);
    SetRect(&m_rcLayout[4], g.L, g.P, g.L + m_LayoutState.wVideoWidth, g.P + m_LayoutState.wVideoHeight);
    FinishLayout(LAYOUT_ONE, bRepaint);
}

void GDlgMain::LayoutFour(BOOL bRepaint)
{
    int w, h;
    bRepaint = BeginLayout(LAYOUT_FOUR, bRepaint, 2, TRUE, w, h);
    const int L = g.L, P = g.P;
    SetRect(&m_rcLayout[4], L, P, L + w, P + h);
    SlotRow(5, 5, L + w, P, w, h);
    SlotRow(6, 7, L, P + h, w, h);
    FinishLayout(LAYOUT_FOUR, bRepaint);
}

void GDlgMain::LayoutOnePlusFour(BOOL bRepaint)
{
    int w, h;
    bRepaint = BeginLayout(LAYOUT_ONE_PLUS_FOUR, bRepaint, 4, TRUE, w, h);
    const int L = g.L, P = g.P;
    SetRect(&m_rcLayout[4], L, P, L + 3 * w, P + 3 * h);
    for (int n = 5; n <= 8; n++)
        SlotRow(n, n, L + 3 * w, P + (n - 5) * h, w, h);
    // The chat strip reaches one pixel below the status bar's top edge (not
    // below the client area when the panels are hidden).
    SetRect(&m_rcLayout[3], L, g.H - g.S - h + 1, L + 3 * w, std::min(g.H - g.S + 1, g.H));
    FinishLayout(LAYOUT_ONE_PLUS_FOUR, bRepaint);
}

void GDlgMain::LayoutOnePlusFive(BOOL bRepaint)
{
    int w, h;
    bRepaint = BeginLayout(LAYOUT_ONE_PLUS_FIVE, bRepaint, 3, TRUE, w, h);
    const int L = g.L, P = g.P;
    SetRect(&m_rcLayout[4], L, P, L + 2 * w, P + 2 * h);
    for (int n = 5; n <= 7; n++)
        SlotRow(n, n, L + 2 * w, P + (n - 5) * h, w, h);
    SlotRow(8, 8, L + w, P + 2 * h, w, h);
    SlotRow(9, 9, L, P + 2 * h, w, h);
    FinishLayout(LAYOUT_ONE_PLUS_FIVE, bRepaint);
}

void GDlgMain::LayoutOnePlusSeven(BOOL bRepaint)
{
    int w, h;
    bRepaint = BeginLayout(LAYOUT_ONE_PLUS_SEVEN, bRepaint, 4, TRUE, w, h);
    const int L = g.L, P = g.P;
    SetRect(&m_rcLayout[4], L, P, L + 3 * w, P + 3 * h);
    for (int n = 5; n <= 8; n++)
        SlotRow(n, n, L + 3 * w, P + (n - 5) * h, w, h);
    SlotRow(9, 9, L + 2 * w, P + 3 * h, w, h);
    SlotRow(10, 10, L + w, P + 3 * h, w, h);
    SlotRow(11, 11, L, P + 3 * h, w, h);
    FinishLayout(LAYOUT_ONE_PLUS_SEVEN, bRepaint);
}

void GDlgMain::LayoutTwoPlusEight(BOOL bRepaint)
{
    int w, h;
    bRepaint = BeginLayout(LAYOUT_TWO_PLUS_EIGHT, bRepaint, 4, TRUE, w, h);
    const int L = g.L, P = g.P;
    SetRect(&m_rcLayout[4], L, P + h, L + 2 * w, P + 3 * h);
    SetRect(&m_rcLayout[5], L + 2 * w, P + h, L + 4 * w, P + 3 * h);  // a second large window
    SlotRow(6, 9, L, P, w, h);
    SlotRow(10, 13, L, P + 3 * h, w, h);
    FinishLayout(LAYOUT_TWO_PLUS_EIGHT, bRepaint);
}

void GDlgMain::LayoutThirteen(BOOL bRepaint)
{
    int w, h;
    bRepaint = BeginLayout(LAYOUT_THIRTEEN, bRepaint, 4, TRUE, w, h);
    const int L = g.L, P = g.P;
    SetRect(&m_rcLayout[4], L + w, P + h, L + 3 * w, P + 3 * h);
    SlotRow(5, 8, L, P, w, h);
    SlotRow(9, 9, L, P + h, w, h);
    SlotRow(10, 10, L, P + 2 * h, w, h);
    SlotRow(11, 11, L + 3 * w, P + h, w, h);
    SlotRow(12, 12, L + 3 * w, P + 2 * h, w, h);
    SlotRow(13, 16, L, P + 3 * h, w, h);
    FinishLayout(LAYOUT_THIRTEEN, bRepaint);
}

void GDlgMain::LayoutNine(BOOL bRepaint)
{
    int w, h;
    bRepaint = BeginLayout(LAYOUT_NINE, bRepaint, 3, TRUE, w, h);
    const int L = g.L, P = g.P;
    SetRect(&m_rcLayout[4], L, P, L + w, P + h);
    SlotRow(5, 6, L + w, P, w, h);
    SlotRow(7, 9, L, P + h, w, h);
    SlotRow(10, 12, L, P + 2 * h, w, h);
    FinishLayout(LAYOUT_NINE, bRepaint);
}

void GDlgMain::LayoutSixteen(BOOL bRepaint)
{
    int w, h;
    bRepaint = BeginLayout(LAYOUT_SIXTEEN, bRepaint, 4, TRUE, w, h);
    const int L = g.L, P = g.P;
    SetRect(&m_rcLayout[4], L, P, L + w, P + h);
    SlotRow(5, 7, L + w, P, w, h);
    SlotRow(8, 11, L, P + h, w, h);
    SlotRow(12, 15, L, P + 2 * h, w, h);
    SlotRow(16, 19, L, P + 3 * h, w, h);
    FinishLayout(LAYOUT_SIXTEEN, bRepaint);
}

void GDlgMain::LayoutOnePlusThree(BOOL bRepaint)
{
    int w, h;
    bRepaint = BeginLayout(LAYOUT_ONE_PLUS_THREE, bRepaint, 3, TRUE, w, h);
    const int L = g.L, P = g.P;
    // The strip's bottom, one pixel below the status bar's top, is the main
    // area's bottom too.
    SetRect(&m_rcLayout[3], L, g.H - g.S - h + 1, L + 2 * w, std::min(g.H - g.S + 1, g.H));
    SetRect(&m_rcLayout[4], L, P, L + 2 * w, m_rcLayout[3].bottom);
    for (int n = 5; n <= 7; n++)
        SlotRow(n, n, L + 2 * w, P + (n - 5) * h, w, h);
    FinishLayout(LAYOUT_ONE_PLUS_THREE, bRepaint);
}

void GDlgMain::LayoutTraining(BOOL bRepaint)
{
    if (m_LayoutState.bMainArea == AREA_VIDEO)
        m_LayoutState.bMainArea = AREA_DOCUMENT;
    int w, h;
    bRepaint = BeginLayout(LAYOUT_TRAINING, bRepaint, 1, FALSE, w, h);
    const Geometry f = g;
    const int c = f.L * 3 / 4;  // a 4:3 video as wide as the left column
    SetRect(&m_rcLayout[0], 0, 0, f.W, f.P);
    SetRect(&m_rcLayout[2], 0, f.H - f.S, f.W, f.H);
    SetRect(&m_rcLayout[4], f.L, f.P, f.L + m_LayoutState.wVideoWidth, f.P + m_LayoutState.wVideoHeight);
    SetRect(&m_rcLayout[5], 0, f.P, f.L, f.P + c);
    // The first two videos go to windows 0 and 1, the column's two places.
    int count = 0;
    for (int i = 0; i < kVideoWindowCount && count < 2; i++) {
        IVideoWindow* p = m_pVideoWnd[i];
        if (!p || !p->GetMediaID())
            continue;
        ++count;
        if (m_pVideoWnd[0] && !m_pVideoWnd[0]->GetMediaID() && i != 0)
            SwapVideoWindows(m_pVideoWnd[0], p);
        else if (m_pVideoWnd[1] && !m_pVideoWnd[1]->GetMediaID() && i > 1)
            SwapVideoWindows(m_pVideoWnd[1], p);
    }
    SetRect(&m_rcLayout[1], 0, f.P + 29 + c, f.L, f.H - f.S - f.A);
    if (count == 2) {
        SetRect(&m_rcLayout[6], 0, m_rcLayout[5].bottom, f.L, m_rcLayout[5].bottom + c);
        m_rcLayout[1].top = m_rcLayout[6].bottom + 49;
    }
    if (CWnd* p = WndOf(m_pControlPanel))
        p->MoveWindow(&m_rcLayout[0], TRUE);
    if (CWnd* p = WndOf(m_pStatusBar))
        p->MoveWindow(&m_rcLayout[2], TRUE);
    if (CWnd* p = WndOf(m_pAudioPanel))
        p->MoveWindow(&m_rcLayout[21], FALSE);
    if (m_btnUserList.m_hWnd)
        LayoutLeftColumn();
    AssignSlots(PlaceChatAndMainArea(LAYOUT_TRAINING));
    if (bRepaint)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    AfterLayout();
}

void GDlgMain::ArrangeTrainingColumn(int n)
{
    CRect client;
    GetClientRect(&client);
    const int L = m_wLeftWidth, P = m_wPanelHeight, S = m_wStatusHeight, A = m_wAudioHeight;
    m_LayoutState.wVideoWidth = WORD(std::clamp(int(client.right) - L, 0, 0xFFFF));
    m_LayoutState.wVideoHeight = WORD(std::clamp(int(client.bottom) - P - S, 0, 0xFFFF));
    const int c = L * 3 / 4;
    SetRectEmpty(&m_rcLayout[5]);
    SetRectEmpty(&m_rcLayout[6]);
    SetRect(&m_rcLayout[5], 0, P, L, P + c);
    SetRect(&m_rcLayout[1], 0, P + 29 + c, L, client.bottom - S - A);
    if (n > 0) {
        SetRect(&m_rcLayout[6], 0, P + c, L, P + 2 * c);
        m_rcLayout[1].top = m_rcLayout[6].bottom + 49;
    }
    if (m_pVideoWnd[0] && m_pVideoWnd[1] && !m_pVideoWnd[0]->GetMediaID() && m_pVideoWnd[1]->GetMediaID())
        SwapVideoWindows(m_pVideoWnd[0], m_pVideoWnd[1]);
    Move(m_pVideoWnd[0], m_rcLayout[5], TRUE);
    Move(m_pVideoWnd[1], m_rcLayout[6], TRUE);
    if (m_btnUserList.m_hWnd)
        LayoutLeftColumn();
}

// ---- main area, left column, swaps ----------------------------------------------------------

BOOL GDlgMain::PlaceMainArea(const RECT* rc)
{
    CWnd* doc = m_pDocumentPanel && m_pDocumentPanel->m_hWnd ? m_pDocumentPanel : nullptr;
    CWnd* media = WndOf(m_pMediaShare);
    auto hideAppShare = [&] {
        if (m_pAppShare) {
            m_pAppShare->ShowShare(0);
            m_pAppShare->EnableTrack(FALSE);
        }
    };
    switch (m_LayoutState.bMainArea) {
    case AREA_VIDEO:
        if (doc)
            doc->ShowWindow(SW_HIDE);
        hideAppShare();
        if (media)
            media->ShowWindow(SW_HIDE);
        Move(m_pVideoWnd[0], *rc, TRUE);
        m_pMainAreaWnd = WndOf(m_pVideoWnd[0]);
        return TRUE;
    case AREA_DOCUMENT:
        hideAppShare();
        if (media)
            media->ShowWindow(SW_HIDE);
        if (doc) {
            doc->MoveWindow(rc, TRUE);
            doc->ShowWindow(SW_SHOW);
            m_pMainAreaWnd = doc;
        }
        return FALSE;
    case AREA_SCREEN:
        if (doc)
            doc->ShowWindow(SW_HIDE);
        if (media)
            media->ShowWindow(SW_HIDE);
        if (CWnd* share = WndOf(m_pAppShare)) {
            share->MoveWindow(rc, TRUE);
            m_pAppShare->SetDispArea(rc);
            if (IsPresenter()) {
                m_pAppShare->ShowShare(0);
                m_pAppShare->EnableTrack(TRUE);
            } else {
                m_pAppShare->ShowShare(SW_SHOW);
            }
            m_pMainAreaWnd = share;
        }
        return FALSE;
    case AREA_MEDIA:
        if (doc)
            doc->ShowWindow(SW_HIDE);
        hideAppShare();
        if (media) {
            media->MoveWindow(rc, TRUE);
            media->ShowWindow(SW_SHOW);
            m_pMainAreaWnd = media;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void GDlgMain::LayoutLeftColumn()
{
    CWnd* list = WndOf(m_pUserListDlg);
    if (!m_pFileListPanel || !m_pFileListPanel->m_hWnd || !list)
        return;
    const RECT& area = m_rcLayout[1];
    int T = area.top;
    int show = T == 49 ? SW_HIDE : SW_SHOW;
    m_btnUserList.ShowWindow(show);
    m_btnFileList.ShowWindow(show);
    m_btnUserList.MoveWindow(0, T - 29, 102, 29, TRUE);
    m_btnFileList.MoveWindow(101, T - 29, 102, 29, TRUE);
    m_pFileListPanel->MoveWindow(&area, TRUE);
    list->MoveWindow(&area, TRUE);
}

void GDlgMain::SwapVideoWindows(IVideoWindow* a, IVideoWindow* b)
{
    if (!a || !b || a == b)
        return;
    const int ia = a->GetIndex(), ib = b->GetIndex();
    CWnd* wa = a->GetWnd();
    CWnd* wb = b->GetWnd();
    if (m_LayoutState.bMainArea == AREA_VIDEO && m_pMainAreaWnd) {
        if (m_pMainAreaWnd == wa)
            m_pMainAreaWnd = wb;
        else if (m_pMainAreaWnd == wb)
            m_pMainAreaWnd = wa;
    }
    if (wa->m_hWnd && wb->m_hWnd) {
        CRect ra = ClientRectOf(this, wa), rb = ClientRectOf(this, wb);
        wa->MoveWindow(&rb, TRUE);
        wb->MoveWindow(&ra, TRUE);
    }
    b->SetIndex(ia);
    a->SetIndex(ib);
    // A side whose index is outside the table keeps its entries.
    if (ia >= 0 && ia < kVideoWindowCount) {
        m_pVideoWnd[ia] = b;
        m_LayoutState.wMediaID[ia] = b->GetMediaID();
    }
    if (ib >= 0 && ib < kVideoWindowCount) {
        m_pVideoWnd[ib] = a;
        m_LayoutState.wMediaID[ib] = a->GetMediaID();
    }
}

void GDlgMain::AfterLayout()
{
    if (m_pControlPanel) {
        if (CHoverBitmapButton* mode = m_pControlPanel->GetModeButton())
            mode->SetCheckState(m_LayoutState.bLayoutMode != LAYOUT_TRAINING);
    }
    if (IsLayoutSender())
        SendLayoutState(FALSE);
    if (m_pConfRecorder) {
        m_pConfRecorder->WriteCommand(1, &m_LayoutState, sizeof m_LayoutState);
        UpdateScreenRecorder();
    }
    if (m_pDualScreen)
        m_pDualScreen->LayoutVideos();
}

CRect GDlgMain::ScreenRecordArea()
{
    // The chat panel is captured where it shows: inside the main area, or
    // as the strip below it (layout 1+4). Taken from its layout rectangle
    // only while it is visible, so a hidden panel's stale place is never
    // recorded and a hidden chat never empties the main area's capture.
    // Video and the shared media go to the record as their own streams:
    // with either in the main area only the chat is captured.
    CWnd* chat = ChatWnd();
    const BOOL chatVisible =
        chat && chat->m_hWnd && ::IsWindowVisible(chat->m_hWnd) && !::IsRectEmpty(&m_rcLayout[3]);
    CRect rc(0, 0, 0, 0);
    if (m_LayoutState.bMainArea == AREA_VIDEO || m_LayoutState.bMainArea == AREA_MEDIA) {
        if (chatVisible)
            rc = m_rcLayout[3];
    } else {
        rc = m_rcLayout[4];
        if (chatVisible)
            rc.UnionRect(&rc, &m_rcLayout[3]);
    }
    if (rc.IsRectEmpty() || !m_hWnd)
        return CRect(0, 0, 0, 0);
    ClientToScreen(&rc);
    return rc;
}

void GDlgMain::UpdateScreenRecorder()
{
    if (!m_pScreenRecorder || !m_pConfRecorder)
        return;
    const CRect rc = ScreenRecordArea();
    if (m_bScreenRecording) {
        m_pScreenRecorder->SetRect(&rc);
        return;
    }
    IScreenDataSink* sink = m_pConfRecorder->GetScreenDataSink();
    if (sink && !rc.IsRectEmpty())
        m_bScreenRecording = m_pScreenRecorder->Start(&rc, sink);
}

// ---- main-area switches ---------------------------------------------------------------------

namespace {
void InvalidateAll(IVideoWindow* const* windows)
{
    for (int i = 0; i < kVideoWindowCount; i++)
        if (CWnd* w = WndOf(windows[i]))
            w->Invalidate();
}
}  // namespace

void GDlgMain::ShowVideoArea()
{
    if (m_LayoutState.bLayoutMode == LAYOUT_TRAINING || m_LayoutState.bMainArea == AREA_VIDEO)
        return;
    m_LayoutState.bMainArea = AREA_VIDEO;
    Relayout(FALSE);
    InvalidateAll(m_pVideoWnd);
}

void GDlgMain::ShowDocumentArea()
{
    if (m_LayoutState.bMainArea == AREA_DOCUMENT) {
        Relayout(FALSE);
        return;
    }
    m_LayoutState.bMainArea = AREA_DOCUMENT;
    Relayout(FALSE);
    InvalidateAll(m_pVideoWnd);
}

void GDlgMain::ShowMediaArea()
{
    if (m_LayoutState.bMainArea == AREA_MEDIA)
        return;
    m_LayoutState.bMainArea = AREA_MEDIA;
    Relayout(FALSE);
    InvalidateAll(m_pVideoWnd);
}

void GDlgMain::ShowScreenArea()
{
    if (m_LayoutState.bMainArea == AREA_SCREEN)
        return;
    m_LayoutState.bMainArea = AREA_SCREEN;
    Relayout(FALSE);
    InvalidateAll(m_pVideoWnd);
}

// ---- chat -----------------------------------------------------------------------------------

void GDlgMain::ToggleChatArea()
{
    if (m_LayoutState.bChatShown == 0) {
        m_LayoutState.bChatShown = m_LayoutState.bChatSaved = 1;
        if (CWnd* chat = ChatWnd())
            chat->ShowWindow(SW_HIDE);
    } else if (m_LayoutState.bChatShown == 1) {
        m_LayoutState.bChatShown = m_LayoutState.bChatSaved = 0;
    }
    TellChatButton();
    Relayout(FALSE);
    InvalidateSplitter();
}

void GDlgMain::ShowChatArea(BOOL bShow)
{
    if (bShow) {
        m_LayoutState.bChatShown = 1;
        TellChatButton();
        return;
    }
    m_LayoutState.bChatShown = m_LayoutState.bChatSaved;
    TellChatButton();
    if (ChatWnd())
        m_pChat->ReloadTexts();
}

BOOL GDlgMain::ChatShown() const
{
    if (m_LayoutState.bLayoutMode == LAYOUT_ONE_PLUS_FOUR)
        return m_LayoutState.bChatShown == 0;
    return m_LayoutState.bChatShown != 0;
}

void GDlgMain::TellChatButton()
{
    if (m_pControlPanel)
        m_pControlPanel->SetChatHidden(ChatShown() ? 0 : 1);
}

void GDlgMain::InvalidateSplitter()
{
    CWnd* chat = ChatWnd();
    if (m_LayoutState.bChatShown != 0 || !chat)
        return;
    CRect rc = ClientRectOf(this, chat);
    CRect band(rc.left, rc.top - 4, rc.right, rc.top);
    InvalidateRect(&band);
}

void GDlgMain::LeaveTrainingLayout()
{
    m_LayoutState.bMainArea = AREA_VIDEO;
    m_LayoutState.bChatShown = m_LayoutState.bChatSaved = 0;
    LayoutOnePlusFour(TRUE);
    StoreChatSplit();
    InvalidateSplitter();
    RepaintEmptyWindows();
    TellChatButton();
}

void GDlgMain::RepaintEmptyWindows()
{
    auto id = [&](int i) { return m_pVideoWnd[i] ? m_pVideoWnd[i]->GetMediaID() : WORD(0); };
    auto repaint = [&](int i) {
        if (CWnd* w = WndOf(m_pVideoWnd[i]))
            w->Invalidate();
    };
    if (m_LayoutState.bMainArea == AREA_VIDEO) {
        for (int i = 0; i <= 15; i++)
            if (id(i) && !id(i + 1))
                repaint(i + 1);
        if (!id(0) && !id(1))
            repaint(1);
    } else {
        for (int i = 1; i <= 16; i++)
            if (id(i) && !id(i - 1))
                repaint(i - 1);
    }
}
