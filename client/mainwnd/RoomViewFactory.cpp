#include "RoomViewFactory.h"

#include "ControlPanel.h"
#include "DlgAudio.h"
#include "DlgAppShare.h"
#include "DlgChat.h"
#include "DlgDevice.h"
#include "DlgFileTransfer.h"
#include "DlgMediaShare.h"
#include "DlgRemoteControl.h"
#include "DlgSettings.h"
#include "DlgStatusBar.h"
#include "DlgUserList.h"
#include "DlgWhiteBoard.h"
#include "DlgDocPanel.h"
#include "DocShareTree.h"
#include "WebShare.h"
#include "DualScreen.h"
#include "LayoutPanel.h"
#include "MnFrm.h"
#include "SharingHost.h"
#include "VideoWnd.h"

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
    BOOL CheckRight(ConfRight right) override { return g_pMainFrm ? g_pMainFrm->CConfSession::CheckRight(right) : FALSE; }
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

}  // namespace

IChatPanel* CRoomViewFactory::CreateChat(IConfControl* pConf, CWnd* pMainDlg)
{
    return MakeView(new CDlgChat(pConf, pMainDlg), pMainDlg);
}

IStatusBar* CRoomViewFactory::CreateStatusBar(CWnd* pMainDlg)
{
    return MakeView(new CDlgStatusBar(pMainDlg), pMainDlg);
}

IUserListPanel* CRoomViewFactory::CreateUserList(CWnd* pMainDlg)
{
    return MakeView(new CDlgUserList(pMainDlg), pMainDlg);
}

IVideoWindow* CRoomViewFactory::CreateVideoWindow(CWnd* pMainDlg)
{
    return MakeView(new XDlgBase(pMainDlg), pMainDlg);
}

ILayoutPanel* CRoomViewFactory::CreateLayoutPanel()
{
    return MakeView(new CDlgLayoutPanel(nullptr), nullptr);
}

IDualScreen* CRoomViewFactory::CreateDualScreen()
{
    return MakeView(new CDlgDualScreen(nullptr), nullptr);
}

void InstallRoomViews()
{
    static CRoomViewFactory factory;
    SetPanelFactory(&factory);
}

IControlPanel* CRoomViewFactory::CreateControlPanel(CWnd* pMainDlg)
{
    return MakeView(new CDlgControlPanel(pMainDlg), pMainDlg);
}

IAudioPanel* CRoomViewFactory::CreateAudioPanel(CWnd* pMainDlg)
{
    return MakeView(new CDlgAudio(pMainDlg), pMainDlg);
}

IAVSetting* CRoomViewFactory::CreateAVSetting(CWnd* pParent)
{
    return MakeView(new CDlgAVSetting(pParent), pParent);
}

ISysSetting* CRoomViewFactory::CreateSysSetting(CWnd* pParent)
{
    return MakeView(new CDlgSysSetting(pParent), pParent);
}

IDevicePage* CRoomViewFactory::CreateDevicePage(CWnd* pTabCtrl)
{
    return MakeView(new CDlgDevice(pTabCtrl), pTabCtrl);
}

IFileTransfer* CRoomViewFactory::CreateFileTransfer(CWnd* pParent)
{
    // Created hidden; 32873 and the incoming records show it.
    return MakeView(new CDlgFileTransfer(&s_sharingHost, pParent), pParent);
}

IMediaShare* CRoomViewFactory::CreateMediaShare(CWnd* pMainDlg)
{
    return MakeView(new CDlgMediaShare(&s_sharingHost, pMainDlg), pMainDlg);
}

IAppShare* CRoomViewFactory::CreateAppShare(CWnd* pMainDlg)
{
    return MakeView(new CDlgAppShare(pMainDlg), pMainDlg);
}

IRemoteControlDlg* CRoomViewFactory::CreateRemoteControl(CWnd* pDesktop)
{
    return MakeView(new CDlgRemoteControl(&s_remoteHost, pDesktop), pDesktop);
}

IWhiteBoardHost* CRoomViewFactory::CreateWhiteBoard(CWnd* pMainDlg)
{
    return MakeView(new CDlgWhiteBoard(pMainDlg), pMainDlg);
}

IDocPanel* CRoomViewFactory::CreateDocPanel(DWORD, CWnd* pMainDlg)
{
    return MakeView(new CDlgDocPanel(&s_docTreeHost, pMainDlg), pMainDlg);
}

IWebShare* CRoomViewFactory::CreateWebShare(IConfControl* pConf, CWnd* pMainDlg)
{
    return MakeView(new CDlgWebShare(pConf, &s_webShareHost, pMainDlg), pMainDlg);
}
