// Winsock names over POSIX sockets.
//
// Implements: WSAStartup, WSACleanup, WSAGetLastError, WSASetLastError,
// closesocket, ioctlsocket (FIONBIO, FIONREAD), the SOCKET-typed send,
// sendto, recv, recvfrom, accept, getsockname, getpeername, getsockopt,
// setsockopt, and select with Winsock's rules over the platform clock.
// WSASocket, WSAIoctl (SIO_GET_INTERFACE_LIST from getifaddrs, or a test list).
// Not implemented: WSAEventSelect, WSAAsyncSelect, overlapped sockets.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform_internal.h"
#include "windows.h"
#include "winsock2.h"

namespace {

std::atomic<int> g_startups{0};

struct ErrnoMap {
  int err;
  int wsa;
};

// errno -> WSAE*; the first row of a WSAE* code is also its way back.
const ErrnoMap kErrors[] = {
    {0, 0},
    {EWOULDBLOCK, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEWOULDBLOCK},  // a non-blocking connect under way, as Winsock reports it
    {EINTR, WSAEINTR},
    {EBADF, WSAENOTSOCK},
    {EACCES, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},  // sending on a link the peer closed
    {ENOBUFS, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {ELOOP, WSAELOOP},
    {ENAMETOOLONG, WSAENAMETOOLONG},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

int ToWsa(int err) {
  for (const auto& e : kErrors)
    if (e.err == err) return e.wsa;
  return WSAEINVAL;
}

int Fd(SOCKET s) { return s > static_cast<SOCKET>(INT_MAX) ? -1 : static_cast<int>(s); }

// SO_RCVTIMEO/SO_SNDTIMEO: Windows passes a DWORD of milliseconds.
bool IsTimeoutOption(int level, int optname) {
  return level == SOL_SOCKET && (optname == SO_RCVTIMEO || optname == SO_SNDTIMEO);
}

}  // namespace

int WINAPI WSAStartup(WORD version, LPWSADATA data) {
  if (LOBYTE(version) < 1) return WSAVERNOTSUPPORTED;
  if (!data) return WSAEFAULT;
  // A write to a closed link must fail with an error, not end the process.
  signal(SIGPIPE, SIG_IGN);
  memset(data, 0, sizeof *data);
  data->wVersion = LOBYTE(version) >= 2 ? MAKEWORD(2, 2) : version;
  data->wHighVersion = MAKEWORD(2, 2);
  strcpy(data->szDescription, "WinSock 2.0");
  strcpy(data->szSystemStatus, "Running");
  data->iMaxSockets = 0;
  data->iMaxUdpDg = 0;
  ++g_startups;
  return 0;
}

int WINAPI WSACleanup() {
  int n = g_startups.load();
  while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1)) {
  }
  if (n <= 0) {
    errno = 0;
    WSASetLastError(WSANOTINITIALISED);
    return SOCKET_ERROR;
  }
  return 0;
}

namespace {
thread_local int t_wsaOverride = -1;  // set by WSASetLastError for codes without an errno
}

int WINAPI WSAGetLastError() {
  if (t_wsaOverride >= 0 && errno == 0) return t_wsaOverride;
  return ToWsa(errno);
}

void WINAPI WSASetLastError(int code) {
  t_wsaOverride = -1;
  for (const auto& e : kErrors) {
    if (e.wsa == code) {
      errno = e.err;
      return;
    }
  }
  errno = 0;
  t_wsaOverride = code;
}

int WINAPI closesocket(SOCKET s) {
  int fd = Fd(s);
  if (fd < 0 || close(fd) != 0) {
    if (fd < 0) errno = EBADF;
    return SOCKET_ERROR;
  }
  return 0;
}

