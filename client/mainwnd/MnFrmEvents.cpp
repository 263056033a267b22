// The main window follows the room: the conference client's room and
// participant events (called from inside its Poll, on the user-interface
// thread) become participant-panel entries, video receives, control-panel
// states, system lines and notices. The own removal is only recorded here;
// the poll tick releases the conference once Poll has returned.
#include "MnFrm.h"

#include "DebugLog.h"
#include "avengine.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// The lines of a participant or of the room into `text`: "A name(id) B[:C]".
void Compose(CString& text, const char* a, const char* name, WORD id, const char* b, const char* c)
{
    char number[8];
    const int digits = snprintf(number, sizeof number, "%u", unsigned(id));
    const size_t la = strlen(a), ln = strlen(name), lb = strlen(b), lc = c ? strlen(c) : 0;
    text.Preallocate(int(la + ln + size_t(digits) + lb + lc + 5));
    text = a;
    text += ' ';
    text += name;
    text += '(';
    text += number;
    text += ") ";
    text += b;
    if (c) {
        text += ':';
        text += c;
    }
}

// The language texts of these lines, read once per language file: every
// join, leave and change of floor or role shows two of them.
const CString& UserLineText(const char* key)
{
    static CString* file = new CString;
    static auto* texts = new std::unordered_map<std::string, CString>;
    if (texts->empty() || *file != g_strLangFile) {
        texts->clear();
        *file = g_strLangFile;
    }
    auto it = texts->find(key);
    if (it == texts->end())
        it = texts->emplace(key, LoadLangText(key)).first;
    return it->second;
}

}  // namespace

// ---- texts -------------------------------------------------------------------------------------

void GMnFrm::ShowUserText(const char* szKeyA, const char* szKeyB, WORD wMediaID, const char* szKeyC)
{
    if (!CConfSession::m_pUserList)
        return;
    memset(m_szUserName, 0, sizeof m_szUserName);
    if (CConfSession::m_pUserList->GetUserName(WORD(wMediaID & ~3), m_szUserName, sizeof m_szUserName) <= 0)
        return;
    // Texts are joined, never used as a format: a '%' in a translation or a
    // name stays a character.
    Compose(m_strMessage, UserLineText(szKeyA), m_szUserName, wMediaID, UserLineText(szKeyB),
            szKeyC ? (LPCSTR)UserLineText(szKeyC) : nullptr);
    ShowSysMessage(m_strMessage, 1);
}

void GMnFrm::ShowSysNotice(const char* szKey)
{
    m_strMessage = LoadLangText(szKey);
    ShowSysMessage(m_strMessage, 1);
    m_noticePopup.ShowNotice(m_strMessage);
}

// ---- rights ------------------------------------------------------------------------------------

void GMnFrm::ApplyRights()
{
    if (m_pChat)
        m_pChat->EnableRecipient(CConfSession::CheckRight(RIGHT_PRIVATE_CHAT) ? 1 : 0);
    if (m_pControlPanel)
        m_pControlPanel->EnableRecordButton(CConfSession::CheckRight(RIGHT_RECORD) ? 1 : 0);
    if (m_pFileTransfer)
        m_pFileTransfer->EnableSendButton(CConfSession::CheckRight(RIGHT_SEND_FILE) ? 1 : 0);
}

// ---- room events -------------------------------------------------------------------------------

void GMnFrm::OnLockConf(BYTE bLock)
{
    m_strMessage = LoadLangText(bLock ? "CTRLS_LOCKCONFER" : "CTRLS_UNLOCKCONFER");
    ShowSysMessage(m_strMessage, 1);
}

void GMnFrm::OnKicked(WORD wLeftTime, const char* szReason)
{
    // Inside the conference client's Poll: releasing here would destroy
    // the client under its own feet. The tick does it after Poll returns.
    WriteLog("GMnFrm::OnKicked %u: released after the poll\n", wLeftTime);
    m_wKickLeftTime = wLeftTime;
    m_strKickReason = (szReason && strnlen(szReason, 256) < 256) ? szReason : "";
    m_bRemovalPending = TRUE;
}

