// Records relayed by other participants through the conference server,
// routed to the part of the main window that owns their type. The server
// stamps the sender (the source); every record is checked for its length
// and its sender before a receiver reads it, and a refused one leaves a
// log line and nothing else.
#include "MnFrm.h"

#include "DebugLog.h"
#include "RelayRecords.h"

#include <cstring>

namespace {

void Dropped(WORD type, WORD src, WORD len, const char* why)
{
    WriteLog("GMnFrm::OnTransmitData type %u from %u, %u bytes: %s, dropped\n", type, src, len, why);
}

// A fixed record out of the relayed bytes, or a log line and false.
template <class T> bool Read(WORD src, const BYTE* pData, WORD len, T& r)
{
    if (ReadRelayRecord(pData, len, r))
        return true;
    Dropped(T::kType, src, len, len < RelayMinLength<T>() ? "too short" : "too long");
    return false;
}

// The window shown and centred on its owner.
void ShowCentred(CWnd* w)
{
    if (!w || !w->m_hWnd)
        return;
    w->ShowWindow(SW_SHOW);
    w->CenterWindow();
}

}  // namespace

void GMnFrm::OnTransmitData(WORD wSrcUserID, WORD wDestUserID, WORD wDataType, const BYTE* pData, WORD wDataLen)
{
    if (!pData)
        wDataLen = 0;
    switch (wDataType) {
    case RECORD_CHAT:
        if (m_pChat)
            m_pChat->OnRecvChatMsg(wDestUserID, wSrcUserID, pData, wDataLen);
        break;
    case RECORD_LAYOUT_STATE:
        RecvLayoutState(wSrcUserID, pData, wDataLen);
        break;
    case RECORD_GET_DEVICE_PARAM:
    case RECORD_SET_DEVICE_PARAM:
        // Another participant's devices are read and set only by one who
        // holds the right the menus ask for.
        if (!UserHasRight(wSrcUserID, RIGHT_REMOTE_DEVICE))
            Dropped(wDataType, wSrcUserID, wDataLen, "sender without the device right");
        else if (m_pDevicePage && wDataType == RECORD_GET_DEVICE_PARAM)
            m_pDevicePage->OnHandleGetParam(wSrcUserID);
        else if (m_pDevicePage)
            m_pDevicePage->OnHandleSetParam(wSrcUserID, pData, wDataLen);
        break;
    case RECORD_DEVICE_PARAM:
        if (m_pDevicePage)
            m_pDevicePage->OnHandleRespParam(wSrcUserID, pData, wDataLen);
        break;
    case RECORD_CAMERA_COMMAND:
        RecvCameraCommand(wSrcUserID, pData, wDataLen);
        break;
    case RECORD_SCREEN_BROADCAST:
        RecvScreenBroadcast(wSrcUserID, pData, wDataLen);
        break;
    case RECORD_MEDIA_SHARE:
        RecvMediaShare(wSrcUserID, pData, wDataLen);
        break;
    case RECORD_GRANT_CONTROL:
        RecvGrantControl(wSrcUserID, pData, wDataLen);
        break;
    case RECORD_REQUEST_CONTROL:
        RecvRequestControl(wSrcUserID, pData, wDataLen);
        break;
    case RECORD_CONTROL_REPLY:
        RecvControlReply(wSrcUserID, pData, wDataLen);
        break;
    case RECORD_FILE_OFFER:
        RecvFileOffer(wSrcUserID, pData, wDataLen);
        break;
    case RECORD_FILE_ANSWER:
        RecvFileAnswer(wSrcUserID, pData, wDataLen);
        break;
    case RECORD_ROOM_TRANSFER:
        RecvRoomTransfer(wSrcUserID, pData, wDataLen);
        break;
    case RECORD_WEB_SHARE:
        // Pages are followed from the presenter only.
        if (!IsPresenterUser(wSrcUserID))
            Dropped(RECORD_WEB_SHARE, wSrcUserID, wDataLen, "not from a presenter");
        else if (m_pWebShare && m_pWebShare->GetWnd()->m_hWnd)
            m_pWebShare->OnShareData(pData, wDataLen);
        break;
    default:
        break;  // 262, 265 and types outside 257..273 have no receiver
    }
    WriteLog("%s\n", (LPCSTR)m_strMessage);
}

void GMnFrm::RecvLayoutState(WORD wSrc, const BYTE* pData, WORD wLen)
{
    // The layout reshapes every follower's window: only a presenter's, as
    // the server stamped the sender, is taken.
    if (!IsPresenterUser(wSrc)) {
        Dropped(RECORD_LAYOUT_STATE, wSrc, wLen, "not from a presenter");
        return;
    }
    if (wLen == sizeof(ST_LAYOUT_STATE)) {
        m_bPresenterLayoutPending = TRUE;
        memcpy(&m_PresenterLayoutState, pData, sizeof m_PresenterLayoutState);
    }
    if (!m_bNotFollowing && GetExtDisplayMode() == 0 && m_bMediaConnected)
        ApplyLayoutState(pData, wLen);
}

