// The settings dialogs: the audio/video host with a recording device page,
// the system host and its option page writing [ClientInfo].
#include "DlgSettings.h"

#include "RoomTestSupport.h"
#include "ScopeExit.h"
#include "shlobj.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace roomtest;
namespace fs = std::filesystem;

namespace {

// The device page's stand-in until the real page lands: records the
// commands and the tab-change message it gets.
class RecordingPage : public CWnd {
 public:
  std::vector<std::string> got;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) {
      got.push_back("command " + std::to_string(LOWORD(wParam)));
      return 0;
    }
    if (message == WM_SKINTAB_PAGECHANGED) got.push_back("tab changed");
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

RecordingPage* g_page = nullptr;
HWND LocatePage() { return g_page ? g_page->m_hWnd : nullptr; }

// Drives the next modal dialog the thread opens (a CBT hook, as the
// platform's own dialog tests do): the script gets the dialog and its texts.
class DialogScript {
 public:
  // Windows of the test itself (the settings dialog being shown) are passed over.
  explicit DialogScript(std::function<void(HWND)> script, HWND ignore = nullptr) {
    s_script = std::move(script);
    s_ignore = ignore;
    m_hook = ::SetWindowsHookEx(WH_CBT, Hook, nullptr, ::GetCurrentThreadId());
  }
  ~DialogScript() {
    ::UnhookWindowsHookEx(m_hook);
    s_script = nullptr;
  }
  static std::string AllText(HWND dlg) {
    std::string all;
    for (HWND c = ::GetWindow(dlg, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
      char buf[512] = "";
      ::GetWindowText(c, buf, sizeof buf);
      all += buf;
      all += "|";
    }
    return all;
  }

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp) {
    char cls[32] = "";
    if (code == HCBT_ACTIVATE && s_script && (HWND)wp != s_ignore && ::GetClassName((HWND)wp, cls, sizeof cls) &&
        std::string(cls) == "#32770") {
      auto script = std::move(s_script);  // the next dialog only
      s_script = nullptr;
      s_scripted = (HWND)wp;
      script((HWND)wp);
    }
    // Its texts as it closes, when it has set them all.
    if (code == HCBT_DESTROYWND && (HWND)wp == s_scripted) {
      closingText = AllText(s_scripted);
      s_scripted = nullptr;
    }
    return ::CallNextHookEx(nullptr, code, wp, lp);
  }
  static inline std::function<void(HWND)> s_script;
  static inline HWND s_ignore = nullptr;
  static inline HWND s_scripted = nullptr;

 public:
  static inline std::string closingText;
  HHOOK m_hook;
};

class AVSettingTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, NULL, NULL));
    ASSERT_TRUE(dlg.CreatePanel(&main));
    ASSERT_TRUE(page.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD, CRect(0, 0, 300, 200), dlg.GetTabCtrl(), 151));
    dlg.AddPage(&page, "Audio");
    dlg.AddPage(&page, "Video");
    g_page = &page;
    SetDevicePageLocator(LocatePage);
    dlg.ShowWindow(SW_SHOW);
    Pump();
  }
  void TearDown() override {
    SetDevicePageLocator(nullptr);
    g_page = nullptr;
    dlg.DestroyWindow();
    main.DestroyWindow();
    RoomTest::TearDown();
  }
  CWnd main;
  CDlgAVSetting dlg;
  RecordingPage page;
};

TEST_F(AVSettingTest, ApplyRestoreAndTabChangeReachTheDevicePage) {
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SET_DEFAULTS, BN_CLICKED), (LPARAM)dlg.GetDlgItem(IDC_SET_DEFAULTS)->m_hWnd);
  EXPECT_TRUE(page.got.empty());  // posted, not sent
  Pump();
  EXPECT_EQ((std::vector<std::string>{"command 1092"}), page.got);
  EXPECT_TRUE(dlg.IsWindowVisible());

  page.got.clear();
  CTabCtrl* tab = (CTabCtrl*)dlg.GetTabCtrl();
  CRect item;
  tab->GetItemRect(1, &item);
  tab->ClientToScreen(&item);
  PlatformTest_Click(item.CenterPoint().x, item.CenterPoint().y);
  Pump();
  EXPECT_EQ(1, tab->GetCurSel());
  EXPECT_EQ((std::vector<std::string>{"tab changed"}), page.got);

  page.got.clear();
  CRect apply;
  dlg.GetDlgItem(IDC_SET_APPLY)->GetWindowRect(&apply);
  PlatformTest_Click(apply.CenterPoint().x, apply.CenterPoint().y);
  Pump();
  EXPECT_EQ((std::vector<std::string>{"command 1015"}), page.got);
  EXPECT_FALSE(dlg.IsWindowVisible());
}

