// Stand-ins for the panels of the main window, for its tests: each keeps
// what it is told, draws a plain face showing it (a video window's index and
// media id, the participants and nodes, the system lines, the status values,
// a 63-pixel control panel) and logs every call with its arguments
// (StandInLog.h). The stand-ins' factory (CStandInFactory) makes them.
#pragma once

#include "HoverBitmapButton.h"
#include "SkinTabCtrl.h"
#include "PanelFactory.h"
#include "afxcmn.h"
#include "afxmt.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

// Templates of the stand-ins: a borderless child and a popup.
#define IDD_STANDIN_CHILD 30001
#define IDD_STANDIN_POPUP 30002

// A plain dialog that paints its name and lines on a background colour.
class CStandInPanel : public CDialog {
 public:
  // name: the class it stands in for; templateId: the one the real panel
  // has (logged at creation).
  CStandInPanel(const char* szName, int nTemplateId, COLORREF crBack, COLORREF crText);
  // Creates the window (a child of pParent, or a popup without one) and
  // logs it.
  BOOL CreatePanel(CWnd* pParent, BOOL bPopup);
  const std::string& Name() const { return m_strName; }

 protected:
  // The lines painted under the name.
  virtual void Describe(std::vector<std::string>& lines) { (void)lines; }
  // Logs one call as "<name>.<text>" and repaints.
  void Call(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void OnOK() override {}
  void OnCancel() override {}

  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnPaint();
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  DECLARE_MESSAGE_MAP()

 protected:
  std::string m_strName;
  int m_nTemplateId;
  COLORREF m_crBack;
  COLORREF m_crText;
  BOOL m_bFramed = FALSE;
};

class CStandInVideoWindow : public CStandInPanel, public IVideoWindow {
 public:
  CStandInVideoWindow();
  CWnd* GetWnd() override { return this; }
  void SetIndex(int nIndex) override;
  int GetIndex() override { return m_nIndex; }
  WORD GetMediaID() override;
  void SetMediaID(WORD wMediaID) override;
  void SetRecvParam(DWORD dwParam) override;
  void SetVideoView(IVideoRemote* pView) override;
  void OnRecVideoDataMsg(const char* szUserName) override;
  void ReopenVideo(avengine::IMediaControl* pControl) override;
  void StopLocalRecord() override;
  void ResetFullScreen() override;
  void PostFullScreen(BOOL bOn) override;

 protected:
  void Describe(std::vector<std::string>& lines) override;

 private:
  CCriticalSection m_cs;  // the media id may be read from the rotation thread
  int m_nIndex = -1;
  WORD m_wMediaID = 0;
  DWORD m_dwRecvParam = 0;
  std::string m_strUserName;
};

class CStandInUserList : public CStandInPanel, public IUserListPanel {
 public:
  CStandInUserList();
  CWnd* GetWnd() override { return this; }
  void SetLocalUser(WORD wUserID, IConfControl* pConfControl) override;
  void AddUser(const ST_USER_INFO* pUser) override;
  void RemoveUser(WORD wUserID) override;
  void UpdateUser(const ST_USER_INFO* pUser) override;
  void SetLocalDevices(BYTE bHasVideo, BYTE bHasAudio, BYTE bVideoDevicesCount, BYTE bVideoDeviceIndex,
                       BYTE bAudioDevicesCount, BYTE bAudioDeviceIndex) override;
  int SetUserSpeakStatus(WORD wUserID, BYTE bStatus) override;
  int SetUserLeadStatus(WORD wUserID, BYTE bStatus) override;
  void SetUserType(WORD wUserID, BYTE bType) override;
  int SetUserBroadcastVideo(WORD wMediaID, BYTE bOn) override;
  int SetUserRecvVideo(WORD wMediaID, BYTE bOn) override;
  BOOL IsUserBroadcastVideo(WORD wMediaID) override;
  WORD GetSelectedUser(ST_USER_ITEM* pItem) override;
  ST_USER_ITEM* FindUser(WORD wUserID) override;
  void ClearScreenControlGrants() override;
  void AddNode(const ST_NODE_ITEM* pNode) override;
  BOOL HasNode(WORD wNodeID) override;
  void ClearNodeIds() override;
  void AddNodeId(WORD wNodeID) override;
  void RemoveStaleNodes() override;
  void DeleteAllItems() override;
  void ReloadTexts() override;

