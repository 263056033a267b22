// The fuzz bodies over inputs made here: well-formed lists and packets, each
// prefix of them, and a fixed stream of mutations.
#include <gtest/gtest.h>

#include <vector>

#include "DocWebFuzz.h"
#include "WebShare.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<uint8_t> list;
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> e(49, 0);
    e[0] = uint8_t(i & 1);
    e[1] = uint8_t(i + 1);
    e[17] = uint8_t(i == 0 ? 1 : 2);
    e[22] = uint8_t(i == 2 ? 1 : 0);
    e[38] = uint8_t(i == 1 ? 2 : 0);
    const std::string name = i == 1 ? "https://example.org/" : "doc", loc = "127.0.0.1:80";
    e[47] = uint8_t(name.size());
    e[48] = uint8_t(loc.size());
    e.insert(e.end(), name.begin(), name.end());
    e.insert(e.end(), loc.begin(), loc.end());
    list.insert(list.end(), e.begin(), e.end());
  }
  std::vector<uint8_t> web;
  for (auto p :
       {webshare::CloseAll(), webshare::PageOp(webshare::OP_NEW_PAGE, 5), webshare::PageOp(webshare::OP_ACTIVATE, 5),
        webshare::Navigate(5, "http://a.example/"), webshare::PageOp(webshare::OP_CLOSE_PAGE, 5)})
    web.insert(web.end(), p.begin(), p.end());
  return {list, web};
}

TEST(DocWebFuzz, PrefixesAndMutationsAreSafe) {
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (const auto& s : Seeds()) {
    for (size_t n = 0; n <= s.size(); ++n) {
      DocListFuzz(s.data(), n);
      WebShareFuzz(s.data(), n);
    }
    for (int round = 0; round < 2000; ++round) {
      std::vector<uint8_t> m = s;
      for (int k = 0; k < 4; ++k) m[next() % m.size()] = uint8_t(next() >> 16);
      DocListFuzz(m.data(), m.size());
      WebShareFuzz(m.data(), m.size());
    }
  }
}

}  // namespace
