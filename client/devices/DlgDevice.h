// The device settings page (template 151): microphone, speaker, audio codec
// and processing, and per camera (up to four) input, picture size, encoder,
// frame rate, bit rate and pan/tilt/zoom port and protocol. A child of the
// audio/video settings dialog's tab control, arranged as the audio or the
// video page by the tab shown (message 0x6A).
//
// The page also
// - keeps the settings: the current record (loaded from and saved to
//   "Velmora.ini" in the program folder, and running) and the working record
//   (what the controls show);
// - starts capture from the current record at media start
//   (GStartAVCapture), re-tunes only what changed on Apply (ApplySettings)
//   and stops it at media release (StopAVCapture);
// - owns one pan/tilt/zoom head per camera (ControlCamera);
// - reads and sets another participant's settings (types 259, 260, 261).
//
// Threads: everything on the user-interface thread, except
// PostCaptureCommand (any thread: one atomic slot per channel, applied on
// timer 1008 of the page). A TAC head's exchanges run on a worker of its own
// so the pad's repeats never hold the user-interface thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "CameraControl.h"
#include "DeviceRecords.h"
#include "ImageButton.h"
#include "SkinComboBox.h"
#include "SkinDialog.h"
#include "SkinSliderCtrl.h"
#include "TransparentStatic.h"
#include "avengine.h"
#include "afxcmn.h"
#include "DevicePanels.h"

#define IDD_DLG_DEVICE 151

enum {
  IDC_DEV_AUDIOCAP = 1061,
  IDC_DEV_AUDIOCODEC = 1062,
  IDC_DEV_AUDIOPLAY = 1059,
  IDC_DEV_VAD = 1035,
  IDC_DEV_AUTOVOLUME = 2044,
  IDC_DEV_HIGHLOST = 1022,
  IDC_DEV_AEC = 1048,
  IDC_DEV_ANS = 1049,
  IDC_DEV_AGC = 1050,
  IDC_DEV_LOCALPLAY = 1051,
  IDC_DEV_MODETCP = 1054,
  IDC_DEV_EXTNOISE = 1055,
  IDC_DEV_VOICEFIRST = 1056,
  IDC_DEV_EXTVIDEO = 1107,
  IDC_DEV_SMOOTH = 1108,
  IDC_DEV_DEBLOCK = 1109,
  IDC_DEV_CAMERA = 1066,
  IDC_DEV_INPUT = 1029,
  IDC_DEV_SIZE = 1040,
  IDC_DEV_ENCODER = 1027,
  IDC_DEV_ENCODEMODE = 2030,
  IDC_DEV_FRAMERATE = 1025,
  IDC_DEV_FRAMESPIN = 1026,
  IDC_DEV_KEYFRAME = 1032,
  IDC_DEV_KEYSPIN = 1033,
  IDC_DEV_FRAMESLIDER = 1191,
  IDC_DEV_LEVEL = 1060,
  IDC_DEV_MAXRATE = 1090,
  IDC_DEV_NETWORK = 1089,
  IDC_DEV_COMPRESSION = 1093,
  IDC_DEV_PORT = 1052,
  IDC_DEV_PROTOCOL = 1053,
  IDC_DEV_PREFERRED = 1067,
  IDC_DEV_PROPERTY = 1091,
  IDC_DEV_DEFAULTS = 1092,
  IDC_DEV_APPLY = 1015,
  IDC_DEV_CANCEL = 1016,
  IDC_DEV_TITLE = 2033,
  IDC_DEV_AUDIOTITLE = 2034,
  IDC_DEV_VIDEOTITLE = 2035,
};

#define DEVICE_TIMER_CAPTURE 1008
#define WM_DEVICE_CAPTURE_COMMAND 0x900
#define WM_DEVICE_ARRANGE 0x6A

class CHeadWorker;

class CDlgDevice : public CSkinDialog, public IDevicePage {
 public:
  explicit CDlgDevice(CWnd* pParent = nullptr);
  ~CDlgDevice() override;
  BOOL CreatePanel(CWnd* pParent);
  BOOL DestroyWindow() override;

