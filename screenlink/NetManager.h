// CNetManager: the conversation with the stream server over a CNetMgr:
// login, keep-alive, receive requests, sending media, dispatch of what
// arrives to the player and the recorder, reconnect with back-off, and
// status reports to the main program.
//
// The command thread sleeps until a message arrives, an event is set, or a
// keep-alive, a back-off report or a request retry falls due.
#pragma once

#include <atomic>

#include "critsec.h"
#include "threadbase.h"
#include "windows.h"

class CLog;
class CNetMgr;
class CXEFrmMaker;
class IXEStreamStatusSink;

// What the connection manager needs of the stream manager that owns it.
class CNetOwner {
 public:
  // Sends the open stream's header again (after a reconnect).
  virtual BOOL SendStreamHeader() = 0;
  // Hands a header (kind 1) or a piece (kind 0) to the data sink; TRUE when
  // a sink took it.
  virtual BOOL OnMediaData(int nKind, const BYTE* pData, int nLen) = 0;

 protected:
  ~CNetOwner() = default;
};

struct NetManagerSettings {
  DWORD dwNetActiveTime = 20000;   // keep-alive period
  DWORD dwRecKeyInternal = 2000;   // header repeats to the data sink
  int nConnectLimit = 1000000;     // connect attempts of one connection
};

// Its worker runs on the thread base (StartThread, WaitThread).
class CNetManager : private CThreadBase {
 public:
  enum : BYTE {
    CMD_ACTIVE_PACKET = 0x30,
    CMD_REQUEST_LOGIN_SCREEN_SERVER = 17,
    CMD_REQUEST_START_RECV = 19,
    CMD_SCREEN_MEDIA_DATA = 50,
    CMD_NOTIFY_START_STOP_SEND_SCREEN_DATA = 65,
    CMD_RESPONSE_LOGIN_SCREEN_SERVER = 129,
    CMD_RESPONSE_START_RECV_SCREEN_DATA = 131,
  };
  static constexpr int kMediaBufferSize = 51200;
  static constexpr int kHeaderStoreSize = 4096;
  static constexpr DWORD kBackOffMs = 8000;
  static constexpr DWORD kBackOffMaxMs = 16000;
  static constexpr DWORD kReqRetryMs = 3000;

  CNetManager(CLog* pLog, IXEStreamStatusSink* pStatus, CXEFrmMaker* pPlayer, CNetOwner* pOwner,
              const NetManagerSettings& settings = NetManagerSettings());
  ~CNetManager();
  CNetManager(const CNetManager&) = delete;
  CNetManager& operator=(const CNetManager&) = delete;

  BOOL Connect(const char* szIp, WORD wPort);
  BOOL SetLogin(WORD wId, DWORD dwKey);
  BOOL Disconnect();
  BOOL SendLogin();
  BOOL ReqStartRecMediaData(int bRec, int nSrcId, int nSrcKey);
  BOOL SendActive();
  BOOL SendMediaData(BYTE bKind, BYTE bMediaId, const BYTE* pData, int nLen, int bFirst, int bLast);
  void DealCmdData(const BYTE* pMsg, int nLen);

  // Set by the owner around StreamOpen/StreamClose.
  void SetStreamOpen(BOOL b) { m_bStreamOpen = b; }
  BOOL IsStartSend() const { return m_bStartSend; }
  BOOL IsLoggedIn() const { return m_bLoggedIn; }

 private:
  DWORD ThreadProc() override;
  void DealLoginResponse(const BYTE* pMsg, int nLen);
  void DealMediaData(const BYTE* pMsg, int nLen);
  void PushMediaData(const BYTE* pData, int nLen);
  void InternalReConnect();
  BOOL SendReq(int bRec);
  BOOL Send(const void* p, int n) REQUIRES(m_cs);
  bool NetConnected();
  void StopThread();
  DWORD NextWait();

  CLog* m_pLog;
  IXEStreamStatusSink* m_pStatus;
  CXEFrmMaker* m_pPlayer;
  CNetOwner* m_pOwner;
  NetManagerSettings m_set;

  DWORD m_dwLastHeaderPush = 0;
  WORD m_wLoginId = 0;
  DWORD m_dwLoginKey = 0;
  char m_szHost[32] = {};
  WORD m_wPort = 0;
  BYTE m_media[kMediaBufferSize] GUARDED_BY(m_cs);
  BYTE m_cmd[8] GUARDED_BY(m_cs);
  HANDLE m_hStop, m_hReconnect, m_hLogin, m_hRecvReq, m_hNotify;
  std::atomic<BOOL> m_bReconnected{FALSE};
  DWORD m_dwBackOffTick = 0;
  int m_nBackOffCount = 0;
  std::atomic<BOOL> m_bLoggedIn{FALSE};
  DWORD m_dwLastActive = 0;
  CNetMgr* m_pNet GUARDED_BY(m_cs) = nullptr;
  std::atomic<BOOL> m_bStartSend{FALSE};
  std::atomic<BOOL> m_bRecvAccepted{FALSE};
  std::atomic<BOOL> m_bStreamOpen{FALSE};
  std::atomic<BOOL> m_bRecvRequest{FALSE};
  std::atomic<int> m_nLastSrcId{0};
  std::atomic<int> m_nLastSrcKey{0};
  BYTE m_header[kHeaderStoreSize];
  int m_nHeaderLen = 0;
  DWORD m_dwLastRecvReq = 0;
  bool m_bGaveUpReported = false;
  CCritSection m_cs;
};
