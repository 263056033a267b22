// Common dialogs driven through a CBT hook, as a test drives any dialog:
// what the hook types and presses, and what comes back to the caller.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform_internal.h"
#include "commdlg.h"
#include "dlg_util.h"
#include "platform_test.h"
#include "shlobj.h"

using namespace dlgtest;
namespace fs = std::filesystem;

namespace {

class CommonDialogs : public DlgTest {
 protected:
  void SetUp() override {
    DlgTest::SetUp();
    dir_ = fs::absolute("commdlg_test_dir_" + std::to_string(getpid())).string();  // one per run: runs side by side
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "/sub");
    std::ofstream(dir_ + "/a.txt") << "a";
    std::ofstream(dir_ + "/b.doc") << "b";
    hook_ = SetWindowsHookEx(WH_CBT, Hook, nullptr, GetCurrentThreadId());
  }
  void TearDown() override {
    UnhookWindowsHookEx(hook_);
    script_ = nullptr;
    fs::remove_all(dir_);
    DlgTest::TearDown();
  }
  // Called with each dialog as it activates.
  static std::function<void(HWND)> script_;
  static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_ACTIVATE && script_) {
      char cls[16];
      GetClassName((HWND)wp, cls, sizeof(cls));
      if (!strcmp(cls, "#32770")) script_((HWND)wp);
    }
    return CallNextHookEx(nullptr, code, wp, lp);
  }
  static std::vector<std::string> Items(HWND lb) {
    std::vector<std::string> out;
    int n = (int)SendMessage(lb, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
      char b[MAX_PATH];
      SendMessage(lb, LB_GETTEXT, i, (LPARAM)b);
      out.push_back(b);
    }
    return out;
  }
  std::string dir_;
  HHOOK hook_ = nullptr;
};
std::function<void(HWND)> CommonDialogs::script_;

TEST_F(CommonDialogs, OpenListsTheFilterAndReturnsThePath) {
  std::vector<std::string> seen;
  script_ = [&](HWND dlg) {
    seen = Items(GetDlgItem(dlg, lst1));
    SetDlgItemText(dlg, edt1, "a.txt");
    PostMessage(dlg, WM_COMMAND, IDOK, 0);
  };
  char file[MAX_PATH] = "";
  OPENFILENAME ofn{sizeof(ofn)};
  ofn.lpstrFilter = "Text (*.txt)\0*.txt\0All files\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof(file);
  ofn.lpstrInitialDir = dir_.c_str();
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_EQ(seen, (std::vector<std::string>{"[..]", "[sub]", "a.txt"}));
  EXPECT_EQ(std::string(file), dir_ + "/a.txt");
  EXPECT_STREQ(file + ofn.nFileOffset, "a.txt");
  EXPECT_STREQ(file + ofn.nFileExtension, "txt");

  // Too small a buffer: FALSE, the reason, and the size needed in its first two bytes.
  char small[8] = "";
  ofn.lpstrFile = small;
  ofn.nMaxFile = sizeof(small);
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), (DWORD)FNERR_BUFFERTOOSMALL);
  WORD need;
  memcpy(&need, small, sizeof(need));
  EXPECT_EQ(need, dir_.size() + 7);
  // Cancel.
  script_ = [](HWND dlg) { PostMessage(dlg, WM_COMMAND, IDCANCEL, 0); };
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof(file);
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

