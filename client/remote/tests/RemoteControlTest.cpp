// Remote assistance between participants in one process: their dialogs,
// the relayed request and answer (268, 269) handed on as the main window's
// dispatcher does, and a recording screen library. One log holds the
// library calls and the records in the order they happened, so that "input
// off before anything goes out" can be read from it.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "ColourBox.h"
#include "DlgAppShare.h"
#include "DlgRemoteControl.h"
#include "DlgRemoteStop.h"
#include "DlgRemoteToolBar.h"
#include "PictureCompare.h"
#include "PromptDlg.h"
#include "ScreenServerDouble.h"
#include "SharingTestSupport.h"
#include "TestWait.h"
#include "XTestInput.h"
#include "deskshare.h"
#include "platform_internal.h"
#include "test_util.h"

// Xlib last: its macros (None, Bool, Status) would meet the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

namespace {

std::vector<std::string> g_log;
std::vector<std::string> g_sysMessages;
BOOL g_libraryStop = FALSE;  // the screen library shows a stop button of its own

void Log(const std::string& s) { g_log.push_back(s); }

// The screen library: each call logged with its owner's user id.
class RecordingRemote final : public IRemoteControl {
 public:
  WORD id = 0;
  IRemoteControlSink* sink = nullptr;
  void L(const char* f, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0) {
    char line[160];
    int n = snprintf(line, sizeof line, "%u ", unsigned(id));
    snprintf(line + n, sizeof line - n, f, a, b, c, d, e);
    Log(line);
  }
  BOOL Init(const char* server, WORD port, WORD uid, DWORD, IRemoteControlSink* s, int) override {
    id = uid;
    sink = s;
    L("Init %ld", port);
    return server && *server;  // as the library: no server, no start
  }
  void Uninit() override { L("Uninit"); }
  BOOL StartSend(int l, int t, int r, int b, BOOL in) override {
    L("StartSend %ld %ld %ld %ld %ld", l, t, r, b, in);
    return TRUE;
  }
  void Stop() override { L("Stop"); }
  void Pause(BOOL) override {}
  void SetCaptureRect(int, int, int, int) override {}
  void SetSendParam(int a, int b) override { L("SetSendParam %ld %ld", a, b); }
  void AllowInput(WORD, BOOL) override {}
  void SetControlPeer(WORD u) override { L("SetControlPeer %ld", u); }
  BOOL StartRecv(WORD u, DWORD key, HWND, COLORREF back, BOOL in) override {
    L("StartRecv %ld %lx %lx %ld", u, long(key), long(back), in);
    return TRUE;
  }
  BOOL Reconnect() override {
    L("Reconnect");
    return TRUE;
  }
  void SetReconnect(int n) override { L("SetReconnect %ld", n); }
  void ShowWindow(int) override {}
  void SetViewWindow(HWND, int, int, int, int) override {}
  void EnableControl(BOOL b) override { L("EnableControl %ld", b); }
  void SendKey(UINT, WPARAM w, LPARAM) override { L("SendKey %ld", long(w)); }
  void SetColorMode(int m) override { L("SetColorMode %ld", m); }
  BOOL StopButtonShown() override { return g_libraryStop; }
  static IRemoteControl* Create() { return new RecordingRemote; }
  static void Destroy(IRemoteControl* p) { delete static_cast<RecordingRemote*>(p); }
  static constexpr DeskShareCalls table = {Create, Destroy};
};

struct Room;

// A participant's main window as the dialog sees it.
class Host : public IRemoteControlHost {
 public:
  Room* room = nullptr;
  WORD me = 0;
  CDlgRemoteControl* dlg = nullptr;
  void SendRequestControl(WORD to, BYTE flag) override;
  void SendControlReply(WORD to, BYTE answer) override;
  void ShowSysMessage(const char* key) override { g_sysMessages.push_back(std::to_string(me) + " " + key); }
  CWnd* GetMainWnd() override { return nullptr; }
};

struct Record {
  WORD from, to;
  int type, value;
};

struct Room {
  std::map<WORD, Host> hosts;
  std::map<WORD, std::string> names{{4, "alice"}, {8, "bob"}, {12, "carol"}};
  std::deque<Record> wire;
  CDlgRemoteControl& Dlg(WORD id) { return *hosts[id].dlg; }
  RecordingRemote* Lib(WORD id) { return static_cast<RecordingRemote*>(Dlg(id).m_pRemoteControl); }

