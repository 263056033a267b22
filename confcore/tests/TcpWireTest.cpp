// tcpwire over loopback against a raw socket peer that speaks the framing
// by hand (4-byte little-endian length, then the bytes).
#include "tcpwire.h"

#include "platform_test.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

bool WriteAll(int fd, const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    while (n) {
        ssize_t w = ::send(fd, b, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        b += w;
        n -= (size_t)w;
    }
    return true;
}

bool ReadAll(int fd, void* p, size_t n)
{
    uint8_t* b = static_cast<uint8_t*>(p);
    while (n) {
        ssize_t r = ::recv(fd, b, n, 0);
        if (r <= 0)
            return false;
        b += r;
        n -= (size_t)r;
    }
    return true;
}

Bytes Header(uint32_t len) { return {(uint8_t)len, (uint8_t)(len >> 8), (uint8_t)(len >> 16), (uint8_t)(len >> 24)}; }

bool SendFrame(int fd, const void* p, uint32_t len)
{
    Bytes h = Header(len);
    return WriteAll(fd, h.data(), 4) && WriteAll(fd, p, len);
}

bool ReadFrame(int fd, Bytes* out)
{
    uint8_t h[4];
    if (!ReadAll(fd, h, 4))
        return false;
    uint32_t len = h[0] | h[1] << 8 | h[2] << 16 | (uint32_t)h[3] << 24;
    out->resize(len);
    return ReadAll(fd, out->data(), len);
}

// One accepted loopback connection with a tcpwire client on the other end.
class Loopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        tcpwire_startup();
        lfd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(lfd_, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(lfd_, (sockaddr*)&sa, sizeof(sa)), 0);
        ASSERT_EQ(::listen(lfd_, 4), 0);
        socklen_t len = sizeof(sa);
        ASSERT_EQ(::getsockname(lfd_, (sockaddr*)&sa, &len), 0);
        port_ = ntohs(sa.sin_port);

        h_ = tcpwire_create();
        ASSERT_NE(h_, 0u);
        ASSERT_NE(tcpwire_connect(h_, "127.0.0.1", port_), 0);
        peer_ = ::accept(lfd_, nullptr, nullptr);
        ASSERT_GE(peer_, 0);
    }

    void TearDown() override
    {
        if (h_) {
            tcpwire_disconnect(h_);
            tcpwire_closesocket(&h_);
        }
        if (peer_ >= 0)
            ::close(peer_);
        if (lfd_ >= 0)
            ::close(lfd_);
        tcpwire_cleanup();
    }

    int lfd_ = -1;
    int peer_ = -1;
    uint16_t port_ = 0;
    uint32_t h_ = 0;
};

