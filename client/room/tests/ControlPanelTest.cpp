// The control panel: enabled states from the real rights, the document
// toggles, speak and presenter looks, skin folders by language, and the
// nine popups read back from the menus.
#include "ControlPanel.h"

#include "NullConfSession.h"
#include "RoomTestSupport.h"
#include "ScopeExit.h"
#include "platform_internal.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace roomtest;
namespace fs = std::filesystem;

namespace {

// The main dialog: records the commands the panel posts or sends and, like
// the main window, moves the main area for 32842/32843.
class MainSink : public CWnd {
 public:
  FakeRoomHost* host = nullptr;
  std::vector<std::string> got;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    char line[48];
    std::snprintf(line, sizeof line, "%u/%u/%ld", (unsigned)LOWORD(wParam), (unsigned)HIWORD(wParam), (long)lParam);
    got.push_back(line);
    if (host && LOWORD(wParam) == 32843) host->mainArea = 4;
    if (host && LOWORD(wParam) == 32842) host->mainArea = 2;
    return TRUE;
  }
};

// A main window whose training switch behaves as the real one's: leaving
// gives the main area back to video.
class TrainingHost : public FakeRoomHost {
 public:
  void LeaveTrainingLayout() override {
    FakeRoomHost::LeaveTrainingLayout();
    layoutMode = 0;
    mainArea = 2;
  }
};

// Rights from the real conference wrapper over chosen configuration bytes.
class RightsHost : public TrainingHost {
 public:
  NullConfSession* session = nullptr;
  BOOL CheckRight(ConfRight right) override { return session && session->CheckRight(right); }
};

struct MenuEntry {
  UINT id;
  CString text;
  bool checked, grayed, separator, submenu;
};

std::vector<MenuEntry> ReadMenu(HMENU menu) {
  std::vector<MenuEntry> out;
  for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
    MENUITEMINFO mii = {};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_DATA | MIIM_SUBMENU;
    ::GetMenuItemInfo(menu, (UINT)i, TRUE, &mii);
    const BCMenuData* d = (const BCMenuData*)mii.dwItemData;
    out.push_back({mii.wID, d ? d->strText : CString(), (mii.fState & MFS_CHECKED) != 0,
                   (mii.fState & MFS_GRAYED) != 0, (mii.fType & MFT_SEPARATOR) != 0, mii.hSubMenu != nullptr});
  }
  return out;
}

const MenuEntry* Find(const std::vector<MenuEntry>& items, UINT id) {
  for (const MenuEntry& e : items)
    if (!e.separator && !e.submenu && e.id == id) return &e;
  return nullptr;
}

template <class Host>
class PanelFixture : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    // Clicks apart in time, so that two are never one double click.
    PlatformTest_UseManualClock(50000);
    SetRoomHost(&h);
    h.confControl = &conf;
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 1100, 200, NULL, NULL));
    main.host = &h;
    h.mainDlg = &main;
    ASSERT_TRUE(panel.CreatePanel(&main));
    panel.MoveWindow(0, 0, 1030, panel.GetPanelHeight());
    panel.ShowWindow(SW_SHOW);
    PlatformTest_RunUntilIdle();
  }
  void TearDown() override {
    panel.DestroyWindow();
    main.DestroyWindow();
    PlatformTest_UseRealClock();
    RoomTest::TearDown();
  }
  BOOL Enabled(UINT id) { return panel.GetDlgItem(id)->IsWindowEnabled(); }
  void Click(UINT id) {
    CRect rc;
    panel.GetDlgItem(id)->GetWindowRect(&rc);
    PlatformTest_AdvanceClock(1000);
    PlatformTest_Click(rc.CenterPoint().x, rc.CenterPoint().y);
    Pump();
  }
  std::vector<MenuEntry> Popup(CDlgControlPanel::Popup which) {
    panel.BuildMenus();
    panel.PreparePopup(which);
    return ReadMenu(panel.GetPopup(which)->m_hMenu);
  }
  Host h;
  MainSink main;
  CDlgControlPanel panel;
};

using ControlPanelTest = PanelFixture<TrainingHost>;
using ControlPanelRightsTest = PanelFixture<RightsHost>;