int WINAPI ioctlsocket(SOCKET s, long cmd, u_long* arg) {
  int fd = Fd(s);
  if (fd < 0 || !arg) {
    errno = fd < 0 ? EBADF : EFAULT;
    return SOCKET_ERROR;
  }
  if (cmd == static_cast<long>(FIONBIO)) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return SOCKET_ERROR;
    flags = *arg ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0 ? 0 : SOCKET_ERROR;
  }
  if (cmd == static_cast<long>(FIONREAD)) {
    int n = 0;
    if (ioctl(fd, FIONREAD, &n) != 0) return SOCKET_ERROR;
    *arg = static_cast<u_long>(n);
    return 0;
  }
  errno = EINVAL;
  return SOCKET_ERROR;
}

int velnet_send(SOCKET s, const char* buf, int len, int flags) {
  if (len < 0) {
    errno = EINVAL;
    return SOCKET_ERROR;
  }
  ssize_t n;
  do {
    n = ::send(Fd(s), buf, static_cast<size_t>(len), flags | MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? SOCKET_ERROR : static_cast<int>(n);
}

int velnet_sendto(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen) {
  if (len < 0 || tolen < 0) {
    errno = EINVAL;
    return SOCKET_ERROR;
  }
  ssize_t n;
  do {
    n = ::sendto(Fd(s), buf, static_cast<size_t>(len), flags | MSG_NOSIGNAL, to, static_cast<socklen_t>(tolen));
  } while (n < 0 && errno == EINTR);
  return n < 0 ? SOCKET_ERROR : static_cast<int>(n);
}

int velnet_recv(SOCKET s, char* buf, int len, int flags) {
  if (len < 0) {
    errno = EINVAL;
    return SOCKET_ERROR;
  }
  ssize_t n;
  do {
    n = ::recv(Fd(s), buf, static_cast<size_t>(len), flags);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? SOCKET_ERROR : static_cast<int>(n);
}

int velnet_recvfrom(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen) {
  if (len < 0 || (fromlen && *fromlen < 0)) {
    errno = EINVAL;
    return SOCKET_ERROR;
  }
  // recvmsg tells a datagram cut to the buffer: as Winsock, that is an error
  // (WSAEMSGSIZE) with the buffer holding the first part.
  iovec iov{buf, static_cast<size_t>(len)};
  msghdr mh{};
  mh.msg_name = fromlen ? from : nullptr;
  mh.msg_namelen = fromlen ? static_cast<socklen_t>(*fromlen) : 0;
  mh.msg_iov = &iov;
  mh.msg_iovlen = 1;
  ssize_t n;
  do {
    n = ::recvmsg(Fd(s), &mh, flags);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return SOCKET_ERROR;
  if (fromlen) *fromlen = static_cast<int>(mh.msg_namelen);
  if (mh.msg_flags & MSG_TRUNC) {
    errno = EMSGSIZE;
    return SOCKET_ERROR;
  }
  return static_cast<int>(n);
}

SOCKET velnet_accept(SOCKET s, struct sockaddr* addr, int* addrlen) {
  socklen_t sl = addrlen ? static_cast<socklen_t>(*addrlen) : 0;
  int fd;
  do {
    fd = ::accept4(Fd(s), addr, addrlen ? &sl : nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return INVALID_SOCKET;
  if (addrlen) *addrlen = static_cast<int>(sl);
  return static_cast<SOCKET>(fd);
}

int velnet_getsockname(SOCKET s, struct sockaddr* name, int* namelen) {
  if (!namelen) {
    errno = EFAULT;
    return SOCKET_ERROR;
  }
  socklen_t sl = static_cast<socklen_t>(*namelen);
  if (::getsockname(Fd(s), name, &sl) != 0) return SOCKET_ERROR;
  *namelen = static_cast<int>(sl);
  return 0;
}

int velnet_getpeername(SOCKET s, struct sockaddr* name, int* namelen) {
  if (!namelen) {
    errno = EFAULT;
    return SOCKET_ERROR;
  }
  socklen_t sl = static_cast<socklen_t>(*namelen);
  if (::getpeername(Fd(s), name, &sl) != 0) return SOCKET_ERROR;
  *namelen = static_cast<int>(sl);
  return 0;
}

int velnet_getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
  if (!optval || !optlen || *optlen < 0) {
    errno = EFAULT;
    return SOCKET_ERROR;
  }
  if (IsTimeoutOption(level, optname)) {
    if (*optlen < static_cast<int>(sizeof(DWORD))) {
      errno = EFAULT;
      return SOCKET_ERROR;
    }
    timeval tv{};
    socklen_t sl = sizeof tv;
    if (::getsockopt(Fd(s), level, optname, &tv, &sl) != 0) return SOCKET_ERROR;
    DWORD ms = static_cast<DWORD>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
    memcpy(optval, &ms, sizeof ms);
    *optlen = sizeof ms;
    return 0;
  }
  socklen_t sl = static_cast<socklen_t>(*optlen);
  if (::getsockopt(Fd(s), level, optname, optval, &sl) != 0) return SOCKET_ERROR;
  *optlen = static_cast<int>(sl);
  return 0;
}

int velnet_setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  if (!optval || optlen < 0) {
    errno = EFAULT;
    return SOCKET_ERROR;
  }
  if (IsTimeoutOption(level, optname) && optlen == static_cast<int>(sizeof(DWORD))) {
    DWORD ms;
    memcpy(&ms, optval, sizeof ms);
    timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
    return ::setsockopt(Fd(s), level, optname, &tv, sizeof tv) == 0 ? 0 : SOCKET_ERROR;
  }
  return ::setsockopt(Fd(s), level, optname, optval, static_cast<socklen_t>(optlen)) == 0 ? 0 : SOCKET_ERROR;
}

int velmora_select(int, fd_set* rd, fd_set* wr, fd_set* ex, const struct timeval* timeout) {
  std::vector<pollfd> fds;
  for (int fd = 0; fd < FD_SETSIZE; ++fd) {
    short ev = 0;
    bool any = false;
    if (rd && FD_ISSET(fd, rd)) ev |= POLLIN, any = true;
    if (wr && FD_ISSET(fd, wr)) ev |= POLLOUT, any = true;
    if (ex && FD_ISSET(fd, ex)) ev |= POLLPRI, any = true;
    if (any) fds.push_back({fd, ev, 0});
  }
  uint32_t ms = INFINITE;
  if (timeout) {
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0) {
      errno = EINVAL;
      return SOCKET_ERROR;
    }
    unsigned long long total = static_cast<unsigned long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
    ms = total >= INFINITE ? INFINITE - 1 : static_cast<uint32_t>(total);
  }
  if (fds.empty()) {
    errno = EINVAL;  // Winsock refuses a select with no sockets
    return SOCKET_ERROR;
  }
  int r = velmora::WaitFds(fds.data(), fds.size(), ms);
  if (r < 0) return SOCKET_ERROR;
  // Rebuild the sets with Winsock's meaning: readable includes a closed or
  // failed link (recv then tells); writable excludes a failed connect,
  // which shows in the exception set.
  int count = 0;
  for (const auto& p : fds) {
    bool err = p.revents & (POLLERR | POLLNVAL);
    bool hup = p.revents & POLLHUP;
    if (rd && FD_ISSET(p.fd, rd)) {
      if ((p.revents & POLLIN) || hup || err)
        ++count;
      else
        FD_CLR(p.fd, rd);
    }
    if (wr && FD_ISSET(p.fd, wr)) {
      if ((p.revents & POLLOUT) && !err)
        ++count;
      else
        FD_CLR(p.fd, wr);
    }
    if (ex && FD_ISSET(p.fd, ex)) {
      if ((p.revents & POLLPRI) || err)
        ++count;
      else
        FD_CLR(p.fd, ex);
    }
  }
  return count;
}

// ---- interface list -----------------------------------------------------------

#include <ifaddrs.h>

#include <mutex>

#include "platform_test.h"

static_assert(sizeof(sockaddr_gen) == 24, "sockaddr_gen");
static_assert(sizeof(INTERFACE_INFO) == 76, "INTERFACE_INFO");

namespace {

std::mutex g_ifMu;
bool g_ifSet = false;
std::vector<INTERFACE_INFO> g_ifList;

std::vector<INTERFACE_INFO> SystemInterfaces() {
  std::vector<INTERFACE_INFO> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // Linux's flag values (net/if.h clashes with the Windows names).
    const unsigned kUp = 0x1, kBroadcast = 0x2, kLoopback = 0x8, kPointToPoint = 0x10, kMulticast = 0x1000;
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & kUp)) continue;
    INTERFACE_INFO ii;
    memset(&ii, 0, sizeof ii);
    ii.iiFlags = IFF_UP;
    if (a->ifa_flags & kBroadcast) ii.iiFlags |= IFF_BROADCAST;
    if (a->ifa_flags & kLoopback) ii.iiFlags |= IFF_LOOPBACK;
    if (a->ifa_flags & kPointToPoint) ii.iiFlags |= IFF_POINTTOPOINT;
    if (a->ifa_flags & kMulticast) ii.iiFlags |= IFF_MULTICAST;
    memcpy(&ii.iiAddress.AddressIn, a->ifa_addr, sizeof(sockaddr_in));
    if (a->ifa_netmask) memcpy(&ii.iiNetmask.AddressIn, a->ifa_netmask, sizeof(sockaddr_in));
    if ((a->ifa_flags & kBroadcast) && a->ifa_broadaddr)
      memcpy(&ii.iiBroadcastAddress.AddressIn, a->ifa_broadaddr, sizeof(sockaddr_in));
    out.push_back(ii);
  }
  freeifaddrs(list);
  return out;
}

}  // namespace