  // The main window's dispatch of 268 and 269, with its sender checks.
  void Deliver() {
    while (!wire.empty()) {
      Record r = wire.front();
      wire.pop_front();
      if (!hosts.count(r.to)) continue;
      CDlgRemoteControl& d = Dlg(r.to);
      if (r.type == 268) {
        d.OnControlRequest(r.from, names[r.from].c_str(), BYTE(r.value));
      } else if (r.value == 0) {
        if (d.GetPeerID() == r.from) d.SetRequested(0);
      } else if (d.GetPeerID() == r.from) {
        if (r.value == 1) {
          d.OnControlReply(1, r.from, 0x1000u + r.from);
        } else {
          d.StopRemoteControl();
          // The chat line the main window shows for an end.
          g_sysMessages.push_back(std::to_string(r.to) + " CTRLS_STOPREMOTEC");
        }
      }
      sharingtest::Pump();
    }
    sharingtest::Pump();
  }
};

void Host::SendRequestControl(WORD to, BYTE flag) {
  Log(std::to_string(me) + " sends 268 " + std::to_string(flag) + " to " + std::to_string(to));
  room->wire.push_back({me, to, 268, flag});
  if (flag || dlg->GetPeerID() == to) dlg->SetRequested(flag ? to : 0);
}

void Host::SendControlReply(WORD to, BYTE answer) {
  if (!room->hosts.count(to)) {
    dlg->StopRemoteControl();  // the user has left
    return;
  }
  Log(std::to_string(me) + " sends 269 " + std::to_string(answer) + " to " + std::to_string(to));
  room->wire.push_back({me, to, 269, answer});
}

class RemoteControlTest : public ::testing::Test {
 public:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    GetCurrentDirectory(MAX_PATH, m_oldDir);
    ::SetCurrentDirectory(VELMORA_BIN_DIR);
    g_strLangFile = sharingtest::LangFile("English.ini").c_str();
    SetDeskCalls(&RecordingRemote::table);
    g_log.clear();
    g_sysMessages.clear();
    g_libraryStop = FALSE;
    for (WORD id : {4, 8, 12}) {
      Host& h = room.hosts[id];
      h.room = &room;
      h.me = id;
      h.dlg = new CDlgRemoteControl(&h);
      ASSERT_TRUE(h.dlg->CreatePanel(CWnd::GetDesktopWindow()));
      h.dlg->SetServer("127.0.0.1", 3000, id, 0x1000u + id);
    }
  }
  void TearDown() override {
    for (auto& h : room.hosts) delete h.second.dlg;
    sharingtest::Pump();
    SetDeskCalls(nullptr);
    ::SetCurrentDirectory(m_oldDir);
    g_strLangFile = "";
  }
  // The participant tree's "remote control" on a user.
  void Ask(WORD from, WORD to) {
    room.hosts[from].SendRequestControl(to, room.Dlg(from).GetPeerID() ? 0 : 1);
    room.Deliver();
  }
  // The user answers the open prompt.
  void Answer(WORD who, WORD asker, bool yes) {
    CPromptDlg* p = room.Dlg(who).PromptOf(asker);
    ASSERT_NE(p, nullptr) << who << " has no prompt for " << asker;
    p->SendMessage(WM_COMMAND, yes ? IDOK : IDCANCEL);
    sharingtest::Pump();
    room.Deliver();
  }
  // The screen library reports its login.
  void Connected(WORD who, int code = 0) {
    ASSERT_NE(room.Lib(who), nullptr);
    room.Lib(who)->sink->OnRCConnect(code);
    sharingtest::Pump();
    room.Deliver();
  }
  // alice controls bob.
  void Session() {
    Ask(4, 8);
    Answer(8, 4, true);
    Connected(8);
    Connected(4);
    ASSERT_EQ(room.Dlg(4).m_nState, CDlgRemoteControl::STATE_CONTROLLER);
    ASSERT_EQ(room.Dlg(8).m_nState, CDlgRemoteControl::STATE_CONTROLLED);
    g_log.clear();
  }
  bool Logged(const std::string& line) const { return std::find(g_log.begin(), g_log.end(), line) != g_log.end(); }
  size_t At(const std::string& line) const { return std::find(g_log.begin(), g_log.end(), line) - g_log.begin(); }
  std::string All() const {
    std::string s;
    for (auto& l : g_log) s += l + "\n";
    return s;
  }

