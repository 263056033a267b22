// Figures for tcpwire over loopback: how long a receive with timeout 0 takes
// when nothing is there, the message throughput for a few sizes, and
// receiving frames side by side with plain recv() of the same bytes.
#include "tcpwire.h"

#include "SideBySide.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

// A listening loopback socket; *sa receives its address.
int Listener(sockaddr_in* sa)
{
    int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    *sa = sockaddr_in{};
    sa->sin_family = AF_INET;
    sa->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(lfd, (sockaddr*)sa, sizeof(*sa));
    ::listen(lfd, 1);
    socklen_t len = sizeof(*sa);
    ::getsockname(lfd, (sockaddr*)sa, &len);
    return lfd;
}

struct Link {
    int lfd = -1, peer = -1;
    uint32_t h = 0;
    Link()
    {
        tcpwire_startup();
        sockaddr_in sa;
        lfd = Listener(&sa);
        h = tcpwire_create();
        tcpwire_connect(h, "127.0.0.1", ntohs(sa.sin_port));
        peer = ::accept(lfd, nullptr, nullptr);
    }
    ~Link()
    {
        tcpwire_disconnect(h);
        tcpwire_closesocket(&h);
        ::close(peer);
        ::close(lfd);
        tcpwire_cleanup();
    }
};

void BM_RecvTimeoutZeroEmpty(benchmark::State& state)
{
    Link link;
    char buf[64];
    for (auto _ : state)
        benchmark::DoNotOptimize(tcpwire_recv(link.h, buf, sizeof(buf), 0));
}
BENCHMARK(BM_RecvTimeoutZeroEmpty);

// The client sends messages; a raw reader on the peer drains the frames.
void BM_SendThroughput(benchmark::State& state)
{
    Link link;
    const int size = (int)state.range(0);
    std::vector<char> msg(size, 'm');
    std::thread drain([&] {
        std::vector<char> sink(1 << 20);
        while (::recv(link.peer, sink.data(), sink.size(), 0) > 0) {}
    });
    for (auto _ : state)
        tcpwire_send(link.h, msg.data(), size);
    tcpwire_disconnect(link.h);
    drain.join();
    state.SetBytesProcessed((int64_t)state.iterations() * size);
}
BENCHMARK(BM_SendThroughput)->Arg(64)->Arg(4096)->Arg(65536);

// A plain TCP connection over loopback: fds[0] writes, fds[1] reads.
void PlainPair(int fds[2])
{
    sockaddr_in sa;
    int lfd = Listener(&sa);
    fds[1] = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(fds[1], (sockaddr*)&sa, sizeof(sa));
    fds[0] = ::accept(lfd, nullptr, nullptr);
    ::close(lfd);
}

// 4 MB of frames of the given size: tcpwire_recv one frame at a time,
// side by side with a plain recv() loop in 64 KB reads of the same bytes.
void BM_RecvFramesVsPlainRecv(benchmark::State& state)
{
    Link link;
    int plain[2];
    PlainPair(plain);
    const int size = (int)state.range(0);
    const int frames = (int)((4u << 20) / (unsigned)(size + 4));
    std::vector<uint8_t> wire;
    for (int i = 0; i < frames; i++) {
        uint8_t h[4] = {(uint8_t)size, (uint8_t)(size >> 8), (uint8_t)(size >> 16), 0};
        wire.insert(wire.end(), h, h + 4);
        wire.insert(wire.end(), (size_t)size, (uint8_t)i);
    }
    auto feed = [&wire](int fd) {
        return std::thread([&wire, fd] {
            for (size_t off = 0; off < wire.size();) {
                ssize_t w = ::send(fd, wire.data() + off, wire.size() - off, MSG_NOSIGNAL);
                if (w <= 0)
                    return;
                off += (size_t)w;
            }
        });
    };
    std::vector<uint8_t> buf(65536);
    SideBySide(
        state,
        [&] {
            std::thread t = feed(link.peer);
            for (int i = 0; i < frames; i++)
                tcpwire_recv(link.h, buf.data(), (int)buf.size(), 10);
            t.join();
        },
        [&] {
            std::thread t = feed(plain[0]);
            for (size_t got = 0; got < wire.size();) {
                ssize_t r = ::recv(plain[1], buf.data(), buf.size(), 0);
                if (r <= 0)
                    break;
                got += (size_t)r;
            }
            t.join();
        },
        1, (double)wire.size());
    ::close(plain[0]);
    ::close(plain[1]);
}
BENCHMARK(BM_RecvFramesVsPlainRecv)->Arg(100)->Arg(8190)->Arg(65536);

}  // namespace

BENCHMARK_MAIN();