void GMnFrm::FinishRemoval()
{
    m_bRemovalPending = FALSE;
    Release();
    m_bRemoved = 1;
    CString text = LoadLangText("CTRLS_MES17");
    if (FormatTakes(text, "sd"))
        m_strMessage.Format(text, (LPCSTR)m_strKickReason, int(m_wKickLeftTime));
    else
        m_strMessage = m_strKickReason.IsEmpty() ? text : text + " " + m_strKickReason;
    WriteLog("%s\n", (LPCSTR)m_strMessage);
    CWnd* frame = GetParent();
    RunMainPrompt(LoadLangText("CTRLS_Zel"), m_strMessage, 0, 0, frame);
    m_bClosing = 1;
    if (frame && frame->m_hWnd)
        frame->PostMessage(WM_CLOSE, 0, 0);
}

void GMnFrm::OnRecvVideoResult(WORD wMediaID, WORD wResult, DWORD dwValue)
{
    WriteLog("GMnFrm::OnRecvVideoResult %u %u\n", wMediaID, wResult);
    if (wResult == 0 && dwValue == 0) {
        MediaVdoStop(wMediaID);
        ShowUserText("CTRLS_CANCELACCEPT", "CTRLS_VIDEOSUC", wMediaID);
        if (m_pUserListDlg)
            m_pUserListDlg->SetUserRecvVideo(wMediaID, 0);
        return;
    }
    if (wResult == 0) {
        const int ok = MediaVdoRecv(wMediaID, dwValue);
        // A start that failed says so.
        ShowUserText("CTRLS_ACCEPTVIDEO", ok ? "CTRLS_VIDEOSUC" : "CTRLS_VIDEONOOK", wMediaID);
        if (m_pUserListDlg)
            m_pUserListDlg->SetUserRecvVideo(wMediaID, ok ? 1 : 0);
        return;
    }
    const char* reason = wResult == 4108 ? "CTRLS_NOVIDEOSRC"
        : wResult == 4110                ? "CTRLS_NOVIDEODEC"
        : wResult == 4112                ? "CTRLS_NOAUTOR"
                                         : nullptr;
    ShowUserText("CTRLS_ACCEPTVIDEO", "CTRLS_VIDEONOOK", wMediaID, reason);
}

void GMnFrm::OnVideoStatus(WORD wMediaID, WORD wResult, BYTE bStatus, DWORD dwValue)
{
    WriteLog("GMnFrm::OnVideoStatus %u %u %u\n", wMediaID, wResult, bStatus);
    if (wResult != 0) {
        ShowUserText("CTRLS_BRO", "CTRLS_VIDEONOOK", wMediaID);
        return;
    }
    if (m_pUserListDlg)
        m_pUserListDlg->SetUserBroadcastVideo(wMediaID, bStatus);
    if (bStatus == 0) {
        MediaVdoStop(wMediaID);
        ShowUserText("CTRLS_STOPBRO", "CTRLS_VIDEO", wMediaID);
        if (m_pUserListDlg)
            m_pUserListDlg->SetUserRecvVideo(wMediaID, 0);
        return;
    }
    // The received-video mark follows the start's result.
    const int ok = MediaVdoRecv(wMediaID, dwValue);
    ShowUserText("CTRLS_STARTBRO", "CTRLS_VIDEO", wMediaID);
    if (m_pUserListDlg)
        m_pUserListDlg->SetUserRecvVideo(wMediaID, ok ? 1 : 0);
}

