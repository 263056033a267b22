// The deferred start of the main window object: once the main dialog is up,
// the screen server (remote control), the media server (one control per
// camera, capture through the device page, the own preview), the
// whiteboard data server and the stream server are logged in, in that
// order. Access values never reach the log: they show as "***".
#include "MnFrm.h"

#include "DebugLog.h"
#include "MainStart.h"
#include "avengine.h"

#include <cstring>

namespace {

int (*s_videoDeviceCount)() = &OrvMedia_Video_GetDevicesCount;

unsigned long Tick()
{
    return (unsigned long)::GetTickCount();
}

// A 16-character address field of the conference information, which need
// not end in a zero.
struct Address {
    char text[17] = {};
    explicit Address(const char (&field)[16]) { memcpy(text, field, sizeof field); }
};

}  // namespace

void SetVideoDeviceCounter(int (*count)())
{
    s_videoDeviceCount = count ? count : &OrvMedia_Video_GetDevicesCount;
}

int VideoDeviceCount()
{
    return s_videoDeviceCount();
}

void GMnFrm::InitEx()
{
    WriteLog("OrvMinFrm::InitEx RCLogin Begin %lu \n", Tick());
    RCLogin();
    WriteLog("OrvMinFrm::InitEx RCLogin End %lu \n", Tick());
    WriteLog("OrvMinFrm::InitEx MdaInit Begin %lu \n", Tick());
    MdaInit();
    WriteLog("OrvMinFrm::InitEx MdaInit End %lu \n", Tick());
    // A box the media start showed (a device that would not open) runs a
    // message loop in which a removal from the room can release and close
    // the window: no server is logged in to after that.
    if (m_bRemoved || m_bClosing || !m_hWnd)
        return;
    WriteLog("OrvMinFrm::InitEx WBLogin Begin %lu \n", Tick());
    WBLogin();
    WriteLog("OrvMinFrm::InitEx WBLogin End %lu \n", Tick());
    WriteLog("OrvMinFrm::InitEx StreamLogin Begin %lu \n", Tick());
    StreamLogin();
    WriteLog("OrvMinFrm::InitEx StreamLogin End %lu \n", Tick());
}

void GMnFrm::RCLogin()
{
    if (!m_pConfInfo)
        return;
    const CONFERENCE_INFO& ci = *m_pConfInfo;
    Address server(ci.OrvSrnSrvIP);
    WriteLog("GMnFrm::RCLogin %s:%u user %u key ***\n", server.text, ci.OrvSrnSrvPT, ci.wUserID);
    if (m_pAppShare)
        m_pAppShare->Login(server.text, ci.OrvSrnSrvPT, ci.wUserID, ci.GwScrnPwd,
                           static_cast<IRemoteControlSink*>(this));
    if (m_pRemoteControl)
        m_pRemoteControl->SetServer(server.text, ci.OrvSrnSrvPT, ci.wUserID, ci.GwScrnPwd);
}

int GMnFrm::MdaInit()
{
    WriteLog("GMainFram::MdaInit 1\n");
    // A control left for later and not made yet (the room came first).
    MakeMainMediaControl();
    const int devices = VideoDeviceCount();
    for (int i = 1; i < devices && i < 4; i++) {
        if (m_pMediaCtrl[i])
            continue;
        if ((m_pMediaCtrl[i] = CreateMediaControl(1)))
            m_pMediaCtrl[i]->SetNotify(static_cast<IMediaControlNotify*>(this));
    }
    if (!m_pMainMediaCtrl) {
        m_strMessage = LoadLangText("CTRLS_MULTIERROR");
        ShowSysMessage(m_strMessage, 1);
        return 0;
    }
    if (m_pDevicePage)
        m_pDevicePage->SetMediaControls(m_pMediaCtrl);
    m_pAudioStream = m_pMainMediaCtrl->GetAudioStream();
    m_pVideoLocal = m_pMainMediaCtrl->GetVideoLocal();
    PanelFactory().GetWmvRecorders()->InitRecorderList(m_pAudioStream);

    BOOL audioOk = FALSE, videoOk = FALSE;
    if (m_pDevicePage)
        m_pDevicePage->GStartAVCapture(&audioOk, &videoOk);
    if (audioOk)
        m_strMessage = LoadLangText("CTRLS_AUDIOOK");
    else
        ShowPromptBox(LoadLangText("CTRLS_ERROR"), LoadLangText("CTRLS_AUDIOINERROR"), 5);
    if (videoOk) {
        m_strMessage = LoadLangText("CTRLS_VIDEOOK");
    } else if (devices > 0) {
        ShowPromptBox(LoadLangText("CTRLS_ERROR"), LoadLangText("CTRLS_VIDEOERROR"), 5);
    } else {
        m_strMessage = LoadLangText("CTRLS_NOVIDEO");
        ShowSysMessage(m_strMessage, 1);
    }

    WriteLog("GMainFram::MdaInit 11\n");
    if (!m_pConfInfo)
        return 1;
    const CONFERENCE_INFO& ci = *m_pConfInfo;
    Address server(ci.OrvAVSrIP);
    const WORD own = ci.wUserID;
    for (int i = 0; i < 4; i++) {
        // Control 0 always; the others while below the camera count.
        if (i > 0 && i >= devices)
            break;
        IMediaControl* control = m_pMediaCtrl[i];
        if (!control)
            continue;
        WriteLog("GMainFram::MdaInit login %d: %s:%u id %u key *** tcp %d\n", i, server.text, ci.OrvAVSrvPort,
                 unsigned(own + i), g_bModeTCP);
        control->LoginMediaServer(WORD(own + i), server.text, ci.OrvAVSrvPort, ci.GwAVPwd);
        control->SetForceTcp(g_bModeTCP);
    }
    MediaVdoRecv(own, ci.GwAVPwd);
    if (m_pAudioPanel)
        m_pAudioPanel->SetMediaControl(m_pAudioStream);
    WriteLog("GMainFram::MdaInit 12\n");
    return 1;
}

int GMnFrm::WBLogin()
{
    if (!m_pWhiteBoard || !m_pConfInfo)
        return 0;
    const CONFERENCE_INFO& ci = *m_pConfInfo;
    Address host(ci.OrvDATASrvIP);
    WriteLog("GMnFrm::WBLogin %s:%u meeting %u user %u key ***\n", host.text, ci.GDATASrvPort,
             (unsigned)ci.dwConfeID, (unsigned)ci.dwUserNumber);
    return m_pWhiteBoard->Login(host.text, ci.GDATASrvPort, ci.dwConfeID, ci.dwUserNumber, ci.GwDTPwd);
}

void GMnFrm::StreamLogin()
{
    if (!m_pMediaShare || !m_pConfInfo)
        return;
    const CONFERENCE_INFO& ci = *m_pConfInfo;
    Address server(ci.OrvMdaSrvIP);
    WriteLog("GMnFrm::StreamLogin %s:%u user %u key ***\n", server.text, ci.GwMdaSrvPort, ci.wUserID);
    m_pMediaShare->Login(server.text, ci.GwMdaSrvPort, ci.wUserID, ci.GwMdaPwd,
                         static_cast<IXEStreamStatusSink*>(this));
}
