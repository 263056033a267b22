// What the local user switches on and off through the main window object:
// the own screen broadcast, the conference recording and a shared media
// file; each tells the room through a relayed record and, for the two
// shares, through the conference private data, so that a participant who
// arrives later finds a running share. Also the banner the private data
// carries.
#include "ConfPrivateData.h"
#include "MnFrm.h"
#include "RelayRecords.h"

#include "../../../tape/RecFormat.h"
#include "DebugLog.h"
#include "MainFrame.h"
#include "avengine.h"
#include "deskshare.h"
#include "platform_internal.h"

#include <algorithm>
#include <cstring>

namespace {

void PutPrivate(IConfManager* manager, WORD wOffset, WORD wUserID, DWORD dwKey, const BYTE* pFlag)
{
    if (!manager)
        return;
    BYTE buf[7] = {};
    memcpy(buf, &wUserID, 2);
    memcpy(buf + 2, &dwKey, 4);
    if (pFlag)
        buf[6] = *pFlag;
    manager->SetConfPrivateData(wOffset, pFlag ? 7 : 6, buf, 0);
}

}  // namespace

// ---- screen broadcast -------------------------------------------------------------------------

int GMnFrm::StartScreenBroadcast()
{
    if (!m_pAppShare || !m_pConfInfo)
        return 0;
    SetLastError(0);
    if (!m_pAppShare->StartSend()) {
        // This session's screen cannot be captured (Wayland without the
        // screen-cast portal), or the user said no in the desktop's dialog:
        // the user is told why.
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_SUPPORTED || error == ERROR_CANCELLED) {
            if (error == ERROR_CANCELLED)
                m_strMessage = LoadLangText("CTRLS_SCREENCAPTUREDECLINED");
            else
                m_strMessage = LoadLangText("CTRLS_NOSCREENCAPTURE");
            ShowSysMessage(m_strMessage, 1);
            m_noticePopup.ShowNotice(m_strMessage);
        }
        return 0;
    }
    const WORD own = m_pConfInfo->wUserID;
    const DWORD key = m_pConfInfo->GwScrnPwd;
    SendScreenBroadcast(1, own, key);
    m_bScreenBroadcast = 1;
    PutPrivate(m_pConfManager, privdata::kScreenUser, own, key, nullptr);
    m_strMessage = LoadLangText("CTRLS_STARTSENDSCREENBROSER");
    ShowSysMessage(m_strMessage, 1);
    m_noticePopup.ShowNotice(m_strMessage);
    return 1;
}

// ---- recording ---------------------------------------------------------------------------------

int GMnFrm::MakeRecordPath(char* szPath)
{
    if (!szPath)
        return 0;
    szPath[0] = 0;
    if (!m_pConfInfo)
        return 0;
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    char file[MAX_PATH] = {};
    if (!MakeRecordFileName(m_pConfInfo->szConfName, now, file, sizeof file)) {
        WriteLog("GMnFrm::MakeRecordPath the conference name is no file name: not recorded\n");
        return 0;
    }
    CString folder = g_strRecordPath;
    DWORD attr = ::GetFileAttributes(folder);
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY)) {
        ::CreateDirectory(folder, nullptr);
        attr = ::GetFileAttributes(folder);
        if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY)) {
            RunMainPrompt(LoadLangText("CTRLS_Zel"), LoadLangText("CTRLS_MES47"), 0, 0, GetParent());
            return 0;
        }
    }
    if (!ComposeRecordPath(folder, file, szPath, MAX_PATH)) {
        WriteLog("GMnFrm::MakeRecordPath the path would be %d characters or more: not recorded\n",
                 int(kMaxRecordPath + 1));
        return 0;
    }
    return 1;
}