TEST_F(Loopback, FramingOnTheWire)
{
    ASSERT_EQ(tcpwire_send(h_, "abc", 3), 3);
    uint8_t raw[7];
    ASSERT_TRUE(ReadAll(peer_, raw, 7));
    EXPECT_EQ(Bytes(raw, raw + 7), (Bytes{3, 0, 0, 0, 'a', 'b', 'c'}));

    // A frame written in dribbles still comes out as one receive.
    const uint8_t dribble[] = {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'};
    for (uint8_t b : dribble)
        ASSERT_TRUE(WriteAll(peer_, &b, 1));
    char buf[64];
    ASSERT_EQ(tcpwire_recv(h_, buf, sizeof(buf), 10), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
}

TEST_F(Loopback, TenThousandMessagesArriveOneReceiveEach)
{
    constexpr int kCount = 10000;
    constexpr uint32_t kMax = 65536;
    // Message i is a slice of one random block, so both sides agree on it
    // without generating each one.
    Bytes block(2 * kMax);
    std::mt19937 rng(12345);
    for (auto& b : block)
        b = (uint8_t)rng();
    std::vector<uint32_t> sizes(kCount);
    std::uniform_int_distribution<uint32_t> dist(1, kMax);
    for (auto& s : sizes)
        s = dist(rng);
    auto slice = [&](int i) { return block.data() + (i * 7919u) % kMax; };

    std::thread sender([&] {
        for (int i = 0; i < kCount; i++)
            if (!SendFrame(peer_, slice(i), sizes[i]))
                return;
    });
    Bytes buf(kMax);
    int bad = 0;
    for (int i = 0; i < kCount && bad == 0; i++) {
        int n = tcpwire_recv(h_, buf.data(), (int)kMax, 10);
        if (n != (int)sizes[i] || memcmp(buf.data(), slice(i), sizes[i]) != 0) {
            ADD_FAILURE() << "message " << i << ": got " << n << " bytes, sent " << sizes[i];
            bad++;
        }
    }
    sender.join();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(tcpwire_recv(h_, buf.data(), (int)kMax, 0), 0);  // nothing left over
}

TEST_F(Loopback, OverCapacityMessageNeverLeaksIntoTheNext)
{
    struct {
        uint32_t len;
        char fill;
        int cap;
    } cases[] = {{100, 'A', 10}, {50, 'B', 1000}, {70000, 'C', 65536}, {1, 'D', 1}, {65537, 'E', 3}, {7, 'F', 7}};
    for (auto& c : cases) {
        Bytes m(c.len, (uint8_t)c.fill);
        ASSERT_TRUE(SendFrame(peer_, m.data(), c.len));
    }
    for (auto& c : cases) {
        SCOPED_TRACE(c.fill);
        Bytes buf(c.cap + 16, 0);
        int expect = (int)std::min<uint32_t>(c.len, (uint32_t)c.cap);
        ASSERT_EQ(tcpwire_recv(h_, buf.data(), c.cap, 10), expect);
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + expect), Bytes(expect, (uint8_t)c.fill));
        EXPECT_EQ(buf[expect], 0) << "wrote past the capacity";
    }
}

// Many frames written at once reach the client in a few large reads; each
// still comes out as its own receive, also where a header or a body
// straddles the edge of what one read brought, an empty frame is skipped and
// a short receive drops only the rest of its own frame.
TEST_F(Loopback, ManySmallFramesInOneWriteComeOutOneEach)
{
    struct Frame {
        uint32_t len;
        int cap;
    };
    std::vector<Frame> frames;
    std::mt19937 rng(77);
    for (int i = 0; i < 3000; i++)
        frames.push_back({(uint32_t)(rng() % 90), 1 << 16});
    frames[100] = {0, 1 << 16};      // empty: never delivered
    frames[200] = {70000, 1 << 17};  // longer than one read
    frames[201] = {60, 5};           // truncated
    frames[202] = {3, 3};
    Bytes wire;
    for (size_t i = 0; i < frames.size(); i++) {
        Bytes h = Header(frames[i].len);
        wire.insert(wire.end(), h.begin(), h.end());
        for (uint32_t j = 0; j < frames[i].len; j++)
            wire.push_back((uint8_t)(i * 31 + j));
    }
    ASSERT_GT(wire.size(), 2u * 65536);
    std::thread sender([&] { WriteAll(peer_, wire.data(), wire.size()); });
    Bytes buf(1 << 17);
    int bad = 0;
    for (size_t i = 0; i < frames.size() && bad == 0; i++) {
        if (frames[i].len == 0)
            continue;
        int expect = (int)std::min<uint32_t>(frames[i].len, (uint32_t)frames[i].cap);
        int n = tcpwire_recv(h_, buf.data(), frames[i].cap, 10);
        bool same = n == expect;
        for (int j = 0; same && j < expect; j++)
            same = buf[j] == (uint8_t)(i * 31 + j);
        if (!same) {
            ADD_FAILURE() << "frame " << i << ": got " << n << " bytes, want " << expect;
            bad++;
        }
    }
    sender.join();
    EXPECT_EQ(tcpwire_recv(h_, buf.data(), (int)buf.size(), 0), 0);  // nothing left over
}

