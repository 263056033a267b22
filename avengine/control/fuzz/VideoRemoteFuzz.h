// Body of the remote view's packet-path fuzz target, shared with the
// regression test: the input is a run of packets, each a 2-byte
// little-endian length and its bytes, all handed to one view (plain and FEC
// packets alike) with its media id written in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "VideoRemote.h"

inline void FuzzVideoRemote(const uint8_t* data, size_t size) {
  CVideoRemote view(7, nullptr);
  view.StartPreview(0, nullptr, 0);
  std::vector<BYTE> pkt;
  size_t off = 0;
  while (off + 2 <= size) {
    size_t n = size_t(data[off]) | size_t(data[off + 1]) << 8;
    off += 2;
    n = std::min(n, size - off);
    pkt.assign(data + off, data + off + n);
    off += n;
    if (n >= 3) {
      pkt[1] = 7;
      pkt[2] = 0;
    }
    view.ProcessRecvVideoData(pkt.data(), UINT(pkt.size()));
  }
  view.StopPreview();
}