  // The entries and nodes in the order added (tests read them).
  std::vector<ST_USER_ITEM> m_users;
  std::vector<ST_NODE_ITEM> m_nodes;
  WORD m_wSelected = 0;

 protected:
  void Describe(std::vector<std::string>& lines) override;

 private:
  WORD m_wLocalUser = 0;
  std::vector<WORD> m_seenNodes;
};

class CStandInChat : public CStandInPanel, public IChatPanel {
 public:
  CStandInChat();
  CWnd* GetWnd() override { return this; }
  void AddSystemMessage(const char* szText) override;
  void OnRecvChatMsg(WORD wDestUserID, WORD wSrcUserID, const BYTE* pData, WORD wLength) override;
  void AddUser(const ST_USER_INFO* pUser) override;
  void RemoveUser(WORD wUserID) override;
  void EnableRecipient(BOOL bEnable) override;
  void RedrawControls() override;
  void ReloadTexts() override;

  std::vector<std::string> m_systemLines;

 protected:
  void Describe(std::vector<std::string>& lines) override;
};

class CStandInStatusBar : public CStandInPanel, public IStatusBar {
 public:
  CStandInStatusBar();
  CWnd* GetWnd() override { return this; }
  void SetLocalUserName(const char* szName) override;
  void SetConfMode(BYTE bMode) override;
  void SetConfName(const char* szName) override;
  void SetOnlineCount(int nCount) override;
  void KillTimers() override;
  void ReloadTexts() override;

  std::string m_strUser, m_strConf;
  int m_nMode = -1, m_nOnline = 0;

 protected:
  void Describe(std::vector<std::string>& lines) override;
};

class CStandInControlPanel : public CStandInPanel, public IControlPanel {
 public:
  CStandInControlPanel();
  CWnd* GetWnd() override { return this; }
  int GetPanelHeight() override;
  void UpdateRights() override;
  void UpdateButtonStates() override;
  void UpdateScreenButton() override;
  void UpdateMediaButton() override;
  void SetSpeakState(BYTE bState) override;
  void SetLeadState(BYTE bState, BOOL bLocalUser) override;
  void SetUserType(BYTE bType) override;
  void EnableSpeakButton(BOOL bAudioPresent) override;
  void EnableRecordButton(BOOL bEnable) override;
  void SetRecordState(BOOL bRecording) override;
  void SetChatHidden(BYTE bHidden) override;
  CHoverBitmapButton* GetModeButton() override { return &m_btnMode; }
  void BuildMenus() override;
  void ReloadTexts() override;

  enum { kHeight = 63, IDC_MODE_BUTTON = 1120, IDC_LAYOUT_BUTTON = 1121 };
  BOOL m_bRecording = FALSE;
  // The layout popup the Layout button opens (NULL while closed).
  HMENU m_hLayoutMenu = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void Describe(std::vector<std::string>& lines) override;
  // Until the real control panel comes: its layout popup's commands sent
  // to the main dialog.
  afx_msg void OnLayoutButton();
  // Buttons 1108 to 1112 and 1176 to 1178: the menu popups, each entry
  // in the state the main dialog gives it.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

 public:
  // The popup a menu button opens (NULL while none is open).
  HMENU m_hOpenMenu = nullptr;
  void OpenMenuOf(int nButton);

 private:
  CHoverBitmapButton m_btnMode;
  CButton m_btnLayout;
  CButton m_btnMenus[8];
  int m_nLead = 0, m_nType = 1, m_nSpeak = 0;
};

class CStandInLayoutPanel : public CStandInPanel, public ILayoutPanel {
 public:
  CStandInLayoutPanel();
  CWnd* GetWnd() override { return this; }
  void SetPanelType(int nPage, BOOL bShow) override;
  void ShowPanel(int nPage, int nSeconds) override;
  void ChangeSpeakerVolume(int nDelta) override;
  void ChangeMicVolume(int nDelta) override;
  void ReloadTexts() override;
};

class CStandInDualScreen : public CStandInPanel, public IDualScreen {
 public:
  CStandInDualScreen();
  CWnd* GetWnd() override { return this; }
  // The mode of the last layout shown, 0 once the videos went back.
  int GetMode() override { return m_nMode; }
  int GetMonitorCount() override;
  void ShowVideoLayout(IVideoWindow** ppWindows, int nMode) override;
  void ShowSingleVideo(IVideoWindow* pWindow, int nMode) override;
  void RestoreVideoWindows(BOOL bHide) override;
  void LayoutVideos() override;