void GMnFrm::OnSpeakStatus(WORD wUserID, BYTE bStatus, BYTE bPrevious, DWORD dwValue)
{
    WriteLog("GMnFrm::OnSpeakStatus %u %u %u\n", wUserID, bStatus, bPrevious);
    if (m_pUserListDlg)
        m_pUserListDlg->SetUserSpeakStatus(wUserID, bStatus);
    const WORD own = m_pConfInfo ? m_pConfInfo->wUserID : 0;
    if (own && wUserID == own) {
        if (bStatus == 2) {
            if (m_pMainMediaCtrl)
                m_pMainMediaCtrl->SetRecordLocalAudio(TRUE);
            ShowSysNotice("CTRLS_GETSPEAK");
        } else if (bStatus == 1) {
            ShowSysNotice("CTRLS_WAITSPEAK");
        } else if (bPrevious == 2) {
            if (m_pMainMediaCtrl)
                m_pMainMediaCtrl->SetRecordLocalAudio(FALSE);
            ShowSysNotice("CTRLS_LOSESPEAK");
        } else if (bPrevious == 1) {
            ShowSysNotice("CTRLS_ABONDSPEAK");
        }
        if (m_pControlPanel && m_pControlPanel->GetWnd()->m_hWnd)
            m_pControlPanel->SetSpeakState(bStatus);
        return;
    }
    if (bStatus == 2)
        ShowUserText("CTRLS_USER", "CTRLS_GETSPEAKK", wUserID);
    else if (bStatus == 1)
        ShowUserText("CTRLS_USER", "CTRLS_WAITSPEAKK", wUserID);
    else if (bPrevious == 2)
        ShowUserText("CTRLS_USER", "CTRLS_LOSESPEAKK", wUserID);
    else if (bPrevious == 1)
        ShowUserText("CTRLS_USER", "CTRLS_ABONDSPEAKK", wUserID);
    if (!m_pMainMediaCtrl)
        return;
    if (bStatus == 2)
        m_pMainMediaCtrl->StartRecvAudio(wUserID, dwValue);
    else if (bStatus == 0)
        m_pMainMediaCtrl->StopRecvAudio(wUserID);
}

void GMnFrm::OnObtainChairReply()
{
    // The client is not told the answer's result: every answer is shown
    // as a refusal (a server answers only refusals).
    ShowSysNotice("CTRLS_RCHAIRERROR");
}

void GMnFrm::OnConfMode(BYTE bMode)
{
    if (bMode == 1) {
        m_strMessage = LoadLangText("CTRLS_CHAIRMODETURN");
        ShowSysMessage(m_strMessage, 1);
        if (m_pConfInfo && m_pConfInfo->bLeadingStatus == 2) {
            memset(&m_RecvLayoutState, 0, sizeof m_RecvLayoutState);
            StoreChatSplit();
        }
    } else {
        m_strMessage = LoadLangText("CTRLS_FREEMODETURN");
        ShowSysMessage(m_strMessage, 1);
    }
    if (!CConfSession::CheckRight(RIGHT_RECV_VIDEO))
        m_videoCycle.Close();
    if (m_pControlPanel && m_pControlPanel->GetWnd()->m_hWnd)
        m_pControlPanel->UpdateRights();
    if (m_pStatusBar)
        m_pStatusBar->SetConfMode(bMode);
}

namespace {

void StopWindowRecords(IVideoWindow* const (&windows)[kVideoWindowCount])
{
    for (IVideoWindow* v : windows)
        if (v)
            v->StopLocalRecord();
}

void RemoveAllCycleWindows(CVideoCycle& cycle)
{
    for (IVideoWindow* v : cycle.GetCycleWindows())
        cycle.RemoveCycleWindow(v);
}

}  // namespace

void GMnFrm::OnConfConfigInfo(WORD wOffset, WORD wLength, const BYTE*)
{
    WriteLog("GMnFrm::OnConfConfigInfo %u %u\n", wOffset, wLength);
    ApplyRights();
    if (!CConfSession::CheckRight(RIGHT_RECORD)) {
        StopRecordConf();
        StopWindowRecords(m_pVideoWnd);
    }
    if (!CConfSession::CheckRight(RIGHT_VIDEO_CYCLE))
        RemoveAllCycleWindows(m_videoCycle);
    const BYTE setting = CConfSession::GetConfSetting(SETTING_LAYOUT_SYNC);
    if (setting != m_bLastSetting1) {
        if (m_pControlPanel)
            m_pControlPanel->UpdateRights();
        m_bLastSetting1 = setting;
        SendLayoutState(1);
    }
}

