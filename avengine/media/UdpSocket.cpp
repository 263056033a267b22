#include "UdpSocket.h"

#include <poll.h>

#include <cstring>

#include "MediaTrace.h"
#include "platform_internal.h"
#include "winsock2.h"

namespace {
constexpr int kBindTries = 100;
constexpr int kSocketBuffer = 15728640;  // 15 MiB each way absorbs bursts
constexpr int kMaxPerReceive = 21;
}  // namespace

CUdpSocket::CUdpSocket() : m_sock(INVALID_SOCKET) {}

CUdpSocket::~CUdpSocket() {
  Close();
  FreePackets();
}

void CUdpSocket::Close() {
  m_wBound = 0;
  SOCKET s = m_sock.exchange(INVALID_SOCKET);
  if (s != INVALID_SOCKET) closesocket(s);
}

WORD CUdpSocket::Bind(WORD firstPort) {
  Close();  // a new stream thread binds afresh
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return 0;
  m_sock = s;
  for (int i = 0; i < kBindTries; ++i) {
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(WORD(firstPort + i));
    if (bind(int(s), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      int size = kSocketBuffer;
      setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
      setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof size);
      m_wBound = WORD(firstPort + i);
      return WORD(firstPort + i);
    }
  }
  return 0;
}

void CUdpSocket::SetPeer(const char* ip, WORD port) {
  DWORD a = ip ? inet_addr(ip) : INADDR_NONE;
  m_dwPeerAddr = (a == INADDR_NONE) ? 0 : ntohl(a);
  m_wPeerPort = port;
}

BOOL CUdpSocket::SendTo(const BYTE* pData, int nLen) {
  SOCKET s = m_sock;
  if (s == INVALID_SOCKET || !m_dwPeerAddr) return FALSE;
  sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(m_dwPeerAddr);
  addr.sin_port = htons(m_wPeerPort);
  int r = sendto(s, reinterpret_cast<const char*>(pData), nLen, 0, reinterpret_cast<sockaddr*>(&addr),
                 sizeof addr);
  return r != SOCKET_ERROR;
}

void CUdpSocket::Wake() {
  SOCKET s = m_sock;
  WORD port = m_wBound;
  if (s == INVALID_SOCKET || !port) return;
  sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  char none = 0;
  sendto(s, &none, 0, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
}

void CUdpSocket::Receive(DWORD waitMs) {
  SOCKET s = m_sock;
  if (s == INVALID_SOCKET) return;
  for (int i = 0; i < kMaxPerReceive; ++i) {
    // Only the first wait may block, and only while nothing is queued: an
    // idle stream thread sleeps here until a datagram or a Wake arrives.
    DWORD wait = (i == 0 && !m_pHead) ? waitMs : 0;
    if (velmora::WaitFd(int(s), POLLIN, wait) <= 0) break;
    sockaddr_in from;
    int fromLen = sizeof from;
    int n = recvfrom(s, reinterpret_cast<char*>(m_RecvBuf), sizeof m_RecvBuf, 0,
                     reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0 || n > int(sizeof m_RecvBuf)) {
      // A datagram longer than the buffer is dropped whole, never passed on cut.
      if (n < 0 && WSAGetLastError() == WSAEMSGSIZE)
        MediaTrace(1, "CUdpSocket::Receive datagram over %d bytes dropped\n", int(sizeof m_RecvBuf));
      break;
    }
    auto* p = new CUdpPacket;
    p->dwAddr = ntohl(from.sin_addr.s_addr);
    p->wPort = ntohs(from.sin_port);
    p->nLen = n;
    p->pData = new BYTE[size_t(n > 0 ? n : 1)];
    if (n > 0) std::memcpy(p->pData, m_RecvBuf, size_t(n));
    if (m_pTail)
      m_pTail->pNext = p;
    else
      m_pHead = p;
    m_pTail = p;
  }
}

CUdpPacket* CUdpSocket::GetPacket() {
  CUdpPacket* p = m_pHead;
  if (p) {
    m_pHead = p->pNext;
    if (!m_pHead) m_pTail = nullptr;
    p->pNext = nullptr;
  }
  return p;
}

void CUdpSocket::FreePackets() {
  while (CUdpPacket* p = GetPacket()) delete p;
}
