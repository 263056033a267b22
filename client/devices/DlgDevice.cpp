#include "DlgDevice.h"
#include "SkinDialog.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <thread>

#include "AppGlobals.h"
#include "DebugLog.h"
#include "DeviceResources.h"
#include "DlgSettings.h"
#include "PromptDlg.h"
#include "RelayRecords.h"
#include "RoomHost.h"
#include "avengine.h"
#include "critsec.h"

namespace {

const COLORREF kKey = RGB(255, 0, 0);
constexpr UINT WM_DEVICE_PROMPT = WM_APP + 0x48;

// The picture sizes combo 1040 holds from its template.
const int kFixedSizes[6][2] = {{176, 144}, {320, 240}, {352, 288}, {640, 480}, {704, 576}, {720, 576}};
// Tried in this order when a camera refuses its size.
const int kFallbackSizes[7][2] = {{176, 144}, {320, 240}, {352, 288}, {640, 480},
                                  {704, 576}, {720, 576}, {800, 600}};
// SetFec arguments by NetStatus.
const int kFec[4][3] = {{0, 0, 0}, {1, 12, 3}, {1, 12, 6}, {1, 12, 12}};

// A stored index against a list of c entries: v when inside, else the first
// entry unless the list is empty or v means "none" (255).
int Clamp(int v, int c) {
  if (v >= 0 && v < c) return v;
  if (c > 0 && v != 255) return 0;
  return -1;
}

void SetCheck(CWnd* dlg, UINT id, BOOL on) {
  if (CWnd* w = dlg->GetDlgItem(id)) ::SendMessage(w->m_hWnd, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}
BYTE GetCheck(CWnd* dlg, UINT id) {
  CWnd* w = dlg->GetDlgItem(id);
  return w && ::SendMessage(w->m_hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

// A list with nothing selected (empty, as a camera without inputs leaves
// it, or showing a stored "none") gives nothing back: the record keeps its
// value, never the 255 of "no selection".
template <class T>
void TakeSelection(CComboBox& combo, T& field) {
  const int sel = combo.GetCurSel();
  if (sel >= 0) field = T(sel);
}

// The ini value as the page keeps it: one byte.
BYTE IniByte(const char* section, const char* key, int def, const CString& ini) {
  return BYTE(GetPrivateProfileInt(section, key, def, ini));
}
void IniWrite(const char* section, const char* key, int value, const CString& ini) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  WritePrivateProfileString(section, key, text, ini);
}

void CopyName(char* dst, size_t size, const std::string& src) {
  const size_t n = std::min(src.size(), size - 1);
  memcpy(dst, src.data(), n);
  dst[n] = 0;
}

}  // namespace

// A TAC head's commands on a thread of its own: the newest command waiting
// replaces an older one that has not started.
class CHeadWorker {
 public:
  explicit CHeadWorker(ICameraControl* head) : m_head(head), m_thread([this] { Run(); }) {}
  ~CHeadWorker() {
    {
      CMutexScope g(m_lock);
      m_quit = true;
    }
    m_wake.notify_one();
    m_thread.join();
  }
  void Post(int nCommand) {
    {
      CMutexScope g(m_lock);
      m_pending = nCommand;
    }
    m_wake.notify_one();
  }

 private:
  void Run() {
    CMutexScope lk(m_lock);
    for (;;) {
      while (!m_quit && m_pending < 0) lk.Wait(m_wake);
      if (m_quit) return;
      const int c = std::exchange(m_pending, -1);
      lk.Unlock();
      Dispatch(m_head, c);
      lk.Lock();
    }
  }

 public:
  static void Dispatch(ICameraControl* head, int nCommand) {
    switch (nCommand) {
      case 1: head->TurnLeft(); break;
      case 2: head->TurnRight(); break;
      case 3: head->TurnUp(); break;
      case 4: head->TurnDown(); break;
      case 5: head->ZoomOut(); break;
      case 6: head->ZoomIn(); break;
      default: head->Stop(); break;
    }
  }

 private:
  ICameraControl* m_head;
  CStdMutex m_lock;
  std::condition_variable m_wake;
  int m_pending GUARDED_BY(m_lock) = -1;
  bool m_quit GUARDED_BY(m_lock) = false;
  std::thread m_thread;
};

BEGIN_MESSAGE_MAP(CDlgDevice, CSkinDialog)
ON_WM_TIMER()
ON_WM_HSCROLL()
ON_WM_CLOSE()
ON_WM_CTLCOLOR()
ON_MESSAGE(WM_DEVICE_ARRANGE, OnArrange)
ON_MESSAGE(WM_DEVICE_PROMPT, OnShowSetPrompt)
ON_CBN_DROPDOWN(IDC_DEV_CAMERA, OnCameraDropDown)
ON_CBN_SELCHANGE(IDC_DEV_CAMERA, OnCameraSelChange)
END_MESSAGE_MAP()

CDlgDevice::CDlgDevice(CWnd* pParent) : CSkinDialog(IDD_DLG_DEVICE, pParent) {}

CDlgDevice::~CDlgDevice() {
  for (int i = 0; i < 4; i++) DestroyHead(i);
}

BOOL CDlgDevice::CreatePanel(CWnd* pParent) {
  RegisterDeviceResources();
  return CDialog::Create(IDD_DLG_DEVICE, pParent);
}

BOOL CDlgDevice::DestroyWindow() { return CSkinDialog::DestroyWindow(); }

void CDlgDevice::DoDataExchange(CDataExchange* pDX) {
  CSkinDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_DEV_AUDIOCAP, m_cbAudioCap);
  DDX_Control(pDX, IDC_DEV_AUDIOCODEC, m_cbAudioCodec);
  DDX_Control(pDX, IDC_DEV_AUDIOPLAY, m_cbAudioPlay);
  DDX_Control(pDX, IDC_DEV_CAMERA, m_cbCamera);
  DDX_Control(pDX, IDC_DEV_INPUT, m_cbInput);
  DDX_Control(pDX, IDC_DEV_SIZE, m_cbSize);
  DDX_Control(pDX, IDC_DEV_ENCODER, m_cbEncoder);
  DDX_Control(pDX, IDC_DEV_ENCODEMODE, m_cbEncodeMode);
  DDX_Control(pDX, IDC_DEV_LEVEL, m_cbLevel);
  DDX_Control(pDX, IDC_DEV_MAXRATE, m_cbMaxRate);
  DDX_Control(pDX, IDC_DEV_NETWORK, m_cbNetwork);
  DDX_Control(pDX, IDC_DEV_COMPRESSION, m_cbCompression);
  DDX_Control(pDX, IDC_DEV_PORT, m_cbPort);
  DDX_Control(pDX, IDC_DEV_PROTOCOL, m_cbProtocol);
  DDX_Control(pDX, IDC_DEV_PREFERRED, m_cbPreferred);
  DDX_Control(pDX, IDC_DEV_FRAMESLIDER, m_sliderFrame);
  DDX_Control(pDX, IDC_DEV_FRAMESPIN, m_spinFrame);
  DDX_Control(pDX, IDC_DEV_KEYSPIN, m_spinKey);
  DDX_Control(pDX, IDC_DEV_PROPERTY, m_btnProperty);
  DDX_Control(pDX, IDC_DEV_DEFAULTS, m_btnDefaults);
  DDX_Control(pDX, IDC_DEV_APPLY, m_btnApply);
  DDX_Control(pDX, IDC_DEV_CANCEL, m_btnCancel);
  DDX_Check(pDX, IDC_DEV_DEBLOCK, m_bDeblock);
  DDX_Check(pDX, IDC_DEV_EXTVIDEO, m_bExtVideo);
  DDX_Check(pDX, IDC_DEV_SMOOTH, m_bSmooth);
  DDX_Check(pDX, IDC_DEV_EXTNOISE, m_bExtNoise);
  DDX_Check(pDX, IDC_DEV_VOICEFIRST, m_bVoiceFirst);
}

BOOL CDlgDevice::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  LoadDlgLangText(this, IDD_DLG_DEVICE);
  // The labels draw transparently over the page.
  for (CWnd* c = GetWindow(GW_CHILD); c; c = c->GetWindow(GW_HWNDNEXT)) {
    char cls[32] = {};
    ::GetClassName(c->m_hWnd, cls, sizeof cls);
    if (_stricmp(cls, "Static") != 0) continue;
    auto label = std::make_unique<CTransparentStatic>();
    label->SubclassWindow(c->m_hWnd);
    label->SetAlignLeft();
    m_labels.push_back(std::move(label));
  }
  CFont* ui = g_fontUI.m_hObject ? &g_fontUI : GetFont();
  for (CWnd* c = GetWindow(GW_CHILD); c; c = c->GetWindow(GW_HWNDNEXT)) {
    const int id = c->GetDlgCtrlID();
    if (id == IDC_DEV_CAMERA || id == IDC_DEV_COMPRESSION || id == IDC_DEV_ENCODEMODE) continue;
    if (ui) c->SetFont(ui, FALSE);
  }
  LOGFONT lf = {};
  if (ui) ui->GetLogFont(&lf);
  lf.lfWeight = FW_BOLD;
  m_fontTitle.CreateFontIndirect(&lf);
  lf.lfWeight = FW_SEMIBOLD;
  m_fontSubTitle.CreateFontIndirect(&lf);
  if (CWnd* w = GetDlgItem(IDC_DEV_TITLE)) w->SetFont(&m_fontTitle);
  if (CWnd* w = GetDlgItem(IDC_DEV_AUDIOTITLE)) w->SetFont(&m_fontSubTitle);
  if (CWnd* w = GetDlgItem(IDC_DEV_VIDEOTITLE)) w->SetFont(&m_fontSubTitle);
  for (auto& l : m_labels)
    if (l->GetDlgCtrlID() == IDC_DEV_TITLE) l->SetTextColor(RGB(240, 240, 240));

