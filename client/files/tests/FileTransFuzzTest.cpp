// The file-record fuzz target's body in the ordinary suite: the records
// that found faults or sit on the edges, then random records from a fixed seed.
// Each name the body reserves must land in its own receive folder (it aborts
// otherwise).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "AppGlobals.h"
#include "FileTransRecordFuzz.h"

namespace {

std::vector<uint8_t> Rec(uint8_t head, std::vector<uint8_t> payload) {
  payload.insert(payload.begin(), head);
  return payload;
}

std::vector<uint8_t> Offer(uint8_t head, const std::string& id, uint8_t nameLen, const std::string& name) {
  std::vector<uint8_t> p(43, 0);
  memcpy(&p[1], id.data(), std::min<size_t>(id.size(), 36));
  p[42] = nameLen;
  p.insert(p.end(), name.begin(), name.end());
  return Rec(head, p);
}

TEST(FileTransFuzzTest, EdgeRecordsAndRandomOnes) {
  g_strLangFile = VELMORA_SOURCE_DIR "/resources/Lng/English.ini";
  const std::string id = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
  const std::vector<std::vector<uint8_t>> rows = {
      {},
      {0x02},
      Rec(0x02, std::vector<uint8_t>(37, 0)),  // one byte short
      Offer(0x02, id, 255, "short"),           // name length past the end
      Offer(0x02, id, 5, "../..\\x"),          // a path
      Offer(0x02, id, 2, ".."),
      Offer(0x02, id, 3, std::string("a\0b", 3)),  // a zero inside the name
      Offer(0x02, id, 4, "\xff\xfe\x01z"),
      Offer(0x02, "not-a-guid", 4, "name"),
      Offer(0x0E, id, 4, "name"),                                                   // sender not in the list
      Offer(0x12, id, 4, "name"),                                                   // id 8 + 1: rounded down
      Offer(0x02, id, 255, std::string(200, 'n') + ".txt" + std::string(51, 'e')),  // shortened to fit the path
      Offer(0x02, id, 6, "dir/..\\"),                                               // nothing after the last separator
      Offer(0x02, id, 3, "x\r\n"),
      Rec(0x02,
          [&] {
            std::vector<uint8_t> p(38, 0);
            p[0] = 2;
            memcpy(&p[1], id.data(), 36);
            return p;
          }()),
      Rec(0x03,
          [&] {
            std::vector<uint8_t> p(38, 0);
            p[0] = 1;
            memcpy(&p[1], id.data(), 36);
            return p;
          }()),
      Rec(0x03,
          [&] {
            std::vector<uint8_t> p(38, 0xFF);
            p[0] = 2;
            return p;
          }()),
  };
  for (const auto& r : rows) FileTransRecordFuzz(r.data(), r.size());
  std::mt19937 rng(57);
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> r(rng() % 120);
    for (auto& b : r) b = uint8_t(rng());
    if (r.size() > 2 && i % 3 == 0) r[1] = uint8_t(rng() % 3);  // a kind the handlers take
    FileTransRecordFuzz(r.data(), r.size());
  }
  SUCCEED();
}

}  // namespace
