// Command line, install path and the start-up around the login road, the
// latter across processes with a stubbed login road and frame.
#include "DebugLog.h"
#include "OrvApp.h"
#include "ChildProcess.h"
#include "platform_test.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Mutable argument vector for ParseLoginArguments.
struct Args {
    explicit Args(std::vector<std::string> a) : text(std::move(a))
    {
        for (auto& s : text)
            ptrs.push_back(s.data());
    }
    int argc() { return int(ptrs.size()); }
    std::vector<std::string> text;
    std::vector<char*> ptrs;
};

TEST(ParseLoginArguments, Forms)
{
    std::string long260(260, 's'), long259(259, 's');
    struct {
        std::vector<std::string> args;
        BOOL ok;
        const char* server;
        DWORD conf;
        DWORD flag;
        const char* event;
    } cases[] = {
        {{"Velmora"}, FALSE, "", 0, 0, ""},
        {{"Velmora", "srv", "bob"}, FALSE, "", 0, 0, ""},
        {{"Velmora", "srv", "bob", "pw"}, TRUE, "srv", 0, 0, ""},
        {{"Velmora", "a;b", "bob", "pw", "42"}, TRUE, "a;b", 42, 0, ""},
        {{"Velmora", "srv", "bob", "pw", "42", "3"}, TRUE, "srv", 42, 3, ""},
        {{"Velmora", "srv", "bob", "pw", "42", "1", "E1234"}, TRUE, "srv", 42, 1, "E1234"},
        {{"Velmora", "srv", "bob", "pw", "room", "x"}, TRUE, "srv", 0, 0, ""},
        {{"Velmora", long259, "bob", "pw"}, TRUE, long259.c_str(), 0, 0, ""},
        {{"Velmora", long260, "bob", "pw"}, FALSE, "", 0, 0, ""},
        {{"Velmora", "srv", long260, "pw"}, FALSE, "", 0, 0, ""},
        {{"Velmora", "srv", "bob", long260}, FALSE, "", 0, 0, ""},
        {{"Velmora", "srv", "bob", "pw", "1", "0", std::string(39, 'E')}, TRUE, "srv", 1, 0, ""},
        {{"Velmora", "srv", "bob", "pw", "1", "0", std::string(40, 'E')}, FALSE, "", 0, 0, ""},
    };
    cases[11].event = cases[11].args[6].c_str();
    for (auto& c : cases) {
        Args a(c.args);
        LoginData d;
        memset(&d, 0x5a, sizeof d);
        char ev[40] = "before";
        BOOL ok = ParseLoginArguments(a.argc(), a.ptrs.data(), &d, ev, nullptr);
        std::string what = c.args.size() > 1 ? c.args[1].substr(0, 20) + " n=" + std::to_string(c.args.size()) : "none";
        ASSERT_EQ(ok, c.ok) << what;
        if (!ok)
            continue;
        EXPECT_STREQ(d.szServer, c.server) << what;
        EXPECT_EQ(d.dwConfID, c.conf) << what;
        EXPECT_EQ(d.dwFlag, c.flag) << what;
        EXPECT_STREQ(ev, c.event) << what;
        EXPECT_STREQ(d.szPassword, "pw");
        // The argument itself no longer holds the password.
        EXPECT_EQ(strlen(a.ptrs[3]), 0u);
    }
}

TEST(ParseLoginArguments, PasswordFromInputAndNoSecretInTheLog)
{
    PlatformTest_CaptureOutput(TRUE);
    PlatformTest_TakeConsoleOutput();
    struct {
        std::string input;
        BOOL ok;
        const char* password;
    } cases[] = {
        {"hunter2-secret\n", TRUE, "hunter2-secret"},   {"hunter2-secret\r\nmore\n", TRUE, "hunter2-secret"},
        {"hunter2-secret", TRUE, "hunter2-secret"},     {std::string(259, 'p') + "\n", TRUE, nullptr},
        {std::string(260, 'p') + "\n", FALSE, nullptr}, {"", FALSE, nullptr},
    };
    for (auto& c : cases) {
        Args a({"Velmora", "srv", "bob", "-", "7"});
        FILE* in = fmemopen(c.input.data(), c.input.size() ? c.input.size() : 1, "r");
        if (c.input.empty())
            fgetc(in);
        LoginData d{};
        char ev[40] = {};
        EXPECT_EQ(ParseLoginArguments(a.argc(), a.ptrs.data(), &d, ev, in), c.ok) << c.input.size();
        fclose(in);
        if (c.ok && c.password) {
            EXPECT_STREQ(d.szPassword, c.password);
        }
    }
    Args a({"Velmora", "srv", "bob", "hunter2-secret", "7", "0", "E99"});
    LoginData d{};
    char ev[40] = {};
    ASSERT_TRUE(ParseLoginArguments(a.argc(), a.ptrs.data(), &d, ev, nullptr));
    std::string out = PlatformTest_TakeConsoleOutput();
    PlatformTest_CaptureOutput(FALSE);
    EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
    EXPECT_NE(out.find("Command Line Params Count = 7 Velmora srv bob *** 7 0 E99"), std::string::npos) << out;
}

class HomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home = fs::path(::testing::TempDir()) / ("velapp_home_" + std::to_string(getpid()));
        fs::remove_all(m_home);
        fs::create_directories(m_home);
        setenv("VELMORA_HOME", m_home.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("VELMORA_HOME");
        fs::remove_all(m_home);
    }
    std::string InstallPath()
    {
        HKEY k;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Zel", 0, KEY_READ, &k) != ERROR_SUCCESS)
            return "<no key>";
        char buf[260] = {};
        DWORD n = sizeof buf;
        LSTATUS r = RegQueryValueEx(k, "InstallPath", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &n);
        RegCloseKey(k);
        return r == ERROR_SUCCESS ? buf : "<no value>";
    }
    fs::path m_home;
};

