// The room-transfer presets: read from and written to [RoomConfig], the
// edit dialog's three modes, and the record a transfer sends.
#include "MainTestSupport.h"
#include "DlgRoomConfig.h"
#include "MainCommands.h"
#include "RelayRecords.h"
#include "SkinDialog.h"
#include "TestWait.h"

namespace maintest {
namespace {

class RoomPresetTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        PlatformTest_UseManualClock();
    }
    void TearDown() override
    {
        SetMainDialogRunner(nullptr);
        MainWindowFixture::TearDown();
    }
    void Open()
    {
        LogIn();
        OpenFrame();
        m = g_pMainFrm;
        PlatformTest_AdvanceAndRun(250);
        presets = dynamic_cast<CDlgRoomConfig*>(m->m_pRoomConfig);
        ASSERT_NE(nullptr, presets);
    }
    // The main ini of the fixture's program folder.
    CString IniPath() { return (m_home / "Velmora.ini").c_str(); }
    void WritePresets(int count, int written)
    {
        WritePrivateProfileString("RoomConfig", "RoomCount", std::to_string(count).c_str(), IniPath());
        for (int i = 0; i < written; i++) {
            auto key = [i](const char* k) { return std::string(k) + std::to_string(i); };
            const std::string n = std::to_string(i);
            WritePrivateProfileString("RoomConfig", key("RoomName").c_str(), ("Room " + n).c_str(), IniPath());
            WritePrivateProfileString("RoomConfig", key("RoomIP").c_str(), "127.0.0.1", IniPath());
            WritePrivateProfileString("RoomConfig", key("RoomID").c_str(), ("10" + n).c_str(), IniPath());
            WritePrivateProfileString("RoomConfig", key("UserName").c_str(), "", IniPath());
            WritePrivateProfileString("RoomConfig", key("UserPassw").c_str(), ("pw" + n).c_str(), IniPath());
            WritePrivateProfileString("RoomConfig", key("PromptMsg").c_str(), "Moving", IniPath());
        }
    }
    std::string Ini(const char* key)
    {
        char v[300] = {};
        GetPrivateProfileString("RoomConfig", key, "(none)", v, sizeof v, IniPath());
        return v;
    }
    // Runs each edit dialog modeless: the texts typed, then OK.
    void AnswerEdits(std::function<void(CDlgRoomEdit&)> fill)
    {
        SetMainDialogRunner([this, fill](CDialog& d) -> INT_PTR {
            auto* e = dynamic_cast<CDlgRoomEdit*>(&d);
            EXPECT_NE(nullptr, e);
            if (!e)
                return IDCANCEL;
            ++edits;
            lastMode = e->m_nMode;
            lastStrings = e->m_strings;
            EXPECT_TRUE(e->Create(IDD_ROOM_EDIT, presets));
            fill(*e);
            e->SendMessage(WM_COMMAND, IDOK, 0);
            e->DestroyWindow();
            return IDOK;
        });
    }
    void SetEdit(CDlgRoomEdit& e, int field, const std::string& text) { e.SetDlgItemText(1059 + field, text.c_str()); }
    GMnFrm* m = nullptr;
    CDlgRoomConfig* presets = nullptr;
    int edits = 0;
    int lastMode = 0;
    RoomPreset lastStrings;
};

TEST_F(RoomPresetTest, AtMostTenPresetsLoadAndTheListMasksThePassword)
{
    WritePresets(15, 15);
    Open();
    EXPECT_EQ(10, presets->GetPresetCount());
    EXPECT_EQ(10, presets->m_list.GetItemCount());
    EXPECT_EQ("Room 9", std::string(m->GetRoomPresetName(9)));
    EXPECT_EQ("", std::string(m->GetRoomPresetName(10)));
    EXPECT_EQ("***", std::string(presets->m_list.GetItemText(0, 4)));
    EXPECT_EQ("pw0", std::string(presets->m_presets[0][4]));
    // Ten presets: Add opens the edit dialog, OK adds no row.
    AnswerEdits([&](CDlgRoomEdit& e) {
        SetEdit(e, 0, "Eleventh");
        SetEdit(e, 1, "host");
        SetEdit(e, 2, "111");
    });
    presets->SendMessage(WM_COMMAND, IDC_ROOM_ADD, 0);
    EXPECT_EQ(1, edits);
    EXPECT_EQ(1, lastMode);
    EXPECT_EQ(10, presets->GetPresetCount());
}

