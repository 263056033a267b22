// What a receiver of FEC video can restore, worked out from the stream
// packets that were sent and the fate of each (arrived or lost) alone, with
// no FEC decoder involved: a data packet is there when it arrived or when
// its group kept at least k of its n packets; a frame can come out whole when
// its last piece was sent and every data packet holding one of its pieces is
// there. Tests compare what a view delivered with this.
//
//   FecLedger ledger(8);
//   ledger.Note(pkt, len, lost);          // every FEC stream packet sent
//   std::set<int> ok = ledger.Restorable();  // frame numbers (MainNo)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "StreamPacket.h"

class FecLedger {
 public:
  explicit FecLedger(int k) : m_k(k) {}

  // One video stream packet with the FEC bit; others are ignored.
  void Note(const uint8_t* pkt, size_t len, bool lost) {
    if (len < 5 || pkt[0] != ST_PACKET_VIDEO || !(pkt[3] & ST_VIDEO_FLAG_FEC)) return;
    ++m_packets;
    if (lost) ++m_lost;
    constexpr size_t chunk = FEC_PACKET_HEAD_SIZE + FEC_VIDEO_PACK_SIZE;
    for (size_t pos = 5; pos + chunk <= len; pos += chunk) {
      FecHead h = FecHeadUnpack(LoadLE32(pkt + pos));
      if (!lost) ++m_arrived[h.block];
      if (h.index >= m_k) continue;
      const Key key{h.block, h.index};
      m_dataArrived[key] = !lost;
      const uint8_t* blk = pkt + pos + FEC_PACKET_HEAD_SIZE;
      size_t off = 7;
      for (int p = 0; p < (blk[0] & 3) && off + sizeof(FEC_PIECE_HEAD) <= FEC_VIDEO_PACK_SIZE; ++p) {
        const size_t len = LoadLE16(blk + 1 + 2 * p) & 0x3FF;
        const int frame = blk[off];
        m_framesIn[key].insert(frame);
        if (blk[off + 1] & 0x80) m_ended.insert(frame);
        if ((blk[off + 1] & 0x7F) == 0 && !m_heads.count(frame)) {
          m_order.push_back(frame);
          size_t data = std::min(len, FEC_VIDEO_PACK_SIZE - off) - std::min(len, sizeof(FEC_PIECE_HEAD));
          const uint8_t* d = blk + off + sizeof(FEC_PIECE_HEAD);
          m_heads[frame].assign(d, d + std::min<size_t>(data, 8));
        }
        off += len;
      }
    }
  }

  // Frame numbers (MainNo) that a receiver can rebuild whole.
  std::set<int> Restorable() const {
    std::set<int> broken;
    for (const auto& [key, frames] : m_framesIn)
      if (!Available(key)) broken.insert(frames.begin(), frames.end());
    std::set<int> ok;
    for (int f : m_ended)
      if (!broken.count(f)) ok.insert(f);
    return ok;
  }
  int FramesSent() const { return int(m_ended.size()); }
  // Frame numbers in sending order, and the first (up to 8) bytes of each
  // frame's data.
  const std::vector<int>& FramesInOrder() const { return m_order; }
  std::vector<uint8_t> FrameHead(int frame) const {
    auto it = m_heads.find(frame);
    return it == m_heads.end() ? std::vector<uint8_t>() : it->second;
  }
  int Packets() const { return m_packets; }
  int Lost() const { return m_lost; }

 private:
  using Key = std::pair<uint16_t, int>;
  bool Available(const Key& key) const {
    if (m_dataArrived.at(key)) return true;
    auto it = m_arrived.find(key.first);
    return it != m_arrived.end() && it->second >= m_k;
  }

  int m_k;
  int m_packets = 0, m_lost = 0;
  std::map<uint16_t, int> m_arrived;  // packets of each group that arrived
  std::map<Key, bool> m_dataArrived;
  std::map<Key, std::set<int>> m_framesIn;  // frame numbers with a piece in each data packet
  std::set<int> m_ended;                    // frames whose last piece was sent
  std::vector<int> m_order;
  std::map<int, std::vector<uint8_t>> m_heads;
};