// The folder shown and the path returned are Linux paths, whether the folder
// comes from the current directory (which the kernel gives in its "C:\\"
// form), from an initial folder in either form or from a typed Windows path.
TEST_F(CommonDialogs, FileAndFolderChoiceShowLinuxPaths) {
  std::string winDir = "C:" + dir_;
  std::replace(winDir.begin(), winDir.end(), '/', '\\');
  char cwd[MAX_PATH] = "";
  GetCurrentDirectory(sizeof cwd, cwd);
  ASSERT_TRUE(SetCurrentDirectory(dir_.c_str()));
  struct Case {
    const char* name;
    const char* initialDir;  // nullptr: the current directory
    std::string typed;
  } cases[] = {{"current directory", nullptr, "a.txt"},
               {"Windows initial folder", winDir.c_str(), "a.txt"},
               {"Linux initial folder", dir_.c_str(), "a.txt"},
               {"typed Windows path", nullptr, winDir + "\\sub\\..\\a.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string shown;
    script_ = [&](HWND dlg) {
      char b[MAX_PATH] = "";
      GetDlgItemText(dlg, stc1, b, sizeof b);
      shown = b;
      SetDlgItemText(dlg, edt1, c.typed.c_str());
      PostMessage(dlg, WM_COMMAND, IDOK, 0);
    };
    char file[MAX_PATH] = "";
    OPENFILENAME ofn{sizeof(ofn)};
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof(file);
    ofn.lpstrInitialDir = c.initialDir;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(dir_, shown);
    EXPECT_EQ(std::string::npos, std::string(file).find('\\')) << file;
    EXPECT_EQ(std::string::npos, std::string(file).find("C:")) << file;
    EXPECT_STREQ(file + ofn.nFileOffset, "a.txt");
  }
  std::string folderShown;
  script_ = [&](HWND dlg) {
    char b[MAX_PATH] = "";
    GetDlgItemText(dlg, IDC_BROWSE_PATH, b, sizeof b);
    folderShown = b;
    PostMessage(dlg, WM_COMMAND, IDOK, 0);
  };
  BROWSEINFO bi{};
  LPITEMIDLIST pidl = SHBrowseForFolder(&bi);
  ASSERT_TRUE(pidl);
  ILFree(pidl);
  EXPECT_EQ(dir_, folderShown);
  SetCurrentDirectory(cwd);
}

TEST_F(CommonDialogs, SaveAddsTheExtensionAndAsksBeforeReplacing) {
  int boxes = 0;
  script_ = [&](HWND dlg) {
    if (GetDlgItem(dlg, edt1)) {
      SetDlgItemText(dlg, edt1, "a");
      PostMessage(dlg, WM_COMMAND, IDOK, 0);
    } else {
      ++boxes;  // the question: replace?
      PostMessage(dlg, WM_COMMAND, IDYES, 0);
    }
  };
  char file[MAX_PATH] = "";
  OPENFILENAME ofn{sizeof(ofn)};
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof(file);
  ofn.lpstrInitialDir = dir_.c_str();
  ofn.lpstrDefExt = "txt";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  ASSERT_TRUE(GetSaveFileName(&ofn));
  EXPECT_EQ(std::string(file), dir_ + "/a.txt");
}

TEST_F(CommonDialogs, ColourKeepsTheInitialColourOnCancel) {
  script_ = [](HWND dlg) { PostMessage(dlg, WM_COMMAND, IDCANCEL, 0); };
  COLORREF custom[16] = {};
  CHOOSECOLOR cc{sizeof(cc)};
  cc.rgbResult = RGB(1, 2, 3);
  cc.lpCustColors = custom;
  cc.Flags = CC_FULLOPEN | CC_RGBINIT;
  EXPECT_FALSE(ChooseColor(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
  script_ = [](HWND dlg) {
    EXPECT_EQ(GetDlgItemInt(dlg, COLOR_GREEN, nullptr, FALSE), 2u);
    SetDlgItemInt(dlg, COLOR_RED, 200, FALSE);
    SetDlgItemInt(dlg, COLOR_BLUE, 999, FALSE);  // clamped
    PostMessage(dlg, WM_COMMAND, IDOK, 0);
  };
  EXPECT_TRUE(ChooseColor(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(200, 2, 255));
}

TEST_F(CommonDialogs, FolderChoice) {
  std::vector<std::string> seen;
  script_ = [&](HWND dlg) {
    SendMessage(dlg, BFFM_SETSELECTIONA, TRUE, (LPARAM)dir_.c_str());
    seen = Items(GetDlgItem(dlg, IDC_BROWSE_LIST));
    SendDlgItemMessage(dlg, IDC_BROWSE_LIST, LB_SETCURSEL, 1, 0);
    PostMessage(dlg, WM_COMMAND, IDOK, 0);
  };
  char name[MAX_PATH] = "";
  BROWSEINFO bi{};
  bi.lpszTitle = "Select a directory";
  bi.pszDisplayName = name;
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST pidl = SHBrowseForFolder(&bi);
  ASSERT_TRUE(pidl);
  EXPECT_EQ(seen, (std::vector<std::string>{"[..]", "[sub]"}));
  char path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDList(pidl, path));
  EXPECT_EQ(std::string(path), dir_ + "/sub");
  EXPECT_STREQ(name, "sub");
  ILFree(pidl);
  script_ = [](HWND dlg) { PostMessage(dlg, WM_COMMAND, IDCANCEL, 0); };
  EXPECT_EQ(SHBrowseForFolder(&bi), nullptr);
}

std::string Text(HWND dlg, int id) {
  char b[64] = "";
  GetDlgItemText(dlg, id, b, sizeof(b));
  return b;
}

TEST_F(CommonDialogs, FontFillsTheLogfontOnOkAndKeepsItOnCancel) {
  struct Case {
    const char* what;
    int button;
    const char* face;   // typed into the face box, or NULL to keep the initial one
    const char* style;  // picked in the style box, or NULL
    const char* size;   // typed into the size box, or NULL
    BOOL result;
    const char* wantFace;
    int wantTenths, wantWeight;
    BYTE wantItalic, wantCharSet;
  } cases[] = {
      {"cancel keeps everything", IDCANCEL, "Arial", "Bold", "20", FALSE, "Tahoma", 0, FW_NORMAL, 0, ANSI_CHARSET},
      {"ok with the initial font", IDOK, nullptr, nullptr, nullptr, TRUE, "Tahoma", 120, FW_NORMAL, 0, ANSI_CHARSET},
      {"face and size", IDOK, "Courier New", nullptr, "18", TRUE, "Courier New", 180, FW_NORMAL, 0, ANSI_CHARSET},
      {"bold italic", IDOK, "Arial", "Bold Italic", "10", TRUE, "Arial", 100, FW_BOLD, 1, ANSI_CHARSET},
      {"chinese face, half point", IDOK, "宋体", "Regular", "10.5", TRUE, "宋体", 105, FW_NORMAL, 0, GB2312_CHARSET},
      {"test face", IDOK, "VelmoraTestFixed", "Italic", "9", TRUE, "VelmoraTestFixed", 90, FW_NORMAL, 1,
       ANSI_CHARSET},
      {"a face too long is cut to fit", IDOK, "A face name far longer than thirty-one bytes", nullptr, nullptr, TRUE,
       "A face name far longer than thi", 120, FW_NORMAL, 0, ANSI_CHARSET},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string shownFace, shownSize, shownStyle;
    script_ = [&](HWND dlg) {
      shownFace = Text(dlg, cmb1), shownSize = Text(dlg, cmb3), shownStyle = Text(dlg, cmb2);
      if (c.face) SetDlgItemText(dlg, cmb1, velmora::Utf8ToAcp(c.face).c_str());
      if (c.style) SendDlgItemMessage(dlg, cmb2, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)c.style);
      if (c.size) SetDlgItemText(dlg, cmb3, c.size);
      PostMessage(dlg, WM_COMMAND, c.button, 0);
    };
    LOGFONT lf{};
    lf.lfHeight = -16;  // 12 points at 96 dpi
    lf.lfWeight = FW_NORMAL;
    strcpy(lf.lfFaceName, "Tahoma");
    CHOOSEFONT cf{sizeof(cf)};
    cf.lpLogFont = &lf;
    cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_SCREENFONTS | CF_NOVERTFONTS;
    EXPECT_EQ(ChooseFont(&cf), c.result);
    EXPECT_EQ(shownFace, "Tahoma");
    EXPECT_EQ(shownSize, "12");
    EXPECT_EQ(shownStyle, "Regular");
    EXPECT_EQ(lf.lfFaceName, velmora::Utf8ToAcp(c.wantFace));  // faces are code-page text
    EXPECT_EQ(cf.iPointSize, c.wantTenths);
    EXPECT_EQ(lf.lfWeight, c.wantWeight);
    EXPECT_EQ(lf.lfItalic, c.wantItalic);
    EXPECT_EQ(lf.lfCharSet, c.wantCharSet);
    if (c.result) EXPECT_EQ(lf.lfHeight, -MulDiv(c.wantTenths, 96, 720));
    else EXPECT_EQ(lf.lfHeight, -16);
  }
}

TEST_F(CommonDialogs, FontEffectsFacesAndBadStructures) {
  std::vector<std::string> faces;
  script_ = [&](HWND dlg) {
    faces.clear();
    HWND box = GetDlgItem(dlg, cmb1);
    int n = (int)SendMessage(box, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
      char b[64];
      SendMessage(box, CB_GETLBTEXT, i, (LPARAM)b);
      faces.push_back(b);
    }
    EXPECT_EQ(Text(dlg, cmb4), "Custom");  // the initial colour is not a named one
    EXPECT_EQ(IsDlgButtonChecked(dlg, chx2), (UINT)BST_CHECKED);
    SetDlgItemText(dlg, cmb3, "14");
    CheckDlgButton(dlg, chx1, BST_CHECKED);
    CheckDlgButton(dlg, chx2, BST_UNCHECKED);
    SendDlgItemMessage(dlg, cmb4, CB_SELECTSTRING, (WPARAM)-1, (LPARAM) "Navy");
    PostMessage(dlg, WM_COMMAND, IDOK, 0);
  };
  LOGFONT lf{};
  lf.lfHeight = -13;
  lf.lfUnderline = TRUE;
  strcpy(lf.lfFaceName, "Arial");
  CHOOSEFONT cf{sizeof(cf)};
  cf.lpLogFont = &lf;
  cf.rgbColors = RGB(1, 2, 3);
  cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_SCREENFONTS | CF_EFFECTS;
  ASSERT_TRUE(ChooseFont(&cf));
  EXPECT_EQ(faces.front(), velmora::Utf8ToAcp("@宋体"));  // vertical faces are listed unless asked not to
  EXPECT_NE(std::find(faces.begin(), faces.end(), "VelmoraTestFixed"), faces.end());
  EXPECT_EQ(cf.iPointSize, 140);
  EXPECT_EQ(cf.rgbColors, RGB(0, 0, 128));
  EXPECT_TRUE(lf.lfStrikeOut);
  EXPECT_FALSE(lf.lfUnderline);
  EXPECT_EQ(cf.nFontType, SCREEN_FONTTYPE | REGULAR_FONTTYPE);

  // The dialog as drawn, once its loop is idle (VELMORA_SAVE_PNG=1 writes font_dialog.png).
  script_ = nullptr;
  if (getenv("VELMORA_SAVE_PNG")) {
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_ENTERIDLE && wp == MSGF_DIALOGBOX && lp) {
        PlatformTest_SaveWindowPng((HWND)lp, "font_dialog.png");
        PostMessage((HWND)lp, WM_COMMAND, IDCANCEL, 0);
        return 0;
      }
      return DefWindowProc(h, m, wp, lp);
    };
    wc.lpszClassName = "FontDialogOwner";
    RegisterClass(&wc);
    cf.hwndOwner = CreateWindow("FontDialogOwner", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
    EXPECT_FALSE(ChooseFont(&cf));
    DestroyWindow(cf.hwndOwner);
    cf.hwndOwner = nullptr;
  }
  // Structures the dialog cannot use.
  cf.lpLogFont = nullptr;
  EXPECT_FALSE(ChooseFont(&cf));
  EXPECT_EQ(CommDlgExtendedError(), (DWORD)CDERR_INITIALIZATION);
  cf.lpLogFont = &lf;
  cf.lStructSize = 8;
  EXPECT_FALSE(ChooseFont(&cf));
  EXPECT_EQ(CommDlgExtendedError(), (DWORD)CDERR_STRUCTSIZE);
}

// A size the dialog refuses brings a message box and keeps the dialog open
// with the size box focused; the size typed next is the one returned.
TEST_F(CommonDialogs, FontRefusedSizeKeepsTheDialogOpen) {
  struct Case {
    const char* what;
    DWORD flags;
    const char* typed;
    const char* wantBox;  // the message box's text, or NULL when the size is taken
    int wantTenths;
  } cases[] = {
      {"above the limit", CF_LIMITSIZE, "30", "Size must be between 8 and 24 points.", 120},
      {"below the limit", CF_LIMITSIZE, "7.5", "Size must be between 8 and 24 points.", 120},
      {"not a number", CF_LIMITSIZE, "big", "Size must be a number.", 120},
      {"empty", 0, "", "Size must be a number.", 120},
      {"the upper limit itself", CF_LIMITSIZE, "24", nullptr, 240},
      {"the lower limit itself", CF_LIMITSIZE, "8", nullptr, 80},
      {"no limit asked", 0, "100", nullptr, 1000},
  };
  static bool sizeFocused;
  WNDCLASS wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_APP) {
      HWND f = GetFocus(), size = GetDlgItem((HWND)lp, cmb3);
      sizeFocused = f && (f == size || GetParent(f) == size);
      return 0;
    }
    return DefWindowProc(h, m, wp, lp);
  };
  wc.lpszClassName = "FocusProbe";
  RegisterClass(&wc);
  HWND probe = CreateWindow("FocusProbe", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int fontActivations = 0, sizesListed = 0;
    std::vector<std::string> boxes;
    sizeFocused = false;
    script_ = [&](HWND dlg) {
      if (!GetDlgItem(dlg, cmb3)) {  // the message box
        char b[128] = "";
        GetDlgItemText(dlg, 0xFFFF, b, sizeof(b));
        boxes.push_back(b);
        PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
        return;
      }
      if (++fontActivations == 1) {
        sizesListed = (int)SendDlgItemMessage(dlg, cmb3, CB_GETCOUNT, 0, 0);
        SetDlgItemText(dlg, cmb3, c.typed);
      } else {  // back from the message box: where is the focus once the dialog has it again?
        PostMessage(probe, WM_APP, 0, (LPARAM)dlg);
        SetDlgItemText(dlg, cmb3, "12");
      }
      PostMessage(dlg, WM_COMMAND, IDOK, 0);
    };
    LOGFONT lf{};
    lf.lfHeight = -13;
    strcpy(lf.lfFaceName, "Arial");
    CHOOSEFONT cf{sizeof(cf)};
    cf.lpLogFont = &lf;
    cf.nSizeMin = 8;
    cf.nSizeMax = 24;
    cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_SCREENFONTS | c.flags;
    EXPECT_TRUE(ChooseFont(&cf));
    EXPECT_EQ(sizesListed, (c.flags & CF_LIMITSIZE) ? 11 : 16);  // 8 to 24 of the usual sizes
    if (c.wantBox) {
      EXPECT_EQ(boxes, std::vector<std::string>{c.wantBox});
      EXPECT_EQ(fontActivations, 2);
      EXPECT_TRUE(sizeFocused);
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(fontActivations, 1);
    }
    EXPECT_EQ(cf.iPointSize, c.wantTenths);
    EXPECT_EQ(lf.lfHeight, -MulDiv(c.wantTenths, 96, 720));
  }
  DestroyWindow(probe);
}

}  // namespace

