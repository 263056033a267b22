// The login road driven through its real dialogs against the
// conference-server double: the road runs on its own thread (the program's
// user-interface thread) while the test finds its windows, types, clicks
// and reads them; the whole program as a separate process; the saved
// logins; the update launch with a stub updater; pictures of the dialogs.
#include <elf.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ConfServerDouble.h"
#include "DlgLogging.h"
#include "DlgLogin.h"
#include "DlgRoomList.h"
#include "LoginResources.h"
#include "LoginRoad.h"
#include "Md5Base64.h"
#include "NonProgressBar.h"
#include "NullConfSession.h"
#include "OrvApp.h"
#include "PictureCompare.h"
#include "ProgramStart.h"
#include "SavedLogins.h"
#include "ScopeExit.h"
#include "SkinHost.h"
#include "TestWait.h"
#include "platform_internal.h"
#include "UrlLaunch.h"
#include "commctrl.h"
#include "platform_internal.h"
#include "platform_test.h"

namespace fs = std::filesystem;
using confdouble::Account;
using confdouble::ConfServerDouble;
using picturetest::DifferentShare;
using picturetest::LoadPng;

namespace {

const char kPassword[] = "Secret-pass-15x";  // 15 characters
const int kLoginReq = 259;

std::string ReadFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The road's own deadline: a connect and a login may lie on the way.
constexpr int kRoadWaitMs = 15000;

// The visible top-level window that has an item with this id.
HWND FindDialogWith(int itemId)
{
    struct S {
        int id;
        HWND found;
    } s{itemId, nullptr};
    ::EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<S*>(p);
            if (::IsWindowVisible(h) && ::GetDlgItem(h, s->id)) {
                s->found = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

const int kLoginItem = IDC_LOGIN_PASSWORD, kRoomItem = IDC_ROOM_LIST, kPromptItem = 1047,
          kLoggingItem = IDC_LOGGING_BAR;

std::string ItemText(HWND dlg, int id)
{
    char buf[1000] = {};
    ::GetDlgItemText(dlg, id, buf, sizeof buf);
    return buf;
}

void Click(HWND dlg, int id)
{
    ::PostMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(dlg, id));
}

class LoginRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformTest_UseHeadlessDisplay();
        static int n = 0;
        m_home = fs::path(::testing::TempDir()) / ("velappui_" + std::to_string(getpid()) + "_" + std::to_string(n++));
        fs::remove_all(m_home);
        fs::create_directories(m_home / "Lng");
        for (const char* lang : {"English.ini", "SimplifiedChinese.ini"}) {
            fs::path src = fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng" / lang;
            ASSERT_TRUE(fs::exists(src)) << src;
            fs::copy_file(src, m_home / "Lng" / lang);
        }
        ASSERT_TRUE(fs::exists(fs::path(VELMORA_BIN_DIR) / "skins" / "ZelBG" / "Zel_CG.bmp")) << "skins missing";
        fs::create_directory_symlink(fs::path(VELMORA_BIN_DIR) / "skins", m_home / "skins");
        setenv("VELMORA_HOME", m_home.c_str(), 1);
        ::GetCurrentDirectory(sizeof m_oldDir, m_oldDir);
        ::SetCurrentDirectory(VELMORA_TEST_BIN_DIR);
        ResetAppGlobals();
        g_strAppDir = ProgramDrivePath();
        g_strLangFile = (m_home / "Lng" / "English.ini").c_str();
        SetUpToolkit();
        PlatformTest_CaptureOutput(TRUE);
        PlatformTest_TakeConsoleOutput();
        Account bob;
        bob.name = "bob";
        bob.digest = MD5String(kPassword);
        bob.userId = 12;
        m_server.AddAccount(bob);
        Account barred;
        barred.name = "barred";
        barred.digest = MD5String(kPassword);
        barred.userId = 13;
        barred.barredLeftTime = 75;
        m_server.AddAccount(barred);
        ASSERT_NE(0, m_server.Start());
    }
    void TearDown() override
    {
        if (m_road.joinable()) {
            // A road left open by a failed test: cancel whatever dialog is up.
            veltest::WaitUntil(
                [&] {
                    for (int id : {kPromptItem, kLoginItem, kRoomItem})
                        if (HWND h = FindDialogWith(id))
                            ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
                    return m_result != -1;
                },
                kRoadWaitMs);
            m_road.join();
        }
        ResetAppGlobals();
        SetSkinHost(SkinHost{});
        m_server.Stop();
        ::SetCurrentDirectory(m_oldDir);
        unsetenv("VELMORA_HOME");
        PlatformTest_CaptureOutput(FALSE);
        fs::remove_all(m_home);
    }
    void WriteIni(const std::string& extra, const std::string& version = "1.0.0.1")
    {
        std::ofstream(m_home / "Velmora.ini")
            << "[ClientInfo]\nLanguage=English\nclientversion=" << version << "\nport=" << m_server.Port() << "\n"
            << extra;
    }
    std::string Ini(const char* key)
    {
        char buf[300] = {};
        GetPrivateProfileString("LoginInfo", key, "", buf, sizeof buf, (m_home / "Velmora.ini").c_str());
        return buf;
    }
    void StartSession()
    {
        g_pConfSession = new NullConfSession;
        InstallRoadPrompts();
    }
    // The road on its own thread, as the program's user-interface thread.
    void StartRoad(int fromCommandLine = 0)
    {
        m_result = -1;
        m_road = std::thread(
            [this, fromCommandLine] { m_result = CLoginRoad(m_app.m_loginData).Login(g_strAppDir, fromCommandLine); });
    }
    int FinishRoad()
    {
        EXPECT_TRUE(veltest::WaitUntil([&] { return m_result != -1; }, kRoadWaitMs));
        m_road.join();
        return m_result;
    }
    HWND Wait(int itemId)
    {
        HWND h = nullptr;
        EXPECT_TRUE(veltest::WaitUntil([&] { return (h = FindDialogWith(itemId)) != nullptr; }, kRoadWaitMs))
            << "no window with item " << itemId;
        return h;
    }
    // Fills the login dialog as typed and presses Next.
    void TypeLogin(HWND dlg, const char* server, const char* user, const char* pass, bool savePass = true)
    {
        ::SendDlgItemMessage(dlg, IDC_LOGIN_SERVER, CB_SETCURSEL, (WPARAM)-1, 0);
        ::SetDlgItemText(dlg, IDC_LOGIN_SERVER, server);
        ::SetDlgItemText(dlg, IDC_LOGIN_USER, user);
        ::SetDlgItemText(dlg, IDC_LOGIN_PASSWORD, pass);
        ::SendDlgItemMessage(dlg, IDC_LOGIN_SAVEPASS, BM_SETCHECK, savePass ? BST_CHECKED : BST_UNCHECKED, 0);
        Click(dlg, IDC_LOGIN_NEXT);
    }
    // Reads the prompt box that comes up, answers it, returns its text.
    std::string AnswerPrompt()
    {
        HWND box = Wait(kPromptItem);
        if (!box)
            return "";
        std::string text = ItemText(box, kPromptItem);
        ::PostMessage(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(veltest::WaitUntil([&] { return !::IsWindow(box); }, kRoadWaitMs));
        return text;
    }
    static int Rows(HWND room) { return (int)::SendDlgItemMessage(room, IDC_ROOM_LIST, LVM_GETITEMCOUNT, 0, 0); }
    static std::string Text(const char* key) { return std::string(LoadLangText(key)); }

    fs::path m_home;
    char m_oldDir[1024] = {};
    ConfServerDouble m_server;
    COrvApp m_app;
    std::thread m_road;
    std::atomic<int> m_result{-1};
};

TEST_F(LoginRoadTest, ThreeRoomsListedAndNextLogsInToTheChosenRoomAndSavesTheServerFirst)
{
    m_server.AddRoom(1, "Alpha", 10, 1);
    m_server.AddRoom(2, "Beta", 20, 2);
    m_server.AddRoom(3, "Gamma", 30, 3);
    // Older entries of any length move down; "x" is shorter than any address.
    WriteIni("[LoginInfo]\nserverNum=2\nServerIp0=10.9.9.9:Old office\nUserName0=ann\nServerIp1=x\nUserName1=cy\n");
    StartSession();
    StartRoad();
    HWND login = Wait(kLoginItem);
    ASSERT_TRUE(login);
    EXPECT_EQ(0, (int)::SendDlgItemMessage(login, IDC_LOGIN_SERVER, CB_GETCURSEL, 0, 0));
    char shown[100] = {};
    ::GetWindowText(::FindWindowEx(::GetDlgItem(login, IDC_LOGIN_SERVER), NULL, "Edit", NULL), shown, sizeof shown);
    EXPECT_STREQ("Old office", shown);
    EXPECT_EQ("ann", ItemText(login, IDC_LOGIN_USER));
    TypeLogin(login, "127.0.0.1", "bob", kPassword);
    HWND room = Wait(kRoomItem);
    ASSERT_TRUE(room);
    EXPECT_EQ(3, Rows(room));
    HWND list = ::GetDlgItem(room, IDC_ROOM_LIST);
    const int widths[] = {312, 100, 100};
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(widths[c], (int)::SendMessage(list, LVM_GETCOLUMNWIDTH, c, 0));
    EXPECT_EQ(0, (int)::SendMessage(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED));
    LVITEM sel{};
    sel.stateMask = LVIS_SELECTED;
    sel.state = LVIS_SELECTED;
    ::SendMessage(list, LVM_SETITEMSTATE, 2, (LPARAM)&sel);
    Click(room, IDC_ROOM_NEXT);
    ASSERT_EQ(TRUE, FinishRoad());
    ASSERT_TRUE(g_pConfSession->m_pConfInfo);
    EXPECT_EQ(3u, g_pConfSession->m_pConfInfo->dwConfeID);
    EXPECT_EQ("3", Ini("serverNum"));
    EXPECT_EQ("127.0.0.1", Ini("ServerIp0"));
    EXPECT_EQ("bob", Ini("UserName0"));
    EXPECT_EQ(24u, Ini("UserPass0").size());
    EXPECT_EQ("10.9.9.9:Old office", Ini("ServerIp1"));
    EXPECT_EQ("x", Ini("ServerIp2"));
    EXPECT_EQ("cy", Ini("UserName2"));
    EXPECT_EQ("1", Ini("SavePass"));
    struct stat st {};
    ASSERT_EQ(0, stat((m_home / "Velmora.ini").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    // No secret in the program's output.
    std::string out = PlatformTest_TakeConsoleOutput();
    EXPECT_NE(std::string::npos, out.find("OrvApp::Login 5"));
    EXPECT_EQ(std::string::npos, out.find(kPassword));
    EXPECT_EQ(std::string::npos, out.find(MD5String(kPassword)));
    EXPECT_EQ(std::string::npos, out.find(Ini("UserPass0")));
}

TEST_F(LoginRoadTest, ThreeArgumentsFillTheHiddenLoginDialogWhichConnectsByItselfAndIsSavedLikeTyped)
{
    m_server.AddRoom(1, "Alpha", 10, 1);
    m_server.AddRoom(2, "Beta", 20, 2);
    WriteIni("");
    strcpy(m_app.m_loginData.szServer, "127.0.0.1");
    strcpy(m_app.m_loginData.szUserName, "bob");
    strcpy(m_app.m_loginData.szPassword, kPassword);
    StartSession();
    StartRoad(1);
    HWND room = Wait(kRoomItem);
    ASSERT_TRUE(room);
    EXPECT_EQ(2, Rows(room));
    Click(room, IDC_ROOM_NEXT);
    EXPECT_EQ(TRUE, FinishRoad());
    EXPECT_EQ(1u, g_pConfSession->m_pConfInfo->dwConfeID);
    EXPECT_EQ("127.0.0.1", Ini("ServerIp0"));
    EXPECT_EQ("bob", Ini("UserName0"));
    EXPECT_EQ("1", Ini("serverNum"));
}

TEST_F(LoginRoadTest, AutomaticLoginWithOneRoomShowsNoDialogAndKeepsTheSavedList)
{
    m_server.AddRoom(7, "Only", 10, 1);
    char key[PASS_KEY_LEN];
    LoadPassKey("", key);
    WriteIni(
        "[LoginInfo]\nVerOlympic=1\nAutoLogin=1\nserverNum=1\nServerIp0=127.0.0.1:Here\nUserName0=bob\nUserPass0=" +
        std::string(EncodeSavedPassword(kPassword, key)) + "\n");
    std::string before = ReadFile(m_home / "Velmora.ini");
    g_bAutoLogin = g_bVerOlympic = 1;
    StartSession();
    StartRoad();
    bool sawDialog = false;
    veltest::WaitUntil(
        [&] {
            sawDialog |= FindDialogWith(kLoginItem) || FindDialogWith(kRoomItem) || FindDialogWith(kPromptItem);
            return m_result != -1 || sawDialog;
        },
        kRoadWaitMs);
    EXPECT_FALSE(sawDialog);
    EXPECT_EQ(TRUE, FinishRoad());
    EXPECT_EQ(7u, g_pConfSession->m_pConfInfo->dwConfeID);
    EXPECT_EQ(before, ReadFile(m_home / "Velmora.ini"));
}

std::string ServerField(HWND login)
{
    char shown[300] = {};
    ::GetWindowText(::FindWindowEx(::GetDlgItem(login, IDC_LOGIN_SERVER), NULL, "Edit", NULL), shown, sizeof shown);
    return shown;
}

TEST_F(LoginRoadTest, AServerTypedOverTheSavedEntryIsTheOneConnectedAndAWrongPasswordSaysSo)
{
    m_server.AddRoom(1, "Alpha", 10, 1);
    m_server.AddRoom(2, "Beta", 20, 2);
    // Nothing listens at the saved entry's address: only the typed server answers.
    WriteIni("[LoginInfo]\nserverNum=1\nServerIp0=127.0.0.9:Demo conference\nUserName0=bob\n");
    StartSession();
    StartRoad();
    HWND login = Wait(kLoginItem);
    ASSERT_TRUE(login);
    EXPECT_EQ("Demo conference", ServerField(login));
    EXPECT_EQ(0, (int)::SendDlgItemMessage(login, IDC_LOGIN_SERVER, CB_GETCURSEL, 0, 0));
    // Typed over the chosen entry, as a user does: no entry is chosen any more.
    ::SetDlgItemText(login, IDC_LOGIN_SERVER, "127.0.0.1");
    EXPECT_EQ(CB_ERR, (int)::SendDlgItemMessage(login, IDC_LOGIN_SERVER, CB_GETCURSEL, 0, 0));
    ::SetDlgItemText(login, IDC_LOGIN_PASSWORD, "wrong");
    Click(login, IDC_LOGIN_NEXT);
    // The typed server was reached and refused the name and password.
    EXPECT_EQ(Text("CTRLS_MES11"), AnswerPrompt());
    EXPECT_EQ(1, m_server.RequestCount(257));
    login = Wait(kLoginItem);
    ASSERT_TRUE(login);
    EXPECT_EQ("127.0.0.1", ServerField(login));
    ::SetDlgItemText(login, IDC_LOGIN_PASSWORD, kPassword);
    Click(login, IDC_LOGIN_NEXT);
    HWND room = Wait(kRoomItem);
    ASSERT_TRUE(room);
    Click(room, IDC_ROOM_NEXT);
    EXPECT_EQ(TRUE, FinishRoad());
    EXPECT_EQ("127.0.0.1", Ini("ServerIp0"));
    EXPECT_EQ("127.0.0.9:Demo conference", Ini("ServerIp1"));
    delete g_pConfSession;
    g_pConfSession = nullptr;

    // A saved entry that failed shows its label again, still chosen, never
    // its stored form.
    WriteIni("[LoginInfo]\nserverNum=1\nServerIp0=127.0.0.1:Demo conference\nUserName0=bob\n");
    StartSession();
    StartRoad();
    login = Wait(kLoginItem);
    ASSERT_TRUE(login);
    ::SetDlgItemText(login, IDC_LOGIN_PASSWORD, "wrong");
    Click(login, IDC_LOGIN_NEXT);
    EXPECT_EQ(Text("CTRLS_MES11"), AnswerPrompt());
    login = Wait(kLoginItem);
    ASSERT_TRUE(login);
    EXPECT_EQ("Demo conference", ServerField(login));
    EXPECT_EQ(0, (int)::SendDlgItemMessage(login, IDC_LOGIN_SERVER, CB_GETCURSEL, 0, 0));
    Click(login, IDCANCEL);
    EXPECT_EQ(FALSE, FinishRoad());
}

// Keys typed over the chosen saved entry, as a user types them: the text
// typed is the server used, never the entry's saved address. A text that
// names no server (a bad host character, a port out of range) is told in a
// box, never tried and never saved; a typed "host:port" is used and saved
// whole, and comes back whole in the list.
TEST_F(LoginRoadTest, KeysTypedOverASavedEntryAreTheServerUsedAndABadServerIsToldAndNotSaved)
{
    m_server.AddRoom(1, "Alpha", 10, 1);
    m_server.AddRoom(2, "Beta", 20, 2);
    // Nothing listens at the saved entry's address.
    WriteIni("[LoginInfo]\nserverNum=1\nServerIp0=127.0.0.9:Demo conference\nUserName0=bob\n");
    StartSession();
    StartRoad();
    HWND login = Wait(kLoginItem);
    ASSERT_TRUE(login);
    HWND combo = ::GetDlgItem(login, IDC_LOGIN_SERVER);
    HWND edit = ::GetWindow(combo, GW_CHILD);
    ASSERT_TRUE(edit);
    EXPECT_EQ(0, (int)::SendMessage(combo, CB_GETCURSEL, 0, 0));
    auto typeServer = [&](const std::string& text) {
        ::SendMessage(edit, EM_SETSEL, 0, -1);
        ASSERT_TRUE(veltest::WaitUntil([&] { return ::GetFocus() == edit; }, kRoadWaitMs));
        PlatformTest_TypeText(text.c_str());
        ASSERT_TRUE(veltest::WaitUntil([&] { return ServerField(login) == text; }, kRoadWaitMs)) << ServerField(login);
    };
    ::SetDlgItemText(login, IDC_LOGIN_PASSWORD, kPassword);
    struct Bad {
        const char* text;
    } bads[] = {{"no such host!!:99999"}, {"127.0.0.1:99999"}, {"127.0.0.1:0"}, {"bad host"}, {"a..b"}, {"host:"}};
    for (const Bad& b : bads) {
        SCOPED_TRACE(b.text);
        typeServer(b.text);
        Click(login, IDC_LOGIN_NEXT);
        std::string told = AnswerPrompt();
        EXPECT_NE(std::string::npos, told.find(std::string("\"") + b.text + "\"")) << told;
        EXPECT_NE(std::string::npos, told.find("port")) << told;
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(login, IDC_LOGIN_NEXT)));
    }
    EXPECT_EQ(0, m_server.RequestCount(257));
    EXPECT_EQ("127.0.0.9:Demo conference", Ini("ServerIp0"));
    const std::string typed = "127.0.0.1:" + std::to_string(m_server.Port());
    typeServer(typed);
    Click(login, IDC_LOGIN_NEXT);
    HWND room = Wait(kRoomItem);
    ASSERT_TRUE(room);
    Click(room, IDC_ROOM_NEXT);
    EXPECT_EQ(TRUE, FinishRoad());
    EXPECT_EQ(typed, Ini("ServerIp0"));
    EXPECT_EQ("127.0.0.9:Demo conference", Ini("ServerIp1"));
    delete g_pConfSession;
    g_pConfSession = nullptr;

    // Listed again, the typed server shows whole as the chosen entry (not as
    // an address "127.0.0.1" with the label of a port).
    StartSession();
    StartRoad();
    login = Wait(kLoginItem);
    ASSERT_TRUE(login);
    EXPECT_EQ(typed, ServerField(login));
    EXPECT_EQ(0, (int)::SendDlgItemMessage(login, IDC_LOGIN_SERVER, CB_GETCURSEL, 0, 0));
    Click(login, IDCANCEL);
    EXPECT_EQ(FALSE, FinishRoad());
}

// Next with no user name says what is missing.
TEST_F(LoginRoadTest, AnEmptyUserNameIsTold)
{
    WriteIni("");
    StartSession();
    StartRoad();
    HWND login = Wait(kLoginItem);
    ASSERT_TRUE(login);
    TypeLogin(login, "127.0.0.1", "", kPassword);
    EXPECT_EQ(Text("CTRLS_NOUSERNAME"), AnswerPrompt());
    EXPECT_EQ("Enter your user name.", Text("CTRLS_NOUSERNAME"));
    EXPECT_EQ(0, m_server.RequestCount(257));
    Click(login, IDCANCEL);
    EXPECT_EQ(FALSE, FinishRoad());
}

// The skinned login dialog takes its picture's size after the template's
// size placed it: it is centred on the screen at that size.
TEST_F(LoginRoadTest, TheLoginDialogFirstShowsCentred)
{
    for (RECT screen : {RECT{0, 0, 1920, 1080}, RECT{0, 0, 1280, 800}, RECT{0, 0, 1024, 768}}) {
        SCOPED_TRACE(screen.right);
        PlatformTest_SetMonitors(&screen, 1);
        WriteIni("");
        StartSession();
        StartRoad();
        HWND login = Wait(kLoginItem);
        ASSERT_TRUE(login);
        RECT rc, work;
        ::GetWindowRect(login, &rc);
        ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
        EXPECT_NEAR((rc.left + rc.right) / 2, (work.left + work.right) / 2, 1);
        EXPECT_NEAR((rc.top + rc.bottom) / 2, (work.top + work.bottom) / 2, 1);
        Click(login, IDCANCEL);
        EXPECT_EQ(FALSE, FinishRoad());
        delete g_pConfSession;
        g_pConfSession = nullptr;
    }
    PlatformTest_SetMonitors(nullptr, 0);
}

TEST_F(LoginRoadTest, OverLongServerTextIsToldAndNoConnectStarts)
{
    WriteIni("");
    StartSession();
    StartRoad();
    HWND login = Wait(kLoginItem);
    ASSERT_TRUE(login);
    TypeLogin(login, std::string(257, '1').c_str(), "bob", kPassword);
    HWND box = Wait(0xFFFF);  // the message box's text
    ASSERT_TRUE(box);
    EXPECT_EQ("Enter no more than 256 characters.", ItemText(box, 0xFFFF));
    ::PostMessage(box, WM_COMMAND, IDCANCEL, 0);  // an MB_OK box's one button
    EXPECT_TRUE(veltest::WaitUntil([&] { return !::IsWindow(box); }, kRoadWaitMs));
    EXPECT_TRUE(veltest::WaitUntil([&] { return ::IsWindowEnabled(::GetDlgItem(login, IDC_LOGIN_NEXT)) != FALSE; },
                                   kRoadWaitMs));
    Click(login, IDCANCEL);
    EXPECT_EQ(FALSE, FinishRoad());
    EXPECT_EQ(0, m_server.RequestCount(257));
    EXPECT_EQ(nullptr, FindDialogWith(kPromptItem));
}

TEST_F(LoginRoadTest, CancelWhileConnectingEndsTheAttemptAtOnceWithNoBox)
{
    // The server takes the connection and never answers; on the manual clock
    // the reply's wait would never end by itself, so the road can only end
    // because Cancel ended the attempt.
    PlatformTest_UseManualClock();
    veltest::ScopeExit realClock([] { PlatformTest_UseRealClock(); });
    m_server.SetHoldAccepts(true);
    WriteIni("");
    StartSession();
    StartRoad();
    HWND login = Wait(kLoginItem);
    ASSERT_TRUE(login);
    TypeLogin(login, "127.0.0.1", "bob", kPassword);
    // Connecting: the inputs are off while the worker waits.
    EXPECT_TRUE(veltest::WaitUntil([&] { return !::IsWindowEnabled(::GetDlgItem(login, IDC_LOGIN_NEXT)); },
                                   kRoadWaitMs));
    Click(login, IDCANCEL);
    EXPECT_EQ(FALSE, FinishRoad());
    EXPECT_EQ(nullptr, FindDialogWith(kPromptItem));
    EXPECT_EQ(nullptr, FindDialogWith(kLoginItem));
    m_server.SetHoldAccepts(false);
}

TEST_F(LoginRoadTest, CancelAsAVersionMismatchArrivesEndsTheRoadEitherWayWithNoLogin) {
  // The held connect is let go as Cancel is pressed: the connect thread
  // may take the mismatch (and end the dialog for the update) while the
  // dialog's thread handles Cancel. Whichever comes first, the road ends
  // once, logs in nowhere and leaves no box (the offer says no update).
  ST_UPDATE_SERVER none{};
  strcpy(none.szIP, "127.0.0.1");
  m_server.SetServerVersion("2.0.0.0");
  m_server.AddUpdateOffer(none);
  WriteIni("");
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // A session whose connect was interrupted takes no further connect.
    delete g_pConfSession;
    StartSession();
    m_server.SetHoldAccepts(true);
    StartRoad();
    HWND login = Wait(kLoginItem);
    ASSERT_TRUE(login);
    TypeLogin(login, "127.0.0.1", "bob", kPassword);
    ASSERT_TRUE(
        veltest::WaitUntil([&] { return !::IsWindowEnabled(::GetDlgItem(login, IDC_LOGIN_NEXT)); }, kRoadWaitMs));
    m_server.SetHoldAccepts(false);
    Click(login, IDCANCEL);
    EXPECT_EQ(FALSE, FinishRoad());
    EXPECT_EQ(nullptr, FindDialogWith(kPromptItem));
    EXPECT_EQ(nullptr, FindDialogWith(kLoginItem));
  }
  EXPECT_EQ(0, m_server.RequestCount(kLoginReq));
}