  Room room;
  char m_oldDir[MAX_PATH] = {};
};

TEST_F(RemoteControlTest, ConsentFirstThenTheWholeHandshake) {
  Ask(4, 8);
  EXPECT_EQ(room.Dlg(4).GetPeerID(), 8);  // the dispatcher lets only bob's answer through
  // Asked, not yet answered: bob's screen is not sent, nothing of his is reachable.
  ASSERT_NE(room.Dlg(8).PromptOf(4), nullptr);
  EXPECT_EQ(room.Lib(8), nullptr);
  Answer(8, 4, true);
  EXPECT_TRUE(Logged("8 Init 3002")) << All();
  Connected(8);
  Connected(4);
  const std::vector<std::string> want = {
      "8 Init 3002",
      "8 Stop",
      "8 SetReconnect 1",
      "8 StartSend 0 0 0 0 1",
      "8 SetControlPeer 4",
      "8 SetSendParam 2000000 10000",
      "8 sends 269 1 to 4",
      "4 Init 3002",
      "4 Stop",
      "4 SetReconnect 1",
      "4 StartRecv 8 1008 dfb3a2 1",
      "4 EnableControl 1",
  };
  for (const auto& w : want) EXPECT_TRUE(Logged(w)) << w << "\n" << All();
  EXPECT_LT(At("8 StartSend 0 0 0 0 1"), At("8 sends 269 1 to 4"));
  EXPECT_LT(At("8 sends 269 1 to 4"), At("4 Init 3002"));
  // bob's stop button above every window at (10, 10); alice's view shown, titled.
  CDlgRemoteStop* stop = room.Dlg(8).m_pStopDlg;
  ASSERT_TRUE(stop && stop->IsWindowVisible());
  CRect rc;
  stop->GetWindowRect(&rc);
  EXPECT_EQ(rc, CRect(10, 10, 48, 48));
  EXPECT_TRUE(stop->GetExStyle() & WS_EX_TOPMOST);
  EXPECT_TRUE(room.Dlg(4).IsWindowVisible());
  CString title;
  room.Dlg(4).GetWindowText(title);
  EXPECT_EQ(std::string(title), velmora::Utf8ToAcp("远程协助"));
  EXPECT_EQ(room.Dlg(4).GetPeerID(), 8);
  EXPECT_EQ(room.Dlg(8).GetPeerID(), 4);
}

// Where the screen library shows a stop button of its own (beside the
// program's window on a real screen), that is the one: bob's stop window
// stays hidden.
TEST_F(RemoteControlTest, TheLibrarysStopButtonIsTheOnlyOne) {
  g_libraryStop = TRUE;
  Session();
  EXPECT_FALSE(room.Dlg(8).m_pStopDlg->IsWindowVisible());
}

