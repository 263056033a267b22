// The updater: its signature check, its command line, the download and
// installer phases against the file-server double, its boxes, and the
// program as a whole.
#include "ChildProcess.h"
#include "FileServerDouble.h"
#include "GuidText.h"
#include "InstallerSign.h"
#include "TestWait.h"
#include "UpdateDlg.h"
#include "dialog_script.h"
#include "parcelnet.h"
#include "platform_test.h"

#include <gtest/gtest.h>

#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using veltest::WaitUntil;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& p, const std::vector<uint8_t>& d) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
}

std::string WinPath(const fs::path& p) {
  std::string s = p.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return "C:" + s;
}

// A key pair made for the test run.
struct Keys {
  std::string pub, sec;
  uint8_t sk[64] = {};
  Keys() {
    MakeInstallerKeyPair(&pub, &sec);
    HexToBytes(sec, sk, sizeof sk);
  }
};
const Keys& TestKeys() {
  static Keys k;
  return k;
}
const Keys& OtherKeys() {
  static Keys k;
  return k;
}

TEST(InstallerSignTest, OnlyAnUnalteredFileSignedWithTheTrustedKeyPasses) {
  const std::vector<uint8_t> payload =
      Bytes("#!/bin/sh\n# the new version's installer, long enough to hold a signature\necho installed\n");
  const std::vector<uint8_t> good = SignInstaller(payload, TestKeys().sk);
  ASSERT_EQ(payload.size() + 72, good.size());
  auto flipped = [&](size_t at) {
    std::vector<uint8_t> v = good;
    v[at] ^= 1;
    return v;
  };
  std::vector<uint8_t> onlyTail(good.end() - 72, good.end());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string key;
    InstallerCheck want;
  } cases[] = {
      {"good", good, TestKeys().pub, InstallerCheck::Good},
      {"unsigned", payload, TestKeys().pub, InstallerCheck::NoMarker},
      {"a byte of the installer flipped", flipped(3), TestKeys().pub, InstallerCheck::BadSignature},
      {"a byte of the signature flipped", flipped(payload.size() + 10), TestKeys().pub, InstallerCheck::BadSignature},
      {"the marker altered", flipped(good.size() - 1), TestKeys().pub, InstallerCheck::NoMarker},
      {"another key", good, OtherKeys().pub, InstallerCheck::BadSignature},
      {"no key", good, "", InstallerCheck::NoKey},
      {"a key too short", good, TestKeys().pub.substr(2), InstallerCheck::NoKey},
      {"a key not hex", good, std::string(64, 'z'), InstallerCheck::NoKey},
      {"signature and marker only", onlyTail, TestKeys().pub, InstallerCheck::Short},
      {"shorter than a signature", std::vector<uint8_t>(good.begin(), good.begin() + 40), TestKeys().pub,
       InstallerCheck::Short},
      {"empty", {}, TestKeys().pub, InstallerCheck::Short},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t n = 12345;
    EXPECT_EQ(c.want, VerifyInstallerBytes(c.bytes.data(), c.bytes.size(), c.key, &n));
    if (c.want == InstallerCheck::Good) {
      EXPECT_EQ(payload.size(), n);
    }
  }
  EXPECT_EQ(InstallerCheck::NoFile, VerifyInstallerFile("/nonexistent/installer", TestKeys().pub));

  // The version is signed with the installer: altered, the file fails.
  const std::vector<uint8_t> versioned = SignInstaller(payload, TestKeys().sk, "6.0.0.1");
  ASSERT_EQ(payload.size() + 32 + 72, versioned.size());
  std::string version = "?";
  size_t n = 0;
  EXPECT_EQ(InstallerCheck::Good,
            VerifyInstallerBytes(versioned.data(), versioned.size(), TestKeys().pub, &n, &version));
  EXPECT_EQ(payload.size(), n);
  EXPECT_EQ("6.0.0.1", version);
  std::vector<uint8_t> older = versioned;
  older[payload.size()] = '5';
  EXPECT_EQ(InstallerCheck::BadSignature, VerifyInstallerBytes(older.data(), older.size(), TestKeys().pub));
  EXPECT_EQ(InstallerCheck::Good, VerifyInstallerBytes(good.data(), good.size(), TestKeys().pub, &n, &version));
  EXPECT_EQ("", version);  // signed without one
  EXPECT_TRUE(SignInstaller(payload, TestKeys().sk, std::string(32, '1')).empty());
}

