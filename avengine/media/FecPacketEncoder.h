// Sending side of the packet FEC code. Groups equal-length packets into
// blocks of k data packets and releases the m parity packets of block b
// spread over the following Encode calls (with m <= k: one each with the
// first m data packets of block b + 1). The parity of the last block of a
// stream is never sent. No lock: the owner serialises calls.
//
//   CFecPacketEncoder enc(10, 8, 512);
//   CFecPacket in(512);  // fill in.GetPayload()
//   CFecPacket* data; CFecPacket** parity; int count;
//   if (enc.Encode(&in, &data, &parity, &count)) { send parity[0..count), data }
#pragma once

#include <memory>
#include <vector>

#include "FecPacket.h"
#include "RsCode.h"

class CFecPacketEncoder {
 public:
  // Valid when 1 <= k <= 32, 1 <= n - k <= 32 and 1 <= size <= 512; an
  // invalid encoder refuses every packet.
  CFecPacketEncoder(int n, int k, int size);
  ~CFecPacketEncoder();
  BOOL IsValid() const { return m_bValid; }

  // Takes one data packet; returns its slot with the head set and the
  // parity packets released now. Returned packets belong to the encoder and
  // stay valid until the next call.
  BOOL Encode(CFecPacket* in, CFecPacket** data, CFecPacket*** parity, int* parityCount);

 private:
  struct Pending {
    WORD block = 0;
    int next = 0;
    std::vector<std::unique_ptr<CFecPacket>> parity;
  };
  Pending* NewPending();
  int ReleaseParity();

  int m_k, m_m, m_size;
  bool m_bValid;
  std::unique_ptr<CRsCode> m_code;
  std::vector<std::unique_ptr<CFecPacket>> m_slots;
  DWORD m_dwCounter = 0;
  int m_nIndex = 0;
  int m_nLength = -1;  // payload length of the first packet
  int m_nLimit;        // parity packets per call, ceil(m / k)
  std::vector<std::unique_ptr<Pending>> m_pending;  // oldest first
  std::vector<std::unique_ptr<Pending>> m_spare;
  std::vector<std::unique_ptr<CFecPacket>> m_out;
  std::vector<CFecPacket*> m_outPtrs;
};
