// The program's panel factory: the room views that are built (participant
// panel, chat panel, status bar, video windows, layout popup,
// second screen, control panel, from client/room; the microphone/speaker
// panel, the settings dialogs and the device page, from client/devices;
// the file-transfer and media-sharing windows and the screen-broadcast
// area, the whiteboard page, the document panel and the shared web pages,
// from their feature folders) in place of their
// stand-ins; every other panel still from the stand-ins. The program
// installs it at start; tests of the main window keep the stand-ins.
#pragma once

#include "PanelFactory.h"

class CRoomViewFactory : public CPanelFactory {
public:
    IChatPanel* CreateChat(IConfControl* pConf, CWnd* pMainDlg) override;      // 156
    IStatusBar* CreateStatusBar(CWnd* pMainDlg) override;                      // 103
    IUserListPanel* CreateUserList(CWnd* pMainDlg) override;                   // 157
    IVideoWindow* CreateVideoWindow(CWnd* pMainDlg) override;                  // 109
    ILayoutPanel* CreateLayoutPanel() override;                                // 170, no parent
    IDualScreen* CreateDualScreen() override;                                  // 389, no parent
    IControlPanel* CreateControlPanel(CWnd* pMainDlg) override;                // 229
    IAudioPanel* CreateAudioPanel(CWnd* pMainDlg) override;                    // 165 (client/devices)
    IAVSetting* CreateAVSetting(CWnd* pParent) override;                       // 409
    ISysSetting* CreateSysSetting(CWnd* pParent) override;                     // 405
    IDevicePage* CreateDevicePage(CWnd* pTabCtrl) override;                    // 151 (client/devices)
    IFileTransfer* CreateFileTransfer(CWnd* pParent) override;                 // 387 (client/files)
    IMediaShare* CreateMediaShare(CWnd* pMainDlg) override;                    // 353 (client/media)
    IAppShare* CreateAppShare(CWnd* pMainDlg) override;                        // 172 (client/screen)
    IRemoteControlDlg* CreateRemoteControl(CWnd* pDesktop) override;           // 286 (client/remote)
    IWhiteBoardHost* CreateWhiteBoard(CWnd* pMainDlg) override;                // 131 (client/documents)
    IDocPanel* CreateDocPanel(DWORD dwConfID, CWnd* pMainDlg) override;       // 130 (client/documents)
    IWebShare* CreateWebShare(IConfControl* pConf, CWnd* pMainDlg) override;  // 398 (client/documents)
};

// Makes CRoomViewFactory the program's factory.
void InstallRoomViews();
