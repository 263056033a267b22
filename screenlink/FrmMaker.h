// CXEFrmMaker: puts the pieces of command 50 payloads (or of record stream
// 7) together again into whole frames and hands each to OnFrame. The base
// of the stream player, which supplies Open, Close and OnFrame.
//
// OnPacket is called from one thread at a time (the caller serialises);
// each complete frame goes to OnFrame in a pooled buffer of exactly its
// length, released after OnFrame returns (OnFrame adds a reference to keep it).
#pragma once

#include "windows.h"
#include "wmsdkidl.h"

class CLog;
class CSampleAllocator;

class CXEFrmMaker {
 public:
  CXEFrmMaker(CSampleAllocator* pAlloc, CLog* pLog) : m_pAlloc(pAlloc), m_pLog(pLog) {}
  virtual ~CXEFrmMaker();
  CXEFrmMaker(const CXEFrmMaker&) = delete;
  CXEFrmMaker& operator=(const CXEFrmMaker&) = delete;

  virtual HRESULT Open(const BYTE* pHeader, int nLen) = 0;
  // E_INVALIDARG for no payload; otherwise walks its pieces and returns 0.
  virtual HRESULT OnPacket(const BYTE* pPayload, int nLen);
  virtual HRESULT Close() = 0;
  virtual HRESULT OnFrame(INSSBuffer* pFrame, BYTE bFrameNo) = 0;

  // Drops a frame being rebuilt (when the stream ends).
  void ResetFrame();

 protected:
  HRESULT OnFirstSubPacket(const BYTE* pPiece, int nLen);
  HRESULT OnSubPacket(const BYTE* pPiece, int nLen);
  HRESULT AllocBuffer(DWORD dwLen);
  HRESULT Deliver();

  CSampleAllocator* m_pAlloc;
  CLog* m_pLog;
  BYTE m_bFrameNo = 0;
  BYTE m_bLastPiece = 0;
  WORD m_wFrameLen = 0;  // 0: no frame being rebuilt
  WORD m_wSoFar = 0;
  BYTE* m_pFrameData = nullptr;
  INSSBuffer* m_pFrameBuf = nullptr;
};