TEST_F(ControlPanelRightsTest, EnabledStatesAndShareTipsFollowTheRights) {
  NullConfSession session;
  CONFERENCE_INFO info{};
  veltest::ScopeExit giveBack([&] {
    session.m_pConfInfo = nullptr;
    session.m_pConfConfig = nullptr;
  });
  session.m_pConfInfo = &info;
  session.m_pConfConfig = info.bConfigInfo;
  h.session = &session;
  struct Case {
    const char* what;
    BYTE type, lead;
    WORD presenter;
    BYTE sync, screenMask, mediaMask;  // configuration bytes 0, 14 and 15
    int ext, layout, screen, media;
    const char* enabled;  // 1014 1087 1141 1139 1140 1134 1138
  } cases[] = {
      {"chair, nobody presents", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "1110011"},
      {"attendee following a presenter", 1, 0, 8, 1, 4, 1, 0, 0, 0, 0, "0001000"},
      {"attendee, presenter, no sync", 1, 0, 8, 0, 0, 0, 0, 0, 0, 0, "1110010"},
      {"attendee presenting", 1, 2, 4, 1, 2, 2, 0, 0, 1, 1, "1111111"},
      {"screen right but ext 6", 1, 2, 4, 1, 2, 2, 6, 0, 1, 0, "1110111"},
      {"chair in the training layout", 0, 0, 0, 0, 1, 1, 0, 7, 0, 0, "1111101"},
      {"ext 1 keeps video off", 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, "1111101"},
      {"ext 3 keeps video off", 0, 0, 0, 0, 1, 1, 3, 0, 0, 0, "1111101"},
      {"ext 2", 0, 0, 0, 0, 1, 1, 2, 0, 0, 0, "1111111"},
  };
  const UINT ids[7] = {1014, 1087, 1141, 1139, 1140, 1134, 1138};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    info.bUserType = c.type;
    info.bLeadingStatus = c.lead;
    session.m_wPresenterID = c.presenter;
    info.bConfigInfo[0] = c.sync;
    info.bConfigInfo[14] = c.screenMask;
    info.bConfigInfo[15] = c.mediaMask;
    h.extDisplayMode = c.ext;
    h.layoutMode = c.layout;
    h.screenBroadcasting = c.screen;
    h.mediaSharing = c.media;
    panel.UpdateButtonStates();
    std::string got;
    for (UINT id : ids) got += Enabled(id) ? '1' : '0';
    EXPECT_EQ(c.enabled, got);
    EXPECT_EQ(LoadLangText(c.screen ? "CTRLS_MENU_STOPSCREEN" : "CTRLS_MENU_STARTSCREEN"), panel.GetTip(1139));
    EXPECT_EQ(LoadLangText(c.media ? "CTRLS_MENU_STOPMEDIA" : "CTRLS_MENU_STARTMEDIA"), panel.GetTip(1140));
    // Speak, presenter and the training switch are never disabled here.
    EXPECT_TRUE(Enabled(1004));
    EXPECT_TRUE(Enabled(1143));
  }
}

// The Screen and Media buttons, set again once the main window has started
// or stopped a share: pressed while it runs, and a tip that says what the
// next press does.
TEST_F(ControlPanelTest, ShareButtonsTellWhatTheNextPressDoes) {
  for (int on : {1, 0}) {
    h.screenBroadcasting = h.mediaSharing = on;
    panel.UpdateScreenButton();
    panel.UpdateMediaButton();
    EXPECT_STREQ(on ? "Stop screen broadcast" : "Start screen broadcast", (LPCSTR)panel.GetTip(1139));
    EXPECT_STREQ(on ? "Stop media sharing" : "Start media sharing", (LPCSTR)panel.GetTip(1140));
  }
}

