// roomhop on the manual clock with a fake process layer: the command line,
// the wait for the old client, the relaunch and the event.
#include "RoomHopDlg.h"

#include "platform_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

struct FakeSystem : IRoomHopSystem {
  bool alive = true;
  bool launchOk = true;
  bool eventThere = false;
  int terminations = 0;
  std::vector<std::vector<std::string>> launched;
  std::vector<std::string> inputs;
  std::vector<std::string> eventsAsked;
  void OpenCaller(DWORD, const std::string&) override {}
  bool CallerAlive() override { return alive; }
  bool TerminateCaller() override {
    ++terminations;
    return true;
  }
  bool Launch(const std::vector<std::string>& argv, const std::string* input) override {
    launched.push_back(argv);
    inputs.push_back(input ? *input : "(none)");
    return launchOk;
  }
  bool EventExists(const char* name) override {
    eventsAsked.push_back(name);
    return eventThere;
  }
  DWORD OwnPid() override { return 777; }
};

class RoomHopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    PlatformTest_UseManualClock();
    g_strRoomHopLangFile = (fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng" / "English.ini").c_str();
  }
  void TearDown() override { PlatformTest_UseRealClock(); }
  // Parses the arguments (after the program path), password input given.
  BOOL Parse(CRoomHopDlg& dlg, std::vector<std::string> args, const char* input = nullptr) {
    m_args = std::move(args);
    m_args.insert(m_args.begin(), "roomhop");
    std::vector<char*> argv;
    for (std::string& a : m_args) argv.push_back(a.data());
    argv.push_back(nullptr);
    FILE* in = input ? fmemopen(const_cast<char*>(input), strlen(input), "r") : nullptr;
    BOOL ok = dlg.ParseCommandLine(int(m_args.size()), argv.data(), in);
    if (in) fclose(in);
    return ok;
  }
  // Ticks every 100 ms for ms milliseconds.
  void Run(CRoomHopDlg& dlg, int ms) {
    for (int t = 0; t < ms; t += 100) {
      PlatformTest_AdvanceClock(100);
      dlg.Tick();
    }
  }
  std::vector<std::string> m_args;
  FakeSystem sys;
};

TEST_F(RoomHopTest, CommandLines) {
  const std::string longServer(260, 'a');
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* input;
    BOOL ok;
    int flag;
    const char* password;
  };
  const Case cases[] = {
      {"three parts", {"4242", "host"}, nullptr, FALSE, 1, ""},
      {"no user name", {"4242", "host", "102"}, nullptr, TRUE, 1, ""},
      {"empty password keeps the flag", {"4242", "host", "102", "p", "bob", ""}, nullptr, TRUE, 1, ""},
      {"password clears the flag", {"4242", "host", "102", "p", "bob", "pw"}, nullptr, TRUE, 0, "pw"},
      {"password from the input", {"4242", "host", "102", "p", "bob", "-"}, "pw line\n", TRUE, 0, "pw line"},
      {"no input line", {"4242", "host", "102", "p", "bob", "-"}, "", FALSE, 1, ""},
      {"eighth part after a password", {"4242", "host", "102", "p", "bob", "pw", "5"}, nullptr, TRUE, 5, "pw"},
      {"seventh part without a password", {"4242", "host", "102", "p", "bob", "", "5"}, nullptr, TRUE, 0, ""},
      {"id not a number", {"42x", "host", "102"}, nullptr, FALSE, 1, ""},
      {"server too long", {"4242", longServer, "102"}, nullptr, FALSE, 1, ""},
      {"ten-digit room", {"4242", "host", "1234567890"}, nullptr, FALSE, 1, ""},
      {"room with a letter", {"4242", "host", "10a"}, nullptr, FALSE, 1, ""},
      {"user name too long", {"4242", "host", "102", "p", longServer}, nullptr, FALSE, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRoomHopDlg dlg(&sys, "C:\\opt\\velmora\\");
    EXPECT_EQ(c.ok, Parse(dlg, c.args, c.input));
    if (!c.ok) continue;
    EXPECT_EQ(4242u, dlg.m_dwCallerPid);
    EXPECT_EQ(c.flag, dlg.m_nFlag);
    EXPECT_STREQ(c.password, dlg.m_szPassword);
  }
}