TEST_F(AVSettingTest, TextsFollowTheLanguage) {
  for (const char* file : {"English.ini", "SimplifiedChinese.ini"}) {
    g_strLangFile = LangFile(file).c_str();
    dlg.ReloadTexts();
    CString text;
    dlg.GetWindowText(text);
    EXPECT_EQ(LoadLangText("CTRLS_MENU_OPTION"), text);
    dlg.GetDlgItem(IDC_SET_APPLY)->GetWindowText(text);
    EXPECT_EQ(LoadLangText("CTRLS_APPLY"), text);
    dlg.GetDlgItem(IDC_SET_DEFAULTS)->GetWindowText(text);
    EXPECT_EQ(LoadLangText("CTRLS_DS"), text);
    EXPECT_NE(CString("Not found"), text);
    // Each button is the size of its face and its caption lies whole on
    // it, with a margin on both sides.
    const struct {
      int id;
      const char* face;
    } faces[] = {{IDC_SET_DEFAULTS, "skins\\ZelBG\\Zel_ML.bmp"},
                 {IDC_SET_APPLY, "skins\\ZelBG\\Zel_NMV.bmp"},
                 {IDCANCEL, "skins\\ZelBG\\Zel_NMV.bmp"}};
    for (const auto& f : faces) {
      CWnd* b = dlg.GetDlgItem(f.id);
      b->GetWindowText(text);
      SCOPED_TRACE(std::string(file) + " " + (LPCTSTR)text);
      HBITMAP face = (HBITMAP)::LoadImage(nullptr, f.face, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
      BITMAP bm = {};
      ASSERT_TRUE(face && ::GetObject(face, sizeof bm, &bm)) << f.face;
      ::DeleteObject(face);
      CRect rc;
      b->GetClientRect(rc);
      EXPECT_EQ(bm.bmWidth, rc.Width());
      EXPECT_EQ(bm.bmHeight, rc.Height());
      HDC dc = ::GetDC(b->m_hWnd);
      HGDIOBJ old = ::SelectObject(dc, (HFONT)b->SendMessage(WM_GETFONT));
      SIZE ext = {};
      ::GetTextExtentPoint32(dc, text, text.GetLength(), &ext);
      ::SelectObject(dc, old);
      ::ReleaseDC(b->m_hWnd, dc);
      EXPECT_LE(ext.cx + 8, rc.Width());
      EXPECT_LE(ext.cy, rc.Height());
    }
    char buf[64] = "";
    TCITEM ti = {};
    ti.mask = TCIF_TEXT;
    ti.pszText = buf;
    ti.cchTextMax = sizeof buf;
    ((CTabCtrl*)dlg.GetTabCtrl())->GetItem(1, &ti);
    EXPECT_EQ(LoadLangText("CTRL_IDD151_2035"), CString(buf));
  }
}

// The option page inside the system settings dialog, with the program's
// folder (and so its ini file) in a fresh folder.
class OptionTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    home = fs::path(::testing::TempDir()) / ("option_" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "Rec");
    fs::create_directories(home / "ReceiveFile");
    const char* old = std::getenv("VELMORA_HOME");
    oldHome = old ? old : "";
    setenv("VELMORA_HOME", home.string().c_str(), 1);
    g_strRecordPath = (home / "Rec").string().c_str();
    g_strReceivePath = (home / "ReceiveFile").string().c_str();
    g_nCycleInterval = 6;
    g_bUseLVCycle = 0;
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 900, 700, NULL, NULL));
    host.mainDlg = &main;
    ASSERT_TRUE(dlg.CreatePanel(&main));
    option = dlg.GetOptionPage();
    ASSERT_TRUE(option && option->m_hWnd);
    // The ini file beside the program, which is in the fresh folder.
    ASSERT_NE(-1, option->m_strIniPath.Find(home.filename().string().c_str())) << (LPCTSTR)option->m_strIniPath;
    ::GetCurrentDirectory(sizeof cwd, cwd);
  }
  void TearDown() override {
    dlg.DestroyWindow();
    main.DestroyWindow();
    if (oldHome.empty())
      unsetenv("VELMORA_HOME");
    else
      setenv("VELMORA_HOME", oldHome.c_str(), 1);
    g_strRecordPath = g_strReceivePath = "";
    fs::remove_all(home);
    RoomTest::TearDown();
  }
  // The host's OK: posts IDOK to the page and hides.
  void PressOK() {
    dlg.ShowWindow(SW_SHOW);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SET_APPLY, BN_CLICKED), (LPARAM)dlg.GetDlgItem(IDC_SET_APPLY)->m_hWnd);
    EXPECT_FALSE(dlg.IsWindowVisible());
    Pump();
    // The folder test never leaves the process's current folder.
    char now[1024] = "";
    ::GetCurrentDirectory(sizeof now, now);
    EXPECT_STREQ(cwd, now);
  }
  std::string Ini() {
    std::ifstream in(home / "Velmora.ini");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all;
  }
  std::string Key(const char* key) {
    char buf[512] = "";
    ::GetPrivateProfileString("ClientInfo", key, "<none>", buf, sizeof buf, (home / "Velmora.ini").string().c_str());
    return buf;
  }
  fs::path home;
  std::string oldHome;
  char cwd[1024] = "";
  CWnd main;
  CDlgSysSetting dlg;
  CDlgOption* option = nullptr;
};