void GMnFrm::OnMCUList(ST_MCU_INFO*, DWORD)
{
    RebuildNodeTree();
}

void GMnFrm::OnDisconnected()
{
    ShowSysNotice("CTRLS_DISCONNECTT");
}

// ---- participant events ------------------------------------------------------------------------

void GMnFrm::OnAddUser(ST_USER_INFO* pUser)
{
    if (!pUser)
        return;
    WriteLog("GMnFrm::OnAddUser %u\n", pUser->wUserID);
    if (m_pChat)
        m_pChat->AddUser(pUser);
    if (m_pUserListDlg)
        m_pUserListDlg->AddUser(pUser);
    m_videoCycle.PushBackUser(pUser->wUserID);
    if (m_pStatusBar && CConfSession::m_pUserList)
        m_pStatusBar->SetOnlineCount(CConfSession::m_pUserList->GetUserCount());
    ShowUserText("CTRLS_NEWUSER", "CTRLS_LOGIN", pUser->wUserID);
    // Pages shown before he came went to the others only: he gets them now.
    const WORD own = m_pConfInfo ? m_pConfInfo->wUserID : 0;
    if (IsPresenter() && pUser->wUserID != own && m_pWebShare && m_pWebShare->GetWnd()->m_hWnd)
        m_pWebShare->OnUserJoined(pUser->wUserID);
}

void GMnFrm::OnRemoveUser(WORD wUserID, BYTE bValue)
{
    WriteLog("GMnFrm::OnRemoveUser %u %u\n", wUserID, bValue);
    // A window showing any of the leaver's channels full screen closes
    // itself (its own close command); every channel stops below anyway.
    if (m_bVideoFullScreen && m_pFullScreenVideo) {
        const WORD shown = m_pFullScreenVideo->GetMediaID();
        CWnd* w = m_pFullScreenVideo->GetWnd();
        if (shown && WORD(shown & ~3) == wUserID && w && w->m_hWnd)
            w->PostMessage(WM_COMMAND, 0x18049, 0);
    }
    if (m_pChat)
        m_pChat->RemoveUser(wUserID);
    if (m_pUserListDlg)
        m_pUserListDlg->RemoveUser(wUserID);
    for (WORD ch = 0; ch < 4; ch++)
        MediaVdoStop(WORD(wUserID + ch));
    if (m_pRemoteControl)
        m_pRemoteControl->OnUserLeave(wUserID);
    m_videoCycle.RemoveUser(wUserID);
    if (m_pFileTransfer)
        m_pFileTransfer->OnUserLeave(wUserID);
    if (m_pDevicePage)
        m_pDevicePage->OnUserLeave(wUserID);
    if (m_pStatusBar && CConfSession::m_pUserList)
        m_pStatusBar->SetOnlineCount(CConfSession::m_pUserList->GetUserCount());
    m_strMessage.Format("%s(%u) %s", (LPCSTR)LoadLangText("CTRLS_USER"), unsigned(wUserID),
                        (LPCSTR)LoadLangText("CTRLS_LOGOUT"));
    ShowSysMessage(m_strMessage, 1);
}