TEST_F(RoomPresetTest, DeletionsAreWrittenBackAndAnEmptyListToo)
{
    WritePresets(3, 3);
    Open();
    ASSERT_EQ(3, presets->GetPresetCount());
    presets->m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    presets->SendMessage(WM_COMMAND, IDC_ROOM_DELETE, 0);
    EXPECT_EQ(2, presets->GetPresetCount());
    presets->SavePresets();
    EXPECT_EQ("2", Ini("RoomCount"));
    EXPECT_EQ("Room 0", Ini("RoomName0"));
    EXPECT_EQ("Room 2", Ini("RoomName1"));
    EXPECT_EQ("Room 2", Ini("RoomName2"));  // the old key set stays
    for (int i = 0; i < 2; i++) {
        presets->m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        presets->SendMessage(WM_COMMAND, IDC_ROOM_DELETE, 0);
    }
    EXPECT_FALSE(m->HasRoomPresets());
    // Destroying the dialog writes the list back.
    CloseFrame();
    EXPECT_EQ("0", Ini("RoomCount"));
}

TEST_F(RoomPresetTest, AddEditAndTheirChecks)
{
    Open();
    // Name, server or room missing: the prompt, nothing added.
    AnswerEdits([&](CDlgRoomEdit& e) {
        SetEdit(e, 0, "Weekly Planning");
        SetEdit(e, 2, "102");
    });
    presets->SendMessage(WM_COMMAND, IDC_ROOM_ADD, 0);
    ASSERT_EQ(1u, Prompts().size());
    EXPECT_EQ(std::string(LoadLangText("CTRLS_RTADDTITLE4")), Prompts()[0].message);
    EXPECT_EQ(0, presets->GetPresetCount());
    AnswerEdits([&](CDlgRoomEdit& e) {
        SetEdit(e, 0, "Weekly Planning");
        SetEdit(e, 1, "127.0.0.1:7001");
        SetEdit(e, 2, "102");
        SetEdit(e, 4, "pw");
    });
    presets->SendMessage(WM_COMMAND, IDC_ROOM_ADD, 0);
    ASSERT_EQ(1, presets->GetPresetCount()) << Prompts().size() << " " << edits;
    EXPECT_EQ("127.0.0.1:7001", std::string(presets->m_list.GetItemText(0, 1)));
    // A double click opens the row for editing; OK replaces its texts.
    presets->m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    AnswerEdits([&](CDlgRoomEdit& e) { SetEdit(e, 0, "Monthly Review"); });
    NMHDR nm = {presets->m_list.m_hWnd, UINT_PTR(IDC_ROOM_LIST), UINT(NM_DBLCLK)};
    presets->SendMessage(WM_NOTIFY, IDC_ROOM_LIST, LPARAM(&nm));
    EXPECT_EQ(2, lastMode);
    EXPECT_EQ("Weekly Planning", std::string(lastStrings[0]));
    EXPECT_EQ("Monthly Review", std::string(m->GetRoomPresetName(0)));
    EXPECT_EQ("pw", std::string(presets->m_presets[0][4]));
}

