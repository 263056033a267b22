// A recording survives its recorder being killed: a child process records
// the five streams through the conference recorder and dies of SIGKILL; its
// file opens with a play length close to the moment of the kill, plays its
// records in order up to the end, and seeks.
#include "../../../tape/play/OrvRecRdr.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace {

using tapeplay::OrvRecRdr;

std::string TempPath(const std::string& name) {
  const char* dir = getenv("TEST_TMPDIR");
  std::string path = std::string(dir ? dir : "/tmp/") + name;
  remove(path.c_str());
  return path;
}

std::vector<BYTE> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(f), {});
}

void WriteFile(const std::string& path, const std::vector<BYTE>& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

struct Got {
  WORD id;
  DWORD seq;
  DWORD time;
  size_t len;
};

void Collect(const XBuf& rec, void* context) {
  REC_DATA_HEADER head;
  memcpy(&head, rec.GetData(), sizeof head);
  DWORD seq = 0;
  if (head.wLen >= REC_DATA_HEADER_SIZE + 4) memcpy(&seq, rec.GetData() + REC_DATA_HEADER_SIZE, 4);
  static_cast<std::vector<Got>*>(context)->push_back({head.wID, seq, head.dwTime, head.wLen - REC_DATA_HEADER_SIZE});
}

// Runs the child until it reports `ms` since its first record, then kills it.
// The file it leaves, and the last elapsed time it reported.
std::pair<std::string, DWORD> RecordAndKill(const std::string& name, DWORD ms) {
  std::string path = TempPath(name);
  ChildProcess child;
  EXPECT_TRUE(child.Start(VELMORA_TEST_BIN_DIR "/confrec_child", {path}));
  DWORD elapsed = 0;
  for (;;) {
    std::string line = child.WaitLine("elapsed ");
    if (line.empty()) {
      ADD_FAILURE() << "the child ended early: " << child.Output();
      break;
    }
    elapsed = DWORD(std::stoul(line.substr(8)));
    // Killed once the time has come and the recording has begun (under
    // load the writer may not have stored a record yet).
    std::error_code ec;
    if (elapsed >= ms && std::filesystem::file_size(path, ec) > RecFirstIndexPos(5) + REC_INDEX_BLOCK_SIZE) break;
  }
  child.Kill();
  child.Finish();
  return {path, elapsed};
}

const DWORD kP1 = RecFirstIndexPos(5);

// The record player itself plays a killed recording to its end.
TEST(CrashTest, ThePlayerPlaysAKilledRecordingToItsEnd) {
  auto [killed, elapsed] = RecordAndKill("killed-play.zelv", 1500);
  OrvRecRdr r(nullptr, 0);
  ASSERT_EQ(OrvRecRdr::HDR_OK, r.OpenFile(killed.c_str()));
  const DWORD duration = r.Duration();
  r.Close();
  const std::string shot = TempPath("killed-play.png");
  setenv("VELMORA_DISPLAY", "headless", 1);
  setenv("VELMORA_SHOT", shot.c_str(), 1);
  ChildProcess player;
  ASSERT_TRUE(player.Start(VELMORA_BIN_DIR "/reelview", {killed}));
  const std::string line = player.WaitLine("played to ");
  unsetenv("VELMORA_SHOT");
  ASSERT_FALSE(line.empty()) << player.Output();
  unsigned long reached = 0, of = 0;
  ASSERT_EQ(2, sscanf(line.c_str(), "played to %lu ms of %lu", &reached, &of)) << line;
  EXPECT_EQ(duration, of);
  // The last record's time: the play went to the end.
  EXPECT_EQ(duration, reached) << line;
  EXPECT_EQ(0, player.Finish()) << player.Output();
  EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
}

TEST(CrashTest, KilledRecorderLeavesAPlayableFile) {
  // Kill moments: inside the first second, inside the second
  // second, and later.
  for (DWORD killAt : {300u, 1500u, 3200u}) {
    SCOPED_TRACE("killed at " + std::to_string(killAt));
    auto [killed, elapsed] = RecordAndKill("killed.zelv", killAt);
    std::vector<BYTE> file = ReadFile(killed);
    ASSERT_GT(file.size(), kP1 + REC_INDEX_BLOCK_SIZE) << killed;
    // What the kill may have interrupted, made on copies of the file.
    const struct {
      const char* what;
      void (*change)(std::vector<BYTE>&);
      bool indexed;  // the index on disk is whole
    } cases[] = {
        {"as killed", [](std::vector<BYTE>&) {}, true},
        {"in the middle of a record", [](std::vector<BYTE>& b) { b.resize(b.size() - 5); }, true},
        {"an index entry written, its block head not",
         [](std::vector<BYTE>& b) {
           WORD n;
           memcpy(&n, &b[kP1 + 6], 2);
           if (n) --n;
           memcpy(&b[kP1 + 6], &n, 2);
         },
         false},
        {"the play length not yet written", [](std::vector<BYTE>& b) { memset(&b[4], 0, 4); }, true},
        {"before the first index entry",
         [](std::vector<BYTE>& b) {
           memset(&b[4], 0, 4);
           memset(&b[kP1 + 6], 0, 2);
         },
         false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      std::vector<BYTE> b = file;
      c.change(b);
      std::string path = TempPath("damaged.zelv");
      WriteFile(path, b);
      OrvRecRdr r(nullptr, 0);
      ASSERT_EQ(OrvRecRdr::HDR_OK, r.OpenFile(path.c_str()));
      const DWORD duration = r.Duration();
      // At most the last second is lost (and the child reports every 100 ms).
      EXPECT_GE(duration + 1500, elapsed);
      std::vector<Got> got;
      ASSERT_TRUE(r.ReadPass(&Collect, &got));
      ASSERT_FALSE(got.empty());
      std::map<WORD, DWORD> next;
      DWORD lastTime = 0;
      for (const Got& g : got) {
        ASSERT_EQ(next[g.id]++, g.seq) << "stream " << g.id;
        ASSERT_GE(g.time, lastTime);
        lastTime = g.time;
      }
      EXPECT_EQ(duration, lastTime) << "the last whole record ends the play";
      // A seek to the middle resumes at the indexed second at or before it
      // (from the start without an index) and plays to the same end.
      if (duration >= 2000) {
        r.Seek(duration / 2);
        std::vector<Got> rest;
        ASSERT_TRUE(r.ReadPass(&Collect, &rest));
        ASSERT_FALSE(rest.empty());
        // Without its whole index the play may start over instead.
        const bool fromStart = rest.front().time == got.front().time;
        if (c.indexed || !fromStart) {
          EXPECT_LE(rest.front().time, duration / 2);
          EXPECT_GE(rest.front().time + 1500, duration / 2);
        }
        EXPECT_EQ(got.back().time, rest.back().time);
      }
      r.Close();
    }
  }
}

}  // namespace
