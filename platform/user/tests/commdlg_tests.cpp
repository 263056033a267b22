// Common dialogs driven through a CBT hook, as a test drives any dialog:
// what the hook types and presses, and what comes back to the caller.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "commdlg.h"
#include "dlg_util.h"
#include "shlobj.h"

using namespace dlgtest;
namespace fs = std::filesystem;

namespace {

class CommonDialogs : public DlgTest {
 protected:
  void SetUp() override {
    DlgTest::SetUp();
    dir_ = fs::absolute("commdlg_test_dir").string();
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
  EXPECT_EQ(boxes, 1);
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

}  // namespace
