// The record list: which files it lists and how it starts the player.
#include "DlgRecordList.h"

#include "AppGlobals.h"
#include "platform_test.h"
#include "TestWait.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

std::vector<std::vector<std::string>> g_started;
bool Record(const std::vector<std::string>& argv) {
  g_started.push_back(argv);
  return true;
}

class RecordListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    const char* tmp = getenv("TEST_TMPDIR");
    m_folder = std::string(tmp ? tmp : "/tmp/") + "records";
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    for (const char* name : {"b_20260101.zelv", "a room_20260102.zelv", "notes.txt"})
      std::ofstream(m_folder + "/" + name) << "x";
    // Neither a folder nor a pipe named like a record is listed.
    std::filesystem::create_directories(m_folder + "/folder.zelv");
    mkfifo((m_folder + "/pipe.zelv").c_str(), 0600);
    g_strRecordPath = m_folder.c_str();
    g_started.clear();
    CDlgRecordList::SetLauncher(&Record);
  }
  void TearDown() override { CDlgRecordList::SetLauncher(nullptr); }
  std::string m_folder;
};

TEST_F(RecordListTest, ListsTheRecordFilesSorted) {
  std::vector<CString> names = CDlgRecordList::ListRecords(g_strRecordPath);
  std::sort(names.begin(), names.end(), [](const CString& a, const CString& b) { return strcmp(a, b) < 0; });
  ASSERT_EQ(2u, names.size());
  EXPECT_STREQ("a room_20260102.zelv", names[0]);
  EXPECT_STREQ("b_20260101.zelv", names[1]);
  EXPECT_TRUE(CDlgRecordList::ListRecords(CString(m_folder.c_str()) + "\\missing").empty());

  CDlgRecordList dlg;
  ASSERT_TRUE(dlg.Create(IDD_RECORD_LIST, nullptr));
  ASSERT_EQ(2, dlg.m_list.GetCount());
  CString first;
  dlg.m_list.GetText(0, first);
  EXPECT_STREQ("a room_20260102.zelv", first);
  CRect rc;
  dlg.GetWindowRect(&rc);
  EXPECT_EQ(236, rc.Width());
  EXPECT_EQ(300, rc.Height());
  dlg.DestroyWindow();
}

TEST_F(RecordListTest, PlayStartsThePlayerWithTheRecordAsOneArgument) {
  // Nothing without a selection.
  {
    CDlgRecordList dlg;
    ASSERT_TRUE(dlg.Create(IDD_RECORD_LIST, nullptr));
    dlg.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(g_started.empty());
    dlg.DestroyWindow();
  }
  // The play button and a double click in the list do the same.
  for (bool dblclk : {false, true}) {
    SCOPED_TRACE(dblclk ? "double click" : "play button");
    g_started.clear();
    CDlgRecordList dlg;
    ASSERT_TRUE(dlg.Create(IDD_RECORD_LIST, nullptr));
    dlg.m_list.SetCurSel(0);
    if (dblclk)
      dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RECORD_LIST_BOX, LBN_DBLCLK), LPARAM(dlg.m_list.m_hWnd));
    else
      dlg.SendMessage(WM_COMMAND, IDOK, 0);
    ASSERT_EQ(1u, g_started.size());
    ASSERT_EQ(2u, g_started[0].size());
    EXPECT_EQ("reelview", std::filesystem::path(g_started[0][0]).filename().string());
    EXPECT_EQ(m_folder + "/a room_20260102.zelv", g_started[0][1]) << "the name with its blank, whole";
    EXPECT_EQ(CString("\"") + m_folder.c_str() + "\\a room_20260102.zelv\"", dlg.m_strPlayCommand);
    dlg.DestroyWindow();
  }
}

}  // namespace