TEST_F(ControlPanelTest, DocumentTogglesPostTheMainAreaAndWriteTheDocumentByte) {
  struct Case {
    const char* what;
    BYTE area, doc;
    int layout;
    std::vector<UINT> clicks;
    std::vector<std::string> commands;  // as the main window got them
    BYTE finalDoc;
    bool leftTraining;
  } cases[] = {
      {"documents on and off", 2, 0, 0, {1138, 1138}, {"32843/1/0", "32842/1/0"}, 0, false},
      {"from co-browsing to documents and off", 4, 2, 0, {1138, 1138}, {"32843/1/0", "32842/1/0"}, 0, false},
      {"co-browsing on and off", 2, 0, 0, {1141, 1141}, {"32843/1/0", "32842/1/0"}, 0, false},
      {"from documents to co-browsing", 4, 1, 0, {1141}, {"32843/1/0"}, 2, false},
      {"documents from the training layout", 2, 0, 7, {1138}, {"32843/1/0"}, 1, true},
      {"co-browsing from the training layout", 4, 1, 7, {1141}, {"32843/1/0"}, 2, true},
      {"co-browsing only", 4, 1, 0, {1198}, {"32843/1/0"}, 2, false},
      {"co-browsing only from the training layout", 2, 0, 7, {1198}, {"32843/1/0"}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The panel's own document mode: back to none, then set by a toggle.
    h.rights[RIGHT_RECV_VIDEO] = TRUE;
    h.rights[RIGHT_PRESENT] = TRUE;
    h.layoutMode = 0;
    panel.UpdateButtonStates();
    if (panel.GetDocMode() != 0) {
      h.mainArea = 4;
      Click(panel.GetDocMode() == 1 ? 1138 : 1141);
      ASSERT_EQ(0, panel.GetDocMode());
    }
    if (c.doc) {
      h.mainArea = 2;
      Click(c.doc == 1 ? 1138 : 1141);
    }
    h.mainArea = c.area;
    h.layoutMode = c.layout;
    h.calls.clear();
    main.got.clear();
    for (UINT id : c.clicks) {
      if (id == 1198) {
        panel.SendMessage(WM_COMMAND, MAKEWPARAM(1198, BN_CLICKED), 0);
        // Sent, not posted: the main window has it before the call returns.
        EXPECT_EQ(1u, main.got.size());
      } else {
        Click(id);
      }
    }
    EXPECT_EQ(c.commands, main.got);
    EXPECT_EQ(c.finalDoc, h.docArea);
    EXPECT_EQ(c.finalDoc, panel.GetDocMode());
    EXPECT_EQ(c.leftTraining, !h.calls.empty() && h.calls.front() == "LeaveTrainingLayout()");
  }
}

TEST_F(ControlPanelTest, ButtonsReachTheConferenceTheMainWindowAndTheLayoutPopup) {
  h.rights[RIGHT_RECV_VIDEO] = TRUE;
  h.rights[RIGHT_SCREEN_BROADCAST] = TRUE;
  h.rights[RIGHT_MEDIA_SHARE] = TRUE;
  panel.UpdateButtonStates();
  Click(1006);
  Click(1004);
  EXPECT_EQ((std::vector<std::string>{"RequestSpeek()", "ObtainLeading()"}), conf.calls);
  Click(1087);
  Click(1139);
  Click(1140);
  EXPECT_EQ((std::vector<std::string>{"32910/1/0", "32851/1/0", "32866/1/0"}), main.got);
  Click(1014);
  h.layoutMode = 0;
  Click(1143);
  EXPECT_EQ((std::vector<std::string>{"ToggleChatArea()", "ShowChatArea(0)", "LayoutTraining(1)"}), h.calls);
  h.calls.clear();
  h.layoutMode = 7;
  Click(1143);
  EXPECT_EQ((std::vector<std::string>{"LeaveTrainingLayout()"}), h.calls);
  // The hidden buttons, as the sharing windows send them.
  main.got.clear();
  for (UINT id : {1005u, 1134u, 1090u}) panel.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)panel.GetDlgItem(id)->m_hWnd);
  Pump();
  EXPECT_EQ((std::vector<std::string>{"32853/1/0", "32842/1/0", "32856/1/0"}), main.got);
  // Enter and Esc leave the panel as it is.
  for (UINT key : {VK_RETURN, VK_ESCAPE}) {
    panel.SetFocus();
    PlatformTest_Key(key, TRUE);
    PlatformTest_Key(key, FALSE);
    Pump();
    EXPECT_TRUE(panel.IsWindowVisible());
  }
}

TEST_F(ControlPanelTest, SpeakAndPresenterLooksAndTips) {
  CHoverBitmapButton* speak = panel.GetStateButton(1006);
  CHoverBitmapButton* lead = panel.GetStateButton(1004);
  panel.SetSpeakState(2);
  EXPECT_TRUE(speak->GetCheckState());
  EXPECT_EQ(LoadLangText("CTRLS_TOOLTIP_UNSPEAKER"), panel.GetTip(1006));
  panel.SetSpeakState(1);
  EXPECT_TRUE(speak->GetCheckState());  // only the tip changes
  EXPECT_EQ(LoadLangText("CTRLS_TOOLTIP_UNAPPLY"), panel.GetTip(1006));
  panel.SetSpeakState(0);
  EXPECT_FALSE(speak->GetCheckState());
  EXPECT_EQ(LoadLangText("CTRLS_TOOLTIP_SPEAKER"), panel.GetTip(1006));

  // Somebody else presents: no tip or look changes, but the rights are
  // looked at again.
  h.rights[RIGHT_PRESENT] = TRUE;
  panel.UpdateButtonStates();
  ASSERT_TRUE(Enabled(1138));
  h.rights[RIGHT_PRESENT] = FALSE;
  panel.SetLeadState(2, FALSE);
  EXPECT_FALSE(lead->GetCheckState());
  EXPECT_EQ(LoadLangText("CTRLS_TOOLTIP_PRE"), panel.GetTip(1004));
  EXPECT_FALSE(Enabled(1138));
  panel.SetLeadState(2, TRUE);
  EXPECT_TRUE(lead->GetCheckState());
  EXPECT_EQ(LoadLangText("CTRLS_TOOLTIP_UNPRE"), panel.GetTip(1004));

  // A language switch while speaking keeps the look and the tip.
  panel.SetSpeakState(2);
  g_strLangFile = LangFile("SimplifiedChinese.ini").c_str();
  panel.ReloadTexts();
  EXPECT_TRUE(speak->GetCheckState());
  EXPECT_TRUE(lead->GetCheckState());
  EXPECT_EQ(LoadLangText("CTRLS_TOOLTIP_UNSPEAKER"), panel.GetTip(1006));
  EXPECT_NE(CString("Not found"), panel.GetTip(1006));
  CString text;
  panel.GetDlgItem(1108)->GetWindowText(text);
  EXPECT_EQ(LoadLangText("CTRLS_SYSTEM"), text);
  // The chat button's text and tip follow the chat area.
  for (BYTE hidden : {1, 0}) {
    SCOPED_TRACE(hidden);
    panel.SetChatHidden(hidden);
    const CString said = LoadLangText(hidden ? "CTRLS_TOOLTIP_CHAT" : "CTRLS_TOOLTIP_UNCHAT");
    panel.GetDlgItem(1014)->GetWindowText(text);
    EXPECT_EQ(said, text);
    EXPECT_EQ(said, panel.GetTip(1014));
  }
}

