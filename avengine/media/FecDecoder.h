// Video FEC framing, receiving side. OnRecvFecData feeds the FEC packets of
// a stream packet to the packet FEC decoder; ReadFrame takes the restored
// blocks back in order, splits them into pieces and returns each coded frame
// whole, with the timestamp of its last piece. A frame with a missing piece
// is dropped, never delivered damaged. Every call takes the same lock.
//
// The packet decoder's own output queue holds 128 packets and drops the
// oldest: a burst (a key frame is easily 200 blocks) that arrives before the
// reading thread runs would lose restored blocks. So the receiving call moves
// every released block at once into a backlog of its own, bounded far above
// any frame (kBacklogBlocks), which ReadFrame consumes.
#pragma once

#include <deque>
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

  static constexpr size_t kBacklogBlocks = 8192;  // 4 MiB of restored blocks

 private:
  struct RestoredBlock {
    int len = 0;
    BYTE bytes[FEC_VIDEO_PACK_SIZE];
  };
  void DrainDecoder();

  std::unique_ptr<CFecPacketDecoder> m_pFecDec;
  std::deque<RestoredBlock> m_Backlog;  // released blocks not yet split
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