  m_btnApply.SetBitmaps(LoadSkinBitmap("skins\\ZelBG\\Zel_MO.bmp"), kKey, LoadSkinBitmap("skins\\ZelBG\\Zel_NOM.bmp"),
                        kKey);
  m_btnCancel.SetBitmaps(LoadSkinBitmap("skins\\ZelBG\\Zel_MO.bmp"), kKey, LoadSkinBitmap("skins\\ZelBG\\Zel_NOM.bmp"),
                         kKey);
  m_btnDefaults.SetBitmaps(LoadSkinBitmap("skins\\ZelBG\\Zel_CIK.bmp"), kKey,
                           LoadSkinBitmap("skins\\ZelBG\\Zel_ML.bmp"), kKey);
  m_btnProperty.SetBitmaps(LoadSkinBitmap("skins\\ZelBG\\Zel_CK.bmp"), kKey,
                           LoadSkinBitmap("skins\\ZelBG\\Zel_VNO.bmp"), kKey);
  m_btnApply.SetWindowText(LoadLangText("CTRLS_APPLY"));
  m_btnCancel.SetWindowText(LoadLangText("CTRLS_POPCANCEL"));
  m_btnDefaults.SetWindowText(LoadLangText("CTRLS_DS"));
  m_btnProperty.SetWindowText(LoadLangText("CTRLS_VA"));

