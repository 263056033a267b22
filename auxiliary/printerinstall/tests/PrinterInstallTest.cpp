// The virtual printer's installer against the user's own printer table (a
// fresh registry per test through VELMORA_HOME): install, a second run,
// a printer of that name on another port, removal in either spelling.
#include "InstallPrinterDlg.h"
#include "platform_test.h"
#include "winreg.h"
#include "winspool.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string PortOf(const char* printer)
{
    HANDLE h = nullptr;
    if (!OpenPrinterA(const_cast<LPSTR>(printer), &h, nullptr))
        return "<none>";
    BYTE buf[2048];
    DWORD need = 0;
    std::string port = GetPrinterA(h, 2, buf, sizeof buf, &need)
                           ? std::string(reinterpret_cast<PRINTER_INFO_2A*>(buf)->pPortName)
                           : "<unreadable>";
    ClosePrinter(h);
    return port;
}

std::string DefaultPrinter()
{
    char name[256] = {};
    DWORD n = sizeof name;
    return GetDefaultPrinterA(name, &n) ? name : "<none>";
}

bool DriverThere()
{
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

std::string ReadAll(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class PrinterInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformTest_UseHeadlessDisplay();
        home = fs::path(getenv("TEST_TMPDIR") ? getenv("TEST_TMPDIR") : "/tmp") /
               ("printerinstall_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                "_" + std::to_string(getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("VELMORA_HOME", home.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("VELMORA_HOME");
        fs::remove_all(home);
    }
    std::string Run(const char* args)
    {
        CInstallPrinterDlg dlg(args);
        dlg.m_bQuiet = TRUE;
        EXPECT_EQ(IDOK, dlg.DoModal());
        return std::string(dlg.m_strLastMessage);
    }
    fs::path home;
};

TEST_F(PrinterInstallTest, InstallAgainOnAnotherPortAndRemove)
{
    EXPECT_FALSE(IsPrinterInstalled());
    EXPECT_EQ("", Run(""));
    EXPECT_TRUE(IsPrinterInstalled());
    EXPECT_EQ("Velmora Vport", PortOf(kVirtualPrinterName));
    EXPECT_TRUE(VelSpoolPortExists(kVirtualPrinterPort));
    EXPECT_TRUE(DriverThere());
    EXPECT_EQ(kVirtualPrinterName, DefaultPrinter());
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Velmora Virtual Printer",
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

TEST_F(PrinterInstallTest, APrinterOfThatNameOnAnotherPortIsInstalledAgain)
{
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

TEST_F(PrinterInstallTest, AStepsErrorIsShownOnlyWhenThereIsOneAndThenCleared)
{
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

TEST_F(PrinterInstallTest, TheProgramInstallsAndRemoves)
{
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
