// The main window object: the main dialog joined with the conference
// wrapper. It starts the room once its dialog exists (Init), drives the
// conference client from a 50 ms timer (DoOnTime), and tears everything
// down in a fixed order (Release), once. The program has one, g_pMainFrm,
// created before the login so that the login runs on its conference
// wrapper. The room views reach it as IRoomHost. User-interface thread,
// except where an operation says otherwise.
#pragma once

#include "ConfSession.h"
#include "DlgMain.h"
#include "RoomHost.h"

#include <functional>
#include <string>
#include <vector>

class GMnFrm;
extern GMnFrm* g_pMainFrm;

// The layout popup, made by the deferred start (NULL until then).
extern ILayoutPanel* g_pLayoutPanel;

// How media controls are made and freed (tests put their own in).
void SetMediaControlFactory(IMediaControl* (*create)(int bVideoOnly), void (*destroy)(IMediaControl*));
IMediaControl* CreateMediaControl(int bVideoOnly);
// While `leave` is set, a new main object does not make its main media
// control; MakeLeftMediaControl makes it (once) later. See CreateMainObject.
void LeaveMainMediaControl(bool leave);
void MakeLeftMediaControl();
// How many cameras the media start sees (tests put their own count in;
// NULL: the media engine's).
void SetVideoDeviceCounter(int (*count)());
int VideoDeviceCount();

// The main window's modal prompt box, RunPromptBox (PromptDlg.h) with the
// unattended run's countdown; tests answer it through SetPromptBoxRunner.
int RunMainPrompt(const CString& title, const CString& message, int seconds, int mode, CWnd* parent);
// The main window's modal dialogs (chair password, banner text, room
// edit): DoModal unless a test runs them itself.
using MainDialogFn = std::function<INT_PTR(CDialog& dlg)>;
void SetMainDialogRunner(MainDialogFn runner);
INT_PTR RunMainDialog(CDialog& dlg);
// How the room-switch program is started: (argument vector, text for its
// standard input or NULL) -> started. Tests record the call.
using RoomHopLauncher = std::function<bool(const std::vector<std::string>& argv, const std::string* input)>;
void SetRoomHopLauncher(RoomHopLauncher launcher);
// The room-switch program's argument vector for a transfer record, and
// the password for its standard input ("" when none); FALSE (and why) when
// a field does not hold what it must.
BOOL BuildRoomHopArguments(const BYTE* pData, WORD wLength, DWORD dwPid, const CString& strAppDir,
                           std::vector<std::string>& argv, std::string& password, const char** why);
// Answers Cancel to every prompt box of this thread owned by owner; TRUE
// when one was open.
BOOL EndMainPrompts(HWND owner);

class GMnFrm : public GDlgMain, public CConfSession, public IRoomHost {
public:
    GMnFrm();
    ~GMnFrm() override;

    int Init();
    void DoOnTime() override;
    // Idempotent: the second call only drops the notice and the poll timer.
    void Release();
    // The deferred start: RCLogin, MdaInit, WBLogin, StreamLogin, each once.
    void InitEx();
    void RCLogin();
    // 1 when the main media control exists.
    int MdaInit();
    // The whiteboard host's login result, 0 without a host.
    int WBLogin();
    void StreamLogin();

    // Screen broadcast, conference recording and media sharing.
    int StartScreenBroadcast();
    // The record file's absolute path into szPath (MAX_PATH); 0 when the
    // folder cannot be created or the path would be too long.
    int MakeRecordPath(char* szPath);
    int StartRecordConf();
    int StartMediaShare();
    void StopMediaShare();

    void ShowSysMessage(const char* szText, int nShow);
    void ShowPromptBox(const char* szTitle, const char* szMessage, int nSeconds);
    void ShowUserMessage(const char* szFormat, WORD wMediaID);
    // A participant's line: text A, the name and "(media id)", text B, and
    // ":" and text C when given (language keys); nothing for an unknown
    // participant. Composed, never used as a format.
    void ShowUserText(const char* szKeyA, const char* szKeyB, WORD wMediaID, const char* szKeyC = nullptr);
    // A system line and a notice of the same language text.
    void ShowSysNotice(const char* szKey);
    // Rights 6, 3 and 5 onto the chat recipient, record and file-send buttons.
    void ApplyRights();
    // A room-transfer record from the chair (768 bytes).
    void LaunchRoomTransfer(WORD wSrcUserID, const BYTE* pData, WORD wLength);
    // The release after the own removal, from the poll tick.
    void FinishRemoval();
    // The release after a started room move, from the poll tick.
    void FinishTransfer();

    void CreateSidePanels();
    void SetEditRights(BOOL bRight, BOOL bRefresh);
    void BuildNodeTree();
    void RebuildNodeTree();