TEST_F(RemoteControlTest, RefusalWithdrawalAndAnswersNotAskedFor) {
  struct Case {
    const char* name;
    std::function<void(RemoteControlTest&)> act;
  } cases[] = {
      {"bob says no",
       [](RemoteControlTest& t) {
         t.Ask(4, 8);
         t.Answer(8, 4, false);
         EXPECT_TRUE(t.Logged("8 sends 269 0 to 4")) << t.All();
       }},
      {"alice withdraws: bob's prompt closes, no reply",
       [](RemoteControlTest& t) {
         t.Ask(4, 8);
         t.Ask(4, 8);  // the tree's second click withdraws
         EXPECT_EQ(t.room.Dlg(8).PromptOf(4), nullptr);
         for (auto& l : g_log) EXPECT_EQ(l.find("269"), std::string::npos) << l;
       }},
      {"an accept nobody asked for",
       [](RemoteControlTest& t) {
         t.room.Dlg(4).OnControlReply(1, 12, 0x100c);
         t.room.wire.push_back({12, 4, 269, 1});
         t.room.Deliver();
       }},
      {"carol accepts while alice waits for bob",
       [](RemoteControlTest& t) {
         t.Ask(4, 8);
         t.room.Dlg(4).OnControlReply(1, 12, 0x100c);  // the dialog checks again
         t.room.wire.push_back({12, 4, 269, 1});
         t.room.Deliver();
         EXPECT_EQ(t.room.Dlg(4).GetPeerID(), 8);
       }},
      {"bob consents before his screen server is known: alice's wait ends at once",
       [](RemoteControlTest& t) {
         t.room.Dlg(8).SetServer("", 0, 8, 0x1008);
         t.Ask(4, 8);
         t.Answer(8, 4, true);
         EXPECT_TRUE(t.Logged("8 sends 269 2 to 4")) << t.All();
         EXPECT_EQ(t.room.Dlg(4).GetPeerID(), 0);
         t.room.Dlg(8).SetServer("127.0.0.1", 3000, 8, 0x1008);
         g_sysMessages.clear();
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.act(*this);
    for (WORD id : {4, 8, 12}) {
      EXPECT_EQ(room.Dlg(id).m_nState, CDlgRemoteControl::STATE_IDLE) << id;
      EXPECT_EQ(room.Lib(id), nullptr) << id;  // no screen sent, none shown
    }
    // Start over.
    room.Dlg(4).SetRequested(0);
    g_log.clear();
  }
}

TEST_F(RemoteControlTest, EitherSideStopsInputFirst) {
  struct Case {
    const char* name;
    std::function<void(RemoteControlTest&)> stop;
    WORD first;  // whose library stops first
  } cases[] = {
      {"bob's stop button",
       [](RemoteControlTest& t) {
         t.room.Dlg(8).m_pStopDlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RS_STOP, BN_CLICKED),
                                               LPARAM(t.room.Dlg(8).m_pStopDlg->m_btnStop.m_hWnd));
         sharingtest::Pump();
         t.room.Deliver();
       },
       8},
      {"the library's own stop on bob's screen",
       [](RemoteControlTest& t) {
         t.room.Lib(8)->sink->OnRCState(3, 0);
         sharingtest::Pump();
         t.room.Deliver();
       },
       8},
      {"bob's desktop ends the stream of his screen",
       [](RemoteControlTest& t) {
         t.room.Lib(8)->sink->OnRCPeerState(4, 0);
         sharingtest::Pump();
         t.room.Deliver();
       },
       8},
      {"alice closes her view",
       [](RemoteControlTest& t) {
         t.room.Dlg(4).SendMessage(WM_CLOSE);
         sharingtest::Pump();
         t.room.Deliver();
       },
       4},
      {"alice's toolbar close",
       [](RemoteControlTest& t) {
         t.room.Dlg(4).m_pToolBar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RT_CLOSE, BN_CLICKED),
                                               LPARAM(t.room.Dlg(4).m_pToolBar->m_btnClose.m_hWnd));
         sharingtest::Pump();
         t.room.Deliver();
       },
       4},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session();
    c.stop(*this);
    const std::string me = std::to_string(c.first);
    ASSERT_FALSE(g_log.empty());
    EXPECT_EQ(g_log.front(), me + " Stop") << All();  // before any record goes out
    for (WORD id : {4, 8}) {
      EXPECT_EQ(room.Dlg(id).m_nState, CDlgRemoteControl::STATE_IDLE) << id;
      EXPECT_EQ(room.Lib(id), nullptr) << id;
      EXPECT_TRUE(Logged(std::to_string(id) + " Uninit")) << All();
    }
    EXPECT_FALSE(room.Dlg(8).m_pStopDlg->IsWindowVisible());
    EXPECT_FALSE(room.Dlg(4).IsWindowVisible());
  }
}

TEST_F(RemoteControlTest, SecondControllerAndStrangersWithdrawal) {
  Session();
  // carol withdraws a request she never made: nothing changes.
  room.wire.push_back({12, 8, 268, 0});
  room.Deliver();
  EXPECT_EQ(room.Dlg(8).m_nState, CDlgRemoteControl::STATE_CONTROLLED);
  EXPECT_TRUE(g_log.empty()) << All();
  // carol asks and bob accepts: alice hears the end, carol the yes, and
  // from here only carol's input is admitted.
  Ask(12, 8);
  Answer(8, 12, true);
  EXPECT_LT(At("8 SetControlPeer 12"), At("8 sends 269 2 to 4")) << All();
  EXPECT_LT(At("8 sends 269 2 to 4"), At("8 sends 269 1 to 12")) << All();
  EXPECT_EQ(room.Dlg(4).m_nState, CDlgRemoteControl::STATE_IDLE);
  EXPECT_EQ(room.Dlg(8).GetPeerID(), 12);
  // carol left meanwhile: bob's reply is not sent, his session ends.
  delete room.hosts.at(12).dlg;
  room.hosts.erase(12);
  g_log.clear();
  room.Lib(8)->sink->OnRCPeerState(3, 0);
  sharingtest::Pump();
  EXPECT_EQ(room.Dlg(8).m_nState, CDlgRemoteControl::STATE_IDLE);
  ASSERT_FALSE(g_log.empty());
  EXPECT_EQ(g_log.front(), "8 Stop") << All();
  for (auto& l : g_log) EXPECT_EQ(l.find("sends 269"), std::string::npos) << l;
}

