#include "FecDecoder.h"

#include <algorithm>
#include <cstring>

#include "MediaTrace.h"
#include "StreamPacket.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

namespace {
constexpr int kBlockHead = 7;
}

CFecDecoder::CFecDecoder() {
  m_Frame.resize(48000);
  std::memset(m_Block, 0, sizeof m_Block);
}

CFecDecoder::~CFecDecoder() {
  CloseFecDec();
}

// Both take the lock (it is re-entrant: OnRecvFecData calls InitFecDec):
// the view closes the decoder from its own thread while packets may arrive.
BOOL CFecDecoder::InitFecDec() {
  CCritScope lock(m_cs);
  CloseFecDec();
  m_pFecDec = std::make_unique<CFecPacketDecoder>(128);
  m_dwFecPackSize = FEC_VIDEO_PACK_SIZE;
  MediaTrace(3, "CFecDecoder::InitFecDec\r\n");
  return m_pFecDec != nullptr;
}

void CFecDecoder::CloseFecDec() {
  CCritScope lock(m_cs);
  if (m_pFecDec) {
    m_pFecDec->Flush();
    while (m_pFecDec->Pop(&m_OutPacket) > 0) {
    }
    m_pFecDec.reset();
  }
  m_Backlog.clear();
  // What was being split belonged to the old stream.
  m_nReminPos = 0;
  m_nPiecePos = kBlockHead;
  MediaTrace(3, "CFecDecoder::CloseFecDec\r\n");
}

void CFecDecoder::OnRecvFecData(BYTE* pPacket, int nLen) {
  CCritScope lock(m_cs);
  if (!pPacket || nLen < ST_FEC_VIDEO_HEAD_SIZE) {
    MediaTrace(3, "ERROR********************CFecDecoder::OnRecvFecData 1\n");
    return;
  }
  BYTE param = pPacket[4] & 0x7F;
  if (param != m_bFecParam) {
    InitFecDec();
    MediaTrace(2, "CFecDecoder::OnRecvFecData InitFecDec\r\n");
    m_bFecParam = param;
  }
  int dataLen = nLen - ST_FEC_VIDEO_HEAD_SIZE;
  int chunk = int(m_dwFecPackSize) + FEC_PACKET_HEAD_SIZE;
  if (dataLen < chunk) {
    MediaTrace(2, "ERROR      CFecDecoder::OnRecvFecData iDataLen < m_dwFecPackSize+4\r\n");
  } else if (!m_pFecDec) {
    MediaTrace(2, "ERROR      CFecDecoder::OnRecvFecData m_pFecDec == NULL\r\n");
  } else {
    for (int pos = ST_FEC_VIDEO_HEAD_SIZE; pos + chunk <= nLen; pos += chunk) {
      std::memcpy(m_InPacket.GetData(), pPacket + pos, size_t(chunk));
      m_InPacket.SetLength(int(m_dwFecPackSize));
      m_pFecDec->Push(&m_InPacket);
    }
    DrainDecoder();
  }
}

void CFecDecoder::DrainDecoder() {
  while (m_pFecDec->Pop(&m_OutPacket) > 0) {
    if (m_Backlog.size() >= kBacklogBlocks) {
      // The reader has stalled for megabytes: the oldest block goes, and
      // the frames around it fail reassembly like any other gap.
      MediaTrace(2, "CFecDecoder::OnRecvFecData backlog full\r\n");
      m_Backlog.pop_front();
    }
    RestoredBlock& b = m_Backlog.emplace_back();
    b.len = std::min(m_OutPacket.GetLength(), int(sizeof b.bytes));
    std::memcpy(b.bytes, m_OutPacket.GetPayload(), size_t(b.len));
  }
}

