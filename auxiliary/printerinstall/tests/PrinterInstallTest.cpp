// The virtual printer's installer against the user's own printer table (a
// fresh registry per test through VELMORA_HOME): install, a second run,
// a printer of that name on another port, removal in either spelling.
#include "InstallPrinterDlg.h"
#include "ChildProcess.h"
#include "BoxShot.h"
#include "platform_test.h"
#include "winreg.h"
#include "winspool.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string PortOf(const char* printer) {
  HANDLE h = nullptr;
  if (!OpenPrinterA(const_cast<LPSTR>(printer), &h, nullptr)) return "<none>";
  BYTE buf[2048];
  DWORD need = 0;
  std::string port = GetPrinterA(h, 2, buf, sizeof buf, &need)
                         ? std::string(reinterpret_cast<PRINTER_INFO_2A*>(buf)->pPortName)
                         : "<unreadable>";
  ClosePrinter(h);
  return port;
}

std::string DefaultPrinter() {
  char name[256] = {};
  DWORD n = sizeof name;
  return GetDefaultPrinterA(name, &n) ? name : "<none>";
}

bool DriverThere() {
  HANDLE h = nullptr;
  // Looked up through a printer of its own on a port of its own.
  HANDLE mon = nullptr;
  OpenPrinterA(const_cast<LPSTR>(",XcvMonitor Local Port"), &mon, nullptr);
  const WCHAR probe[] = {'p', 0};
  const WCHAR add[] = {'A', 'd', 'd', 'P', 'o', 'r', 't', 0};
  const WCHAR del[] = {'D', 'e', 'l', 'e', 't', 'e', 'P', 'o', 'r', 't', 0};
  DWORD st = 0;
  XcvDataW(mon, add, (PBYTE)probe, sizeof probe, nullptr, 0, nullptr, &st);
  PRINTER_INFO_2A info = {};
  info.pPrinterName = const_cast<LPSTR>("probe");
  info.pPortName = const_cast<LPSTR>("p");
  info.pDriverName = const_cast<LPSTR>(kVirtualPrinterName);
  h = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (h) {
    DeletePrinter(h);
    ClosePrinter(h);
  }
  XcvDataW(mon, del, (PBYTE)probe, sizeof probe, nullptr, 0, nullptr, &st);
  ClosePrinter(mon);
  return h != nullptr;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class PrinterInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    home = fs::path(getenv("TEST_TMPDIR") ? getenv("TEST_TMPDIR") : "/tmp") /
           ("printerinstall_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    setenv("VELMORA_HOME", home.c_str(), 1);
    // The print service is a stand-in: a fake lpadmin that logs its
    // arguments and keeps the queues in a file. No real print service
    // is ever reached (its lpadmin lives in /usr/sbin).
    savedPath = getenv("PATH") ? getenv("PATH") : "";
    fs::create_directories(home / "cups");
    std::ofstream(home / "cups" / "lpadmin")
        << "#!/bin/sh\n"
           "echo \"$*\" >> \""
        << (home / "lpadmin.log").string()
        << "\"\n"
           "q=\""
        << (home / "queues").string()
        << "\"\ntouch \"$q\"\n"
           "[ -n \"$FAKE_LPADMIN_FAIL\" ] && { echo \"$FAKE_LPADMIN_FAIL\" >&2; exit 1; }\n"
           "case \"$1\" in\n"
           "  -p) grep -qx \"$2\" \"$q\" || echo \"$2\" >> \"$q\" ;;\n"
           "  -x) grep -qx \"$2\" \"$q\" || { echo \"lpadmin: The printer or class does not exist.\" >&2; exit 1; }\n"
           "      grep -vx \"$2\" \"$q\" > \"$q.new\"; mv \"$q.new\" \"$q\"; rm -f \"$q.users\" ;;\n"
           "esac\n"
           // The users a queue admits: "-u allow:a,b" sets them.
           "prev=\n"
           "for a; do [ \"$prev\" = -u ] && echo \"${a#allow:}\" | tr , '\\n' > \"$q.users\"; prev=$a; done\n";
    fs::permissions(home / "cups" / "lpadmin", fs::perms::owner_all);
    // lpstat [-U USER] -l -p QUEUE lists them as the real one does in the C
    // locale, "(all)" when none were set. As the service, it shows a queue
    // with a list only to root: the test's own user counts as one it does
    // not admit.
    std::ofstream(home / "cups" / "lpstat")
        << "#!/bin/sh\n"
           "q=\""
        << (home / "queues").string()
        << "\"\n"
           "[ \"$LC_ALL\" = C ] || echo \"lpstat run in locale '$LC_ALL'\" >> \"$q.users.log\"\n"
           "[ -n \"$FAKE_LPSTAT_FAIL\" ] && { echo \"$FAKE_LPSTAT_FAIL\" >&2; exit 1; }\n"
           "as=; [ \"$1\" = -U ] && { as=$2; shift 2; }\n"
           "grep -qx \"$3\" \"$q\" 2>/dev/null || { echo \"lpstat: Invalid destination name in list \\\"$3\\\".\" >&2; "
           "exit 1; }\n"
           "[ -s \"$q.users\" ] && [ \"$as\" != root ] && exit 0\n"
           "printf 'printer %s is idle.\\n\\tForm mounted:\\n\\tDescription: Velmora Virtual Printer\\n\\tUsers "
           "allowed:\\n' \"$3\"\n"
           "if [ -s \"$q.users\" ]; then sed 's/^/\\t\\t/' \"$q.users\"; else printf '\\t\\t(all)\\n'; fi\n"
           "printf '\\tForms allowed:\\n\\t\\t(none)\\n\\tBanner required\\n'\n";
    fs::permissions(home / "cups" / "lpstat", fs::perms::owner_all);
    WithCups(true);
  }
  void TearDown() override {
    setenv("PATH", savedPath.c_str(), 1);
    unsetenv("FAKE_LPADMIN_FAIL");
    unsetenv("FAKE_LPSTAT_FAIL");
    unsetenv("VELMORA_HOME");
    fs::remove_all(home);
  }
  void WithCups(bool on) {
    setenv("PATH", ((on ? (home / "cups").string() + ":" : std::string()) + "/usr/bin:/bin").c_str(), 1);
  }
  std::string Queues() { return ReadAll(home / "queues"); }
  std::string LpadminLog() { return ReadAll(home / "lpadmin.log"); }
  std::string savedPath;
  std::string Run(const char* args) {
    CInstallPrinterDlg dlg(args);
    dlg.m_bQuiet = TRUE;
    EXPECT_EQ(IDOK, dlg.DoModal());
    return std::string(dlg.m_strLastMessage);
  }
  fs::path home;
};