 private:
  int m_nMode = 0;
};

class CStandInAudioPanel : public CStandInPanel, public IAudioPanel {
 public:
  CStandInAudioPanel();
  CWnd* GetWnd() override { return this; }
  void SetMediaControl(IAudioStream* pAudio) override;
  void Stop() override;
};

class CStandInAVSetting : public CStandInPanel, public IAVSetting {
 public:
  CStandInAVSetting();
  CWnd* GetWnd() override { return this; }
  CWnd* GetTabCtrl() override { return &m_tab; }
  void AddPage(CWnd* pPage, LPCTSTR lpszText) override;
  void ReloadTexts() override;

 protected:
  BOOL OnInitDialog() override;

 private:
  CSkinTabCtrl m_tab;
};

class CStandInSysSetting : public CStandInPanel, public ISysSetting {
 public:
  CStandInSysSetting();
  CWnd* GetWnd() override { return this; }
  void ReloadTexts() override;
};

class CStandInDevicePage : public CStandInPanel, public IDevicePage {
 public:
  CStandInDevicePage();
  CWnd* GetWnd() override { return this; }
  void SetConfManager(IConfControl* pConfControl) override;
  void SetMainWnd(void* pMainFrm) override;
  void SetMyUserID(WORD wUserID) override;
  void SetMediaControls(avengine::IMediaControl** ppControls) override;
  void GStartAVCapture(BOOL* pAudioOk, BOOL* pVideoOk) override;
  void StopAVCapture() override;
  void PostCaptureCommand(WORD wChannel, WORD wValue) override;
  void ControlCamera(WORD wChannel, int nCommand) override;
  void ControlRemoteCamera(WORD, WORD wChannel, int nCommand) override { ControlCamera(wChannel, nCommand); }
  void OnUserLeave(WORD) override {}
  void ShowDeviceParam(WORD wMediaID) override;
  void OnHandleGetParam(WORD wSrcUserID) override;
  void OnHandleRespParam(WORD wSrcUserID, const BYTE* pData, WORD wLength) override;
  void OnHandleSetParam(WORD wSrcUserID, const BYTE* pData, WORD wLength) override;
  void ReloadTexts() override;

  WORD m_wUserID = 0;

 protected:
  // Applies the sizes the media engine asked for, one per channel.
  afx_msg LRESULT OnApplyCaptureCommands(WPARAM, LPARAM);
  // The settings dialog's Apply (1015) and Restore defaults (1092), and
  // its tab changes (0x6A): logged until the real page comes.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg LRESULT OnTabChanged(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  // The page acts until the real one comes: the first microphone and
  // speaker of control 0's audio stream, camera 0 on its local video.
  avengine::IMediaControl* m_pControls[4] = {};
  BOOL m_bAudioStarted = FALSE;
  BOOL m_bVideoStarted = FALSE;
  // The last size asked for each channel (-1: none), from the engine's
  // threads; a later request for the same channel replaces the earlier.
  std::atomic<int> m_nPendingSize[4] = {-1, -1, -1, -1};
};

class CStandInAppShare : public CStandInPanel, public IAppShare {
 public:
  CStandInAppShare();
  CWnd* GetWnd() override { return this; }
  void SetMainWnd(CWnd* pMainDlg) override;
  BOOL Login(const char* szServer, WORD wPort, WORD wUserID, DWORD dwKey, IRemoteControlSink* pSink) override;
  void Logout() override;
  BOOL StartSend() override;
  void Stop() override;
  BOOL StartView(WORD wSenderID, DWORD dwKey) override;
  void Reconnect() override;
  void SetReconnect(BOOL bReconnect) override;
  void EnableControl(BOOL bEnable) override;
  void AllowInput(WORD wUserID, BOOL bOn) override;
  void ShowShare(int nCmdShow) override;
  void EnableTrack(BOOL bTrack) override;
  void SetDispArea(const RECT* pRect) override;
  void HideFrame(BOOL bHide) override;

