// Winsock names over loopback: Windows-typed calls, error codes, select
// with Winsock's rules and the platform clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform_internal.h"
#include "platform_test.h"
#include "windows.h"
#include "winsock2.h"
#include "ws2tcpip.h"

namespace {

class Winsock : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
  }
  void TearDown() override { EXPECT_EQ(WSACleanup(), 0); }

  // A listening socket on 127.0.0.1 with a free port.
  SOCKET Listen(u_short* port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_NE(s, INVALID_SOCKET);
    SOCKADDR_IN addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = inet_addr("127.0.0.1");
    addr.sin_port = 0;
    EXPECT_EQ(bind(s, (SOCKADDR*)&addr, sizeof addr), 0);
    EXPECT_EQ(listen(s, 4), 0);
    int len = sizeof addr;
    EXPECT_EQ(getsockname(s, (SOCKADDR*)&addr, &len), 0);
    EXPECT_EQ(len, static_cast<int>(sizeof addr));
    *port = ntohs(addr.sin_port);
    return s;
  }

  // A connected pair over loopback.
  void Pair(SOCKET* client, SOCKET* server) {
    u_short port;
    SOCKET l = Listen(&port);
    *client = socket(AF_INET, SOCK_STREAM, 0);
    SOCKADDR_IN addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = inet_addr("127.0.0.1");
    addr.sin_port = htons(port);
    ASSERT_EQ(connect(*client, (SOCKADDR*)&addr, sizeof addr), 0);
    SOCKADDR_IN peer;
    int len = sizeof peer;
    *server = accept(l, (SOCKADDR*)&peer, &len);
    ASSERT_NE(*server, INVALID_SOCKET);
    EXPECT_STREQ(inet_ntoa(peer.sin_addr), "127.0.0.1");
    closesocket(l);
  }
};