TEST_F(HomeTest, InstallPathWrittenOnceKeptAfter)
{
    EXPECT_EQ(InstallPath(), "<no key>");
    RecordInstallPath("C:\\one\\Velmora.exe");
    EXPECT_EQ(InstallPath(), "C:\\one\\Velmora.exe");
    RecordInstallPath("C:\\two\\Velmora.exe");
    EXPECT_EQ(InstallPath(), "C:\\one\\Velmora.exe");
}

// The stubbed main program in its own process; its markers begin with "@@".
class Child : public ChildProcess {
public:
    bool Start(const std::vector<std::string>& args)
    {
        return ChildProcess::Start((fs::path(VELMORA_TEST_BIN_DIR) / "velapp_restart_child").string(), args);
    }
    std::string WaitMarker(const std::string& prefix)
    {
        std::string line = WaitLine("@@" + prefix);
        return line.empty() ? line : line.substr(2);
    }
    void Send(const std::string& line) { ASSERT_TRUE(ChildProcess::Send(line)); }
};

bool EventExists(const std::string& name)
{
    HANDLE h = OpenEvent(SYNCHRONIZE, FALSE, name.c_str());
    if (!h)
        return false;
    CloseHandle(h);
    return true;
}

class RestartTest : public HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        std::ofstream(m_home / "Velmora.ini") << "[ClientInfo]\nClientTitle=Room title\n";
        m_event = "E" + std::to_string(getpid());
    }
    std::string m_event;
};

TEST_F(RestartTest, EventLivesFromLoginUntilTheProgramEnds)
{
    const std::string secret = "pa55-Secret-word";
    struct {
        bool fromInput;
    } forms[] = {{true}, {false}};
    for (auto& f : forms) {
        Child c;
        ASSERT_TRUE(c.Start({"127.0.0.1", "bob", f.fromInput ? "-" : secret, "1234", "1", m_event}));
        if (f.fromInput)
            c.Send(secret);
        std::string road = c.WaitMarker("road");
        EXPECT_EQ(road, "road 2 server=127.0.0.1 user=bob conf=1234 flag=1 pwlen=" + std::to_string(secret.size()));
        EXPECT_FALSE(EventExists(m_event));
        EXPECT_EQ(c.CmdLine().find(secret), std::string::npos);
        c.Send("ok");
        ASSERT_EQ(c.WaitMarker("frame"), "frame");
        EXPECT_TRUE(EventExists(m_event));
        c.Send("go");
        EXPECT_EQ(c.WaitMarker("started"), "started 1");
        EXPECT_TRUE(EventExists(m_event));  // still there for a waiter that looks now and then
        c.Send("end");
        EXPECT_EQ(c.WaitMarker("ended"), "ended");
        EXPECT_FALSE(EventExists(m_event));
        EXPECT_EQ(c.Finish(), 0);
        EXPECT_EQ(c.Output().find(secret), std::string::npos) << c.Output();
        EXPECT_NE(c.Output().find(" *** 1234 1 " + m_event), std::string::npos) << c.Output();
    }
    // Temp folder made owner-only, install path recorded.
    EXPECT_EQ(fs::status(m_home / "temp").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_NE(InstallPath().find("Velmora.exe"), std::string::npos);
}

TEST_F(RestartTest, NoEventAfterAFailedLoginOrAKilledOwner)
{
    Child failed;
    ASSERT_TRUE(failed.Start({"127.0.0.1", "bob", "pw", "1234", "0", m_event}));
    ASSERT_FALSE(failed.WaitMarker("road").empty());
    failed.Send("fail");
    ASSERT_EQ(failed.WaitMarker("login-failed"), "login-failed");
    EXPECT_FALSE(EventExists(m_event));
    failed.Send("exit");
    EXPECT_EQ(failed.WaitMarker("started"), "started 0");
    EXPECT_FALSE(EventExists(m_event));
    EXPECT_NE(failed.Finish(), 0);

    Child killed;
    ASSERT_TRUE(killed.Start({"127.0.0.1", "bob", "pw", "1234", "0", m_event}));
    ASSERT_FALSE(killed.WaitMarker("road").empty());
    killed.Send("ok");
    ASSERT_EQ(killed.WaitMarker("frame"), "frame");
    EXPECT_TRUE(EventExists(m_event));
    killed.Kill();
    killed.Finish();
    EXPECT_FALSE(EventExists(m_event));
}

TEST_F(RestartTest, TooLongEventNameIsToldAndNoLoginRoadStarts)
{
    // A login asked for on the command line that cannot be made ends the
    // program with its reason, instead of a login dialog waiting for someone.
    Child c;
    c.TakeErrorsToo();
    ASSERT_TRUE(c.Start({"127.0.0.1", "bob", "pw", "1234", "0", std::string(40, 'E')}));
    EXPECT_EQ(c.WaitMarker("started"), "started 0");
    c.Send("exit");
    EXPECT_NE(c.Finish(), 0);
    EXPECT_EQ(c.Output().find("@@road"), std::string::npos) << c.Output();
    EXPECT_NE(c.Output().find("the command line text is too long\n"), std::string::npos) << c.Output();
    EXPECT_EQ(c.Output().find(std::string(40, 'E')), std::string::npos);
}

}  // namespace
