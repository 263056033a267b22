// The main window's menu commands, the state of the control panel's popup
// entries, the hot keys and the chair password prompt. alice (12) is the
// local user; the conference double answers the requests.
#include "MainTestSupport.h"
#include "DlgChairPassword.h"
#include "DlgMarquee.h"
#include "MainCommands.h"
#include "ControlPanel.h"
#include "TestWait.h"
#include "LangText.h"
#include "UrlLaunch.h"

#include <fstream>
#include <algorithm>

#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <utility>

namespace maintest {
namespace {

// The conference wrapper's room state, which the tests set directly.
struct RoomState : GMnFrm {
    using CConfSession::m_pConfConfig;
    using CConfSession::m_pConfInfo;
};
constexpr BYTE* CConfSession::*kConfig = &RoomState::m_pConfConfig;
constexpr CONFERENCE_INFO* CConfSession::*kInfo = &RoomState::m_pConfInfo;

std::vector<std::string> g_launched;
BOOL RecordLaunch(const char* const* argv)
{
    std::string line;
    for (const char* const* a = argv; *a; ++a)
        line += std::string(line.empty() ? "" : " ") + "[" + *a + "]";
    g_launched.push_back(line);
    return TRUE;
}

// A recorder whose file opens; counts the files.
int g_recordFiles = 0;
class OpeningRecorder : public CStandInRecorder {
public:
    int Open(const char* szPath) override
    {
        CStandInRecorder::Open(szPath);
        ++g_recordFiles;
        return 1;
    }
};
class RecordingFactory : public CStandInFactory {
public:
    IConfRecorder* CreateConfRecorder() override { return new OpeningRecorder; }
};

class CommandsTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        PlatformTest_UseManualClock();
        g_launched.clear();
        SetFolderLauncher(&RecordLaunch);
        SetBrowserLauncher([](const char* const* argv) { return bool(RecordLaunch(argv)); });
    }
    void TearDown() override
    {
        SetMainDialogRunner(nullptr);
        SetFolderLauncher(nullptr);
        SetBrowserLauncher(nullptr);
        PlatformTest_SetMonitors(nullptr, 0);
        GMnFrm::BannerText().Empty();
        MainWindowFixture::TearDown();
    }
    void Open()
    {
        LogIn();
        OpenFrame();
        m = g_pMainFrm;
        PlatformTest_AdvanceAndRun(250);  // past the deferred start
        StandInTakeCalls();
        PlatformTest_TakeConsoleOutput();
    }
    // Who the local user is: type 0 chair, 1 attendee; leading 2 presenter.
    void Role(BYTE type, BYTE lead)
    {
        (m->*kInfo)->bUserType = type;
        (m->*kInfo)->bLeadingStatus = lead;
        if (ST_USER_INFO* u = m->m_pUserList->FindUser(12)) {
            u->bUserType = type;
            u->bLeadingStatus = lead;
        }
    }
    void Setting(int n, BYTE value) { (m->*kConfig)[n - 1] = value; }
    BYTE ConfigByte(int n) { return (m->*kConfig)[n - 1]; }
    std::vector<std::string> Calls()
    {
        std::vector<std::string> out;
        for (std::string& c : StandInTakeCalls())
            if (c != "CDlgDualScreen.LayoutVideos()")
                out.push_back(std::move(c));
        return out;
    }
    void Command(UINT id) { m->SendMessage(WM_COMMAND, id + 0x10000, 0); }
    // Polls as the timer does until the condition holds.
    bool PollUntil(const std::function<bool()>& done)
    {
        return veltest::WaitUntil([&] {
            PlatformTest_AdvanceAndRun(50);
            return done();
        });
    }
    // The role, layout and monitors of a state case; the large window empty.
    template <class Case>
    void Apply(const Case& c)
    {
        static RECT two[2] = {{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}};
        Role(c.type, c.lead);
        Setting(1, c.sync);
        Setting(2, 0);
        // A presenter other than the local user leads a synchronised layout.
        m->OnLeadingStatus(200, c.lead != 2 && c.sync ? 2 : 0, 0);
        m->m_pVideoWnd[0]->SetMediaID(0);
        PlatformTest_SetMonitors(two, c.secondMonitor ? 2 : 1);
        if (c.videosOnSecond != (m->GetExtDisplayMode() == 1))
            Command(ID_CMD_EXT_VIDEO);
    }
    GMnFrm* m = nullptr;
};

// ---- menu states ---------------------------------------------------------------------

struct StateRow {
    UINT id;
    int grayed;  // -1: not looked at
    int checked;
    const char* key;  // NULL: the entry's own
};
struct StateCase {
    const char* name;
    BYTE type, lead, sync;
    bool secondMonitor, videosOnSecond;
    std::vector<StateRow> rows;
};

