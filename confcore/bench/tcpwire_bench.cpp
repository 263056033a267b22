// Figures for tcpwire over loopback: how long a receive with timeout 0 takes
// when nothing is there, and the message throughput for a few sizes.
#include "tcpwire.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

struct Link {
    int lfd = -1, peer = -1;
    uint32_t h = 0;
    Link()
    {
        tcpwire_startup();
        lfd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(lfd, (sockaddr*)&sa, sizeof(sa));
        ::listen(lfd, 1);
        socklen_t len = sizeof(sa);
        ::getsockname(lfd, (sockaddr*)&sa, &len);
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

}  // namespace

BENCHMARK_MAIN();
