// Makes the panels of the main window: each operation constructs one panel
// and creates its window from its template with the given parent, hidden
// unless the template shows it; the main dialog shows, places and destroys
// them. NULL when the window could not be created. Each makes the program's
// own panel (from client/room, client/devices and the feature folders);
// tests put a factory of their own in its place with SetPanelFactory.
#pragma once

#include "DevicePanels.h"
#include "RoomPanels.h"
#include "SharingPanels.h"

class IConfControl;

class CPanelFactory {
public:
    virtual ~CPanelFactory() = default;

    virtual IVideoWindow* CreateVideoWindow(CWnd* pMainDlg);                 // 109
    virtual IDualScreen* CreateDualScreen();                                 // 389, no parent
    virtual IAppShare* CreateAppShare(CWnd* pMainDlg);                       // 172
    virtual IRemoteControlDlg* CreateRemoteControl(CWnd* pDesktop);          // 286
    virtual IMediaShare* CreateMediaShare(CWnd* pMainDlg);                   // 353
    virtual IControlPanel* CreateControlPanel(CWnd* pMainDlg);               // 229
    virtual IChatPanel* CreateChat(IConfControl* pConf, CWnd* pMainDlg);     // 156
    virtual IWebShare* CreateWebShare(IConfControl* pConf, CWnd* pMainDlg);  // 398
    virtual IStatusBar* CreateStatusBar(CWnd* pMainDlg);                     // 103
    virtual IAudioPanel* CreateAudioPanel(CWnd* pMainDlg);                   // 165
    virtual IAVSetting* CreateAVSetting(CWnd* pParent);                      // 409
    virtual ISysSetting* CreateSysSetting(CWnd* pParent);                    // 405
    virtual IDevicePage* CreateDevicePage(CWnd* pTabCtrl);                   // 151
    virtual IFileTransfer* CreateFileTransfer(CWnd* pParent);                // 387
    virtual IRoomConfig* CreateRoomConfig(CWnd* pParent);                    // 390
    virtual IUserListPanel* CreateUserList(CWnd* pMainDlg);                  // 157
    virtual ILayoutPanel* CreateLayoutPanel();                               // 170, no parent
    virtual IWhiteBoardHost* CreateWhiteBoard(CWnd* pMainDlg);               // 131
    virtual IDocPanel* CreateDocPanel(DWORD dwConfID, CWnd* pMainDlg);       // 130
    virtual IConfRecorder* CreateConfRecorder();
    // The screen library's screen recorder, and its release (stopped first).
    virtual IScreenRecorder* CreateScreenRecorder();
    virtual void DestroyScreenRecorder(IScreenRecorder* pRecorder);
    // The shared WMV recorder list (one for the program).
    virtual IWmvRecorders* GetWmvRecorders();
};

// The program's factory; SetPanelFactory(NULL) puts the program's own back.
CPanelFactory& PanelFactory();
void SetPanelFactory(CPanelFactory* pFactory);

// Destroys a panel's window and deletes it; the pointer becomes NULL.
template <class T> void DestroyPanel(T*& pPanel)
{
    if (!pPanel)
        return;
    CWnd* wnd = pPanel->GetWnd();
    if (wnd && wnd->m_hWnd)
        wnd->DestroyWindow();
    delete pPanel;
    pPanel = nullptr;
}