  BOOL m_bStartOk = TRUE;    // what StartSend answers
  DWORD m_dwStartError = 0;  // the last error a refused StartSend leaves
  BOOL m_bViewOk = FALSE;    // what StartView answers (FALSE: no screen server link yet)
};

class CStandInRemoteControl : public CStandInPanel, public IRemoteControlDlg {
 public:
  CStandInRemoteControl();
  CWnd* GetWnd() override { return this; }
  void SetServer(const char* szServer, WORD wPort, WORD wUserID, DWORD dwKey) override;
  void OnControlRequest(WORD wSrcUserID, const char* szName, BYTE bFlag) override;
  void OnControlReply(BYTE bAnswer, WORD wSrcUserID, DWORD dwKey) override;
  void StopRemoteControl() override;
  void ShowToolBar(int nCmdShow) override;
  BOOL IsToolBarDocked() override { return m_bDocked; }
  BOOL m_bDocked = TRUE;  // tests undock the toolbar
  WORD GetPeerID() override { return m_wRequested ? m_wRequested : m_wPeerID; }
  void SetRequested(WORD wUserID) override { m_wRequested = wUserID; }
  void OnUserLeave(WORD wUserID) override;
  WORD m_wRequested = 0;

  // The participant assisted or assisting (tests set it).
  WORD m_wPeerID = 0;
};

class CStandInMediaShare : public CStandInPanel, public IMediaShare {
 public:
  CStandInMediaShare();
  CWnd* GetWnd() override { return this; }
  void SetMainWnd(CWnd* pMainDlg) override;
  BOOL Login(const char* szServer, WORD wPort, WORD wUserID, DWORD dwKey, IXEStreamStatusSink* pSink) override;
  void Logout() override;
  BOOL StartShare() override;
  void StopShare() override;
  BOOL IsSharing() override { return m_bSharing; }
  void StartRecv(WORD wSharerID, DWORD dwKey) override;
  void RestartRecv(WORD wSharerID, DWORD dwKey) override;
  void StopRecv() override;
  void SetDataSink(BOOL bEnable, IXEStreamDataSink* pSink) override;
  void SetLangTexts() override;

  BOOL m_bSharing = FALSE;  // tests start a share by setting it
  BOOL m_bStartOk = TRUE;   // what StartShare answers
};

class CStandInWhiteBoard : public CStandInPanel, public IWhiteBoardHost {
 public:
  CStandInWhiteBoard();
  CWnd* GetWnd() override { return this; }
  void SetEventSink(IWBEventSink* pSink) override;
  int Login(const char* szHost, WORD wPort, DWORD dwMeetingID, DWORD dwUserID, DWORD dwKey) override;
  void Logout() override;
  void SetOperateRight(BOOL bRight) override;
  void OnKeyDown(UINT nKey) override;
  void NewWhiteBoard() override;
  void SetDocPanel(IDocPanel* pDocPanel) override;
  IFileTrsMgr* GetFileManager() override;
  void SetPointerMode(BOOL bOn) override;
  void SetLanguageFile(const char* szPath) override;
  void ShareFile(const char* szPath, BOOL bSaveToServer) override;
  void ConvertFile(const char* szPath, BOOL bSaveToServer) override;
};

class CStandInDocPanel : public CStandInPanel, public IDocPanel {
 public:
  explicit CStandInDocPanel(DWORD dwConfID);
  CWnd* GetWnd() override { return this; }
  void SetNotifySink(IDocTreeNotify* pSink) override;
  void SetFileTrsMgr(IFileTrsMgr* pManager) override;
  void SetOperateRight(BOOL bRight, BOOL bRefresh) override;
  void RefreshLists() override;
  void ShareFile(const char* szPath) override;
  void SetLangTexts() override;

