#include "FecEncoder.h"

#include <algorithm>
#include <cstring>

#include "StreamPacket.h"

namespace {
constexpr UINT kBlockHead = 7;
constexpr UINT kSendFill = 492;  // below this at least 20 bytes stay free
}  // namespace

CFecEncoder::CFecEncoder() {
  std::memset(m_Block, 0, sizeof m_Block);
}

CFecEncoder::~CFecEncoder() {
  Close();
}

void CFecEncoder::Init(int k, int m, int blockSize) {
  Close();
  CCritScope lock(m_cs);
  m_pEncoder = std::make_unique<CFecPacketEncoder>(k + m, k, blockSize);
  m_k = k;
  m_m = m;
  m_nBlockSize = blockSize;
  m_InPacket.SetLength(std::clamp(blockSize, 0, m_InPacket.GetCapacity()));
}

void CFecEncoder::Close() {
  CCritScope lock(m_cs);
  m_pEncoder.reset();
  m_nFill = 0;
  m_MainNo = 0;
}

void CFecEncoder::PacketizeFrame(BYTE* pFrame, int nLen, BOOL bKey) {
  if (!pFrame || nLen <= 0) return;
  CCritScope lock(m_cs);
  m_bKey = bKey;
  if (bKey && m_nFill > 0) {
    EncodeBlock(m_Block, m_nFill);
    m_nFill = 0;
  }
  ++m_MainNo;
  BYTE subNo = 0;
  BYTE* data = pFrame;
  UINT remain = UINT(nLen);
  while (remain > 0) {
    BYTE* head = data - sizeof(FEC_PIECE_HEAD);
    head[0] = m_MainNo;
    head[1] = BYTE(subNo & 0x7F);
    StoreLE32(head + 2, timeGetTime());
    ++subNo;
    UINT took = AddPiece(head, remain + UINT(sizeof(FEC_PIECE_HEAD)));
    UINT used = took - UINT(sizeof(FEC_PIECE_HEAD));
    data += used;
    remain -= used;
  }
}

UINT CFecEncoder::AddPiece(BYTE* pPiece, UINT nLen) {
  if (m_nFill == 0) {
    std::memset(m_Block, 0, sizeof m_Block);
    m_nFill = kBlockHead;
  }
  UINT take = std::min<UINT>(nLen, UINT(sizeof m_Block) - m_nFill);
  if (take == nLen) pPiece[1] |= 0x80;  // bEnd
  std::memcpy(m_Block + m_nFill, pPiece, take);
  m_nFill += take;
  int count = (m_Block[0] & 3) + 1;
  m_Block[0] = BYTE(count);
  StoreLE16(m_Block + 1 + 2 * (count - 1), WORD(take & 0x3FF));
  if (count >= 3 || m_nFill >= kSendFill) {
    EncodeBlock(m_Block, m_nFill);
    m_nFill = 0;
  }
  return take;
}

BOOL CFecEncoder::EncodeBlock(BYTE* pBlock, UINT nLen) {
  if (!m_pEncoder || m_k == 0 || m_m == 0) return FALSE;
  int size = m_InPacket.GetLength();
  UINT n = std::min<UINT>(nLen, UINT(size));
  std::memcpy(m_InPacket.GetPayload(), pBlock, n);
  std::memset(m_InPacket.GetPayload() + n, 0, size_t(size) - n);
  CFecPacket* data = nullptr;
  CFecPacket** parity = nullptr;
  int count = 0;
  if (!m_pEncoder->Encode(&m_InPacket, &data, &parity, &count)) return FALSE;
  m_Out[0] = ST_PACKET_VIDEO;
  StoreLE16(m_Out + 1, m_wMediaID);
  m_Out[3] = BYTE(ST_VIDEO_FLAG_FEC | (m_bKey ? ST_VIDEO_FLAG_FIRST : 0));
  m_Out[4] = BYTE(m_m & 0x7F);
  int pos = ST_FEC_VIDEO_HEAD_SIZE;
  int chunk = FEC_PACKET_HEAD_SIZE + data->GetLength();
  if (chunk > FEC_PACKET_HEAD_SIZE + FEC_VIDEO_PACK_SIZE) return FALSE;  // out buffer holds two 516-byte packets
  if (count == 1) {
    std::memcpy(m_Out + pos, parity[0]->GetData(), size_t(chunk));
    pos += chunk;
  }
  std::memcpy(m_Out + pos, data->GetData(), size_t(chunk));
  pos += chunk;
  Send(m_Out, pos);
  return TRUE;
}

void CFecEncoder::Send(BYTE* pPacket, int nLen) {
  if (m_pSender) m_pSender->SendMediaData(pPacket, nLen);
}
