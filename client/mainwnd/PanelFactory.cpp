#include "PanelFactory.h"

#include "ConfRecorder.h"
#include "ControlPanel.h"
#include "DlgAppShare.h"
#include "DlgAudio.h"
#include "DlgChat.h"
#include "DlgDevice.h"
#include "DlgDocPanel.h"
#include "DlgFileTransfer.h"
#include "DlgMediaShare.h"
#include "DlgRemoteControl.h"
#include "DlgRoomConfig.h"
#include "DlgSettings.h"
#include "DlgStatusBar.h"
#include "DlgUserList.h"
#include "DlgWhiteBoard.h"
#include "DocShareTree.h"
#include "DualScreen.h"
#include "LayoutPanel.h"
#include "MnFrm.h"
#include "SharingHost.h"
#include "VideoWnd.h"
#include "WebShare.h"
#include "WmvRecorder.h"
#include "deskshare.h"

namespace {

// A room view creates its window from its own template; deleted when that fails.
template <class T> T* MakeView(T* panel, CWnd* parent)
{
    if (panel->CreatePanel(parent))
        return panel;
    delete panel;
    return nullptr;
}

// The sharing windows' view of the main window object.
class CMainSharingHost : public ISharingHost {
public:
    IConfUserList* GetUserList() override { return g_pMainFrm ? g_pMainFrm->CConfSession::m_pUserList : nullptr; }
    CONFERENCE_INFO* GetConfInfo() override { return g_pMainFrm ? g_pMainFrm->CConfSession::m_pConfInfo : nullptr; }
    WORD GetMyUserID() override { return g_pMainFrm ? g_pMainFrm->CConfSession::GetMyUserID() : 0; }
    BOOL CheckRight(ConfRight right) override
    {
        return g_pMainFrm ? g_pMainFrm->CConfSession::CheckRight(right) : FALSE;
    }
    void SendFileOffer(WORD wDest, const char* szID, const char* szName, DWORD dwSize, BYTE bKind) override
    {
        if (g_pMainFrm)
            g_pMainFrm->SendFileOffer(wDest, szID, szName, dwSize, bKind);
    }
    void SendFileReply(WORD wDest, const char* szID, BYTE bAnswer) override
    {
        if (g_pMainFrm)
            g_pMainFrm->SendFileReply(wDest, szID, bAnswer);
    }
};

CMainSharingHost s_sharingHost;

// The remote-assistance dialog's view of the main window object.
class CMainRemoteHost : public IRemoteControlHost {
public:
    void SendRequestControl(WORD wUserID, BYTE bFlag) override
    {
        if (g_pMainFrm)
            g_pMainFrm->SendRequestControl(wUserID, bFlag);
    }
    void SendControlReply(WORD wUserID, BYTE bAnswer) override
    {
        if (g_pMainFrm)
            g_pMainFrm->SendControlReply(wUserID, bAnswer);
    }
    void ShowSysMessage(const char* szKey) override
    {
        if (g_pMainFrm)
            g_pMainFrm->ShowSysMessage(LoadLangText(szKey), 1);
    }
    CWnd* GetMainWnd() override { return AfxGetMainWnd(); }
};

CMainRemoteHost s_remoteHost;
// The document tree's view of the main window.
class CMainDocTreeHost : public IDocTreeHost {
public:
    HWND MainWnd() override { return g_pMainFrm ? g_pMainFrm->m_hWnd : nullptr; }
    BOOL WebAreaShown() override { return g_pMainFrm && g_pMainFrm->m_LayoutState.bDocPanel == 2; }
    void ControlPanelCommand(UINT id) override
    {
        if (g_pMainFrm && g_pMainFrm->m_pControlPanel && g_pMainFrm->m_pControlPanel->GetWnd()->m_hWnd)
            g_pMainFrm->m_pControlPanel->GetWnd()->SendMessage(WM_COMMAND, id, 0);
    }
    void OpenWebUrl(const char* url) override
    {
        if (g_pMainFrm && g_pMainFrm->m_pWebShare)
            g_pMainFrm->m_pWebShare->OpenUrl(url);
    }
};

CMainDocTreeHost s_docTreeHost;

class CMainWebShareHost : public IWebShareHost {
public:
    BOOL IsPresenter() override { return g_pMainFrm && g_pMainFrm->IsPresenter(); }
    void ShowSystemLine(const char* szText) override
    {
        if (g_pMainFrm)
            g_pMainFrm->ShowSysMessage(szText, 1);
    }
};

CMainWebShareHost s_webShareHost;

// The per-window WMV recorders' shared audio feed.
class CWmvRecorders : public IWmvRecorders {
public:
    void InitRecorderList(IAudioStream* pAudio) override { CWmvRecorder::InitRecorderList(pAudio); }
    void FreeRecorderList() override { CWmvRecorder::FreeRecorderList(); }
};

CPanelFactory s_programs;
CPanelFactory* s_factory = &s_programs;

}  // namespace

