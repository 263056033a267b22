// Video FEC framing, sending side. Packs coded frames into 512-byte
// FEC_BLOCKs (up to three pieces each, every piece with a FEC_PIECE_HEAD),
// protects the blocks with the packet FEC code and sends each FEC packet in
// a stream packet of kind 3 with bFEC set: 521 bytes, or 1,037 when one
// parity packet rides in front of the data packet.
//
// PacketizeFrame runs on the encode thread; Init and Close may come from
// another thread (one lock covers all). The 6 bytes in front of the frame
// must be writable: piece heads are written in place.
#pragma once

#include <memory>

#include "critsec.h"
#include "FecPacket.h"
#include "FecPacketEncoder.h"
#include "MediaInterfaces.h"
#include "winbase.h"

class CFecEncoder {
 public:
  CFecEncoder();
  ~CFecEncoder();

  void SetMediaID(WORD wMediaID) { m_wMediaID = wMediaID; }
  void SetSender(IMediaSender* pSender) { m_pSender = pSender; }

  // Starts a new packet FEC encoder for k data and m parity packets.
  void Init(int k, int m, int blockSize);
  // Drops the packet FEC encoder, the open block and the frame counter.
  void Close();

  void PacketizeFrame(BYTE* pFrame, int nLen, BOOL bKey);
  UINT AddPiece(BYTE* pPiece, UINT nLen);
  BOOL EncodeBlock(BYTE* pBlock, UINT nLen);
  void Send(BYTE* pPacket, int nLen);

 private:
  std::unique_ptr<CFecPacketEncoder> m_pEncoder;
  CFecPacket m_InPacket{2048};
  int m_k = 0, m_m = 0, m_nBlockSize = 512;
  CCritSection m_cs;
  WORD m_wMediaID = 0;
  IMediaSender* m_pSender = nullptr;
  BYTE m_Block[512];
  UINT m_nFill = 0;
  BYTE m_Out[1400];
  BYTE m_MainNo = 0;
  BOOL m_bKey = FALSE;
};
