// What the room views (participants, chat, status bar, control panel, video
// windows, devices) use of the main window: its layout state and switches,
// its panels, the conference wrapper's rights and settings and the records
// it sends for them. The main window object implements it and installs
// itself (SetRoomHost) for as long as it lives; the views reach it through
// GetRoomHost(), NULL before the main window exists. User-interface thread
// only, except PostRedraw (any thread): the video rotation's thread posts its
// swaps to the main window, which runs ShowCycleVideo on its own thread.
#pragma once

#include "ConfSession.h"
#include "DevicePanels.h"
#include "RoomPanels.h"
#include "threadcheck.h"

class IRoomHost {
 public:
  // ---- the main dialog
  virtual CWnd* GetMainDlg() = 0;
  // Layout mode 0 to 10 (7 training), the document area (byte 1 of the
  // layout state: 0 none, 1 whiteboard, 2 co-browsing) and the main area
  // (2 video, 4 documents, 8 shared media, 16 screen).
  virtual int GetLayoutMode() = 0;
  virtual BOOL IsTrainingLayout() = 0;
  virtual BYTE GetDocAreaMode() = 0;
  // The control panel's document toggles write byte 1 of the layout state.
  virtual void SetDocAreaMode(BYTE bMode) = 0;
  virtual BYTE GetMainAreaMode() = 0;
  virtual BOOL IsChatVisible() = 0;
  virtual BOOL IsLayoutEnabled() = 0;
  virtual BOOL IsLayoutFullScreen() = 0;
  virtual WORD GetMainVideoID() = 0;
  virtual BOOL IsRecording() = 0;
  virtual int GetExtDisplayMode() = 0;
  virtual BOOL HasSecondMonitor() = 0;
  virtual void ToggleChatArea() = 0;
  virtual void LeaveTrainingLayout() = 0;
  virtual void ShowChatArea(BOOL bShow) = 0;
  virtual void LayoutTraining(BOOL bRepaint) = 0;
  virtual IDevicePage* GetDeviceDlg() = 0;
  virtual IAVSetting* GetAVSettingDlg() = 0;
  virtual IAudioPanel* GetAudioPanel() = 0;
  virtual ILayoutPanel* GetLayoutPanel() = 0;
  virtual void BeginDrag() = 0;
  // A rotation swap of a window's video, on the user-interface thread.
  virtual void ShowCycleVideo(IVideoWindow* pWindow, WORD wMediaID, WORD* pOldMediaID) = 0;
  virtual void SetTopMostTimer(BOOL bOn) = 0;
  virtual void ShowAppShareFrame(int nCmdShow) = 0;
  virtual bool IsRemoteControlActive() = 0;
  virtual bool HasRoomPresets() = 0;
  virtual int GetRoomPresetCount() = 0;
  virtual CString GetRoomPresetName(int nIndex) = 0;
  virtual void TransferUserToRoom(WORD wUserID, int nPreset) = 0;

  // ---- the main window object
  virtual int IsScreenBroadcasting() = 0;
  // 0 no screen broadcast, 1 this client broadcasts, 2 it views another participant's.
  virtual int GetScreenBroadcastState() { return IsScreenBroadcasting(); }
  virtual int IsMediaSharing() = 0;
  // 0 no media file shared, 1 this client shares one, 2 it receives another participant's.
  virtual int GetMediaShareState() { return IsMediaSharing(); }
  virtual BOOL IsNotFollowing() = 0;
  virtual WORD GetLocalNodeID() = 0;
  virtual bool CanRecvVideo() = 0;
  // The answer to a receive-video request; (media id, 0, 0) stops it.
  virtual void OnRecvVideoResult(WORD wMediaID, WORD wResult, DWORD dwValue) = 0;
  virtual void SendCameraCommand(WORD wMediaID, int nCommand) = 0;
  virtual void SendGrantControl(WORD wUserID, BYTE bGrant) = 0;
  virtual void SendRequestControl(WORD wUserID, BYTE bRequest) = 0;
  virtual void SetDeviceState(BYTE bHasVideo, BYTE bHasAudio, BYTE bVideoDevicesCount, BYTE bVideoDeviceIndex,
                              BYTE bAudioDevicesCount, BYTE bAudioDeviceIndex) = 0;
  virtual void SetCycleInterval(int nMs) = 0;
  virtual void SetCycleEnabled(BOOL bEnabled) = 0;
  // Posts the redraw request that sends the layout state (any thread).
  virtual void PostRedraw() = 0;

  // ---- the conference wrapper
  virtual IConfControl* GetConfControl() = 0;
  virtual BOOL CheckRight(ConfRight right) = 0;
  virtual BYTE GetConfSetting(ConfSetting setting) = 0;
  virtual WORD GetMyUserID() = 0;
  virtual BYTE GetMyUserType() = 0;
  virtual BYTE GetMySpeakStatus() = 0;
  virtual BYTE GetMyLeadingStatus() = 0;
  virtual BYTE IsConfLocked() = 0;
  virtual CONFERENCE_INFO* GetConfInfo() = 0;
  virtual CVideoCycle* GetVideoCycle() = 0;

 protected:
  ~IRoomHost() = default;
};

// The main window while it exists, else NULL. The slot belongs to the
// user-interface thread: the one that installs the host (or, before that,
// the first to ask); a call from any other thread is reported. A thread that
// posts redraws keeps the pointer it was given on the user-interface thread.
inline CThreadChecker g_roomHostThread;
inline IRoomHost* g_roomHost GUARDED_BY(g_roomHostThread) = nullptr;

inline IRoomHost* GetRoomHost() {
  g_roomHostThread.Check("GetRoomHost");
  return g_roomHost;
}
inline void SetRoomHost(IRoomHost* pHost) {
  g_roomHostThread.Detach();  // the installing thread becomes the owner
  g_roomHostThread.Check("SetRoomHost");
  g_roomHost = pHost;
}