 private:
  DWORD m_dwConfID;
};

class CStandInWebShare : public CStandInPanel, public IWebShare {
 public:
  CStandInWebShare();
  CWnd* GetWnd() override { return this; }
  void OnShareData(const BYTE* pData, WORD wLength) override;
  void OnBecamePresenter() override;
  void OnUserJoined(WORD wUserID) override;
};

class CStandInFileTransfer : public CStandInPanel, public IFileTransfer {
 public:
  CStandInFileTransfer();
  CWnd* GetWnd() override { return this; }
  void OnFileOffer(const BYTE* pData, WORD wLength, WORD wSrcUserID) override;
  void OnOfferCancelled(const char* szTransferID, WORD wSrcUserID) override;
  void OnUploadStarted(const char* szTransferID, WORD wSrcUserID) override;
  void OnOfferRefused(const char* szTransferID, WORD wSrcUserID) override;
  void OnOfferAccepted(const char* szTransferID, WORD wSrcUserID) override;
  void OnRecvStopped(const char* szTransferID, WORD wSrcUserID) override;
  void OnUserLeave(WORD wUserID) override;
  void EnableSendButton(BOOL bEnable) override;
  void SetLangTexts() override;
};

class CStandInRoomConfig : public CStandInPanel, public IRoomConfig {
 public:
  CStandInRoomConfig();
  CWnd* GetWnd() override { return this; }
  BOOL HasPresets() override { return FALSE; }
  int GetPresetCount() override { return 0; }
  CString GetPresetName(int nRow) override;
  void TransferUser(WORD wUserID, int nRow) override;
  void LoadTexts() override;
};

// The conference recorder's stand-in: counts what it is asked to write.
class CStandInRecorder : public IConfRecorder {
 public:
  int Open(const char* szPath) override;
  void SetFileInfo(const void* pInfo, int nLength) override;
  void AddStreamType(int nStreamID, const char* szDescription) override;
  void Close() override;
  void WriteCommand(DWORD dwFlags, const void* pData, WORD wLength) override;
  IMediaRecordSink* GetRecordSink() override { return nullptr; }
  IXEStreamDataSink* GetStreamDataSink() override { return nullptr; }

  int m_nCommands = 0;
};

class CStandInWmvRecorders : public IWmvRecorders {
 public:
  void InitRecorderList(IAudioStream* pAudio) override;
  void FreeRecorderList() override;
};

// The panel factory of the tests: a stand-in for each panel (the room
// configuration dialog, the recorders and the screen recorder stay the
// program's own). Installed with SetPanelFactory(&StandInFactory()).
class CStandInFactory : public CPanelFactory {
 public:
  IVideoWindow* CreateVideoWindow(CWnd* pMainDlg) override;
  IDualScreen* CreateDualScreen() override;
  IAppShare* CreateAppShare(CWnd* pMainDlg) override;
  IRemoteControlDlg* CreateRemoteControl(CWnd* pDesktop) override;
  IMediaShare* CreateMediaShare(CWnd* pMainDlg) override;
  IControlPanel* CreateControlPanel(CWnd* pMainDlg) override;
  IChatPanel* CreateChat(IConfControl* pConf, CWnd* pMainDlg) override;
  IWebShare* CreateWebShare(IConfControl* pConf, CWnd* pMainDlg) override;
  IStatusBar* CreateStatusBar(CWnd* pMainDlg) override;
  IAudioPanel* CreateAudioPanel(CWnd* pMainDlg) override;
  IAVSetting* CreateAVSetting(CWnd* pParent) override;
  ISysSetting* CreateSysSetting(CWnd* pParent) override;
  IDevicePage* CreateDevicePage(CWnd* pTabCtrl) override;
  IFileTransfer* CreateFileTransfer(CWnd* pParent) override;
  IUserListPanel* CreateUserList(CWnd* pMainDlg) override;
  ILayoutPanel* CreateLayoutPanel() override;
  IWhiteBoardHost* CreateWhiteBoard(CWnd* pMainDlg) override;
  IDocPanel* CreateDocPanel(DWORD dwConfID, CWnd* pMainDlg) override;
};
CStandInFactory& StandInFactory();

// Registers the stand-ins' two templates (once).
void RegisterStandInTemplates();