  m_strIniPath = ProgramDrivePath() + "Velmora.ini";
  // Hidden controls of the template: the TCP switch, the encode mode, the
  // preferred device and the key-frame field.
  for (UINT id : {UINT(IDC_DEV_MODETCP), 2037u, UINT(IDC_DEV_ENCODEMODE), UINT(IDC_DEV_PREFERRED),
                  UINT(IDC_DEV_KEYFRAME), UINT(IDC_DEV_KEYSPIN)})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
  // The page shows one group at a time: the audio group on the audio tab,
  // the video group (moved up) on the video tab.
  SetWindowPos(nullptr, 0, 0, 505, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  m_spinFrame.SetRange32(1, 50);
  m_spinFrame.SetBuddy(GetDlgItem(IDC_DEV_FRAMERATE));
  m_spinKey.SetRange32(1, 255);
  m_spinKey.SetBuddy(GetDlgItem(IDC_DEV_KEYFRAME));

  if (m_cbProtocol.GetCount() == 0) {
    m_cbProtocol.AddString(LoadLangText("CTRLS_NONE"));
    for (int i = 0; i < GetCameraProtocolCount(); i++) {
      char name[260] = {};
      if (GetCameraProtocolName(i, name, sizeof name) < 1) break;
      m_cbProtocol.AddString(name);
    }
  }
  // The items of the template: six picture sizes, two encode modes.
  if (m_cbSize.GetCount() == 0)
    for (const char* size : {"176 * 144", "320 * 240", "352 * 288", "640 * 480", "704 * 576", "720 * 576"})
      m_cbSize.AddString(size);
  if (m_cbEncodeMode.GetCount() == 0) {
    m_cbEncodeMode.AddString("MPEG4");
    m_cbEncodeMode.AddString("H264");
  }
  m_cbEncodeMode.SetCurSel(0);
  m_cbPort.AddString(LoadLangText("CTRLS_NONE"));
  for (int i = 1; i <= 4; i++) {
    char port[8];
    snprintf(port, sizeof port, "COM%d", i);
    m_cbPort.AddString(port);
  }
  for (const char* key : {"CTRLS_NO", "CTRLS_LIT", "CTRLS_SOM", "CTRLS_MAY"}) m_cbNetwork.AddString(LoadLangText(key));
  m_cbCompression.AddString(LoadLangText("CTRLS_IDD151_mode1"));
  m_cbCompression.AddString(LoadLangText("CTRLS_IDD151_mode2"));
  m_cbCompression.SetCurSel(0);

  for (int i = 0; i < 4; i++) {
    m_OwnInputs[i] = InputList();
    m_RemoteInputs[i] = InputList();
    m_OwnSizes[i] = SizeList();
    m_RemoteSizes[i] = SizeList();
  }
  m_Current = ST_DEVICE_SETTING();
  LoadSettings();
  m_Working = m_Current;

  m_sliderFrame.SetThumbBitmap(345, 7, 11);
  m_sliderFrame.SetChannelBitmaps(341, 344);
  m_sliderFrame.EnablePercentTip(TRUE);
  m_sliderFrame.SetStretchMode(FALSE);
  m_sliderFrame.SetRange(1, 50);
  Arrange();
  return TRUE;
}

// ---- settings ---------------------------------------------------------------------------------

void CDlgDevice::LoadSettings() {
  const CString& ini = m_strIniPath;
  ST_DEVICE_SETTING& s = m_Current;
  s.AudioCap = IniByte("AudioCFG", "AudioCap", 0, ini);
  if (s.AudioCap >= OrvMedia_Audio_GetCapDevicesCount()) s.AudioCap = 0;
  s.EncoderType = IniByte("AudioCFG", "EncoderType", 0, ini);
  s.EncoderTypeID = IniByte("AudioCFG", "EncoderTypeID", 6, ini);
  s.AudioDevice = IniByte("AudioCFG", "AudioDevice", 0, ini);
  if (s.AudioDevice >= OrvMedia_Audio_GetPlayDevicesCount()) s.AudioDevice = 0;
  s.VAD = IniByte("AudioCFG", "VAD", 1, ini);
  s.AutoVolume = IniByte("AudioCFG", "AutoVolume", 1, ini);
  s.ArtiHighLost = IniByte("AudioCFG", "ArtiHighLost", 0, ini);
  m_bFECType = IniByte("AudioCFG", "FECType", 3, ini);
  s.AEC = IniByte("AudioCFG", "AEC", 1, ini);
  s.ANS = IniByte("AudioCFG", "ANS", 1, ini);
  s.AGC = IniByte("AudioCFG", "AGC", 0, ini);
  s.LocalPlayback = IniByte("AudioCFG", "LocalPlayback", 0, ini);

  // The preset lists and the maximum bit-rate table.
  if (m_cbLevel.m_hWnd) {
    m_cbLevel.ResetContent();
    m_cbMaxRate.ResetContent();
    m_cbMaxRate.AddString(LoadLangText("CTRLS_INFINITE"));
    for (int n = 0; n < PRESET_LEVELS; n++) {
      m_cbLevel.AddString(PresetName(n).c_str());
      m_cbMaxRate.AddString(PresetName(n).c_str());
    }
  }
  for (int n = 0; n < MAX_BITRATE_ENTRIES; n++) m_wMaxBitrate[n] = MaxBitrateKbps(n);

  s.ModeTCP = g_bModeTCP;
  // Read as a whole number, never as a byte: 256 must not become 0.
  const int iniCount = int(GetPrivateProfileInt("VideoCFG", "VideoDeviceCount", 0, ini));
  s.VideoDeviceCount = BYTE(std::min(4, std::max(iniCount, GetVideoDevicesCount())));
  s.PreferredDevice = 0;
  s.VedioCap = BYTE(std::min<UINT>(GetPrivateProfileInt("VideoCFG", "VedioCap", 0, ini), 3));
  for (int n = 0; n < UsableCameraCount(s.VideoDeviceCount); n++) {
    char sec[32];
    snprintf(sec, sizeof sec, "VideoDevice_%d", n + 1);
    ST_VIDEO_DEVICE_SETTING& v = s.Video[n];
    v.VideoInput = IniByte(sec, "VideoInput", 0, ini);
    v.VideoSize = IniByte(sec, "VideoSize", 1, ini);
    v.VideoCodec = IniByte(sec, "VideoCodec", 0, ini);
    v.VideoEncodeMode = IniByte(sec, "VideoEncodeMode", 1, ini);
    v.FrameSpeed = IniByte(sec, "FrameSpeed", 15, ini);
    v.KeyFrame = IniByte(sec, "KeyFrame", 15, ini);
    v.LevelRate = IniByte(sec, "LevelRate", 1, ini);
    v.ComPort = static_cast<signed char>(GetPrivateProfileInt(sec, "ComPort", -1, ini));
    v.CameraMode = static_cast<signed char>(GetPrivateProfileInt(sec, "CameraMode", -1, ini));
    v.NetStatus = IniByte(sec, "NetStatus", 0, ini);
    v.MaxBitrate = WORD(GetPrivateProfileInt(sec, "MaxBitrate", 0, ini));
    LoadBitrateParam(v.LevelRate, v.VideoCodec, &v);
  }
}

void CDlgDevice::SaveSettings() {
  const CString& ini = m_strIniPath;
  const ST_DEVICE_SETTING& s = m_Current;
  IniWrite("AudioCFG", "AudioCap", s.AudioCap, ini);
  IniWrite("AudioCFG", "EncoderType", s.EncoderType, ini);
  IniWrite("AudioCFG", "EncoderTypeID", s.EncoderTypeID, ini);
  IniWrite("AudioCFG", "AudioDevice", s.AudioDevice, ini);
  IniWrite("AudioCFG", "VAD", s.VAD, ini);
  IniWrite("AudioCFG", "AutoVolume", s.AutoVolume, ini);
  IniWrite("AudioCFG", "ArtiHighLost", s.ArtiHighLost, ini);
  IniWrite("AudioCFG", "AEC", s.AEC, ini);
  IniWrite("AudioCFG", "ANS", s.ANS, ini);
  IniWrite("AudioCFG", "AGC", s.AGC, ini);
  IniWrite("AudioCFG", "LocalPlayback", s.LocalPlayback, ini);
  IniWrite("VideoCFG", "VedioCap", s.VedioCap, ini);
  IniWrite("VideoCFG", "ModeTCP", s.ModeTCP, ini);
  for (int n = 0; n < UsableCameraCount(s.VideoDeviceCount); n++) {
    char sec[32];
    snprintf(sec, sizeof sec, "VideoDevice_%d", n + 1);
    const ST_VIDEO_DEVICE_SETTING& v = s.Video[n];
    IniWrite(sec, "VideoInput", v.VideoInput, ini);
    IniWrite(sec, "VideoSize", v.VideoSize, ini);
    IniWrite(sec, "VideoCodec", v.VideoCodec, ini);
    IniWrite(sec, "VideoEncodeMode", v.VideoEncodeMode, ini);
    IniWrite(sec, "FrameSpeed", v.FrameSpeed, ini);
    IniWrite(sec, "KeyFrame", v.KeyFrame, ini);
    IniWrite(sec, "LevelRate", v.LevelRate, ini);
    IniWrite(sec, "ComPort", v.ComPort, ini);
    IniWrite(sec, "CameraMode", v.CameraMode, ini);
    IniWrite(sec, "NetStatus", v.NetStatus, ini);
    IniWrite(sec, "MaxBitrate", v.MaxBitrate, ini);
  }
}

int CDlgDevice::CameraListCount() {
  return m_cbCamera.m_hWnd ? std::min(m_cbCamera.GetCount(), int(MAX_CAMERAS)) : 0;
}

void CDlgDevice::ReadControls(ST_DEVICE_SETTING* r, BOOL bToRecord) {
  if (!m_hWnd) return;
  if (bToRecord) {
    TakeSelection(m_cbAudioCap, r->AudioCap);
    const int codec = m_cbAudioCodec.GetCurSel();
    TakeSelection(m_cbAudioCodec, r->EncoderType);
    if (codec >= 0) r->EncoderTypeID = BYTE(m_cbAudioCodec.GetItemData(codec));
    TakeSelection(m_cbAudioPlay, r->AudioDevice);
    r->VAD = GetCheck(this, IDC_DEV_VAD);
    r->AutoVolume = GetCheck(this, IDC_DEV_AUTOVOLUME);
    r->ArtiHighLost = GetCheck(this, IDC_DEV_HIGHLOST);
    r->AEC = GetCheck(this, IDC_DEV_AEC);
    r->ANS = GetCheck(this, IDC_DEV_ANS);
    r->AGC = GetCheck(this, IDC_DEV_AGC);
    r->LocalPlayback = GetCheck(this, IDC_DEV_LOCALPLAY);
    r->ModeTCP = GetCheck(this, IDC_DEV_MODETCP);
    r->PreferredDevice = 0;
    const int cam = m_cbCamera.GetCurSel();
    r->VedioCap = BYTE(std::max(cam, 0));
    if (cam >= 0) UpdateDataVideoParam(cam, r, TRUE);
    return;
  }
  m_cbAudioCap.SetCurSel(Clamp(r->AudioCap, m_cbAudioCap.GetCount()));
  // The codec the engine runs is the one of EncoderTypeID; the index beside
  // it may name another (the ini's defaults, 0 and 6, do): show the one that
  // runs, so that Apply gives back what runs.
  int codec = -1;
  for (int i = 0; i < m_cbAudioCodec.GetCount() && codec < 0; i++)
    if (m_cbAudioCodec.GetItemData(i) == r->EncoderTypeID) codec = i;
  m_cbAudioCodec.SetCurSel(codec >= 0 ? codec : Clamp(r->EncoderType, m_cbAudioCodec.GetCount()));
  m_cbAudioPlay.SetCurSel(Clamp(r->AudioDevice, m_cbAudioPlay.GetCount()));
  SetCheck(this, IDC_DEV_VAD, r->VAD);
  SetCheck(this, IDC_DEV_AUTOVOLUME, r->AutoVolume);
  SetCheck(this, IDC_DEV_HIGHLOST, r->ArtiHighLost);
  SetCheck(this, IDC_DEV_AEC, r->AEC);
  SetCheck(this, IDC_DEV_ANS, r->ANS);
  SetCheck(this, IDC_DEV_AGC, r->AGC);
  SetCheck(this, IDC_DEV_LOCALPLAY, r->LocalPlayback);
  SetCheck(this, IDC_DEV_MODETCP, r->ModeTCP);
  m_cbPreferred.SetCurSel(Clamp(r->PreferredDevice, m_cbPreferred.GetCount()));
  const int cam = Clamp(r->VedioCap, CameraListCount());
  m_cbCamera.SetCurSel(cam);
  m_cbCamera.EnableWindow(cam >= 0);
  if (cam >= 0) UpdateDataVideoParam(cam, r, FALSE);
}

void CDlgDevice::SetSpinValue(UINT nSpin, int nValue, int nMin, int nMax) {
  CSpinButtonCtrl& spin = nSpin == IDC_DEV_FRAMESPIN ? m_spinFrame : m_spinKey;
  spin.SetPos(nValue >= nMin && nValue <= nMax ? nValue : 15);
}

BOOL CDlgDevice::UpdateDataVideoParam(int nCamera, ST_DEVICE_SETTING* r, BOOL bToRecord) {
  if (nCamera < 0 || nCamera > 3) {
    WriteLog("CDlgDevice::UpdateDataVideoParam() Failed VideoIndex=%d Update=%d\n", nCamera, bToRecord);
    return FALSE;
  }
  ST_VIDEO_DEVICE_SETTING& v = r->Video[nCamera];
  if (bToRecord) {
    TakeSelection(m_cbInput, v.VideoInput);
    TakeSelection(m_cbSize, v.VideoSize);
    TakeSelection(m_cbEncoder, v.VideoCodec);
    TakeSelection(m_cbEncodeMode, v.VideoEncodeMode);
    v.FrameSpeed = BYTE(m_spinFrame.GetPos());
    v.KeyFrame = BYTE(m_spinKey.GetPos());
    TakeSelection(m_cbLevel, v.LevelRate);
    TakeSelection(m_cbPort, v.ComPort);
    TakeSelection(m_cbProtocol, v.CameraMode);
    TakeSelection(m_cbNetwork, v.NetStatus);
    TakeSelection(m_cbMaxRate, v.MaxBitrate);
    return TRUE;
  }
  m_cbInput.SetCurSel(Clamp(v.VideoInput, m_cbInput.GetCount()));
  m_cbSize.SetCurSel(Clamp(v.VideoSize, m_cbSize.GetCount()));
  m_cbEncoder.SetCurSel(Clamp(v.VideoCodec, m_cbEncoder.GetCount()));
  m_cbEncodeMode.SetCurSel(Clamp(v.VideoEncodeMode, m_cbEncodeMode.GetCount()));
  SetSpinValue(IDC_DEV_FRAMESPIN, v.FrameSpeed, 1, 50);
  SetSpinValue(IDC_DEV_KEYSPIN, v.KeyFrame, 1, 255);
  m_sliderFrame.SetPos(m_spinFrame.GetPos());
  m_cbLevel.SetCurSel(Clamp(v.LevelRate, m_cbLevel.GetCount()));
  m_cbPort.SetCurSel(v.ComPort < 0 ? -1 : Clamp(v.ComPort, m_cbPort.GetCount()));
  m_cbProtocol.SetCurSel(v.CameraMode < 0 ? -1 : Clamp(v.CameraMode, m_cbProtocol.GetCount()));
  m_cbNetwork.SetCurSel(Clamp(v.NetStatus, m_cbNetwork.GetCount()));
  m_cbMaxRate.SetCurSel(Clamp(v.MaxBitrate, m_cbMaxRate.GetCount()));
  return TRUE;
}

void CDlgDevice::FillCameraLists(int nCamera) {
  const InputList& in = m_bRemoteMode ? m_RemoteInputs[nCamera & 3] : m_OwnInputs[nCamera & 3];
  const SizeList& sz = m_bRemoteMode ? m_RemoteSizes[nCamera & 3] : m_OwnSizes[nCamera & 3];
  m_cbInput.ResetContent();
  for (int i = 0; i < in.count; i++) m_cbInput.AddString(in.names[i]);
  m_cbInput.EnableWindow(in.count > 0);
  m_cbSize.ResetContent();
  for (int i = 0; i < sz.count; i++) m_cbSize.AddString(sz.names[i]);
  m_cbSize.EnableWindow(sz.count > 0);
}

void CDlgDevice::FillDeviceLists() {
  char name[260];
  m_cbAudioCap.ResetContent();
  for (int i = 0; i < OrvMedia_Audio_GetCapDevicesCount(); i++)
    if (OrvMedia_Audio_GetCapDeviceName(i, name, sizeof name) > 0) m_cbAudioCap.AddString(name);
  m_cbAudioCodec.ResetContent();
  for (int i = 0; i < OrvMedia_Audio_GetCodecCount(); i++) {
    unsigned char id = 0;
    if (OrvMedia_Audio_GetCodecName(BYTE(i), &id, name, sizeof name) != 0) {
      const int item = m_cbAudioCodec.AddString(name);
      m_cbAudioCodec.SetItemData(item, id);
    }
  }
  m_cbAudioPlay.ResetContent();
  for (int i = 0; i < OrvMedia_Audio_GetPlayDevicesCount(); i++)
    if (OrvMedia_Audio_GetPlayDeviceName(i, name, sizeof name) > 0) m_cbAudioPlay.AddString(name);
  m_cbCamera.ResetContent();
  m_cbPreferred.ResetContent();
  // The page has four camera records: a fifth camera is not listed.
  for (int i = 0, listed = 0; i < GetVideoDevicesCount() && listed < MAX_CAMERAS; i++)
    if (GetVideoDeviceName(i, name, sizeof name) > 0) {
      m_cbCamera.AddString(name);
      m_cbPreferred.AddString(name);
      listed++;
    }
  m_cbEncoder.ResetContent();
  for (int i = 0; i < OrvMedia_Video_GetEncoderCount(); i++)
    if (OrvMedia_Video_GetEncoderName(i, name, sizeof name) > 0) m_cbEncoder.AddString(name);
  FillCameraLists(m_Current.VedioCap);
}

void CDlgDevice::ShowDeviceParam(WORD wMediaID) {
  if (!m_hWnd) return;
  IRoomHost* host = GetRoomHost();
  if (ILayoutPanel* popup = host ? host->GetLayoutPanel() : nullptr)
    if (popup->GetWnd() && popup->GetWnd()->IsWindowVisible()) popup->GetWnd()->ShowWindow(SW_HIDE);
  // A child page shows inside its settings dialog, which the caller centres.
  ShowWindow(SW_SHOW);
  m_dwChannel = wMediaID & 3;
  const DWORD user = wMediaID - m_dwChannel;
  m_dwRemoteUserID = user;
  if (user == m_dwMyUserID) {
    m_bRemoteMode = FALSE;
    m_bAwaitingParam = FALSE;
    m_Current.VedioCap = BYTE(m_dwChannel < DWORD(UsableCameraCount(m_Current.VideoDeviceCount)) ? m_dwChannel : 0);
    FillDeviceLists();
    ReadControls(&m_Current, FALSE);
    m_btnApply.EnableWindow(TRUE);
    m_btnProperty.EnableWindow(m_Current.VideoDeviceCount != 0);
    m_Working = m_Current;
    ShowWhose();
    return;
  }
  m_bRemoteMode = TRUE;
  ClearRemoteControls();
  m_btnApply.EnableWindow(FALSE);
  m_btnProperty.EnableWindow(FALSE);
  m_bAwaitingParam = m_pConfControl != nullptr;
  SendToRemote(RECORD_GET_DEVICE_PARAM, nullptr, 0);
  ShowWhose();
}

void CDlgDevice::ShowWhose() {
  if (auto* dlg = dynamic_cast<CDlgAVSetting*>(GetTopLevelParent())) dlg->UpdateCaption();
}

CString CDlgDevice::RemoteUserName() {
  if (!m_bRemoteMode) return CString();
  CString name;
  ST_USER_INFO* users = nullptr;
  const int count = m_pConfControl ? m_pConfControl->GetUsers(&users) : 0;
  for (int i = 0; i < count && users; ++i)
    if (users[i].wUserID == WORD(m_dwRemoteUserID))
      name = CString(users[i].szUserName, int(strnlen(users[i].szUserName, sizeof users[i].szUserName)));
  delete[] users;
  if (name.IsEmpty()) name.Format("%u", unsigned(m_dwRemoteUserID));
  return name;
}

void CDlgDevice::ClearRemoteControls() {
  for (CComboBox* c : {static_cast<CComboBox*>(&m_cbAudioCap), static_cast<CComboBox*>(&m_cbAudioCodec),
                       static_cast<CComboBox*>(&m_cbAudioPlay), static_cast<CComboBox*>(&m_cbPreferred),
                       static_cast<CComboBox*>(&m_cbCamera), static_cast<CComboBox*>(&m_cbInput),
                       static_cast<CComboBox*>(&m_cbEncoder)})
    c->ResetContent();
  SetCheck(this, IDC_DEV_VAD, FALSE);
  SetCheck(this, IDC_DEV_AUTOVOLUME, FALSE);
  SetCheck(this, IDC_DEV_HIGHLOST, FALSE);
  m_cbSize.SetCurSel(-1);
  m_spinFrame.SetPos(0);
  m_spinKey.SetPos(0);
  m_cbEncodeMode.SetCurSel(0);
}

void CDlgDevice::SendToRemote(WORD wType, const void* pData, WORD wLength) {
  if (m_pConfControl) m_pConfControl->TransmitData(WORD(m_dwRemoteUserID), wType, pData, wLength);
}

// ---- commands ---------------------------------------------------------------------------------

BOOL CDlgDevice::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_DEV_APPLY: OnBtnApply(); return TRUE;
    case IDC_DEV_CANCEL: OnBtnCancel(); return TRUE;
    case IDC_DEV_DEFAULTS: OnBtnDefault(); return TRUE;
    case IDC_DEV_PROPERTY: OnBtnVideoProperty(); return TRUE;
    default: break;
  }
  if (CSkinDialog::OnCommand(wParam, lParam)) return TRUE;
  // Menu and key commands the page does not handle go on to the main
  // dialog; its own controls' notifications stay here.
  if (lParam != 0) return FALSE;
  IRoomHost* host = GetRoomHost();
  if (CWnd* main = host ? host->GetMainDlg() : nullptr) return BOOL(main->SendMessage(WM_COMMAND, wParam, lParam));
  return FALSE;
}