int GMnFrm::StartRecordConf()
{
    char path[MAX_PATH] = {};
    if (!MakeRecordPath(path) || !m_pConfInfo)
        return 0;
    m_pConfRecorder = PanelFactory().CreateConfRecorder();
    if (!m_pConfRecorder || !m_pConfRecorder->Open(path)) {
        delete m_pConfRecorder;
        m_pConfRecorder = nullptr;
        return 0;
    }
    REC_FILE_INFO info = {};
    info.dwWord0 = 1;
    info.ConfID = m_pConfInfo->dwConfeID;
    memcpy(info.ConfName, m_pConfInfo->szConfName, sizeof info.ConfName);
    m_pConfRecorder->SetFileInfo(&info, sizeof info);
    static const struct {
        int id;
        const char* text;
    } streams[] = {{2, "音频流"}, {3, "视频流"}, {5, "数据流"}, {6, "命令流"}, {7, "媒体流"}};
    // Descriptions are stored in the installation's code page.
    for (const auto& s : streams)
        m_pConfRecorder->AddStreamType(s.id, velmora::AcpLiteral(s.text));
    IMediaRecordSink* sink = m_pConfRecorder->GetRecordSink();
    // Controls 1 to 3 exist only for cameras the media start found.
    for (IMediaControl* c : m_pMediaCtrl)
        if (c)
            c->SetRecorder(TRUE, sink);
    // Without a screen recorder the recording goes without the screen stream.
    m_bScreenRecording = FALSE;
    if (m_pConfRecorder->GetScreenDataSink() && (m_pScreenRecorder = PanelFactory().CreateScreenRecorder()))
        UpdateScreenRecorder();
    if (m_pMediaShare)
        m_pMediaShare->SetDataSink(TRUE, m_pConfRecorder->GetStreamDataSink());
    m_LayoutState.wScreenHeight = WORD(::GetSystemMetrics(SM_CYSCREEN));
    if (m_pChat && m_pChat->GetWnd()->m_hWnd) {
        CRect rc;
        m_pChat->GetWnd()->GetWindowRect(&rc);
        ScreenToClient(&rc);
        m_LayoutState.wChatTop = WORD(std::max(0L, (long)rc.top));
    }
    CRect client;
    GetClientRect(&client);
    m_LayoutState.wVideoWidth = WORD(std::max(0, client.Width() - m_wLeftWidth));
    m_LayoutState.wVideoHeight = WORD(std::max(0, client.Height() - m_wPanelHeight - m_wStatusHeight));
    m_pConfRecorder->WriteCommand(1, &m_LayoutState, sizeof m_LayoutState);
    m_noticePopup.ShowNotice(LoadLangText("CTRLS_TOOLTIP_RECORD"));
    if (m_pControlPanel)
        m_pControlPanel->SetRecordState(TRUE);
    return 1;
}

// ---- media sharing -----------------------------------------------------------------------------

int GMnFrm::StartMediaShare()
{
    if (!m_pMediaShare || !m_pConfInfo || !m_pMediaShare->StartShare())
        return 0;
    const WORD own = m_pConfInfo->wUserID;
    const DWORD key = m_pConfInfo->GwMdaPwd;
    SendMediaShare(1, own, key);
    m_bMediaShare = 1;
    const BYTE on = 1;
    PutPrivate(m_pConfManager, privdata::kShareUser, own, key, &on);
    m_strMessage = LoadLangText("CTRLS_STARTMEDIA");
    ShowSysMessage(m_strMessage, 1);
    m_noticePopup.ShowNotice(m_strMessage);
    WriteLog("%s\n", (LPCSTR)m_strMessage);
    return 1;
}

void GMnFrm::StopMediaShare()
{
    if (!m_pMediaShare || m_bMediaShare != 1)
        return;
    m_pMediaShare->StopShare();
    SendMediaShare(0, 0, 0);
    m_bMediaShare = 0;
    const BYTE off = 0;
    PutPrivate(m_pConfManager, privdata::kShareUser, 0, 0, &off);
    m_strMessage = LoadLangText("CTRLS_STOPMEDIA");
    ShowSysMessage(m_strMessage, 1);
    m_noticePopup.ShowNotice(m_strMessage);
    WriteLog("%s\n", (LPCSTR)m_strMessage);
}

// ---- the banner --------------------------------------------------------------------------------

void GMnFrm::OnConfPrivateData(WORD wOffset, WORD wLength, const BYTE* pData)
{
    std::string text;
    const int action = BannerFromPrivateData(wOffset, wLength, pData, &text);
    if (!action)
        return;
    auto* frame = dynamic_cast<CMainFrame*>(GetParent());
    if (!frame)
        return;
    frame->SetBannerText(action == 2 ? text.c_str() : nullptr);
}
