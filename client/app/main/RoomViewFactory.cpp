#include "RoomViewFactory.h"

#include "ControlPanel.h"
#include "DlgAudio.h"
#include "DlgChat.h"
#include "DlgDevice.h"
#include "DlgSettings.h"
#include "DlgStatusBar.h"
#include "DlgUserList.h"
#include "DualScreen.h"
#include "LayoutPanel.h"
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
