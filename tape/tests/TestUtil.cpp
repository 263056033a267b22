#include "TestUtil.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace tapetest {

void TapeTest::SetUp() {
  char tmpl[] = "/tmp/tape_test_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  home_ = tmpl;
  mkdir((home_ + "/log").c_str(), 0755);
  setenv("VELMORA_HOME", home_.c_str(), 1);
  PlatformTest_CaptureOutput(TRUE);
}

void TapeTest::TearDown() {
  PlatformTest_TakeDebugOutput();
  PlatformTest_TakeConsoleOutput();
  PlatformTest_UseRealClock();
  std::error_code ec;
  std::filesystem::remove_all(home_, ec);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
  fclose(f);
  return out;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

ParsedFile Parse(const std::string& path) {
  ParsedFile pf;
  std::vector<uint8_t> b = ReadBytes(path);
  if (b.size() < REC_HEADER_SIZE) return pf;
  memcpy(&pf.header, b.data(), sizeof(pf.header));
  uint32_t l = pf.header.dwFirstIndexPos;
  if (l > b.size() || l < REC_HEADER_SIZE) return pf;
  for (uint32_t pos = REC_HEADER_SIZE; pos + REC_STREAM_ENTRY_SIZE <= l; pos += REC_STREAM_ENTRY_SIZE) {
    REC_STREAM_ENTRY e;
    memcpy(&e, b.data() + pos, sizeof(e));
    pf.streams.push_back(e);
  }
  uint32_t pos = l;
  while (pos + 6 <= b.size()) {
    uint16_t id = Get<uint16_t>(b, pos);
    uint16_t len = Get<uint16_t>(b, pos + 2);
    if (id == REC_STREAM_INDEX) {
      if (pos + REC_INDEX_BLOCK_SIZE > b.size()) return pf;
      IndexBlock blk;
      blk.pos = pos;
      memcpy(&blk.hdr, b.data() + pos, sizeof(blk.hdr));
      for (uint32_t i = 0; i < blk.hdr.wCount && i < REC_INDEX_MAX_ENTRIES; ++i) {
        REC_INDEX_ENTRY e;
        memcpy(&e, b.data() + pos + REC_INDEX_HEADER_SIZE + i * REC_INDEX_ENTRY_SIZE, sizeof(e));
        blk.entries.push_back(e);
      }
      pf.blocks.push_back(blk);
      pos += REC_INDEX_BLOCK_SIZE;
      continue;
    }
    if (len < REC_DATA_HEADER_SIZE || pos + len > b.size()) return pf;
    Record r;
    r.pos = pos;
    r.id = id;
    r.flags = Get<uint32_t>(b, pos + 4);
    r.time = Get<uint32_t>(b, pos + 8);
    r.payload.assign(b.begin() + pos + REC_DATA_HEADER_SIZE, b.begin() + pos + len);
    pf.records.push_back(std::move(r));
    pos += len;
  }
  pf.ok = pos == b.size();
  return pf;
}

std::vector<uint8_t> Payload(uint16_t id, uint32_t k, size_t len) {
  std::vector<uint8_t> p(len);
  uint32_t x = id * 2654435761u ^ (k + 1) * 40503u;
  for (size_t i = 0; i < len; ++i) {
    x = x * 1103515245u + 12345u;
    p[i] = (uint8_t)(x >> 16);
  }
  return p;
}

}  // namespace tapetest