void GMnFrm::OnUpdateDevice(ST_USER_INFO* pUser)
{
    if (!pUser)
        return;
    const WORD user = pUser->wUserID;
    WriteLog("GMnFrm::OnUpdateDevice %u\n", user);
    const BYTE cameras = pUser->device.bHasVideo;
    // The channels that lost their camera: those the panel knew with one,
    // or that are received or broadcast now.
    BYTE before = 0x0F;
    if (m_pUserListDlg)
        if (const ST_USER_ITEM* e = m_pUserListDlg->FindUser(user))
            before = BYTE(e->bHasVideo | e->bVideoRecv | e->bVideoBroadcast);
    for (int ch = 0; ch < 4; ch++) {
        const BYTE bit = BYTE(1 << ch);
        if ((cameras & bit) || !(before & bit))
            continue;
        const WORD id = WORD(user + ch);
        MediaVdoStop(id);
        DetachVideo(id);
        if (m_pUserListDlg) {
            m_pUserListDlg->SetUserBroadcastVideo(id, 0);
            m_pUserListDlg->SetUserRecvVideo(id, 0);
        }
    }
    m_videoCycle.RemoveUser(user);
    m_videoCycle.PushBackUser(user);
    if (m_pUserListDlg)
        m_pUserListDlg->UpdateUser(pUser);
}

void GMnFrm::OnLeadingStatus(WORD wUserID, BYTE bStatus, BYTE bPrevious)
{
    WriteLog("GMnFrm::OnLeadingStatus %u %u %u\n", wUserID, bStatus, bPrevious);
    const WORD own = m_pConfInfo ? m_pConfInfo->wUserID : 0;
    const BOOL local = own && wUserID == own;
    const BOOL showsShared = m_LayoutState.bMainArea == 16 || m_LayoutState.bMainArea == 8;
    if (local) {
        if (bStatus == 2) {
            ShowUserText("CTRLS_YOU", "CTRLS_GETPRE", wUserID);
            m_noticePopup.ShowNotice(LoadLangText("CTRLS_YOUGETPRE"));
            // The first own channel with a camera is shown.
            ST_USER_INFO me = {};
            bool found = false;
            if (CConfSession::m_pUserList) {
                CConfSession::m_pUserList->Lock();
                if (const ST_USER_INFO* u = CConfSession::m_pUserList->FindUser(own)) {
                    me = *u;
                    found = true;
                }
                CConfSession::m_pUserList->Unlock();
            }
            for (int n = 0; found && n < me.device.bVideoDevicesCount && n < 4; n++) {
                if (me.device.bHasVideo & (1 << n)) {
                    RecvVideo(WORD(own + n), TRUE);
                    break;
                }
            }
            SetAppShareHidden(1);
            SendLayoutState(0);
            // The pages she opened before went to nobody: the others get them now.
            if (m_pWebShare && m_pWebShare->GetWnd()->m_hWnd)
                m_pWebShare->OnBecamePresenter();
        } else if (bStatus == 1) {
            ShowUserText("CTRLS_YOU", "CTRLS_WAITPRE", wUserID);
            CString notice;
            notice.Format("%s %s", (LPCSTR)LoadLangText("CTRLS_YOU"), (LPCSTR)LoadLangText("CTRLS_WAITPRE"));
            m_noticePopup.ShowNotice(notice);
        } else if (bPrevious == 2) {
            SetAppShareHidden(0);
            if (showsShared)
                ShowDocumentArea();
            // The media share the presenter ran stops with the role, and the
            // room is told: the stop record, the private data cleared (a
            // later arrival would otherwise start receiving it), the text.
            const bool sharing = m_bMediaShare == 1;
            StopMediaShare();
            // The Media button lets go as it does when pressed to stop.
            if (sharing && m_pControlPanel)
                m_pControlPanel->UpdateMediaButton();
            ShowUserText("CTRLS_YOU", "CTRLS_LOSEPRE", wUserID);
            m_noticePopup.ShowNotice(LoadLangText("CTRLS_YOULOSEPRE"));
            memset(&m_LastSentLayoutState, 0, sizeof m_LastSentLayoutState);
        } else if (bPrevious == 1) {
            ShowUserText("CTRLS_YOU", "CTRLS_ABONDPRE", wUserID);
            m_noticePopup.ShowNotice(LoadLangText("CTRLS_YOULOSEPRE"));
        }
        if (bStatus != 2 && bStatus != 1)
            StopScreenBroadcast();
    } else {
        if (bStatus == 2) {
            SetAppShareHidden(0);
            ShowUserText("CTRLS_USER", "CTRLS_GETPRE", wUserID);
        } else if (bStatus == 1) {
            ShowUserText("CTRLS_USER", "CTRLS_WAITPRE", wUserID);
        } else if (bPrevious == 2) {
            SetAppShareHidden(0);
            // A media file shared by somebody else goes on: its receipt and
            // its main area stay.
            const BOOL mediaGoesOn = m_bMediaShare == 2 && m_wMediaSharerID && m_wMediaSharerID != wUserID;
            if (showsShared && !(mediaGoesOn && m_LayoutState.bMainArea == 8))
                ShowDocumentArea();
            // The broadcast received ends with the presenter; the own one
            // goes on, so that its Stop still stops it.
            if (m_pAppShare) {
                m_pAppShare->SetReconnect(1);
                if (m_bScreenBroadcast != 1) {
                    m_bScreenBroadcast = 0;
                    m_wScreenSenderID = 0;
                    m_bScreenViewPending = FALSE;
                }
            }
            if (m_pMediaShare && !mediaGoesOn) {
                m_pMediaShare->StopRecv();
                m_bMediaShare = 0;
                m_wMediaSharerID = 0;
            }
            ShowUserText("CTRLS_USER", "CTRLS_LOSEPRE", wUserID);
        } else if (bPrevious == 1) {
            ShowUserText("CTRLS_USER", "CTRLS_ABONDPRE", wUserID);
        }
    }
    if (m_pUserListDlg)
        m_pUserListDlg->SetUserLeadStatus(wUserID, bStatus);
    if (bStatus == 2) {
        SetEditRights(local ? 1 : 0, local ? 1 : 0);
        if (m_pWhiteBoard)
            m_pWhiteBoard->SetPointerMode(local ? 1 : 0);
        m_wPresenterID = wUserID;
    } else if (bStatus == 0 && bPrevious == 2) {
        SetEditRights(1, 0);
        if (m_pWhiteBoard)
            m_pWhiteBoard->SetPointerMode(0);
        m_wPresenterID = 0;
    }
    if (m_pControlPanel && m_pControlPanel->GetWnd()->m_hWnd)
        m_pControlPanel->SetLeadState(bStatus, local ? 1 : 0);
}