TEST_F(RemoteControlTest, AUserLeaving) {
  // The peer leaves: the session ends here, input first, no record to them.
  Session();
  room.Dlg(8).OnUserLeave(4);
  room.Dlg(4).OnUserLeave(8);
  room.Deliver();
  ASSERT_FALSE(g_log.empty());
  EXPECT_EQ(g_log.front(), "8 Stop");
  for (auto& l : g_log) EXPECT_EQ(l.find("sends"), std::string::npos) << l;
  for (WORD id : {4, 8}) {
    EXPECT_EQ(room.Dlg(id).m_nState, CDlgRemoteControl::STATE_IDLE) << id;
    EXPECT_EQ(room.Lib(id), nullptr) << id;
  }
  // An asker leaves: the prompt closes as no, with no answer to anyone;
  // a user asked leaves: the wait ends.
  g_log.clear();
  Ask(12, 8);
  ASSERT_NE(room.Dlg(8).PromptOf(12), nullptr);
  room.Dlg(8).OnUserLeave(12);
  room.Dlg(12).OnUserLeave(8);
  EXPECT_EQ(room.Dlg(8).PromptOf(12), nullptr);
  EXPECT_EQ(room.Dlg(12).GetPeerID(), 0);
  EXPECT_EQ(g_log, std::vector<std::string>{"12 sends 268 1 to 8"});
}

TEST_F(RemoteControlTest, AcceptingWhileControllingWithdrawsFromTheOldPeerFirst) {
  Session();
  // carol asks alice, who controls bob; alice's library is connected.
  Ask(12, 4);
  Answer(4, 12, true);
  EXPECT_TRUE(Logged("4 sends 268 0 to 8")) << All();
  EXPECT_LT(At("4 sends 268 0 to 8"), At("4 StartSend 0 0 0 0 1"));
  EXPECT_LT(At("4 StartSend 0 0 0 0 1"), At("4 sends 269 1 to 12"));
  EXPECT_TRUE(Logged("4 SetControlPeer 12"));
  EXPECT_EQ(room.Dlg(4).m_nState, CDlgRemoteControl::STATE_CONTROLLED);
  EXPECT_EQ(room.Dlg(8).m_nState, CDlgRemoteControl::STATE_IDLE);
}

