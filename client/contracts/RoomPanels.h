// The room views the main dialog creates, as the main window sees them:
// one interface per panel class, with the operations the main window, its
// handlers and its menu call, and the panel's window. The panels come from
// the panel factory (PanelFactory.h); stand-ins play them until the real
// ones are built. Everything here runs on the user-interface thread unless
// noted.
#pragma once

#include "PanelRecords.h"
#include "ConfPackets.h"
#include "afxwin.h"

class CHoverBitmapButton;
class IConfControl;
struct IVideoRemote;
namespace avengine {
struct IMediaControl;
}

// The main dialog's video windows: index 0 the large one, then sixteen small.
constexpr int kVideoWindowCount = 17;

// A video window (template 109): one of the main dialog's seventeen; index
// 0 is the large one.
class IVideoWindow {
public:
    virtual ~IVideoWindow() = default;
    virtual CWnd* GetWnd() = 0;
    virtual void SetIndex(int nIndex) = 0;
    virtual int GetIndex() = 0;
    // The media id shown (user id plus the camera channel), 0 when empty.
    virtual WORD GetMediaID() = 0;
    // Under the window's own lock; 0 also drops the view, the first-frame
    // flag and the receive parameter, stops a local recording and closes
    // the camera pad.
    virtual void SetMediaID(WORD wMediaID) = 0;
    virtual void SetRecvParam(DWORD dwParam) = 0;
    virtual void SetVideoView(IVideoRemote* pView) = 0;
    virtual void OnRecVideoDataMsg(const char* szUserName) = 0;
    // Restarts a receive that has not delivered a picture yet.
    virtual void ReopenVideo(avengine::IMediaControl* pControl) = 0;
    virtual void StopLocalRecord() = 0;
    virtual void ResetFullScreen() = 0;
    // Posts 0x9409 (media id, on) to the main dialog.
    virtual void PostFullScreen(BOOL bOn) = 0;
    // Whether the picture is large enough to show (the rotation passes over
    // shrunk windows); read from the rotation thread.
    virtual BOOL IsViewVisible() { return TRUE; }
};

// The participant panel (template 157).
class IUserListPanel {
public:
    virtual ~IUserListPanel() = default;
    virtual CWnd* GetWnd() = 0;
    virtual void SetLocalUser(WORD wUserID, IConfControl* pConfControl) = 0;
    virtual void AddUser(const ST_USER_INFO* pUser) = 0;
    virtual void RemoveUser(WORD wUserID) = 0;
    virtual void UpdateUser(const ST_USER_INFO* pUser) = 0;
    virtual void SetLocalDevices(BYTE bHasVideo, BYTE bHasAudio, BYTE bVideoDevicesCount, BYTE bVideoDeviceIndex,
                                 BYTE bAudioDevicesCount, BYTE bAudioDeviceIndex) = 0;
    virtual int SetUserSpeakStatus(WORD wUserID, BYTE bStatus) = 0;
    virtual int SetUserLeadStatus(WORD wUserID, BYTE bStatus) = 0;
    virtual void SetUserType(WORD wUserID, BYTE bType) = 0;
    virtual int SetUserBroadcastVideo(WORD wMediaID, BYTE bOn) = 0;
    virtual int SetUserRecvVideo(WORD wMediaID, BYTE bOn) = 0;
    virtual BOOL IsUserBroadcastVideo(WORD wMediaID) = 0;
    // Copies the selected entry; its user id, 0 when none is selected.
    virtual WORD GetSelectedUser(ST_USER_ITEM* pItem) = 0;
    virtual ST_USER_ITEM* FindUser(WORD wUserID) = 0;
    virtual void ClearScreenControlGrants() = 0;
    virtual void AddNode(const ST_NODE_ITEM* pNode) = 0;
    virtual BOOL HasNode(WORD wNodeID) = 0;
    virtual void ClearNodeIds() = 0;
    virtual void AddNodeId(WORD wNodeID) = 0;
    virtual void RemoveStaleNodes() = 0;
    virtual void DeleteAllItems() = 0;
    virtual void ReloadTexts() = 0;
};