TEST_F(CommandsTest, PopupEntriesTakeTheStateOfTheRoleTheLayoutAndTheSecondMonitor)
{
    Open();
    const StateCase cases[] = {
        {"chair",
         0, 0, 0, false, false,
         {{ID_CMD_CHAIR, 0, 0, "CTRLS_MENU_UNCHAIR"}, {ID_CMD_LOCK, 0, 0, "CTRLS_LOCKCONF"},
          {ID_CMD_SILENCE, 0, 0, nullptr}, {ID_CMD_BANNER, 0, 0, nullptr}, {ID_FOLLOW_TOGGLE, 0, 0, nullptr},
          {ID_CMD_MODE_FREE, 0, -1, nullptr}, {ID_CMD_SYNC_NONE, 0, 1, nullptr}, {ID_CMD_SYNC_VIDEOS, 0, 0, nullptr},
          {ID_MAIN_DOC, 0, 0, nullptr}, {ID_MAIN_VIDEO, 0, 1, nullptr},
          // Main area 2 with an empty large window.
          {ID_MAIN_FULLSCREEN, 1, 0, nullptr}, {ID_CMD_EXT_VIDEO, 1, 0, nullptr}, {32901, 0, 0, nullptr},
          {ID_CMD_LANG_ENGLISH, 0, 1, nullptr}, {ID_CMD_LANG_SCHINESE, 0, 0, nullptr}}},
        {"attendee, free layout",
         1, 0, 0, false, false,
         {{ID_CMD_CHAIR, 1, 0, "CTRLS_MENU_CHAIR"}, {ID_CMD_LOCK, 1, 0, nullptr}, {ID_CMD_SILENCE, 1, 0, nullptr},
          {ID_CMD_BANNER, 1, 0, nullptr}, {ID_FOLLOW_TOGGLE, 1, 0, nullptr}, {ID_CMD_ALLOW_RECORD, 1, -1, nullptr},
          {ID_CMD_CHAIR_APPLY, 1, 0, nullptr}, {ID_MAIN_DOC, 0, 0, nullptr}, {ID_PANELS_HIDDEN, 0, 0, nullptr}}},
        {"attendee, synchronised layout led by a presenter",
         1, 0, 2, false, false,
         {{ID_MAIN_DOC, 1, 0, nullptr}, {ID_MAIN_VIDEO, 1, 1, nullptr}, {ID_PANELS_HIDDEN, 1, 0, nullptr},
          {ID_CHAT_TOGGLE, 1, -1, nullptr}, {ID_MAIN_FULLSCREEN, 1, 0, nullptr}}},
        {"presenter, synchronised layout",
         1, 2, 2, false, false,
         {{ID_MAIN_DOC, 0, 0, nullptr}, {ID_PANELS_HIDDEN, 0, 0, nullptr}, {ID_CMD_PRESENT, -1, 0, "CTRLS_TOOLTIP_UNPRE"},
          {ID_CMD_CHAIR, 1, 0, "CTRLS_MENU_CHAIR"}, {ID_CMD_LOCK, 1, 0, nullptr}}},
        {"chair with a second monitor",
         0, 0, 0, true, false,
         {{ID_CMD_EXT_VIDEO, 0, 0, nullptr}, {ID_CMD_EXT_WB, 0, 0, nullptr}, {ID_CMD_EXT_MEDIA, 0, 0, nullptr},
          {32900, 0, -1, nullptr}, {32909, 0, 0, nullptr}}},
        {"chair, the videos on the second monitor",
         0, 0, 0, true, true,
         {{32900, 0, 1, nullptr}, {32901, 1, 0, nullptr}, {32907, 1, 0, nullptr}, {32909, 1, 0, nullptr},
          {ID_MAIN_VIDEO, 0, 0, nullptr}, {ID_MAIN_DOC, 0, 1, nullptr}}},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        Apply(c);
        for (const StateRow& r : c.rows) {
            SCOPED_TRACE(r.id);
            MenuEntryState s = m->GetMenuEntryState(r.id);
            if (r.grayed >= 0) {
                EXPECT_EQ(r.grayed != 0, s.bGrayed != 0);
            }
            if (r.checked >= 0) {
                EXPECT_EQ(r.checked != 0, s.bChecked != 0);
            }
            if (r.key) {
                EXPECT_STREQ(r.key, s.szKey ? s.szKey : "(own)");
            }
        }
    }
}