TEST_F(ControlPanelTest, PlacesBothRowsAndReportsItsHeight) {
  CBitmap top, body;
  EXPECT_GT(panel.GetPanelHeight(), 65);  // the lower row ends at 65
  for (int slot = 0; slot < 9; ++slot) {
    const UINT ids[9] = {1006, 1004, 1138, 1139, 1140, 1141, 1143, 1087, 1014};
    CRect rc;
    panel.GetDlgItem(ids[slot])->GetWindowRect(&rc);
    panel.ScreenToClient(&rc);
    EXPECT_EQ(CDlgControlPanel::LowerSlot(slot), rc) << ids[slot];
  }
  CRect terminal;
  panel.GetDlgItem(1178)->GetWindowRect(&terminal);
  panel.ScreenToClient(&terminal);
  EXPECT_EQ(CRect(-495, 0, -416, 22), terminal);  // outside the panel
  EXPECT_FALSE(panel.GetDlgItem(1005)->IsWindowVisible());
  EXPECT_FALSE(panel.GetDlgItem(1198)->IsWindowVisible());
  // A panel narrower than the row (a 960-pixel screen) closes the row up:
  // the chat button, last, still shows whole, the buttons keep their order
  // and at 960 none covers another; wide again, the row is as it was.
  for (int width : {960, 1011, 880, 1030}) {
    SCOPED_TRACE(width);
    panel.MoveWindow(0, 0, width, panel.GetPanelHeight());
    const UINT ids[9] = {1006, 1004, 1138, 1139, 1140, 1141, 1143, 1087, 1014};
    CRect before;
    for (int slot = 0; slot < 9; ++slot) {
      CRect rc;
      panel.GetDlgItem(ids[slot])->GetWindowRect(&rc);
      panel.ScreenToClient(&rc);
      EXPECT_EQ(88, rc.Width()) << ids[slot];
      EXPECT_LE(rc.right, width) << ids[slot];
      if (width >= 1011) {
        EXPECT_EQ(CDlgControlPanel::LowerSlot(slot), rc) << ids[slot];
      }
      if (slot > 0 && width >= 960) {
        EXPECT_GE(rc.left, before.right) << ids[slot];
      }
      if (slot > 0) {
        EXPECT_GT(rc.left, before.left) << ids[slot];
      }
      before = rc;
    }
  }
}

// The pixels a button shows equal the file's (from the folder the language
// picks) and differ from another folder's.
class ControlPanelSkinTest : public ControlPanelTest {
 protected:
  std::vector<uint32_t> FilePixels(const std::string& path) {
    std::vector<uint32_t> px;
    HBITMAP bmp = (HBITMAP)::LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    EXPECT_TRUE(bmp) << path;
    if (!bmp) return px;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 88;
    bi.bmiHeader.biHeight = -38;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    px.resize(88 * 38);
    HDC dc = ::GetDC(nullptr);
    ::GetDIBits(dc, bmp, 0, 38, px.data(), &bi, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, dc);
    ::DeleteObject(bmp);
    for (auto& p : px) p &= 0xFFFFFF;
    return px;
  }
  std::vector<uint32_t> ButtonPixels(UINT id) {
    panel.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
    std::vector<uint32_t> px;
    int w = 0, hgt = 0;
    EXPECT_TRUE(PlatformTest_WindowPixels(panel.GetDlgItem(id)->m_hWnd, px, w, hgt));
    EXPECT_EQ(88, w);
    EXPECT_EQ(38, hgt);
    for (auto& p : px) p &= 0xFFFFFF;
    return px;
  }
};