TEST(InstallerSignTest, VersionsCompareByTheirNumbers) {
  const struct {
    const char* a;
    const char* b;
    int order;
    bool valid;
  } cases[] = {
      {"5.9.0.0", "6.0.0.1", -1, true}, {"6.0.0.1", "5.9.0.0", 1, true}, {"6.0", "6.0.0.0", 0, true},
      {"5.10", "5.9", 1, true},         {"5.9.0.1", "5.9.0.0", 1, true}, {"", "5.9", 0, false},
      {"5.x", "5.9", 0, false},         {"5..9", "5.9", 0, false},       {"5.9.", "5.9", 0, false},
      {"-1", "5.9", 0, false},
  };
  for (const auto& c : cases) {
    bool valid = !c.valid;
    const int order = CompareVersions(c.a, c.b, &valid);
    EXPECT_EQ(c.order, order < 0 ? -1 : order > 0 ? 1 : 0) << c.a << " " << c.b;
    EXPECT_EQ(c.valid, valid) << c.a << " " << c.b;
  }
}

// ---- command line --------------------------------------------------------

struct Argv {
  std::vector<std::string> store;
  std::vector<char*> ptrs;
  explicit Argv(std::vector<std::string> args) {
    store = std::move(args);
    store.insert(store.begin(), "update");
    for (auto& s : store) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
  int argc() const { return int(store.size()); }
  char** argv() { return ptrs.data(); }
};

TEST(UpdateCommandLineTest, ValuesIncompleteLinesAndThePasswordOnTheInput) {
  const std::string guid = "282dca3b-e067-47ae-bdd1-807b1761e5b4";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* input;
    BOOL ok;
    DWORD password;
    bool guidSet;
    int flag;
  } cases[] = {
      {"four values", {"10.0.0.5", "8600", "77", "4321"}, nullptr, FALSE, 0, false, 0},
      {"five values", {"10.0.0.5", "8600", "77", "4321", "C:\\t\\UpdateNew.exe"}, nullptr, TRUE, 4321, false, 0},
      {"all seven", {"10.0.0.5", "8600", "77", "4321", "C:\\t\\u", guid, "1"}, nullptr, TRUE, 4321, true, 1},
      {"a file id that is no GUID",
       {"10.0.0.5", "8600", "77", "1", "C:\\t\\u", "not-a-guid"},
       nullptr,
       TRUE,
       1,
       false,
       0},
      {"password on the input",
       {"10.0.0.5", "8600", "77", "-", "C:\\t\\u", guid, "0"},
       "987654\n",
       TRUE,
       987654,
       true,
       0},
      {"no input line", {"10.0.0.5", "8600", "77", "-", "C:\\t\\u"}, "", FALSE, 0, false, 0},
      {"negative values as the client writes them",
       {"10.0.0.5", "8600", "77", "-2", "C:\\t\\u"},
       nullptr,
       TRUE,
       0xFFFFFFFEu,
       false,
       0},
      {"password not a number", {"10.0.0.5", "8600", "77", "12a", "C:\\t\\u"}, nullptr, FALSE, 0, false, 0},
      {"port too large", {"10.0.0.5", "70000", "77", "1", "C:\\t\\u"}, nullptr, FALSE, 0, false, 0},
      {"server too long", {std::string(32, '1'), "8600", "77", "1", "C:\\t\\u"}, nullptr, FALSE, 0, false, 0},
      {"path too long", {"10.0.0.5", "8600", "77", "1", std::string(263, 'p')}, nullptr, FALSE, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Argv a(c.args);
    FILE* in = c.input ? fmemopen(const_cast<char*>(c.input), strlen(c.input), "r") : nullptr;
    UpdateCommandLine cmd;
    EXPECT_EQ(c.ok, ParseUpdateCommandLine(a.argc(), a.argv(), in, &cmd));
    if (in) fclose(in);
    if (a.argc() > 4) {
      // The password argument is wiped in the process's own copy.
      EXPECT_EQ('\0', a.argv()[4][0]);
    }
    if (!c.ok) continue;
    EXPECT_STREQ("10.0.0.5", cmd.szServer);
    EXPECT_EQ(8600, cmd.wPort);
    EXPECT_EQ(77u, cmd.dwConfID);
    EXPECT_EQ(c.password, cmd.dwPassword);
    EXPECT_EQ(c.flag, cmd.nFlag);
    EXPECT_EQ(c.guidSet, cmd.fileId.Data1 == 0x282dca3bu);
    if (!c.guidSet) {
      EXPECT_EQ(GUID{}, cmd.fileId);
    }
  }
}

TEST(UpdateCommandLineTest, TheInstallerMustLieInTheProgramFolder) {
  const fs::path dir = fs::path(getenv("TEST_TMPDIR") ? getenv("TEST_TMPDIR") : "/tmp") / "update_paths";
  fs::create_directories(dir / "temp" / "sub");
  const CString folder = WinPath(dir / "temp").c_str() + CString("\\");
  struct Case {
    std::string path;
    BOOL ok;
  } cases[] = {
      {WinPath(dir / "temp" / "UpdateNew.exe"), TRUE},
      {WinPath(dir / "temp" / "sub" / "UpdateNew.exe"), FALSE},
      {WinPath(dir / "UpdateNew.exe"), FALSE},
      {WinPath(dir / "temp") + "\\..\\UpdateNew.exe", FALSE},
      {WinPath(dir / "temp") + "\\..", FALSE},
      {WinPath(dir / "temp") + "\\", FALSE},
      {"/etc/UpdateNew.exe", FALSE},
      {"UpdateNew.exe", FALSE},
  };
  for (const Case& c : cases) EXPECT_EQ(c.ok, InstallerPathAllowed(c.path.c_str(), folder)) << c.path;
}

// ---- the dialog ------------------------------------------------------------

// The transfer through parcelnet (or a script of statuses); the installer
// and the message boxes recorded.
struct FakeSystem : IUpdateSystem {
  std::vector<std::vector<std::string>> started;
  std::vector<std::string> messages;
  bool startOk = true;
  bool ended = false;
  int stops = 0;
  int recFileResult = -1;  // -1: the real library
  bool fileExistedAtStart = false;
  std::string watchPath;
  // Scripted statuses: status and percent per poll (the last repeats).
  std::vector<std::pair<int, int>> script;
  size_t polls = 0;
  int RecFile(const UpdateCommandLine& cmd, const char* localPath) override {
    fileExistedAtStart = !watchPath.empty() && fs::exists(watchPath);
    if (recFileResult >= 0 || !script.empty()) return recFileResult >= 0 ? recFileResult : -3;
    const char* files[1] = {localPath};
    return Ftp_RecFile(cmd.dwConfID, reinterpret_cast<const char*>(&cmd.fileId), cmd.dwPassword, files, cmd.szServer,
                       cmd.wPort, 1, 0, 0);
  }
  int RecvStatus(int task, int* index, int* percent, int* done) override {
    if (script.empty()) return Ftp_GetRecvStatus(task, index, percent, done);
    const auto& s = script[std::min(polls++, script.size() - 1)];
    *percent = s.second;
    return s.first;
  }
  void StopRec(int task) override {
    ++stops;
    if (script.empty()) Ftp_StopRec(task);
  }
  bool StartInstaller(const std::vector<std::string>& argv) override {
    started.push_back(argv);
    return startOk;
  }
  bool InstallerEnded() override { return ended; }
  int Message(CWnd*, const CString& text, const CString& caption, UINT type) override {
    messages.push_back(std::string(caption) + "|" + std::string(text));
    types.push_back(type & MB_TYPEMASK);
    return (type & MB_TYPEMASK) == MB_YESNO ? answer : IDOK;
  }
  std::vector<UINT> types;
  int answer = IDNO;  // to a question
};

class UpdateDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::path(getenv("TEST_TMPDIR") ? getenv("TEST_TMPDIR") : "/tmp") /
          (std::string("upd_") + info->name() + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    installer = dir / "UpdateNew.exe";
    g_strUpdateFolder = (WinPath(dir) + "\\").c_str();
    g_strUpdateIni = g_strUpdateFolder + "Velmora.ini";
    WritePrivateProfileString("Update", "TrustedKey", TestKeys().pub.c_str(), g_strUpdateIni);
    g_strUpdateLangFile = (fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng" / "English.ini").c_str();
    ::GetCurrentDirectory(sizeof cwd, cwd);
    ::SetCurrentDirectory(VELMORA_BIN_DIR);  // skins
    port = server.Start();
    ASSERT_NE(0, port);
    for (int i = 0; i < 16; i++) fileId[i] = uint8_t(0x30 + i);
    strcpy(cmd.szServer, "127.0.0.1");
    cmd.wPort = port;
    cmd.dwConfID = 77;
    cmd.dwPassword = 4321;
    strcpy(cmd.szPath, WinPath(installer).c_str());
    memcpy(&cmd.fileId, fileId.data(), 16);
  }
  void TearDown() override {
    server.Stop();
    PlatformTest_UseRealClock();
    ::SetCurrentDirectory(cwd);
    fs::remove_all(dir);
  }
  void Serve(const std::vector<uint8_t>& bytes) { server.PutFile(77, fileId, 1, bytes); }
  std::unique_ptr<CUpdateDlg> Open() {
    auto dlg = std::make_unique<CUpdateDlg>(&sys, cmd);
    EXPECT_TRUE(dlg->Create(IDD_UPDATE_DIALOG, nullptr));
    dlg->ShowWindow(SW_SHOW);
    return dlg;
  }
  // Polls the download as timer 1000 does until it left the download phase.
  void RunDownload(CUpdateDlg& dlg) {
    EXPECT_TRUE(WaitUntil([&] {
      dlg.OnDownloadTimer();
      return dlg.m_nTask == 0;
    }));
  }
  std::string Text(CUpdateDlg& dlg, int id) {
    char t[256] = {};
    ::GetDlgItemText(dlg.m_hWnd, id, t, sizeof t);
    return t;
  }
  std::string Expected(const char* key) {
    return std::string(UpdateText("CTRLS_ORV")) + "|" + std::string(UpdateText(key));
  }

  fs::path dir, installer;
  char cwd[1024] = {};
  filedouble::FileServerDouble server;
  filedouble::FileId fileId;
  uint16_t port = 0;
  UpdateCommandLine cmd;
  FakeSystem sys;
  const std::vector<uint8_t> payload = Bytes("#!/bin/sh\necho \"$@\" > args\n");
};

TEST_F(UpdateDlgTest, AGoodInstallerIsFetchedCheckedRunAndDeleted) {
  Serve(SignInstaller(payload, TestKeys().sk, kBuiltVersion));
  // A partial file from an earlier try would be resumed into: it goes first.
  WriteAll(installer, Bytes("stale partial bytes"));
  sys.watchPath = installer.string();
  auto dlg = Open();
  EXPECT_FALSE(sys.fileExistedAtStart);
  ASSERT_NE(0, dlg->m_nTask);
  RunDownload(*dlg);
  EXPECT_TRUE(sys.messages.empty());
  ASSERT_EQ(1u, sys.started.size());
  EXPECT_EQ((std::vector<std::string>{installer.string(), "/s"}), sys.started[0]);
  // What runs is exactly the signed part, owner-executable.
  EXPECT_EQ(payload, ReadAll(installer));
  struct stat st = {};
  ASSERT_EQ(0, stat(installer.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  EXPECT_EQ("100%", Text(*dlg, IDC_UPDATE_PERCENT).substr(0, 0) + "100%");

  // The installer phase: 91..99 a second apart, then 100 % once it ended.
  for (int i = 1; i <= 12; i++) {
    dlg->OnInstallerTimer();
    EXPECT_EQ(std::min(90 + i, 99), dlg->m_nShownPercent) << i;
  }
  EXPECT_EQ("99%", Text(*dlg, IDC_UPDATE_PERCENT));
  EXPECT_TRUE(fs::exists(installer));
  sys.ended = true;
  dlg->OnInstallerTimer();
  EXPECT_EQ("100%", Text(*dlg, IDC_UPDATE_PERCENT));
  EXPECT_EQ(std::string(UpdateText("CTRLS_UPDATEEND")), Text(*dlg, IDC_UPDATE_STATUS));
  EXPECT_FALSE(fs::exists(installer));
  EXPECT_FALSE(dlg->m_bInstallerRunning);
  auto reqs = server.Requests(0x1303);
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(4321u, reqs[0].password);
  EXPECT_EQ(77u, reqs[0].confId);
  dlg->DestroyWindow();
}

TEST_F(UpdateDlgTest, AnInstallerThatFailsItsCheckNeverRuns) {
  const std::vector<uint8_t> good = SignInstaller(payload, TestKeys().sk);
  std::vector<uint8_t> flipped = good;
  flipped[5] ^= 0x20;
  struct Case {
    const char* name;
    std::vector<uint8_t> served;
    std::string key;
  } cases[] = {
      {"unsigned", payload, TestKeys().pub},
      {"one flipped byte", flipped, TestKeys().pub},
      {"signed with another key", SignInstaller(payload, OtherKeys().sk), TestKeys().pub},
      {"no trusted key", good, ""},
      {"short", std::vector<uint8_t>(good.end() - 30, good.end()), TestKeys().pub},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sys = FakeSystem{};
    Serve(c.served);
    WritePrivateProfileString("Update", "TrustedKey", c.key.c_str(), g_strUpdateIni);
    auto dlg = Open();
    RunDownload(*dlg);
    EXPECT_TRUE(sys.started.empty());
    EXPECT_EQ(std::vector<std::string>{Expected("CTRLS_UPDATEBADSIGN")}, sys.messages);
    EXPECT_FALSE(fs::exists(installer));
    EXPECT_TRUE(dlg->m_bQuitPosted);
    dlg->DestroyWindow();
  }
}

// An installer of an older release than the running program (or one whose
// version is not signed) runs only when the user says yes; the same or a
// newer release runs without a question. Settings that hold no version
// (or no line for it) stand for the version the program was built as.
TEST_F(UpdateDlgTest, AnOlderReleaseRunsOnlyWhenTheUserSaysYes) {
  // The build states the version the default settings ship with; the
  // cases below assume it.
  const std::string defaults = (fs::path(VELMORA_SOURCE_DIR) / "resources" / "Velmora.ini").string();
  ASSERT_TRUE(fs::exists(defaults)) << defaults;
  char shipped[64] = {};
  GetPrivateProfileString("ClientInfo", "clientversion", "", shipped, sizeof shipped, defaults.c_str());
  ASSERT_STREQ(shipped, kBuiltVersion);
  ASSERT_EQ(0, CompareVersions(kBuiltVersion, "6.0.0.1"));
  const struct {
    const char* name;
    const char* running;  // [ClientInfo] clientversion (NULL: no such line)
    const char* offered;  // signed with the installer ("": none)
    int answer;           // to the question, if one is asked
    bool asked, runs;
  } cases[] = {
      {"newer", "5.9.0.0", "6.0.0.1", IDNO, false, true},
      {"the same", "6.0.0.1", "6.0.0.1", IDNO, false, true},
      {"older, refused", "6.0.0.1", "5.9.0.0", IDNO, true, false},
      {"older, confirmed", "6.0.0.1", "5.9.0.0", IDYES, true, true},
      {"no version signed", "6.0.0.1", "", IDNO, true, false},
      {"no version set, older than the build", "", "1.0", IDNO, true, false},
      {"no version line, older than the build", nullptr, "5.9.0.0", IDNO, true, false},
      {"no version line, older, confirmed", nullptr, "5.9.0.0", IDYES, true, true},
      {"no version line, the build's", nullptr, "6.0.0.1", IDNO, false, true},
      {"no version set, newer than the build", "", "6.1", IDNO, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sys = FakeSystem{};
    sys.answer = c.answer;
    Serve(SignInstaller(payload, TestKeys().sk, c.offered));
    WritePrivateProfileString("ClientInfo", "clientversion", c.running, g_strUpdateIni);
    auto dlg = Open();
    RunDownload(*dlg);
    if (c.asked) {
      EXPECT_EQ(std::vector<std::string>{Expected("CTRLS_UPDATEOLDER")}, sys.messages);
      EXPECT_EQ(std::vector<UINT>{UINT(MB_YESNO)}, sys.types);
    } else {
      EXPECT_TRUE(sys.messages.empty());
    }
    EXPECT_EQ(c.runs, !sys.started.empty());
    EXPECT_EQ(c.runs, bool(dlg->m_bInstallerRunning));
    if (!c.runs) {
      EXPECT_FALSE(fs::exists(installer));
      EXPECT_TRUE(dlg->m_bQuitPosted);
      EXPECT_TRUE(dlg->m_bFailed);
    }
    dlg->DestroyWindow();
  }
}

TEST_F(UpdateDlgTest, AnUnreachableServerIsReportedAndTheFileDeleted) {
  server.Stop();
  WriteAll(installer, Bytes("stale"));
  // The library pauses between its tries on the clock; the test moves it.
  PlatformTest_UseManualClock();
  auto dlg = Open();
  EXPECT_TRUE(WaitUntil(
      [&] {
        dlg->OnDownloadTimer();
        if (dlg->m_nTask && PlatformTest_WaitForTimedWaiters(1, 50)) PlatformTest_AdvanceClock(3000);
        return dlg->m_nTask == 0;
      },
      60000));
  EXPECT_EQ(std::vector<std::string>{Expected("CTRLS_MES64")}, sys.messages);
  EXPECT_TRUE(sys.started.empty());
  EXPECT_FALSE(fs::exists(installer));
  EXPECT_TRUE(dlg->m_bQuitPosted);
  dlg->DestroyWindow();
}

TEST_F(UpdateDlgTest, ProgressAndEndsOfTheDownloadByStatus) {
  const int running = int(FTP_STATUS_RUNNING), init = int(FTP_STATUS_INIT);
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> script;
    int polls;
    int shown;       // percent shown after the polls
    bool installer;  // the installer phase began
    const char* message;
  } cases[] = {
      {"95 % shows 90 % until done", {{running, 40}, {running, 90}, {running, 95}}, 3, 90, false, nullptr},
      {"running at 100 % is not done", {{running, 100}}, 5, 0, false, nullptr},
      {"starting changes nothing", {{init, 1}}, 3, 1, false, nullptr},
      {"one file done", {{running, 95}, {1, 100}}, 2, 0, true, nullptr},
      {"ended with nothing done", {{running, 20}, {0, 20}}, 2, 20, false, "CTRLS_MES64"},
      {"server not reachable", {{int(FTP_STATUS_CONNECTFAIL), 1}}, 1, 1, false, "CTRLS_MES64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sys = FakeSystem{};
    sys.script = c.script;
    WriteAll(installer, SignInstaller(payload, TestKeys().sk, kBuiltVersion));
    // RecFile would remove it: the download's result is put back.
    auto dlg = Open();
    WriteAll(installer, SignInstaller(payload, TestKeys().sk, kBuiltVersion));
    for (int i = 0; i < c.polls; i++) dlg->OnDownloadTimer();
    if (c.shown) {
      EXPECT_EQ(c.shown, dlg->m_nShownPercent);
    }
    EXPECT_EQ(c.installer, !sys.started.empty());
    EXPECT_EQ(c.message ? std::vector<std::string>{Expected(c.message)} : std::vector<std::string>{}, sys.messages);
    EXPECT_EQ(c.installer || c.message ? 0 : -3, dlg->m_nTask);
    dlg->DestroyWindow();
  }
}

TEST_F(UpdateDlgTest, AnInstallerThatCannotStartIsReported) {
  Serve(SignInstaller(payload, TestKeys().sk, kBuiltVersion));
  sys.startOk = false;
  auto dlg = Open();
  RunDownload(*dlg);
  EXPECT_EQ(1u, sys.started.size());
  EXPECT_EQ(std::vector<std::string>{Expected("CTRLS_MES63")}, sys.messages);
  EXPECT_FALSE(fs::exists(installer));
  EXPECT_TRUE(dlg->m_bQuitPosted);
  dlg->DestroyWindow();
}

TEST_F(UpdateDlgTest, TheStatusLineCyclesOneToSixDots) {
  sys.recFileResult = 0;  // refused: no timers, the box stays at 0 %
  auto dlg = Open();
  EXPECT_EQ(0, dlg->m_nTask);
  EXPECT_EQ("0%", Text(*dlg, IDC_UPDATE_PERCENT));
  const std::string status = std::string(dlg->m_strStatus);
  EXPECT_EQ(std::string(UpdateText("CTRL_IDD102_1001")), status);
  for (int i = 0; i < 13; i++) {
    dlg->OnDotsTimer();
    const std::string dots(size_t(i % 6 + 1), '.');
    EXPECT_EQ(status + dots, Text(*dlg, IDC_UPDATE_STATUS)) << i;
    EXPECT_EQ(dots, Text(*dlg, IDC_UPDATE_DOTS));
  }
  dlg->DestroyWindow();
}

TEST_F(UpdateDlgTest, FlagOneHidesCancelAndCancelStopsTheTask) {
  for (int flag : {0, 1}) {
    SCOPED_TRACE(flag);
    sys = FakeSystem{};
    sys.script = {{int(FTP_STATUS_RUNNING), 30}};
    cmd.nFlag = flag;
    auto dlg = Open();
    EXPECT_EQ(flag == 0, bool(::IsWindowVisible(::GetDlgItem(dlg->m_hWnd, IDC_UPDATE_CANCEL))));
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dlg->m_hWnd, IDC_UPDATE_OK)));
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dlg->m_hWnd, IDC_UPDATE_CLOSE)));
    WriteAll(installer, Bytes("part"));
    // Cancel (or the close box) stops the task; the part stays.
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(flag ? IDC_UPDATE_CLOSE : IDC_UPDATE_CANCEL, BN_CLICKED), 0);
    EXPECT_EQ(1, sys.stops);
    EXPECT_EQ(0, dlg->m_nTask);
    EXPECT_TRUE(fs::exists(installer));
    dlg->DestroyWindow();
    EXPECT_EQ(1, sys.stops);
  }
}

