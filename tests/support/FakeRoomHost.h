// A main window for the room views' tests: IRoomHost with settable states,
// recording the calls that act (as "Name(args)" lines). Install it with
// SetRoomHost(&host) and remove it with SetRoomHost(nullptr).
#pragma once

#include "RoomHost.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class FakeRoomHost : public IRoomHost {
 public:
  // States the views read.
  CWnd* mainDlg = nullptr;
  int layoutMode = 0;
  WORD localNode = 1;
  bool canRecvVideo = true;
  std::map<int, BOOL> rights;  // absent: FALSE
  int screenBroadcasting = 0, screenBroadcastState = 0;
  bool remoteControlActive = false;
  std::vector<std::string> presets;
  WORD myUserID = 0;
  BYTE myUserType = 1, mySpeak = 0, myLeading = 0;
  IConfControl* confControl = nullptr;
  IDevicePage* devicePage = nullptr;
  IAVSetting* avSetting = nullptr;
  IAudioPanel* audioPanel = nullptr;
  int extDisplayMode = 0, mediaSharing = 0, mediaShareState = 0;
  BYTE mainArea = 2;
  BOOL chatVisible = TRUE, notFollowing = FALSE;
  BYTE confLocked = 0;
  BYTE docArea = 0;
  WORD mainVideoID = 0;
  BOOL recording = FALSE, secondMonitor = FALSE;
  std::map<int, BYTE> settings;  // absent: 0
  CONFERENCE_INFO* confInfo = nullptr;
  ILayoutPanel* layoutPanel = nullptr;
  std::vector<std::string> calls;

  void Call(const char* format, int a, int b = -1) {
    char line[96];
    if (b < 0)
      std::snprintf(line, sizeof line, format, a);
    else
      std::snprintf(line, sizeof line, format, a, b);
    calls.push_back(line);
  }

  CWnd* GetMainDlg() override { return mainDlg; }
  int GetLayoutMode() override { return layoutMode; }
  BOOL IsTrainingLayout() override { return layoutMode == 7; }
  BYTE GetDocAreaMode() override { return docArea; }
  void SetDocAreaMode(BYTE bMode) override { docArea = bMode; }
  BYTE GetMainAreaMode() override { return mainArea; }
  BOOL IsChatVisible() override { return chatVisible; }
  BOOL IsLayoutEnabled() override { return TRUE; }
  BOOL IsLayoutFullScreen() override { return FALSE; }
  WORD GetMainVideoID() override { return mainVideoID; }
  BOOL IsRecording() override { return recording; }
  int GetExtDisplayMode() override { return extDisplayMode; }
  BOOL HasSecondMonitor() override { return secondMonitor; }
  void ToggleChatArea() override { calls.push_back("ToggleChatArea()"); }
  void LeaveTrainingLayout() override { calls.push_back("LeaveTrainingLayout()"); }
  void ShowChatArea(BOOL bShow) override { Call("ShowChatArea(%d)", bShow); }
  void LayoutTraining(BOOL bRepaint) override { Call("LayoutTraining(%d)", bRepaint); }
  IDevicePage* GetDeviceDlg() override { return devicePage; }
  IAVSetting* GetAVSettingDlg() override { return avSetting; }
  IAudioPanel* GetAudioPanel() override { return audioPanel; }
  ILayoutPanel* GetLayoutPanel() override { return layoutPanel; }
  void BeginDrag() override { calls.push_back("BeginDrag()"); }
  void ShowCycleVideo(IVideoWindow*, WORD wMediaID, WORD*) override { Call("ShowCycleVideo(%d)", wMediaID); }
  void SetTopMostTimer(BOOL bOn) override { Call("SetTopMostTimer(%d)", bOn); }
  void ShowAppShareFrame(int nCmdShow) override { Call("ShowAppShareFrame(%d)", nCmdShow); }
  bool IsRemoteControlActive() override { return remoteControlActive; }
  bool HasRoomPresets() override { return !presets.empty(); }
  int GetRoomPresetCount() override { return (int)presets.size(); }
  CString GetRoomPresetName(int nIndex) override { return presets.at((size_t)nIndex).c_str(); }
  void TransferUserToRoom(WORD wUserID, int nPreset) override { Call("TransferUserToRoom(%d, %d)", wUserID, nPreset); }

  int IsScreenBroadcasting() override { return screenBroadcasting; }
  int GetScreenBroadcastState() override { return screenBroadcastState ? screenBroadcastState : screenBroadcasting; }
  int IsMediaSharing() override { return mediaSharing; }
  int GetMediaShareState() override { return mediaShareState ? mediaShareState : mediaSharing; }
  BOOL IsNotFollowing() override { return notFollowing; }
  WORD GetLocalNodeID() override { return localNode; }
  bool CanRecvVideo() override { return canRecvVideo; }
  void OnRecvVideoResult(WORD wMediaID, WORD wResult, DWORD) override {
    Call("OnRecvVideoResult(%d, %d)", wMediaID, wResult);
  }
  void SendCameraCommand(WORD wMediaID, int nCommand) override { Call("SendCameraCommand(%d, %d)", wMediaID, nCommand); }
  void SendGrantControl(WORD wUserID, BYTE bGrant) override { Call("SendGrantControl(%d, %d)", wUserID, bGrant); }
  void SendRequestControl(WORD wUserID, BYTE bRequest) override {
    Call("SendRequestControl(%d, %d)", wUserID, bRequest);
  }
  void SetDeviceState(BYTE, BYTE, BYTE, BYTE, BYTE, BYTE) override { calls.push_back("SetDeviceState()"); }
  void SetCycleInterval(int nMs) override { Call("SetCycleInterval(%d)", nMs); }
  void SetCycleEnabled(BOOL bEnabled) override { Call("SetCycleEnabled(%d)", bEnabled); }
  void PostRedraw() override { calls.push_back("PostRedraw()"); }

  IConfControl* GetConfControl() override { return confControl; }
  BOOL CheckRight(ConfRight right) override {
    auto it = rights.find((int)right);
    return it != rights.end() && it->second;
  }
  BYTE GetConfSetting(ConfSetting s) override {
    auto it = settings.find((int)s);
    return it == settings.end() ? 0 : it->second;
  }
  WORD GetMyUserID() override { return myUserID; }
  BYTE GetMyUserType() override { return myUserType; }
  BYTE GetMySpeakStatus() override { return mySpeak; }
  BYTE GetMyLeadingStatus() override { return myLeading; }
  BYTE IsConfLocked() override { return confLocked; }
  CONFERENCE_INFO* GetConfInfo() override { return confInfo; }
  CVideoCycle* GetVideoCycle() override { return nullptr; }
};
