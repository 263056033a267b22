// One packet of the packet FEC code: a 4-byte FEC_PACKET_HEAD followed by
// the payload. A new packet has a zero head and length = capacity.
#pragma once

#include <cstring>
#include <memory>

#include "StreamPacket.h"
#include "windef.h"

class CFecPacket {
 public:
  explicit CFecPacket(int capacity)
      : m_nCapacity(capacity > 0 ? capacity : 0),
        m_nLength(m_nCapacity),
        m_pData(new BYTE[size_t(m_nCapacity) + FEC_PACKET_HEAD_SIZE]()) {}
  CFecPacket(const CFecPacket&) = delete;
  CFecPacket& operator=(const CFecPacket&) = delete;

  BYTE* GetData() { return m_pData.get(); }  // head, then payload
  const BYTE* GetData() const { return m_pData.get(); }
  BYTE* GetPayload() { return m_pData.get() + FEC_PACKET_HEAD_SIZE; }
  const BYTE* GetPayload() const { return m_pData.get() + FEC_PACKET_HEAD_SIZE; }
  int GetLength() const { return m_nLength; }
  int GetCapacity() const { return m_nCapacity; }
  BOOL SetLength(int len) {
    if (len < 0 || len > m_nCapacity) return FALSE;
    m_nLength = len;
    return TRUE;
  }
  DWORD GetHead() const { return LoadLE32(m_pData.get()); }
  void SetHead(DWORD head) { StoreLE32(m_pData.get(), head); }

  // Copies head, payload and length; fails when this packet is too small.
  BOOL CopyFrom(const CFecPacket& o) {
    if (o.m_nLength > m_nCapacity) return FALSE;
    std::memcpy(m_pData.get(), o.m_pData.get(), size_t(o.m_nLength) + FEC_PACKET_HEAD_SIZE);
    m_nLength = o.m_nLength;
    return TRUE;
  }

 private:
  int m_nCapacity;
  int m_nLength;
  std::unique_ptr<BYTE[]> m_pData;
};
