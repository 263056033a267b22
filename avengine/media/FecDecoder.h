// Video FEC framing, receiving side. OnRecvFecData feeds the FEC packets of
// a stream packet to the packet FEC decoder; ReadFrame takes the restored
// blocks back in order, splits them into pieces and returns each coded frame
// whole, with the timestamp of its last piece. A frame with a missing piece
// is dropped, never delivered damaged. Both calls take the same lock.
#pragma once

#include <memory>
#include <vector>

#include "critsec.h"
#include "FecPacket.h"
#include "FecPacketDecoder.h"
#include "winbase.h"

class CFecDecoder {
 public:
  CFecDecoder();
  ~CFecDecoder();

  BOOL InitFecDec();
  void CloseFecDec();
  void OnRecvFecData(BYTE* pPacket, int nLen);
  // Next complete frame (valid until the next call) or NULL with *len 0.
  BYTE* ReadFrame(int* pLen, int* pTimeStamp);

  BOOL ReadRemainData();
  BOOL ProcessFrameData(BYTE* pPiece, UINT nLen);

 private:
  std::unique_ptr<CFecPacketDecoder> m_pFecDec;
  DWORD m_dwFecPackSize = FEC_VIDEO_PACK_SIZE;
  BYTE m_bFecParam = 0;
  CFecPacket m_InPacket{2048};
  CFecPacket m_OutPacket{2048};
  CCritSection m_cs;
  BYTE m_Block[512];
  int m_nReminPos = 0;   // bytes of m_Block not yet consumed
  int m_nPiecePos = 7;   // where the next piece starts
  std::vector<BYTE> m_Frame;
  int m_nFrameLen = 0;
  BYTE m_FrameMainNo = 0;
  BYTE m_ExpectSubNo = 0;
  DWORD m_dwFrameTime = 0;
};
