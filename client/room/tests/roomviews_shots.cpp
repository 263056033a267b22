// Pictures of the video windows, their menu, the camera pad, each page of
// the layout popup and the chat panel with both its panes filled, for
// looking at and keeping as references (not a test):
//   roomviews_shots OUTDIR en|zh [WIDTHxHEIGHT]
// On the headless screen by default; with DISPLAY set and VELMORA_DISPLAY=sdl
// on a real (or Xvfb) screen, read back from what SDL2 shows.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AppGlobals.h"
#include "DlgChat.h"
#include "FakeRoomHost.h"
#include "LayoutPanel.h"
#include "VideoWnd.h"
#include "ShotTool.h"
#include "platform_internal.h"
#include "platform_test.h"

namespace {

using namespace shots;

// Two layouts of the seventeen windows in the main area: one large and five
// small, or a 4 x 4 grid with the large one hidden.
void Arrange(std::vector<std::unique_ptr<XDlgBase>>& w, int layout) {
  for (int i = 0; i < 17; ++i) {
    CRect r(0, 0, 0, 0);
    if (layout == 0) {
      if (i == 0) r = CRect(204, 60, 204 + 480, 60 + 360);
      else if (i <= 5) r = CRect(684, 60 + (i - 1) * 120, 844, 60 + i * 120);
    } else if (i > 0) {
      int k = i - 1;
      r = CRect(204 + (k % 4) * 160, 60 + (k / 4) * 120, 204 + (k % 4 + 1) * 160, 60 + (k / 4 + 1) * 120);
    }
    w[i]->MoveWindow(&r);
    w[i]->ShowWindow(r.IsRectEmpty() ? SW_HIDE : SW_SHOW);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: roomviews_shots OUTDIR en|zh [WIDTHxHEIGHT]\n");
    return 2;
  }
  g_out = argv[1];
  bool zh = std::string(argv[2]) == "zh";
  // The screen size, before the screen starts: SDL2 opens a window of it.
  if (!StartScreen(argc == 4 ? argv[3] : nullptr, 0, 0)) return 1;
  // The popup's timers run on the manual clock: the pictures never depend on
  // how fast this machine is.
  PlatformTest_UseManualClock();
  setenv("VELMORA_HOME", VELMORA_BIN_DIR, 1);
  ::SetCurrentDirectory(VELMORA_BIN_DIR);
  g_strLangFile = (std::string(VELMORA_SOURCE_DIR "/resources/Lng/") + (zh ? "SimplifiedChinese.ini" : "English.ini")).c_str();

  FakeRoomHost host;
  host.rights[RIGHT_RECV_VIDEO] = TRUE;
  host.rights[RIGHT_RECORD] = TRUE;
  host.rights[RIGHT_VIDEO_CYCLE] = TRUE;
  host.myUserType = 0;
  host.myLeading = 2;
  host.layoutMode = 2;
  SetRoomHost(&host);
  CWnd main;
  int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
  main.CreateEx(0, AfxRegisterWndClass(0, NULL, (HBRUSH)::GetStockObject(GRAY_BRUSH)), "main",
                WS_POPUP | WS_VISIBLE, 0, 0, cx, cy, NULL, NULL);
  host.mainDlg = &main;

  std::vector<std::unique_ptr<XDlgBase>> windows;
  for (int i = 0; i < 17; ++i) {
    windows.push_back(std::make_unique<XDlgBase>(&main));
    windows.back()->CreatePanel(&main);
    windows.back()->SetIndex(i);
  }
  windows[2]->SetMediaID(12);  // a receipt still waiting for its first picture
  windows[2]->SetRecvParam(1);

  for (int layout = 0; layout < 2; ++layout) {
    Arrange(windows, layout);
    XDlgBase* target = windows[layout == 0 ? 0 : 6].get();
    CRect rc;
    target->GetWindowRect(&rc);
    std::string name = std::string("video_layout") + std::to_string(layout + 1) + "_menu_" + argv[2];
    bool shot = false;
    PlatformTest_SetMenuIdleHook([&] {
      if (!shot) Shot(name), shot = true;
      PlatformTest_Key(VK_ESCAPE, TRUE);
      PlatformTest_Key(VK_ESCAPE, FALSE);
    });
    PlatformTest_MouseDown(rc.left + 40, rc.top + 30, 1);
    Run();
    PlatformTest_MouseUp(rc.left + 40, rc.top + 30, 1);
    Run();
    PlatformTest_SetMenuIdleHook(nullptr);
  }
  Arrange(windows, 0);
  windows[2]->OpenCameraControl();
  Shot(std::string("video_camerapad_") + argv[2]);
  windows[2]->CloseCameraControl();

  CDlgLayoutPanel panel;
  panel.CreatePanel(nullptr);
  for (int page : {1, 2, 3, 5}) {
    panel.ShowPanel(page, 60);
    Run();
    // The 1 ms focus-frame timer (run at the 10 ms minimum) is due; the
    // hide timer is not.
    PlatformTest_AdvanceAndRun(10);
    Run();
    Shot("layoutpanel_page" + std::to_string(page) + "_" + argv[2]);
  }
  panel.DestroyWindow();

  // The chat panel: lines to everyone and private ones in their colours, a
  // long line that wraps, and system lines in the pane beside.
  for (auto& w : windows) w->ShowWindow(SW_HIDE);
  {
    CDlgChat chat(nullptr, &main);
    chat.CreatePanel(&main);
    chat.MoveWindow(204, 60, 600, 200);
    chat.ShowWindow(SW_SHOW);
    const char* names[] = {zh ? "鲍勃" : "bob", zh ? "卡罗尔" : "carol", zh ? "法拉（演示）" : "Farah (demo)"};
    for (int i = 0; i < 3; ++i) {
      ST_USER_INFO u = {};
      u.wUserID = WORD(12 + 4 * i);
      std::snprintf(u.szUserName, sizeof u.szUserName, "%s", velmora::AcpLiteral(names[i]));
      u.bUserType = 1;
      chat.AddUser(&u);
    }
    CString all;
    chat.m_cbRecipient.GetLBText(0, all);
    auto acp = [](const char* utf8) { return velmora::AcpLiteral(utf8); };
    chat.ShowChatLine(acp(names[0]), all, acp(zh ? "大家好，幻灯片已经上传了。" : "Hello everybody, the slides are up now."),
                      RGB(0, 0, 255));
    chat.ShowChatLine("alice", acp(names[0]), acp(zh ? "谢谢，我这就看。" : "Thanks, looking at them now."), RGB(0, 128, 0));
    chat.ShowChatLine(acp(names[2]), all,
                      acp(zh ? "第三页的数字和上周的报告不一样，请大家在会后核对一下，再把意见发给我。"
                             : "The figures on page three differ from last week's report: please check them after "
                               "the meeting and send me what you find."),
                      RGB(192, 0, 0));
    chat.AddSystemMessage(acp(zh ? "鲍勃(12)进入会议室。" : "bob(12) joined the room."));
    chat.AddSystemMessage(acp(zh ? "卡罗尔(16)离开会议室。" : "carol(16) left the room."));
    Shot(std::string("chat_panel_") + argv[2]);
    // About five lines high, as at 1280 x 800, after more lines: the newest
    // shows at the bottom of each pane.
    chat.MoveWindow(204, 60, 600, 120);
    for (int i = 1; i <= 6; ++i) {
      std::string n = std::to_string(i);
      chat.ShowChatLine(acp(names[i % 3]), all, acp((zh ? "第 " + n + " 行" : "Line " + n).c_str()), RGB(0, 0, 160));
      chat.AddSystemMessage(acp((zh ? "系统消息 " + n : "System line " + n).c_str()));
    }
    Shot(std::string("chat_panel_newest_") + argv[2]);
    // At the bottom of the screen, as the room puts it: 1,500 Chinese
    // characters pasted into the input, more than a line carries; the tip
    // says so above the input.
    chat.MoveWindow(204, cy - 200, 600, 200);
    Run();
    chat.m_input.SetFocus();
    std::string pasted;
    for (int i = 0; i < 1500; ++i) pasted += "\xE4\xBC\x9A";  // 会
    chat.m_input.ReplaceSel(velmora::Utf8ToAcp(pasted).c_str(), TRUE);
    Shot(std::string("chat_input_cut_") + argv[2]);
    chat.DestroyWindow();
  }
  for (auto& w : windows) w->DestroyWindow();
  windows.clear();
  XDlgBase::ReleaseSharedPictures();
  main.DestroyWindow();
  SetRoomHost(nullptr);
  PlatformTest_UseRealClock();
  return 0;
}