namespace {
// The login dialog's controls enabled or disabled by a thread other than
// the dialog's own (the message reaches the owner as a send from elsewhere).
std::atomic<int> g_enabledFromElsewhere{0};
std::atomic<HWND> g_enableOf{nullptr};
LRESULT CALLBACK EnableSeen(int code, WPARAM wParam, LPARAM lParam) {
  const CWPSTRUCT* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && m->message == WM_ENABLE && ::GetParent(m->hwnd) == g_enableOf && ::InSendMessage())
    ++g_enabledFromElsewhere;
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
}  // namespace

TEST_F(LoginRoadTest, AFailedConnectGivesTheInputsBackOnTheDialogsOwnThread) {
  // Nothing listens there: the connect fails and says why. The connect
  // thread never touches the dialog's controls, which Cancel may be
  // destroying on the dialog's thread meanwhile.
  WriteIni("");
  StartSession();
  StartRoad();
  HWND login = Wait(kLoginItem);
  ASSERT_TRUE(login);
  g_enabledFromElsewhere = 0;
  g_enableOf = login;
  HHOOK hook = ::SetWindowsHookEx(WH_CALLWNDPROC, EnableSeen, nullptr, ::GetWindowThreadProcessId(login, nullptr));
  ASSERT_TRUE(hook);
  veltest::ScopeExit unhook([&] { ::UnhookWindowsHookEx(hook); });
  TypeLogin(login, "127.0.0.9", "bob", kPassword);
  EXPECT_NE("", AnswerPrompt());
  EXPECT_TRUE(
      veltest::WaitUntil([&] { return ::IsWindowEnabled(::GetDlgItem(login, IDC_LOGIN_NEXT)) != FALSE; }, kRoadWaitMs));
  EXPECT_EQ(0, g_enabledFromElsewhere.load());
  Click(login, IDCANCEL);
  EXPECT_EQ(FALSE, FinishRoad());
}

