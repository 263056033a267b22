// Winsock 2 names over POSIX sockets. Implemented in platform/net (velnet).
//
// The POSIX socket calls are used as they are (socket, connect, bind,
// listen, shutdown, htons, inet_addr, inet_ntoa, gethostbyname,
// getaddrinfo, gethostname ...); on top of them come the Windows names and
// overloads for the Windows argument types:
// - SOCKET is UINT_PTR as on Windows; INVALID_SOCKET and SOCKET_ERROR.
// - send/sendto/recv/recvfrom/accept/getsockname/getpeername/getsockopt/
//   setsockopt overloads take a SOCKET, char buffers and int lengths. send
//   and sendto never raise SIGPIPE (a broken link is an error result, as on
//   Windows); WSAStartup also ignores SIGPIPE for the process.
// - setsockopt/getsockopt with SO_RCVTIMEO/SO_SNDTIMEO take a DWORD of
//   milliseconds, as on Windows. Those kernel timeouts run in real time;
//   select and velmora::WaitFd follow the platform clock.
// - select ignores its first argument, as Winsock does. fd_set is the POSIX
//   one (a bit set, not Winsock's array): use FD_SET/FD_ISSET/FD_CLR/
//   FD_ZERO, never fd_count/fd_array. A failed non-blocking connect shows in
//   the exception set and not in the write set, as on Windows.
// - recvfrom of a datagram longer than the buffer fails with WSAEMSGSIZE (the
//   buffer holds its first part), as on Windows.
// - WSAGetLastError maps errno to WSAE* codes; a non-blocking connect in
//   progress reports WSAEWOULDBLOCK as on Windows.
// - in_addr has only s_addr (no S_un union).
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <concepts>

#include "windef.h"
#include "winerror.h"

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET ((SOCKET)(~0))
#define SOCKET_ERROR (-1)

typedef struct sockaddr SOCKADDR, *PSOCKADDR, *LPSOCKADDR;
typedef struct sockaddr_in SOCKADDR_IN, *PSOCKADDR_IN, *LPSOCKADDR_IN;
typedef struct sockaddr_storage SOCKADDR_STORAGE;
typedef struct in_addr IN_ADDR, *PIN_ADDR, *LPIN_ADDR;
typedef struct hostent HOSTENT, *PHOSTENT, *LPHOSTENT;
typedef struct timeval TIMEVAL, *PTIMEVAL, *LPTIMEVAL;
typedef struct linger LINGER;
typedef struct addrinfo ADDRINFOA, *PADDRINFOA;

#define SD_RECEIVE SHUT_RD
#define SD_SEND SHUT_WR
#define SD_BOTH SHUT_RDWR

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
} WSADATA, *LPWSADATA;

int WINAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
int WINAPI WSACleanup();
int WINAPI WSAGetLastError();
void WINAPI WSASetLastError(int iError);

int WINAPI closesocket(SOCKET s);
// FIONBIO (non-blocking on/off) and FIONREAD (bytes waiting).
int WINAPI ioctlsocket(SOCKET s, long cmd, u_long* argp);

// Windows-typed overloads of the POSIX calls (see the top of this file).
// They take part only for a SOCKET argument, so POSIX calls on int fds
// resolve to POSIX as before.
int velnet_send(SOCKET s, const char* buf, int len, int flags);
int velnet_sendto(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen);
int velnet_recv(SOCKET s, char* buf, int len, int flags);
int velnet_recvfrom(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen);
SOCKET velnet_accept(SOCKET s, struct sockaddr* addr, int* addrlen);
int velnet_getsockname(SOCKET s, struct sockaddr* name, int* namelen);
int velnet_getpeername(SOCKET s, struct sockaddr* name, int* namelen);
int velnet_getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
int velnet_setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);

template <class S, class L>
  requires(std::same_as<S, SOCKET> && std::integral<L>)
