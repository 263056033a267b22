// The record list: which files it lists and how it starts the player.
#include "DlgRecordList.h"

#include "AppGlobals.h"
#include "PromptDlg.h"
#include "ConfRecorder.h"
#include "platform_internal.h"
#include "platform_test.h"
#include "TestWait.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::vector<std::vector<std::string>> g_started;
std::vector<std::vector<std::string>> g_startedEnv;
bool Record(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  g_started.push_back(argv);
  g_startedEnv.push_back(env);
  return true;
}

class RecordListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    const char* tmp = getenv("TEST_TMPDIR");
    m_folder = std::string(tmp ? tmp : "/tmp/") + "records";
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    for (const char* name : {"b_20260101.zelv", "a room_20260102.zelv", "notes.txt"})
      std::ofstream(m_folder + "/" + name) << "x";
    // Neither a folder nor a pipe named like a record is listed.
    std::filesystem::create_directories(m_folder + "/folder.zelv");
    mkfifo((m_folder + "/pipe.zelv").c_str(), 0600);
    g_strRecordPath = m_folder.c_str();
    g_started.clear();
    g_startedEnv.clear();
    CDlgRecordList::SetLauncher(&Record);
    // The program folder holds a player (the recording launcher never runs it).
    m_home = std::filesystem::path(m_folder).parent_path() / "home";
    std::filesystem::remove_all(m_home);
    std::filesystem::create_directories(m_home);
    std::ofstream(m_home / "reelview") << "#!/bin/sh\n";
    std::filesystem::permissions(m_home / "reelview", std::filesystem::perms::owner_all);
    setenv("VELMORA_HOME", m_home.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VELMORA_HOME");
    CDlgRecordList::SetLauncher(nullptr);
  }
  std::string m_folder;
  std::filesystem::path m_home;
};

TEST_F(RecordListTest, ListsTheRecordFilesSorted) {
  std::vector<CString> names = CDlgRecordList::ListRecords(g_strRecordPath);
  std::sort(names.begin(), names.end(), [](const CString& a, const CString& b) { return strcmp(a, b) < 0; });
  ASSERT_EQ(2u, names.size());
  EXPECT_STREQ("a room_20260102.zelv", names[0]);
  EXPECT_STREQ("b_20260101.zelv", names[1]);
  EXPECT_TRUE(CDlgRecordList::ListRecords(CString(m_folder.c_str()) + "\\missing").empty());

  CDlgRecordList dlg;
  ASSERT_TRUE(dlg.Create(IDD_RECORD_LIST, nullptr));
  ASSERT_EQ(2, dlg.m_list.GetCount());
  CString first;
  dlg.m_list.GetText(0, first);
  EXPECT_STREQ("a room_20260102.zelv", first);
  CRect rc;
  dlg.GetWindowRect(&rc);
  EXPECT_EQ(236, rc.Width());
  EXPECT_EQ(300, rc.Height());
  dlg.DestroyWindow();
}

TEST_F(RecordListTest, PlayStartsThePlayerWithTheRecordAsOneArgument) {
  // Nothing without a selection.
  {
    CDlgRecordList dlg;
    ASSERT_TRUE(dlg.Create(IDD_RECORD_LIST, nullptr));
    dlg.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(g_started.empty());
    dlg.DestroyWindow();
  }
  // The play button and a double click in the list do the same.
  for (bool dblclk : {false, true}) {
    SCOPED_TRACE(dblclk ? "double click" : "play button");
    g_started.clear();
    CDlgRecordList dlg;
    ASSERT_TRUE(dlg.Create(IDD_RECORD_LIST, nullptr));
    dlg.m_list.SetCurSel(0);
    if (dblclk)
      dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RECORD_LIST_BOX, LBN_DBLCLK), LPARAM(dlg.m_list.m_hWnd));
    else
      dlg.SendMessage(WM_COMMAND, IDOK, 0);
    ASSERT_EQ(1u, g_started.size());
    ASSERT_EQ(2u, g_started[0].size());
    EXPECT_EQ("reelview", std::filesystem::path(g_started[0][0]).filename().string());
    EXPECT_EQ(m_folder + "/a room_20260102.zelv", g_started[0][1]) << "the name with its blank, whole";
    EXPECT_EQ(CString("\"") + m_folder.c_str() + "\\a room_20260102.zelv\"", dlg.m_strPlayCommand);
    dlg.DestroyWindow();
  }
}