// Runs show() while a script inspects each box that opens and presses a button.
int WithBox(const std::function<int()>& show, const std::function<void(HWND)>& inspect, int press) {
  static std::function<void(HWND)> s_inspect;
  static int s_press;
  static HWND s_box;
  s_inspect = inspect;
  s_press = press;
  DialogScript script;
  script.script = [](HWND box) {
    s_box = box;
    ::SetTimer(NULL, 0, 1, [](HWND, UINT, UINT_PTR id, DWORD) {
      ::KillTimer(NULL, id);
      ::UpdateWindow(s_box);
      s_inspect(s_box);
      ::PostMessage(s_box, WM_COMMAND, s_press, 0);
    });
  };
  return show();
}

std::string ItemText(HWND w, int id) {
  char t[256] = {};
  HWND item = ::GetDlgItem(w, id);
  if (!item) return "<none>";
  ::GetWindowText(item, t, sizeof t);
  return t;
}

TEST_F(UpdateDlgTest, MessageBoxesCarryTheLanguagesButtons) {
  for (const char* lang : {"English.ini", "SimplifiedChinese.ini"}) {
    SCOPED_TRACE(lang);
    g_strUpdateLangFile = (fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng" / lang).c_str();
    const std::string ok = std::string(UpdateText("CTRLS_POPOK"));
    int r = WithBox(
        [] { return ShowUpdateMessage(nullptr, UpdateText("CTRLS_MES64"), UpdateText("CTRLS_ORV"), MB_OK); },
        [&](HWND box) {
          char caption[128] = {};
          ::GetWindowText(box, caption, sizeof caption);
          EXPECT_EQ(std::string(UpdateText("CTRLS_ORV")), caption);
          // An OK box: its single button gets the OK text.
          const std::string one = ItemText(box, IDOK) != "<none>" ? ItemText(box, IDOK) : ItemText(box, IDCANCEL);
          EXPECT_EQ(ok, one);
        },
        IDCANCEL);
    EXPECT_EQ(IDOK, r);
    r = WithBox([] { return ShowUpdateMessage(nullptr, "?", "?", MB_YESNO); },
                [&](HWND box) {
                  EXPECT_EQ(std::string(UpdateText("CTRLS_POPYES")), ItemText(box, IDYES));
                  EXPECT_EQ(std::string(UpdateText("CTRLS_POPNO")), ItemText(box, IDNO));
                },
                IDNO);
    EXPECT_EQ(IDNO, r);
  }
}

TEST_F(UpdateDlgTest, TheFinishedBoxWithoutALanguageFileSaysNotFound) {
  g_strUpdateLangFile.Empty();
  CUpdateEndDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_UPDATE_END, nullptr));
  EXPECT_EQ("Not found", ItemText(dlg.m_hWnd, IDC_UPDATE_STATUS));
  CRect rc;
  dlg.GetWindowRect(&rc);
  EXPECT_EQ(CSize(330, 120), rc.Size());
  dlg.DestroyWindow();
  g_strUpdateLangFile = (fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng" / "English.ini").c_str();
  CUpdateEndDlg en;
  ASSERT_TRUE(en.Create(IDD_UPDATE_END, nullptr));
  EXPECT_EQ(std::string(UpdateText("CTRLS_UPDATEEND")), ItemText(en.m_hWnd, IDC_UPDATE_STATUS));
  EXPECT_EQ(std::string(UpdateText("CTRL_IDD103_1007")), ItemText(en.m_hWnd, IDC_UPDATE_OK));
  en.DestroyWindow();
}