TEST_F(OptionTest, ShowsTheWrappersValuesAndOkWithNothingChangedWritesOnlyTheInterval) {
  CString text;
  option->GetDlgItemText(IDC_OPT_RECORDPATH, text);
  EXPECT_EQ(g_strRecordPath, text);
  option->GetDlgItemText(IDC_OPT_RECEIVEPATH, text);
  EXPECT_EQ(g_strReceivePath, text);
  EXPECT_EQ(6u, option->GetDlgItemInt(IDC_OPT_INTERVAL));
  EXPECT_FALSE(option->IsDlgButtonChecked(IDC_OPT_USELVCYCLE));
  EXPECT_TRUE(option->IsDlgButtonChecked(IDC_OPT_AUTOCHAT));
  PressOK();
  EXPECT_EQ("6", Key("CycleLVInterval"));
  for (const char* key : {"recordpath", "receivepath", "UseLVCycle"}) EXPECT_EQ("<none>", Key(key)) << key;
  EXPECT_EQ((std::vector<std::string>{"SetCycleInterval(6000)"}), host.calls);
}

TEST_F(OptionTest, AnIntervalOutsideItsRangeIsRefusedAndNothingStored) {
  const struct {
    const char* typed;
    const char* message;  // the class library's own
  } cases[] = {{"4", "between 5 and 500"}, {"501", "between 5 and 500"}, {"x", "Please enter a positive integer."}};
  for (const auto& c : cases) {
    const char* bad = c.typed;
    SCOPED_TRACE(bad);
    option->SetDlgItemText(IDC_OPT_INTERVAL, bad);
    std::string shown;
    {
      DialogScript script([&](HWND box) {
        shown = DialogScript::AllText(box);
        ::PostMessage(box, WM_COMMAND, IDOK, 0);
      }, dlg.m_hWnd);
      PressOK();
    }
    EXPECT_NE(std::string::npos, shown.find(c.message)) << shown;
    EXPECT_EQ("", Ini());
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(6, g_nCycleInterval);
  }
  option->SetDlgItemText(IDC_OPT_INTERVAL, "500");
  PressOK();
  EXPECT_EQ("500", Key("CycleLVInterval"));
  EXPECT_EQ(500, g_nCycleInterval);
}

TEST_F(OptionTest, CheckingOwnVideosWritesTheFlagAndLetsTheRotationShowThem) {
  CWnd* box = option->GetDlgItem(IDC_OPT_USELVCYCLE);
  CRect rc;
  box->GetWindowRect(&rc);
  dlg.ShowWindow(SW_SHOW);
  Pump();
  PlatformTest_Click(rc.left + 5, rc.CenterPoint().y);
  Pump();
  ASSERT_TRUE(option->IsDlgButtonChecked(IDC_OPT_USELVCYCLE));
  PressOK();
  EXPECT_EQ("1", Key("UseLVCycle"));
  EXPECT_EQ(1, g_bUseLVCycle);
  EXPECT_EQ((std::vector<std::string>{"SetCycleInterval(6000)", "SetCycleEnabled(0)"}), host.calls);
  // Clearing it again: the rotation skips them.
  host.calls.clear();
  option->CheckDlgButton(IDC_OPT_USELVCYCLE, BST_UNCHECKED);
  PressOK();
  EXPECT_EQ("0", Key("UseLVCycle"));
  EXPECT_EQ((std::vector<std::string>{"SetCycleInterval(6000)", "SetCycleEnabled(1)"}), host.calls);
}

