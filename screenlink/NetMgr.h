// CNetMgr: one TCP connection to the stream server over tcpwire. Start runs
// a receive thread that connects (with retries), sends the greeting and
// then fills pooled 10,240-byte buffers with whole messages for the command
// thread; a buffer of length 0 marks a broken connection. SendData sends one
// whole message from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "BufferPool.h"
#include "threadbase.h"
#include "windows.h"

class CLog;

// Its worker runs on the thread base (StartThread, WaitThread).
class CNetMgr : private CThreadBase {
 public:
  static constexpr int kPoolCount = 100;
  static constexpr DWORD kBufferSize = 10240;
  static constexpr DWORD kRetryWaitMs = 8000;
  static constexpr int kDefaultConnectLimit = 1000000;

  // hNotify (may be NULL) is set whenever a buffer is queued or the
  // connection comes up, so the command thread need not poll.
  CNetMgr(CLog* pLog, HANDLE hNotify, int nConnectLimit = kDefaultConnectLimit);
  ~CNetMgr();
  CNetMgr(const CNetMgr&) = delete;
  CNetMgr& operator=(const CNetMgr&) = delete;

  BOOL Start(const char* szHost, WORD wPort);
  BOOL OpenConnect();
  BOOL CloseConnect();
  BOOL ConnectServer();
  BOOL SendData(const void* pData, int nLen);

  BOOL IsConnected() const { return m_bConnected.load(); }
  // TRUE once the connect attempts have run out.
  BOOL GaveUp() const { return m_bGaveUp.load(); }
  CBufferPool& Pool() { return m_pool; }

 private:
  DWORD ThreadProc() override;

  CLog* m_pLog;
  HANDLE m_hNotify;
  int m_nConnectLimit;
  CBufferPool m_pool{kPoolCount, kBufferSize};
  std::atomic<uint32_t> m_hSocket{0};
  char m_szHost[260] = {};
  WORD m_wPort = 0;
  HANDLE m_hStop;
  HANDLE m_hWake;
  std::atomic<BOOL> m_bConnected{FALSE};
  std::atomic<BOOL> m_bGaveUp{FALSE};
};
