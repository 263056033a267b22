#include "PanelFactory.h"

#include "ConfRecorder.h"
#include "DlgRoomConfig.h"
#include "MnFrm.h"
#include "WmvRecorder.h"
#include "deskshare.h"

namespace {
// The per-window WMV recorders' shared audio feed.
class CWmvRecorders : public IWmvRecorders {
public:
    void InitRecorderList(IAudioStream* pAudio) override { CWmvRecorder::InitRecorderList(pAudio); }
    void FreeRecorderList() override { CWmvRecorder::FreeRecorderList(); }
};
}  // namespace

#include "standins/StandIns.h"

namespace {

CPanelFactory s_standIns;
CPanelFactory* s_factory = &s_standIns;

// Creates a stand-in's window; the stand-in is deleted when that fails.
template <class T> T* Make(T* panel, CWnd* parent, BOOL popup)
{
    if (panel->CreatePanel(parent, popup))
        return panel;
    delete panel;
    return nullptr;
}

}  // namespace

CPanelFactory& PanelFactory()
{
    return *s_factory;
}

void SetPanelFactory(CPanelFactory* pFactory)
{
    s_factory = pFactory ? pFactory : &s_standIns;
}

IVideoWindow* CPanelFactory::CreateVideoWindow(CWnd* pMainDlg)
{
    return Make(new CStandInVideoWindow, pMainDlg, FALSE);
}

IDualScreen* CPanelFactory::CreateDualScreen()
{
    return Make(new CStandInDualScreen, nullptr, TRUE);
}

IAppShare* CPanelFactory::CreateAppShare(CWnd* pMainDlg)
{
    return Make(new CStandInAppShare, pMainDlg, FALSE);
}

IRemoteControlDlg* CPanelFactory::CreateRemoteControl(CWnd* pDesktop)
{
    return Make(new CStandInRemoteControl, pDesktop, TRUE);
}

IMediaShare* CPanelFactory::CreateMediaShare(CWnd* pMainDlg)
{
    return Make(new CStandInMediaShare, pMainDlg, FALSE);
}

IControlPanel* CPanelFactory::CreateControlPanel(CWnd* pMainDlg)
{
    return Make(new CStandInControlPanel, pMainDlg, FALSE);
}

IChatPanel* CPanelFactory::CreateChat(IConfControl*, CWnd* pMainDlg)
{
    return Make(new CStandInChat, pMainDlg, FALSE);
}

IWebShare* CPanelFactory::CreateWebShare(IConfControl*, CWnd* pMainDlg)
{
    return Make(new CStandInWebShare, pMainDlg, FALSE);
}

IStatusBar* CPanelFactory::CreateStatusBar(CWnd* pMainDlg)
{
    return Make(new CStandInStatusBar, pMainDlg, FALSE);
}

IAudioPanel* CPanelFactory::CreateAudioPanel(CWnd* pMainDlg)
{
    return Make(new CStandInAudioPanel, pMainDlg, FALSE);
}

IAVSetting* CPanelFactory::CreateAVSetting(CWnd* pParent)
{
    // A dialog of its own over the main dialog, hidden until asked for.
    return Make(new CStandInAVSetting, pParent, TRUE);
}

ISysSetting* CPanelFactory::CreateSysSetting(CWnd* pParent)
{
    return Make(new CStandInSysSetting, pParent, TRUE);
}

IDevicePage* CPanelFactory::CreateDevicePage(CWnd* pTabCtrl)
{
    return Make(new CStandInDevicePage, pTabCtrl, FALSE);
}

IFileTransfer* CPanelFactory::CreateFileTransfer(CWnd* pParent)
{
    return Make(new CStandInFileTransfer, pParent, TRUE);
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

IUserListPanel* CPanelFactory::CreateUserList(CWnd* pMainDlg)
{
    return Make(new CStandInUserList, pMainDlg, FALSE);
}

ILayoutPanel* CPanelFactory::CreateLayoutPanel()
{
    return Make(new CStandInLayoutPanel, nullptr, TRUE);
}

IWhiteBoardHost* CPanelFactory::CreateWhiteBoard(CWnd* pMainDlg)
{
    return Make(new CStandInWhiteBoard, pMainDlg, FALSE);
}

IDocPanel* CPanelFactory::CreateDocPanel(DWORD dwConfID, CWnd* pMainDlg)
{
    return Make(new CStandInDocPanel(dwConfID), pMainDlg, FALSE);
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