TEST_F(RoomHopTest, TheOldClientGoesTheNewOneStartsAndReports) {
  CRoomHopDlg dlg(&sys, "C:\\opt\\velmora\\");
  ASSERT_TRUE(Parse(dlg, {"4242", "10.0.0.5:7000", "102", "Planning", "bob", "-"}, "pw of bob\n"));
  dlg.m_dwStartTime = ::GetTickCount();
  // The caller lingers: ended after 10 s, tried again each tick.
  Run(dlg, 10000);
  EXPECT_EQ(0, sys.terminations);
  Run(dlg, 300);
  EXPECT_EQ(3, sys.terminations);  // at 10.1, 10.2 and 10.3 s
  EXPECT_EQ(0, dlg.m_nState);
  sys.alive = false;
  Run(dlg, 100);
  EXPECT_EQ(1, dlg.m_nState);
  EXPECT_STREQ("CTRLS_TCEXIT2", dlg.m_pszStatusKey);
  Run(dlg, 100);
  EXPECT_EQ(2, dlg.m_nState);
  ASSERT_EQ(1u, sys.launched.size());
  EXPECT_EQ((std::vector<std::string>{"/opt/velmora/Velmora", "10.0.0.5:7000", "bob", "-", "102", "0", "E777"}),
            sys.launched[0]);
  EXPECT_EQ("pw of bob\n", sys.inputs[0]);
  EXPECT_STREQ("", dlg.m_szPassword);  // wiped once handed over
  Run(dlg, 1000);
  sys.eventThere = true;
  Run(dlg, 100);
  EXPECT_EQ(3, dlg.m_nState);
  EXPECT_STREQ("CTRLS_TCEXIT3", dlg.m_pszStatusKey);
  EXPECT_EQ("E777", sys.eventsAsked.back());
  EXPECT_NE("Not found", std::string(dlg.m_strStatus));
}

TEST_F(RoomHopTest, NoEventWithinFifteenSecondsAndAnEventFoundInTheTimeOutTick) {
  for (bool lastTick : {false, true}) {
    SCOPED_TRACE(lastTick);
    FakeSystem s;
    s.alive = false;
    CRoomHopDlg dlg(&s, "C:\\v\\");
    ASSERT_TRUE(Parse(dlg, {"1", "host", "7", "", "", ""}));
    dlg.m_dwStartTime = ::GetTickCount();
    Run(dlg, 200);
    ASSERT_EQ(2, dlg.m_nState);
    EXPECT_EQ("(none)", s.inputs[0]);
    EXPECT_EQ("", s.launched[0][3]);
    EXPECT_EQ("1", s.launched[0][5]);
    Run(dlg, 15000);
    EXPECT_EQ(2, dlg.m_nState);
    s.eventThere = lastTick;
    Run(dlg, 100);
    EXPECT_EQ(3, dlg.m_nState);
    EXPECT_STREQ(lastTick ? "CTRLS_TCEXIT3" : "CTRLS_TCEXIT5", dlg.m_pszStatusKey);
    // Finished: an event created later is no longer looked for.
    const size_t asked = s.eventsAsked.size();
    s.eventThere = true;
    Run(dlg, 500);
    EXPECT_EQ(asked, s.eventsAsked.size());
  }
}

TEST_F(RoomHopTest, AClientThatCannotStartIsReported) {
  sys.alive = false;
  sys.launchOk = false;
  CRoomHopDlg dlg(&sys, "C:\\v\\");
  ASSERT_TRUE(Parse(dlg, {"1", "host", "7"}));
  Run(dlg, 200);
  EXPECT_EQ(3, dlg.m_nState);
  EXPECT_STREQ("CTRLS_TCEXIT4", dlg.m_pszStatusKey);
}

}  // namespace

namespace {

TEST_F(RoomHopTest, TheWindowInBothLanguages) {
  const char* shots = getenv("VELMORA_ROOMHOP_SHOTS");
  char cwd[1024] = {};
  ::GetCurrentDirectory(sizeof cwd, cwd);
  ::SetCurrentDirectory(VELMORA_BIN_DIR);
  for (const char* lang : {"English.ini", "SimplifiedChinese.ini"}) {
    SCOPED_TRACE(lang);
    g_strRoomHopLangFile = (fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng" / lang).c_str();
    for (bool prompt : {true, false}) {
      FakeSystem s;
      CRoomHopDlg dlg(&s, "C:\\v\\");
      ASSERT_TRUE(Parse(dlg, {"1", "host", "102", prompt ? "The chair moves you to Weekly Planning." : ""}));
      dlg.m_bValid = TRUE;
      ASSERT_TRUE(dlg.Create(IDD_ROOMHOP_DIALOG, nullptr));
      dlg.ShowWindow(SW_SHOW);
      PlatformTest_RunUntilIdle();
      CRect rc;
      dlg.GetWindowRect(&rc);
      EXPECT_EQ(CSize(300, 130), rc.Size());
      CRect status;
      dlg.GetDlgItem(IDC_ROOMHOP_STATUS)->GetWindowRect(&status);
      EXPECT_EQ(prompt ? 78 : 60, status.top - rc.top);
      char text[256] = {};
      ::GetDlgItemText(dlg.m_hWnd, IDC_ROOMHOP_STATUS, text, sizeof text);
      EXPECT_EQ(std::string(RoomHopText("CTRLS_TCEXIT1")), text);
      ::GetDlgItemText(dlg.m_hWnd, IDC_ROOMHOP_OK, text, sizeof text);
      EXPECT_EQ(std::string(RoomHopText("CTRLS_POPOK")), text);
      if (shots && *shots && prompt) {
        EXPECT_TRUE(PlatformTest_SaveWindowPng(
            dlg.m_hWnd, (std::string(shots) + "/roomhop_" + (lang[0] == 'E' ? "en" : "zh") + ".png").c_str()));
      }
      dlg.DestroyWindow();
    }
  }
  ::SetCurrentDirectory(cwd);
}

}  // namespace
