// The conference recorder over the real record writer: what reaches the
// file from three threads at once, what is refused and what is told to the
// main window.
#include "ConfRecorder.h"
#include "RecordReadBack.h"

#include "platform_internal.h"
#include "platform_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

namespace {

std::string TempPath(const char* name) {
  const char* dir = getenv("TEST_TMPDIR");
  std::string path = std::string(dir ? dir : "/tmp/") + name;
  ::DeleteFileA(path.c_str());
  return path;
}

struct StreamDesc {
  WORD id;
  const char* text;
};
const StreamDesc kStreams[] = {{2, "音频流"}, {3, "视频流"}, {5, "数据流"}, {6, "命令流"}, {7, "媒体流"}};

// Opens a recorder as the main window does: file info, the five streams,
// one command record.
void Begin(CConfRecorder& r, const std::string& path) {
  ASSERT_TRUE(r.Open(path.c_str()));
  REC_FILE_INFO info = {};
  info.dwWord0 = 1;
  info.ConfID = 77;
  strcpy(info.ConfName, "room");
  EXPECT_TRUE(r.SetFileInfo(&info));
  for (const auto& s : kStreams) r.AddStreamType(s.id, velmora::AcpLiteral(s.text));
  BYTE layout[60] = {1, 2, 3};
  r.WriteCommand(1, layout, sizeof layout);
}

std::vector<BYTE> Payload(int stream, int n, int len) {
  std::vector<BYTE> p(static_cast<size_t>(len));
  for (int i = 0; i < len; ++i) p[size_t(i)] = BYTE(stream * 31 + n * 7 + i);
  return p;
}

TEST(ConfRecorderTest, ThreeThreadsFillTheFiveStreamsInOrder) {
  const std::string path = TempPath("three.zelv");
  CConfRecorder r;
  Begin(r, path);
  const int kEach = 300;
  // The engine's capture thread (audio and video), the screen recorder's
  // thread, the streaming library's thread.
  std::thread media([&] {
    for (int n = 0; n < kEach; ++n) {
      auto a = Payload(2, n, 40 + n % 50);
      r.GetRecordSink()->OnAudioData(1, a.data(), int(a.size()));
      auto v = Payload(3, n, 900 + n % 300);
      r.GetRecordSink()->OnVideoData(TRUE, v.data(), int(v.size()));
    }
  });
  std::thread screen([&] {
    for (int n = 0; n < kEach; ++n) {
      auto s = Payload(5, n, 2000 + n);
      r.GetScreenDataSink()->OnScreenData(1, s.data(), int(s.size()));
    }
  });
  std::thread stream([&] {
    for (int n = 0; n < kEach; ++n) {
      auto m = Payload(7, n, 100 + n);
      r.GetStreamDataSink()->OnData(1, m.data(), int(m.size()));
    }
  });
  media.join();
  screen.join();
  stream.join();
  const DWORD total = r.GetByteTotal();
  r.Close();
  // After Close nothing is written or counted.
  BYTE late[10] = {};
  r.GetRecordSink()->OnAudioData(1, late, sizeof late);
  r.WriteCommand(1, late, sizeof late);
  EXPECT_EQ(total, r.GetByteTotal());

  ReadBack back = ReadRecordFile(path);
  ASSERT_TRUE(back.opened) << path;
  ASSERT_EQ(5u, back.streams.size());
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(kStreams[i].id, back.streams[i].wID);
    EXPECT_STREQ(velmora::AcpLiteral(kStreams[i].text), back.streams[i].szDesc) << i;
  }
  std::map<WORD, int> next;
  int commands = 0;
  size_t firstCommand = back.records.size();
  DWORD sum = 0;
  for (size_t i = 0; i < back.records.size(); ++i) {
    const ReadRecord& rec = back.records[i];
    sum += DWORD(rec.data.size());
    if (rec.id == 6) {
      ++commands;
      firstCommand = std::min(firstCommand, i);
      continue;
    }
    int n = next[rec.id]++;
    int len = rec.id == 2 ? 40 + n % 50 : rec.id == 3 ? 900 + n % 300 : rec.id == 5 ? 2000 + n : 100 + n;
    ASSERT_EQ(Payload(rec.id, n, len), rec.data) << "stream " << rec.id << " record " << n;
  }
  EXPECT_EQ(1, commands);
  EXPECT_EQ(0u, firstCommand);
  for (WORD id : {2, 3, 5, 7}) EXPECT_EQ(kEach, next[id]) << "stream " << id;
  EXPECT_EQ(total, sum);
}

// Lengths above the writer's limit are refused before they are cut to 16
// bits (65,540 would otherwise be stored as 4 bytes) and not counted.
TEST(ConfRecorderTest, OverlongRecordsAreRefusedWhole) {
  const std::string path = TempPath("long.zelv");
  CConfRecorder r;
  Begin(r, path);
  std::vector<BYTE> big(65540, 0x5A);
  const DWORD before = r.GetByteTotal();
  struct Case {
    int len;
    bool stored;
  } cases[] = {{65540, false}, {8295, false}, {-1, false}, {8294, true}, {0, true}};
  for (const Case& c : cases) {
    r.GetRecordSink()->OnAudioData(1, big.data(), c.len);
    r.GetStreamDataSink()->OnData(1, big.data(), c.len);
  }
  EXPECT_EQ(before + 2 * 8294u, r.GetByteTotal());
  r.Close();
  ReadBack back = ReadRecordFile(path);
  ASSERT_TRUE(back.opened);
  std::vector<size_t> lens;
  for (const auto& rec : back.records)
    if (rec.id != 6) lens.push_back(rec.data.size());
  EXPECT_EQ((std::vector<size_t>{8294, 8294, 0, 0}), lens);
}

// The limit message goes to the main window once, when the total first
// passes the limit (not when it reaches it).
TEST(ConfRecorderTest, LimitIsPostedOnceWhenPassed) {
  PlatformTest_UseHeadlessDisplay();
  HWND wnd = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, wnd);
  const std::string path = TempPath("limit.zelv");
  CConfRecorder r(wnd);
  Begin(r, path);
  BYTE d[10] = {};
  r.SetByteTotalForTest(CConfRecorder::kSizeLimit - 10);
  r.GetRecordSink()->OnAudioData(1, d, 10);  // equal: not yet
  EXPECT_FALSE(r.IsLimitPosted());
  r.GetRecordSink()->OnAudioData(1, d, 1);
  EXPECT_TRUE(r.IsLimitPosted());
  r.GetRecordSink()->OnAudioData(1, d, 1);
  int posted = 0;
  MSG msg;
  while (::PeekMessage(&msg, wnd, 0, 0, PM_REMOVE))
    if (msg.message == WM_RECORD_SIZE_LIMIT) ++posted;
  EXPECT_EQ(1, posted);
  r.Close();
  ::DestroyWindow(wnd);
}

TEST(ConfRecorderTest, OpenFailsWhenTheFileCannotBeMade) {
  CConfRecorder r;
  EXPECT_FALSE(r.Open("/nonexistent-folder/x/y.zelv"));
  BYTE d[4] = {};
  r.GetRecordSink()->OnAudioData(1, d, 4);
  EXPECT_EQ(0u, r.GetByteTotal());
  EXPECT_FALSE(r.SetFileInfo(static_cast<const REC_FILE_INFO*>(nullptr)));
}

}  // namespace