TEST_F(Loopback, TimeoutZeroReturnsAtOnceAndKeepsAPartMessage)
{
    char buf[32];
    EXPECT_EQ(tcpwire_recv(h_, buf, sizeof(buf), 0), 0);

    // Half a message: nothing yet, and the half is not lost.
    const uint8_t first[] = {6, 0, 0, 0, 'p', 'a', 'r'};
    ASSERT_TRUE(WriteAll(peer_, first, sizeof(first)));
    EXPECT_EQ(tcpwire_recv(h_, buf, sizeof(buf), 0), 0);
    EXPECT_EQ(tcpwire_recv_wait(h_, buf, sizeof(buf), 0, 0), 0);
    ASSERT_TRUE(WriteAll(peer_, "tly", 3));
    ASSERT_EQ(tcpwire_recv(h_, buf, sizeof(buf), 10), 6);
    EXPECT_EQ(std::string(buf, 6), "partly");
}

TEST_F(Loopback, TimedReceiveFollowsTheManualClock)
{
    PlatformTest_UseManualClock();
    struct RealClockAfter {
        ~RealClockAfter() { PlatformTest_UseRealClock(); }
    } restore;
    std::atomic<int> result{-100};
    std::thread t([&] {
        char buf[16];
        result = tcpwire_recv(h_, buf, sizeof(buf), 10);
    });
    ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 10000));
    PlatformTest_AdvanceClock(9999);
    EXPECT_EQ(result.load(), -100);  // still waiting: its 10 s have not passed
    PlatformTest_AdvanceClock(1);
    t.join();
    EXPECT_EQ(result.load(), 0);

    // The wait in seconds plus milliseconds: 0 s and 500 ms.
    result = -100;
    std::thread w([&] {
        char buf[16];
        result = tcpwire_recv_wait(h_, buf, sizeof(buf), 0, 500);
    });
    ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 10000));
    PlatformTest_AdvanceClock(499);
    EXPECT_EQ(result.load(), -100);
    PlatformTest_AdvanceClock(1);
    w.join();
    EXPECT_EQ(result.load(), 0);
}

TEST_F(Loopback, ClosedPeerGivesANegativeResult)
{
    ASSERT_TRUE(SendFrame(peer_, "last", 4));
    ::close(peer_);
    peer_ = -1;
    char buf[16];
    EXPECT_EQ(tcpwire_recv(h_, buf, sizeof(buf), 10), 4);  // what came before the close
    EXPECT_LT(tcpwire_recv(h_, buf, sizeof(buf), 10), 0);
    EXPECT_LT(tcpwire_recv(h_, buf, sizeof(buf), 0), 0);    // and it stays broken
    EXPECT_LE(tcpwire_recv_block(h_, buf, sizeof(buf)), 0);

    // Sends fail once the stack has seen the reset.
    int r = 0, err = 0;
    for (int i = 0; i < 1000 && r >= 0; i++)
        r = tcpwire_send_err(h_, "x", 1, &err);
    EXPECT_LT(r, 0);
    EXPECT_NE(err, 0);
}

// Open descriptors of the process.
int OpenFds()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            n++;
        closedir(d);
    }
    return n;
}

// A thread receives on one connection over and over; once the handle is
// closed it answers no more, and its socket is closed at once, though the
// thread received on it just before and on nothing since.
TEST_F(Loopback, ClosedHandleAnswersNoMoreAndItsSocketCloses)
{
    ASSERT_TRUE(SendFrame(peer_, "one", 3));
    char buf[16];
    ASSERT_EQ(tcpwire_recv(h_, buf, sizeof(buf), 10), 3);
    EXPECT_EQ(tcpwire_recv(h_, buf, sizeof(buf), 0), 0);
    const uint32_t h = h_;
    const int before = OpenFds();
    tcpwire_closesocket(&h_);
    EXPECT_EQ(before - 1, OpenFds());
    EXPECT_LT(tcpwire_recv(h, buf, sizeof(buf), 0), 0);
    EXPECT_LT(tcpwire_send(h, "x", 1), 0);
}

