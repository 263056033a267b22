// The device and settings windows the main dialog creates, as the main
// window sees them (see RoomPanels.h for the pattern).
#pragma once

#include "afxwin.h"

class IConfControl;
struct IAudioStream;
namespace avengine {
struct IMediaControl;
}

// The microphone/speaker panel (template 165) at the foot of the left
// column; its buttons 1005 (microphone mute) and 1006 (speaker mute) take
// WM_COMMAND with notification code 1.
class IAudioPanel {
public:
    virtual ~IAudioPanel() = default;
    virtual CWnd* GetWnd() = 0;
    virtual void SetMediaControl(IAudioStream* pAudio) = 0;
    virtual void Stop() = 0;
};

// The audio/video settings dialog (template 409, hidden): hosts the device
// page in its skinned tab control.
class IAVSetting {
public:
    virtual ~IAVSetting() = default;
    virtual CWnd* GetWnd() = 0;
    // The tab control that is the device page's parent.
    virtual CWnd* GetTabCtrl() = 0;
    // Adds a tab showing pPage; the first tab becomes current.
    virtual void AddPage(CWnd* pPage, LPCTSTR lpszText) = 0;
    virtual void ReloadTexts() = 0;
};

// The system settings dialog (template 405, hidden).
class ISysSetting {
public:
    virtual ~ISysSetting() = default;
    virtual CWnd* GetWnd() = 0;
    virtual void ReloadTexts() = 0;
};

// The device settings page (template 151), a child of the settings
// dialog's tab control.
class IDevicePage {
public:
    virtual ~IDevicePage() = default;
    virtual CWnd* GetWnd() = 0;
    virtual void SetConfManager(IConfControl* pConfControl) = 0;
    // The main window object, which the page reports its devices to.
    virtual void SetMainWnd(void* pMainFrm) = 0;
    virtual void SetMyUserID(WORD wUserID) = 0;
    // Four media controls, index = camera channel.
    virtual void SetMediaControls(avengine::IMediaControl** ppControls) = 0;
    virtual void GStartAVCapture(BOOL* pAudioOk, BOOL* pVideoOk) = 0;
    virtual void StopAVCapture() = 0;
    // Stores both and applies the value to that camera on a 10 ms timer of
    // the page; safe from the media engine's threads.
    virtual void PostCaptureCommand(WORD wChannel, WORD wValue) = 0;
    virtual void ControlCamera(WORD wChannel, int nCommand) = 0;
    // A camera command from another participant (record 263): as
    // ControlCamera, and a head that participant set moving is stopped
    // when the participant leaves (OnUserLeave).
    virtual void ControlRemoteCamera(WORD wSrcUserID, WORD wChannel, int nCommand) = 0;
    virtual void OnUserLeave(WORD wUserID) = 0;
    virtual void ShowDeviceParam(WORD wMediaID) = 0;
    virtual void OnHandleGetParam(WORD wSrcUserID) = 0;
    // The sender's user id first: an answer is taken only from the user
    // asked, settings only from a sender other than the own user.
    virtual void OnHandleRespParam(WORD wSrcUserID, const BYTE* pData, WORD wLength) = 0;
    virtual void OnHandleSetParam(WORD wSrcUserID, const BYTE* pData, WORD wLength) = 0;
    virtual void ReloadTexts() = 0;
};