TEST_F(ControlPanelSkinTest, TheLanguageNamePicksTheSkinFolder) {
  struct Case {
    const char* language;
    const char* folder;
  } cases[] = {{"English", "ZelControl_En"},      {"Traditional Chinese", "ZelTraditional"},
               {"Simplified Chinese", "ZelMEN"}, {"Japanese", "ZelMEN"},
               {"Klingon", "ZelMEN"}};
  fs::path dir = fs::path(::testing::TempDir()) / ("cp_lang_" + std::to_string(getpid()));
  fs::create_directories(dir);
  veltest::ScopeExit clean([&] { fs::remove_all(dir); });
  std::string bin = VELMORA_BIN_DIR;
  h.rights[RIGHT_PRESENT] = TRUE;
  PlatformTest_MouseMove(1090, 190);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    fs::path lang = dir / (std::string(c.language) + ".ini");
    std::ofstream(lang) << "[ClientInfo]\nLanguage=" << c.language << "\n\n[StrInfo]\nCTRLS_SYSTEM=x\n";
    g_strLangFile = lang.string().c_str();
    panel.ReloadTexts();
    EXPECT_EQ(CString("skins\\") + c.folder + "\\", panel.GetSkinFolder());
    std::vector<uint32_t> shown = ButtonPixels(1138);
    EXPECT_TRUE(shown == FilePixels(bin + "/skins/" + c.folder + "/ZelBD2.bmp"));
    const char* other = std::string(c.folder) == "ZelMEN" ? "ZelControl_En" : "ZelMEN";
    EXPECT_FALSE(shown == FilePixels(bin + "/skins/" + other + "/ZelBD2.bmp"));
  }
}

TEST_F(ControlPanelSkinTest, AMissingBitmapLeavesTheOtherButtonsDrawn) {
  // A skin folder without the speak button's normal face.
  fs::path root = fs::path(::testing::TempDir()) / ("cp_skins_" + std::to_string(getpid()));
  fs::create_directories(root / "skins");
  veltest::ScopeExit clean([&] {
    ::SetCurrentDirectory(VELMORA_BIN_DIR);
    fs::remove_all(root);
  });
  fs::copy(fs::path(VELMORA_BIN_DIR) / "skins" / "ZelMEN", root / "skins" / "ZelMEN");
  fs::remove(root / "skins" / "ZelMEN" / "ZelCBS3.bmp");
  g_strLangFile = LangFile("SimplifiedChinese.ini").c_str();
  PlatformTest_MouseMove(1090, 190);
  ::SetCurrentDirectory(root.string().c_str());
  panel.ReloadTexts();
  std::vector<uint32_t> lead = ButtonPixels(1004);
  EXPECT_TRUE(lead == FilePixels((root / "skins" / "ZelMEN" / "ZelCZ3.bmp").string()));
  // Nothing of the speak faces is drawn over the panel's background.
  std::vector<uint32_t> speak = ButtonPixels(1006);
  std::vector<uint32_t> normal = FilePixels(std::string(VELMORA_BIN_DIR) + "/skins/ZelMEN/ZelCBS3.bmp");
  EXPECT_FALSE(speak == normal);
}

// The buttons' window texts (what the test port and screen readers see) are
// those of the language in use, after a switch too.
TEST_F(ControlPanelTest, ButtonTextsFollowTheLanguage) {
  const UINT lower[] = {1006, 1004, 1005, 1138, 1139, 1140, 1141, 1143, 1087, 1014, 1134, 1086, 1144, 1090, 1198};
  const struct {
    const char* file;
    bool chinese;
  } cases[] = {{"SimplifiedChinese.ini", true}, {"English.ini", false}, {"SimplifiedChinese.ini", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    g_strLangFile = LangFile(c.file).c_str();
    panel.ReloadTexts();
    for (UINT id : lower) {
      CString text;
      panel.GetDlgItem(id)->GetWindowText(text);
      const std::string utf8 = velmora::AcpToUtf8((LPCSTR)text);
      const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char ch) { return (unsigned char)ch < 0x80; });
      EXPECT_FALSE(utf8.empty()) << id;
      EXPECT_EQ(!c.chinese, ascii) << id << ": " << utf8;
    }
  }
}

// ---- popups ----------------------------------------------------------------------------------

