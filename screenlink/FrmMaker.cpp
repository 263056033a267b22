#include "FrmMaker.h"

#include <cstring>

#include "Log.h"
#include "MemAllocator.h"
#include "XEFormat.h"

CXEFrmMaker::~CXEFrmMaker() { ResetFrame(); }

void CXEFrmMaker::ResetFrame() {
  if (m_pFrameBuf) m_pFrameBuf->Release();
  m_pFrameBuf = nullptr;
  m_pFrameData = nullptr;
  m_wFrameLen = 0;
  m_wSoFar = 0;
  m_bLastPiece = 0;
}

HRESULT CXEFrmMaker::OnPacket(const BYTE* pPayload, int nLen) {
  if (!pPayload || nLen <= 0) return E_INVALIDARG;
  int r = nLen;
  while (r >= int(sizeof(XE_SUB_PACKET_HEAD))) {
    const BYTE* piece = pPayload + (nLen - r);
    const bool first = piece[1] == 0;
    const int head = first ? int(sizeof(XE_FIRST_SUB_PACKET_HEAD)) : int(sizeof(XE_SUB_PACKET_HEAD));
    if (r < head) break;  // the length is read only from a whole head
    WORD p;
    memcpy(&p, piece + 2, sizeof p);
    if (r < p || p < head) break;
    if (first)
      OnFirstSubPacket(piece, p);
    else
      OnSubPacket(piece, p);
    r -= p;
  }
  if (r != 0 && m_pLog) m_pLog->ReallyPrintLine("CXEFrmMaker::OnPacket dropped %d trailing bytes of %d\n", r, nLen);
  return 0;
}

HRESULT CXEFrmMaker::AllocBuffer(DWORD dwLen) {
  INSSBuffer* buf = nullptr;
  HRESULT hr = m_pAlloc ? m_pAlloc->Alloc(dwLen, &buf) : E_POINTER;
  if (FAILED(hr) || !buf) {
    if (m_pLog) m_pLog->ReallyPrintLine("CXEFrmMaker::AllocBuffer Failed error=%d, size=%d\n", int(hr), int(dwLen));
    return E_FAIL;
  }
  buf->GetBuffer(&m_pFrameData);
  buf->SetLength(dwLen);
  m_pFrameBuf = buf;
  return S_OK;
}

HRESULT CXEFrmMaker::Deliver() {
  INSSBuffer* buf = m_pFrameBuf;
  const BYTE no = m_bFrameNo;
  m_pFrameBuf = nullptr;
  ResetFrame();
  HRESULT hr = OnFrame(buf, no);
  buf->Release();
  return hr;
}

HRESULT CXEFrmMaker::OnFirstSubPacket(const BYTE* pPiece, int nLen) {
  XE_FIRST_SUB_PACKET_HEAD h;
  memcpy(&h, pPiece, sizeof h);
  ResetFrame();
  if (FAILED(AllocBuffer(h.wFrameLen))) return E_FAIL;
  const int bytes = nLen - int(sizeof h);
  if (bytes > h.wFrameLen) {
    if (m_pLog)
      m_pLog->ReallyPrintLine("CXEFrmMaker::OnFirstSubPacket piece of %d bytes exceeds frame of %d\n", bytes,
                              int(h.wFrameLen));
    ResetFrame();
    return E_FAIL;
  }
  m_wFrameLen = h.wFrameLen;
  m_bFrameNo = h.bFrameNo;
  m_bLastPiece = 0;
  memcpy(m_pFrameData, pPiece + sizeof h, size_t(bytes));
  m_wSoFar = WORD(bytes);
  return m_wSoFar == m_wFrameLen ? Deliver() : S_OK;
}

HRESULT CXEFrmMaker::OnSubPacket(const BYTE* pPiece, int nLen) {
  XE_SUB_PACKET_HEAD h;
  memcpy(&h, pPiece, sizeof h);
  const int bytes = nLen - int(sizeof h);
  if (m_wFrameLen == 0 || h.bFrameNo != m_bFrameNo || h.bPieceNo != BYTE(m_bLastPiece + 1) ||
      m_wSoFar + bytes > m_wFrameLen) {
    if (m_pLog)
      m_pLog->ReallyPrintLine("OnSubPacket is failed lastSeqnum=%d, LastSubSeqnum=%d, curSeqNum=%d, packetsize=%d\n",
                              int(m_bFrameNo), int(m_bLastPiece), int(h.bFrameNo), int(h.bPieceNo));
    return E_FAIL;
  }
  memcpy(m_pFrameData + m_wSoFar, pPiece + sizeof h, size_t(bytes));
  m_wSoFar = WORD(m_wSoFar + bytes);
  m_bLastPiece = h.bPieceNo;
  return m_wSoFar == m_wFrameLen ? Deliver() : S_OK;
}
