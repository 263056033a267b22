// The media-share server double, driven by plain tcpwire clients.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ShareServerDouble.h"
#include "tcpwire.h"

namespace {

using Bytes = std::vector<uint8_t>;
using sharedouble::ShareServerDouble;

struct Client {
  uint32_t h = 0;
  explicit Client(uint16_t port) {
    h = tcpwire_create();
    EXPECT_NE(tcpwire_connect(h, "127.0.0.1", port), 0);
    Send({0x30, 2});
  }
  ~Client() {
    tcpwire_disconnect(h);
    tcpwire_closesocket(&h);
  }
  void Send(const Bytes& m) { EXPECT_EQ(tcpwire_send(h, m.data(), int(m.size())), int(m.size())); }
  void Login(uint16_t id, uint32_t key) {
    Send({17, uint8_t(id), uint8_t(id >> 8), uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24)});
  }
  void Request(uint16_t id, uint32_t key, uint8_t rec) {
    Send({19, uint8_t(id), uint8_t(id >> 8), uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24),
          rec});
  }
  // The next message, or empty when the link closed or 10 s passed.
  Bytes Next() {
    Bytes b(10240);
    int n = tcpwire_recv(h, b.data(), int(b.size()), 10);
    b.resize(n > 0 ? size_t(n) : 0);
    return b;
  }
};

class ShareDoubleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tcpwire_startup();
    port = server.Start();
    ASSERT_NE(port, 0);
  }
  void TearDown() override {
    server.Stop();
    tcpwire_cleanup();
  }
  ShareServerDouble server;
  uint16_t port = 0;
};

TEST_F(ShareDoubleTest, LoginRequestHeaderMediaAndStartStop) {
  Client a(port), b(port);
  a.Login(5, 99);
  EXPECT_EQ(a.Next(), (Bytes{129, 0, 0}));
  const Bytes header{50, 0xAD, 0x81, 4 << 2 | 2, 0, 0};
  a.Send(header);
  b.Login(6, 1);
  EXPECT_EQ(b.Next(), (Bytes{129, 0, 0}));
  b.Request(5, 98, 1);
  EXPECT_EQ(b.Next(), (Bytes{131, 2, 0})) << "wrong source key";
  b.Request(5, 99, 1);
  EXPECT_EQ(b.Next(), (Bytes{131, 0, 0}));
  EXPECT_EQ(b.Next(), header) << "the latest header at once";
  EXPECT_EQ(a.Next(), (Bytes{65, 1})) << "first viewer";
  const Bytes media{50, 0xAC, 0x81, 0, 0, 7, 0, 1, 0, 0, 0, 0, 0, 0};
  a.Send(media);
  EXPECT_EQ(b.Next(), media);
  b.Request(5, 99, 0);
  EXPECT_EQ(b.Next(), (Bytes{131, 0, 0}));
  EXPECT_EQ(a.Next(), (Bytes{65, 0})) << "after the last viewer";
  // The per-client log: greeting, login, header from A; sizes kept.
  std::vector<sharedouble::LoggedMessage> la = server.LogOf(1);
  ASSERT_GE(la.size(), 3u);
  EXPECT_EQ(la[0].command, 0x30);
  EXPECT_EQ(la[0].size, 2u);
  EXPECT_EQ(la[1].command, 17);
  EXPECT_EQ(la[1].size, 7u);
}

TEST_F(ShareDoubleTest, RefusalsAndClosing) {
  struct Case {
    const char* name;
    uint16_t loginError;
    bool closeAfter;
    Bytes first;
    bool closed;
  } cases[] = {
      {"refused login", 3, false, {129, 3, 0}, false},
      {"closed after login", 0, true, {129, 0, 0}, true},
  };
  for (const Case& c : cases) {
    server.SetLoginResult(c.loginError);
    server.SetCloseAfterLogin(c.closeAfter);
    Client x(port);
    x.Login(9, 9);
    EXPECT_EQ(x.Next(), c.first) << c.name;
    if (c.closed) {
      EXPECT_TRUE(x.Next().empty()) << c.name;
    }
  }
  server.SetLoginResult(0);
  server.SetCloseAfterLogin(false);
  Client y(port);
  y.Login(7, 7);
  EXPECT_EQ(y.Next(), (Bytes{129, 0, 0}));
  server.RefuseRequests(2);
  for (Bytes want : {Bytes{131, 7, 0}, Bytes{131, 7, 0}, Bytes{131, 0, 0}}) {
    y.Request(1, 1, 1);
    EXPECT_EQ(y.Next(), want);
  }
  server.SetNeverAnswer(true);
  y.Login(7, 7);
  ASSERT_TRUE(server.WaitFor([&] { return server.Count(true, 17) == 4; }));
  EXPECT_EQ(server.Count(false, 129), 3) << "no answer while switched";
}

TEST_F(ShareDoubleTest, DropsASeededShareOfMediaNeverTheHeader) {
  Client a(port), b(port);
  a.Login(5, 1);
  b.Login(6, 1);
  a.Next();
  b.Next();
  b.Request(5, 1, 1);
  b.Next();
  a.Next();
  server.SetDropMedia(0.25, 42);
  for (int i = 0; i < 200; ++i) a.Send(i % 50 ? Bytes{50, 0xAA, 0x81, uint8_t(i)} : Bytes{50, 0xAD, 0x81, uint8_t(i)});
  ASSERT_TRUE(server.WaitFor([&] { return server.Count(true, 50) == 200; }));
  int headers = 0, media = 0;
  for (const auto& l : server.LogOf(2))
    if (!l.fromClient && l.command == 50) (l.head[1] == 0xAD ? headers : media)++;
  EXPECT_EQ(headers, 4);
  EXPECT_GT(media, 196 * 60 / 100);
  EXPECT_LT(media, 196 * 90 / 100);
}

TEST_F(ShareDoubleTest, DroppedClientEndsItsViewing) {
  Client a(port);
  a.Login(5, 1);
  a.Next();
  {
    Client b(port);
    b.Login(6, 1);
    b.Next();
    b.Request(5, 1, 1);
    b.Next();
    EXPECT_EQ(a.Next(), (Bytes{65, 1}));
    server.CloseLink(2);
    EXPECT_TRUE(b.Next().empty());
  }
  EXPECT_EQ(a.Next(), (Bytes{65, 0}));
}

}  // namespace