void GMnFrm::OnUserType(WORD wUserID, BYTE bType)
{
    WriteLog("GMnFrm::OnUserType %u %u\n", wUserID, bType);
    if (bType != 0) {
        ShowUserText("CTRLS_USER", "CTRLS_USERTYPETURNATTEND", wUserID);
        if (m_bNotFollowing)
            ToggleFollowing();
    } else {
        ShowUserText("CTRLS_USER", "CTRLS_USERTYPETURNCHAIR", wUserID);
    }
    const WORD own = m_pConfInfo ? m_pConfInfo->wUserID : 0;
    if (own && wUserID == own) {
        m_noticePopup.ShowNotice(LoadLangText(bType == 0 ? "CTRLS_BECHAIRMAN" : "CTRLS_LOSTCHAIR"));
        if (!CConfSession::CheckRight(RIGHT_RECORD)) {
            StopRecordConf();
            StopWindowRecords(m_pVideoWnd);
        }
        if (!CConfSession::CheckRight(RIGHT_VIDEO_CYCLE))
            RemoveAllCycleWindows(m_videoCycle);
        ApplyRights();
    }
    if (m_pUserListDlg)
        m_pUserListDlg->SetUserType(wUserID, bType);
    if (own && wUserID == own && m_pControlPanel && m_pControlPanel->GetWnd()->m_hWnd)
        m_pControlPanel->SetUserType(bType);
}