namespace {
// The timer messages of the login dialog itself (not of its controls: an
// edit's caret blinks on a timer of its own), in order.
std::mutex g_timersLock;
std::vector<UINT_PTR> g_timers;
HWND g_timersOf = nullptr;
LRESULT CALLBACK TimerSeen(int code, WPARAM wParam, LPARAM lParam)
{
    const MSG* m = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && m->message == WM_TIMER && m->hwnd == g_timersOf) {
        std::lock_guard<std::mutex> hold(g_timersLock);
        g_timers.push_back(m->wParam);
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
}  // namespace

TEST_F(LoginRoadTest, ALoginDialogWaitingForTypingTakesNoTimerMessage)
{
    // On the manual clock a timer of the test's own, due a second later than
    // anything the dialog set when it opened, is the first timer message the
    // dialog's thread takes unless the dialog keeps one of its own.
    PlatformTest_UseManualClock();
    veltest::ScopeExit realClock([] { PlatformTest_UseRealClock(); });
    WriteIni("");
    StartSession();
    StartRoad();
    HWND login = Wait(kLoginItem);
    ASSERT_TRUE(login);
    g_timers.clear();
    g_timersOf = login;
    HHOOK hook = ::SetWindowsHookEx(WH_GETMESSAGE, TimerSeen, nullptr, ::GetWindowThreadProcessId(login, nullptr));
    ASSERT_TRUE(hook);
    veltest::ScopeExit unhook([&] { ::UnhookWindowsHookEx(hook); });
    const UINT_PTR probe = 0x7A11;
    ASSERT_TRUE(::SetTimer(login, probe, 1000, nullptr));
    PlatformTest_AdvanceClock(1000);
    auto probeSeen = [&] {
        std::lock_guard<std::mutex> hold(g_timersLock);
        return std::find(g_timers.begin(), g_timers.end(), probe) != g_timers.end();
    };
    ASSERT_TRUE(veltest::WaitUntil(probeSeen, kRoadWaitMs));
    ::KillTimer(login, probe);
    {
        std::lock_guard<std::mutex> hold(g_timersLock);
        EXPECT_EQ(probe, g_timers.front()) << g_timers.size() << " timer messages";
    }
    Click(login, IDCANCEL);
    EXPECT_EQ(FALSE, FinishRoad());
}

TEST_F(LoginRoadTest, AutomaticLoginRoadsByTheirSwitchesRoomsAndServer)
{
    m_server.AddRoom(1, "Alpha", 10, 1);
    m_server.AddRoom(2, "Beta", 20, 2);
    m_server.AddRoom(3, "Gamma", 30, 3);
    char key[PASS_KEY_LEN];
    LoadPassKey("", key);
    struct Case {
        const char* name;
        int verOlympic;
        const char* address;
        const char* firstWindowItem;  // what the road shows first
    };
    const Case cases[] = {
        // Three rooms: the list, then entry 0's name and password log in.
        {"three rooms", 1, "127.0.0.1", "room"},
        // The automatic login needs both switches: the dialog instead.
        {"AutoLogin alone", 0, "127.0.0.1", "login"},
        // Nothing listens: the connect failure, then the dialog.
        {"unreachable server", 1, "127.0.0.9", "prompt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteIni(std::string("[LoginInfo]\nVerOlympic=") + std::to_string(c.verOlympic) +
                 "\nAutoLogin=1\nserverNum=1\nServerIp0=" + c.address + ":Here\nUserName0=bob\nUserPass0=" +
                 std::string(EncodeSavedPassword(kPassword, key)) + "\n");
        g_bAutoLogin = 1;
        g_bVerOlympic = c.verOlympic;
        int logins = m_server.RequestCount(kLoginReq);
        StartSession();
        StartRoad();
        if (std::string(c.firstWindowItem) == "room") {
            HWND room = Wait(kRoomItem);
            ASSERT_TRUE(room);
            EXPECT_EQ(nullptr, FindDialogWith(kLoginItem));
            EXPECT_EQ(3, Rows(room));
            LVITEM sel{};
            sel.stateMask = LVIS_SELECTED;
            sel.state = LVIS_SELECTED;
            ::SendDlgItemMessage(room, IDC_ROOM_LIST, LVM_SETITEMSTATE, 1, (LPARAM)&sel);
            Click(room, IDC_ROOM_NEXT);
            ASSERT_EQ(TRUE, FinishRoad());
            EXPECT_EQ(2u, g_pConfSession->m_pConfInfo->dwConfeID);
            EXPECT_EQ(1, m_server.RequestCount(kLoginReq) - logins);
        } else {
          if (std::string(c.firstWindowItem) == "prompt") {
            EXPECT_EQ(Text("CTRLS_MES56"), AnswerPrompt());
          }
            HWND login = Wait(kLoginItem);
            ASSERT_TRUE(login);
            EXPECT_EQ("Here", ServerField(login));
            Click(login, IDCANCEL);
            EXPECT_EQ(FALSE, FinishRoad());
            EXPECT_EQ(0, m_server.RequestCount(kLoginReq) - logins);
        }
        delete g_pConfSession;
        g_pConfSession = nullptr;
    }
}

TEST_F(LoginRoadTest, RefusedLoginShowsTheResultTextThenTheLoginDialogAgain)
{
    struct Case {
        const char* user;
        WORD forced;
        std::string want;
    };
    const Case cases[] = {
        {"barred", 0, ""},  // filled below: 75 s left
        {"bob", 4106, ""},
    };
    m_server.AddRoom(5, "Five", 10, 0);
    for (const Case& c0 : cases) {
        Case c = c0;
        SCOPED_TRACE(c.user);
        c.want = c.forced ? Text("CTRLS_MES41") : std::string(CLoginRoad::LoginErrorText(4096, 75));
        m_server.SetLoginResult(c.forced);
        WriteIni("");
        StartSession();
        StartRoad();
        TypeLogin(Wait(kLoginItem), "127.0.0.1", c.user, kPassword);
        EXPECT_EQ(c.want, AnswerPrompt());
        HWND again = Wait(kLoginItem);
        Click(again, IDCANCEL);
        EXPECT_EQ(FALSE, FinishRoad());
        delete g_pConfSession;
        g_pConfSession = nullptr;
    }
    // The 4096 text carries the minutes and seconds.
    CString barred = CLoginRoad::LoginErrorText(4096, 75);
    EXPECT_NE(-1, barred.Find("1 minutes 15 seconds")) << (LPCSTR)barred;
    EXPECT_EQ("CTRLS_MES41", std::string(CLoginRoad::LoginErrorKey(4106)));
    EXPECT_EQ("CTRLS_MES40", std::string(CLoginRoad::LoginErrorKey(0x8011)));
    EXPECT_EQ("CTRLS_MES44", std::string(CLoginRoad::LoginErrorKey(-1)));
}

TEST_F(LoginRoadTest, FailureInTheRoomListReturnsToItWithTheSameRowsAndItsCloseButtonEndsTheRoad)
{
    m_server.AddRoom(1, "Alpha", 10, 1);
    m_server.AddRoom(2, "Beta", 20, 2);
    m_server.AddRoom(3, "Gamma", 30, 3);
    WriteIni("");
    StartSession();
    StartRoad();
    TypeLogin(Wait(kLoginItem), "127.0.0.1", "bob", kPassword);
    HWND room = Wait(kRoomItem);
    m_server.SetLoginResult(4106);
    Click(room, IDC_ROOM_NEXT);
    EXPECT_EQ(Text("CTRLS_MES41"), AnswerPrompt());
    HWND again = Wait(kRoomItem);
    ASSERT_TRUE(again);
    EXPECT_EQ(3, Rows(again));
    Click(again, IDC_ROOM_CLOSE);
    EXPECT_EQ(FALSE, FinishRoad());
    EXPECT_EQ("", Ini("serverNum"));
}

TEST_F(LoginRoadTest, EmptyRoomListAsksForARoomAndBackReturnsToTheLoginDialog)
{
    WriteIni("");
    StartSession();
    StartRoad();
    TypeLogin(Wait(kLoginItem), "127.0.0.1", "bob", kPassword);
    HWND room = Wait(kRoomItem);
    ASSERT_TRUE(room);
    EXPECT_EQ(0, Rows(room));
    Click(room, IDC_ROOM_NEXT);
    EXPECT_EQ(Text("CTRLS_MES1"), AnswerPrompt());
    EXPECT_TRUE(::IsWindowVisible(room));
    Click(room, IDC_ROOM_BACK);
    HWND login = Wait(kLoginItem);
    ASSERT_TRUE(login);
    Click(login, IDC_LOGIN_CLOSE);
    EXPECT_EQ(FALSE, FinishRoad());
}

TEST_F(LoginRoadTest, SelectingASavedEntryRestoresItsPasswordWholeAlsoWithTheKeyCharacter)
{
    char key[PASS_KEY_LEN];
    LoadPassKey("", key);
    std::string pw = "ab";
    pw += key[2];  // scrambles to a zero byte
    pw += "cdefghijklm";
    std::string saved = std::string(EncodeSavedPassword(pw.c_str(), key));
    WriteIni("[LoginInfo]\nserverNum=1\nServerIp0=127.0.0.1:Here\nUserName0=bob\nUserPass0=" + saved + "\n");
    StartSession();
    StartRoad();
    HWND login = Wait(kLoginItem);
    ASSERT_TRUE(login);
    EXPECT_EQ("bob", ItemText(login, IDC_LOGIN_USER));
    char shown[64] = {};
    ::SendDlgItemMessage(login, IDC_LOGIN_PASSWORD, WM_GETTEXT, sizeof shown, (LPARAM)shown);
    EXPECT_EQ(pw, shown);
    Click(login, IDCANCEL);
    EXPECT_EQ(FALSE, FinishRoad());
}

TEST(SavedLoginsTest, RememberedPasswordForm)
{
    char key[PASS_KEY_LEN];
    LoadPassKey("", key);
    // The stored form is the scrambled bytes and the zero byte in Base64.
    auto stored = [&](const std::string& pw) {
        std::vector<BYTE> b(pw.begin(), pw.end());
        for (size_t i = 0; i < b.size() && pw.size() <= 32; ++i)
            b[i] ^= BYTE(key[i]);
        b.push_back(0);
        char out[200] = {};
        CBase64 b64;
        b64.Encode(b.data(), WORD(b.size()), out, TRUE);
        return std::string(out);
    };
    std::string withKeyChar = std::string("xy") + key[2] + "z";
    for (const std::string& pw :
         {std::string("Secret-pass-15x"), withKeyChar, std::string("a"), std::string(key, 31), std::string(40, 'q')}) {
        SCOPED_TRACE(pw);
        std::string enc = std::string(EncodeSavedPassword(pw.c_str(), key));
        EXPECT_EQ(stored(pw), enc);
        EXPECT_EQ(pw, std::string(DecodeSavedPassword(enc.c_str(), key)));
    }
    EXPECT_EQ(24u, std::string(EncodeSavedPassword("Secret-pass-15x", key)).size());
    EXPECT_EQ("==", std::string(EncodeSavedPassword("Secret-pass-15x", key)).substr(22));
    EXPECT_EQ("", std::string(DecodeSavedPassword("", key)));
}

TEST(SavedLoginsTest, StoringShiftsEveryEntryAndDropsOnlyTheDuplicateAndThoseBeyondTwenty)
{
    fs::path ini = fs::path(::testing::TempDir()) / ("velappui_saved_" + std::to_string(getpid()) + ".ini");
    auto list = [](int n) {
        std::vector<std::string> v;
        for (int i = 0; i < n; ++i)
            v.push_back(i % 3 == 0 ? "s" + std::to_string(i) : "10.0.0." + std::to_string(i));
        return v;
    };
    struct Case {
        std::vector<std::string> before;
        std::string add;
        std::vector<std::string> after;
    };
    std::vector<std::string> twenty = list(20), twentyAfter = {"new"};
    twentyAfter.insert(twentyAfter.end(), twenty.begin(), twenty.end() - 1);
    const Case cases[] = {
        {{"ab", "10.0.0.1:L"}, "new", {"new", "ab", "10.0.0.1:L"}},
        {{"a", "b", "c", "d"}, "d", {"d", "a", "b", "c"}},
        {{"a", "b"}, "a", {"a", "b"}},
        {{}, "first", {"first"}},
        {twenty, "new", twentyAfter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.add);
        fs::remove(ini);
        {
            std::ofstream f(ini);
            f << "[LoginInfo]\nserverNum=" << c.before.size() << "\n";
            for (size_t i = 0; i < c.before.size(); ++i)
                f << "ServerIp" << i << "=" << c.before[i] << "\nUserName" << i << "=u" << c.before[i] << "\n";
        }
        SavedLogin e{c.add.c_str(), "me", "PW=="};
        StoreSavedLogin(ini.c_str(), e, TRUE, FALSE);
        SavedLogin got[SAVED_LOGIN_MAX];
        int n = ReadSavedLogins(ini.c_str(), got);
        ASSERT_EQ((int)c.after.size(), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(c.after[i], std::string(got[i].server)) << i;
            EXPECT_EQ(i == 0 ? std::string("me") : "u" + c.after[i], std::string(got[i].user)) << i;
        }
        EXPECT_EQ("PW==", std::string(got[0].pass));
        struct stat st {};
        ASSERT_EQ(0, stat(ini.c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 0777);
    }
    fs::remove(ini);
}

std::vector<std::string> g_browserArgs;

TEST(BrowserTest, OnlyAddressesWithAnInnerDotReachTheBrowserAsOneArgument)
{
    SetBrowserLauncher([](const char* const* argv) {
        g_browserArgs.clear();
        for (; *argv; ++argv)
            g_browserArgs.push_back(*argv);
        return true;
    });
    veltest::ScopeExit restore([] { SetBrowserLauncher(nullptr); });
    struct Case {
        const char* url;
        BOOL dot;
        const char* opened;
    };
    const Case cases[] = {
        {"www.example.org", TRUE, "http://www.example.org"},
        {"https://a.b/c d", TRUE, nullptr},  // a space: refused by the launcher
        {".example", FALSE, nullptr},
        {"example.", FALSE, nullptr},
        {"example", FALSE, nullptr},
        {"https://help.example.org/x?a=1", TRUE, "https://help.example.org/x?a=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        g_browserArgs.clear();
        EXPECT_EQ(c.dot, HasInnerDot(c.url));
        OpenBrowser(c.url);
        if (c.opened) {
            ASSERT_EQ(2u, g_browserArgs.size());
            EXPECT_EQ(c.opened, g_browserArgs[1]);
        } else {
            EXPECT_TRUE(g_browserArgs.empty());
        }
    }
}

TEST_F(LoginRoadTest, ASecondAboutCommandReplacesTheBoxAndAClickHidesIt)
{
    WriteIni("");
    g_strMainIni = (m_home / "Velmora.ini").c_str();
    SetUpProgram(m_app);
    m_app.OnAppAbout();
    auto* first = static_cast<CWnd*>(m_app.m_pAboutBox);
    ASSERT_TRUE(first && ::IsWindowVisible(first->m_hWnd));
    HWND firstWnd = first->m_hWnd;
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(firstWnd, IDC_ABOUT_TITLE)));
    m_app.OnAppAbout();
    auto* second = static_cast<CWnd*>(m_app.m_pAboutBox);
    EXPECT_FALSE(::IsWindow(firstWnd));
    ASSERT_TRUE(second && ::IsWindowVisible(second->m_hWnd));
    PlatformTest_RunUntilIdle();
    ::SendMessage(second->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_FALSE(::IsWindowVisible(second->m_hWnd));
    m_app.CloseAboutBox();
    EXPECT_EQ(nullptr, m_app.m_pAboutBox);
}

// ---- the logging-in dialog -------------------------------------------------

class LoggingTest : public LoginRoadTest {
protected:
    void StartLogging(const char* user, const char* pass, DWORD conf)
    {
        LoginData d{};
        strcpy(d.szServer, "127.0.0.1");
        strcpy(d.szUserName, user);
        strcpy(d.szPassword, pass);
        d.dwConfID = conf;
        m_result = -1;
        m_road = std::thread([this, d] {
            CDlgLogging dlg;
            dlg.SetAppDir(g_strAppDir);
            dlg.SetLoginData(&d);
            m_result = (int)dlg.DoModal();
        });
    }
};

TEST_F(LoggingTest, KeysDoNotCloseItAndItLogsInToTheNamedConference)
{
    WriteIni("");
    StartSession();
    m_server.SetHoldAccepts(true);
    StartLogging("bob", kPassword, 42);
    HWND dlg = Wait(kLoggingItem);
    ASSERT_TRUE(dlg);
    CRect rc;
    ::GetWindowRect(dlg, rc);
    EXPECT_EQ(CSize(260, 100), rc.Size());
    HWND focus = ::GetDlgItem(dlg, IDC_LOGGING_TEXT);
    ::PostMessage(focus, WM_KEYDOWN, VK_ESCAPE, 0);
    ::PostMessage(dlg, WM_KEYDOWN, VK_ESCAPE, 0);
    ::PostMessage(dlg, WM_SYSKEYDOWN, VK_F4, 1 << 29);
    // Once the posted keys are handled (a sent message is answered after them).
    ::SendMessage(dlg, WM_NULL, 0, 0);
    EXPECT_TRUE(::IsWindowVisible(dlg));
    EXPECT_EQ(-1, m_result.load());
    m_server.SetHoldAccepts(false);
    EXPECT_EQ(IDOK, FinishRoad());
    EXPECT_EQ(42u, g_pConfSession->m_pConfInfo->dwConfeID);
}

TEST_F(LoggingTest, AFailedLoginShowsItsTextAndEndsWithCancelAfterOneRequest)
{
    WriteIni("");
    StartSession();
    StartLogging("bob", "wrong", 42);
    EXPECT_EQ(Text("CTRLS_MES23"), AnswerPrompt());  // the name or password is wrong
    EXPECT_EQ(IDCANCEL, FinishRoad());
    EXPECT_EQ(1, m_server.RequestCount(kLoginReq));
}

TEST_F(LoggingTest, AVersionMismatchStartsTheUpdaterOrSaysWhyAndNeverLogsIn)
{
    ST_UPDATE_SERVER offer{};
    offer.bUpdate = 1;
    strcpy(offer.szIP, "127.0.0.1");
    offer.wPort = 8021;
    offer.dwConfID = 7;
    offer.dwFilePwd = 5;
    struct Case {
        const char* name;
        bool offered;
        const char* prompt;  // empty: no box
    };
    const Case cases[] = {
        {"offered", true, ""},
        {"no records", false, "CTRLS_MES43"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfServerDouble server;
        Account bob;
        bob.name = "bob";
        bob.digest = MD5String(kPassword);
        server.AddAccount(bob);
        server.SetServerVersion("2.0.0.0");
        if (c.offered)
            server.AddUpdateOffer(offer);
        ASSERT_NE(0, server.Start());
        fs::remove_all(m_home / "temp");
        fs::create_directories(m_home / "temp");
        fs::copy_file(fs::path(VELMORA_TEST_BIN_DIR) / "velapp_stub_updater", m_home / "update",
                      fs::copy_options::overwrite_existing);
        std::ofstream(m_home / "Velmora.ini")
            << "[ClientInfo]\nLanguage=English\nclientversion=1.0.0.1\nport=" << server.Port() << "\n";
        StartSession();
        StartLogging("bob", kPassword, 42);
        if (*c.prompt) {
          EXPECT_EQ(Text(c.prompt), AnswerPrompt());
        }
        EXPECT_EQ(IDCANCEL, FinishRoad());
        fs::path args = m_home / "temp" / "updater_args.txt";
        if (c.offered) {
            ASSERT_TRUE(veltest::WaitUntil([&] { return fs::exists(args); }, kRoadWaitMs)) << args;
            std::ifstream f(args);
            std::vector<std::string> a;
            for (std::string line; std::getline(f, line);)
                a.push_back(line);
            ASSERT_EQ(8u, a.size());
            EXPECT_EQ((std::vector<std::string>{"127.0.0.1", "8021", "7", "-"}),
                      std::vector<std::string>(a.begin() + 1, a.begin() + 5));
            EXPECT_EQ("5\n", ReadFile(m_home / "temp" / "updater_input.txt"));
        } else {
            EXPECT_FALSE(fs::exists(args));
        }
        // The dialog never went on to log in, nor to another box.
        EXPECT_EQ(0, server.RequestCount(kLoginReq));
        EXPECT_EQ(nullptr, FindDialogWith(kPromptItem));
        EXPECT_EQ(nullptr, FindDialogWith(kLoggingItem));
        delete g_pConfSession;
        g_pConfSession = nullptr;
        server.Stop();
    }
}

// ---- update launch ----------------------------------------------------------

TEST_F(LoginRoadTest, VersionMismatchStartsTheUpdaterWithEightArgumentsOrEndsSilently)
{
    ST_UPDATE_SERVER good{};
    good.bUpdate = 1;
    strcpy(good.szIP, "127.0.0.1");
    good.wPort = 8021;
    good.dwConfID = 0x80000001u;
    good.dwFilePwd = 77;
    for (int i = 0; i < 16; ++i)
        good.FileID[i] = BYTE(0x10 + i);
    ST_UPDATE_SERVER none = good;
    none.bUpdate = 0;
    ST_UPDATE_SERVER badAddr = good;
    strcpy(badAddr.szIP, "127.0.0.1;x");
    struct Case {
        const char* name;
        const ST_UPDATE_SERVER* offer;
        bool started;
        std::string prompt;
    };
    const Case cases[] = {
        {"offered", &good, true, ""},
        {"not offered", &none, false, ""},
        {"bad address", &badAddr, false, "CTRLS_MES42"},
        {"no records", nullptr, false, "CTRLS_MES43"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfServerDouble server;
        Account bob;
        bob.name = "bob";
        bob.digest = MD5String(kPassword);
        server.AddAccount(bob);
        server.SetServerVersion("2.0.0.0");
        if (c.offer)
            server.AddUpdateOffer(*c.offer);
        ASSERT_NE(0, server.Start());
        fs::remove_all(m_home / "temp");
        fs::create_directories(m_home / "temp" / "Lng");
        std::ofstream(m_home / "temp" / "Lng" / "English.ini") << "old";
        fs::copy_file(fs::path(VELMORA_TEST_BIN_DIR) / "velapp_stub_updater", m_home / "update",
                      fs::copy_options::overwrite_existing);
        for (const char* lib : {"libparcelnet.so", "libpatchstub.so", "libvelkernel.so"})
            std::ofstream(m_home / lib) << lib;
        std::ofstream(m_home / "Velmora.ini")
            << "[ClientInfo]\nLanguage=English\nclientversion=1.0.0.1\nport=" << server.Port() << "\n";
        StartSession();
        StartRoad();
        TypeLogin(Wait(kLoginItem), "127.0.0.1", "bob", kPassword);
        if (!c.prompt.empty()) {
          EXPECT_EQ(Text(c.prompt.c_str()), AnswerPrompt());
        }
        EXPECT_EQ(FALSE, FinishRoad());
        fs::path args = m_home / "temp" / "updater_args.txt";
        if (c.started) {
            ASSERT_TRUE(veltest::WaitUntil([&] { return fs::exists(args); }, kRoadWaitMs)) << args;
            std::vector<std::string> a;
            std::ifstream f(args);
            for (std::string line; std::getline(f, line);)
                a.push_back(line);
            ASSERT_EQ(8u, a.size());
            EXPECT_EQ(velmora::MapPath((g_strAppDir + "temp\\UpdateTmp.exe")), velmora::MapPath(a[0].c_str()));
            // The file password comes on the standard input, not in the process list.
            EXPECT_EQ((std::vector<std::string>{"127.0.0.1", "8021", "-2147483647", "-"}),
                      std::vector<std::string>(a.begin() + 1, a.begin() + 5));
            EXPECT_EQ("77\n", ReadFile(m_home / "temp" / "updater_input.txt"));
            EXPECT_EQ(velmora::MapPath(g_strAppDir + "temp\\UpdateNew.exe"), velmora::MapPath(a[5].c_str()));
            EXPECT_EQ("13121110-1514-1716-1819-1a1b1c1d1e1f", a[6]);
            EXPECT_EQ("0", a[7]);
            EXPECT_EQ(ReadFile(m_home / "Lng" / "English.ini"), ReadFile(m_home / "temp" / "Lng" / "English.ini"));
            EXPECT_TRUE(fs::exists(m_home / "temp" / "Lng" / "SimplifiedChinese.ini"));
            // The libraries the updater links lie beside its copy under their own file names.
            for (const char* lib : {"libparcelnet.so", "libpatchstub.so", "libvelkernel.so"}) {
                EXPECT_EQ(lib, ReadFile(m_home / "temp" / lib));
                const std::string base(lib);
                EXPECT_FALSE(fs::exists(m_home / "temp" / (base.substr(3, base.size() - 6) + ".dll"))) << lib;
            }
            struct stat st {};
            ASSERT_EQ(0, stat((m_home / "temp").c_str(), &st));
            EXPECT_EQ(0700u, st.st_mode & 0777);
            std::string out = PlatformTest_TakeConsoleOutput();
            EXPECT_NE(std::string::npos, out.find("8021 -2147483647 *** "));
            EXPECT_EQ(std::string::npos, out.find(" 77 "));
        } else {
            EXPECT_FALSE(fs::exists(args));
        }
        delete g_pConfSession;
        g_pConfSession = nullptr;
        server.Stop();
    }
}

// ---- the whole program -------------------------------------------------------

TEST_F(LoginRoadTest, TheProgramLogsInFromTheCommandLineOrEndsWithAnErrorAfterOneRequest)
{
    WriteIni("PromptSeconds=1\n");
    struct Case {
        const char* password;
        int status;
    };
    for (const Case& c : {Case{kPassword, 0}, Case{"wrong-one", 1}}) {
        SCOPED_TRACE(c.password);
        int before = m_server.RequestCount(kLoginReq);
        setenv("VELMORA_DISPLAY", "headless", 1);
        ChildProcess p;
        p.TakeErrorsToo();
        ASSERT_TRUE(p.Start(std::string(VELMORA_BIN_DIR) + "/Velmora", {"127.0.0.1", "bob", "-", "42"}));
        p.Send(c.password);
        const fs::path log = m_home / "log" / "Velmora.log";
        if (c.status == 0) {
            // Logged in, the main window opens; the program then ends in
            // order when asked to.
            EXPECT_TRUE(veltest::WaitUntil([&] { return ReadFile(log).find("OrvAp::IntIntnce 7") != std::string::npos; },
                                           30000))
                << ReadFile(log);
            p.Signal(SIGTERM);
        }
        int st = p.Finish();
        std::string trace = ReadFile(log);
        ASSERT_TRUE(WIFEXITED(st)) << trace;
        EXPECT_EQ(c.status, WEXITSTATUS(st)) << trace;
        EXPECT_EQ(1, m_server.RequestCount(kLoginReq) - before);
        // Trace lines are in the program's log, none on its console; with
        // nobody at the screen the console tells the login, or the text of
        // the box that showed (here with its countdown) instead.
        EXPECT_EQ(c.status == 0, trace.find("logged in: ") != std::string::npos);
        EXPECT_EQ(std::string::npos, p.Output().find("OrvAp::IntIntnce"));
        const std::string told = c.status == 0 ? std::string("logged in: ") : Text("CTRLS_MES23") + "\n";
        EXPECT_NE(std::string::npos, p.Output().find(told)) << p.Output();
        EXPECT_EQ(std::string::npos, trace.find(c.password));
        EXPECT_EQ(std::string::npos, p.Output().find(c.password));
        EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(log).permissions() & fs::perms::all);
    }
}

// Server, user and password on the command line take the prefilled road,
// whose login is saved first in the login dialog's list like a typed one;
// a login a velmora: link started (its handler marks the program's
// environment) changes no saved login, remembered password or switch.
TEST_F(LoginRoadTest, APrefilledLoginALinkStartedChangesNoSavedLogin) {
  m_server.AddRoom(1, "Alpha", 10, 1);
  const std::string saved = "serverNum=1\nServerIp0=10.9.9.9:Old office\nUserName0=ann\nSavePass=1\nAutoLogin=0\n";
  const struct {
    const char* name;
    const char* mark;  // VELMORA_LINK_LOGIN, nullptr: unset
    const char* server0;
    const char* user0;
    const char* serverNum;
    bool passwordSaved;
  } cases[] = {
      {"typed at a shell", nullptr, "127.0.0.1", "bob", "2", true},
      {"started by a link", "1", "10.9.9.9:Old office", "ann", "1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni("[LoginInfo]\n" + saved);
    fs::remove_all(m_home / "log");
    setenv("VELMORA_DISPLAY", "headless", 1);
    if (c.mark) setenv("VELMORA_LINK_LOGIN", c.mark, 1);
    ChildProcess p;
    p.TakeErrorsToo();
    const bool started = p.Start(std::string(VELMORA_BIN_DIR) + "/Velmora", {"127.0.0.1", "bob", "-"});
    unsetenv("VELMORA_LINK_LOGIN");
    ASSERT_TRUE(started);
    p.Send(kPassword);
    const fs::path log = m_home / "log" / "Velmora.log";
    EXPECT_TRUE(
        veltest::WaitUntil([&] { return ReadFile(log).find("OrvAp::IntIntnce 7") != std::string::npos; }, 30000))
        << ReadFile(log) << p.Output();
    p.Signal(SIGTERM);
    const int st = p.Finish();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << p.Output();
    EXPECT_EQ(c.serverNum, Ini("serverNum"));
    EXPECT_EQ(c.server0, Ini("ServerIp0"));
    EXPECT_EQ(c.user0, Ini("UserName0"));
    EXPECT_EQ(c.passwordSaved, !Ini("UserPass0").empty());
    if (c.mark) {
      EXPECT_EQ("", Ini("ServerIp1"));
    }
  }
}

// A password given as an argument (where "-" and standard input are
// advised) leaves the argument list other users read in /proc before the
// program does anything else: it is gone once the program has opened its
// log, its first act, and still logs in.
TEST_F(LoginRoadTest, APasswordArgumentIsWipedFromTheProcessListBeforeTheProgramStarts)
{
    WriteIni("PromptSeconds=1\n");
    setenv("VELMORA_DISPLAY", "headless", 1);
    ChildProcess p;
    ASSERT_TRUE(p.Start(std::string(VELMORA_BIN_DIR) + "/Velmora", {"127.0.0.1", "bob", kPassword, "42"}));
    const fs::path log = m_home / "log" / "Velmora.log";
    ASSERT_TRUE(veltest::WaitUntil([&] { return fs::exists(log); }, 30000));
    const std::string cmdline = p.CmdLine();
    EXPECT_EQ(std::string::npos, cmdline.find(kPassword)) << cmdline;
    EXPECT_NE(std::string::npos, cmdline.find("bob")) << cmdline;  // read while the program ran
    EXPECT_TRUE(veltest::WaitUntil([&] { return ReadFile(log).find("OrvAp::IntIntnce 7") != std::string::npos; },
                                   30000))
        << ReadFile(log);
    p.Signal(SIGTERM);
    const int st = p.Finish();
    ASSERT_TRUE(WIFEXITED(st)) << ReadFile(log);
    EXPECT_EQ(0, WEXITSTATUS(st)) << ReadFile(log);
    EXPECT_EQ(std::string::npos, ReadFile(log).find(kPassword));
}

// The libraries an ELF file names for the loader (its DT_NEEDED entries);
// empty when the file is no 64-bit ELF file with a dynamic section.
std::vector<std::string> NeededLibraries(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto fits = [&](uint64_t off, uint64_t size) { return off <= b.size() && size <= b.size() - off; };
  std::vector<std::string> out;
  Elf64_Ehdr eh;
  if (!fits(0, sizeof eh) || memcmp(b.data(), ELFMAG, SELFMAG) != 0 || b[EI_CLASS] != ELFCLASS64) return out;
  memcpy(&eh, b.data(), sizeof eh);
  auto section = [&](size_t i, Elf64_Shdr* sh) {
    const uint64_t off = eh.e_shoff + uint64_t(i) * sizeof *sh;
    return i < eh.e_shnum && fits(off, sizeof *sh) && (memcpy(sh, b.data() + off, sizeof *sh), true);
  };
  for (size_t i = 0; i < eh.e_shnum; i++) {
    Elf64_Shdr dyn, str;
    if (!section(i, &dyn) || dyn.sh_type != SHT_DYNAMIC || !section(dyn.sh_link, &str) ||
        !fits(dyn.sh_offset, dyn.sh_size) || !fits(str.sh_offset, str.sh_size))
      continue;
    for (uint64_t at = 0; at + sizeof(Elf64_Dyn) <= dyn.sh_size; at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn d;
      memcpy(&d, b.data() + dyn.sh_offset + at, sizeof d);
      if (d.d_tag == DT_NEEDED && d.d_un.d_val < str.sh_size)
        out.emplace_back(b.data() + str.sh_offset + d.d_un.d_val,
                         strnlen(b.data() + str.sh_offset + d.d_un.d_val, str.sh_size - d.d_un.d_val));
    }
  }
  return out;
}

// The program file names the C library alone (and a sanitizer's run-time in
// a sanitized build): the loader maps nothing else before its first
// initialiser takes a password out of the argument list, which every user
// reads, so it is gone within milliseconds at any load. The program's some
// 160 libraries, which take a quarter of a second and more on a busy
// machine, come with the library it then opens.
TEST(ProgramFile, NamesTheCLibraryAloneForTheLoader) {
  const fs::path exe = fs::path(VELMORA_BIN_DIR) / "Velmora";
  ASSERT_TRUE(fs::exists(exe)) << exe;
  const std::vector<std::string> needed = NeededLibraries(exe);
  EXPECT_NE(needed.end(), std::find(needed.begin(), needed.end(), "libc.so.6"));
  for (const std::string& n : needed)
    EXPECT_TRUE(n == "libc.so.6" || n.rfind("libasan", 0) == 0 || n.rfind("libubsan", 0) == 0 ||
                n.rfind("libtsan", 0) == 0)
        << exe << " names " << n;
}

// The password argument is gone from the argument list before the first
// initialiser of any library runs (the program loads some 250, which take
// seconds on a busy machine): a preloaded library's initialiser, as early
// as a library's can be, reads the list without it.
TEST_F(LoginRoadTest, APasswordArgumentIsGoneBeforeAnyLibrarysInitialiserRuns) {
  WriteIni("PromptSeconds=1\n");
  setenv("VELMORA_DISPLAY", "headless", 1);
  const fs::path seen = m_home / "cmdline-seen";
  const std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
  setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
  setenv("LD_PRELOAD", VELMORA_CMDLINE_PROBE_LIB, 1);
  setenv("VELMORA_CMDLINE_PROBE", seen.c_str(), 1);
  ChildProcess p;
  const bool started = p.Start(std::string(VELMORA_BIN_DIR) + "/Velmora", {"127.0.0.1", "bob", kPassword, "42"});
  unsetenv("LD_PRELOAD");
  unsetenv("VELMORA_CMDLINE_PROBE");
  if (asan.empty())
    unsetenv("ASAN_OPTIONS");
  else
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
  ASSERT_TRUE(started);
  const fs::path log = m_home / "log" / "Velmora.log";
  ASSERT_TRUE(veltest::WaitUntil([&] { return fs::exists(log); }, 30000));
  const std::string line = ReadFile(seen);
  EXPECT_NE(std::string::npos, line.find("bob")) << line;  // the probe read the list
  EXPECT_EQ(std::string::npos, line.find(kPassword)) << line;
  // Ended in order once it has set up.
  EXPECT_TRUE(veltest::WaitUntil([&] { return ReadFile(log).find("OrvAp::IntIntnce 7") != std::string::npos; }, 30000))
      << ReadFile(log);
  p.Signal(SIGTERM);
  const int st = p.Finish();
  ASSERT_TRUE(WIFEXITED(st)) << ReadFile(log);
  EXPECT_EQ(0, WEXITSTATUS(st)) << ReadFile(log);
}

// The process whose program file is exe, or 0.
pid_t FindProcessOf(const fs::path& exe)
{
    std::error_code ec;
    const fs::path want = fs::weakly_canonical(exe, ec);
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        std::error_code ec2;
        if (fs::read_symlink(e.path() / "exe", ec2) == want)
            return pid_t(std::stoi(name));
    }
    return 0;
}

pid_t ParentOf(pid_t pid)
{
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    return pid_t(ppid);
}

TEST_F(LoginRoadTest, AnOlderProgramHandsOverToTheUpdaterWhichRunsTheSignedInstaller)
{
    // The program folder as installed: the updater and the libraries it is
    // copied with lie beside the program.
    const fs::path bin = VELMORA_BIN_DIR;
    for (const char* f : {"update", "libparcelnet.so", "libpatchstub.so", "libvelkernel.so", "libvelgdi.so",
                          "libveluser.so", "libveldisplay.so"}) {
        ASSERT_TRUE(fs::exists(bin / f)) << bin / f;
        fs::create_symlink(bin / f, m_home / f);
    }
    // A release key and an installer signed with it. The installer waits
    // for the test's word, so both programs can be looked at while they run.
    ChildProcess keygen;
    ASSERT_TRUE(keygen.Start((bin / "velmora-sign").string(), {"--keygen", (m_home / "release.key").string()}));
    const std::string key = keygen.WaitLine();
    ASSERT_EQ(0, keygen.Finish());
    ASSERT_FALSE(key.empty());
    const fs::path started = m_home / "installer-started", go = m_home / "go", ran = m_home / "installer-ran";
    std::ofstream(m_home / "installer.sh") << "#!/bin/sh\necho \"$*\" > '" << started.string() << "'\n"
                                           << "i=0\nwhile [ ! -e '" << go.string()
                                           << "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                                           << "echo \"$*\" > '" << ran.string() << "'\n";
    ChildProcess sign;
    ASSERT_TRUE(sign.Start((bin / "velmora-sign").string(),
                           {(m_home / "release.key").string(), (m_home / "installer.sh").string(),
                            (m_home / "update-demo.signed").string(), "6.0.0.1"}));
    ASSERT_EQ(0, sign.Finish()) << sign.Output();

    // The demo servers offer it (from the folder they run in) to a client
    // of another version.
    ChildProcess servers;
    servers.WorkIn(m_home.string());
    ASSERT_TRUE(servers.Start((bin / "velmora-demo-servers").string(),
                              {(fs::path(VELMORA_SOURCE_DIR) / "resources" / "demo" / "scenario.ini").string()}));
    const std::string portLine = servers.WaitLine("conf-port ");
    const std::string userLine = servers.WaitLine("user alice ");
    ASSERT_FALSE(servers.WaitLine("ready").empty()) << servers.Output();
    ASSERT_NE(std::string::npos, servers.Output().find("update-offer")) << servers.Output();
    ASSERT_FALSE(portLine.empty() || userLine.empty()) << servers.Output();
    const std::string password = userLine.substr(strlen("user alice "));
    const std::string filePassword = "7311";  // the scenario's [Update] FilePassword
    std::ofstream(m_home / "Velmora.ini") << "[ClientInfo]\nLanguage=English\nclientversion=5.9.0.0\nport="
                                          << portLine.substr(strlen("conf-port ")) << "\nPromptSeconds=2\n"
                                          << "[Update]\nTrustedKey=" << key << "\n";

    // The updater outlives the program: this test adopts it, to see how it ends.
    ASSERT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 1));
    veltest::ScopeExit unadopt([] { prctl(PR_SET_CHILD_SUBREAPER, 0); });
    setenv("VELMORA_DISPLAY", "headless", 1);
    ChildProcess velmora;
    ASSERT_TRUE(velmora.Start((bin / "Velmora").string(), {"127.0.0.1", "alice", "-", "101"}));
    const std::string programLine = velmora.CmdLine();
    velmora.Send(password);

    ASSERT_TRUE(veltest::WaitUntil([&] { return fs::exists(started); }, 60000))
        << ReadFile(m_home / "log" / "Velmora.log");
    const fs::path updaterExe = m_home / "temp" / "UpdateTmp.exe";
    pid_t updater = 0;
    ASSERT_TRUE(veltest::WaitUntil([&] { return (updater = FindProcessOf(updaterExe)) != 0; }, 10000));
    const std::string updaterLine = ReadFile("/proc/" + std::to_string(updater) + "/cmdline");
    // The program ended and left the updater to this test.
    ASSERT_TRUE(veltest::WaitUntil([&] { return ParentOf(updater) == getpid(); }, 30000));
    std::ofstream(go.string()) << "go\n";

    const int programStatus = velmora.Finish();  // its output ends with the updater's
    int updaterStatus = -1;
    ASSERT_EQ(updater, waitpid(updater, &updaterStatus, 0));
    ASSERT_TRUE(WIFEXITED(programStatus));
    EXPECT_EQ(0, WEXITSTATUS(programStatus)) << velmora.Output();
    ASSERT_TRUE(WIFEXITED(updaterStatus));
    EXPECT_EQ(0, WEXITSTATUS(updaterStatus)) << velmora.Output();
    EXPECT_EQ("/s\n", ReadFile(ran));
    EXPECT_FALSE(fs::exists(m_home / "temp" / "UpdateNew.exe"));

    // Neither password in either command line as other processes read it,
    // on the consoles or in any file the two left.
    for (const std::string* secret : {&password, &filePassword}) {
        const std::regex word("\\b" + *secret + "\\b");
        EXPECT_FALSE(std::regex_search(programLine, word)) << programLine;
        EXPECT_FALSE(std::regex_search(updaterLine, word)) << updaterLine;
        EXPECT_FALSE(std::regex_search(velmora.Output(), word));
        for (const auto& e : fs::recursive_directory_iterator(m_home)) {
            if (!e.is_regular_file() || e.path().extension() == ".ini" || e.path().extension() == ".so")
                continue;
            EXPECT_FALSE(std::regex_search(ReadFile(e.path()), word)) << e.path();
        }
    }
    servers.Signal(SIGTERM);
    servers.Finish();
}

TEST_F(LoginRoadTest, CommandLineRunsWithNobodyAtTheScreenNeverWaitForAnAnswer)
{
    // Headless for want of a screen and no PromptSeconds: whatever would wait
    // for a person ends the program with its message instead.
    WriteIni("");
    m_server.AddRoom(42, "The room", 10, 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* input;  // nullptr: standard input closed at once
        std::string message;
    };
    const Case cases[] = {
        {"no password line", {"127.0.0.1", "bob", "-", "42"}, nullptr, "no password on standard input"},
        {"server too long", {std::string(300, 's'), "bob", "-", "42"}, kPassword, "the command line text is too long"},
        {"user too long", {"127.0.0.1", std::string(260, 'u'), "x", "42"}, nullptr,
         "the command line text is too long"},
        {"password line too long", {"127.0.0.1", "bob", "-", "42"}, "pppppppppppppppppppppppppppppppppppppppppppppppp"
                                                                  "pppppppppppppppppppppppppppppppppppppppppppppppppp"
                                                                  "pppppppppppppppppppppppppppppppppppppppppppppppppp"
                                                                  "pppppppppppppppppppppppppppppppppppppppppppppppppp"
                                                                  "pppppppppppppppppppppppppppppppppppppppppppppppppp"
                                                                  "pppppppppppp",
         "the password on standard input is too long"},
        {"wrong password", {"127.0.0.1", "bob", "-", "42"}, "wrong-one", Text("CTRLS_MES23")},
        {"no such room", {"127.0.0.1", "bob", "-", "999"}, kPassword, Text("CTRLS_MES30")},
        {"room not a number", {"127.0.0.1", "bob", "-", "abc"}, kPassword, Text("CTRLS_MES30")},
        {"no server", {"127.0.0.1", "bob", "-", "42"}, kPassword, ""},  // filled below
    };
    for (const Case& c0 : cases) {
        Case c = c0;
        SCOPED_TRACE(c.name);
        std::string port = std::to_string(m_server.Port());
        if (c.message.empty()) {
            // Nothing listens on the configured port: the connect failure's text.
            m_server.Stop();
            c.message = Text("CTRLS_MES56");
        }
        setenv("VELMORA_DISPLAY", "headless", 1);
        ChildProcess p;
        p.TakeErrorsToo();
        auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(p.Start(std::string(VELMORA_BIN_DIR) + "/Velmora", c.args));
        if (c.input)
            p.Send(c.input);
        int st = p.Finish();
        auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(WIFEXITED(st)) << p.Output();
        EXPECT_EQ(1, WEXITSTATUS(st)) << p.Output();
        EXPECT_NE(std::string::npos, p.Output().find(c.message + "\n")) << p.Output();
        // Far above a start on a loaded machine (near 6 s under
        // ThreadSanitizer), far below any wait for an answer.
        EXPECT_LT(took, std::chrono::seconds(60)) << "it waited";
        EXPECT_EQ(std::string::npos, p.Output().find(kPassword));
    }
}

TEST_F(LoginRoadTest, ASignalDuringTheLoginRoadCancelsItsDialogsAndEndsWithStatusOne)
{
    // Before the main window exists, SIGTERM and SIGINT end the road as its
    // Cancel does: the connect interrupted, no box, status 1.
    WriteIni("");
    m_server.AddRoom(42, "The room", 10, 0);
    m_server.SetHoldAccepts(true);  // a connect that would wait for the reply's deadline
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* waitFor;  // trace line after which the signal is sent
        int sig;
    };
    const Case cases[] = {
        {"logging in", {"127.0.0.1", "bob", "-", "42"}, "COrvApp::IntIntnce 1", SIGTERM},
        {"logging in", {"127.0.0.1", "bob", "-", "42"}, "COrvApp::IntIntnce 1", SIGINT},
        {"login dialog", {}, "OrvAp::IntIntnce 1", SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + strsignal(c.sig));
        const fs::path log = m_home / "log" / "Velmora.log";
        fs::remove(log);
        setenv("VELMORA_DISPLAY", "headless", 1);
        ChildProcess p;
        p.TakeErrorsToo();
        ASSERT_TRUE(p.Start(std::string(VELMORA_BIN_DIR) + "/Velmora", c.args));
        p.Send(kPassword);
        ASSERT_TRUE(veltest::WaitUntil([&] { return ReadFile(log).find(c.waitFor) != std::string::npos; }, 30000))
            << ReadFile(log) << p.Output();
        auto start = std::chrono::steady_clock::now();
        p.Signal(c.sig);
        int st = p.Finish();
        auto took = std::chrono::steady_clock::now() - start;
        std::string trace = ReadFile(log);
        ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0) << "\n"
                                   << trace << p.Output();
        EXPECT_EQ(1, WEXITSTATUS(st)) << trace << p.Output();
        EXPECT_LT(took, std::chrono::milliseconds(veltest::Stretched(5000))) << "the road went on";
        EXPECT_NE(std::string::npos, trace.find("Console event")) << trace;
        // No box was shown for the interrupted connect (with nobody at the
        // screen its text would be on the console).
        EXPECT_EQ(std::string::npos, p.Output().find(Text("CTRLS_MES56"))) << p.Output();
        EXPECT_EQ(std::string::npos, trace.find("logged in: ")) << trace;
    }
    m_server.SetHoldAccepts(false);
}