TEST_F(RemoteControlTest, LibraryEventsKeysAndToolbar) {
  Session();
  CDlgRemoteControl& a = room.Dlg(4);
  CDlgRemoteControl& b = room.Dlg(8);
  struct Step {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> want;
  } steps[] = {
      {"link lost, back", [&] { room.Lib(4)->sink->OnRCState(1, 0); }, {"4 Reconnect", "4 EnableControl 1"}},
      {"control stopped", [&] { room.Lib(4)->sink->OnRCState(2, 0); }, {"4 SetReconnect 0"}},
      {"bob's screen announced again: alice receives anew",
       [&] { room.Lib(8)->sink->OnRCPeerState(3, 0); },
       {"8 sends 269 1 to 4", "4 Stop", "4 SetReconnect 1", "4 Uninit", "4 Init 3002"}},
      {"alice connected again",
       [&] { room.Lib(4)->sink->OnRCConnect(0); },
       {"4 Stop", "4 SetReconnect 1", "4 StartRecv 8 1008 dfb3a2 1", "4 EnableControl 1"}},
      {"colour mode at the controller", [&] { a.PostMessage(WM_RC_EVENT, RC_EVENT_COLOR, 0); }, {"4 SetColorMode 0"}},
      {"colour mode at the controlled: nothing", [&] { b.PostMessage(WM_RC_EVENT, RC_EVENT_COLOR, 0); }, {}},
      {"toolbar colour toggle",
       [&] {
         a.m_pToolBar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RT_COLOR, BN_CLICKED),
                                   LPARAM(a.m_pToolBar->m_btnColor.m_hWnd));
       },
       {"4 SetColorMode 0"}},
      {"a key at the controller, sent without a trace line",
       [&] {
         MSG m = {a.m_hWnd, WM_KEYDOWN, 'K', 0};
         testing::internal::CaptureStdout();
         EXPECT_TRUE(a.PreTranslateMessage(&m));
         const std::string out = testing::internal::GetCapturedStdout();
         EXPECT_EQ(out.find("CDlgRemoteControl"), std::string::npos) << out;
         EXPECT_EQ(out.find("75"), std::string::npos) << out;
       },
       {"4 SendKey 75"}},
      {"a key at the controlled: consumed, not sent",
       [&] {
         MSG m = {b.m_hWnd, WM_KEYDOWN, 'K', 0};
         EXPECT_TRUE(b.PreTranslateMessage(&m));
       },
       {}},
  };
  for (auto& s : steps) {
    SCOPED_TRACE(s.name);
    g_log.clear();
    s.act();
    sharingtest::Pump();
    room.Deliver();
    EXPECT_EQ(g_log, s.want);
  }
  EXPECT_EQ(g_sysMessages, (std::vector<std::string>{"4 CTRLS_RECONNECTCONTROL", "4 CTRLS_STOPCONTROL"}));
  // The dock button's picture follows its state.
  CDlgRemoteToolBar& bar = *a.m_pToolBar;
  EXPECT_TRUE(bar.IsDocked());
  EXPECT_EQ(std::string(bar.m_strDockBmp), "ZelYKD.bmp");
  for (const char* want : {"ZelUK.bmp", "dock.bmp", "ZelUK.bmp"}) {
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RT_DOCK, BN_CLICKED), LPARAM(bar.m_btnDock.m_hWnd));
    EXPECT_EQ(std::string(bar.m_strDockBmp), want);
    EXPECT_EQ(a.IsToolBarDocked(), std::string(want) == "dock.bmp");
  }
}

// Double clicks as a user makes them: on an empty spot of the toolbar the
// view is restored with its caption back and the toolbar out of the way; on
// the caption it is maximised again without it and the toolbar comes back.
TEST_F(RemoteControlTest, DoubleClicksOnToolbarAndCaption) {
  Session();
  CDlgRemoteControl& a = room.Dlg(4);
  CDlgRemoteToolBar& bar = *a.m_pToolBar;
  ASSERT_TRUE(a.IsZoomed());
  ASSERT_TRUE(bar.IsWindowVisible());
  struct Step {
    const char* name;
    std::function<POINT()> where;
    bool zoomed, caption, toolbar;
  } steps[] = {
      {"toolbar",
       [&] {
         CRect rc;
         bar.GetWindowRect(&rc);
         return POINT{rc.left + 200, rc.top + 10};  // between the dock and the colour buttons
       },
       false, true, false},
      {"caption",
       [&] {
         CRect rc;
         a.GetWindowRect(&rc);
         return POINT{rc.left + rc.Width() / 2, rc.top + GetSystemMetrics(SM_CYCAPTION) / 2 + 2};
       },
       true, false, true},
  };
  for (auto& s : steps) {
    SCOPED_TRACE(s.name);
    const POINT pt = s.where();
    PlatformTest_Click(pt.x, pt.y);
    PlatformTest_Click(pt.x, pt.y);
    sharingtest::Pump();
    EXPECT_EQ(bool(a.IsZoomed()), s.zoomed);
    EXPECT_EQ((a.GetStyle() & WS_CAPTION) == WS_CAPTION, s.caption);
    EXPECT_EQ(bool(bar.IsWindowVisible()), s.toolbar);
  }
}

TEST_F(RemoteControlTest, ARequestQueuedWhenTheDialogGoesIsFreed) {
  room.Dlg(8).OnControlRequest(4, "alice", 1);
  delete room.hosts.at(8).dlg;  // before its queue is read
  room.hosts.erase(8);
  sharingtest::Pump();
  SUCCEED();
}

// ---- End to end on an X server ------------------------------------------------

