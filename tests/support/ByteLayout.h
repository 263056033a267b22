// Lays out a record byte by byte at explicit offsets (little-endian), for
// golden bytes written from a protocol's offsets rather than through the
// builders under test. A protocol's tests derive from it to add their
// header: struct Pkt : veltest::ByteLayout<Pkt> { Pkt& head(...); };
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace veltest {

template <class Self>
struct ByteLayout {
  std::vector<uint8_t> b;
  explicit ByteLayout(size_t size) : b(size, 0) {}
  Self& u8(size_t at, unsigned v) {
    b.at(at) = uint8_t(v);
    return self();
  }
  Self& u16(size_t at, unsigned v) {
    b.at(at) = uint8_t(v);
    b.at(at + 1) = uint8_t(v >> 8);
    return self();
  }
  Self& u32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b.at(at + i) = uint8_t(v >> (8 * i));
    return self();
  }
  Self& text(size_t at, const std::string& s) {
    for (size_t i = 0; i < s.size(); i++) b.at(at + i) = uint8_t(s[i]);
    return self();
  }
  Self& fill(size_t at, size_t n, uint8_t v) {
    for (size_t i = 0; i < n; i++) b.at(at + i) = v;
    return self();
  }
  const uint8_t* p() const { return b.data(); }
  int n() const { return int(b.size()); }

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

}  // namespace veltest