TEST_F(PrinterInstallTest, InstallAgainOnAnotherPortAndRemove) {
  EXPECT_FALSE(IsPrinterInstalled());
  EXPECT_EQ("", Run(""));
  EXPECT_TRUE(IsPrinterInstalled());
  EXPECT_EQ("Velmora Vport", PortOf(kVirtualPrinterName));
  EXPECT_TRUE(VelSpoolPortExists(kVirtualPrinterPort));
  EXPECT_TRUE(DriverThere());
  EXPECT_EQ(kVirtualPrinterName, DefaultPrinter());
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                                         "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Velmora Virtual Printer",
                                         0, KEY_READ, &k));
  char spool[512] = {};
  DWORD n = sizeof spool;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(k, "SpoolDirectory", nullptr, nullptr, (BYTE*)spool, &n));
  RegCloseKey(k);
  EXPECT_EQ(VirtualPrinterSpoolFolder(), spool);
  struct stat st = {};
  ASSERT_EQ(0, stat(spool, &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);

  // A second run changes nothing.
  const std::string before = ReadAll(home / "registry");
  ASSERT_FALSE(before.empty());
  EXPECT_EQ("", Run(""));
  EXPECT_EQ(before, ReadAll(home / "registry"));

  // Removal, in any spelling of the switch.
  for (const char* sw : {"/uninstall", "/UnInstall"}) {
    SCOPED_TRACE(sw);
    Run("");
    EXPECT_TRUE(IsPrinterInstalled());
    Run(sw);
    EXPECT_FALSE(IsPrinterInstalled());
    EXPECT_EQ("<none>", PortOf(kVirtualPrinterName));
    EXPECT_FALSE(VelSpoolPortExists(kVirtualPrinterPort));
    EXPECT_FALSE(DriverThere());
    EXPECT_EQ("<none>", DefaultPrinter());
  }
  // Nothing to remove: nothing happens.
  EXPECT_EQ("", Run("/UNINSTALL"));
}