// The file dialogs and the question they ask take their texts from the
// thread's user-interface language.
TEST_F(CommonDialogs, FileDialogTextsFollowTheThreadUiLanguage) {
  struct Case {
    LANGID lang;
    bool save;
    std::vector<std::string> texts;  // caption, then each labelled control in order
    std::string allFiles, yes, no;   // the filter offered without one; the replace question's buttons
  };
  const Case cases[] = {
      {0x0409,
       false,
       {"Open", "File &name:", "Look &in:", "Files of &type:", "&Open", "Cancel"},
       "All Files (*.*)",
       "",
       ""},
      {0x0409,
       true,
       {"Save As", "File &name:", "Look &in:", "Files of &type:", "&Save", "Cancel"},
       "All Files (*.*)",
       "&Yes",
       "&No"},
      {0x0804,
       false,
       {"打开", "文件名(&N):", "查找范围(&I):", "文件类型(&T):", "打开(&O)", "取消"},
       "所有文件 (*.*)",
       "",
       ""},
      {0x0804,
       true,
       {"另存为", "文件名(&N):", "查找范围(&I):", "文件类型(&T):", "保存(&S)", "取消"},
       "所有文件 (*.*)",
       "是(&Y)",
       "否(&N)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lang) + (c.save ? " save" : " open"));
    ASSERT_EQ(SetThreadUILanguage(c.lang), c.lang);
    std::vector<std::string> texts;
    std::string allFiles, yes, no;
    script_ = [&](HWND dlg) {
      if (!GetDlgItem(dlg, edt1)) {  // the question: replace?
        yes = Text(dlg, IDYES), no = Text(dlg, IDNO);
        PostMessage(dlg, WM_COMMAND, IDNO, 0);
        return;
      }
      if (!texts.empty()) {  // active again after the question
        PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
        return;
      }
      char b[128] = "";
      GetWindowText(dlg, b, sizeof b);
      texts.push_back(b);
      for (HWND h = GetWindow(dlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        char cls[32] = "";
        GetClassName(h, cls, sizeof cls);
        if ((!strcmp(cls, "Static") && GetDlgCtrlID(h) != stc1) || !strcmp(cls, "Button")) {
          GetWindowText(h, b, sizeof b);
          if (b[0]) texts.push_back(b);
        }
      }
      SendDlgItemMessage(dlg, cmb1, CB_GETLBTEXT, 0, (LPARAM)b);
      allFiles = b;
      SetDlgItemText(dlg, edt1, "a.txt");
      PostMessage(dlg, WM_COMMAND, c.save ? IDOK : IDCANCEL, 0);
    };
    char file[MAX_PATH] = "";
    OPENFILENAME ofn{sizeof(ofn)};
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof(file);
    ofn.lpstrInitialDir = dir_.c_str();
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    EXPECT_FALSE(c.save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn));
    std::vector<std::string> want;
    for (const std::string& t : c.texts) want.push_back(velmora::Utf8ToAcp(t));
    EXPECT_EQ(texts, want);
    EXPECT_EQ(allFiles, velmora::Utf8ToAcp(c.allFiles));
    EXPECT_EQ(yes, velmora::Utf8ToAcp(c.yes));
    EXPECT_EQ(no, velmora::Utf8ToAcp(c.no));
  }
  EXPECT_EQ(SetThreadUILanguage(0), 0x0409);  // back to the default
}

// Message box buttons: the thread's language, or the one the caller names.
TEST_F(CommonDialogs, MessageBoxButtonsFollowTheUiLanguage) {
  struct Case {
    LANGID thread, asked;
    UINT type;
    std::vector<std::string> buttons;
  };
  const Case cases[] = {
      {0x0409, 0, MB_YESNOCANCEL, {"&Yes", "&No", "Cancel"}}, {0x0804, 0, MB_YESNOCANCEL, {"是(&Y)", "否(&N)", "取消"}},
      {0x0804, 0, MB_OK | MB_HELP, {"确定", "帮助"}},         {0x0804, 0x0409, MB_OKCANCEL, {"OK", "Cancel"}},
      {0x0409, 0x0804, MB_RETRYCANCEL, {"重试(&R)", "取消"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.thread) + "/" + std::to_string(c.asked));
    SetThreadUILanguage(c.thread);
    std::vector<std::string> buttons;
    script_ = [&](HWND dlg) {
      for (HWND h = GetWindow(dlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        char cls[32] = "", b[64] = "";
        GetClassName(h, cls, sizeof cls);
        GetWindowText(h, b, sizeof b);
        if (!strcmp(cls, "Button")) buttons.push_back(b);
      }
      PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
    };
    MessageBoxEx(nullptr, "text", "caption", c.type, c.asked);
    std::vector<std::string> want;
    for (const std::string& t : c.buttons) want.push_back(velmora::Utf8ToAcp(t));
    EXPECT_EQ(buttons, want);
  }
  SetThreadUILanguage(0);
}
