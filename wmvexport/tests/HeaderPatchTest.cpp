// The writer sink's header patch: the private data lands behind the video
// stream's bitmap header, and malformed headers are refused, never read past.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "WMVConverter.h"

namespace {

const BYTE kHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const BYTE kStreamGuid[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                              0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const BYTE kVideoGuid[16] = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                             0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
const BYTE kAudioGuid[16] = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                             0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

void put(std::vector<BYTE>& v, size_t at, uint64_t x, int n) {
  for (int i = 0; i < n; ++i) v[at + size_t(i)] = BYTE(x >> (8 * i));
}
uint64_t get(const std::vector<BYTE>& v, size_t at, int n) {
  uint64_t x = 0;
  for (int i = n - 1; i >= 0; --i) x = x << 8 | v[at + size_t(i)];
  return x;
}

std::vector<BYTE> StreamObject(const BYTE* type) {
  std::vector<BYTE> o(78 + 51, 0);
  std::memcpy(o.data(), kStreamGuid, 16);
  put(o, 16, o.size(), 8);
  std::memcpy(o.data() + 24, type, 16);
  put(o, 64, 51, 4);
  put(o, 87, 40, 2);
  put(o, 89, 40, 4);
  return o;
}

// A header object holding an audio and a video stream, then 50 bytes of data object.
std::vector<BYTE> Header() {
  std::vector<BYTE> h(30, 0);
  std::memcpy(h.data(), kHeaderGuid, 16);
  put(h, 24, 2, 4);
  for (const BYTE* t : {kAudioGuid, kVideoGuid}) {
    std::vector<BYTE> o = StreamObject(t);
    h.insert(h.end(), o.begin(), o.end());
  }
  put(h, 16, h.size(), 8);
  h.resize(h.size() + 50, 0xDD);
  return h;
}

TEST(HeaderPatch, PrivateDataBehindTheBitmapHeader) {
  std::vector<BYTE> h = Header(), out;
  const BYTE priv[4] = {1, 2, 3, 4};
  ASSERT_EQ(WMVPatchHeader(h.data(), DWORD(h.size()), priv, 4, out), S_OK);
  ASSERT_EQ(out.size(), h.size() + 4);
  size_t video = 30 + 129;
  EXPECT_EQ(get(out, 16, 8), get(h, 16, 8) + 4);
  EXPECT_EQ(get(out, video + 16, 8), 133u);
  EXPECT_EQ(get(out, video + 64, 4), 55u);
  EXPECT_EQ(get(out, video + 87, 2), 44u);
  EXPECT_EQ(get(out, video + 89, 4), 44u);
  EXPECT_EQ(std::memcmp(out.data() + video + 129, priv, 4), 0);
  EXPECT_TRUE(std::equal(h.begin() + 24, h.begin() + long(video), out.begin() + 24)) << "objects before it unchanged";
  EXPECT_EQ(out.back(), 0xDD) << "what follows the header is kept";
}

TEST(HeaderPatch, MalformedHeadersAreRefused) {
  const BYTE priv[4] = {1, 2, 3, 4};
  size_t video = 30 + 129;
  struct Case {
    const char* name;
    std::function<void(std::vector<BYTE>&)> spoil;
  } cases[] = {
      {"shorter than 30 bytes", [](std::vector<BYTE>& h) { h.resize(29); }},
      {"not a header object", [](std::vector<BYTE>& h) { h[0] ^= 1; }},
      {"header size beyond the buffer", [](std::vector<BYTE>& h) { put(h, 16, h.size() + 1, 8); }},
      {"header size below 30", [](std::vector<BYTE>& h) { put(h, 16, 29, 8); }},
      {"object smaller than 24 bytes", [](std::vector<BYTE>& h) { put(h, 30 + 16, 23, 8); }},
      {"object beyond the header", [&](std::vector<BYTE>& h) { put(h, video + 16, 1000, 8); }},
      {"video object without the bitmap size field", [&](std::vector<BYTE>& h) {
         put(h, video + 16, 92, 8);
         put(h, 16, video + 92, 8);
       }},
      {"grown format beyond 16 bits", [&](std::vector<BYTE>& h) { put(h, video + 87, 65533, 2); }},
      {"no video stream", [&](std::vector<BYTE>& h) { std::memcpy(h.data() + video + 24, kAudioGuid, 16); }},
      {"object count short of the video stream", [](std::vector<BYTE>& h) { put(h, 24, 1, 4); }},
      {"huge object count, objects end early", [](std::vector<BYTE>& h) {
         put(h, 24, 0xFFFFFFFF, 4);
         std::memcpy(h.data() + 30 + 129 + 24, kAudioGuid, 16);
       }},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> h = Header(), out = {9};
    c.spoil(h);
    EXPECT_EQ(WMVPatchHeader(h.data(), DWORD(h.size()), priv, 4, out), E_FAIL) << c.name;
    EXPECT_EQ(out, std::vector<BYTE>{9}) << c.name;
  }
}

}  // namespace