void GMnFrm::RecvCameraCommand(WORD wSrc, const BYTE* pData, WORD wLen)
{
    ST_CAMERA_COMMAND r;
    if (!Read(wSrc, pData, wLen, r))
        return;
    if (!UserHasRight(wSrc, RIGHT_CAMERA_CONTROL))
        return Dropped(RECORD_CAMERA_COMMAND, wSrc, wLen, "sender without the camera right");
    if (m_pDevicePage)
        m_pDevicePage->ControlRemoteCamera(wSrc, WORD(static_cast<signed char>(r.bChannel)),
                                           static_cast<signed char>(r.bCommand));
}

void GMnFrm::RecvScreenBroadcast(WORD wSrc, const BYTE* pData, WORD wLen)
{
    ST_SCREEN_BROADCAST r;
    if (!Read(wSrc, pData, wLen, r) || !m_pAppShare)
        return;
    const WORD sender = r.wUserID;
    if (r.bOn) {
        // A broadcast starts only as its own sender's.
        if (sender != wSrc)
            return Dropped(RECORD_SCREEN_BROADCAST, wSrc, wLen, "names another sender");
        m_bScreenViewPending = !m_pAppShare->StartView(sender, r.dwKey);
        m_dwScreenKey = r.dwKey;
        m_strMessage = LoadLangText("CTRLS_STARTBROSCREEN");
        ShowSysMessage(m_strMessage, 1);
        m_bScreenBroadcast = 2;
        m_wScreenSenderID = sender;
        return;
    }
    if (m_wScreenSenderID && m_wScreenSenderID != wSrc)
        return Dropped(RECORD_SCREEN_BROADCAST, wSrc, wLen, "not the broadcaster viewed");
    m_pAppShare->SetReconnect(1);
    m_strMessage = LoadLangText("CTRLS_STOPBROSCREEN");
    ShowSysMessage(m_strMessage, 1);
    m_bScreenBroadcast = 0;
    m_wScreenSenderID = 0;
    m_bScreenViewPending = FALSE;
    // The ended broadcast leaves the main area as the broadcaster's own stop
    // and a lost presenter's leave it: on the documents, not on the last
    // picture it sent.
    if (m_LayoutState.bMainArea == AREA_SCREEN)
        ShowDocumentArea();
}

void GMnFrm::RecvMediaShare(WORD wSrc, const BYTE* pData, WORD wLen)
{
    ST_MEDIA_SHARE r;
    if (!Read(wSrc, pData, wLen, r) || !m_pMediaShare)
        return;
    const BYTE kind = r.bKind;
    const WORD sharer = r.wUserID;
    const DWORD key = r.dwKey;
    if ((kind == 1 || kind == 2) && sharer != wSrc)
        return Dropped(RECORD_MEDIA_SHARE, wSrc, wLen, "names another sharer");
    if (kind == 0 && m_wMediaSharerID && m_wMediaSharerID != wSrc)
        return Dropped(RECORD_MEDIA_SHARE, wSrc, wLen, "not the sharer received");
    const char* key_text = nullptr;
    switch (kind) {
    case 1:
        m_pMediaShare->StartRecv(sharer, key);
        key_text = "CTRLS_STARTACCPTMEDIA";
        break;
    case 0:
        m_pMediaShare->StopRecv();
        key_text = "CTRLS_STOPACCPTMEDIA";
        break;
    case 2:
        m_pMediaShare->RestartRecv(sharer, key);
        key_text = "CTRLS_REACCPTMEDIA";
        break;
    default:
        return;
    }
    m_strMessage = LoadLangText(key_text);
    ShowSysMessage(m_strMessage, 1);
    m_bMediaShare = kind ? 2 : 0;
    m_wMediaSharerID = kind ? sharer : 0;
    // An ended media file leaves the main area as the sharer's own stop
    // leaves hers: on the documents, not on an empty picture.
    if (kind == 0 && m_LayoutState.bMainArea == AREA_MEDIA)
        ShowDocumentArea();
}

void GMnFrm::RecvGrantControl(WORD wSrc, const BYTE* pData, WORD wLen)
{
    ST_RC_GRANT r;
    if (!Read(wSrc, pData, wLen, r))
        return;
    // Control of a screen is given only by its owner.
    if (m_bScreenBroadcast != 2 || m_wScreenSenderID != wSrc)
        return Dropped(RECORD_GRANT_CONTROL, wSrc, wLen, "not the screen viewed");
    if (m_pAppShare)
        m_pAppShare->EnableControl(r.bGrant);
}

BOOL GMnFrm::ReadSenderName(WORD wSrc)
{
    memset(m_szUserName, 0, sizeof m_szUserName);
    if (!CConfSession::m_pUserList)
        return FALSE;
    return CConfSession::m_pUserList->GetUserName(WORD(wSrc - wSrc % 4), m_szUserName, sizeof m_szUserName) > 0;
}

