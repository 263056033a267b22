// Shared helpers of the record library tests: a fresh program folder per
// test, a plain parser of record files written independently of the reader,
// and waits on conditions with a real-time deadline.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "RecFormat.h"
#include "ManualClock.h"
#include "TestWait.h"
#include "platform_test.h"

namespace tapetest {

// Gives each test its own VELMORA_HOME with a "log" folder and captures the
// debugger output (the record libraries log every record there).
class TapeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Path(const std::string& name) const { return home_ + "/" + name; }
  std::string LogPath(const std::string& name) const { return home_ + "/log/" + name; }
  std::string home_;
};

using veltest::WaitUntil;

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
template <typename T>
T Get(const std::vector<uint8_t>& b, size_t off) {
  T v{};
  if (off + sizeof(T) <= b.size()) memcpy(&v, b.data() + off, sizeof(T));
  return v;
}
template <typename T>
void Put(std::vector<uint8_t>& b, size_t off, T v) {
  memcpy(b.data() + off, &v, sizeof(T));
}

struct Record {
  uint32_t pos;
  uint16_t id;
  uint32_t flags;
  uint32_t time;
  std::vector<uint8_t> payload;
};
struct IndexBlock {
  uint32_t pos;
  REC_INDEX_HEADER hdr;
  std::vector<REC_INDEX_ENTRY> entries;
};
// Walks a record file as its layout says, without the reader's code.
struct ParsedFile {
  REC_FILE_HEADER header{};
  std::vector<REC_STREAM_ENTRY> streams;  // including the index entry
  std::vector<IndexBlock> blocks;         // in file order
  std::vector<Record> records;
  bool ok = false;
};
ParsedFile Parse(const std::string& path);

// A deterministic payload for record k of a stream.
std::vector<uint8_t> Payload(uint16_t id, uint32_t k, size_t len);

}  // namespace tapetest