IRemoteControl* CreateScreenLibrary() { return Zel_CreateRemoteControl(); }
void DestroyScreenLibrary(IRemoteControl* p) { Zel_DestroyRemoteControl(p); }
constexpr DeskShareCalls kScreenLibrary = {CreateScreenLibrary, DestroyScreenLibrary};

// alice and bob with their real dialogs and the real screen library, the
// screen server double between them, on one X server: bob's dialog sends the
// X screen, where a small Xlib window is what alice works through her view.
class RemoteOnXvfb : public ::testing::Test {
 public:
  void SetUp() override {
    if (!veltest::HaveXvfb()) GTEST_SKIP() << "no Xvfb binary on PATH: this run needs an X server";
    unsetenv("WAYLAND_DISPLAY");
    m_sdl = std::make_unique<picturetest::SdlOnXvfb>();
    ASSERT_TRUE(m_sdl->ok) << m_sdl->why;
    PlatformTest_CaptureOutput(TRUE);
    const uint16_t port = m_server.Start();
    ASSERT_NE(m_server.AssistPort(), 0);
    GetCurrentDirectory(MAX_PATH, m_oldDir);
    ::SetCurrentDirectory(VELMORA_BIN_DIR);
    g_strLangFile = sharingtest::LangFile("English.ini").c_str();
    SetDeskCalls(&kScreenLibrary);
    g_log.clear();
    g_sysMessages.clear();
    for (WORD id : {4, 8}) {
      Host& h = room.hosts[id];
      h.room = &room;
      h.me = id;
      h.dlg = new CDlgRemoteControl(&h);
      ASSERT_TRUE(h.dlg->CreatePanel(CWnd::GetDesktopWindow()));
      h.dlg->SetServer("127.0.0.1", port, id, 0x1000u + id);
    }
    m_d = XOpenDisplay(nullptr);
    ASSERT_TRUE(m_d);
  }
  void TearDown() override {
    if (!m_sdl) return;
    for (auto& h : room.hosts) delete h.second.dlg;
    room.hosts.clear();
    sharingtest::Pump();
    SetDeskCalls(nullptr);
    if (m_oldDir[0]) ::SetCurrentDirectory(m_oldDir);
    g_strLangFile = "";
    if (m_d) XCloseDisplay(m_d);
    m_server.Stop();
    PlatformTest_CaptureOutput(FALSE);
    m_sdl.reset();
  }
  // Runs the dialogs and relays records until cond holds.
  bool Until(const std::function<bool()>& cond) {
    return veltest::WaitUntil(
        [&] {
          sharingtest::Pump();
          room.Deliver();
          return cond();
        },
        30000);
  }
  // Waits, without running the dialogs, for a line of the screen library.
  bool LibrarySaid(const char* text) {
    return veltest::WaitUntil([&] {
      m_out += PlatformTest_TakeDebugOutput();
      return m_out.find(text) != std::string::npos;
    });
  }

  Room room;
  std::unique_ptr<picturetest::SdlOnXvfb> m_sdl;
  screendouble::ScreenServerDouble m_server;
  Display* m_d = nullptr;
  std::string m_out;
  char m_oldDir[MAX_PATH] = {};
};

