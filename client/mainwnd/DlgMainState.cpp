// The main dialog's layout state as the presenter's room follows it: a
// received state applied field group by field group, the video ids moved
// to the presenter's slots, the outgoing copy pruned to broadcast videos,
// and the chat split carried as a proportion of the screen height.
#include "DlgMain.h"

#include "ConfSession.h"
#include "DebugLog.h"
#include "DlgMainUtil.h"

#include <algorithm>
#include <cstring>

using namespace dlgmain;

namespace {

bool KnownMainArea(BYTE v)
{
    return v == AREA_VIDEO || v == AREA_DOCUMENT || v == AREA_MEDIA || v == AREA_SCREEN;
}

}  // namespace

BOOL GDlgMain::IsBroadcastVideo(WORD wMediaID)
{
    return m_pUserListDlg ? m_pUserListDlg->IsUserBroadcastVideo(wMediaID) : FALSE;
}

void GDlgMain::ApplyLayoutState(const void* pData, WORD length)
{
    if (!pData || length != sizeof(ST_LAYOUT_STATE)) {
        WriteLog("GDlgMain::ApplyLayoutState: %u bytes ignored\n", length);
        return;
    }
    ST_LAYOUT_STATE r;
    memcpy(&r, pData, sizeof r);
    ST_LAYOUT_STATE& cur = m_LayoutState;
    if (memcmp(&r, &cur, sizeof r) == 0)
        return;
    // Peer data: a mode or main area without an operation changes nothing.
    if (r.bLayoutMode > LAYOUT_ONE_PLUS_THREE || !KnownMainArea(r.bMainArea)) {
        WriteLog("GDlgMain::ApplyLayoutState: layout %u, main area %u ignored\n", r.bLayoutMode, r.bMainArea);
        return;
    }
    if (r.bLayoutMode != cur.bLayoutMode || r.bFlags != cur.bFlags || r.dwPanelsHidden != cur.dwPanelsHidden ||
        r.dwFullScreen != cur.dwFullScreen || r.bDocPanel != cur.bDocPanel) {
        cur.bLayoutMode = r.bLayoutMode;
        cur.bFlags = r.bFlags;
        cur.dwPanelsHidden = r.dwPanelsHidden;
        cur.bDocPanel = r.bDocPanel;
        cur.bChatShown = r.bChatShown;
        cur.bChatSaved = r.bChatSaved;
        cur.bMainArea = r.bMainArea;
        ApplyPanelsHiddenState(&cur);
    }
    if (r.bMainArea != cur.bMainArea || r.bChatShown != cur.bChatShown) {
        cur.bMainArea = r.bMainArea;
        cur.bChatShown = r.bChatShown;
        cur.bChatSaved = r.bChatSaved;
        Relayout(FALSE);
        ShowChatArea(cur.bChatShown == 1);
        RepaintEmptyWindows();
        InvalidateSplitter();
    }
    if (r.wChatTop != cur.wChatTop) {
        cur.wChatTop = r.wChatTop;
        cur.wScreenHeight = r.wScreenHeight;
        ApplyChatSplit();
    }
    if (r.dwFullScreen != cur.dwFullScreen) {
        SetFullScreen(r.dwFullScreen != 0);
        cur.dwFullScreen = r.dwFullScreen;
    }
    if (r.wFullVideoID != cur.wFullVideoID) {
        cur.wFullVideoID = r.wFullVideoID;
        m_bVideoFullScreen = r.wFullVideoID != 0;
        ApplyVideoFullScreenState(r.wFullVideoID, m_bVideoFullScreen);
    }
    if (memcmp(r.wMediaID, cur.wMediaID, sizeof r.wMediaID) != 0) {
        m_RecvLayoutState = r;
        ApplyReceivedVideoIds();
    }
    if (m_pConfRecorder)
        m_pConfRecorder->WriteCommand(1, &cur, sizeof cur);
}

void GDlgMain::ApplyReceivedVideoIds()
{
    IConfControl* conf = GetConfControl();
    auto recv = [&](WORD id, BOOL start) {
        if (conf && id)
            conf->RecvVideo(id, start);
    };
    for (int i = 0; i < kVideoWindowCount; i++) {
        const WORD c = m_LayoutState.wMediaID[i], r = m_RecvLayoutState.wMediaID[i];
        if (c == r)
            continue;
        if (r == 0) {
            int j = FindReceivedSlot(c);
            if (j < 0)
                recv(c, FALSE);
            else
                SwapVideoWindows(m_pVideoWnd[i], m_pVideoWnd[j]);
        } else {
            int j = FindVideoIndex(0, r);
            if (j < 0) {
                recv(c, FALSE);
                // The slot is reserved: AttachVideo puts the video here.
                m_LayoutState.wMediaID[i] = r;
                recv(r, TRUE);
            } else {
                SwapVideoWindows(m_pVideoWnd[i], m_pVideoWnd[j]);
            }
        }
        m_LayoutState.wMediaID[i] = r;
    }
    for (int i = 0; i < kVideoWindowCount; i++)
        if (m_LayoutState.wMediaID[i] == 0 && m_pVideoWnd[i] && m_pVideoWnd[i]->GetMediaID())
            recv(m_pVideoWnd[i]->GetMediaID(), FALSE);
}

int GDlgMain::FindReceivedSlot(WORD wMediaID)
{
    if (wMediaID == 0)
        return -1;
    for (int i = 0; i < kVideoWindowCount; i++)
        if (m_RecvLayoutState.wMediaID[i] == wMediaID)
            return i;
    return -1;
}

void GDlgMain::PruneSentVideoIds()
{
    for (WORD& id : m_SendLayoutState.wMediaID)
        if (id && !IsBroadcastVideo(id))
            id = 0;
}

void GDlgMain::StoreChatSplit()
{
    if (CWnd* chat = ChatWnd()) {
        m_LayoutState.wScreenHeight = WORD(::GetSystemMetrics(SM_CYSCREEN));
        m_LayoutState.wChatTop = WORD(std::max(0, int(ClientRectOf(this, chat).top)));
    }
    AfterLayout();
}

void GDlgMain::ApplyChatSplit()
{
    ST_LAYOUT_STATE& cur = m_LayoutState;
    if (cur.bChatShown == 1)
        return;
    const int Hs = ::GetSystemMetrics(SM_CYSCREEN);
    if (cur.wScreenHeight == 0)
        cur.wScreenHeight = WORD(Hs);
    int top = int(cur.wChatTop) * Hs / cur.wScreenHeight;
    // The sender's proportion may land outside this client area.
    CRect client;
    GetClientRect(&client);
    top = std::clamp(top, 0, std::max(0, int(client.bottom)));
    if (m_pMainAreaWnd && m_pMainAreaWnd->m_hWnd) {
        CRect rc = ClientRectOf(this, m_pMainAreaWnd);
        rc.bottom = std::max(int(rc.top), top - 1);
        if (m_pAppShare && m_pMainAreaWnd == m_pAppShare->GetWnd() && cur.bMainArea == AREA_SCREEN)
            m_pAppShare->SetDispArea(&rc);
        m_pMainAreaWnd->MoveWindow(&rc, TRUE);
        InvalidateRect(&rc);
    }
    if (CWnd* chat = ChatWnd()) {
        CRect rc = ClientRectOf(this, chat);
        rc.top = std::min(top, int(rc.bottom));
        chat->MoveWindow(&rc, TRUE);
    }
}