TEST_F(Loopback, DisconnectReleasesABlockedReceive)
{
    std::atomic<int> result{100};
    std::thread t([&] {
        char buf[16];
        result = tcpwire_recv_block(h_, buf, sizeof(buf));
    });
    tcpwire_disconnect(h_);
    t.join();
    EXPECT_LE(result.load(), 0);
    EXPECT_LT(tcpwire_send(h_, "x", 1), 0);
    tcpwire_closesocket(&h_);
    EXPECT_EQ(h_, 0u);
}

TEST_F(Loopback, SendsFromSeveralThreadsDoNotInterleave)
{
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; t++)
        ts.emplace_back([this, t] {
            for (int i = 0; i < kEach; i++) {
                Bytes m(1 + (i * 997 + t * 131) % 20000, (uint8_t)('a' + t));
                if (tcpwire_send(h_, m.data(), (int)m.size()) != (int)m.size())
                    return;
            }
        });
    int counts[kThreads] = {};
    Bytes f;
    for (int n = 0; n < kThreads * kEach; n++) {
        ASSERT_TRUE(ReadFrame(peer_, &f));
        ASSERT_FALSE(f.empty());
        int t = f[0] - 'a';
        ASSERT_TRUE(t >= 0 && t < kThreads);
        ASSERT_EQ(f, Bytes(f.size(), f[0]));
        counts[t]++;
    }
    for (auto& t : ts)
        t.join();
    for (int c : counts)
        EXPECT_EQ(c, kEach);
}