TEST_F(Winsock, SendRecvAndWouldBlock) {
  SOCKET c, s;
  Pair(&c, &s);
  const char msg[] = "hello";
  EXPECT_EQ(send(c, msg, strlen(msg), 0), 5);
  char buf[16];
  EXPECT_EQ(recv(s, buf, sizeof buf, 0), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");

  u_long on = 1;
  EXPECT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
  EXPECT_EQ(recv(s, buf, sizeof buf, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  EXPECT_EQ(send(c, "abc", 3, 0), 3);
  fd_set rd;
  FD_ZERO(&rd);
  FD_SET(s, &rd);
  TIMEVAL tv = {5, 0};
  EXPECT_EQ(select(0, &rd, nullptr, nullptr, &tv), 1);  // first argument ignored, as in Winsock
  u_long waiting = 0;
  EXPECT_EQ(ioctlsocket(s, FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 3u);

  // The peer closes: recv gives 0; sending on gives an error, not SIGPIPE.
  closesocket(c);
  on = 0;
  ioctlsocket(s, FIONBIO, &on);
  EXPECT_EQ(recv(s, buf, sizeof buf, 0), 3);
  EXPECT_EQ(recv(s, buf, sizeof buf, 0), 0);
  EXPECT_EQ(send(s, "x", 1, 0), 1);  // answered by a reset
  EXPECT_EQ(velmora::WaitFd(static_cast<int>(s), 0, 5000), 1);
  EXPECT_EQ(send(s, "x", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
  closesocket(s);
}

TEST_F(Winsock, SelectFollowsTheManualClock) {
  SOCKET c, s;
  Pair(&c, &s);
  PlatformTest_UseManualClock();
  struct Ctx {
    SOCKET s;
    int result;
  } ctx{s, -5};
  HANDLE th = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* x = static_cast<Ctx*>(p);
        fd_set rd;
        FD_ZERO(&rd);
        FD_SET(x->s, &rd);
        TIMEVAL tv = {10, 0};
        x->result = select(0, &rd, nullptr, nullptr, &tv);
        return 0;
      },
      &ctx, 0, nullptr);
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
  PlatformTest_AdvanceClock(9999);
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
  PlatformTest_AdvanceClock(1);
  EXPECT_EQ(WaitForSingleObject(th, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(ctx.result, 0);
  CloseHandle(th);
  PlatformTest_UseRealClock();
  closesocket(c);
  closesocket(s);
}

TEST_F(Winsock, RefusedConnectAndFailedNonBlockingConnect) {
  u_short port;
  SOCKET l = Listen(&port);
  closesocket(l);  // nobody listens there now
  SOCKADDR_IN addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = inet_addr("127.0.0.1");
  addr.sin_port = htons(port);
  SOCKET c = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(connect(c, (SOCKADDR*)&addr, sizeof addr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
  closesocket(c);

  c = socket(AF_INET, SOCK_STREAM, 0);
  u_long on = 1;
  ioctlsocket(c, FIONBIO, &on);
  int r = connect(c, (SOCKADDR*)&addr, sizeof addr);
  if (r == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
    fd_set wr, ex;
    FD_ZERO(&wr);
    FD_ZERO(&ex);
    FD_SET(c, &wr);
    FD_SET(c, &ex);
    TIMEVAL tv = {5, 0};
    EXPECT_EQ(select(0, nullptr, &wr, &ex, &tv), 1);
    EXPECT_FALSE(FD_ISSET(c, &wr));  // Winsock: a failed connect is not writable
    EXPECT_TRUE(FD_ISSET(c, &ex));
  } else {
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
  }
  closesocket(c);
}

TEST_F(Winsock, UdpOptionsAndNames) {
  SOCKET a = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  SOCKET b = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  SOCKADDR_IN addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(b, (SOCKADDR*)&addr, sizeof addr), 0);
  int len = sizeof addr;
  getsockname(b, (SOCKADDR*)&addr, &len);
  EXPECT_EQ(sendto(a, "datagram", 8, 0, (SOCKADDR*)&addr, sizeof addr), 8);
  char buf[32];
  SOCKADDR_IN from;
  int fromLen = sizeof from;
  EXPECT_EQ(recvfrom(b, buf, sizeof buf, 0, (SOCKADDR*)&from, &fromLen), 8);
  EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  // A datagram longer than the buffer is an error; the next one reads whole.
  EXPECT_EQ(sendto(a, "a longer datagram", 17, 0, (SOCKADDR*)&addr, sizeof addr), 17);
  EXPECT_EQ(sendto(a, "next", 4, 0, (SOCKADDR*)&addr, sizeof addr), 4);
  EXPECT_EQ(recvfrom(b, buf, 8, 0, (SOCKADDR*)&from, &fromLen), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(std::string(buf, 8), "a longer");
  EXPECT_EQ(recvfrom(b, buf, sizeof buf, 0, (SOCKADDR*)&from, &fromLen), 4);

  // Receive timeouts are DWORD milliseconds on Windows.
  DWORD ms = 1500;
  EXPECT_EQ(setsockopt(b, SOL_SOCKET, SO_RCVTIMEO, (const char*)&ms, sizeof ms), 0);
  DWORD back = 0;
  int optLen = sizeof back;
  EXPECT_EQ(getsockopt(b, SOL_SOCKET, SO_RCVTIMEO, (char*)&back, &optLen), 0);
  EXPECT_EQ(back, 1500u);
  BOOL noDelay = TRUE;
  SOCKET t = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(setsockopt(t, IPPROTO_TCP, TCP_NODELAY, (const char*)&noDelay, sizeof noDelay), 0);
  closesocket(t);
  closesocket(a);
  closesocket(b);

  EXPECT_EQ(inet_addr("10.1.2.3"), htonl(0x0A010203));
  EXPECT_EQ(inet_addr("not an address"), INADDR_NONE);
  char host[256];
  EXPECT_EQ(gethostname(host, sizeof host), 0);
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  ASSERT_EQ(getaddrinfo("127.0.0.1", "80", &hints, &res), 0);
  EXPECT_EQ(((SOCKADDR_IN*)res->ai_addr)->sin_port, htons(80));
  freeaddrinfo(res);
  EXPECT_EQ(closesocket(INVALID_SOCKET), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

}  // namespace

// The interface list: the system's IPv4 interfaces include loopback; a test
// list replaces them; a buffer of 8 records takes at most 8.
TEST(WinsockInterfaces, ListFromSystemAndTestHook) {
  WSADATA wsa;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  SOCKET s = WSASocket(AF_INET, SOCK_DGRAM, 0, nullptr, 0, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  INTERFACE_INFO info[8];
  memset(info, 0, sizeof info);
  DWORD got = 0;
  ASSERT_EQ(WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, info, sizeof info, &got, nullptr, nullptr), 0);
  EXPECT_EQ(sizeof info, 608u);
  bool loop = false;
  for (DWORD i = 0; i < got / sizeof(INTERFACE_INFO); i++)
    loop |= info[i].iiAddress.AddressIn.sin_addr.s_addr == htonl(INADDR_LOOPBACK);
  EXPECT_TRUE(loop);

  std::vector<const char*> pairs;
  for (int i = 0; i < 10; i++) {
    pairs.push_back("10.0.0.1");
    pairs.push_back("255.0.0.0");
  }
  PlatformTest_SetInterfaces(pairs.data(), 10);
  memset(info, 0, sizeof info);
  ASSERT_EQ(WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, info, sizeof info, &got, nullptr, nullptr), 0);
  EXPECT_EQ(got, 8 * sizeof(INTERFACE_INFO));
  EXPECT_EQ(info[7].iiNetmask.AddressIn.sin_addr.s_addr, inet_addr("255.0.0.0"));
  EXPECT_EQ(WSAIoctl(s, 1234, nullptr, 0, info, sizeof info, &got, nullptr, nullptr), SOCKET_ERROR);
  PlatformTest_SetInterfaces(nullptr, 0);
  closesocket(s);
  WSACleanup();
}