// The player's desktop lies over the opener's window, inside the opener's
// desktop, wherever that is on the window system's screen; a place the
// player was given already holds.
TEST_F(RecordListTest, ThePlayersDesktopGoesOverItsOpenersWindow) {
  using Env = std::vector<std::string>;
  const struct {
    const char* name;
    RECT opener;
    SIZE desktop;
    const char *openerPos, *ownSize, *ownPos;
    Env want;
  } cases[] = {
      {"centred over the window",
       {0, 0, 960, 1040},
       {960, 1080},
       "960,0",
       nullptr,
       nullptr,
       {"VELMORA_REELVIEW_SCREEN=880x780", "VELMORA_REELVIEW_SCREEN_POS=1000,130"}},
      {"kept inside the desktop",
       {700, 900, 960, 1080},
       {960, 1080},
       "0,0",
       nullptr,
       nullptr,
       {"VELMORA_REELVIEW_SCREEN=880x780", "VELMORA_REELVIEW_SCREEN_POS=80,300"}},
      {"no larger than the desktop",
       {0, 0, 640, 480},
       {640, 480},
       nullptr,
       nullptr,
       nullptr,
       {"VELMORA_REELVIEW_SCREEN=640x480", "VELMORA_REELVIEW_SCREEN_POS=0,0"}},
      {"a malformed place of the opener's is 0,0",
       {0, 0, 1280, 1024},
       {1280, 1024},
       "here",
       nullptr,
       nullptr,
       {"VELMORA_REELVIEW_SCREEN=880x780", "VELMORA_REELVIEW_SCREEN_POS=200,122"}},
      {"its own size holds", {0, 0, 960, 1040}, {960, 1080}, "960,0", "320x200", nullptr, {}},
      {"its own place holds", {0, 0, 960, 1040}, {960, 1080}, "960,0", nullptr, "5,5", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, CDlgRecordList::PlayerScreen(c.opener, c.desktop, c.openerPos, c.ownSize, c.ownPos));
  }
  // Play passes the place on.
  CDlgRecordList dlg;
  ASSERT_TRUE(dlg.Create(IDD_RECORD_LIST, nullptr));
  dlg.m_list.SetCurSel(0);
  dlg.SendMessage(WM_COMMAND, IDOK, 0);
  ASSERT_EQ(1u, g_startedEnv.size());
  ASSERT_EQ(2u, g_startedEnv[0].size());
  EXPECT_EQ(0u, g_startedEnv[0][0].rfind("VELMORA_REELVIEW_SCREEN=", 0));
  EXPECT_EQ(0u, g_startedEnv[0][1].rfind("VELMORA_REELVIEW_SCREEN_POS=", 0));
  if (::IsWindow(dlg.m_hWnd)) dlg.DestroyWindow();
}

// The player is looked for in the program folder, then beside the running
// program file (the demo's home is a program folder without it).
TEST_F(RecordListTest, FindsThePlayerInTheProgramFolderThenBesideTheProgram) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(m_folder).parent_path() / "players";
  fs::remove_all(root);
  for (const char* dir : {"home", "bin", "empty", "plain"}) fs::create_directories(root / dir);
  for (const char* dir : {"home", "bin"}) {
    std::ofstream(root / dir / "reelview") << "#!/bin/sh\n";
    fs::permissions(root / dir / "reelview", fs::perms::owner_all);
  }
  std::ofstream(root / "plain" / "reelview") << "not a program";  // not executable
  const std::string home = (root / "home").string(), bin = (root / "bin").string(), empty = (root / "empty").string(),
                    plain = (root / "plain").string();
  const struct {
    const char* name;
    std::string programFolder, exeFolder, found;
  } cases[] = {
      {"in the program folder", home, bin, home + "/reelview"},
      {"beside the program", empty, bin, bin + "/reelview"},
      {"a file that is no program is passed over", plain, bin, bin + "/reelview"},
      {"nowhere", empty, plain, ""},
      {"program file unknown", empty, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.found, CDlgRecordList::FindPlayer(c.programFolder, c.exeFolder));
  }
}

