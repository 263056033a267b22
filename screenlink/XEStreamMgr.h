// CXEStreamMgr: one per XEStream_Create. Owns the stream-server link and
// the player, reaches the data sink for both, and stands behind the
// manager exports.
//
// The data sink is called from the link's command thread (and the
// sender's send thread): SetDataSink waits until no call into the old sink
// runs before it returns, so the caller may free the old sink after it.
#pragma once

#include <atomic>

#include "NetManager.h"
#include "XEStream.h"
#include "critsec.h"
#include "sharedlock.h"

class CLog;
class CXEAVCptWith;
class CXEStreamMaker;

// Hands each piece of the own stream to the manager given as context; 0.
int StreamPacketCallback(BYTE bKind, const BYTE* pPiece, int nLen, int bFirst, int bLast, void* pContext);

class CXEStreamMgr : public CNetOwner {
 public:
  explicit CXEStreamMgr(CLog* pLog);
  virtual ~CXEStreamMgr();
  CXEStreamMgr(const CXEStreamMgr&) = delete;
  CXEStreamMgr& operator=(const CXEStreamMgr&) = delete;

  BOOL Init(IXEStreamStatusSink* pSink);
  BOOL Release();
  BOOL Connect(const char* szIp, WORD wPort, WORD wId, DWORD dwKey);
  BOOL Disconnect();
  BOOL ReqStartRecMediaData(int bRec, int nSrcId, int nSrcKey);
  BOOL StreamOpen(XE_STREAM_OPEN_PARAMS* pParams);
  BOOL StreamClose();
  BOOL MediaControl(XE_MEDIA_INFO* pInfo, DWORD dwOp);
  HRESULT SetVideoParam(DWORD dwBitrate, DWORD dwQuality);
  BOOL SetPlayWindow(HWND hWnd, int nAudioDevice);
  BOOL StopPlay();
  BOOL AdjustPlayArea();
  BOOL SetDataSink(int bEnable, IXEStreamDataSink* pSink);

  // CNetOwner
  BOOL SendStreamHeader() override;
  BOOL OnMediaData(int nKind, const BYTE* pData, int nLen) override;

  // One piece of the own stream to the link, with the manager's media id.
  int OnStreamPacket(BYTE bKind, const BYTE* pPiece, int nLen, int bFirst, int bLast);
  // The companion program around StreamOpen: started with the event name
  // (and the number when non-zero), stopped through the event and ended.
  BOOL StartOverlayHelper(int nNumber = 0);
  BOOL StopOverlayHelper();

  CXEAVCptWith* Player() const { return m_pPlayer; }
  CXEStreamMaker* Maker() const { return m_pMaker; }
  CNetManager* Net() const { return m_pNet; }

 private:
  CLog* m_pLog;
  CNetManager* m_pNet = nullptr;
  CXEAVCptWith* m_pPlayer = nullptr;
  CXEStreamMaker* m_pMaker = nullptr;
  HANDLE m_pHelper = nullptr;  // the companion program's process, when running
  IXEStreamStatusSink* m_pStatus = nullptr;
  bool m_bTcpStarted = false;

  CSharedMutex m_sinkLock;  // held shared by each call into the sink
  std::atomic<IXEStreamDataSink*> m_pDataSink{nullptr};
  std::atomic<int> m_bSinkEnabled{0};
};