void CDlgDevice::OnBtnApply() {
  ShowWindow(SW_HIDE);
  ReadControls(&m_Working, TRUE);
  if (m_bRemoteMode) {
    BYTE wire[DEVICE_SETTING_SIZE];
    WriteDeviceSetting(m_Working, wire);
    SendToRemote(RECORD_SET_DEVICE_PARAM, wire, DEVICE_SETTING_SIZE);
    return;
  }
  ApplySettings();
  if (m_bChanged) {
    SaveSettings();
    m_bChanged = FALSE;
  }
}

void CDlgDevice::OnBtnCancel() {
  m_bChanged = FALSE;
  ShowWindow(SW_HIDE);
}

void CDlgDevice::OnClose() { ShowWindow(SW_HIDE); }

void CDlgDevice::OnBtnDefault() {
  ST_DEVICE_SETTING& w = m_Working;
  w.AudioCap = 0;
  w.AudioDevice = 0;
  w.EncoderType = 2;
  w.EncoderTypeID = 6;
  w.AutoVolume = 0;
  w.VAD = 1;
  w.ArtiHighLost = 0;
  w.AEC = 1;
  w.ANS = 1;
  w.AGC = 0;
  w.LocalPlayback = 0;
  for (int n = 0; n < UsableCameraCount(w.VideoDeviceCount); n++) {
    ST_VIDEO_DEVICE_SETTING& v = w.Video[n];
    v.VideoInput = 255;
    v.VideoSize = 1;
    v.VideoCodec = 2;
    v.VideoEncodeMode = 1;
    v.FrameSpeed = 15;
    v.KeyFrame = 15;
    v.LevelRate = 5;
    v.Quality1 = 81;
    v.Quality0 = 60;
    v.BitRate1 = 0;
    v.BitRate0 = 0;
    v.MaxBitrate = 5;
    v.ComPort = 0;
    v.CameraMode = 0;
    v.NetStatus = 0;
  }
  ReadControls(&m_Working, FALSE);
}