// Play with the real launcher, from a program folder of its own as the
// demo's home is (VELMORA_HOME): the real player replays the record and
// saves its picture; without a player anywhere a box says so, in English
// and in Chinese (pictures in build/shots).
class RecordListLaunchTest : public RecordListTest {
 protected:
  void SetUp() override {
    RecordListTest::SetUp();
    CDlgRecordList::SetLauncher(nullptr);
    std::filesystem::remove(m_home / "reelview");
    for (const char* link : {"Lng", "skins"})
      std::filesystem::create_directory_symlink(std::filesystem::path(VELMORA_BIN_DIR) / link, m_home / link);
    m_oldLang = g_strLangFile;
    // The program works in its folder, where the box finds its skin.
    ::GetCurrentDirectory(MAX_PATH, m_oldDir);
    ::SetCurrentDirectory(m_home.c_str());
  }
  void TearDown() override {
    ::SetCurrentDirectory(m_oldDir);
    unsetenv("VELMORA_SHOT");
    g_strLangFile = m_oldLang;
    RecordListTest::TearDown();
  }
  // Picks the first record and presses Play.
  void Play() {
    CDlgRecordList dlg;
    ASSERT_TRUE(dlg.Create(IDD_RECORD_LIST, nullptr));
    dlg.m_list.SetCurSel(0);
    dlg.SendMessage(WM_COMMAND, IDOK, 0);
    if (::IsWindow(dlg.m_hWnd)) dlg.DestroyWindow();
  }
  // The box the play shows: its texts are kept, its picture saved, then it is answered.
  static void CALLBACK ReadBox(HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = nullptr;
    for (HWND h = ::GetWindow(::GetDesktopWindow(), GW_CHILD); h && !box; h = ::GetWindow(h, GW_HWNDNEXT))
      if (::IsWindowVisible(h) && dynamic_cast<CPromptDlg*>(CWnd::FromHandlePermanent(h))) box = h;
    if (!box) return;
    ::KillTimer(nullptr, id);
    for (HWND c = ::GetWindow(box, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
      char text[512] = "";
      ::GetWindowText(c, text, sizeof text);
      s_boxText += velmora::AcpToUtf8(text) + "|";
    }
    ::RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_TRUE(PlatformTest_SaveWindowPng(box, s_shot.c_str())) << s_shot;
    ::PostMessage(box, WM_COMMAND, IDOK, 0);
  }
  CString m_oldLang;
  char m_oldDir[MAX_PATH] = {};
  static inline std::string s_boxText, s_shot;
};

TEST_F(RecordListLaunchTest, ThePlayerReplaysTheChosenRecord) {
  // A short record of the conference, and the player beside the program.
  {
    std::filesystem::remove(m_folder + "/a room_20260102.zelv");
    CConfRecorder r;
    ASSERT_TRUE(r.Open((m_folder + "/a room_20260102.zelv").c_str()));
    REC_FILE_INFO info = {};
    info.dwWord0 = 1;
    strcpy(info.ConfName, "room");
    EXPECT_TRUE(r.SetFileInfo(&info));
    r.AddStreamType(6, "commands");
    BYTE layout[60] = {1};
    r.WriteCommand(1, layout, sizeof layout);
    r.Close();
  }
  std::filesystem::create_symlink(std::filesystem::path(VELMORA_BIN_DIR) / "reelview", m_home / "reelview");
  const std::filesystem::path shot = m_home / "player.png";
  setenv("VELMORA_SHOT", shot.c_str(), 1);
  setenv("VELMORA_DISPLAY", "headless", 1);
  Play();
  EXPECT_TRUE(veltest::WaitUntil([&] { return std::filesystem::exists(shot); }, 30000))
      << "the player saved no picture of the record: it did not start";
}

// What a program's test port says of its shown windows: the lines, and the
// program's process id (0 when nobody answered).
std::vector<std::string> PortWindows(const std::string& port, pid_t* pid) {
  std::vector<std::string> lines;
  *pid = 0;
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  strncpy(a.sun_path, port.c_str(), sizeof a.sun_path - 1);
  if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || write(s, "windows\n", 8) != 8) {
    if (s >= 0) close(s);
    return lines;
  }
  ucred peer{};
  socklen_t len = sizeof peer;
  if (getsockopt(s, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0) *pid = peer.pid;
  timeval limit = {veltest::Stretched(10000) / 1000, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string text;
  char buf[4096];
  for (ssize_t n; text.find("\n.\n") == std::string::npos && text != ".\n" && (n = read(s, buf, sizeof buf)) > 0;)
    text.append(buf, size_t(n));
  close(s);
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The player's frame lies whole on the desktop its opener gives it: none of
// its caption buttons or control bar is cut off at the desktop's edge.
TEST_F(RecordListLaunchTest, ThePlayersFrameFitsTheDesktopItIsGiven) {
  {
    std::filesystem::remove(m_folder + "/a room_20260102.zelv");
    CConfRecorder r;
    ASSERT_TRUE(r.Open((m_folder + "/a room_20260102.zelv").c_str()));
    REC_FILE_INFO info = {};
    info.dwWord0 = 1;
    strcpy(info.ConfName, "room");
    EXPECT_TRUE(r.SetFileInfo(&info));
    r.AddStreamType(6, "commands");
    BYTE layout[60] = {1};
    r.WriteCommand(1, layout, sizeof layout);
    r.Close();
  }
  std::filesystem::create_symlink(std::filesystem::path(VELMORA_BIN_DIR) / "reelview", m_home / "reelview");
  const std::string port = (m_home / "player-port").string();
  setenv("VELMORA_DISPLAY", "headless", 1);
  setenv("VELMORA_TEST_PORT", port.c_str(), 1);
  // The desktop a player gets over a window on a desktop larger than it.
  const std::vector<std::string> given =
      CDlgRecordList::PlayerScreen(RECT{0, 0, 4000, 4000}, SIZE{4000, 4000}, nullptr, nullptr, nullptr);
  ASSERT_FALSE(given.empty());
  int w = 0, h = 0;
  ASSERT_EQ(2, sscanf(given[0].c_str(), "VELMORA_REELVIEW_SCREEN=%dx%d", &w, &h)) << given[0];
  Play();
  unsetenv("VELMORA_TEST_PORT");
  pid_t player = 0;
  std::vector<std::string> shown;
  int left = 0, top = 0, right = 0, bottom = 0;
  const bool framed = veltest::WaitUntil(
      [&] {
        shown = PortWindows(port, &player);
        bool found = false;
        for (const std::string& l : shown) {
          // W HWND PARENT CLASS ID LEFT TOP RIGHT BOTTOM TEXT: the frame is the
          // largest window without a parent or owner (the control bar has one).
          std::istringstream in(l);
          std::string tag, hwnd, parent, cls;
          int id = 0, l0 = 0, t0 = 0, r0 = 0, b0 = 0;
          if (in >> tag >> hwnd >> parent >> cls >> id >> l0 >> t0 >> r0 >> b0 && tag == "W" && parent == "0" &&
              (!found || (r0 - l0) * (b0 - t0) > (right - left) * (bottom - top))) {
            found = true;
            left = l0, top = t0, right = r0, bottom = b0;
          }
        }
        return found;
      },
      30000);
  if (player > 0) kill(player, SIGTERM);
  ASSERT_TRUE(framed) << ::testing::PrintToString(shown);
  EXPECT_GE(left, 0);
  EXPECT_GE(top, 0);
  EXPECT_LE(right, w) << "the frame is " << right - left << " wide on a desktop " << w << " wide";
  EXPECT_LE(bottom, h) << "the frame is " << bottom - top << " high on a desktop " << h << " high";
}

TEST_F(RecordListLaunchTest, WithoutAPlayerABoxSaysSo) {
  const struct {
    const char* lang;
    const char* file;
    const char* text;
  } cases[] = {
      {"en", "English.ini", "The record player (reelview) could not be started."},
      {"zh", "SimplifiedChinese.ini", "无法启动录像播放器（reelview）。"},
  };
  ASSERT_EQ("", CDlgRecordList::FindPlayer(velmora::ProgramFolder(), VELMORA_TEST_BIN_DIR))
      << "neither the test's home nor its program's folder may hold a player";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    g_strLangFile = (std::string(VELMORA_SOURCE_DIR "/resources/Lng/") + c.file).c_str();
    s_shot = (std::filesystem::path(VELMORA_BIN_DIR).parent_path() / "shots" /
              (std::string("recordlist_noplayer_") + c.lang + ".png"))
                 .string();
    std::filesystem::create_directories(std::filesystem::path(s_shot).parent_path());
    std::filesystem::remove(s_shot);
    s_boxText.clear();
    ::SetTimer(nullptr, 0, 20, &ReadBox);
    Play();
    EXPECT_NE(std::string::npos, s_boxText.find(c.text)) << s_boxText;
    EXPECT_TRUE(std::filesystem::exists(s_shot)) << s_shot;
  }
}

}  // namespace