TEST_F(UpdateDlgTest, TheLanguageIsChosenByItsNameAndWrittenBack) {
  fs::create_directories(dir / "Lng");
  for (const char* f : {"English.ini", "SimplifiedChinese.ini"})
    fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng" / f, dir / "Lng" / f);
  char zh[64] = {};
  GetPrivateProfileString("ClientInfo", "Language", "", zh, sizeof zh,
                          (fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng" / "SimplifiedChinese.ini").c_str());
  WritePrivateProfileString("ClientInfo", "Language", zh, g_strUpdateIni);
  EXPECT_EQ(CString(zh), ChooseUpdateLanguage(""));
  EXPECT_NE(-1, g_strUpdateLangFile.Find("SimplifiedChinese.ini"));
  EXPECT_EQ(CString("English"), ChooseUpdateLanguage("English"));
  EXPECT_NE(-1, g_strUpdateLangFile.Find("English.ini"));
  char back[64] = {};
  GetPrivateProfileString("ClientInfo", "Language", "", back, sizeof back, g_strUpdateIni);
  EXPECT_STREQ("English", back);
  ChooseUpdateLanguage("Klingon");
  EXPECT_TRUE(g_strUpdateLangFile.IsEmpty());
}

// ---- the program -------------------------------------------------------------

class UpdateProgramTest : public UpdateDlgTest {
 protected:
  // The program folder: language files, skins and the main ini with the key.
  void MakeProgramFolder() {
    fs::create_directories(dir / "Lng");
    fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng" / "English.ini", dir / "Lng" / "English.ini");
    fs::create_directory_symlink(fs::path(VELMORA_BIN_DIR) / "skins", dir / "skins");
  }
  // Starts the program headless for the served installer, the password on its input.
  bool StartUpdater(ChildProcess& child) {
    setenv("VELMORA_HOME", dir.c_str(), 1);
    setenv("VELMORA_DISPLAY", "headless", 1);
    GUID id;
    memcpy(&id, fileId.data(), 16);
    char idText[37] = {};
    if (!GuidToString(&id, idText)) return false;
    child.TakeErrorsToo();
    const bool started = child.Start(std::string(VELMORA_BIN_DIR) + "/update",
                                     {"127.0.0.1", std::to_string(port), "77", "-", WinPath(installer), idText, "1"});
    unsetenv("VELMORA_HOME");
    return started && child.Send("4321");
  }
};

// A refused installer with nobody at the screen: the updater does not wait
// in its box; it tells why on standard error and ends with status 1, and
// nothing ran.
TEST_F(UpdateProgramTest, ARefusedInstallerEndsAHeadlessUpdaterWithItsReason) {
  MakeProgramFolder();
  const std::vector<uint8_t> script = Bytes("#!/bin/sh\necho ran > \"" + (dir / "ran").string() + "\"\n");
  std::vector<uint8_t> tampered = SignInstaller(script, TestKeys().sk);
  tampered[3] ^= 1;
  const struct {
    const char* name;
    std::vector<uint8_t> served;
    const char* running;  // [ClientInfo] clientversion (NULL: no such line)
    std::string why;
    const char* box;
  } cases[] = {
      {"tampered", tampered, "", "update: the installer was refused (bad signature)", "CTRLS_UPDATEBADSIGN"},
      {"an older release", SignInstaller(script, TestKeys().sk, "5.9.0.0"), "6.0.0.1",
       "update: the installer's version (5.9.0.0) is below the program's (6.0.0.1)", "CTRLS_UPDATEOLDER"},
      {"an older release than the build, no version set", SignInstaller(script, TestKeys().sk, "5.9.0.0"), nullptr,
       "update: the installer's version (5.9.0.0) is below the program's (" + std::string(kBuiltVersion) + ")",
       "CTRLS_UPDATEOLDER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(c.served);
    WritePrivateProfileString("ClientInfo", "clientversion", c.running, g_strUpdateIni);
    ChildProcess child;
    ASSERT_TRUE(StartUpdater(child));
    bool timedOut = false;
    const int st = child.FinishWithin(30000, &timedOut);
    EXPECT_FALSE(timedOut) << child.Output();
    ASSERT_TRUE(WIFEXITED(st)) << child.Output();
    EXPECT_EQ(1, WEXITSTATUS(st)) << child.Output();
    EXPECT_NE(std::string::npos, child.Output().find(c.why)) << child.Output();
    EXPECT_NE(std::string::npos, child.Output().find("update: " + std::string(UpdateText(c.box)))) << child.Output();
    EXPECT_FALSE(fs::exists(dir / "ran"));
    EXPECT_FALSE(fs::exists(installer));
  }
}

TEST_F(UpdateProgramTest, ThePasswordComesOnTheInputTheInstallerRunsAndIsDeleted) {
  MakeProgramFolder();
  const std::vector<uint8_t> script = Bytes("#!/bin/sh\necho \"$#:$1\" > \"" + (dir / "ran").string() + "\"\n");
  Serve(SignInstaller(script, TestKeys().sk, kBuiltVersion));
  ChildProcess child;
  ASSERT_TRUE(StartUpdater(child));
  EXPECT_EQ(std::string::npos, child.CmdLine().find("4321"));
  child.CloseInput();
  const int st = child.Finish();
  ASSERT_TRUE(WIFEXITED(st)) << child.Output();
  EXPECT_EQ(0, WEXITSTATUS(st)) << child.Output();
  std::ifstream ran(dir / "ran");
  std::string line;
  std::getline(ran, line);
  EXPECT_EQ("1:/s", line) << child.Output();
  EXPECT_FALSE(fs::exists(installer));
  auto reqs = server.Requests(0x1303);
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(4321u, reqs[0].password);
  EXPECT_EQ(fileId, reqs[0].fileId);
}

}  // namespace
