// The conference transfer record: what the room-switch program is started
// with, what is refused, and the client's end once it started.
#include "MainTestSupport.h"
#include "RelayRecords.h"
#include "TestWait.h"
#include "platform_internal.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "ConfPackets.h"
#include "LogText.h"
#include <fcntl.h>

namespace maintest {
namespace {

ST_TRANSFER_CONF Record(const char* server, const char* room, const char* prompt, const char* user,
                        const char* password)
{
    ST_TRANSFER_CONF r;
    memset(&r, 0, sizeof r);
    strcpy(r.RoomName, "Weekly Planning");
    strcpy(r.RoomIP, server);
    strcpy(r.RoomID, room);
    strcpy(r.PromptMsg, prompt);
    strcpy(r.UserName, user);
    strcpy(r.UserPassw, password);
    return r;
}

TEST(TransferRecordTest, ArgumentsAreSevenAndThePasswordGoesToTheInput)
{
    std::vector<std::string> argv;
    std::string input;
    const char* why = nullptr;
    ST_TRANSFER_CONF r = Record("10.0.0.5:7000", "102", "Moving you to planning", "bob", "s3cret pw");
    ASSERT_TRUE(BuildRoomHopArguments(reinterpret_cast<BYTE*>(&r), 768, 4242, "C:\\opt\\velmora\\", argv, input, &why));
    EXPECT_EQ((std::vector<std::string>{"/opt/velmora/roomhop", "4242", "10.0.0.5:7000", "102",
                                        "Moving you to planning", "bob", "-"}),
              argv);
    EXPECT_EQ("s3cret pw\n", input);
    // No password: an empty argument, nothing on the input.
    r = Record("host", "7", "", "", "");
    ASSERT_TRUE(BuildRoomHopArguments(reinterpret_cast<BYTE*>(&r), 768, 1, "C:\\v\\", argv, input, &why));
    EXPECT_EQ((std::vector<std::string>{"/v/roomhop", "1", "host", "7", "", "", ""}), argv);
    EXPECT_EQ("", input);
}

TEST(TransferRecordTest, RecordsThatStartNothing)
{
    struct Case {
        const char* name;
        std::function<void(ST_TRANSFER_CONF&)> spoil;
        int length;
    };
    const Case cases[] = {
        {"767 bytes", [](ST_TRANSFER_CONF&) {}, 767},
        {"a quote in the server", [](ST_TRANSFER_CONF& r) { strcpy(r.RoomIP, "host\"x"); }, 768},
        {"a blank in the server", [](ST_TRANSFER_CONF& r) { strcpy(r.RoomIP, "host x"); }, 768},
        {"no server", [](ST_TRANSFER_CONF& r) { r.RoomIP[0] = 0; }, 768},
        {"server without its zero", [](ST_TRANSFER_CONF& r) { memset(r.RoomIP, 'a', sizeof r.RoomIP); }, 768},
        {"ten-digit room", [](ST_TRANSFER_CONF& r) { strcpy(r.RoomID, "1234567890"); }, 768},
        {"room with a letter", [](ST_TRANSFER_CONF& r) { strcpy(r.RoomID, "10a"); }, 768},
        {"empty room", [](ST_TRANSFER_CONF& r) { r.RoomID[0] = 0; }, 768},
        {"password without its zero", [](ST_TRANSFER_CONF& r) { memset(r.UserPassw, 'p', sizeof r.UserPassw); }, 768},
        {"prompt without its zero", [](ST_TRANSFER_CONF& r) { memset(r.PromptMsg, 'p', sizeof r.PromptMsg); }, 768},
        {"line break in the user name", [](ST_TRANSFER_CONF& r) { strcpy(r.UserName, "bob\nx"); }, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ST_TRANSFER_CONF r = Record("host", "102", "p", "bob", "pw");
        c.spoil(r);
        std::vector<std::string> argv;
        std::string input;
        const char* why = nullptr;
        EXPECT_FALSE(BuildRoomHopArguments(reinterpret_cast<BYTE*>(&r), WORD(c.length), 1, "C:\\v\\", argv, input, &why));
        EXPECT_NE(nullptr, why);
        EXPECT_TRUE(argv.empty());
        EXPECT_TRUE(input.empty());
    }
}

class TransferTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        PlatformTest_UseManualClock();
    }
    void TearDown() override
    {
        SetRoomHopLauncher(nullptr);
        MainWindowFixture::TearDown();
    }
    void Open()
    {
        LogIn();
        OpenFrame();
        m = g_pMainFrm;
        PlatformTest_AdvanceAndRun(250);
        StandInTakeCalls();
    }
    GMnFrm* m = nullptr;
};

TEST_F(TransferTest, AStartedSwitchProgramEndsTheClientAndTheLogMasksThePassword)
{
    Open();
    std::vector<std::vector<std::string>> started;
    std::vector<std::string> inputs;
    bool answer = false;
    SetRoomHopLauncher([&](const std::vector<std::string>& argv, const std::string* input) {
        started.push_back(argv);
        inputs.push_back(input ? *input : "(none)");
        return answer;
    });
    ST_TRANSFER_CONF r = Record("127.0.0.1", "102", "Planning", "bob", "pw-of-bob");
    PlatformTest_TakeConsoleOutput();
    // Not started: the failure text, the conference goes on.
    m->LaunchRoomTransfer(12, reinterpret_cast<BYTE*>(&r), 768);
    ASSERT_EQ(1u, started.size());
    EXPECT_EQ(std::to_string(getpid()), started[0][1]);
    EXPECT_EQ("pw-of-bob\n", inputs[0]);
    EXPECT_FALSE(m->m_hasRelease);
    EXPECT_EQ(std::string(velmora::AcpLiteral("调用切换会议程序失败")), std::string(m->m_strMessage));
    // A wrong length and a refused record start nothing.
    m->LaunchRoomTransfer(12, reinterpret_cast<BYTE*>(&r), 767);
    strcpy(r.RoomID, "1234567890");
    m->LaunchRoomTransfer(12, reinterpret_cast<BYTE*>(&r), 768);
    EXPECT_EQ(1u, started.size());
    strcpy(r.RoomID, "102");
    // Started: released and closing.
    answer = true;
    m->LaunchRoomTransfer(12, reinterpret_cast<BYTE*>(&r), 768);
    EXPECT_EQ(2u, started.size());
    EXPECT_TRUE(m->m_hasRelease);
    EXPECT_TRUE(m->m_bClosing);
    const std::string log = PlatformTest_TakeConsoleOutput();
    EXPECT_NE(std::string::npos, log.find("\"127.0.0.1\" \"102\" \"Planning\" \"bob\" \"***\" ")) << log;
    EXPECT_EQ(std::string::npos, log.find("pw-of-bob"));
    PlatformTest_RunUntilIdle();
    EXPECT_FALSE(::IsWindow(m_frame));
}

// The record comes inside the conference client's Poll: the client is
// released after Poll has returned, never under its own feet, and a second
// record behind the first starts nothing more.
TEST_F(TransferTest, TheMoveReleasesTheConferenceClientAfterItsPoll)
{
    Open();
    int started = 0;
    SetRoomHopLauncher([&](const std::vector<std::string>&, const std::string*) {
        ++started;
        return true;
    });
    ST_TRANSFER_CONF r = Record("127.0.0.1", "102", "Planning", "alice", "");
    const std::vector<BYTE> record(reinterpret_cast<BYTE*>(&r), reinterpret_cast<BYTE*>(&r) + sizeof r);
    PlatformTest_TakeConsoleOutput();
    HWND frame = m_frame;
    // From alice herself, the room's chair in this fixture.
    ASSERT_TRUE(m_server.RelayFrom(12, 12, RECORD_ROOM_TRANSFER, record));
    ASSERT_TRUE(m_server.RelayFrom(12, 12, RECORD_ROOM_TRANSFER, record));
    ASSERT_TRUE(veltest::WaitUntil([&] {
        PlatformTest_AdvanceAndRun(50);
        return !::IsWindow(frame);
    }));
    m_frame = nullptr;
    EXPECT_EQ(1, started);
    EXPECT_EQ(0, Polls().destroyedInside);
    const std::string log = PlatformTest_TakeConsoleOutput();
    EXPECT_EQ(1, CountOf(log, "ConfRelease 2")) << log;
    EXPECT_TRUE(m_server.WaitForOpenConnections(0, 10000));
}

TEST_F(TransferTest, AStubSwitchProgramGetsSevenArgumentsAndThePasswordOnItsInput)
{
    // A stub in place of roomhop: it writes its arguments and its input.
    const fs::path dir = m_home / "stub";
    fs::create_directories(dir);
    const fs::path out = dir / "seen.txt";
    {
        std::ofstream(dir / "roomhop") << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; read -r pw; "
                                          "echo \"<$pw>\"; } > \""
                                       << out.string() << ".tmp\"; mv \"" << out.string() << ".tmp\" \""
                                       << out.string() << "\"\n";
    }
    ::chmod((dir / "roomhop").c_str(), 0700);
    Open();
    g_strAppDir = (dir.string() + "/").c_str();
    ST_TRANSFER_CONF r = Record("127.0.0.1:7001", "102", "To planning", "bob", "pw of bob");
    m->LaunchRoomTransfer(12, reinterpret_cast<BYTE*>(&r), 768);
    ASSERT_TRUE(veltest::WaitUntil([&] { return fs::exists(out); }, 10000));
    std::ifstream in(out);
    std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("6\n[" + std::to_string(getpid()) + "]\n[127.0.0.1:7001]\n[102]\n[To planning]\n[bob]\n[-]\n<pw of bob>\n",
              seen);
}

// Three processes: bob's client (headless), moved by the chair to room 102,
// ends; roomhop starts the client again, which logs in to 102; roomhop
// reports the new client and ends.
TEST_F(TransferTest, BobsClientIsMovedToAnotherRoomThroughRoomhop)
{
    PlatformTest_UseRealClock();
    confdouble::Account bob;
    bob.name = "bob";
    bob.digest = MD5String("Borealis-3986");
    bob.userId = 16;
    m_server.AddAccount(bob);
    m_server.AddRoom(102, "Weekly Planning", 20, 0);
    std::ofstream(m_home / "Velmora.ini") << "[ClientInfo]\nLanguage=English\nclientversion=1.0.0.1\nport="
                                          << m_server.Port() << "\nPromptSeconds=1\nClientTitle=Velmora\n";
    fs::create_directory_symlink(fs::path(VELMORA_BIN_DIR) / "skins", m_home / "skins");
    for (const char* program : {"Velmora", "roomhop"}) {
        ASSERT_TRUE(fs::exists(fs::path(VELMORA_BIN_DIR) / program)) << program;
        fs::create_symlink(fs::path(VELMORA_BIN_DIR) / program, m_home / program);
    }
    setenv("VELMORA_DISPLAY", "headless", 1);
    // bob's client in a process group of its own, with everything it starts.
    int in[2];
    ASSERT_EQ(0, ::pipe(in));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    const std::string exe = (m_home / "Velmora").string();
    std::vector<std::string> args = {exe, "127.0.0.1", "bob", "-", "101"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[0]);
    struct Group {
        pid_t pid;
        ~Group()
        {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } group{pid};
    ASSERT_EQ(14, ::write(in[1], "Borealis-3986\n", 14));
    ::close(in[1]);
    auto loginsTo = [&](DWORD room) {
        std::vector<BYTE> req = m_server.LastRequest(CMD_REQ_LOGIN);
        if (req.size() < sizeof(ST_REQUEST_LOGIN))
            return false;
        ST_REQUEST_LOGIN login;
        memcpy(&login, req.data(), sizeof login);
        return login.dwConfID == room && std::string(login.szUserName) == "bob";
    };
    ASSERT_TRUE(veltest::WaitUntil([&] { return loginsTo(101); }, 30000));
    ASSERT_TRUE(m_server.WaitForLoggedIn(1, 30000));
    const int logins = m_server.RequestCount(CMD_REQ_LOGIN);

    // The chair moves bob.
    IConfManager* chair = Zel_CreateConfManager();
    char ver[12];
    ASSERT_GE(chair->Connect("127.0.0.1", m_server.Port(), "1.0", ver, nullptr), 0);
    ASSERT_EQ(0, chair->Login(101, "alice", std::string(MD5String("Aurora-7421")).c_str(), 0));
    ST_TRANSFER_CONF r = Record("127.0.0.1", "102", "To planning", "bob", "Borealis-3986");
    ASSERT_TRUE(chair->TransmitData(16, 272, &r, 768));
    // bob's first client ends; the second logs in to 102.
    int status = 0;
    EXPECT_TRUE(veltest::WaitUntil(
        [&] {
            chair->Poll();
            return ::waitpid(pid, &status, WNOHANG) == pid;
        },
        30000));
    group.pid = pid;  // its group lives on: roomhop and the new client
    // It ended by itself, as a closed program does, not by a signal (a crash).
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status << (WIFSIGNALED(status) ? ", signal " : "")
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(0, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_TRUE(veltest::WaitUntil(
        [&] {
            chair->Poll();
            return m_server.RequestCount(CMD_REQ_LOGIN) > logins + 1 && loginsTo(102);
        },
        30000));
    // The new client is in the new room.
    EXPECT_TRUE(veltest::WaitUntil(
        [&] {
            chair->Poll();
            return m_server.RoomOf(16) == 102;
        },
        30000))
        << "bob in room " << m_server.RoomOf(16);
    const fs::path hopLog = m_home / "log" / "roomhop.log";
    EXPECT_TRUE(veltest::WaitUntil([&] { return veltest::ReadText(hopLog.string()).find("CTRLS_TCEXIT3") != std::string::npos; },
                                   30000))
        << veltest::ReadText(hopLog.string());
    Zel_DestroyConfManager(chair);
    // The first client's trace went to the .bak file when the second started.
    const std::string trace = veltest::ReadText((m_home / "log" / "Velmora.log.bak").string()) +
                              veltest::ReadText((m_home / "log" / "Velmora.log").string());
    EXPECT_EQ(std::string::npos, trace.find("Borealis-3986"));
    EXPECT_NE(std::string::npos, trace.find("\"***\" ")) << trace;
}

}  // namespace
}  // namespace maintest
