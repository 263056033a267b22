#include "FecPacketDecoder.h"

#include <cstdlib>
#include <cstring>

namespace {
inline int Diff16(WORD a, WORD b) { return int(int16_t(WORD(a - b))); }
}  // namespace

CFecPacketDecoder::CFecPacketDecoder(int capacity)
    : m_nCapacity(capacity >= 10 && capacity <= 200 ? capacity : 80) {}

CFecPacketDecoder::~CFecPacketDecoder() = default;

CFecPacketDecoder::Block* CFecPacketDecoder::NewBlock(WORD num) {
  std::unique_ptr<Block> b;
  if (!m_spare.empty()) {
    b = std::move(m_spare.back());
    m_spare.pop_back();
  } else {
    b = std::make_unique<Block>();
  }
  b->num = num;
  b->len = 0;
  b->mask = 0;
  b->count = 0;
  b->complete = false;
  b->highest = -1;
  b->next = 0;
  // Keep the list ordered: walk back from the newest while it is newer.
  size_t pos = m_blocks.size();
  while (pos > 0 && Diff16(m_blocks[pos - 1]->num, num) > 0) --pos;
  m_blocks.insert(m_blocks.begin() + long(pos), std::move(b));
  return m_blocks[pos].get();
}

void CFecPacketDecoder::FreeBlock(size_t pos) {
  m_spare.push_back(std::move(m_blocks[pos]));
  m_blocks.erase(m_blocks.begin() + long(pos));
}

BOOL CFecPacketDecoder::Push(CFecPacket* packet) {
  if (!packet) return FALSE;
  FecHead h = FecHeadUnpack(packet->GetHead());
  // k and m always decode to 1..32 from their 5-bit fields.
  int n = h.k + h.m;
  if (m_n == 0) {
    m_n = n;
    m_k = h.k;
    m_code = std::make_unique<CRsCode>(h.m);
  } else if (n != m_n || h.k != m_k) {
    return FALSE;
  }
  if (m_bFirst) {
    m_bFirst = false;
    m_wLastReleased = WORD(h.block - 1);
  }
  if (Diff16(h.block, m_wLastReleased) <= 0) {
    if (++m_nLate < 9) return TRUE;  // late: dropped, but taken
    m_nLate = 0;
  } else {
    m_nLate = 0;
  }

  Block* b = nullptr;
  size_t pos = m_blocks.size();
  for (; pos > 0; --pos) {
    Block* cand = m_blocks[pos - 1].get();
    if (cand->num == h.block) {
      b = cand;
      break;
    }
    if (Diff16(cand->num, h.block) < 0) break;
  }
  bool created = false;
  if (!b) {
    b = NewBlock(h.block);
    created = true;
  }
  if (!AddToBlock(*b, h, *packet)) {
    if (created) {
      for (size_t i = 0; i < m_blocks.size(); ++i)
        if (m_blocks[i].get() == b) {
          FreeBlock(i);
          break;
        }
    }
    return FALSE;
  }
  ReleaseStep();
  return TRUE;
}

bool CFecPacketDecoder::AddToBlock(Block& b, FecHead h, const CFecPacket& p) {
  if (h.k + h.m != m_n || h.k != m_k || h.block != b.num) return false;
  if (b.count >= m_n || h.index >= m_n) return false;
  if (b.complete) return true;
  if (b.mask >> h.index & 1) return false;
  int len = p.GetLength();
  if (b.count == 0) {
    if (len <= 0) return false;
    b.len = len;
    if (b.bytes.size() < size_t(m_n) * size_t(len)) b.bytes.resize(size_t(m_n) * size_t(len));
  } else if (len != b.len) {
    return false;
  }
  std::memcpy(b.Payload(h.index), p.GetPayload(), size_t(len));
  b.heads[h.index] = p.GetHead();
  b.mask |= 1ULL << h.index;
  ++b.count;
  if (h.index > b.highest) b.highest = h.index;

  if (b.count >= m_k) {
    unsigned long long dataMask = (m_k >= 64) ? ~0ULL : ((1ULL << m_k) - 1);
    if ((b.mask & dataMask) == dataMask) {
      b.complete = true;
    } else {
      BYTE* pk[64];
      bool present[64];
      for (int i = 0; i < m_n; ++i) {
        pk[i] = b.Payload(i);
        present[i] = (b.mask >> i & 1) != 0;
      }
      if (m_code->Decode(pk, present, m_k, b.len)) {
        for (int i = 0; i < m_k; ++i)
          if (!present[i]) b.heads[i] = FecHeadPack({b.num, i, m_n - m_k, m_k});
        b.complete = true;
      }
    }
  }
  return true;
}

void CFecPacketDecoder::Emit(Block& b, int index) {
  Out o;
  if (!m_spareOut.empty()) {
    o = std::move(m_spareOut.back());
    m_spareOut.pop_back();
  }
  o.head = b.heads[index];
  o.payload.assign(b.Payload(index), b.Payload(index) + b.len);
  m_queue.push_back(std::move(o));
  while (int(m_queue.size()) > m_nCapacity) {
    m_spareOut.push_back(std::move(m_queue.front()));
    m_queue.pop_front();
  }
}

void CFecPacketDecoder::ReleaseStep() {
  if (m_blocks.empty()) return;
  Block& b = *m_blocks.front();
  const Block& newest = *m_blocks.back();
  int open = int(m_blocks.size());
  bool forced = b.complete || open >= 9;
  if (!forced && open >= 3) {
    int d = Diff16(newest.num, b.num);
    forced = std::abs(m_k * d + newest.highest) > m_n;
  }
  int i = b.next;
  for (; i < m_k; ++i) {
    if (b.complete || (b.mask >> i & 1)) {
      Emit(b, i);
    } else if (!forced) {
      break;
    }
  }
  b.next = i;
  if (i >= m_k) {
    m_wLastReleased = b.num;
    FreeBlock(0);
  }
}

int CFecPacketDecoder::Pop(CFecPacket* out) {
  if (!out || m_queue.empty()) return 0;
  Out& o = m_queue.front();
  if (int(o.payload.size()) > out->GetCapacity()) return 0;
  int before = int(m_queue.size());
  out->SetHead(o.head);
  std::memcpy(out->GetPayload(), o.payload.data(), o.payload.size());
  out->SetLength(int(o.payload.size()));
  m_spareOut.push_back(std::move(o));
  m_queue.pop_front();
  return before;
}

BOOL CFecPacketDecoder::SkipMissing() {
  if (m_blocks.empty()) return FALSE;
  Block& b = *m_blocks.front();
  if (b.next < m_k && !b.complete && !(b.mask >> b.next & 1)) ++b.next;
  // Release what can be now, block after block.
  while (!m_blocks.empty()) {
    const size_t blocks = m_blocks.size();
    const int next = m_blocks.front()->next;
    ReleaseStep();
    if (m_blocks.size() == blocks && m_blocks.front()->next == next) break;
  }
  return TRUE;
}

void CFecPacketDecoder::Flush() {
  for (auto& bp : m_blocks) {
    Block& b = *bp;
    for (int i = b.next; i < m_k; ++i)
      if (b.complete || (b.mask >> i & 1)) Emit(b, i);
    m_wLastReleased = b.num;
  }
  while (!m_blocks.empty()) FreeBlock(m_blocks.size() - 1);
}