TEST_F(PrinterInstallTest, APrinterOfThatNameOnAnotherPortIsInstalledAgain) {
  HANDLE mon = nullptr;
  ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>(",XcvMonitor Local Port"), &mon, nullptr));
  const WCHAR other[] = {'L', 'P', 'T', '1', ':', 0};
  const WCHAR add[] = {'A', 'd', 'd', 'P', 'o', 'r', 't', 0};
  DWORD status = 1;
  ASSERT_TRUE(XcvDataW(mon, add, (PBYTE)other, sizeof other, nullptr, 0, nullptr, &status));
  EXPECT_EQ(0u, status);
  ClosePrinter(mon);
  DRIVER_INFO_3A drv = {};
  drv.pName = const_cast<LPSTR>(kVirtualPrinterName);
  drv.pEnvironment = const_cast<LPSTR>(kVirtualPrinterEnvironment);
  ASSERT_TRUE(AddPrinterDriverA(nullptr, 3, (LPBYTE)&drv));
  PRINTER_INFO_2A info = {};
  info.pPrinterName = const_cast<LPSTR>(kVirtualPrinterName);
  info.pPortName = const_cast<LPSTR>("LPT1:");
  info.pDriverName = const_cast<LPSTR>(kVirtualPrinterName);
  HANDLE h = AddPrinterA(nullptr, 2, (LPBYTE)&info);
  ASSERT_TRUE(h);
  ClosePrinter(h);
  EXPECT_FALSE(IsPrinterInstalled());
  EXPECT_EQ("", Run(""));
  EXPECT_TRUE(IsPrinterInstalled());
  EXPECT_EQ("Velmora Vport", PortOf(kVirtualPrinterName));
  EXPECT_TRUE(VelSpoolPortExists("LPT1:"));  // another port is not ours to remove
}

TEST_F(PrinterInstallTest, AStepsErrorIsShownOnlyWhenThereIsOneAndThenCleared) {
  // The table refuses a printer without port and driver.
  PRINTER_INFO_2A info = {};
  info.pPrinterName = const_cast<LPSTR>(kVirtualPrinterName);
  EXPECT_EQ(nullptr, AddPrinterA(nullptr, 2, (LPBYTE)&info));
  CInstallPrinterDlg dlg("");
  dlg.m_bQuiet = TRUE;
  ::SetLastError(5);
  dlg.ShowLastError("Add printer");
  EXPECT_EQ("Add printerError:\n5", std::string(dlg.m_strLastMessage));
  EXPECT_EQ(0u, ::GetLastError());
  dlg.m_strLastMessage.Empty();
  dlg.ShowLastError("Add printer");  // no error: no box
  EXPECT_EQ("", std::string(dlg.m_strLastMessage));
}

TEST_F(PrinterInstallTest, TheProgramInstallsAndRemoves) {
  for (const char* arg : {"", "/UnInstall"}) {
    SCOPED_TRACE(arg);
    pid_t pid = fork();
    if (pid == 0) {
      setenv("VELMORA_DISPLAY", "headless", 1);
      const std::string exe = std::string(VELMORA_BIN_DIR) + "/printerinstall";
      if (*arg)
        execl(exe.c_str(), exe.c_str(), arg, (char*)nullptr);
      else
        execl(exe.c_str(), exe.c_str(), (char*)nullptr);
      _exit(127);
    }
    int st = 0;
    ASSERT_EQ(pid, waitpid(pid, &st, 0));
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    EXPECT_EQ(*arg == 0, bool(IsPrinterInstalled()));
  }
}

}  // namespace

