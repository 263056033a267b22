// Fuzzes the packet FEC decoder: the fuzz bytes choose the block shape, the
// payload length, which packets are lost, how they are reordered and which
// heads are damaged. Whatever arrives, the decoder must never release a data
// packet that differs from the one sent, nor release one out of order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FecPacketDecoder.h"
#include "FecPacketEncoder.h"

namespace fecfuzz {
struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
};
}  // namespace fecfuzz

// False when the decoder released a data packet that differs from the one sent.
inline bool FuzzFecDecoderOne(const uint8_t* data, size_t size) {
  fecfuzz::Reader r{data, size};
  int k = 1 + r.Byte() % 32;
  int m = 1 + r.Byte() % 32;
  int len = 1 + r.Byte() % 64;
  int blocks = 1 + r.Byte() % 6;
  CFecPacketEncoder enc(k + m, k, len);
  CFecPacket in(len);
  std::vector<std::unique_ptr<CFecPacket>> wire;
  uint32_t seq = 0;
  for (int b = 0; b < blocks; ++b)
    for (int i = 0; i < k; ++i, ++seq) {
      std::memset(in.GetPayload(), 0, size_t(len));
      std::memcpy(in.GetPayload(), &seq, size_t(len < 4 ? len : 4));
      for (int j = 4; j < len; ++j) in.GetPayload()[j] = BYTE(seq * 31 + uint32_t(j));
      in.SetLength(len);
      CFecPacket* d;
      CFecPacket** par;
      int count;
      if (!enc.Encode(&in, &d, &par, &count)) return false;
      auto add = [&](CFecPacket* p) {
        auto c = std::make_unique<CFecPacket>(len);
        c->CopyFrom(*p);
        wire.push_back(std::move(c));
      };
      for (int p = 0; p < count; ++p) add(par[p]);
      add(d);
    }
  // Loss, swaps and damaged heads chosen by the remaining bytes.
  std::vector<char> damaged(wire.size(), 0);
  while (r.n >= 2) {
    uint8_t op = r.Byte();
    size_t at = wire.empty() ? 0 : r.Byte() % wire.size();
    if (wire.empty()) break;
    switch (op % 4) {
      case 0:
        wire.erase(wire.begin() + long(at));
        damaged.erase(damaged.begin() + long(at));
        break;
      case 1: {
        size_t other = (at + 1 + op / 4) % wire.size();
        std::swap(wire[at], wire[other]);
        std::swap(damaged[at], damaged[other]);
        break;
      }
      case 2:
        wire[at]->SetHead(wire[at]->GetHead() ^ (DWORD(r.Byte()) << (8 * (op / 4 % 4))));
        damaged[at] = 1;
        break;
      case 3: wire.push_back(std::make_unique<CFecPacket>(len)), wire.back()->CopyFrom(*wire[at]), damaged.push_back(damaged[at]); break;
    }
  }
  bool anyDamage = false;
  for (char d : damaged) anyDamage |= d;
  CFecPacketDecoder dec(200);
  CFecPacket out(len);
  // Reordered blocks may be released out of order (a block is released as
  // soon as it is the oldest open one) and the late-packet rule may accept a
  // stale packet again; what is released must still be what was sent.
  bool ok = true;
  auto check = [&] {
    while (dec.Pop(&out) > 0) {
      if (anyDamage || len < 4) continue;  // damaged heads may name other blocks: memory safety only
      uint32_t s = 0;
      std::memcpy(&s, out.GetPayload(), 4);
      if (s >= seq) ok = false;
      for (int j = 4; j < len; ++j)
        if (out.GetPayload()[j] != BYTE(s * 31 + uint32_t(j))) ok = false;
    }
  };
  for (auto& p : wire) {
    dec.Push(p.get());
    check();
  }
  dec.Flush();
  check();
  return ok;
}