  // IDevicePage
  CWnd* GetWnd() override { return this; }
  void SetConfManager(IConfControl* pConfControl) override { m_pConfControl = pConfControl; }
  void SetMainWnd(void* pMainFrm) override { m_pMainFrm = pMainFrm; }
  void SetMyUserID(WORD wUserID) override { m_dwMyUserID = wUserID; }
  void SetMediaControls(avengine::IMediaControl** ppControls) override;
  void GStartAVCapture(BOOL* pAudioOk, BOOL* pVideoOk) override;
  void StopAVCapture() override;
  void PostCaptureCommand(WORD wChannel, WORD wValue) override;
  void ControlCamera(WORD wChannel, int nCommand) override;
  void ControlRemoteCamera(WORD wSrcUserID, WORD wChannel, int nCommand) override;
  void OnUserLeave(WORD wUserID) override;
  void ShowDeviceParam(WORD wMediaID) override;
  void OnHandleGetParam(WORD wSrcUserID) override;
  void OnHandleRespParam(WORD wSrcUserID, const BYTE* pData, WORD wLength) override;
  void OnHandleSetParam(WORD wSrcUserID, const BYTE* pData, WORD wLength) override;
  void ReloadTexts() override;

  // Capture start with both results as bytes: audio started, video mask.
  void GStartAVCapture(BYTE* pAudioStarted, BYTE* pVideoMask);
  // Applies the working record to the running engine; TRUE when the current
  // record changed (then copied from the working record).
  BOOL ApplySettings();
  int ApplyVideoDevice(int nCamera, ST_VIDEO_DEVICE_SETTING* pRunning, ST_VIDEO_DEVICE_SETTING* pWanted,
                       IVideoLocal* pVideo);
  // Width and height of size entry nIndex of one camera: its own size list
  // once probed, else the fixed sizes; an index past the list gives 352 x 288.
  void GetVideoSize(int nCamera, int nIndex, int* pWidth, int* pHeight);
  static void LoadBitrateParam(int nLevel, int nCodec, ST_VIDEO_DEVICE_SETTING* pCamera) {
    LoadBitrateParamInto(nLevel, nCodec, pCamera);
  }
  void LoadSettings();
  void SaveSettings();
  void ReadControls(ST_DEVICE_SETTING* pRecord, BOOL bToRecord);
  BOOL UpdateDataVideoParam(int nCamera, ST_DEVICE_SETTING* pRecord, BOOL bToRecord);
  void FillDeviceLists();
  void Arrange();

  // What tests and pictures look at.
  const ST_DEVICE_SETTING& GetCurrent() const { return m_Current; }
  const ST_DEVICE_SETTING& GetWorking() const { return m_Working; }
  ST_DEVICE_SETTING& Working() { return m_Working; }
  BOOL IsRemoteMode() const { return m_bRemoteMode; }
  // The participant whose devices the page edits (empty for the own).
  CString RemoteUserName();
  // Tells the settings dialog the page sits in whose devices it shows.
  void ShowWhose();
  BYTE GetVideoMask() const { return m_bVideoMask; }
  BYTE GetAudioStarted() const { return m_bAudioStarted; }
  ICameraControl* GetHead(int nCamera) const { return nCamera >= 0 && nCamera < 4 ? m_pHeads[nCamera] : nullptr; }
  const CString& GetIniPath() const { return m_strIniPath; }
  int GetOwnSizeCount(int nCamera) const { return m_OwnSizes[nCamera & 3].count; }
  int GetRemoteInputCount(int nCamera) const { return m_RemoteInputs[nCamera & 3].count; }
  BYTE GetFecType() const { return m_bFECType; }

  // The modal prompt that no camera captures any more (tests replace it).
  virtual void ShowNoCameraPrompt();
  // The modal prompt that a camera refused new settings and goes on with
  // those it had (tests replace it).
  virtual void ShowCameraKeptPrompt(const CString& strText);
  // The media engine's cameras (tests list their own).
  virtual int GetVideoDevicesCount() { return OrvMedia_Video_GetDevicesCount(); }
  virtual int GetVideoDeviceName(int nIndex, char* buffer, int size) {
    return OrvMedia_Video_GetDeviceName(nIndex, buffer, size);
  }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override {}
  void OnCancel() override { OnBtnCancel(); }
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg void OnClose();
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg LRESULT OnArrange(WPARAM, LPARAM);
  afx_msg LRESULT OnShowSetPrompt(WPARAM, LPARAM);
  afx_msg void OnCameraDropDown();
  afx_msg void OnCameraSelChange();
  DECLARE_MESSAGE_MAP()

