// Stream transport between one media control and the media stream server.
// Prefers UDP: binds a local port, probes the server's UDP ports with hello
// packets and keeps the first listed port that answers. When none answers
// within 5 s, or when force-TCP is set, stream packets are relayed over the
// media control's TCP link instead (NOTIFY_MD_UDP_DATA messages handed to
// IStreamControlSink::SendControlData). The mode is announced to the server
// (REQUEST_MD_TCP_RELAY) and to the sink (NotifyTransportMode).
//
// One stream thread binds, probes, sends keep-alive hellos, receives, and
// drains the relay queue. SendData may be called from any thread; connect
// and disconnect from any one at a time (the media control connects on its
// control thread, the user's logout disconnects on the user's thread).
// While probing, the server's answer is recognised by its source port alone
// (one of the listed ports; the server may answer from another address of
// its own, multi-homed or behind address translation); from then on only
// datagrams from the address and port that answered are taken.
#pragma once

#include <atomic>

#include "BufferQueue.h"
#include "MediaInterfaces.h"
#include "UdpSocket.h"
#include "critsec.h"
#include "winbase.h"

class CStreamControl {
 public:
  CStreamControl();
  virtual ~CStreamControl();

  void SetSink(IStreamControlSink* pSink) { m_pSink = pSink; }
  void ConnectStreamServer(WORD wLocalMediaID, const char* host, const WORD* ports);
  void DeconnectStreamServer();
  void ResendTransportMode();
  void SetForceTcp(BOOL bForce);
  BOOL SendData(BYTE* pPacket, int nLen);
  void DispatchPacket(BYTE* pPacket, int nLen);

  // State, for the owner's status display and tests.
  BOOL IsRelay() const { return m_bRelay != 0; }
  WORD GetChosenPort() const { return m_wServerPort; }
  WORD GetBoundPort() const { return m_wBoundPort; }
  BOOL IsRunning() const { return m_bRunning.load(); }

 protected:
  virtual DWORD ThreadProc();

 private:
  static DWORD WINAPI ThreadThunk(LPVOID p);
  void StopThread() REQUIRES(m_csThread);
  BOOL DoConnectServer();
  DWORD ReceiveWait(DWORD now, DWORD lastHello) const;
  void SendHello();
  void SendTransportMode(BYTE bRelay);
  void SetTransportMode(BOOL bUdp);
  bool IsListedPort(WORD port) const;
  bool FromServer(const CUdpPacket* p) const;

  // Held for a whole connect or disconnect, the wait for the stream thread
  // included: one starts the thread only after the other has stopped it.
  CCritSection m_csThread;
  HANDLE m_hThread GUARDED_BY(m_csThread) = nullptr;
  std::atomic<bool> m_bRunning{false};  // m_hThread is set, for any thread to ask
  DWORD m_dwThreadId GUARDED_BY(m_csThread) = 0;
  CBufferQueue m_RelayQueue{60, 0};
  std::atomic<BYTE> m_bRelay{0};
  std::atomic<BOOL> m_bModeNotified{FALSE};
  // Set by the control thread at each login reply, read by the stream
  // thread and by callers of SetForceTcp on theirs.
  std::atomic<IStreamControlSink*> m_pSink{nullptr};
  CUdpSocket m_Socket;
  std::atomic<BOOL> m_bForceTcp{FALSE};
  std::atomic<BOOL> m_bStop{FALSE};
  WORD m_wMediaID = 0;
  WORD m_wPorts[64] = {};
  char m_szHost[16] = {};
  std::atomic<WORD> m_wServerPort{0};
  std::atomic<DWORD> m_dwServerAddr{0};  // address the answer came from, host order
  std::atomic<DWORD> m_dwAliveTime{0};
  std::atomic<WORD> m_wBoundPort{0};
};