// ---- pictures -----------------------------------------------------------------

const std::string kDataDir = std::string(VELMORA_SOURCE_DIR) + "/client/login/tests/data/";

class PictureTest : public LoginRoadTest {
protected:
    void SetUp() override
    {
        LoginRoadTest::SetUp();
        PlatformTest_UseManualClock();
        m_server.AddRoom(1, "Project Aurora", 20, 3);
        m_server.AddRoom(2, "Weekly Planning", 12, 2);
        m_server.AddRoom(3, "Open Lobby", 50, 0);
    }
    void TearDown() override
    {
        PlatformTest_RunUntilIdle();
        LoginRoadTest::TearDown();
        PlatformTest_UseRealClock();
    }
    void Open(const char* lang)
    {
        WriteIni("[LoginInfo]\nserverNum=1\nServerIp0=127.0.0.1:Demo conference\nUserName0=alice\n");
        g_strLangFile = (m_home / "Lng" / lang).c_str();
        m_app.m_strLanguage = std::string(lang) == "English.ini" ? "English" : "Simplified Chinese";
        g_strMainIni = (m_home / "Velmora.ini").c_str();
        m_login.reset(new CDlgLogin);
        m_login->Create(IDD_LOGIN);
        m_login->SetWindowPos(NULL, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_login->ShowWindow(SW_SHOW);
        m_room.reset(new CDlgRoomList);
        m_room->m_nCount = 3;
        m_room->m_pList = new ST_CONF_LIST_ITEM[3]{};
        const char* names[] = {"Project Aurora", "Weekly Planning", "Open Lobby"};
        for (int i = 0; i < 3; ++i) {
            m_room->m_pList[i].ConfID = DWORD(i + 1);
            strcpy(m_room->m_pList[i].szConfName, names[i]);
            m_room->m_pList[i].wMaxUser = WORD(20 + i);
            m_room->m_pList[i].wCurCount = WORD(3 - i);
        }
        m_room->Create(IDD_ROOMLIST);
        m_room->SetWindowPos(NULL, 560, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_room->ShowWindow(SW_SHOW);
        // The logging-in form while its connect waits in the server's backlog.
        m_server.SetHoldAccepts(true);
        StartSession();
        m_logging.reset(new CDlgLogging);
        LoginData d{};
        strcpy(d.szServer, "127.0.0.1");
        strcpy(d.szUserName, "bob");
        strcpy(d.szPassword, kPassword);
        d.dwConfID = 1;
        m_logging->SetLoginData(&d);
        m_logging->Create(IDD_LOGGING);
        m_logging->SetWindowPos(NULL, 20, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_logging->ShowWindow(SW_SHOW);
        PlatformTest_RunUntilIdle();
        for (int i = 0; i < 10; ++i)
            PlatformTest_AdvanceAndRun(100);
    }
    void Close()
    {
        m_server.SetHoldAccepts(false);
        // The worker ends the form with a WM_CLOSE sent to this thread.
        EXPECT_TRUE(veltest::WaitUntil(
            [&] {
                PlatformTest_RunUntilIdle();
                return m_logging->m_bRun == 0 && !::IsWindowVisible(m_logging->m_hWnd);
            },
            kRoadWaitMs));
        m_logging->DestroyWindow();
        m_room->DestroyWindow();
        m_login->DestroyWindow();
        m_logging.reset();
        delete g_pConfSession;  // Open makes a new one
        g_pConfSession = nullptr;
    }
    std::unique_ptr<CDlgLogin> m_login;
    std::unique_ptr<CDlgRoomList> m_room;
    std::unique_ptr<CDlgLogging> m_logging;
};

TEST_F(PictureTest, LoginRoomListAndLoggingInMatchTheReferences)
{
    for (const char* lang : {"English.ini", "SimplifiedChinese.ini"}) {
        SCOPED_TRACE(lang);
        Open(lang);
        std::string tag = std::string(lang) == "English.ini" ? "en" : "zh";
        for (auto [name, wnd] : {std::pair<std::string, CWnd*>{"login_" + tag, m_login.get()},
                                 {"roomlist_" + tag, m_room.get()},
                                 {"logging_" + tag, m_logging.get()}}) {
            std::vector<uint32_t> px, want;
            int w = 0, h = 0, rw = 0, rh = 0;
            ASSERT_TRUE(PlatformTest_WindowPixels(wnd->m_hWnd, px, w, h));
            for (auto& p : px)
                p &= 0xFFFFFF;
            std::string ref = kDataDir + name + ".png";
            if (getenv("VELMORA_UPDATE_REFERENCE"))
                PlatformTest_SaveWindowPng(wnd->m_hWnd, ref.c_str());
            bool have = LoadPng(ref, want, rw, rh);
            double share = have && rw == w && rh == h ? DifferentShare(px, want) : 1.0;
            if (share >= 0.01)
                PlatformTest_SaveWindowPng(wnd->m_hWnd, (name + "_actual.png").c_str());
            EXPECT_TRUE(have) << "missing " << ref;
            EXPECT_LT(share, 0.01) << "see " << name << "_actual.png";
        }
        Close();
    }
}

// The Chinese login dialog and room list (with Chinese room names) draw the
// same pixels whether the installation's code page is GBK or UTF-8
// (VELMORA_SAVE_PNG=1 writes both).
TEST_F(PictureTest, ChineseLoginAndRoomListAreTheSameIn936And65001)
{
    const char* rooms[] = {"项目曙光", "每周例会", "開放大廳"};
    std::vector<uint32_t> pictures[2][2];
    int sizes[2][2][2] = {};
    const UINT cps[2] = {936, 65001};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(cps[k]);
        PlatformTest_SetCodePage(cps[k]);
        Open("SimplifiedChinese.ini");
        for (int i = 0; i < 3; ++i)
            m_room->m_list.SetItemText(i, 0, velmora::Utf8ToAcp(rooms[i]).c_str());
        PlatformTest_RunUntilIdle();
        CWnd* wnds[2] = {m_login.get(), m_room.get()};
        for (int j = 0; j < 2; ++j) {
            ASSERT_TRUE(PlatformTest_WindowPixels(wnds[j]->m_hWnd, pictures[k][j], sizes[k][j][0], sizes[k][j][1]));
            if (getenv("VELMORA_SAVE_PNG"))
                PlatformTest_SaveWindowPng(wnds[j]->m_hWnd,
                                           ((j ? "roomlist_zh_" : "login_zh_") + std::to_string(cps[k]) + ".png").c_str());
        }
        Close();
    }
    PlatformTest_SetCodePage(CP_ACP);
    for (int j = 0; j < 2; ++j) {
        EXPECT_EQ(sizes[0][j][0], sizes[1][j][0]);
        EXPECT_EQ(sizes[0][j][1], sizes[1][j][1]);
        EXPECT_TRUE(pictures[0][j] == pictures[1][j]) << (j ? "room list" : "login dialog");
    }
}

TEST_F(PictureTest, SdlScreenUnderXvfbShowsTheLoginDialog)
{
    std::vector<uint32_t> screen;
    int sw = 0, sh = 0;
    bool shot = false;
    RECT wr{};
    {
        picturetest::SdlOnXvfb sdl;
        if (!sdl.ok)
            GTEST_SKIP() << "no SDL screen on Xvfb: " << sdl.why;
        Open("SimplifiedChinese.ini");
        shot = PlatformTest_PresentAndScreenshot(screen, sw, sh);
        ::GetWindowRect(m_login->m_hWnd, &wr);
        Close();
    }
    ASSERT_TRUE(shot);
    std::vector<uint32_t> want;
    int rw = 0, rh = 0;
    ASSERT_TRUE(LoadPng(kDataDir + "login_zh.png", want, rw, rh)) << "missing login_zh.png";
    ASSERT_EQ(wr.right - wr.left, rw);
    ASSERT_EQ(wr.bottom - wr.top, rh);
    std::vector<uint32_t> crop((size_t)rw * rh);
    for (int y = 0; y < rh; ++y)
        for (int x = 0; x < rw; ++x)
            crop[(size_t)y * rw + x] = screen[(size_t)(wr.top + y) * sw + wr.left + x] & 0xFFFFFF;
    HBITMAP b = ::CreateBitmap(rw, rh, 1, 32, crop.data());
    const fs::path saved = fs::path(VELMORA_BIN_DIR).parent_path() / "shots" / "login_sdl.png";
    fs::create_directories(saved.parent_path());
    PlatformTest_SaveBitmapPng(b, saved.c_str());
    ::DeleteObject(b);
    // Outside the rounded shape the SDL screen shows the desktop: compare
    // the inside only by allowing a little more.
    EXPECT_LT(DifferentShare(crop, want), 0.03) << "see " << saved;
}

}  // namespace