TEST_F(OptionTest, NewFoldersAreMadeAndOnesThatCannotBeStoreNothing) {
  // A missing folder is made and stored.
  std::string made = (home / "NewRec").string();
  option->SetDlgItemText(IDC_OPT_RECORDPATH, made.c_str());
  PressOK();
  EXPECT_TRUE(fs::is_directory(made));
  // It will hold what others said and showed: owner-only.
  EXPECT_EQ(fs::perms::owner_all, fs::status(made).permissions());
  EXPECT_EQ(made, Key("recordpath"));
  EXPECT_EQ(CString(made.c_str()), g_strRecordPath);

  // A folder whose parent is missing cannot be made: the prompt, and
  // neither the path nor the interval nor the flag is stored.
  fs::remove(home / "Velmora.ini");
  host.calls.clear();
  std::string cannot = (home / "no" / "such" / "folder").string();
  option->SetDlgItemText(IDC_OPT_RECEIVEPATH, cannot.c_str());
  option->CheckDlgButton(IDC_OPT_USELVCYCLE, BST_CHECKED);
  option->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_OPT_USELVCYCLE, BN_CLICKED), 0);
  std::string shown;
  {
    DialogScript script([&](HWND prompt) {
      shown = DialogScript::AllText(prompt);
      ::PostMessage(prompt, WM_COMMAND, IDOK, 0);
    }, dlg.m_hWnd);
    PressOK();
  }
  shown = DialogScript::closingText;
  EXPECT_NE(std::string::npos, shown.find(std::string(LoadLangText("CTRLS_MES46")))) << shown;
  EXPECT_FALSE(fs::exists(cannot));
  EXPECT_EQ("", Ini());
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(0, g_bUseLVCycle);
}

TEST_F(OptionTest, TheFolderChooserReplacesThePathOnlyWhenAFolderIsChosen) {
  fs::create_directories(home / "pick");
  CString before;
  option->GetDlgItemText(IDC_OPT_RECORDPATH, before);
  {
    DialogScript script([](HWND chooser) { ::PostMessage(chooser, WM_COMMAND, IDCANCEL, 0); });
    option->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_OPT_BROWSERECORD, BN_CLICKED),
                        (LPARAM)option->GetDlgItem(IDC_OPT_BROWSERECORD)->m_hWnd);
  }
  CString after;
  option->GetDlgItemText(IDC_OPT_RECORDPATH, after);
  EXPECT_EQ(before, after);
  {
    std::string start = home.string();
    DialogScript script([&](HWND chooser) {
      ::SendMessage(chooser, BFFM_SETSELECTIONA, TRUE, (LPARAM)start.c_str());
      int n = (int)::SendDlgItemMessage(chooser, IDC_BROWSE_LIST, LB_GETCOUNT, 0, 0);
      for (int i = 0; i < n; ++i) {
        char item[260] = "";
        ::SendDlgItemMessage(chooser, IDC_BROWSE_LIST, LB_GETTEXT, i, (LPARAM)item);
        if (std::string(item) == "[pick]") ::SendDlgItemMessage(chooser, IDC_BROWSE_LIST, LB_SETCURSEL, i, 0);
      }
      ::PostMessage(chooser, WM_COMMAND, IDOK, 0);
    });
    option->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_OPT_BROWSERECEIVE, BN_CLICKED),
                        (LPARAM)option->GetDlgItem(IDC_OPT_BROWSERECEIVE)->m_hWnd);
  }
  option->GetDlgItemText(IDC_OPT_RECEIVEPATH, after);
  EXPECT_EQ(CString((home / "pick").string().c_str()), after);
  EXPECT_EQ("", Ini());  // nothing written until OK
  PressOK();
  EXPECT_EQ((home / "pick").string(), Key("receivepath"));
}

}  // namespace
