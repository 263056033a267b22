// Pictures of remote assistance to look at (not a test): the controlled
// user's request prompt and the stop button once the screen is sent. (The
// controller's view of the other's screen needs two programs on two
// screens: the two-program test takes that picture.) Usage: remote_shots
// OUTDIR en|zh [WIDTHxHEIGHT]
#include <cstdlib>
#include <string>

#include "DlgAppShare.h"
#include "DlgRemoteControl.h"
#include "DlgRemoteStop.h"
#include "DlgRemoteToolBar.h"
#include "PromptDlg.h"
#include "SharingTestSupport.h"
#include "ProgramShots.h"
#include "ShotTool.h"
#include "SkinHost.h"

namespace {

using namespace shots;

// The screen library as one that logs in at once and shows nothing itself.
struct QuietRemote final : IRemoteControl {
  IRemoteControlSink* sink = nullptr;
  BOOL Init(const char*, WORD, WORD, DWORD, IRemoteControlSink* s, int) override {
    sink = s;
    return TRUE;
  }
  void Uninit() override {}
  BOOL StartSend(int, int, int, int, BOOL) override { return TRUE; }
  void Stop() override {}
  void Pause(BOOL) override {}
  void SetCaptureRect(int, int, int, int) override {}
  void SetSendParam(int, int) override {}
  void AllowInput(WORD, BOOL) override {}
  void SetControlPeer(WORD) override {}
  BOOL StartRecv(WORD, DWORD, HWND, COLORREF, BOOL) override { return TRUE; }
  BOOL Reconnect() override { return TRUE; }
  void SetReconnect(int) override {}
  void ShowWindow(int) override {}
  void SetViewWindow(HWND, int, int, int, int) override {}
  void EnableControl(BOOL) override {}
  void SendKey(UINT, WPARAM, LPARAM) override {}
  void SetColorMode(int) override {}
  static IRemoteControl* Create() { return new QuietRemote; }
  static void Destroy(IRemoteControl* p) { delete static_cast<QuietRemote*>(p); }
  static constexpr DeskShareCalls table = {Create, Destroy};
};

struct Host : IRemoteControlHost {
  CDlgRemoteControl* peer = nullptr;
  WORD me = 0;
  void SendRequestControl(WORD, BYTE) override {}
  void SendControlReply(WORD, BYTE answer) override {
    if (answer == 1 && peer) peer->OnControlReply(1, me, 0x1000u + me);
  }
  void ShowSysMessage(const char*) override {}
  CWnd* GetMainWnd() override { return nullptr; }
};

void Connect(CDlgRemoteControl& d) {
  static_cast<QuietRemote*>(d.m_pRemoteControl)->sink->OnRCConnect(0);
  Run();
}

}  // namespace

int main(int argc, char** argv) {
  std::string lang;
  if (int failed = StartProgramTool(argc, argv, "remote_shots", lang)) return failed;
  const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
  SetDeskCalls(&QuietRemote::table);
  SkinHost skin;
  skin.uiFont = &g_fontUI;
  skin.text = &LoadLangText;
  SetSkinHost(skin);
  // Another program's window behind, on a grey desktop.
  CWnd desk, other;
  desk.CreateEx(0, AfxRegisterWndClass(0, NULL, (HBRUSH)::GetStockObject(GRAY_BRUSH)), "desk", WS_POPUP | WS_VISIBLE, 0,
                0, width, height, NULL, 0);
  other.CreateEx(0, AfxRegisterWndClass(0, NULL, (HBRUSH)::GetStockObject(WHITE_BRUSH)), "editor",
                 WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0, width * 2 / 3, height * 2 / 3, NULL, 0);

  Host hostA, hostB;
  hostA.me = 4;
  hostB.me = 8;
  CDlgRemoteControl a(&hostA), b(&hostB);
  hostA.peer = &b;
  hostB.peer = &a;
  a.CreatePanel(CWnd::GetDesktopWindow());
  b.CreatePanel(CWnd::GetDesktopWindow());
  a.SetServer("127.0.0.1", 3000, 4, 0x1004);
  b.SetServer("127.0.0.1", 3000, 8, 0x1008);
  bool ok = true;

  // bob is asked by alice.
  a.SetRequested(8);
  b.OnControlRequest(4, "alice", 1);
  Run();
  // The prompt shows itself on its first timer tick.
  veltest::WaitUntil([&] { return b.PromptOf(4) && b.PromptOf(4)->IsWindowVisible(); }, 3000, [] { Run(); });
  ok &= Shot("remote_request_" + lang);
  // bob says yes: his screen goes out, his stop button above everything.
  if (CPromptDlg* p = b.PromptOf(4)) p->SendMessage(WM_COMMAND, IDOK);
  Run();
  Connect(b);
  ok &= Shot("remote_stop_" + lang);
  b.ShowWindow(SW_HIDE);
  a.DestroyWindow();
  b.DestroyWindow();
  return ok ? 0 : 1;
}
