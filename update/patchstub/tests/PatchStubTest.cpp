// The update dialog library: two calls open two dialogs and the second's
// handle is kept; Cancel keeps a dialog open, its close box closes it. The
// built library loads and gives its two entry points.
#include "patchstub.h"
#include "platform_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PatchStubTest, DialogsOpenStayOnCancelAndCloseByTheCloseBox) {
  PlatformTest_UseHeadlessDisplay();
  EXPECT_EQ(nullptr, PatchStubDialog());
  EXPECT_EQ(1, UpdateStub_Start(12345));
  HWND first = PatchStubDialog();
  ASSERT_TRUE(::IsWindow(first));
  EXPECT_FALSE(UpdateStub_ShowDialog());  // ShowWindow's result: the new dialog was hidden before
  HWND second = PatchStubDialog();
  ASSERT_TRUE(::IsWindow(second));
  EXPECT_NE(first, second);
  EXPECT_TRUE(::IsWindow(first));
  char caption[32] = {};
  ::GetWindowText(second, caption, sizeof caption);
  EXPECT_STREQ("Update", caption);
  EXPECT_TRUE(::IsWindowVisible(second));
  EXPECT_TRUE(::GetDlgItem(second, IDOK) && ::GetDlgItem(second, IDCANCEL));

  // Cancel is consumed: the dialog stays.
  ::SendMessage(second, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)::GetDlgItem(second, IDCANCEL));
  EXPECT_TRUE(::IsWindow(second));
  EXPECT_EQ(second, PatchStubDialog());
  // The close box destroys it and clears the handle.
  ::SendMessage(second, WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindow(second));
  EXPECT_EQ(nullptr, PatchStubDialog());
  ::SendMessage(first, WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindow(first));
  PlatformTest_RunUntilIdle();
}

TEST(PatchStubTest, TheLibraryLoadsWithItsTwoEntryPoints) {
  HMODULE lib = ::LoadLibrary((std::string(VELMORA_BIN_DIR) + "/libpatchstub.so").c_str());
  ASSERT_TRUE(lib);
  EXPECT_TRUE(::GetProcAddress(lib, "UpdateStub_Start"));
  EXPECT_TRUE(::GetProcAddress(lib, "UpdateStub_ShowDialog"));
  EXPECT_FALSE(::GetProcAddress(lib, "PatchStubDialog"));
  ::FreeLibrary(lib);
}

}  // namespace
