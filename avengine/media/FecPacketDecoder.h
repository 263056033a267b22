// Receiving side of the packet FEC code. Collects received packets into
// open blocks ordered by block number, restores lost data packets once any
// k of a block's n are held, and releases data packets in order into an
// output queue: at once up to the first gap, and past gaps when a block is
// forced out (complete, or the stream has moved far enough ahead). No lock:
// the owner serialises calls.
//
//   CFecPacketDecoder dec(128);
//   dec.Push(&received);              // any order, duplicates allowed
//   CFecPacket out(512);
//   while (dec.Pop(&out)) use(out);   // data packets, in order
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "FecPacket.h"
#include "RsCode.h"

class CFecPacketDecoder {
 public:
  // Capacity of the output queue in packets; outside 10..200 gives 80.
  explicit CFecPacketDecoder(int capacity);
  ~CFecPacketDecoder();

  // Offers one received packet (a copy is kept). FALSE when refused.
  BOOL Push(CFecPacket* packet);
  // Copies the oldest released data packet into out and removes it; returns
  // the number queued before, or 0 (queue empty or out too small).
  int Pop(CFecPacket* out);
  // Releases what is held without waiting and drops every open block.
  void Flush();
  // Passes the first missing data packet of the oldest open block without
  // waiting any longer for its recovery (its time to be used has come) and
  // releases what follows it, up to the next gap; that packet is not
  // released when it is restored or arrives later. FALSE when no block is
  // open.
  BOOL SkipMissing();

  int OpenBlocks() const { return int(m_blocks.size()); }
  int QueuedPackets() const { return int(m_queue.size()); }

 private:
  struct Block {
    WORD num = 0;
    int len = 0;
    unsigned long long mask = 0;
    int count = 0;
    bool complete = false;
    int highest = -1;
    int next = 0;
    std::vector<BYTE> bytes;  // n payloads of len bytes
    DWORD heads[64] = {};
    BYTE* Payload(int i) { return bytes.data() + size_t(i) * size_t(len); }
  };
  struct Out {
    DWORD head;
    std::vector<BYTE> payload;
  };
  Block* NewBlock(WORD num);
  void FreeBlock(size_t pos);
  bool AddToBlock(Block& b, FecHead h, const CFecPacket& p);
  void ReleaseStep();
  void Emit(Block& b, int index);

  int m_nCapacity;
  int m_n = 0, m_k = 0;
  std::unique_ptr<CRsCode> m_code;
  std::vector<std::unique_ptr<Block>> m_blocks;  // oldest first
  std::vector<std::unique_ptr<Block>> m_spare;
  bool m_bFirst = true;
  WORD m_wLastReleased = 0;
  int m_nLate = 0;
  std::deque<Out> m_queue;
  std::vector<Out> m_spareOut;
};