void CDlgDevice::OnBtnVideoProperty() {
  const int cam = m_cbCamera.GetCurSel();
  if (cam < 0 || cam > 3 || !m_pControls[cam]) return;
  if (IVideoLocal* video = m_pControls[cam]->GetVideoLocal()) video->ShowProperty(m_hWnd);
}

void CDlgDevice::OnCameraDropDown() {
  const int cam = m_cbCamera.GetCurSel();
  if (cam < 0) return;
  m_Working.VedioCap = BYTE(cam);
  UpdateDataVideoParam(cam, &m_Working, TRUE);
}

void CDlgDevice::OnCameraSelChange() {
  const int cam = m_cbCamera.GetCurSel();
  if (cam < 0 || cam > 3) return;
  FillCameraLists(cam);
  m_Working.VedioCap = BYTE(cam);
  UpdateDataVideoParam(cam, &m_Working, FALSE);
}

void CDlgDevice::OnHScroll(UINT, UINT, CScrollBar*) { m_spinFrame.SetPos(m_sliderFrame.GetPos()); }

HBRUSH CDlgDevice::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  // Labels and checks lie on the page's picture; a read-only field (the
  // frame rate) also asks as a static, but draws its own changing number
  // and needs its background filled.
  char cls[16] = {};
  if (pWnd) ::GetClassName(pWnd->m_hWnd, cls, sizeof cls);
  if (nCtlColor == CTLCOLOR_STATIC && _stricmp(cls, "Edit") != 0) {
    pDC->SetBkMode(TRANSPARENT);
    return (HBRUSH)::GetStockObject(NULL_BRUSH);
  }
  return CSkinDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

BOOL CDlgDevice::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_DEVICE_CAPTURE_COMMAND && pMsg->hwnd == m_hWnd)
    RunCaptureCommand(int(pMsg->wParam & 0xFFFF), int(pMsg->lParam & 0xFFFF));
  // Enter in a field does not press the page's default button.
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) return FALSE;
  return CSkinDialog::PreTranslateMessage(pMsg);
}

// ---- arranging --------------------------------------------------------------------------------

LRESULT CDlgDevice::OnArrange(WPARAM, LPARAM) {
  Arrange();
  return 0;
}

void CDlgDevice::Arrange() {
  if (!m_hWnd) return;
  CWnd* parent = GetParent();
  char cls[32] = {};
  if (parent) ::GetClassName(parent->m_hWnd, cls, sizeof cls);
  const int t = parent && _stricmp(cls, WC_TABCONTROL) == 0 && ((CTabCtrl*)parent)->GetCurSel() == 1 ? 1 : 0;
  for (UINT id : {UINT(IDC_DEV_VIDEOTITLE), UINT(IDC_DEV_CAMERA), 2024u, UINT(IDC_DEV_EXTVIDEO), 1193u})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(t == 1 ? SW_SHOW : SW_HIDE);
  for (UINT id : {UINT(IDC_DEV_EXTNOISE), UINT(IDC_DEV_VOICEFIRST), 2038u, 2039u})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(t == 0 ? SW_SHOW : SW_HIDE);
  const int a = -180 * t, v = -(180 * t + 45);
  struct Place {
    UINT id;
    int x, y, w, h;
  };
  const int L = 16, C = 20, K = 15;
  const Place places[] = {
      {IDC_DEV_TITLE, 150, a - 34, 218, 22},
      {IDC_DEV_AUDIOTITLE, 22, a, 100, L},
      {IDC_DEV_VIDEOTITLE, 22, a + 183, 100, L},
      {2020, 10, a + 34, 115, L},
      {IDC_DEV_AUDIOCAP, 130, a + 31, 258, C},
      {2017, 10, a + 63, 115, L},
      {IDC_DEV_AUDIOCODEC, 130, a + 58, 258, C},
      {2018, 10, a + 91, 115, L},
      {IDC_DEV_AUDIOPLAY, 130, a + 87, 258, C},
      {IDC_DEV_VAD, 38, a + 121, K, K},
      {2019, 56, a + 122, 84, L},
      {IDC_DEV_AUTOVOLUME, 140, a + 121, K, K},
      {2022, 156, a + 122, 83, L},
      {IDC_DEV_HIGHLOST, 237, a + 121, K, K},
      {2023, 257, a + 122, 147, L},
      {IDC_DEV_AEC, 38, a + 147, K, K},
      {2028, 56, a + 148, 65, L},
      {IDC_DEV_ANS, 140, a + 147, K, K},
      {2031, 156, a + 148, 80, L},
      {IDC_DEV_AGC, 237, a + 147, K, K},
      {2032, 255, a + 148, 53, L},
      {IDC_DEV_LOCALPLAY, 314, a + 147, K, K},
      {2036, 336, a + 148, 69, L},
      {IDC_DEV_EXTNOISE, 38, a + 175, K, K},
      {2038, 56, a + 176, 160, L},
      {IDC_DEV_VOICEFIRST, 185, a + 175, K, K},
      {2039, 203, a + 176, 250, L},
      {IDC_DEV_MODETCP, 237, a + 182, K, K},
      {2037, 255, a + 182, 160, L},
      {2024, 10, a + 208, 83, L},
      {IDC_DEV_CAMERA, 106, a + 208, 153, C},
      {2026, 10, v + 280, 83, L},
      {IDC_DEV_INPUT, 106, v + 277, 153, C},
      {IDC_DEV_PROPERTY, 296, v + 277, 95, 22},
      // The option checks stand right of the property button, which they
      // would cover at 270.
      {IDC_DEV_EXTVIDEO, 400, v + 250, K, K},
      {1193, 416, v + 250, 83, L},
      {IDC_DEV_SMOOTH, 400, v + 268, K, K},
      {1194, 416, v + 268, 83, L},
      {IDC_DEV_DEBLOCK, 400, v + 286, K, K},
      {1195, 416, v + 286, 83, L},
      {2025, 10, v + 310, 83, L},
      {IDC_DEV_SIZE, 106, v + 310, 100, C},
      {1037, 210, v + 307, 68, L},
      {IDC_DEV_FRAMESLIDER, 290, v + 307, 100, 11},
      {IDC_DEV_FRAMERATE, 370, v + 307, 20, C},
      {IDC_DEV_FRAMESPIN, 394, v + 305, 18, 20},  // beside its field
      {2029, 10, v + 340, 83, L},
      {IDC_DEV_ENCODER, 106, v + 336, 100, C},
      {1189, 210, v + 337, 68, L},
      {IDC_DEV_COMPRESSION, 290, v + 335, 100, C},
      {1041, 10, v + 369, 83, L},
      {IDC_DEV_LEVEL, 106, v + 364, 101, C},
      {1103, 210, v + 369, 68, L},
      {IDC_DEV_MAXRATE, 290, v + 364, 100, C},
      {1106, 10, v + 402, 83, L},
      {IDC_DEV_PORT, 106, v + 399, 101, C},
      {1105, 210, v + 402, 68, L},
      {IDC_DEV_PROTOCOL, 290, v + 399, 100, C},
      {IDC_DEV_DEFAULTS, 23, v + 440, 129, 21},
      {IDC_DEV_APPLY, 258, v + 440, 55, 22},
      {IDC_DEV_CANCEL, 330, v + 440, 55, 22},
  };
  for (const Place& p : places)
    if (CWnd* w = GetDlgItem(p.id)) w->MoveWindow(p.x, p.y, p.w, p.h, FALSE);
  Invalidate();
}