TEST_F(RoomPresetTest, ATransferSendsTheRecordWithTheParticipantsNameAndFieldsCutToTheirWidths)
{
    WritePresets(1, 1);
    // A 300-character name in the ini.
    const std::string longName(300, 'n');
    WritePrivateProfileString("RoomConfig", "RoomName0", longName.c_str(), IniPath());
    Open();
    AnswerEdits([&](CDlgRoomEdit& e) {
        if (const char* shots = getenv("VELMORA_COMMAND_SHOTS"); shots && *shots) {
            e.ShowWindow(SW_SHOW);
            PlatformTest_RunUntilIdle();
            EXPECT_TRUE(PlatformTest_SaveWindowPng(e.m_hWnd, (std::string(shots) + "/room_transfer_en.png").c_str()));
        }
    });
    const int before = m_server.RequestCount(CMD_REQ_TRANSMIT_DATA);
    m->TransferUserToRoom(205, 0);  // participant 204, camera 1
    EXPECT_EQ(3, lastMode);
    EXPECT_EQ("Emil (demo)", std::string(lastStrings[3]));
    ASSERT_TRUE(m_server.WaitForRequests(CMD_REQ_TRANSMIT_DATA, before + 1, 5000));
    std::vector<BYTE> req = m_server.LastRequest(CMD_REQ_TRANSMIT_DATA);
    ASSERT_GE(req.size(), 768u);
    ST_TRANSFER_CONF rec;
    memcpy(&rec, &req[req.size() - 768], 768);
    EXPECT_EQ(std::string(63, 'n'), std::string(rec.RoomName));
    EXPECT_EQ(0, rec.RoomName[63]);
    EXPECT_STREQ("127.0.0.1", rec.RoomIP);
    EXPECT_STREQ("100", rec.RoomID);
    EXPECT_STREQ("Emil (demo)", rec.UserName);
    EXPECT_STREQ("pw0", rec.UserPassw);
    EXPECT_STREQ("Moving", rec.PromptMsg);
}

TEST_F(RoomPresetTest, ThePresetDialogShowsCentredAndRelabels)
{
    WritePresets(2, 2);
    Open();
    m->SendMessage(WM_COMMAND, ID_CMD_ROOM_PRESETS + 0x10000, 0);
    EXPECT_TRUE(presets->IsWindowVisible());
    CRect rc;
    presets->GetWindowRect(&rc);
    EXPECT_EQ(CSize(400, 300), rc.Size());
    // Made hidden with the main window, it has its skins once shown: the
    // background and the buttons' faces.
    PlatformTest_RunUntilIdle();
    struct Case {
        CWnd* wnd;
        CPoint at;
        const char* skin;
        CPoint skinAt;
    } cases[] = {
        {presets, {300, 20}, "skins\\ZelBG\\Zel_R.bmp", {300, 20}},
        {presets, {5, 150}, "skins\\ZelBG\\Zel_R.bmp", {5, 150}},
        {&presets->m_btnClose, {10, 10}, "skins\\ZelBG\\close.bmp", {10, 10}},
        {&presets->m_btnAdd, {5, 3}, "skins\\ZelBG\\Zel_NM.bmp", {5, 3}},
        {&presets->m_btnOK, {5, 3}, "skins\\ZelBG\\Zel_NM.bmp", {5, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skin);
        CBitmap skin;
        ASSERT_TRUE(skin.Attach(LoadSkinBitmap(c.skin))) << "missing " << c.skin;
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&skin);
        const COLORREF want = dc.GetPixel(c.skinAt);
        dc.SelectObject(old);
        EXPECT_EQ(want, PlatformTest_ClientPixel(c.wnd->m_hWnd, c.at.x, c.at.y));
    }
    const char* shots = getenv("VELMORA_COMMAND_SHOTS");
    for (const char* lang : {"English.ini", "SimplifiedChinese.ini"}) {
        UseLanguage(lang);
        presets->LoadTexts();
        PlatformTest_RunUntilIdle();
        LVCOLUMN col = {};
        char text[64] = {};
        col.mask = LVCF_TEXT;
        col.pszText = text;
        col.cchTextMax = sizeof text;
        presets->m_list.GetColumn(4, &col);
        EXPECT_EQ(std::string(LoadLangText("CTRLS_RTCONFERPASSW")), text);
        if (shots && *shots) {
            EXPECT_TRUE(PlatformTest_SaveWindowPng(
                presets->m_hWnd, (std::string(shots) + "/room_presets_" + (lang[0] == 'E' ? "en" : "zh") + ".png").c_str()));
        }
    }
}

}  // namespace
}  // namespace maintest
