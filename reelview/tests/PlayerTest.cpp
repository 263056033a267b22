// The player's main dialog with the real record reader and fake players:
// a record file plays to its end in file order, end of file stops the
// player, records while paused are dropped, and a stop returns while the
// reader's thread waits for a free command buffer.
#include "DlgMain.h"
#include "FakePlayers.h"
#include "ReelResources.h"

#include "platform_test.h"
#include "TestWait.h"
#include "write/tapewrite.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::string TempPath(const char* name) {
  const char* dir = getenv("TEST_TMPDIR");
  std::string path = std::string(dir ? dir : "/tmp/") + name;
  ::DeleteFileA(path.c_str());
  return path;
}

struct Item {
  WORD stream;
  DWORD flags;
  int len;
};

// Writes the items in order; each payload starts with its running number.
std::string WriteFile(const char* name, const std::vector<Item>& items) {
  std::string path = TempPath(name);
  HRECWRITER w = OrvRecWtr_Create(path.c_str());
  EXPECT_NE(nullptr, w);
  REC_FILE_INFO info = {};
  info.dwWord0 = 1;
  OrvRecWtr_SetFile(w, &info);
  for (WORD id : {2, 3, 5, 6, 7}) {
    REC_STREAM_TYPE t = {};
    t.wID = id;
    OrvRecWtr_AStreTp(w, &t);
  }
  for (size_t n = 0; n < items.size(); ++n) {
    std::vector<BYTE> p(static_cast<size_t>(items[n].len));
    DWORD seq = DWORD(n);
    memcpy(p.data(), &seq, 4);
    if (items[n].stream == 6)
      p[0] = 1, p[2] = 16, p[50] = 0x20, p[51] = 3, p[52] = 0x58, p[53] = 2;  // mode 1, screen content, 800 x 600
    OrvRecWtr_Write(w, items[n].stream, items[n].flags, p.data(), WORD(p.size()));
  }
  OrvRecWtr_Close(w);
  return path;
}

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    SetReelPlayerFactory(&kFakePlayers);
    Log().Take();
    ASSERT_TRUE(m_dlg.Create(IDD_REELVIEW_MAIN, nullptr));
  }
  void TearDown() override {
    m_dlg.DestroyWindow();
    SetReelPlayerFactory(nullptr);
    EXPECT_EQ(0, Log().liveControls);
    EXPECT_EQ(0, Log().liveMedia);
    EXPECT_EQ(0, Log().liveScreens);
  }
  CDlgMain m_dlg;
};

TEST_F(PlayerTest, RecordsReachTheirPlayersInFileOrderAndTheEndStops) {
  std::vector<Item> items;
  items.push_back({6, 1, 60});
  for (int i = 0; i < 30; ++i) {
    items.push_back({2, 1, 86});
    items.push_back({3, DWORD(i % 2 == 0), 900});
    items.push_back({7, i == 0 ? 1u : 0u, 300});
  }
  items.push_back({5, 1, 100});
  const std::string path = WriteFile("play.zelv", items);
  m_dlg.OpenRecord(path.c_str());
  ASSERT_NE(nullptr, m_dlg.RecordHandle()) << path;
  EXPECT_EQ(CDlgMain::kPlaying, m_dlg.GetPlayState());
  EXPECT_EQ(1, Log().liveControls);
  ASSERT_TRUE(veltest::WaitPumping([&] { return m_dlg.GetPlayState() == CDlgMain::kStopped; }));
  // The end of the file stopped the player: players gone, times 0.
  EXPECT_EQ(0, Log().liveControls);
  EXPECT_EQ(0, Log().liveMedia);
  EXPECT_EQ(0u, m_dlg.GetDuration());
  EXPECT_EQ(0u, m_dlg.GetCurTime());
  std::vector<int> order;
  std::vector<std::string> kinds;
  for (const auto& c : Log().Take()) {
    if (c.what == "audio" || c.what == "video" || c.what == "media" || c.what == "media-header" || c.what == "screen") {
      order.push_back(c.value);
      kinds.push_back(c.what);
    }
  }
  // Every record but the command (0), in order, the screen last.
  ASSERT_EQ(91u, order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(int(i) + 1, order[i]) << i;
    const char* want = i == 90      ? "screen"
                       : i % 3 == 0 ? "audio"
                       : i % 3 == 1 ? "video"
                       : i == 2     ? "media-header"
                                    : "media";
    EXPECT_EQ(want, kinds[i]) << i;
  }
  // The command record reached the layout.
  m_dlg.Viewer().DrainCommands();
}

TEST_F(PlayerTest, RecordsWhilePausedOrStoppedAreDropped) {
  BYTE d[8] = {9};
  m_dlg.HandleData(2, 1, d, 8, 40);  // stopped
  const std::string path = WriteFile("pause.zelv", {{6, 1, 60}, {2, 1, 86}});
  m_dlg.OpenRecord(path.c_str());
  m_dlg.Pause();
  EXPECT_EQ(CDlgMain::kPaused, m_dlg.GetPlayState());
  Log().Take();
  const DWORD at = m_dlg.GetCurTime();
  m_dlg.HandleData(2, 1, d, 8, 5000);
  m_dlg.HandleData(3, 1, d, 8, 5000);
  EXPECT_EQ(0, Log().Count("audio") + Log().Count("video"));
  EXPECT_EQ(at, m_dlg.GetCurTime());
  // Opening another record stops and closes the first.
  const std::string second = WriteFile("second.zelv", {{2, 1, 86}});
  m_dlg.OpenRecord(second.c_str());
  EXPECT_EQ(CDlgMain::kPlaying, m_dlg.GetPlayState());
  EXPECT_EQ(1, Log().liveControls);
  // A path of 256 characters or more opens nothing.
  m_dlg.OpenRecord(std::string(300, 'a').c_str());
  EXPECT_EQ(nullptr, m_dlg.RecordHandle());
  EXPECT_EQ(CDlgMain::kStopped, m_dlg.GetPlayState());
}