void CDlgDevice::ReloadTexts() {
  if (!m_hWnd) return;
  const int net = m_cbNetwork.GetCurSel();
  m_cbNetwork.ResetContent();
  for (const char* key : {"CTRLS_NO", "CTRLS_LIT", "CTRLS_SOM", "CTRLS_MAY"}) m_cbNetwork.AddString(LoadLangText(key));
  m_cbNetwork.SetCurSel(net);
  const int maxRate = m_cbMaxRate.GetCurSel();
  if (m_cbMaxRate.GetCount() > 0) {
    m_cbMaxRate.DeleteString(0);
    m_cbMaxRate.InsertString(0, LoadLangText("CTRLS_INFINITE"));
  }
  m_cbMaxRate.SetCurSel(maxRate);
  m_btnApply.SetWindowText(LoadLangText("CTRLS_APPLY"));
  m_btnCancel.SetWindowText(LoadLangText("CTRLS_POPCANCEL"));
  m_btnDefaults.SetWindowText(LoadLangText("CTRLS_DS"));
  m_btnProperty.SetWindowText(LoadLangText("CTRLS_VA"));
  LoadDlgLangText(this, IDD_DLG_DEVICE);
  Arrange();
}

// ---- capture ----------------------------------------------------------------------------------

void CDlgDevice::SetMediaControls(avengine::IMediaControl** ppControls) {
  for (int i = 0; i < 4; i++) m_pControls[i] = ppControls ? ppControls[i] : nullptr;
  m_pMainControl = m_pControls[0];
}

void CDlgDevice::GetVideoSize(int nCamera, int nIndex, int* pWidth, int* pHeight) {
  const SizeList& own = m_OwnSizes[nCamera & 3];
  int w = 352, h = 288;
  if (own.count > 0) {
    if (nIndex >= 0 && nIndex < own.count && sscanf(own.names[nIndex], "%d x %d", &w, &h) != 2) w = 320, h = 240;
  } else if (nIndex >= 0 && nIndex < 6) {
    w = kFixedSizes[nIndex][0];
    h = kFixedSizes[nIndex][1];
  }
  *pWidth = w;
  *pHeight = h;
}

void CDlgDevice::GStartAVCapture(BOOL* pAudioOk, BOOL* pVideoOk) {
  BYTE audio = 0, mask = 0;
  GStartAVCapture(&audio, &mask);
  if (pAudioOk) *pAudioOk = audio != 0;
  if (pVideoOk) *pVideoOk = mask != 0;
}

void CDlgDevice::GStartAVCapture(BYTE* pAudioStarted, BYTE* pVideoMask) {
  WriteLog("GCDlgDevice::GStartAVCapture 1\n");
  BYTE audioStarted = 0, mask = 0;
  ST_DEVICE_SETTING& s = m_Current;
  IAudioStream* audio = m_pMainControl ? m_pMainControl->GetAudioStream() : nullptr;
  if (audio) {
    audioStarted = BYTE(audio->StartCapture(s.AudioCap));
    WriteLog("GCDlgDevice::GStartAVCapture 2\n");
    const int params[8][2] = {{107, s.EncoderTypeID}, {1, s.ANS}, {2, s.AEC},  {3, s.AGC},
                              {104, s.ArtiHighLost ? m_bFECType : 2}, {103, s.VAD}, {4, s.AutoVolume},
                              {9, s.LocalPlayback}};
    for (const auto& p : params) {
      int value = p[1];
      audio->SetParam(p[0], &value);
    }
    if (!audio->StartPlay(s.AudioDevice)) WriteLog("启动出错\n");
    WriteLog("GCDlgDevice::GStartAVCapture 3\n");
  }
  for (int i = 0; i < 4; i++) {
    m_OwnInputs[i] = InputList();
    m_OwnSizes[i] = SizeList();
    m_Running[i] = RunningSize();
  }
  int handled = 0;
  for (int i = 0; i < GetVideoDevicesCount() && i < 4 && m_pControls[i]; i++, handled++) {
    IVideoLocal* video = m_pControls[i]->GetVideoLocal();
    ST_VIDEO_DEVICE_SETTING& v = s.Video[i];
    if (!video) continue;
    int w, h;
    GetVideoSize(i, v.VideoSize, &w, &h);
    BOOL ok = StartVideo(i, v, w, h, video);
    for (int k = 0; !ok && k < 7; k++) {
      Sleep(200);
      w = kFallbackSizes[k][0];
      h = kFallbackSizes[k][1];
      ok = StartVideo(i, v, w, h, video);
    }
    video->SetVideoInput(v.VideoInput);
    if (!ok) continue;
    mask |= BYTE(1 << i);
    m_Running[i] = {w, h};
    char name[INPUT_NAME_SIZE];
    const int inputs = std::min(video->GetInputCount(), int(MAX_CAMERA_INPUTS));
    for (int k = 0; k < inputs; k++) {
      memset(name, 0, sizeof name);
      if (video->GetInputName(k, name, sizeof name) > 0) {
        CopyName(m_OwnInputs[i].names[m_OwnInputs[i].count], INPUT_NAME_SIZE, name);
        m_OwnInputs[i].count++;
      }
    }
    const int sizes = std::min(video->GetSizeCount(), int(MAX_CAMERA_SIZES));
    for (int k = 0; k < sizes; k++) {
      // The engine answers with the index itself (0 for the first size), a
      // negative value when there is none; a size it did not write is none.
      int wh[2] = {};
      if (video->GetSize(k, wh) >= 0 && wh[0] > 0 && wh[1] > 0) {
        snprintf(m_OwnSizes[i].names[m_OwnSizes[i].count], SIZE_NAME_SIZE, "%d x %d", wh[0], wh[1]);
        m_OwnSizes[i].count++;
      }
    }
    // Keep the size that started as an index of this camera's own list,
    // which the page shows and Apply and later starts read: before the start
    // the index counted the fixed sizes.
    for (int k = 0; k < m_OwnSizes[i].count; k++) {
      int lw = 0, lh = 0;
      if (sscanf(m_OwnSizes[i].names[k], "%d x %d", &lw, &lh) == 2 && lw == w && lh == h) v.VideoSize = BYTE(k);
    }
    const int net = std::min<int>(v.NetStatus, 3);
    video->SetFec(kFec[net][0], kFec[net][1], kFec[net][2]);
    DestroyHead(i);
    if (v.CameraMode > 0 && v.ComPort > 0) CreateHead(i, v);
  }
  s.VideoDeviceCount = BYTE(handled);
  m_bAudioStarted = audioStarted;
  m_bVideoMask = mask;
  if (pAudioStarted) *pAudioStarted = audioStarted;
  if (pVideoMask) *pVideoMask = mask;
  if (IRoomHost* host = GetRoomHost())
    host->SetDeviceState(mask, audioStarted, BYTE(handled), 0, BYTE(OrvMedia_Audio_GetCapDevicesCount()), 0);
  WriteLog("GCDlgDevice::GStartAVCapture 10\n");
}

void CDlgDevice::StopAVCapture() {
  if (m_pMainControl)
    if (IAudioStream* audio = m_pMainControl->GetAudioStream()) {
      WriteLog("OrvDlgDevice::StopAVCapture 1,%lu\n", (unsigned long)GetTickCount());
      audio->StopCapture();
      WriteLog("OrvDlgDevice::StopAVCapture 2,%lu\n", (unsigned long)GetTickCount());
      audio->StopPlay();
      WriteLog("OrvDlgDevice::StopAVCapture 3,%lu\n", (unsigned long)GetTickCount());
    }
  for (int i = 0; i < UsableCameraCount(m_Current.VideoDeviceCount) && m_pControls[i]; i++) {
    WriteLog("OrvDlgDevice::StopAVCapture 4 i = %d,TS = %lu\n", i, (unsigned long)GetTickCount());
    if (IVideoLocal* video = m_pControls[i]->GetVideoLocal()) video->StopCapture();
    m_Running[i] = RunningSize();
    WriteLog("OrvDlgDevice::StopAVCapture 5 i = %d,TS = %lu\n", i, (unsigned long)GetTickCount());
    DestroyHead(i);
    WriteLog("OrvDlgDevice::StopAVCapture 6 i = %d,TS = %lu\n", i, (unsigned long)GetTickCount());
  }
  WriteLog("OrvDlgDevice::StopAVCapture 7,%lu\n", (unsigned long)GetTickCount());
}