void GMnFrm::RecvRequestControl(WORD wSrc, const BYTE* pData, WORD wLen)
{
    ST_RC_REQUEST r;
    if (!Read(wSrc, pData, wLen, r) || !m_pRemoteControl)
        return;
    if (!ReadSenderName(wSrc))
        return Dropped(RECORD_REQUEST_CONTROL, wSrc, wLen, "sender not in the room");
    m_pRemoteControl->OnControlRequest(wSrc, m_szUserName, r.bRequest);
}

void GMnFrm::RecvControlReply(WORD wSrc, const BYTE* pData, WORD wLen)
{
    ST_RC_REPLY r;
    if (!Read(wSrc, pData, wLen, r))
        return;
    const BYTE answer = r.bAnswer;
    if (answer > 2)
        return;
    // Acceptance and end come only from the peer the dialog asked.
    if (answer != 0 && m_pRemoteControl && m_pRemoteControl->GetPeerID() != wSrc)
        return Dropped(RECORD_CONTROL_REPLY, wSrc, wLen, "not the remote-control peer");
    if (answer != 0 && !m_pRemoteControl)
        return;
    const BOOL named = ReadSenderName(wSrc);
    // A refusal from the user asked ends the wait.
    if (answer == 0 && m_pRemoteControl && m_pRemoteControl->GetPeerID() == wSrc)
        m_pRemoteControl->SetRequested(0);
    if (answer == 1)
        m_pRemoteControl->OnControlReply(1, wSrc, r.dwKey);
    else if (answer == 2)
        m_pRemoteControl->StopRemoteControl();
    if (!named)
        return;
    static const char* const keys[] = {"CTRLS_REFUSEREMOTEC", "CTRLS_ACCEPTREMOTEC", "CTRLS_STOPREMOTEC"};
    CString text = LoadLangText(keys[answer]);
    // The name goes into the text only where the text has room for it.
    if (FormatTakes(text, "s"))
        m_strMessage.Format(text, m_szUserName);
    else
        m_strMessage = text + " " + m_szUserName;
    ShowSysMessage(m_strMessage, 1);
    m_noticePopup.ShowNotice(m_strMessage);
}

void GMnFrm::RecvFileOffer(WORD wSrc, const BYTE* pData, WORD wLen)
{
    ST_FILE_TRANS_NOTIFY r;
    if (!Read(wSrc, pData, wLen, r) || !m_pFileTransfer)
        return;
    // At most 36 characters, always terminated.
    const char* id = r.szTransID;
    r.szTransID[36] = '\0';
    switch (r.bKind) {
    case 0:
        // The fixed head, then a name of the length it gives.
        if (wLen < sizeof r || sizeof r + r.bNameLength > wLen)
            return Dropped(RECORD_FILE_OFFER, wSrc, wLen, "offer shorter than its name");
        ShowCentred(m_pFileTransfer->GetWnd());
        m_pFileTransfer->OnFileOffer(pData, wLen, wSrc);
        break;
    case 1:
        m_pFileTransfer->OnOfferCancelled(id, wSrc);
        break;
    case 2:
        m_pFileTransfer->OnUploadStarted(id, wSrc);
        break;
    default:
        break;
    }
}

void GMnFrm::RecvFileAnswer(WORD wSrc, const BYTE* pData, WORD wLen)
{
    ST_FILE_TRANS_ANSWER r;
    if (!Read(wSrc, pData, wLen, r) || !m_pFileTransfer || r.bAnswer > 2)
        return;
    // At most 36 characters, always terminated.
    const char* id = r.szTransID;
    r.szTransID[36] = '\0';
    ShowCentred(m_pFileTransfer->GetWnd());
    if (r.bAnswer == 0)
        m_pFileTransfer->OnOfferRefused(id, wSrc);
    else if (r.bAnswer == 1)
        m_pFileTransfer->OnOfferAccepted(id, wSrc);
    else
        m_pFileTransfer->OnRecvStopped(id, wSrc);
}

void GMnFrm::RecvRoomTransfer(WORD wSrc, const BYTE* pData, WORD wLen)
{
    ST_TRANSFER_CONF r;
    if (!Read(wSrc, pData, wLen, r))
        return;
    // Moving a client to another room is the chair's.
    bool chair = false;
    if (CConfSession::m_pUserList) {
        CConfSession::m_pUserList->Lock();
        const ST_USER_INFO* u = CConfSession::m_pUserList->FindUser(WORD(wSrc & ~3));
        chair = u && u->bUserType == 0;
        CConfSession::m_pUserList->Unlock();
    }
    if (!chair)
        return Dropped(RECORD_ROOM_TRANSFER, wSrc, wLen, "not from the chair");
    LaunchRoomTransfer(wSrc, reinterpret_cast<const BYTE*>(&r), sizeof r);
    // The copy carries a password.
    memset(&r, 0, sizeof r);
}
