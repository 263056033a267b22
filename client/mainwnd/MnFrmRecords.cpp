// The records the main window object relays to the room: the presenter's
// layout state, camera commands, screen broadcast and media share, the
// remote-control handshake and file offers; following the presenter's
// layout on the receiving side.
#include "MnFrm.h"

#include "DebugLog.h"
#include "RelayRecords.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A transfer id in its 37-byte field: at most 36 characters and always a
// terminating zero, so a receiver never reads past the field.
void CopyTransID(char (&field)[37], const char* id)
{
    memset(field, 0, sizeof field);
    if (id)
        strncpy(field, id, sizeof field - 1);
}

}  // namespace

void GMnFrm::SendLayoutState(BOOL bForce)
{
    const BYTE setting = CConfSession::GetConfSetting(SETTING_LAYOUT_SYNC);
    if (setting == 0 || !IsPresenter())
        return;
    m_LayoutState.wScreenHeight = WORD(::GetSystemMetrics(SM_CYSCREEN));
    if (m_pChat && m_pChat->GetWnd()->m_hWnd) {
        CRect rc;
        m_pChat->GetWnd()->GetWindowRect(&rc);
        ScreenToClient(&rc);
        m_LayoutState.wChatTop = WORD(std::max(0, int(rc.top)));
    }
    m_SendLayoutState = m_LayoutState;
    if (setting == 1)
        PruneSentVideoIds();
    if (!bForce && memcmp(&m_SendLayoutState, &m_LastSentLayoutState, sizeof m_SendLayoutState) == 0)
        return;
    TransmitData(0, RECORD_LAYOUT_STATE, &m_SendLayoutState, sizeof m_SendLayoutState);
    m_LastSentLayoutState = m_SendLayoutState;
}

void GMnFrm::SendCameraCommand(WORD wMediaID, int nCommand)
{
    const BYTE channel = BYTE(wMediaID & 3);
    const WORD user = WORD(wMediaID - channel);
    if (user == GetMyUserID()) {
        // The own cameras are the device page's; nothing goes on the wire.
        if (m_pDevicePage)
            m_pDevicePage->ControlCamera(channel, nCommand);
        return;
    }
    ST_CAMERA_COMMAND r = {channel, BYTE(nCommand)};
    TransmitRecord(*this, user, r);
}

void GMnFrm::SendGrantControl(WORD wUserID, BYTE bGrant)
{
    TransmitRecord(*this, wUserID, ST_RC_GRANT{bGrant});
    // The library admits the viewer's input only while the broadcast runs.
    if (m_pAppShare && m_bScreenBroadcast == 1)
        m_pAppShare->AllowInput(wUserID, bGrant);
}

void GMnFrm::SendRequestControl(WORD wUserID, BYTE bRequest)
{
    TransmitRecord(*this, wUserID, ST_RC_REQUEST{bRequest});
    // The answer counts only from the user asked, while it is awaited.
    if (m_pRemoteControl && (bRequest || m_pRemoteControl->GetPeerID() == wUserID))
        m_pRemoteControl->SetRequested(bRequest ? wUserID : 0);
}

void GMnFrm::SendControlReply(WORD wUserID, BYTE bAnswer)
{
    bool present = false;
    if (CConfSession::m_pUserList) {
        CConfSession::m_pUserList->Lock();
        present = CConfSession::m_pUserList->FindUser(wUserID) != nullptr;
        CConfSession::m_pUserList->Unlock();
    }
    if (!present) {
        // The participant left: the local assistance ends instead.
        if (m_pRemoteControl)
            m_pRemoteControl->StopRemoteControl();
        return;
    }
    ST_RC_REPLY r = {bAnswer, m_pConfInfo ? m_pConfInfo->GwScrnPwd : 0};
    TransmitRecord(*this, wUserID, r);
}

void GMnFrm::SendFileOffer(WORD wDestUserID, const char* szTransID, const char* szFileName, DWORD dwFileSize,
                           BYTE bKind)
{
    ST_FILE_TRANS_NOTIFY head = {};
    head.bKind = bKind;
    CopyTransID(head.szTransID, szTransID);
    if (bKind != 0) {
        TransmitRecord(*this, wDestUserID, head, ST_FILE_TRANS_NOTIFY::kMinLength);
        return;
    }
    const size_t n = szFileName ? std::min<size_t>(strlen(szFileName), 255) : 0;
    head.dwFileSize = dwFileSize;
    head.bNameLength = BYTE(n);
    std::vector<BYTE> buf(44 + n, 0);
    memcpy(buf.data(), &head, sizeof head);
    if (n)
        memcpy(buf.data() + sizeof head, szFileName, n);
    TransmitData(wDestUserID, RECORD_FILE_OFFER, buf.data(), WORD(buf.size()));
}

void GMnFrm::SendFileReply(WORD wUserID, const char* szTransID, BYTE bAnswer)
{
    ST_FILE_TRANS_ANSWER r = {};
    r.bAnswer = bAnswer;
    CopyTransID(r.szTransID, szTransID);
    TransmitRecord(*this, wUserID, r);
}

void GMnFrm::SendScreenBroadcast(BYTE bOn, WORD wUserID, DWORD dwKey)
{
    ST_SCREEN_BROADCAST r = {bOn, 0, bOn ? wUserID : WORD(0), bOn ? dwKey : 0};
    TransmitRecord(*this, 0, r);
}

void GMnFrm::SendMediaShare(BYTE bKind, WORD wUserID, DWORD dwKey)
{
    ST_MEDIA_SHARE r = {bKind, 0, bKind ? wUserID : WORD(0), bKind ? dwKey : 0};
    TransmitRecord(*this, 0, r);
}

// ---- following the presenter ------------------------------------------------------------------

BOOL GMnFrm::IsPresenterUser(WORD wUserID)
{
    if (!CConfSession::m_pUserList || !wUserID)
        return FALSE;
    CConfSession::m_pUserList->Lock();
    const ST_USER_INFO* u = CConfSession::m_pUserList->FindUser(wUserID);
    BOOL presenter = u && u->bLeadingStatus == 2;
    CConfSession::m_pUserList->Unlock();
    return presenter;
}

void GMnFrm::ToggleFollowing()
{
    m_bNotFollowing = m_bNotFollowing ? 0 : 1;
    if (!m_bNotFollowing)
        ApplyPresenterLayout();
}

void GMnFrm::ApplyPresenterLayout()
{
    if (!m_bPresenterLayoutPending || CConfSession::GetConfSetting(SETTING_LAYOUT_SYNC) == 0)
        return;
    bool known = false;
    if (CConfSession::m_pUserList) {
        int n = CConfSession::m_pUserList->GetUserCount();
        std::vector<ST_USER_INFO> users(size_t(std::max(n, 0)));
        n = n > 0 ? CConfSession::m_pUserList->GetUsers(users.data(), n) : 0;
        for (int i = 0; i < n && !known; i++)
            known = users[size_t(i)].bLeadingStatus == 2;
    }
    if (!known)
        return;
    ApplyLayoutState(&m_PresenterLayoutState, sizeof m_PresenterLayoutState);
    m_bPresenterLayoutPending = FALSE;
}

LRESULT GMnFrm::OnPresenterChanged(WPARAM wParam, LPARAM lParam)
{
    const WORD user = WORD(wParam);
    if (lParam == 2)
        SetEditRights(user == GetMyUserID() ? 1 : 0, user == GetMyUserID() ? 1 : 0);
    else
        SetEditRights(1, 0);
    return 0;
}