BOOL CDlgDevice::ApplySettings() {
  ST_DEVICE_SETTING& C = m_Current;
  ST_DEVICE_SETTING& W = m_Working;
  const int count = UsableCameraCount(W.VideoDeviceCount);
  if (W.ModeTCP != g_bModeTCP) {
    if (m_pMainControl) m_pMainControl->SetForceTcp(W.ModeTCP);
    for (int i = 1; i < count; i++)
      if (m_pControls[i]) m_pControls[i]->SetForceTcp(W.ModeTCP);
    g_bModeTCP = W.ModeTCP;
  }
  BYTE audioStarted = m_bAudioStarted;
  if (IAudioStream* audio = m_pMainControl ? m_pMainControl->GetAudioStream() : nullptr) {
    if (C.AudioCap != W.AudioCap) {
      audio->StopCapture();
      audioStarted = BYTE(audio->StartCapture(W.AudioCap));
    }
    if (C.AudioDevice != W.AudioDevice) {
      audio->StopPlay();
      audio->StartPlay(W.AudioDevice);
    }
    auto set = [&](int id, int value) { audio->SetParam(id, &value); };
    if (C.EncoderTypeID != W.EncoderTypeID) set(107, W.EncoderTypeID);
    if (C.VAD != W.VAD) set(103, W.VAD);
    if (C.AutoVolume != W.AutoVolume) set(4, W.AutoVolume);
    if (C.ArtiHighLost != W.ArtiHighLost) set(104, W.ArtiHighLost ? m_bFECType : 2);
    if (C.AEC != W.AEC) set(2, W.AEC);
    if (C.ANS != W.ANS) set(1, W.ANS);
    if (C.AGC != W.AGC) set(3, W.AGC);
    if (C.LocalPlayback != W.LocalPlayback) set(9, W.LocalPlayback);
  }
  BYTE mask = 0;
  for (int j = 0; j < count && m_pControls[j]; j++) {
    const int r = ApplyVideoDevice(j, &C.Video[j], &W.Video[j], m_pControls[j]->GetVideoLocal());
    if (r == 0)
      if (IRoomHost* host = GetRoomHost()) host->OnRecvVideoResult(WORD(m_dwMyUserID + j), 0, 0);
    if (r) mask |= BYTE(1 << j);
  }
  if (mask == 0 && mask != m_bVideoMask) PromptNoCamera();
  if (mask != m_bVideoMask || audioStarted != m_bAudioStarted) {
    m_bVideoMask = mask;
    m_bAudioStarted = audioStarted;
    if (IRoomHost* host = GetRoomHost()) host->SetDeviceState(mask, audioStarted, 255, 255, 255, 255);
  }
  if (!SameDeviceSetting(C, W)) {
    m_bChanged = TRUE;
    C = W;
  }
  return m_bChanged;
}

BOOL CDlgDevice::StartVideo(int nCamera, const ST_VIDEO_DEVICE_SETTING& v, int nWidth, int nHeight,
                            IVideoLocal* video) {
  return video->StartCapture(nCamera, v.VideoCodec, v.VideoEncodeMode, v.FrameSpeed, v.Quality0, v.BitRate0, v.Quality1,
                             v.BitRate1, m_wMaxBitrate[v.MaxBitrate < MAX_BITRATE_ENTRIES ? v.MaxBitrate : 0], nWidth,
                             nHeight);
}

int CDlgDevice::ApplyVideoDevice(int j, ST_VIDEO_DEVICE_SETTING* R, ST_VIDEO_DEVICE_SETTING* W, IVideoLocal* video) {
  int r = (m_bVideoMask >> j) & 1;
  if (video && R && W) {
    int w, h;
    GetVideoSize(j, W->VideoSize, &w, &h);
    LoadBitrateParam(W->LevelRate, W->VideoCodec, W);
    if (R->VideoSize != W->VideoSize || R->VideoCodec != W->VideoCodec || R->VideoEncodeMode != W->VideoEncodeMode ||
        R->LevelRate != W->LevelRate || R->FrameSpeed != W->FrameSpeed || R->KeyFrame != W->KeyFrame ||
        R->MaxBitrate != W->MaxBitrate) {
      const int was = r;
      r = StartVideo(j, *W, w, h, video) ? 1 : 0;
      if (r) {
        m_Running[j] = {w, h};
      } else if (was && m_Running[j].width > 0) {
        // The camera refused what was asked: put back what it ran with, so a
        // wrong choice never ends the picture the others see.
        WriteLog("CDlgDevice::ApplyVideoDevice camera %d refused %d x %d, codec %d, %d fps: back to %d x %d\n", j, w, h,
                 W->VideoCodec, W->FrameSpeed, m_Running[j].width, m_Running[j].height);
        if (StartVideo(j, *R, m_Running[j].width, m_Running[j].height, video)) {
          r = 1;
          // The record says what runs: the capture's settings as they were,
          // the rest (input, network, head) as asked.
          const ST_VIDEO_DEVICE_SETTING asked = *W;
          *W = *R;
          W->VideoInput = asked.VideoInput;
          W->NetStatus = asked.NetStatus;
          W->ComPort = asked.ComPort;
          W->CameraMode = asked.CameraMode;
          PromptCameraKept(j);
        } else {
          WriteLog("CDlgDevice::ApplyVideoDevice camera %d did not start again\n", j);
        }
      }
    }
    video->SetVideoInput(W->VideoInput);
  }
  if (r == 0) return 0;
  if (R && W && R->NetStatus != W->NetStatus && video) {
    const int net = std::min<int>(W->NetStatus, 3);
    video->SetFec(kFec[net][0], kFec[net][1], kFec[net][2]);
  }
  if (R && W && (R->CameraMode != W->CameraMode || R->ComPort != W->ComPort)) {
    DestroyHead(j);
    if (W->CameraMode > 0 && W->ComPort > 0) CreateHead(j, *W);
  }
  return r;
}

void CDlgDevice::PromptNoCamera() {
  // After the caller returned: a modal box inside the conference poll
  // would re-enter it.
  if (m_hWnd) PostMessage(WM_DEVICE_PROMPT, kPromptNoCamera);
}

void CDlgDevice::PromptCameraKept(int nCamera) {
  if (m_hWnd) PostMessage(WM_DEVICE_PROMPT, kPromptCameraKept, nCamera);
}

LRESULT CDlgDevice::OnShowSetPrompt(WPARAM wParam, LPARAM lParam) {
  if (wParam == kPromptCameraKept) {
    char name[260] = {};
    if (GetVideoDeviceName(int(lParam), name, sizeof name) <= 0) snprintf(name, sizeof name, "%d", int(lParam) + 1);
    CString text = LoadLangText("CTRLS_VIDEOKEPT");
    if (FormatTakes(text, "s")) text.Format(CString(text), name);
    WriteLog("CDlgDevice: camera %d goes on with the settings it had\n", int(lParam));
    ShowCameraKeptPrompt(text);
    return 0;
  }
  ShowNoCameraPrompt();
  return 0;
}

void CDlgDevice::ShowNoCameraPrompt() {
  CPromptDlg prompt(LoadLangText("CTRLS_Zel"), LoadLangText("CTRLS_MES21"), 0, 0, this);
  prompt.DoModal();
}

void CDlgDevice::ShowCameraKeptPrompt(const CString& strText) {
  CPromptDlg prompt(LoadLangText("CTRLS_Zel"), strText, 0, 0, this);
  prompt.DoModal();
}

// ---- heads ------------------------------------------------------------------------------------

void CDlgDevice::CreateHead(int nCamera, const ST_VIDEO_DEVICE_SETTING& v) {
  ICameraControl* head = CreateCameraControl(v.CameraMode - 1, nCamera, this);
  if (!head) return;
  head->SetComPort(v.ComPort);
  m_pHeads[nCamera] = head;
  // A TAC head waits up to 200 ms per command for its reply.
  if (v.CameraMode - 1 == 3) m_workers[nCamera] = std::make_unique<CHeadWorker>(head);
}

void CDlgDevice::DestroyHead(int nCamera) {
  m_wMovedBy[nCamera] = 0;
  m_workers[nCamera].reset();
  DestroyCameraControl(&m_pHeads[nCamera]);
}

void CDlgDevice::ControlRemoteCamera(WORD wSrcUserID, WORD wChannel, int nCommand) {
  if (wChannel > 3 || !m_pHeads[wChannel]) return;
  ControlCamera(wChannel, nCommand);
  m_wMovedBy[wChannel] = nCommand >= 1 && nCommand <= 6 ? wSrcUserID : 0;
}

void CDlgDevice::OnUserLeave(WORD wUserID) {
  // A press that never gets its release: the head would turn until it stops.
  for (WORD i = 0; i < 4; i++)
    if (wUserID && m_wMovedBy[i] == wUserID) ControlCamera(i, 0);
}