// Several messages, each a head and a body, in one call: on the wire each
// is framed as tcpwire_send frames it, in order, with nothing between them,
// even when they are larger than the socket takes at once and another
// thread sends meanwhile; an empty message sends nothing.
TEST_F(Loopback, MessagesOfHeadAndBodyGoOutTogetherFramedOneByOne)
{
    struct Msg {
        size_t head, body;
    };
    const std::vector<std::vector<Msg>> sets = {
        {{4, 8186}},
        {{4, 8186}, {4, 8186}, {4, 192}, {4, 8186}},
        {{0, 5}, {3, 0}, {0, 0}, {2, 7}},
        {{4, 3u << 20}, {1, 1}, {4, 2u << 20}},  // more than the socket buffer: sent in pieces
        std::vector<Msg>(64, Msg{4, 1000}),
    };
    timeval deadline{30, 0};
    ::setsockopt(peer_, SOL_SOCKET, SO_RCVTIMEO, &deadline, sizeof deadline);
    std::atomic<bool> stop{false};
    std::thread other([&] {  // single messages of 'z' from another thread meanwhile
        Bytes z(300, 'z');
        while (!stop && tcpwire_send(h_, z.data(), (int)z.size()) == (int)z.size()) {
        }
    });
    uint8_t seed = 1;
    for (const auto& set : sets) {
        SCOPED_TRACE(set.size());
        std::vector<Bytes> heads, bodies;
        std::vector<tcpwire_part> parts;
        std::vector<Bytes> expected;
        size_t total = 0;
        for (const Msg& m : set) {
            heads.emplace_back(m.head);
            bodies.emplace_back(m.body);
            for (auto& b : heads.back())
                b = seed++;
            for (auto& b : bodies.back())
                b = seed++;
            if (seed == 'z')
                seed++;
            parts.push_back({heads.back().data(), (int)m.head, bodies.back().data(), (int)m.body});
            Bytes whole = heads.back();
            whole.insert(whole.end(), bodies.back().begin(), bodies.back().end());
            if (!whole.empty())
                expected.push_back(whole);
            total += m.head + m.body;
        }
        // Read here. A frame longer than any sent means the stream went
        // wrong: reading ends and the sender is released.
        size_t longest = 300;
        for (const Bytes& e : expected)
            longest = std::max(longest, e.size());
        int err = -1, sent = 0;
        std::thread sender([&] { sent = tcpwire_send_parts(h_, parts.data(), (int)parts.size(), &err); });
        std::vector<Bytes> got;
        for (Bytes f; got.size() < expected.size();) {
            uint8_t h[4];
            if (!ReadAll(peer_, h, 4))
                break;
            const uint32_t len = h[0] | h[1] << 8 | h[2] << 16 | (uint32_t)h[3] << 24;
            f.resize(len);
            if (len > longest || !ReadAll(peer_, f.data(), len))
                break;
            if (f != Bytes(300, 'z'))
                got.push_back(f);
        }
        const bool whole = got.size() == expected.size();
        if (!whole)
            tcpwire_disconnect(h_);
        sender.join();
        EXPECT_EQ(expected.size(), got.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_TRUE(expected[i] == got[i]) << "message " << i;
        if (!whole)
            break;
        EXPECT_EQ((int)total, sent);
        EXPECT_EQ(0, err);
    }
    stop = true;
    // The other thread may sit in a send the peer no longer reads.
    tcpwire_disconnect(h_);
    other.join();
}

TEST(TcpWire, MessagesOfHeadAndBodyRefusedWhole)
{
    tcpwire_startup();
    uint32_t h = tcpwire_create();
    const char body[] = "x";
    tcpwire_part one{nullptr, 0, body, 1}, bad{nullptr, 0, body, -1}, noBody{nullptr, 0, nullptr, 1};
    std::vector<tcpwire_part> many(65, one);
    struct Case {
        uint32_t handle;
        const tcpwire_part* msgs;
        int count;
    } cases[] = {
        {h, &one, 1},           // not connected
        {h, many.data(), 65},   // more than one call takes
        {h, &bad, 1},           // negative length
        {h, &noBody, 1},        // a length without bytes
        {h, nullptr, 1},        // no messages
        {h, &one, -1},          // negative count
        {987654321u, &one, 1},  // no such handle
    };
    for (const Case& c : cases) {
        int err = 0;
        EXPECT_LT(tcpwire_send_parts(c.handle, c.msgs, c.count, &err), 0);
        EXPECT_NE(0, err);
    }
    tcpwire_closesocket(&h);
    tcpwire_cleanup();
}

TEST(TcpWire, HandlesAndConnectFailures)
{
    tcpwire_startup();
    uint32_t a = tcpwire_create(), b = tcpwire_create();
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);

    // A port nobody listens on: take one from a socket we then close.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, (sockaddr*)&sa, sizeof(sa)), 0);
    socklen_t len = sizeof(sa);
    ::getsockname(s, (sockaddr*)&sa, &len);
    ::close(s);
    EXPECT_EQ(tcpwire_connect(a, "127.0.0.1", ntohs(sa.sin_port)), 0);
    EXPECT_EQ(tcpwire_connect(b, "", 80), 0);
    EXPECT_EQ(tcpwire_connect(b, nullptr, 80), 0);

    char buf[8];
    EXPECT_LT(tcpwire_send(a, "x", 1), 0);  // never connected
    EXPECT_LT(tcpwire_recv(a, buf, sizeof(buf), 0), 0);
    tcpwire_closesocket(&a);
    EXPECT_EQ(a, 0u);
    tcpwire_closesocket(&b);
    uint32_t gone = 12345678;
    EXPECT_LT(tcpwire_send(gone, "x", 1), 0);
    tcpwire_closesocket(&gone);
    EXPECT_EQ(gone, 0u);
    tcpwire_cleanup();
}

TEST(TcpWire, ConnectsByHostName)
{
    int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(lfd, (sockaddr*)&sa, sizeof(sa)), 0);
    ASSERT_EQ(::listen(lfd, 1), 0);
    socklen_t len = sizeof(sa);
    ::getsockname(lfd, (sockaddr*)&sa, &len);
    uint32_t h = tcpwire_create();
    EXPECT_NE(tcpwire_connect(h, "localhost", ntohs(sa.sin_port)), 0);
    tcpwire_disconnect(h);
    tcpwire_closesocket(&h);
    ::close(lfd);
}

}  // namespace