// The chat panel (template 156).
class IChatPanel {
public:
    virtual ~IChatPanel() = default;
    virtual CWnd* GetWnd() = 0;
    // The time, the system prefix and the text appended to the system lines.
    virtual void AddSystemMessage(const char* szText) = 0;
    virtual void OnRecvChatMsg(WORD wDestUserID, WORD wSrcUserID, const BYTE* pData, WORD wLength) = 0;
    virtual void AddUser(const ST_USER_INFO* pUser) = 0;
    virtual void RemoveUser(WORD wUserID) = 0;
    virtual void EnableRecipient(BOOL bEnable) = 0;
    virtual void RedrawControls() = 0;
    virtual void ReloadTexts() = 0;
};

// The status bar (template 103).
class IStatusBar {
public:
    virtual ~IStatusBar() = default;
    virtual CWnd* GetWnd() = 0;
    virtual void SetLocalUserName(const char* szName) = 0;
    virtual void SetConfMode(BYTE bMode) = 0;  // 0 free mode, 1 chair mode
    virtual void SetConfName(const char* szName) = 0;
    virtual void SetOnlineCount(int nCount) = 0;
    virtual void KillTimers() = 0;
    virtual void ReloadTexts() = 0;
};

// The control panel (template 229) across the top of the main dialog.
class IControlPanel {
public:
    virtual ~IControlPanel() = default;
    virtual CWnd* GetWnd() = 0;
    // Its height in pixels (the sum of its two background bitmaps').
    virtual int GetPanelHeight() = 0;
    virtual void UpdateRights() = 0;
    virtual void UpdateButtonStates() = 0;
    virtual void UpdateScreenButton() = 0;
    virtual void UpdateMediaButton() = 0;
    virtual void SetSpeakState(BYTE bState) = 0;
    virtual void SetLeadState(BYTE bState, BOOL bLocalUser) = 0;
    virtual void SetUserType(BYTE bType) = 0;
    virtual void EnableSpeakButton(BOOL bAudioPresent) = 0;
    virtual void EnableRecordButton(BOOL bEnable) = 0;
    virtual void SetRecordState(BOOL bRecording) = 0;
    // 1 when the main dialog's chat area is hidden, 0 when shown.
    virtual void SetChatHidden(BYTE bHidden) = 0;
    // The conference-mode button, whose check state the layouts set.
    virtual CHoverBitmapButton* GetModeButton() = 0;
    virtual void BuildMenus() = 0;
    virtual void ReloadTexts() = 0;
};

// The layout popup (template 170), created without parent by the main
// window's deferred start and kept in an application-wide pointer.
class ILayoutPanel {
public:
    virtual ~ILayoutPanel() = default;
    virtual CWnd* GetWnd() = 0;
    virtual void SetPanelType(int nPage, BOOL bShow) = 0;
    virtual void ShowPanel(int nPage, int nSeconds) = 0;
    virtual void ChangeSpeakerVolume(int nDelta) = 0;
    virtual void ChangeMicVolume(int nDelta) = 0;
    virtual void ReloadTexts() = 0;
};

// The second-monitor window (template 389, no parent).
class IDualScreen {
public:
    virtual ~IDualScreen() = default;
    virtual CWnd* GetWnd() = 0;
    // 0 none, 1 to 3 a video layout, 4 to 6 one window at full size.
    virtual int GetMode() = 0;
    virtual int GetMonitorCount() = 0;
    virtual void ShowVideoLayout(IVideoWindow** ppWindows, int nMode) = 0;
    virtual void ShowSingleVideo(IVideoWindow* pWindow, int nMode) = 0;
    virtual void RestoreVideoWindows(BOOL bHide) = 0;
    virtual void LayoutVideos() = 0;
};