// alice asks, bob consents; alice's clicks and typing in her view reach an
// Xlib window on bob's screen at their places; bob's native stop ends it:
// alice's next input goes nowhere, both dialogs are idle and alice's chat
// says bob ended it.
TEST_F(RemoteOnXvfb, AliceWorksBobsScreenUntilBobsNativeStop) {
  constexpr unsigned long kGreen = 0x00FF00;
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = kGreen;
  a.event_mask = ButtonPressMask | KeyPressMask | StructureNotifyMask;
  const Window target = XCreateWindow(m_d, DefaultRootWindow(m_d), 200, 100, 120, 90, 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWOverrideRedirect | CWEventMask | CWBackPixel, &a);
  XMapRaised(m_d, target);
  for (XEvent e; XNextEvent(m_d, &e), e.type != MapNotify;) {
  }
  XSync(m_d, False);

  CDlgRemoteControl& alice = room.Dlg(4);
  CDlgRemoteControl& bob = room.Dlg(8);
  room.hosts[4].SendRequestControl(8, 1);
  room.Deliver();
  CPromptDlg* prompt = bob.PromptOf(4);
  ASSERT_NE(prompt, nullptr);
  prompt->SendMessage(WM_COMMAND, IDOK);
  ASSERT_TRUE(Until([&] {
    return alice.m_nState == CDlgRemoteControl::STATE_CONTROLLER && bob.m_nState == CDlgRemoteControl::STATE_CONTROLLED;
  })) << m_out
      << PlatformTest_TakeDebugOutput();

  // The test window as alice's view shows it: the widest green run and the
  // rows under its middle (smaller copies of the view inside the picture
  // are narrower).
  HWND view = nullptr;
  ASSERT_TRUE(Until([&] { return (view = ::FindWindowExA(alice.m_hWnd, nullptr, "DeskShareView", nullptr)); }))
      << "alice's view";
  RECT box{};
  ASSERT_TRUE(Until([&] {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    if (!PlatformTest_WindowPixels(view, px, w, h)) return false;
    veltest::ColourBox b;
    if (!veltest::FindColourBox(px, w, h, kGreen, b)) return false;
    box = RECT{b.left, b.top, b.right, b.bottom};
    return true;
  })) << "bob's screen in alice's view";
  const int bw = box.right - box.left, bh = box.bottom - box.top;

  // Clicks at a quarter and at three quarters of the window, as alice sees it.
  const struct {
    int fx, fy, button;  // in quarters of the window
    int wantX, wantY, wantButton;
  } clicks[] = {{1, 1, 0, 30, 22, 1}, {3, 3, 1, 90, 67, 3}};
  for (const auto& c : clicks) {
    POINT pt{box.left + bw * c.fx / 4, box.top + bh * c.fy / 4};
    ::ClientToScreen(view, &pt);
    PlatformTest_Click(pt.x, pt.y, c.button);
    std::string got;
    ASSERT_TRUE(Until([&] { return !(got = veltest::NextXInput(m_d)).empty(); })) << "click " << c.fx << m_out;
    unsigned button = 0;
    int x = -1, y = -1;
    ASSERT_EQ(sscanf(got.c_str(), "press %u %d %d", &button, &x, &y), 3) << got;
    EXPECT_EQ(int(button), c.wantButton);
    EXPECT_NEAR(x, c.wantX, 3) << got;
    EXPECT_NEAR(y, c.wantY, 3) << got;
  }
  // Typing: to the test window, which has the X focus.
  XSetInputFocus(m_d, target, RevertToParent, CurrentTime);
  XSync(m_d, False);
  PlatformTest_TypeText("hi");
  for (const char* want : {"key h", "key i"}) {
    std::string got;
    ASSERT_TRUE(Until([&] { return !(got = veltest::NextXInput(m_d)).empty(); })) << want;
    EXPECT_EQ(got, want);
  }

  // bob's one stop button: the library's, over every window on the X
  // screen; his own stop window stays hidden.
  int stopX = 0, stopY = 0;
  ASSERT_TRUE(veltest::WaitUntil([&] { return veltest::FindStopButton(m_d, &stopX, &stopY); }))
      << "bob's stop button on the X screen";
  EXPECT_FALSE(bob.m_pStopDlg->IsWindowVisible()) << "a second stop button on bob's desktop";
  XTestFakeMotionEvent(m_d, -1, stopX + 15, stopY + 15, CurrentTime);
  XTestFakeButtonEvent(m_d, 1, True, CurrentTime);
  XTestFakeButtonEvent(m_d, 1, False, CurrentTime);
  XSync(m_d, False);
  ASSERT_TRUE(LibrarySaid("stop button pressed: input off")) << m_out;
  // alice's next input, before either dialog has run again: dropped at bob's.
  alice.m_pRemoteControl->SendKey(WM_KEYDOWN, 'W', 0);
  EXPECT_TRUE(LibrarySaid("input of user 4 dropped: not allowed")) << m_out;
  XSync(m_d, False);
  EXPECT_EQ(veltest::NextXInput(m_d), "") << "nothing injected after the stop";

  ASSERT_TRUE(Until([&] {
    return alice.m_nState == CDlgRemoteControl::STATE_IDLE && bob.m_nState == CDlgRemoteControl::STATE_IDLE;
  }));
  EXPECT_EQ(g_sysMessages, (std::vector<std::string>{"4 CTRLS_STOPREMOTEC"}));
  EXPECT_FALSE(alice.IsWindowVisible());
  EXPECT_FALSE(bob.m_pStopDlg->IsWindowVisible());
}

}  // namespace