    // Stops of the release.
    void StopScreenBroadcast();
    int StopRecordConf();
    void StopAllVideo();
    void MediaVdoStop(WORD wMediaID);
    // Shows the media id in a video window and starts receiving it; 0 when
    // another participant's video has no control to come through.
    int MediaVdoRecv(WORD wMediaID, DWORD dwKey);
    void MediaRelease();
    void RCLogout();
    void WBLogout();
    void WBRelease();
    void StreamLogout();

    // Small operations for the menu and the panels.
    BOOL IsPresenter() override;
    BOOL IsLayoutSender() override;
    BOOL MayArrangeLayout() override { return CConfSession::CheckRight(RIGHT_RECV_VIDEO); }
    IMediaControl* GetMediaControl(WORD wMediaID);
    int GetMediaName(WORD wMediaID, char* pBuf, int nLen);
    WORD GetSelectedUser(ST_USER_ITEM* pItem);
    BOOL IsUserBroadcastVideo(WORD wMediaID);
    void SetConfSetting3();
    void SetConfSetting4();
    void SetConfSetting5();
    void SetConfSetting6();
    void WithdrawAllSpeakers();
    void SetLayoutSyncMode(BYTE bMode);  // conference setting 1: 0, 1 or 2
    void ToggleChairApply();             // conference setting 2
    void ChangeConfMode(BYTE bMode);     // 0 free, 1 chair
    void ToggleSpeakerMute();
    void ToggleMicMute();
    void ShareDocument();
    void NewWhiteBoardPage();
    void ShowFileListTab();

    // ---- menu commands (MnFrmCommands.cpp)
    MenuEntryState GetMenuEntryState(UINT id) override;
    BOOL OnMainCommand(UINT id) override;
    void OnRecordSizeLimit() override;
    void KickSelectedUser();
    // 32913: the password prompt and the chair request, or the chair given up.
    void ApplyForChair();
    void EditBannerText();
    void ToggleScreenBroadcast();
    void ToggleMediaShare();
    void ToggleExtDisplay(UINT id);
    // The language by its name; nothing when it is current or has no file.
    void SwitchLanguage(const char* szName);
    void ReloadAllTexts();
    // The banner text, kept for the whole run.
    static CString& BannerText();
    // ---- hot keys and the mouse hook (MnFrmHotKeys.cpp)
    void OnKeyTrapKey(WPARAM wParam, LPARAM lParam) override;
    void OnKeyTrapMouse(WPARAM wParam, LPARAM lParam) override;