void CDlgDevice::ControlCamera(WORD wChannel, int nCommand) {
  if (wChannel > 3 || !m_pHeads[wChannel]) return;
  m_wMovedBy[wChannel] = 0;
  if (m_workers[wChannel])
    m_workers[wChannel]->Post(nCommand < 0 || nCommand > 6 ? 0 : nCommand);
  else
    CHeadWorker::Dispatch(m_pHeads[wChannel], nCommand);
}

// ---- size switch ------------------------------------------------------------------------------

void CDlgDevice::PostCaptureCommand(WORD wChannel, WORD wValue) {
  // Any thread: each channel keeps its own last value.
  m_nPendingSize[wChannel & 3].store(wValue);
  if (m_hWnd) ::SetTimer(m_hWnd, DEVICE_TIMER_CAPTURE, 10, nullptr);
}

void CDlgDevice::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != DEVICE_TIMER_CAPTURE) {
    CSkinDialog::OnTimer(nIDEvent);
    return;
  }
  KillTimer(nIDEvent);
  for (int i = 0; i < 4; i++) {
    const int value = m_nPendingSize[i].exchange(-1);
    if (value >= 0) RunCaptureCommand(i, value);
  }
}

void CDlgDevice::RunCaptureCommand(int nChannel, int nValue) {
  const int camera = nChannel & 3;
  if (!m_pControls[camera]) return;
  if (IVideoLocal* video = m_pControls[camera]->GetVideoLocal()) video->SetVideoWidth(BYTE(nValue));
}

// ---- remote device parameters -----------------------------------------------------------------

void CDlgDevice::OnHandleGetParam(WORD wSrcUserID) {
  if (!m_pConfControl) {
    WriteLog("CDlgDevice::OnHandleGetParam() ConfManager is Null \n");
    return;
  }
  if (wSrcUserID == 0) {
    WriteLog("CDlgDevice::OnHandleGetParam() dropped: no sender\n");
    return;
  }
  std::vector<BYTE> rec(DEVICE_PARAM_SIZE, 0);
  WriteDeviceSetting(m_Current, rec.data());
  char name[260];
  {
    NameListWriter w(rec.data(), kParamAudioCapture);
    for (int i = 0; i < OrvMedia_Audio_GetCapDevicesCount(); i++)
      if (OrvMedia_Audio_GetCapDeviceName(i, name, sizeof name) > 0) w.Append(name);
  }
  {
    NameListWriter w(rec.data(), kParamAudioCodecs);
    for (int i = 0; i < OrvMedia_Audio_GetCodecCount(); i++) {
      unsigned char id = 0;
      char entry[300];
      if (OrvMedia_Audio_GetCodecName(BYTE(i), &id, name, sizeof name) != 0) {
        snprintf(entry, sizeof entry, "%03d%s", id, name);
        w.Append(entry);
      }
    }
  }
  {
    NameListWriter w(rec.data(), kParamAudioPlayback);
    for (int i = 0; i < OrvMedia_Audio_GetPlayDevicesCount(); i++)
      if (OrvMedia_Audio_GetPlayDeviceName(i, name, sizeof name) > 0) w.Append(name);
  }
  {
    NameListWriter w(rec.data(), kParamVideoDevices);
    for (int i = 0; i < GetVideoDevicesCount(); i++)
      if (GetVideoDeviceName(i, name, sizeof name) > 0) w.Append(name);
  }
  {
    NameListWriter w(rec.data(), kParamVideoEncoders);
    for (int i = 0; i < OrvMedia_Video_GetEncoderCount(); i++)
      if (OrvMedia_Video_GetEncoderName(i, name, sizeof name) > 0) w.Append(name);
  }
  for (int n = 0; n < UsableCameraCount(m_Current.VideoDeviceCount); n++) {
    NameListWriter inputs(rec.data(), ParamCameraInputs(n));
    for (int k = 0; k < m_OwnInputs[n].count; k++) inputs.Append(m_OwnInputs[n].names[k]);
    NameListWriter sizes(rec.data(), ParamCameraSizes(n));
    for (int k = 0; k < m_OwnSizes[n].count; k++) sizes.Append(m_OwnSizes[n].names[k]);
  }
  m_pConfControl->TransmitData(wSrcUserID, RECORD_DEVICE_PARAM, rec.data(), DEVICE_PARAM_SIZE);
}

void CDlgDevice::OnHandleRespParam(WORD wSrcUserID, const BYTE* pData, WORD wLength) {
  if (!pData || wLength != DEVICE_PARAM_SIZE) {
    WriteLog("CDlgDevice::OnHandleRespParam receive datasize=%d, needsize=%d\n", pData ? wLength : 0,
             DEVICE_PARAM_SIZE);
    return;
  }
  // Only the answer to the page's own request: a late or unasked one would
  // let Apply save another machine's device indexes here.
  if (!m_bRemoteMode || !m_bAwaitingParam || wSrcUserID != m_dwRemoteUserID) {
    WriteLog("CDlgDevice::OnHandleRespParam dropped: unasked answer from %u\n", wSrcUserID);
    return;
  }
  m_bAwaitingParam = FALSE;
  ReadDeviceSetting(pData, &m_Working);
  if (!m_hWnd) return;
  m_cbAudioCap.ResetContent();
  for (const std::string& n : ReadNameList(pData, kParamAudioCapture, 256, 260)) m_cbAudioCap.AddString(n.c_str());
  m_cbAudioCodec.ResetContent();
  for (const std::string& n : ReadNameList(pData, kParamAudioCodecs, 256, 260)) {
    if (n.size() < 3 || !isdigit((unsigned char)n[0]) || !isdigit((unsigned char)n[1]) ||
        !isdigit((unsigned char)n[2]))
      continue;
    const int item = m_cbAudioCodec.AddString(n.substr(3).c_str());
    m_cbAudioCodec.SetItemData(item, DWORD_PTR(atoi(n.substr(0, 3).c_str())));
  }
  m_cbAudioPlay.ResetContent();
  for (const std::string& n : ReadNameList(pData, kParamAudioPlayback, 256, 260)) m_cbAudioPlay.AddString(n.c_str());
  m_cbCamera.ResetContent();
  m_cbPreferred.ResetContent();
  for (const std::string& n : ReadNameList(pData, kParamVideoDevices, MAX_CAMERAS, 260)) {
    m_cbCamera.AddString(n.c_str());
    m_cbPreferred.AddString(n.c_str());
  }
  for (int i = 0; i < 4; i++) {
    m_RemoteInputs[i] = InputList();
    m_RemoteSizes[i] = SizeList();
  }
  for (int n = 0; n < UsableCameraCount(m_Working.VideoDeviceCount); n++) {
    for (const std::string& s : ReadNameList(pData, ParamCameraInputs(n), MAX_CAMERA_INPUTS, INPUT_NAME_SIZE))
      CopyName(m_RemoteInputs[n].names[m_RemoteInputs[n].count++], INPUT_NAME_SIZE, s);
    for (const std::string& s : ReadNameList(pData, ParamCameraSizes(n), MAX_CAMERA_SIZES, SIZE_NAME_SIZE))
      CopyName(m_RemoteSizes[n].names[m_RemoteSizes[n].count++], SIZE_NAME_SIZE, s);
  }
  m_Working.VedioCap = BYTE(int(m_dwChannel) < CameraListCount() ? m_dwChannel : 0);
  FillCameraLists(m_Working.VedioCap);
  m_cbEncoder.ResetContent();
  for (const std::string& n : ReadNameList(pData, kParamVideoEncoders, 256, 260)) m_cbEncoder.AddString(n.c_str());
  m_btnApply.EnableWindow(TRUE);
  ReadControls(&m_Working, FALSE);
}

void CDlgDevice::OnHandleSetParam(WORD wSrcUserID, const BYTE* pData, WORD wLength) {
  if (!pData || wLength != DEVICE_SETTING_SIZE) {
    WriteLog("CDlgDevice::OnHandleSetParam receive size=%d and sizeof=%d\n", pData ? wLength : 0,
             DEVICE_SETTING_SIZE);
    return;
  }
  if (wSrcUserID == 0 || wSrcUserID == m_dwMyUserID) {
    WriteLog("CDlgDevice::OnHandleSetParam dropped: sender %u\n", wSrcUserID);
    return;
  }
  ST_DEVICE_SETTING s;
  ReadDeviceSetting(pData, &s);
  std::string field;
  if (!DeviceSettingInRange(s, &field)) {
    WriteLog("CDlgDevice::OnHandleSetParam dropped: %s out of range\n", field.c_str());
    return;
  }
  // The owner's own camera count stands; the sender's cannot add sections.
  s.VideoDeviceCount = m_Current.VideoDeviceCount;
  m_Working = s;
  ApplySettings();
  if (m_bChanged) {
    SaveSettings();
    m_bChanged = FALSE;
  }
}
