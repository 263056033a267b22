// Pictures of the microphone/speaker panel, both settings dialogs and the
// device page on its two tabs, for looking at and keeping as references
// (not a test):
//   devices_shots OUTDIR en|zh [WIDTHxHEIGHT]
// On the headless screen by default; with DISPLAY set and
// VELMORA_DISPLAY=sdl on a real (or Xvfb) screen.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AppGlobals.h"
#include "DlgAudio.h"
#include "DlgDevice.h"
#include "DlgSettings.h"
#include "FakeMediaEngine.h"
#include "FakeRoomHost.h"
#include "PromptDlg.h"
#include "SkinHost.h"
#include "ShotTool.h"
#include "platform_test.h"

using namespace shots;

namespace {

// The page's boxes come up as they would, without a modal loop of their own.
class ShotPage : public CDlgDevice {
 public:
  using CDlgDevice::CDlgDevice;
  CPromptDlg* box = nullptr;
  void ShowCameraKeptPrompt(const CString& text) override {
    box = new CPromptDlg(LoadLangText("CTRLS_Zel"), text, 0, 0, GetTopLevelParent());
    box->Create(IDD_PROMPT, GetTopLevelParent());
    box->SetModal(FALSE);
    box->CenterWindow();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: devices_shots OUTDIR en|zh [WIDTHxHEIGHT]\n");
    return 2;
  }
  g_out = argv[1];
  std::string lang = argv[2];
  int width = 900, height = 640;
  if (!StartScreen(argc == 4 ? argv[3] : nullptr, width, height)) return 1;
  width = ::GetSystemMetrics(SM_CXSCREEN);
  height = ::GetSystemMetrics(SM_CYSCREEN);
  // Timers run on the manual clock: the pictures never depend on how fast
  // this machine is.
  PlatformTest_UseManualClock();
  setenv("VELMORA_HOME", VELMORA_BIN_DIR, 1);
  // One virtual camera and one microphone and speaker for the device page's lists.
  setenv("VELMORA_CAMERA", "virtual", 1);
  PlatformTest_MediaUseVirtualDevices(1, 1);
  ::SetCurrentDirectory(VELMORA_BIN_DIR);
  g_strLangFile =
      (std::string(VELMORA_SOURCE_DIR "/resources/Lng/") + (lang == "zh" ? "SimplifiedChinese.ini" : "English.ini")).c_str();
  g_strRecordPath = "C:\\Velmora\\Rec";
  g_strReceivePath = "C:\\Velmora\\ReceiveFile";
  g_nCycleInterval = 6;

  // The toolkit's texts from the language file, as the program sets it up.
  SkinHost skin;
  skin.uiFont = &g_fontUI;
  skin.text = &LoadLangText;
  skin.relabelDialog = &LoadDlgLangText;
  SetSkinHost(skin);
  FakeRoomHost host;
  SetRoomHost(&host);
  CWnd main;
  main.CreateEx(0, AfxRegisterWndClass(0, NULL, (HBRUSH)::GetStockObject(GRAY_BRUSH)), "main", WS_POPUP | WS_VISIBLE, 0,
                0, width, height, NULL, NULL);
  host.mainDlg = &main;

  // The panel with a stream: microphone at 60 % and talking, speaker muted.
  FakeAudioStream audio;
  audio.params = {{5, 30}, {6, 60}, {7, 1}, {8, 0}, {101, 55}, {102, 0}};
  CDlgAudio panel(&main);
  panel.CreatePanel(&main);
  panel.MoveWindow(20, 20, 200, 30);
  panel.ShowWindow(SW_SHOW);
  panel.SetMediaControl(&audio);
  Run();
  PlatformTest_AdvanceClock(150);  // one 100 ms refresh
  Run();

  // The settings dialog with the device page, capture started on one
  // camera: the audio tab, then the video tab.
  CDlgAVSetting av(&main);
  av.CreatePanel(&main);
  ShotPage page(av.GetTabCtrl());
  page.CreatePanel(av.GetTabCtrl());
  host.myUserID = 12;
  page.SetMyUserID(12);
  FakeMediaControl control;
  IMediaControl* controls[4] = {&control};
  page.SetMediaControls(controls);
  BOOL audioOk = FALSE, videoOk = FALSE;
  page.GStartAVCapture(&audioOk, &videoOk);
  av.AddPage(&page, LoadLangText("CTRL_IDD151_2034"));
  av.AddPage(&page, LoadLangText("CTRL_IDD151_2035"));
  av.ReloadTexts();
  page.ShowDeviceParam(12);
  av.SetWindowPos(nullptr, 20, 70, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  av.ShowWindow(SW_SHOW);
  Shot("devices_audio_avsetting_" + lang);
  CTabCtrl* tab = (CTabCtrl*)av.GetTabCtrl();
  tab->SetCurSel(1);
  page.SendMessage(WM_DEVICE_ARRANGE);
  Shot("devices_video_avsetting_" + lang);
  av.ShowWindow(SW_HIDE);

  // Settings the camera refuses, from another participant: it goes on with
  // those it had, and says so.
  control.local.refused.insert({640, 480});
  ST_DEVICE_SETTING asked = page.GetCurrent();
  asked.Video[0].VideoSize = 2;  // 640 x 480
  BYTE wire[DEVICE_SETTING_SIZE];
  WriteDeviceSetting(asked, wire);
  page.OnHandleSetParam(40, wire, DEVICE_SETTING_SIZE);
  Run();
  PlatformTest_AdvanceClock(20);  // the box shows itself on its timer
  Run();
  if (page.box) {
    Shot("devices_camera_kept_" + lang);
    page.box->DestroyWindow();  // deletes itself
    Run();
  }

  CDlgSysSetting sys(&main);
  sys.CreatePanel(&main);
  sys.SetWindowPos(nullptr, 20, 70, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  sys.ShowWindow(SW_SHOW);
  Run();
  PlatformTest_AdvanceClock(30);  // the option page shows itself on its 10 ms timer
  Run();
  Shot("devices_syssetting_" + lang);
  sys.DestroyWindow();
  av.DestroyWindow();
  panel.DestroyWindow();
  main.DestroyWindow();
  SetRoomHost(nullptr);
  return 0;
}