TEST_F(CommandsTest, EveryPopupIsBuiltInItsOrderWithCaptionsAndStates)
{
    Open();
    // 1111 for the chair: its entries in order, the lock's caption by the
    // room's state.
    HMENU menu = BuildControlPanelPopup(m, 1111);
    ASSERT_NE(nullptr, menu);
    std::vector<UINT> ids;
    for (int i = 0; i < ::GetMenuItemCount(menu); i++)
        ids.push_back(::GetMenuItemID(menu, i));
    const std::vector<UINT> expect = {32913, 0, 32939, 32940, 0, 32858, 32912, 32921, 0, 32928,
                                      32930, 32931, 32929, 32944, 0, 32941, 32943, 32914};
    EXPECT_EQ(expect, ids);
    char text[128] = {};
    ::GetMenuString(menu, 32913, text, sizeof text, MF_BYCOMMAND);
    EXPECT_EQ(std::string(LoadLangText("CTRLS_MENU_UNCHAIR")), text);
    EXPECT_NE("Not found", std::string(text));
    ::DestroyMenu(menu);
    // 1108: the language submenu in the second place, English checked.
    menu = BuildControlPanelPopup(m, 1108);
    HMENU langs = ::GetSubMenu(menu, 1);
    ASSERT_NE(nullptr, langs);
    EXPECT_EQ(4, ::GetMenuItemCount(langs));
    EXPECT_EQ(UINT(MF_CHECKED), ::GetMenuState(langs, 32860, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(0u, ::GetMenuState(langs, 32861, MF_BYCOMMAND) & MF_CHECKED);
    ::DestroyMenu(menu);
    // Every caption of every popup has a text in both languages.
    for (const char* lang : {"English.ini", "SimplifiedChinese.ini"})
        for (int button : ControlPanelPopupButtons())
            for (const PopupEntry& e : ControlPanelPopup(button)) {
                if (e.szKey) {
                    EXPECT_NE("Not found", LoadLangTextFrom((m_home / "Lng" / lang).c_str(), e.szKey))
                        << lang << " " << e.szKey;
                }
            }
    EXPECT_EQ(nullptr, BuildControlPanelPopup(m, 1113));
}

// The program's control panel builds its popups by its own rules; the
// table above serves the stand-in panel. Over the same rooms, the two agree
// except in the entries listed here, where the panel's rules hold.
TEST_F(CommandsTest, TheProgramsControlPanelDiffersFromTheTableOnlyInItsOwnRules)
{
    SetPanelFactory(nullptr);  // the program's panels
    struct Restore {
        ~Restore() { SetPanelFactory(&StandInFactory()); }
    } restore;
    Open();
    ASSERT_NE(nullptr, m->m_pControlPanel);
    auto* panel = dynamic_cast<CDlgControlPanel*>(m->m_pControlPanel->GetWnd());
    ASSERT_NE(nullptr, panel);
    struct Case {
        const char* name;
        BYTE type, lead, sync;
        bool secondMonitor, videosOnSecond;
    };
    const Case cases[] = {
        {"chair", 0, 0, 0, false, false},
        {"attendee", 1, 0, 0, false, false},
        {"attendee, synchronised", 1, 0, 2, false, false},
        {"presenter, synchronised", 1, 2, 2, false, false},
        {"chair, second monitor", 0, 0, 0, true, false},
        {"chair, videos on the second monitor", 0, 0, 0, true, true},
    };
    const std::map<int, CDlgControlPanel::Popup> popups = {
        {1108, CDlgControlPanel::POPUP_SYSTEM},  {1109, CDlgControlPanel::POPUP_REQUEST},
        {1110, CDlgControlPanel::POPUP_OPERATION}, {1111, CDlgControlPanel::POPUP_MANAGE},
        {1112, CDlgControlPanel::POPUP_LAYOUT},  {1176, CDlgControlPanel::POPUP_CONFSET},
        {1177, CDlgControlPanel::POPUP_HELP},    {1178, CDlgControlPanel::POPUP_TERMINAL}};
    auto trimmed = [](CString t) {
        t.TrimRight();
        return std::string(t);
    };
    std::set<std::string> differences;
    for (const Case& c : cases) {
        Apply(c);
        panel->BuildMenus();
        for (int button : ControlPanelPopupButtons()) {
            const CDlgControlPanel::Popup which = popups.at(button);
            panel->PreparePopup(which);
            HMENU menus[2] = {panel->GetPopup(which)->m_hMenu,
                              panel->GetPopup(CDlgControlPanel::POPUP_LANGUAGE)->m_hMenu};
            for (const PopupEntry& e : ControlPanelPopup(button)) {
                if (e.id <= POPUP_SUBMENU_END)
                    continue;
                MENUITEMINFO mii = {};
                mii.cbSize = sizeof mii;
                mii.fMask = MIIM_STATE | MIIM_DATA;
                std::string where = std::string(c.name) + " " + std::to_string(button) + "/" + std::to_string(e.id);
                if (!::GetMenuItemInfo(menus[0], e.id, FALSE, &mii) && !::GetMenuItemInfo(menus[1], e.id, FALSE, &mii)) {
                    differences.insert(where + " missing");
                    continue;
                }
                const MenuEntryState table = m->GetMenuEntryState(e.id);
                const bool grayed = (mii.fState & MFS_GRAYED) != 0, checked = (mii.fState & MFS_CHECKED) != 0;
                if (grayed != (table.bGrayed != 0))
                    differences.insert(where + (grayed ? " grayed" : " enabled"));
                if (checked != (table.bChecked != 0))
                    differences.insert(where + (checked ? " checked" : " unchecked"));
                const auto* data = reinterpret_cast<const BCMenuData*>(mii.dwItemData);
                const std::string caption = data ? trimmed(data->strText) : std::string();
                if (caption != trimmed(LoadLangText(table.szKey ? table.szKey : e.szKey)))
                    differences.insert(where + " \"" + caption + "\"");
            }
        }
    }
    // The panel checks "Show chat" while the chat area is shown, the table
    // while it is hidden; the panel grays the layouts without right 9, which
    // an attendee lacks in a synchronised layout.
    std::set<std::string> expect;
    for (const Case& c : cases)
        expect.insert(std::string(c.name) + " 1112/32911 unchecked");
    for (UINT id : {32900, 32901, 32902, 32903, 32904, 32905, 32906, 32907, 32908, 32909})
        expect.insert("attendee, synchronised 1112/" + std::to_string(id) + " grayed");
    EXPECT_EQ(expect, differences);
}

// ---- commands -------------------------------------------------------------------------

// The language entries offer the languages with a file in Lng; the others
// are grayed, in the menu bar's table and in the control panel alike.
TEST_F(CommandsTest, OnlyLanguagesWithAFileCanBeChosen)
{
    Open();
    const struct {
        UINT id;
        bool grayedBefore, grayedAfter;  // before and after a Japanese file is added
    } cases[] = {{ID_CMD_LANG_ENGLISH, false, false},
                 {ID_CMD_LANG_SCHINESE, false, false},
                 {ID_CMD_LANG_TCHINESE, true, true},
                 {ID_CMD_LANG_JAPANESE, true, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.grayedBefore, m->GetMenuEntryState(c.id).bGrayed != 0) << c.id;
    std::ofstream(m_home / "Lng" / "Nihongo.ini") << "[ClientInfo]\nLanguage=Japanese\n";
    for (const auto& c : cases)
        EXPECT_EQ(c.grayedAfter, m->GetMenuEntryState(c.id).bGrayed != 0) << c.id;
}

TEST_F(CommandsTest, LanguageSwitchReloadsEveryPanelOnceAndOnlyForALanguageWithAFile)
{
    Open();
    Command(ID_CMD_LANG_ENGLISH);  // already current
    EXPECT_EQ(std::vector<std::string>{}, Calls());
    Command(ID_CMD_LANG_TCHINESE);  // no file: nothing changes
    EXPECT_EQ(std::vector<std::string>{}, Calls());
    EXPECT_NE(std::string::npos, PlatformTest_TakeConsoleOutput().find("no language file for Traditional Chinese"));
    char lang[64] = {};
    GetPrivateProfileString("ClientInfo", "Language", "", lang, sizeof lang, g_strMainIni);
    EXPECT_STREQ("English", lang);

    Command(ID_CMD_LANG_SCHINESE);
    std::vector<std::string> calls = Calls();
    const std::vector<std::string> reloads = {
        "CDlgChat.ReloadTexts()", "CDlgControlPanel.ReloadTexts()", "CDlgDevice.ReloadTexts()",
        "CDlgAVSetting.ReloadTexts()", "CDlgSysSetting.ReloadTexts()", "CDlgLayoutPanel.ReloadTexts()",
        "CDlgStatusBar.ReloadTexts()", "CDlgUserList.ReloadTexts()"};
    std::vector<std::string> seen;
    for (const std::string& c : calls)
        if (c.find("ReloadTexts") != std::string::npos)
            seen.push_back(c);
    EXPECT_EQ(reloads, seen);
    EXPECT_NE(std::string::npos, std::string(g_strLangFile).find("SimplifiedChinese.ini"));
    GetPrivateProfileString("ClientInfo", "Language", "", lang, sizeof lang, g_strMainIni);
    EXPECT_STREQ("Simplified Chinese", lang);
    EXPECT_TRUE(m->GetMenuEntryState(ID_CMD_LANG_SCHINESE).bChecked);
    EXPECT_FALSE(m->GetMenuEntryState(ID_CMD_LANG_ENGLISH).bChecked);
}

TEST_F(CommandsTest, EdgeCasesOfTheCommandTable)
{
    Open();
    // 32924 in main area 2 with an empty large window: grayed, and the
    // command sent anyway asks the large window for full screen.
    ASSERT_EQ(AREA_VIDEO, m->m_LayoutState.bMainArea);
    HWND large = m->m_pVideoWnd[0]->GetWnd()->m_hWnd;
    PlatformTest_RecordMessages(large, TRUE);
    Command(ID_MAIN_FULLSCREEN);
    PlatformTest_RunUntilIdle();
    bool asked = false;
    for (const PlatformTest_Msg& msg : PlatformTest_TakeMessages())
        asked |= msg.message == WM_COMMAND && msg.wParam == 0x18029;
    PlatformTest_RecordMessages(large, FALSE);
    EXPECT_TRUE(asked);

    // 32851 while the second monitor shows the broadcast and nothing is sent.
    RECT two[2] = {{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}};
    PlatformTest_SetMonitors(two, 2);
    Setting(15, 15);
    Command(ID_CMD_EXT_SCREEN);
    ASSERT_EQ(6, m->GetExtDisplayMode());
    Calls();
    Command(ID_CMD_SCREEN);
    EXPECT_EQ(std::vector<std::string>{}, Calls());
    EXPECT_EQ(0, m->m_bScreenBroadcast);
    Command(ID_CMD_EXT_SCREEN);
    EXPECT_EQ(0, m->GetExtDisplayMode());

    // 32875 twice: the videos go to the second monitor and the main area
    // shows documents in the single layout; then they come back.
    Calls();
    Command(ID_CMD_EXT_VIDEO);
    EXPECT_EQ(1, m->GetExtDisplayMode());
    EXPECT_EQ(AREA_DOCUMENT, m->m_LayoutState.bMainArea);
    EXPECT_EQ(LAYOUT_ONE, m->m_LayoutState.bLayoutMode);
    Command(ID_CMD_EXT_VIDEO);
    EXPECT_EQ(0, m->GetExtDisplayMode());
    EXPECT_EQ(AREA_VIDEO, m->m_LayoutState.bMainArea);
    std::vector<std::string> calls = Calls();
    EXPECT_EQ(2, std::count(calls.begin(), calls.end(), "CDlgControlPanel.UpdateButtonStates()"));

    // 32866 when the start fails: nothing changes.
    Setting(16, 15);
    auto* share = dynamic_cast<CStandInMediaShare*>(m->m_pMediaShare);
    ASSERT_NE(nullptr, share);
    share->m_bStartOk = FALSE;
    const BYTE area = m->m_LayoutState.bMainArea;
    Command(ID_CMD_MEDIA);
    EXPECT_EQ(area, m->m_LayoutState.bMainArea);
    for (const std::string& c : Calls())
        EXPECT_EQ(std::string::npos, c.find("UpdateMediaButton")) << c;

    // The banner confirmed empty: empty private data, no banner.
    GMnFrm::BannerText() = "Old news";
    SetMainDialogRunner([](CDialog& dlg) {
        auto* marquee = dynamic_cast<CDlgMarquee*>(&dlg);
        EXPECT_NE(nullptr, marquee);
        if (marquee) {
            EXPECT_EQ(std::string("Old news"), std::string(marquee->m_strText));
            marquee->m_strText.Empty();
        }
        return INT_PTR(IDOK);
    });
    Command(ID_CMD_BANNER);
    EXPECT_TRUE(GMnFrm::BannerText().IsEmpty());

    // 32928 on a room whose setting 3 is 0: 15, then 1.
    Setting(3, 0);
    Command(ID_CMD_ALLOW_RECORD);
    EXPECT_TRUE(PollUntil([&] { return ConfigByte(3) == 15; })) << int(ConfigByte(3));
    Command(ID_CMD_ALLOW_RECORD);
    EXPECT_TRUE(PollUntil([&] { return ConfigByte(3) == 1; })) << int(ConfigByte(3));
}

TEST_F(CommandsTest, RemovalAsksWithTheNameAndSendsFiveSecondsAndNoReason)
{
    Open();
    // Nothing selected: no box, nothing sent.
    Command(ID_CMD_KICK);
    EXPECT_TRUE(Prompts().empty());
    auto* list = dynamic_cast<CStandInUserList*>(m->m_pUserListDlg);
    ASSERT_NE(nullptr, list);
    list->m_wSelected = 204;
    for (int answer : {IDCANCEL, IDOK}) {
        Prompts().clear();
        PromptAnswer() = [answer](const PromptCall&) { return answer; };
        Command(ID_CMD_KICK);
        ASSERT_EQ(1u, Prompts().size());
        EXPECT_EQ(1, Prompts()[0].mode);
        EXPECT_NE(std::string::npos, Prompts()[0].message.find("Emil (demo)")) << Prompts()[0].message;
    }
    ASSERT_TRUE(m_server.WaitForRequests(272, 1, 5000));
    std::vector<BYTE> req = m_server.LastRequest(272);
    ASSERT_GE(req.size(), 78u);
    WORD user, left;
    memcpy(&user, &req[10], 2);
    memcpy(&left, &req[12], 2);
    EXPECT_EQ(204, user);
    EXPECT_EQ(5, left);
    EXPECT_EQ(0, req[14]);
    EXPECT_EQ(1, m_server.RequestCount(272));
}

TEST_F(CommandsTest, AfterTheReleaseNoCommandReachesTheConference)
{
    Open();
    auto* list = dynamic_cast<CStandInUserList*>(m->m_pUserListDlg);
    ASSERT_NE(nullptr, list);
    list->m_wSelected = 204;
    // The box was open when the conference ended: its OK sends nothing.
    PromptAnswer() = [this](const PromptCall&) {
        m->Release();
        return IDOK;
    };
    Command(ID_CMD_KICK);
    Command(ID_CMD_LOCK);
    Command(ID_CMD_SPEAK);
    EXPECT_EQ(0, m_server.RequestCount(272));
}

TEST_F(CommandsTest, FoldersOpenAsOneArgumentAndOnlyWhenTheyExist)
{
    Open();
    const fs::path records = m_home / "my records; rm -rf x";
    fs::create_directories(records);
    g_strRecordPath = records.c_str();
    g_strReceivePath = (m_home / "missing").c_str();
    Command(ID_CMD_OPEN_RECORDS);
    Command(ID_CMD_OPEN_RECEIVED);
    EXPECT_EQ(std::vector<std::string>{"[xdg-open] [" + records.string() + "]"}, g_launched);
    // The home page: nothing without one, the browser with it.
    g_launched.clear();
    Command(ID_CMD_HOMEPAGE);
    EXPECT_TRUE(g_launched.empty());
    WritePrivateProfileString("ClientInfo", "HomePage", "www.example.org", g_strMainIni);
    Command(ID_CMD_HOMEPAGE);
    EXPECT_EQ(std::vector<std::string>{"[xdg-open] [http://www.example.org]"}, g_launched);
}

TEST_F(CommandsTest, TheRecorderAtItsSizeLimitStartsANewFile)
{
    RecordingFactory factory;
    SetPanelFactory(&factory);
    struct Restore {
        ~Restore() { SetPanelFactory(&StandInFactory()); }
    } restore;
    Open();
    g_strRecordPath = (m_home / "records").c_str();
    g_recordFiles = 0;
    Setting(3, 15);
    Command(ID_CMD_RECORD);
    ASSERT_NE(nullptr, m->m_pConfRecorder);
    Calls();
    PlatformTest_TakeConsoleOutput();
    m->SendMessage(WM_RECORD_SIZE_LIMIT, 0, 0);
    EXPECT_NE(nullptr, m->m_pConfRecorder);
    EXPECT_EQ(2, g_recordFiles);
    std::vector<std::string> calls = Calls();
    std::vector<std::string> record;
    for (const std::string& c : calls)
        if (c.find("SetRecordState") != std::string::npos)
            record.push_back(c);
    EXPECT_EQ((std::vector<std::string>{"CDlgControlPanel.SetRecordState(0)", "CDlgControlPanel.SetRecordState(1)"}),
              record);
    Command(ID_CMD_RECORD);
    EXPECT_EQ(nullptr, m->m_pConfRecorder);
}

// ---- the chair password prompt -----------------------------------------------------------

// Runs the real dialog modally; at its WM_INITDIALOG the script's messages
// are posted to it, which its modal loop then handles in order.
struct ChairScript {
    static std::function<void(HWND)>& Script()
    {
        static std::function<void(HWND)> f;
        return f;
    }
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        auto* cwp = reinterpret_cast<CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && cwp->message == WM_INITDIALOG && ::GetDlgItem(cwp->hwnd, IDC_CHAIR_PASSWORD_EDIT) &&
            Script())
            std::exchange(Script(), nullptr)(cwp->hwnd);
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }
};
void PostTyped(HWND dlg, const std::string& text)
{
    HWND edit = ::GetDlgItem(dlg, IDC_CHAIR_PASSWORD_EDIT);
    for (char ch : text)
        ::PostMessage(edit, WM_CHAR, WPARAM((unsigned char)ch), 0);
}

TEST_F(CommandsTest, ChairPromptRefusesEmptyAndOverlongAndSendsAll32Bytes)
{
    Open();
    Role(1, 0);
    HHOOK hook = ::SetWindowsHookEx(WH_CALLWNDPROC, &ChairScript::Hook, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    const std::string pw32 = "abcdefghijklmnopqrstuvwxyz012345";
    struct Case {
        const char* name;
        std::function<void(HWND)> script;
        std::vector<std::string> boxes;
        bool sent;
    };
    const Case cases[] = {
        {"empty, then 33, then 32 characters",
         [&](HWND d) {
             ::PostMessage(d, WM_COMMAND, IDOK, 0);
             PostTyped(d, pw32 + "6");
             ::PostMessage(d, WM_COMMAND, IDOK, 0);
             ::PostMessage(::GetDlgItem(d, IDC_CHAIR_PASSWORD_EDIT), WM_CHAR, VK_BACK, 0);
             ::PostMessage(d, WM_COMMAND, IDOK, 0);
         },
         {"CTRLS_MES19", "CTRLS_MES20"},
         true},
        {"Escape", [&](HWND d) {
             PostTyped(d, "secret");
             ::PostMessage(::GetDlgItem(d, IDC_CHAIR_PASSWORD_EDIT), WM_KEYDOWN, VK_ESCAPE, 0);
         }, {}, false},
        {"close box", [&](HWND d) {
             PostTyped(d, "secret");
             ::PostMessage(d, WM_COMMAND, IDC_CHAIR_PASSWORD_CLOSE, 0);
         }, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prompts().clear();
        const int before = m_server.RequestCount(267);
        ChairScript::Script() = c.script;
        Command(ID_CMD_CHAIR);
        std::vector<std::string> boxes;
        for (const PromptCall& p : Prompts()) {
            boxes.push_back(p.message == std::string(LoadLangText("CTRLS_MES19"))   ? "CTRLS_MES19"
                            : p.message == std::string(LoadLangText("CTRLS_MES20")) ? "CTRLS_MES20"
                                                                                    : p.message);
            EXPECT_EQ(std::string(LoadLangText("CTRLS_Zel")), p.title);
            EXPECT_EQ(0, p.mode);
        }
        EXPECT_EQ(c.boxes, boxes);
        if (c.sent) {
            ASSERT_TRUE(m_server.WaitForRequests(267, before + 1, 5000));
            std::vector<BYTE> req = m_server.LastRequest(267);
            ASSERT_EQ(42u, req.size());
            EXPECT_EQ(pw32, std::string(req.begin() + 10, req.end()));
        } else {
            PlatformTest_AdvanceAndRun(50);
            EXPECT_EQ(before, m_server.RequestCount(267));
        }
    }
    ::UnhookWindowsHookEx(hook);
    // The password never reaches the log.
    EXPECT_EQ(std::string::npos, PlatformTest_TakeConsoleOutput().find(pw32));
    // The chair gives the chair up without a prompt.
    Role(0, 0);
    Command(ID_CMD_CHAIR);
    EXPECT_TRUE(m_server.WaitForRequests(CMD_REQ_ABANDON_CHAIR, 1, 5000));
}

TEST_F(CommandsTest, ChairPromptDragsByAnyInnerPointAndIsPictured)
{
    Open();
    for (const char* lang : {"English.ini", "SimplifiedChinese.ini"}) {
        SCOPED_TRACE(lang);
        UseLanguage(lang);
        CDlgChairPassword dlg(nullptr);
        ASSERT_TRUE(dlg.Create(IDD_CHAIR_PASSWORD, nullptr));
        PlatformTest_AdvanceAndRun(20);  // the show timer
        ASSERT_TRUE(dlg.IsWindowVisible());
        CRect before;
        dlg.GetWindowRect(&before);
        EXPECT_EQ(333, before.Width());
        EXPECT_EQ(113, before.Height());
        // VELMORA_COMMAND_SHOTS: a folder that receives the pictures.
        if (const char* dir = getenv("VELMORA_COMMAND_SHOTS"); dir && *dir) {
            const std::string shot = std::string(dir) + "/chair_password_" +
                                     (std::string(lang) == "English.ini" ? "en" : "zh") + ".png";
            EXPECT_TRUE(PlatformTest_SaveWindowPng(dlg.m_hWnd, shot.c_str())) << shot;
        }
        // Drag by a point between the label and the buttons.
        const int x = before.left + 100, y = before.top + 80;
        PlatformTest_MouseDown(x, y);
        PlatformTest_RunUntilIdle();
        PlatformTest_MouseMove(x + 40, y + 30);
        PlatformTest_RunUntilIdle();
        PlatformTest_MouseUp(x + 40, y + 30);
        PlatformTest_RunUntilIdle();
        CRect after;
        dlg.GetWindowRect(&after);
        EXPECT_EQ(before.left + 40, after.left);
        EXPECT_EQ(before.top + 30, after.top);
        dlg.DestroyWindow();
    }
}

// ---- hot keys ------------------------------------------------------------------------------

TEST_F(CommandsTest, HotKeysActAsTheKeyTableSays)
{
    Open();
    ASSERT_NE(nullptr, g_pLayoutPanel);
    CWnd* devices = m->m_pAVSetting->GetWnd();
    // The Control key is down before the key's press is handled.
    auto key = [&](UINT vk, bool ctrl = false) {
        if (ctrl) {
            PlatformTest_Key(VK_CONTROL, TRUE);
            PlatformTest_RunUntilIdle();
        }
        PlatformTest_Key(vk, TRUE);
        PlatformTest_RunUntilIdle();
        PlatformTest_Key(vk, FALSE);
        if (ctrl)
            PlatformTest_Key(VK_CONTROL, FALSE);
        PlatformTest_RunUntilIdle();
        std::vector<std::string> calls;
        for (std::string& c : Calls())
            if (c.size() < 5 || (c.compare(c.size() - 5, 5, ".Show") != 0 && c.compare(c.size() - 5, 5, ".Hide") != 0))
                calls.push_back(std::move(c));
        return calls;
    };
    using Calls_ = std::vector<std::string>;
    // Escape with nothing open and no full-screen form: nothing.
    EXPECT_EQ(Calls_{}, key(VK_ESCAPE));
    // F5 and F6, with or without Ctrl, only put the device page away.
    for (bool ctrl : {false, true})
        for (UINT vk : {UINT(VK_F5), UINT(VK_F6)}) {
            devices->ShowWindow(SW_SHOW);
            EXPECT_EQ(Calls_{}, key(vk, ctrl));
            EXPECT_FALSE(devices->IsWindowVisible());
        }
    // Page Up reaches the whiteboard only while it fills the main area.
    EXPECT_EQ(Calls_{}, key(VK_PRIOR));
    m->ShowDocumentArea();
    Calls();
    if (m->m_pMainAreaWnd == m->m_pWhiteBoard->GetWnd())
        EXPECT_EQ(Calls_{"CDlgWhiteBoard.OnKeyDown(33)"}, key(VK_PRIOR));
    else
        ADD_FAILURE() << "the whiteboard is not the main area";
    // Ctrl+Up: page 4 shown for 3 s; again: one step up.
    EXPECT_EQ((Calls_{"CDlgLayoutPanel.SetPanelType(4, 0)", "CDlgLayoutPanel.ShowPanel(4, 3)"}), key(VK_UP, true));
    EXPECT_EQ((Calls_{"CDlgLayoutPanel.SetPanelType(4, 0)", "CDlgLayoutPanel.ChangeSpeakerVolume(1)"}),
              key(VK_UP, true));
    EXPECT_EQ((Calls_{"CDlgLayoutPanel.SetPanelType(3, 0)", "CDlgLayoutPanel.ChangeMicVolume(-1)"}),
              key(VK_F12, true));
    // F8 puts the layout popup away; Escape does too.
    key(VK_F8);
    EXPECT_FALSE(g_pLayoutPanel->GetWnd()->IsWindowVisible());
    // Ctrl+F8 opens the device page for the own user.
    EXPECT_EQ(Calls_{"CDlgDevice.ShowDeviceParam(12)"}, key(VK_F8, true));
    EXPECT_TRUE(devices->IsWindowVisible());
    key(VK_ESCAPE);
    EXPECT_FALSE(devices->IsWindowVisible());
    // Ctrl+F2 asks for the floor.
    const int speak = m_server.RequestCount(CMD_REQ_ASK_SPEAK);
    key(VK_F2, true);
    EXPECT_TRUE(m_server.WaitForRequests(CMD_REQ_ASK_SPEAK, speak + 1, 5000));
}

// In the program with its own video windows: a double click on a window
// showing a camera shows that video over the whole screen, and Escape,
// pressed as a user does, brings the layout back. Pictures of both with
// VELMORA_LAYOUT_SHOTS set (also on SDL2 when there is a DISPLAY).
TEST_F(CommandsTest, ADoubleClickShowsAVideoOverTheScreenAndEscapeBringsItBack)
{
    SetPanelFactory(nullptr);  // the program's panels
    struct Restore {
        ~Restore() { SetPanelFactory(&StandInFactory()); }
    } restore;
    const char* dir = getenv("VELMORA_LAYOUT_SHOTS");
    for (const PicturePass& pass : PicturePasses(dir)) {
        SCOPED_TRACE(pass.tag);
        if (!EnterPicturePass(pass))
            continue;
        Open();
        Role(0, 0);
        if (CWnd* frame = m->GetParent())
            frame->MoveWindow(0, 0, pass.cx, pass.cy);
        PlatformTest_RunUntilIdle();
        m->AttachVideo(200, 1);
        m->AttachVideo(204, 1);
        auto rectOf = [](CWnd* w) {
            CRect rc;
            w->GetWindowRect(&rc);
            return rc;
        };
        IVideoWindow* video = nullptr;
        for (IVideoWindow* v : m->m_pVideoWnd)
            if (v && v->GetMediaID() == 204)
                video = v;
        ASSERT_NE(nullptr, video);
        const CRect before = rectOf(video->GetWnd());
        ASSERT_FALSE(before.IsRectEmpty());
        // Every window of the layout, by name: the 17 video windows and the panels around them.
        // A hidden window's place does not count.
        auto Text = [](CWnd* w) {
            if (!w->IsWindowVisible())
                return std::string("hidden");
            CRect rc;
            w->GetWindowRect(&rc);
            char t[64];
            snprintf(t, sizeof t, "(%ld, %ld)-(%ld, %ld)", long(rc.left), long(rc.top), long(rc.right), long(rc.bottom));
            return std::string(t);
        };
        auto layout = [&] {
            std::vector<std::pair<std::string, std::string>> all;
            for (int i = 0; i < 17; i++)
                if (m->m_pVideoWnd[i])
                    all.emplace_back("video " + std::to_string(i), Text(m->m_pVideoWnd[i]->GetWnd()));
            const std::pair<const char*, CWnd*> panels[] = {
                {"control panel", m->m_pControlPanel->GetWnd()}, {"status bar", m->m_pStatusBar->GetWnd()},
                {"audio panel", m->m_pAudioPanel->GetWnd()},     {"participants", m->m_pUserListDlg->GetWnd()},
                {"chat", m->m_pChat->GetWnd()},                  {"dialog", m}};
            for (const auto& [name, w] : panels)
                all.emplace_back(name, Text(w));
            return all;
        };
        const auto laidOut = layout();
        auto shot = [&](const char* name) {
            SavePassPicture(pass, dir, std::string(dir ? dir : "") + "/dblclick_" + name + "_" + pass.tag + ".png");
        };
        shot("0_layout");
        // Apart from any earlier click; then two clicks at one place.
        PlatformTest_AdvanceAndRun(1000);
        const CPoint at = before.CenterPoint();
        PlatformTest_Click(at.x, at.y);
        PlatformTest_Click(at.x, at.y);
        PlatformTest_RunUntilIdle();
        EXPECT_TRUE(m->m_bVideoFullScreen);
        EXPECT_EQ(video, m->m_pFullScreenVideo);
        EXPECT_EQ(CRect(0, 0, pass.cx, pass.cy), rectOf(video->GetWnd()));
        shot("1_full_screen");
        PlatformTest_Key(VK_ESCAPE, TRUE);
        PlatformTest_Key(VK_ESCAPE, FALSE);
        PlatformTest_RunUntilIdle();
        EXPECT_FALSE(m->m_bVideoFullScreen);
        // Back in the layout: every window where it was.
        const auto back = layout();
        ASSERT_EQ(laidOut.size(), back.size());
        for (size_t i = 0; i < back.size(); i++)
            EXPECT_EQ(laidOut[i].second, back[i].second) << laidOut[i].first;
        EXPECT_TRUE(m->m_pControlPanel->GetWnd()->IsWindowVisible());
        shot("2_back");
        // A window without a camera stays in the layout.
        IVideoWindow* empty = nullptr;
        for (IVideoWindow* v : m->m_pVideoWnd)
            if (!empty && v && v->GetMediaID() == 0 && v->GetWnd()->IsWindowVisible() &&
                !rectOf(v->GetWnd()).IsRectEmpty())
                empty = v;
        ASSERT_NE(nullptr, empty);
        PlatformTest_AdvanceAndRun(1000);
        const CPoint none = rectOf(empty->GetWnd()).CenterPoint();
        PlatformTest_Click(none.x, none.y);
        PlatformTest_Click(none.x, none.y);
        PlatformTest_RunUntilIdle();
        EXPECT_FALSE(m->m_bVideoFullScreen);
        LeavePicturePass(pass);
    }
}

TEST_F(CommandsTest, TheRemoteToolbarFollowsTheCursorAroundTwentyPixelsBelowTheTop)
{
    Open();
    auto* remote = dynamic_cast<CStandInRemoteControl*>(m->m_pRemoteControl);
    ASSERT_NE(nullptr, remote);
    remote->m_bDocked = FALSE;
    remote->ShowWindow(SW_SHOWMAXIMIZED);
    PlatformTest_RunUntilIdle();
    CRect rc;
    remote->GetClientRect(&rc);
    remote->ClientToScreen(&rc);
    Calls();
    const struct {
        int dy;
        std::vector<std::string> calls;
    } rows[] = {{19, {"CDlgRemoteControl.ShowToolBar(1)"}}, {20, {}}, {21, {"CDlgRemoteControl.ShowToolBar(0)"}}};
    for (const auto& r : rows) {
        m->SendMessage(WM_KEYTRAP_MOUSE, WM_MOUSEMOVE, MAKELPARAM(rc.left + 5, rc.top + r.dy));
        EXPECT_EQ(r.calls, Calls()) << r.dy;
    }
    // Only moves count, and only while the toolbar is not docked.
    m->SendMessage(WM_KEYTRAP_MOUSE, WM_LBUTTONDOWN, MAKELPARAM(rc.left + 5, rc.top + 1));
    remote->m_bDocked = TRUE;
    m->SendMessage(WM_KEYTRAP_MOUSE, WM_MOUSEMOVE, MAKELPARAM(rc.left + 5, rc.top + 1));
    EXPECT_EQ(std::vector<std::string>{}, Calls());
}

// ---- the rotation's swap ----------------------------------------------------------------

class SwapMedia : public FakeMediaControl {
public:
    BOOL StartRecvVideo(ST_RECV_VIDEO_PARAM p) override
    {
        StandInCall("Media.StartRecvVideo(%u)", p.wMediaID);
        return TRUE;
    }
    BOOL StopRecvVideo(WORD id) override
    {
        StandInCall("Media.StopRecvVideo(%u)", id);
        return TRUE;
    }
};
IMediaControl* CreateSwapMedia(int)
{
    return new SwapMedia;
}

TEST_F(CommandsTest, ARotationStepPostedFromAnotherThreadSwapsOnTheInterfaceThread)
{
    SetMediaControlFactory(&CreateSwapMedia, &DestroyFakeMedia);
    Open();
    IVideoWindow* win = m->m_pVideoWnd[5];
    win->SetMediaID(200);
    Calls();
    // The step comes from the rotation's thread; this one attaches videos
    // before it takes the post.
    ASSERT_TRUE(PostRotationSwap(m, win, 204));
    for (WORD id : {208, 212})
        m->AttachVideo(id, 0);
    Calls();
    PlatformTest_RunUntilIdle();
    std::vector<std::string> calls;
    for (const std::string& c : Calls())
        if (c.rfind("XDlgBase", 0) == 0 || c.rfind("Media.", 0) == 0 || c.find("SetUserRecvVideo") != std::string::npos)
            calls.push_back(c);
    // The old video stopped before the new one is asked for; the panel
    // shows the old id as not received and the new one as received.
    const std::vector<std::string> expect = {
        "XDlgBase#5.SetMediaID(0)", "Media.StopRecvVideo(200)", "Media.StartRecvVideo(204)", "XDlgBase#5.SetMediaID(204)",
        "XDlgBase#5.SetRecvParam(***)", "CDlgUserList.SetUserRecvVideo(200, 0)", "CDlgUserList.SetUserRecvVideo(204, 1)"};
    EXPECT_EQ(expect, calls);
    EXPECT_EQ(204, win->GetMediaID());
    EXPECT_EQ(204, m->m_LayoutState.wMediaID[5]);
    // The caller gets the old id back.
    WORD old = 0;
    m->ShowCycleVideo(win, 208, &old);
    EXPECT_EQ(204, old);
}

}  // namespace
}  // namespace maintest