namespace {

// With the print service: the queue is added with the backend's device, the
// printer's description, this user's jobs only, and removed again; a
// refusal of lpadmin is shown with what the service needs.
TEST_F(PrinterInstallTest, WithThePrintServiceAQueueIsAddedAndRemoved) {
  EXPECT_EQ("", Run(""));
  EXPECT_TRUE(IsPrinterInstalled());
  EXPECT_EQ("Velmora_Virtual_Printer\n", Queues());
  const std::string log = LpadminLog();
  const passwd* pw = getpwuid(getuid());
  ASSERT_TRUE(pw);
  EXPECT_EQ(0u, log.find("-p Velmora_Virtual_Printer -D Velmora Virtual Printer -v velmoraprint:/ -P /")) << log;
  for (const std::string& part :
       {std::string("/VelmoraPrinter.ppd "), std::string("-o printer-is-shared=false"),
        std::string("-o printer-error-policy=abort-job"), std::string("-o printer-op-policy=authenticated"),
        "-u allow:" + std::string(pw->pw_name) + " -E\n"})
    EXPECT_NE(std::string::npos, log.find(part)) << part << " in " << log;
  // Again: the same queue, nothing else.
  EXPECT_EQ("", Run(""));
  EXPECT_EQ("Velmora_Virtual_Printer\n", Queues());
  EXPECT_EQ("", Run("/UnInstall"));
  EXPECT_FALSE(IsPrinterInstalled());
  EXPECT_EQ("", Queues());
  EXPECT_NE(std::string::npos, LpadminLog().find("\n-x Velmora_Virtual_Printer\n")) << LpadminLog();
  // Nothing to remove: nothing is said.
  EXPECT_EQ("", Run("/uninstall"));

  setenv("FAKE_LPADMIN_FAIL", "lpadmin: Bad device-uri scheme \"velmoraprint\".", 1);
  const std::string said = Run("");
  EXPECT_EQ(0u, said.find("Add print queueError:\nlpadmin: Bad device-uri scheme \"velmoraprint\".\n")) << said;
  EXPECT_NE(std::string::npos, said.find("/velmoraprint /usr/lib/cups/backend/")) << said;
  EXPECT_EQ("", Queues());
}

// One queue serves the machine: a user's install adds him to the users it
// admits, his removal takes him off the list and removes the queue only
// when nobody else is left; a queue that admits everyone stays so, and
// stays for the others when one of them removes it.
TEST_F(PrinterInstallTest, EachUserWhoInstallsIsAdmittedAndRemovalKeepsTheOthers) {
  const passwd* pw = getpwuid(getuid());
  ASSERT_TRUE(pw);
  const std::string me = pw->pw_name;
  struct Case {
    const char* before;   // the users the queue admits before, one a line
                          // (nullptr: no queue; "": everyone)
    std::string install;  // the list install asks for ("": none)
    std::string usersAfter;
    std::string removal;  // what removal asks lpadmin ("": nothing)
    bool queueStays;
  };
  const Case cases[] = {
      {nullptr, " -u allow:" + me + " -E", me + "\n", "-x Velmora_Virtual_Printer", false},
      {"alice\n", " -u allow:alice," + me + " -E", "alice\n" + me + "\n", "-p Velmora_Virtual_Printer -u allow:alice",
       true},
      {"alice\n@staff\n", " -u allow:alice,@staff," + me + " -E", "alice\n@staff\n" + me + "\n",
       "-p Velmora_Virtual_Printer -u allow:alice,@staff", true},
      {"", "", "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before ? c.before : "no queue");
    fs::remove(home / "queues");
    fs::remove(home / "queues.users");
    fs::remove(home / "lpadmin.log");
    if (c.before) {
      std::ofstream(home / "queues") << "Velmora_Virtual_Printer\n";
      if (*c.before) std::ofstream(home / "queues.users") << c.before;
    }
    EXPECT_EQ("", Run(""));
    const std::string log = LpadminLog();
    if (c.install.empty())
      EXPECT_EQ(std::string::npos, log.find(" -u ")) << log;
    else
      EXPECT_NE(std::string::npos, log.find(c.install + "\n")) << log;
    EXPECT_EQ(c.usersAfter, ReadAll(home / "queues.users"));
    // Again: nobody twice.
    EXPECT_EQ("", Run(""));
    EXPECT_EQ(c.usersAfter, ReadAll(home / "queues.users"));
    fs::remove(home / "lpadmin.log");
    const std::string said = Run("/UnInstall");
    EXPECT_EQ(c.removal.empty() ? "" : c.removal + "\n", LpadminLog());
    EXPECT_EQ(c.queueStays ? "Velmora_Virtual_Printer\n" : "", Queues());
    if (c.before && !*c.before)
      EXPECT_NE(std::string::npos, said.find("admits every user, so it stays for the others")) << said;
    else
      EXPECT_EQ("", said);
  }
  // lpstat was always asked in the C locale, whose words are read.
  EXPECT_FALSE(fs::exists(home / "queues.users.log")) << ReadAll(home / "queues.users.log");
}

// Whom the queue admits cannot be read (lpstat not on the PATH, or failing):
// the queue is neither changed nor removed, for it may serve other users,
// and the user is told why.
TEST_F(PrinterInstallTest, AQueueWhoseUsersCannotBeReadIsLeftAlone) {
  const struct {
    const char* what;
    const char* lpstatSays;  // nullptr: no lpstat on the PATH
    const char* reason;
  } cases[] = {
      {"no lpstat", nullptr, "lpstat is not on the PATH"},
      {"lpstat fails", "lpstat: Forbidden", "lpstat: Forbidden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(home / "queues") << "Velmora_Virtual_Printer\n";
    std::ofstream(home / "queues.users") << "alice\n";
    fs::remove(home / "lpadmin.log");
    if (c.lpstatSays) {
      setenv("FAKE_LPSTAT_FAIL", c.lpstatSays, 1);
    } else {
      // The PATH holds the fake lpadmin and the tools it uses, no lpstat.
      fs::rename(home / "cups" / "lpstat", home / "lpstat.away");
      fs::create_directories(home / "tools");
      for (const char* tool : {"grep", "mv", "rm", "touch", "tr"})
        if (!fs::exists(home / "tools" / tool)) fs::create_symlink(fs::path("/usr/bin") / tool, home / "tools" / tool);
      setenv("PATH", ((home / "cups").string() + ":" + (home / "tools").string()).c_str(), 1);
    }
    std::string said = Run("");
    EXPECT_NE(std::string::npos, said.find("could not be read (" + std::string(c.reason) + ")")) << said;
    said = Run("/UnInstall");
    EXPECT_NE(std::string::npos, said.find("could not be read (" + std::string(c.reason) + ")")) << said;
    EXPECT_EQ("", LpadminLog());
    EXPECT_EQ("Velmora_Virtual_Printer\n", Queues());
    EXPECT_EQ("alice\n", ReadAll(home / "queues.users"));
    unsetenv("FAKE_LPSTAT_FAIL");
    if (!c.lpstatSays) fs::rename(home / "lpstat.away", home / "cups" / "lpstat");
    WithCups(true);
  }
}

// Without the print service: it says so and no queue is asked for; the
// whiteboard's own printer (its documents' route) is still there.
TEST_F(PrinterInstallTest, WithoutThePrintServiceItSaysSo) {
  WithCups(false);
  const std::string said = Run("");
  EXPECT_NE(std::string::npos, said.find("CUPS is not installed")) << said;
  EXPECT_FALSE(fs::exists(home / "lpadmin.log"));
  EXPECT_TRUE(IsPrinterInstalled());
  EXPECT_EQ("", Run("/UnInstall"));
  EXPECT_FALSE(fs::exists(home / "lpadmin.log"));
  // The program says it on standard error when nobody sees the screen.
  ChildProcess p;
  p.TakeErrorsToo();
  setenv("VELMORA_DISPLAY", "headless", 1);
  ASSERT_TRUE(p.Start(std::string(VELMORA_BIN_DIR) + "/printerinstall", {}));
  p.CloseInput();
  EXPECT_EQ(0, p.Finish());
  EXPECT_NE(std::string::npos, p.Output().find("CUPS is not installed")) << p.Output();
  unsetenv("VELMORA_DISPLAY");
}

}  // namespace

namespace {

// Pictures of the two boxes the print service adds, for a look.
using boxshot::ShootBox;

TEST_F(PrinterInstallTest, BoxPictures) {
  for (bool cups : {false, true}) {
    WithCups(cups);
    if (cups) setenv("FAKE_LPADMIN_FAIL", "lpadmin: Bad device-uri scheme \"velmoraprint\".", 1);
    boxshot::File() = ::testing::TempDir() + (cups ? "printerinstall_queue_refused.png" : "printerinstall_no_cups.png");
    ::SetTimer(nullptr, 0, 20, ShootBox);
    CInstallPrinterDlg dlg("");
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_TRUE(fs::exists(boxshot::File())) << boxshot::File();
  }
}

}  // namespace