    // The main dialog's timer dispatch.
    void OnMainTimer(UINT_PTR nIDEvent) override;
    LRESULT OnServerEvent(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnPresenterChanged(WPARAM wParam, LPARAM lParam) override;
    void SendLayoutState(BOOL bForce) override;
    // Relayed records (RelayRecords.h) and following the presenter.
    void SendControlReply(WORD wUserID, BYTE bAnswer);
    void SendFileOffer(WORD wDestUserID, const char* szTransID, const char* szFileName, DWORD dwFileSize, BYTE bKind);
    void SendFileReply(WORD wUserID, const char* szTransID, BYTE bAnswer);
    void SendScreenBroadcast(BYTE bOn, WORD wUserID, DWORD dwKey);
    void SendMediaShare(BYTE bKind, WORD wUserID, DWORD dwKey);
    void ToggleFollowing() override;
    void ApplyPresenterLayout();
    // A participant the server lists with leading status 2.
    BOOL IsPresenterUser(WORD wUserID);
    IConfControl* GetConfControl() override { return this; }

    // ---- IRoomHost
    CWnd* GetMainDlg() override { return this; }
    int GetLayoutMode() override { return m_LayoutState.bLayoutMode; }
    BOOL IsTrainingLayout() override { return m_LayoutState.bLayoutMode == LAYOUT_TRAINING; }
    BYTE GetDocAreaMode() override { return m_LayoutState.bDocPanel; }
    void SetDocAreaMode(BYTE bMode) override { m_LayoutState.bDocPanel = bMode; }
    BYTE GetMainAreaMode() override { return m_LayoutState.bMainArea; }
    BOOL IsChatVisible() override;
    BOOL IsLayoutEnabled() override { return TRUE; }
    BOOL IsLayoutFullScreen() override { return m_LayoutState.dwPanelsHidden != 0; }
    WORD GetMainVideoID() override;
    BOOL IsRecording() override { return m_pConfRecorder != nullptr; }
    int GetExtDisplayMode() override;
    BOOL HasSecondMonitor() override;
    void ToggleChatArea() override { GDlgMain::ToggleChatArea(); }
    void LeaveTrainingLayout() override { GDlgMain::LeaveTrainingLayout(); }
    void ShowChatArea(BOOL bShow) override { GDlgMain::ShowChatArea(bShow); }
    void LayoutTraining(BOOL bRepaint) override { GDlgMain::LayoutTraining(bRepaint); }
    IDevicePage* GetDeviceDlg() override { return m_pDevicePage; }
    IAVSetting* GetAVSettingDlg() override { return m_pAVSetting; }
    IAudioPanel* GetAudioPanel() override { return m_pAudioPanel; }
    ILayoutPanel* GetLayoutPanel() override { return g_pLayoutPanel; }
    void BeginDrag() override { GDlgMain::BeginDrag(); }
    void ShowCycleVideo(IVideoWindow* pWindow, WORD wMediaID, WORD* pOldMediaID) override;
    void OnCycleSwap(DWORD dwSwapID, WORD wMediaID) override;
    void SetTopMostTimer(BOOL bOn) override;
    void ShowAppShareFrame(int nCmdShow) override;
    bool IsRemoteControlActive() override;
    bool HasRoomPresets() override;
    int GetRoomPresetCount() override;
    CString GetRoomPresetName(int nIndex) override;
    void TransferUserToRoom(WORD wUserID, int nPreset) override;
    int IsScreenBroadcasting() override { return m_bScreenBroadcast == 1 ? 1 : 0; }
    int GetScreenBroadcastState() override { return m_bScreenBroadcast; }
    int IsMediaSharing() override { return m_bMediaShare == 1 ? 1 : 0; }
    int GetMediaShareState() override { return m_bMediaShare; }
    BOOL IsNotFollowing() override { return m_bNotFollowing; }
    WORD GetLocalNodeID() override { return m_pConfInfo ? m_pConfInfo->wMCUID : 0; }
    bool CanRecvVideo() override { return CConfSession::CheckRight(RIGHT_RECV_VIDEO) != FALSE; }
    void SendCameraCommand(WORD wMediaID, int nCommand) override;
    void SendGrantControl(WORD wUserID, BYTE bGrant) override;
    void SendRequestControl(WORD wUserID, BYTE bRequest) override;
    void SetDeviceState(BYTE bHasVideo, BYTE bHasAudio, BYTE bVideoDevicesCount, BYTE bVideoDeviceIndex,
                        BYTE bAudioDevicesCount, BYTE bAudioDeviceIndex) override;
    void SetCycleInterval(int nMs) override;
    void SetCycleEnabled(BOOL bEnabled) override;
    void PostRedraw() override;
    BOOL CheckRight(ConfRight right) override { return CConfSession::CheckRight(right); }
    BYTE GetConfSetting(ConfSetting setting) override { return CConfSession::GetConfSetting(setting); }
    WORD GetMyUserID() override { return m_pConfInfo ? CConfSession::GetMyUserID() : 0; }
    BYTE GetMyUserType() override { return m_pConfInfo ? CConfSession::GetMyUserType() : 1; }
    BYTE GetMySpeakStatus() override { return CConfSession::GetMySpeakStatus(); }
    BYTE GetMyLeadingStatus() override { return m_pConfInfo ? CConfSession::GetMyLeadingStatus() : 0; }
    BYTE IsConfLocked() override { return CConfSession::IsConfLocked(); }
    CONFERENCE_INFO* GetConfInfo() override { return m_pConfInfo; }
    CVideoCycle* GetVideoCycle() override { return &m_videoCycle; }

    // ---- observers: the conference client's (on this thread, from Poll)
    void OnLockConf(BYTE bLock) override;
    void OnKicked(WORD wLeftTime, const char* szReason) override;
    void OnTransmitData(WORD wSrcUserID, WORD wDestUserID, WORD wDataType, const BYTE* pData, WORD wDataLen) override;
    void OnRecvVideoResult(WORD wMediaID, WORD wResult, DWORD dwValue) override;
    void OnVideoStatus(WORD wUserID, WORD wResult, BYTE bStatus, DWORD dwValue) override;
    void OnSpeakStatus(WORD wUserID, BYTE bStatus, BYTE bExtra, DWORD dwValue) override;
    void OnObtainChairReply() override;
    void OnConfMode(BYTE bMode) override;
    void OnConfPrivateData(WORD wOffset, WORD wLength, const BYTE* pData) override;
    void OnUserPrivateData(WORD wUserID, WORD wOffset, WORD wLength, const BYTE* pData) override;
    void OnConfConfigInfo(WORD wOffset, WORD wLength, const BYTE* pData) override;
    void OnMCUList(ST_MCU_INFO* pMCUs, DWORD dwCount) override;
    void OnDisconnected() override;
    void OnAddUser(ST_USER_INFO* pUser) override;
    void OnRemoveUser(WORD wUserID, BYTE bValue) override;
    void OnUpdateDevice(ST_USER_INFO* pUser) override;
    void OnLeadingStatus(WORD wUserID, BYTE bStatus, BYTE bExtra) override;
    void OnUserType(WORD wUserID, BYTE bType) override;
    // ... and the other libraries' (on their threads).
    void OnWBEvent(int nEvent, int nResult) override;
    void OnDocTreeNotify(int nCode, LPARAM lParam) override;
    // 32853 (a document) and 32888 (a web page): the share dialog, then the
    // whiteboard or the document panel.
    void ShareDocument(BOOL bWeb);
    void OnLoginResult(BOOL bOk) override;
    void OnTransportMode(BOOL bUdp) override;
    void OnStartSendVideo(WORD wMediaID, BOOL bOk) override;
    void OnChangeVideoSize(WORD wMediaID, WORD wValue) override;
    void OnStopSendVideo(WORD wMediaID, BOOL bOk) override;
    void OnStartSendAudio(BOOL bOk) override;
    void OnStopSendAudio(BOOL bOk) override;
    void OnRCConnect(int nCode) override;
    void OnRCNotify(int nValue) override;
    int OnRCState(int nCode, LPARAM lParam) override;
    int OnRCPeerState(int nCode, LPARAM lParam) override;
    // The stream library's status (its command thread): logged there, acted
    // on by OnStreamStatusUI on the user-interface thread.
    void OnStatus(int nCode, int nError) override;
    void OnStreamStatusUI(int nCode, int nError) override;

    // Local device state as last reported.
    int m_bHasVideo = 0;
    int m_bHasAudio = 0;
    BYTE m_bVideoDevicesCount = 0;
    BYTE m_bVideoDeviceIndex = 0;
    BYTE m_bAudioDevicesCount = 0;
    BYTE m_bAudioDeviceIndex = 0;
    // Set when the conference ended for this client: the frame then closes
    // without asking.
    int m_bClosing = 0;
    BYTE m_bScreenBroadcast = 0;  // 0 none, 1 sending, 2 receiving
    int m_bNotFollowing = 0;
    CString m_strMessage;
    // Room for a 64-character name and its terminating zero.
    char m_szUserName[65] = {};
    int m_bRemoved = 0;
    BYTE m_bMediaShare = 0;  // 0 none, 1 sharing, 2 receiving
    BYTE m_bLastSetting1 = 0;
    BOOL m_hasRelease = FALSE;
    // The own removal, reported inside Poll and acted on after it.
    BOOL m_bRemovalPending = FALSE;
    WORD m_wKickLeftTime = 0;
    CString m_strKickReason;
    // The room move, its switch program started inside Poll, finished after it.
    BOOL m_bTransferPending = FALSE;
    // Whose screen broadcast and media share are received (0: not known).
    WORD m_wScreenSenderID = 0;
    // A broadcast announced before the screen server's link was in (the
    // deferred start logs in after the room's first records): viewed once
    // the link is in.
    BOOL m_bScreenViewPending = FALSE;
    DWORD m_dwScreenKey = 0;
    WORD m_wMediaSharerID = 0;

private:
    // The relayed records, one receiver each (MnFrmDispatch.cpp); the
    // source is the server-stamped sender.
    void RecvLayoutState(WORD wSrc, const BYTE* pData, WORD wLen);
    void RecvCameraCommand(WORD wSrc, const BYTE* pData, WORD wLen);
    void RecvScreenBroadcast(WORD wSrc, const BYTE* pData, WORD wLen);
    void RecvMediaShare(WORD wSrc, const BYTE* pData, WORD wLen);
    void RecvGrantControl(WORD wSrc, const BYTE* pData, WORD wLen);
    void RecvRequestControl(WORD wSrc, const BYTE* pData, WORD wLen);
    void RecvControlReply(WORD wSrc, const BYTE* pData, WORD wLen);
    void RecvFileOffer(WORD wSrc, const BYTE* pData, WORD wLen);
    void RecvFileAnswer(WORD wSrc, const BYTE* pData, WORD wLen);
    void RecvRoomTransfer(WORD wSrc, const BYTE* pData, WORD wLen);
    // The sender's name into m_szUserName; FALSE when not in the list.
    BOOL ReadSenderName(WORD wSrc);
    void WalkNodes(bool rebuild);
    // Posts (code, value) to the main dialog; any thread.
    BOOL PostEvent(MainEvent eCode, LPARAM lValue);
    void ShowResultText(const char* szKey, LPARAM lValue);
    BOOL IsPresentUser(WORD wUserID);
    // The media transport is ready: receive everyone who speaks or broadcasts.
    void OnMediaReady();
    void LogLater(const char* what);

    // TRUE while Poll runs: a tick that arrives then (from a modal box an
    // observer opened) skips its poll.
    BOOL m_bInPoll = FALSE;
};