// The reader's thread fills the 1,000 command buffers while the dialog's
// thread runs no timer; a stop must still return.
TEST_F(PlayerTest, StopReturnsWhileTheReaderWaitsForACommandBuffer) {
  std::vector<Item> items(1100, Item{6, 1, 60});
  const std::string path = WriteFile("commands.zelv", items);
  m_dlg.OpenRecord(path.c_str());
  ASSERT_TRUE(veltest::WaitUntil([&] { return m_dlg.Viewer().CommandCount() >= CPlayViewer::kCommandBuffers; }));
  m_dlg.Stop();
  EXPECT_EQ(CDlgMain::kStopped, m_dlg.GetPlayState());
  EXPECT_EQ(0, Log().liveControls);
}

// The play button of a stopped player plays the record again from its
// start: once it played to its end, and after a stop in its middle (the
// reader's thread waits for a command buffer there, the first audio played).
TEST_F(PlayerTest, PlayAfterTheEndOrAStopPlaysTheRecordAgainFromItsStart) {
  std::vector<Item> items(10, Item{2, 1, 86});
  items.insert(items.end(), 1100, Item{6, 1, 60});
  items.insert(items.end(), 10, Item{2, 1, 86});
  const std::string path = WriteFile("again.zelv", items);
  std::vector<int> all;
  for (int i = 0; i < 10; ++i) all.push_back(i);
  for (int i = 1110; i < 1120; ++i) all.push_back(i);
  auto audio = [] {
    std::vector<int> got;
    for (const auto& c : Log().Take())
      if (c.what == "audio") got.push_back(c.value);
    return got;
  };
  for (const bool toTheEnd : {false, true}) {
    SCOPED_TRACE(toTheEnd ? "played to its end" : "stopped in its middle");
    const LONG queued = m_dlg.Viewer().CommandCount();
    m_dlg.OpenRecord(path.c_str());
    ASSERT_NE(nullptr, m_dlg.RecordHandle());
    const DWORD length = m_dlg.GetDuration();
    if (toTheEnd) {
      ASSERT_TRUE(veltest::WaitPumping([&] { return m_dlg.GetPlayState() == CDlgMain::kStopped; }));
      EXPECT_EQ(all, audio());
    } else {
      ASSERT_TRUE(
          veltest::WaitUntil([&] { return m_dlg.Viewer().CommandCount() >= queued + CPlayViewer::kCommandBuffers; }));
      m_dlg.ControlBar().SendMessage(WM_COMMAND, IDC_BAR_STOP);
      ASSERT_EQ(CDlgMain::kStopped, m_dlg.GetPlayState());
      EXPECT_EQ(10u, audio().size());
    }
    EXPECT_FALSE(m_dlg.Viewer().IsWindowVisible());
    m_dlg.ControlBar().SendMessage(WM_COMMAND, IDC_BAR_PLAY);
    EXPECT_EQ(CDlgMain::kPlaying, m_dlg.GetPlayState());
    EXPECT_EQ(1, Log().liveControls);
    EXPECT_TRUE(m_dlg.Viewer().IsWindowVisible());
    EXPECT_EQ(length, m_dlg.GetDuration());
    ASSERT_TRUE(veltest::WaitPumping([&] { return m_dlg.GetPlayState() == CDlgMain::kStopped; }));
    EXPECT_EQ(all, audio());
    EXPECT_EQ(0, Log().liveControls);
  }
}

// The end of a run that was stopped reaches the dialog after the next Play
// (the reader posted it before the stop, nothing pumped in between): it
// does not end the new run, which plays the record to its end.
TEST_F(PlayerTest, AnEndLeftFromAStoppedRunDoesNotEndTheNextOne) {
  std::vector<Item> items(10, Item{2, 1, 86});
  const std::string path = WriteFile("stale.zelv", items);
  m_dlg.OpenRecord(path.c_str());
  ASSERT_NE(nullptr, m_dlg.RecordHandle());
  ASSERT_TRUE(veltest::WaitPumping([&] { return m_dlg.GetPlayState() == CDlgMain::kStopped; }));
  m_dlg.ControlBar().SendMessage(WM_COMMAND, IDC_BAR_PLAY);
  m_dlg.HandleData(0, 0, nullptr, 0, 0);  // this run's end, posted
  m_dlg.ControlBar().SendMessage(WM_COMMAND, IDC_BAR_STOP);
  Log().Take();
  m_dlg.ControlBar().SendMessage(WM_COMMAND, IDC_BAR_PLAY);
  ASSERT_EQ(CDlgMain::kPlaying, m_dlg.GetPlayState());
  ASSERT_TRUE(veltest::WaitPumping([&] { return m_dlg.GetPlayState() == CDlgMain::kStopped; }));
  int played = 0;
  for (const auto& c : Log().Take()) played += c.what == "audio";
  EXPECT_EQ(10, played);
}

TEST_F(PlayerTest, DroppedFileOpens) {
  const std::string path = WriteFile("dropped.zelv", {{2, 1, 86}});
  CRect rc;
  m_dlg.GetWindowRect(&rc);
  PlatformTest_DropFiles(rc.left + 20, rc.top + 60, {path});
  ASSERT_TRUE(veltest::WaitPumping([&] { return m_dlg.RecordHandle() != nullptr; }));
}

}  // namespace