TEST_F(ControlPanelTest, ManagePopupForAttendeeAndChair) {
  CONFERENCE_INFO info{};
  h.confInfo = &info;
  struct Case {
    const char* what;
    BYTE type, locked, chairSetting, attribute, mode;
    const char* chairKey;
    CString lockCaption;
    bool chairGrey;
    bool chairOnlyGrey;  // lock, silence, modes, banner, permissions, sync
    bool free, chairMode;
  } cases[] = {
      {"attendee, no chair applications", 1, 0, 0, 0, 0, "CTRLS_MENU_CHAIR", LoadLangText("CTRLS_LOCKCONF"), true, true,
       true, false},
      {"attendee may apply", 1, 0, 1, 0, 1, "CTRLS_MENU_CHAIR", LoadLangText("CTRLS_LOCKCONF"), false, true, false,
       true},
      {"attendee marked", 1, 0, 1, 1, 2, "CTRLS_MENU_CHAIR", LoadLangText("CTRLS_LOCKCONF"), true, true, false, false},
      {"attendee, locked", 1, 1, 1, 0, 0, "CTRLS_MENU_CHAIR", LoadLangText("CTRLS_UNLOCKCONF") + "  ", false, true,
       true, false},
      {"chair, locked", 0, 1, 0, 0, 0, "CTRLS_MENU_UNCHAIR", LoadLangText("CTRLS_UNLOCKCONF"), false, false, true,
       false},
      {"chair", 0, 0, 0, 0, 1, "CTRLS_MENU_UNCHAIR", LoadLangText("CTRLS_LOCKCONF"), false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.myUserType = c.type;
    h.confLocked = c.locked;
    h.settings[SETTING_CHAIR_APPLY] = c.chairSetting;
    conf.me.bApplyChair = c.attribute;
    info.bConfMode = c.mode;
    auto m = Popup(CDlgControlPanel::POPUP_MANAGE);
    ASSERT_EQ(18u, m.size());
    EXPECT_EQ(32913u, m[0].id);
    EXPECT_EQ(LoadLangText(c.chairKey), Find(m, 32913)->text);
    EXPECT_EQ(c.lockCaption, Find(m, 32912)->text);
    EXPECT_EQ(c.chairGrey, Find(m, 32913)->grayed);
    for (UINT id : {32912u, 32921u, 32939u, 32940u, 32858u, 32928u, 32929u, 32930u, 32931u, 32944u, 32941u, 32943u,
                    32914u})
      EXPECT_EQ(c.chairOnlyGrey, Find(m, id)->grayed) << id;
    EXPECT_EQ(c.free, Find(m, 32939)->checked);
    EXPECT_EQ(c.chairMode, Find(m, 32940)->checked);
  }
}

TEST_F(ControlPanelTest, ManagePopupChecksFollowTheSettings) {
  h.myUserType = 0;
  struct Case {
    BYTE s1, s2, s3, s4, s5, s6;
    BOOL notFollowing;
    const char* checks;  // 32928 32929 32930 32931 32944 32941 32943 32914
  } cases[] = {
      {0, 0, 0, 0, 0, 0, FALSE, "00000100"}, {1, 1, 2, 0, 0, 0, TRUE, "10001001"},
      {2, 0, 0, 4, 0, 0, FALSE, "01000010"}, {1, 0, 0, 0, 8, 2, FALSE, "00110000"},
  };
  const UINT ids[8] = {32928, 32929, 32930, 32931, 32944, 32941, 32943, 32914};
  for (const Case& c : cases) {
    h.settings = {{1, c.s1}, {2, c.s2}, {3, c.s3}, {4, c.s4}, {5, c.s5}, {6, c.s6}};
    h.notFollowing = c.notFollowing;
    auto m = Popup(CDlgControlPanel::POPUP_MANAGE);
    std::string got;
    for (UINT id : ids) got += Find(m, id)->checked ? '1' : '0';
    EXPECT_EQ(c.checks, got);
  }
}

TEST_F(ControlPanelTest, RequestAndOperationPopups) {
  // Before the main window reported an audio device the speak entry is grey.
  auto r = Popup(CDlgControlPanel::POPUP_REQUEST);
  ASSERT_EQ(8u, r.size());
  EXPECT_TRUE(Find(r, 32779)->grayed);
  EXPECT_TRUE(Find(r, 32856)->grayed);
  EXPECT_EQ(LoadLangText("CTRLS_MENU_RECORD"), Find(r, 32856)->text);
  panel.EnableSpeakButton(TRUE);
  h.mySpeak = 2;
  h.recording = TRUE;
  h.rights[RIGHT_RECORD] = TRUE;
  r = Popup(CDlgControlPanel::POPUP_REQUEST);
  EXPECT_FALSE(Find(r, 32779)->grayed);
  EXPECT_EQ(LoadLangText("CTRLS_TOOLTIP_UNSPEAKER"), Find(r, 32779)->text);
  EXPECT_EQ(LoadLangText("CTRLS_MENU_UNRECORD"), Find(r, 32856)->text);
  EXPECT_FALSE(Find(r, 32856)->grayed);

  auto o = Popup(CDlgControlPanel::POPUP_OPERATION);
  ASSERT_EQ(8u, o.size());
  for (UINT id : {32936u, 32851u, 32866u}) EXPECT_TRUE(Find(o, id)->grayed) << id;
  EXPECT_EQ(LoadLangText("CTRLS_MENU_STARTSCREEN") + "  ", Find(o, 32851)->text);
  EXPECT_EQ(LoadLangText("CTRLS_TOOLTIP_PRE"), Find(o, 32780)->text);
  h.screenBroadcasting = 1;
  h.mediaSharing = 1;
  o = Popup(CDlgControlPanel::POPUP_OPERATION);  // sharing without the rights keeps the start captions
  EXPECT_EQ(LoadLangText("CTRLS_MENU_STARTMEDIA") + "  ", Find(o, 32866)->text);
  h.rights[RIGHT_PRESENT] = h.rights[RIGHT_SCREEN_BROADCAST] = h.rights[RIGHT_MEDIA_SHARE] = TRUE;
  h.myLeading = 1;
  o = Popup(CDlgControlPanel::POPUP_OPERATION);
  for (UINT id : {32936u, 32851u, 32866u}) EXPECT_FALSE(Find(o, id)->grayed) << id;
  EXPECT_EQ(LoadLangText("CTRLS_MENU_STOPSCREEN") + "  ", Find(o, 32851)->text);
  EXPECT_EQ(LoadLangText("CTRLS_MENU_STOPMEDIA") + "  ", Find(o, 32866)->text);
  EXPECT_EQ(LoadLangText("CTRLS_TOOLTIP_UNPRE"), Find(o, 32780)->text);
}

TEST_F(ControlPanelTest, LayoutPopupFollowsModesRightsAndMonitors) {
  const UINT layouts[10] = {32907, 32900, 32901, 32902, 32903, 32904, 32908, 32905, 32906, 32909};
  auto m = Popup(CDlgControlPanel::POPUP_LAYOUT);
  ASSERT_EQ(25u, m.size());
  for (UINT id : layouts) EXPECT_TRUE(Find(m, id)->grayed) << id;  // no right 9
  h.rights[RIGHT_RECV_VIDEO] = TRUE;
  struct Case {
    const char* what;
    int ext, layout;
    BYTE area;
    WORD mainVideo;
    BOOL chat, second;
    UINT checkedLayout;         // 0: none
    bool othersGrey, fullMainGrey, videoGrey;
    UINT checkedArea;
  } cases[] = {
      {"four videos", 0, 1, 2, 8, TRUE, TRUE, 32901, false, false, false, 32842},
      {"training, documents", 0, 7, 4, 0, FALSE, FALSE, 32907, false, false, true, 32843},
      {"second screen mode 3", 3, 0, 2, 0, TRUE, TRUE, 32900, true, true, false, 32842},
      {"second screen mode 1, four", 1, 1, 16, 0, TRUE, FALSE, 0, true, false, false, 32844},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.extDisplayMode = c.ext;
    h.layoutMode = c.layout;
    h.mainArea = c.area;
    h.mainVideoID = c.mainVideo;
    h.chatVisible = c.chat;
    h.secondMonitor = c.second;
    m = Popup(CDlgControlPanel::POPUP_LAYOUT);
    for (UINT id : layouts) {
      EXPECT_EQ(id == c.checkedLayout, Find(m, id)->checked) << id;
      EXPECT_EQ(id != 32900 && c.othersGrey, Find(m, id)->grayed) << id;
    }
    EXPECT_EQ(c.fullMainGrey, Find(m, 32924)->grayed);
    EXPECT_EQ(c.videoGrey, Find(m, 32842)->grayed);
    for (UINT id : {32842u, 32843u, 32844u, 32845u}) EXPECT_EQ(id == c.checkedArea, Find(m, id)->checked) << id;
    EXPECT_EQ(c.chat != 0, Find(m, 32911)->checked);
    for (UINT id : {32875u, 32879u, 32876u, 32877u, 32878u}) EXPECT_EQ(!c.second, Find(m, id)->grayed) << id;
    EXPECT_TRUE(Find(m, 32844)->grayed);  // no screen broadcast runs
  }
  // The shared media and the screen broadcast: offered to the sender and to
  // whoever receives it, with right 9.
  struct Shared {
    int state;
    BOOL right9;
    bool grey;
  } shared[] = {{0, TRUE, true}, {1, TRUE, false}, {2, TRUE, false}, {2, FALSE, true}};
  for (const Shared& c : shared) {
    h.mediaShareState = h.screenBroadcastState = c.state;
    h.rights[RIGHT_RECV_VIDEO] = c.right9;
    m = Popup(CDlgControlPanel::POPUP_LAYOUT);
    EXPECT_EQ(c.grey, Find(m, 32845)->grayed) << "media, state " << c.state << " right 9 " << c.right9;
    EXPECT_EQ(c.grey, Find(m, 32844)->grayed) << "screen, state " << c.state << " right 9 " << c.right9;
  }
}

TEST_F(ControlPanelTest, LanguageSubmenuChecksTheCurrentLanguage) {
  fs::path dir = fs::path(::testing::TempDir()) / ("cp_menu_" + std::to_string(getpid()));
  fs::create_directories(dir);
  veltest::ScopeExit clean([&] { fs::remove_all(dir); });
  struct Case {
    const char* language;
    UINT checked;
  } cases[] = {{"English", 32860}, {"Simplified Chinese", 32861}, {"Traditional Chinese", 32862},
               {"Japanese", 32889}, {"Deutsch", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    fs::path lang = dir / "lang.ini";
    std::ofstream(lang) << "[ClientInfo]\nLanguage=" << c.language << "\n\n[StrInfo]\nCTRLS_MENU_LAN=Lang\n";
    g_strLangFile = lang.string().c_str();
    auto sys = Popup(CDlgControlPanel::POPUP_SYSTEM);
    ASSERT_EQ(4u, sys.size());
    EXPECT_EQ(32935u, sys[0].id);
    EXPECT_TRUE(sys[1].submenu);
    EXPECT_EQ(CString("Lang  "), sys[1].text);
    EXPECT_TRUE(sys[2].separator);
    EXPECT_EQ(32777u, sys[3].id);
    auto lang4 = ReadMenu(panel.GetPopup(CDlgControlPanel::POPUP_LANGUAGE)->m_hMenu);
    ASSERT_EQ(4u, lang4.size());
    for (const MenuEntry& e : lang4) EXPECT_EQ(e.id == c.checked, e.checked) << e.id;
  }
  // Only a language with a file in the program's Lng folder can be chosen.
  fs::create_directories(dir / "Lng");
  std::ofstream(dir / "Lng" / "a.ini") << "[ClientInfo]\nLanguage=English\n";
  std::ofstream(dir / "Lng" / "b.ini") << "[ClientInfo]\nLanguage=Japanese\n";
  const CString appDir = g_strAppDir;
  veltest::ScopeExit restore([&] { g_strAppDir = appDir; });
  g_strAppDir = (dir.string() + "/").c_str();
  Popup(CDlgControlPanel::POPUP_SYSTEM);
  for (const MenuEntry& e : ReadMenu(panel.GetPopup(CDlgControlPanel::POPUP_LANGUAGE)->m_hMenu))
    EXPECT_EQ(e.id == 32861 || e.id == 32862, e.grayed) << e.id;
  // The submenu entry is measured 22 high and nothing else.
  MEASUREITEMSTRUCT mis = {};
  mis.CtlType = ODT_MENU;
  mis.itemID = (UINT)(UINT_PTR)panel.GetPopup(CDlgControlPanel::POPUP_LANGUAGE)->m_hMenu;
  mis.itemWidth = 5;
  panel.SendMessage(WM_MEASUREITEM, 0, (LPARAM)&mis);
  EXPECT_EQ(22u, mis.itemHeight);
  EXPECT_EQ(5u, mis.itemWidth);
}

TEST_F(ControlPanelTest, SmallPopupsAndAChosenEntryReachTheMainWindow) {
  auto cs = Popup(CDlgControlPanel::POPUP_CONFSET);
  ASSERT_EQ(2u, cs.size());
  EXPECT_EQ(32776u, cs[0].id);
  EXPECT_EQ(32857u, cs[1].id);
  auto help = Popup(CDlgControlPanel::POPUP_HELP);
  ASSERT_EQ(2u, help.size());
  EXPECT_EQ(32887u, help[0].id);
  auto term = Popup(CDlgControlPanel::POPUP_TERMINAL);
  ASSERT_EQ(1u, term.size());
  EXPECT_EQ(32977u, term[0].id);

  // Opened by its button, read while it is shown, the second entry chosen.
  std::vector<MenuEntry> seen;
  bool shown = false;
  int step = 0;
  PlatformTest_SetMenuIdleHook([&] {
    HMENU menu = panel.GetPopup(CDlgControlPanel::POPUP_CONFSET)->m_hMenu;
    if (step++ == 0) {
      shown = PlatformTest_MenuPopupWindow(menu) != nullptr;
      seen = ReadMenu(menu);
      for (UINT key : {(UINT)VK_DOWN, (UINT)VK_DOWN, (UINT)VK_RETURN}) {
        PlatformTest_Key(key, TRUE);
        PlatformTest_Key(key, FALSE);
      }
    }
  });
  veltest::ScopeExit unhook([] { PlatformTest_SetMenuIdleHook(nullptr); });
  Click(1176);
  PlatformTest_SetMenuIdleHook(nullptr);
  EXPECT_TRUE(shown);
  EXPECT_EQ(2u, seen.size());
  EXPECT_EQ((std::vector<std::string>{"32857/1/0"}), main.got);
}

}  // namespace
