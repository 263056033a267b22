// The stream transport's UDP socket: binds the first free port of a range,
// sends to one server address, and collects received datagrams with their
// sender into a list. Receive waits for the first datagram (so an idle
// receive loop sleeps in the socket wait instead of polling) and then takes
// at most 21 datagrams that are already waiting; Wake ends such a wait from
// another thread.
#pragma once

#include <atomic>

#include "windef.h"

struct CUdpPacket {
  DWORD dwAddr = 0;  // sender IPv4 address, host order
  WORD wPort = 0;    // sender UDP port, host order
  BYTE* pData = nullptr;
  int nLen = 0;
  CUdpPacket* pNext = nullptr;
  ~CUdpPacket() { delete[] pData; }
};

class CUdpSocket {
 public:
  CUdpSocket();
  ~CUdpSocket();
  CUdpSocket(const CUdpSocket&) = delete;
  CUdpSocket& operator=(const CUdpSocket&) = delete;

  // Binds to INADDR_ANY at firstPort or one of the next 99; the port or 0.
  WORD Bind(WORD firstPort);
  void Close();
  void SetPeer(const char* ip, WORD port);
  BOOL SendTo(const BYTE* pData, int nLen);
  // Ends a Receive wait at once: an empty datagram to the socket itself,
  // which no sender check takes for the server's.
  void Wake();
  // Waits up to waitMs for the first datagram, then drains what is ready.
  void Receive(DWORD waitMs);
  CUdpPacket* GetPacket();  // caller deletes
  void FreePackets();

 private:
  std::atomic<UINT_PTR> m_sock;  // a SOCKET; INVALID_SOCKET when none
  std::atomic<WORD> m_wBound{0};  // the bound port, host order
  // Set by the stream thread while other threads send.
  std::atomic<DWORD> m_dwPeerAddr{0};  // host order
  std::atomic<WORD> m_wPeerPort{0};    // host order
  BYTE m_RecvBuf[4096];
  CUdpPacket* m_pHead = nullptr;
  CUdpPacket* m_pTail = nullptr;
};