SOCKET WINAPI WSASocket(int af, int type, int protocol, LPWSAPROTOCOL_INFOA, GROUP, DWORD) {
  int fd = ::socket(af, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) {
    WSASetLastError(ToWsa(errno));
    return INVALID_SOCKET;
  }
  return static_cast<SOCKET>(fd);
}

int WINAPI WSAIoctl(SOCKET s, DWORD code, void*, DWORD, void* out, DWORD outLen, DWORD* returned,
                    LPWSAOVERLAPPED, LPWSAOVERLAPPED_COMPLETION_ROUTINE) {
  if (Fd(s) < 0) {
    WSASetLastError(WSAENOTSOCK);
    return SOCKET_ERROR;
  }
  if (code != SIO_GET_INTERFACE_LIST || !out) {
    WSASetLastError(WSAEINVAL);
    return SOCKET_ERROR;
  }
  std::vector<INTERFACE_INFO> list;
  {
    std::lock_guard<std::mutex> lock(g_ifMu);
    list = g_ifSet ? g_ifList : SystemInterfaces();
  }
  size_t fit = outLen / sizeof(INTERFACE_INFO);
  if (fit < list.size() && fit == 0) {
    WSASetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  if (list.size() > fit) list.resize(fit);
  if (!list.empty()) memcpy(out, list.data(), list.size() * sizeof(INTERFACE_INFO));
  if (returned) *returned = static_cast<DWORD>(list.size() * sizeof(INTERFACE_INFO));
  return 0;
}

void PlatformTest_SetInterfaces(const char* const* addrMask, int n) {
  std::lock_guard<std::mutex> lock(g_ifMu);
  if (!addrMask) {
    g_ifSet = false;
    g_ifList.clear();
    return;
  }
  g_ifSet = true;
  g_ifList.clear();
  for (int i = 0; i < n; i++) {
    INTERFACE_INFO ii;
    memset(&ii, 0, sizeof ii);
    ii.iiFlags = IFF_UP;
    ii.iiAddress.AddressIn.sin_family = AF_INET;
    ii.iiNetmask.AddressIn.sin_family = AF_INET;
    ii.iiAddress.AddressIn.sin_addr.s_addr = inet_addr(addrMask[2 * i]);
    ii.iiNetmask.AddressIn.sin_addr.s_addr = inet_addr(addrMask[2 * i + 1]);
    if (ii.iiAddress.AddressIn.sin_addr.s_addr == htonl(INADDR_LOOPBACK)) ii.iiFlags |= IFF_LOOPBACK;
    g_ifList.push_back(ii);
  }
}