BYTE* CFecDecoder::ReadFrame(int* pLen, int* pTimeStamp) {
  CCritScope lock(m_cs);
  BYTE* result = nullptr;
  if (m_pFecDec) {
    bool done = ReadRemainData();
    while (!done && !m_Backlog.empty()) {
      const RestoredBlock& b = m_Backlog.front();
      std::memset(m_Block, 0, sizeof m_Block);
      std::memcpy(m_Block, b.bytes, size_t(b.len));
      m_nReminPos = b.len;
      m_nPiecePos = kBlockHead;
      m_Backlog.pop_front();
      done = ReadRemainData();
    }
    if (done) {
      *pLen = m_nFrameLen;
      if (pTimeStamp) *pTimeStamp = int(m_dwFrameTime);
      result = m_Frame.data();
    } else {
      *pLen = 0;
    }
  }
  return result;
}

BOOL CFecDecoder::ReadRemainData() {
  if (m_nReminPos <= 6) return FALSE;
  int s1 = LoadLE16(m_Block + 1) & 0x3FF;
  int s2 = LoadLE16(m_Block + 3) & 0x3FF;
  int s3 = LoadLE16(m_Block + 5) & 0x3FF;
  // The pieces and the block head must lie inside what is left of the block.
  if (m_nReminPos < s1 + s2 + s3 + kBlockHead) {
    MediaTrace(1,
               "CFecDecoder::ReadRemainData m_nReminPos Size(%d) Error wPackSize1=%d,wPackSize2=%d,"
               "wPackSize3=%d \n",
               m_nReminPos, s1, s2, s3);
    m_nReminPos = 0;
    return FALSE;
  }
  while ((m_Block[0] & 3) != 0 && m_nReminPos > kBlockHead) {
    int count = m_Block[0] & 3;
    s1 = LoadLE16(m_Block + 1) & 0x3FF;
    BOOL done = ProcessFrameData(m_Block + m_nPiecePos, UINT(s1));
    m_nReminPos -= s1;
    m_nPiecePos += s1;
    if (count == 3) {
      std::memmove(m_Block + 1, m_Block + 3, 4);
      StoreLE16(m_Block + 5, 0);
      m_Block[0] = 2;
    } else if (count == 2) {
      std::memmove(m_Block + 1, m_Block + 3, 2);
      StoreLE16(m_Block + 3, 0);
      StoreLE16(m_Block + 5, 0);
      m_Block[0] = 1;
    } else {
      m_Block[0] = 0;
      m_nReminPos = 0;
    }
    if (done) return TRUE;
  }
  return FALSE;
}

BOOL CFecDecoder::ProcessFrameData(BYTE* pPiece, UINT nLen) {
  if (nLen < sizeof(FEC_PIECE_HEAD)) {
    MediaTrace(1, "CFecDecoder::ProcessFrameData 1\n");
    return FALSE;
  }
  BYTE mainNo = pPiece[0];
  BYTE subNo = pPiece[1] & 0x7F;
  int bEnd = pPiece[1] >> 7;
  if (subNo == 0) {
    m_FrameMainNo = mainNo;
    m_ExpectSubNo = 0;
    m_nFrameLen = 0;
  }
  if (mainNo == m_FrameMainNo && subNo == m_ExpectSubNo) {
    size_t add = nLen - sizeof(FEC_PIECE_HEAD);
    size_t need = size_t(m_nFrameLen) + add;
    if (need > m_Frame.size()) m_Frame.resize(need + need / 2);
    std::memcpy(m_Frame.data() + m_nFrameLen, pPiece + sizeof(FEC_PIECE_HEAD), add);
    m_nFrameLen = int(need);
    ++m_ExpectSubNo;
  } else {
    MediaTrace(2, "YYYYYYYYYYYYYYYYYProcessFrameData MainNo:%d,%d,SubNo:%d,%d,bEnd:%d\n", mainNo,
               m_FrameMainNo, subNo, m_ExpectSubNo, bEnd);
    m_FrameMainNo = 0;
    m_ExpectSubNo = 0;
    m_nFrameLen = 0;
    return FALSE;
  }
  if (bEnd && m_nFrameLen > 0) {
    m_dwFrameTime = LoadLE32(pPiece + 2);
    return TRUE;
  }
  return FALSE;
}