  void OnBtnApply();
  void OnBtnCancel();
  void OnBtnDefault();
  void OnBtnVideoProperty();
  void RunCaptureCommand(int nChannel, int nValue);
  void DestroyHead(int nCamera);
  void CreateHead(int nCamera, const ST_VIDEO_DEVICE_SETTING& v);
  void SendToRemote(WORD wType, const void* pData, WORD wLength);
  void SetSpinValue(UINT nSpin, int nValue, int nMin, int nMax);
  void FillCameraLists(int nCamera);
  void ClearRemoteControls();
  // The prompt that no camera captures any more, shown after the caller
  // returned (never inside the conference poll).
  void PromptNoCamera();
  // The same for a camera put back to the capture it ran.
  void PromptCameraKept(int nCamera);
  BOOL StartVideo(int nCamera, const ST_VIDEO_DEVICE_SETTING& v, int nWidth, int nHeight, IVideoLocal* video);
  int CameraListCount();
  enum { kPromptNoCamera = 0, kPromptCameraKept = 1 };

  // Lists of one camera: count and names.
  struct InputList {
    BYTE count = 0;
    char names[MAX_CAMERA_INPUTS][INPUT_NAME_SIZE] = {};
  };
  struct SizeList {
    BYTE count = 0;
    char names[MAX_CAMERA_SIZES][SIZE_NAME_SIZE] = {};
  };

 private:
  CSkinComboBox m_cbAudioCap, m_cbAudioCodec, m_cbAudioPlay, m_cbCamera, m_cbInput, m_cbSize, m_cbEncoder,
      m_cbEncodeMode, m_cbLevel, m_cbMaxRate, m_cbNetwork, m_cbCompression, m_cbPort, m_cbProtocol, m_cbPreferred;
  CSkinSliderCtrl m_sliderFrame;
  CSpinButtonCtrl m_spinFrame, m_spinKey;
  CImageButton m_btnProperty, m_btnDefaults, m_btnApply, m_btnCancel;
  std::vector<std::unique_ptr<CTransparentStatic>> m_labels;
  CFont m_fontTitle, m_fontSubTitle;

  BOOL m_bDeblock = 1, m_bExtVideo = 1, m_bSmooth = 1, m_bExtNoise = 1, m_bVoiceFirst = 1;
  CString m_strIniPath;
  BOOL m_bChanged = FALSE;
  BOOL m_bRemoteMode = FALSE;
  avengine::IMediaControl* m_pMainControl = nullptr;
  avengine::IMediaControl* m_pControls[4] = {};
  IConfControl* m_pConfControl = nullptr;
  void* m_pMainFrm = nullptr;
  ICameraControl* m_pHeads[4] = {};
  std::unique_ptr<CHeadWorker> m_workers[4];
  // Who set each head moving from afar (0: nobody).
  WORD m_wMovedBy[4] = {};
  ST_DEVICE_SETTING m_Working;
  ST_DEVICE_SETTING m_Current;
  InputList m_OwnInputs[4], m_RemoteInputs[4];
  SizeList m_OwnSizes[4], m_RemoteSizes[4];
  BYTE m_bFECType = 3;
  WORD m_wMaxBitrate[MAX_BITRATE_ENTRIES] = {};
  DWORD m_dwRemoteUserID = 0;
  DWORD m_dwMyUserID = 0;
  DWORD m_dwChannel = 0;
  BYTE m_bAudioStarted = 0;
  BYTE m_bVideoMask = 0;
  // The picture size each camera captures at since its last start (0: none).
  struct RunningSize {
    int width = 0, height = 0;
  };
  RunningSize m_Running[4];
  // The size each channel's engine asked for last (-1: none), from any thread.
  std::atomic<int> m_nPendingSize[4] = {-1, -1, -1, -1};
  // A 260 is taken once per 259, from the user asked.
  BOOL m_bAwaitingParam = FALSE;
};