inline int send(S s, const char* buf, L len, int flags) {
  return velnet_send(s, buf, static_cast<int>(len), flags);
}
template <class S, class L, class T>
  requires(std::same_as<S, SOCKET> && std::integral<L> && std::integral<T>)
inline int sendto(S s, const char* buf, L len, int flags, const struct sockaddr* to, T tolen) {
  return velnet_sendto(s, buf, static_cast<int>(len), flags, to, static_cast<int>(tolen));
}
template <class S, class L>
  requires(std::same_as<S, SOCKET> && std::integral<L>)
inline int recv(S s, char* buf, L len, int flags) {
  return velnet_recv(s, buf, static_cast<int>(len), flags);
}
template <class S, class L>
  requires(std::same_as<S, SOCKET> && std::integral<L>)
inline int recvfrom(S s, char* buf, L len, int flags, struct sockaddr* from, int* fromlen) {
  return velnet_recvfrom(s, buf, static_cast<int>(len), flags, from, fromlen);
}
template <class S>
  requires std::same_as<S, SOCKET>
inline SOCKET accept(S s, struct sockaddr* addr, int* addrlen) {
  return velnet_accept(s, addr, addrlen);
}
template <class S>
  requires std::same_as<S, SOCKET>
inline int getsockname(S s, struct sockaddr* name, int* namelen) {
  return velnet_getsockname(s, name, namelen);
}
template <class S>
  requires std::same_as<S, SOCKET>
inline int getpeername(S s, struct sockaddr* name, int* namelen) {
  return velnet_getpeername(s, name, namelen);
}
template <class S>
  requires std::same_as<S, SOCKET>
inline int getsockopt(S s, int level, int optname, char* optval, int* optlen) {
  return velnet_getsockopt(s, level, optname, optval, optlen);
}
template <class S, class L>
  requires(std::same_as<S, SOCKET> && std::integral<L>)
inline int setsockopt(S s, int level, int optname, const char* optval, L optlen) {
  return velnet_setsockopt(s, level, optname, optval, static_cast<int>(optlen));
}


// ---- interface list (WSAIoctl with SIO_GET_INTERFACE_LIST) ----
// Windows' record layout: 76 bytes per interface, addresses in
// 24-byte sockaddr_gen unions.
typedef union sockaddr_gen {
  struct sockaddr Address;
  struct sockaddr_in AddressIn;
  unsigned char AddressIn6Old[24];
} sockaddr_gen;
typedef struct _INTERFACE_INFO {
  DWORD iiFlags;
  sockaddr_gen iiAddress;
  sockaddr_gen iiBroadcastAddress;
  sockaddr_gen iiNetmask;
} INTERFACE_INFO, *LPINTERFACE_INFO;
#define IFF_UP 0x00000001
#define IFF_BROADCAST 0x00000002
#define IFF_LOOPBACK 0x00000004
#define IFF_POINTTOPOINT 0x00000008
#define IFF_MULTICAST 0x00000010
#define SIO_GET_INTERFACE_LIST 0x4004747Fu
typedef void* LPWSAPROTOCOL_INFOA;
typedef unsigned int GROUP;
typedef void* LPWSAOVERLAPPED;
typedef void* LPWSAOVERLAPPED_COMPLETION_ROUTINE;
#define WSA_FLAG_OVERLAPPED 0x01

SOCKET WINAPI WSASocket(int af, int type, int protocol, LPWSAPROTOCOL_INFOA info, GROUP g, DWORD flags);
// SIO_GET_INTERFACE_LIST only: the IPv4 interfaces that are up (from
// getifaddrs), as many whole records as fit in the output buffer.
int WINAPI WSAIoctl(SOCKET s, DWORD code, void* in, DWORD inLen, void* out, DWORD outLen, DWORD* returned,
                    LPWSAOVERLAPPED ov, LPWSAOVERLAPPED_COMPLETION_ROUTINE done);

// select with Winsock's rules; the timeout follows the platform clock.
int velmora_select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const struct timeval* timeout);
#define select velmora_select