CPanelFactory& PanelFactory()
{
    return *s_factory;
}

void SetPanelFactory(CPanelFactory* pFactory)
{
    s_factory = pFactory ? pFactory : &s_programs;
}

IChatPanel* CPanelFactory::CreateChat(IConfControl* pConf, CWnd* pMainDlg)
{
    return MakeView(new CDlgChat(pConf, pMainDlg), pMainDlg);
}

IStatusBar* CPanelFactory::CreateStatusBar(CWnd* pMainDlg)
{
    return MakeView(new CDlgStatusBar(pMainDlg), pMainDlg);
}

IUserListPanel* CPanelFactory::CreateUserList(CWnd* pMainDlg)
{
    return MakeView(new CDlgUserList(pMainDlg), pMainDlg);
}

IVideoWindow* CPanelFactory::CreateVideoWindow(CWnd* pMainDlg)
{
    return MakeView(new XDlgBase(pMainDlg), pMainDlg);
}

ILayoutPanel* CPanelFactory::CreateLayoutPanel()
{
    return MakeView(new CDlgLayoutPanel(nullptr), nullptr);
}

IDualScreen* CPanelFactory::CreateDualScreen()
{
    return MakeView(new CDlgDualScreen(nullptr), nullptr);
}

IControlPanel* CPanelFactory::CreateControlPanel(CWnd* pMainDlg)
{
    return MakeView(new CDlgControlPanel(pMainDlg), pMainDlg);
}

IAudioPanel* CPanelFactory::CreateAudioPanel(CWnd* pMainDlg)
{
    return MakeView(new CDlgAudio(pMainDlg), pMainDlg);
}

IAVSetting* CPanelFactory::CreateAVSetting(CWnd* pParent)
{
    return MakeView(new CDlgAVSetting(pParent), pParent);
}

ISysSetting* CPanelFactory::CreateSysSetting(CWnd* pParent)
{
    return MakeView(new CDlgSysSetting(pParent), pParent);
}

IDevicePage* CPanelFactory::CreateDevicePage(CWnd* pTabCtrl)
{
    return MakeView(new CDlgDevice(pTabCtrl), pTabCtrl);
}

IFileTransfer* CPanelFactory::CreateFileTransfer(CWnd* pParent)
{
    // Created hidden; 32873 and the incoming records show it.
    return MakeView(new CDlgFileTransfer(&s_sharingHost, pParent), pParent);
}

IMediaShare* CPanelFactory::CreateMediaShare(CWnd* pMainDlg)
{
    return MakeView(new CDlgMediaShare(&s_sharingHost, pMainDlg), pMainDlg);
}

IAppShare* CPanelFactory::CreateAppShare(CWnd* pMainDlg)
{
    return MakeView(new CDlgAppShare(pMainDlg), pMainDlg);
}

IRemoteControlDlg* CPanelFactory::CreateRemoteControl(CWnd* pDesktop)
{
    return MakeView(new CDlgRemoteControl(&s_remoteHost, pDesktop), pDesktop);
}

IWhiteBoardHost* CPanelFactory::CreateWhiteBoard(CWnd* pMainDlg)
{
    return MakeView(new CDlgWhiteBoard(pMainDlg), pMainDlg);
}

IDocPanel* CPanelFactory::CreateDocPanel(DWORD, CWnd* pMainDlg)
{
    return MakeView(new CDlgDocPanel(&s_docTreeHost, pMainDlg), pMainDlg);
}

IWebShare* CPanelFactory::CreateWebShare(IConfControl* pConf, CWnd* pMainDlg)
{
    return MakeView(new CDlgWebShare(pConf, &s_webShareHost, pMainDlg), pMainDlg);
}

IRoomConfig* CPanelFactory::CreateRoomConfig(CWnd* pParent)
{
    // Created hidden; 32922 shows it.
    auto* dlg = new CDlgRoomConfig(pParent);
    if (dlg->Create(IDD_ROOM_CONFIG, pParent))
        return dlg;
    delete dlg;
    return nullptr;
}

IConfRecorder* CPanelFactory::CreateConfRecorder()
{
    // The main window hears of the size limit.
    return new CConfRecorder(g_pMainFrm ? g_pMainFrm->m_hWnd : nullptr);
}

IScreenRecorder* CPanelFactory::CreateScreenRecorder()
{
    return Zel_CreateScreenRecorder();
}

void CPanelFactory::DestroyScreenRecorder(IScreenRecorder* pRecorder)
{
    if (pRecorder)
        Zel_DestroyScreenRecorder(pRecorder);
}

IWmvRecorders* CPanelFactory::GetWmvRecorders()
{
    static CWmvRecorders recorders;
    return &recorders;
}
