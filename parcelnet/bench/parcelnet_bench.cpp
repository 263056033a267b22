// Throughput of a 100 MB download and upload over loopback through the
// file-server double, each against a plain TCP copy of the same bytes in
// the same run, and gzip decoding against zcat of the same file.
#include "FileServerDouble.h"
#include "ZipFile.h"
#include "parcelnet.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t kBytes = 100u * 1024 * 1024;
constexpr uint32_t kConf = 1;

fs::path BenchDir()
{
    static fs::path d = [] {
        fs::path p = fs::temp_directory_path() / ("parcelnet_bench_" + std::to_string(getpid()));
        fs::create_directories(p);
        return p;
    }();
    return d;
}

std::string WinPath(const fs::path& p)
{
    std::string s = p.string();
    for (char& c : s)
        if (c == '/')
            c = '\\';
    return "C:" + s;
}

const std::vector<uint8_t>& Payload()
{
    static std::vector<uint8_t> v = [] {
        std::vector<uint8_t> d(kBytes);
        std::mt19937 gen(7);
        for (size_t i = 0; i < d.size(); i += 4) {
            uint32_t x = gen();
            memcpy(&d[i], &x, 4);
        }
        return d;
    }();
    return v;
}

filedouble::FileId Id()
{
    filedouble::FileId id{};
    id[0] = 1;
    return id;
}

int WaitTask(bool send, int id)
{
    for (;;) {
        int i = 0, p = 0, d = 0;
        int r = send ? Ftp_GetSendStatus(id, &i, &p, &d) : Ftp_GetRecvStatus(id, &i, &p, &d);
        if (r != (int)FTP_STATUS_INIT && r != (int)FTP_STATUS_RUNNING)
            return r;
        // Polled like the main program does, only more often; a spinning
        // poll would take a core from the transfer.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Plain TCP over loopback: one thread writes the bytes, this one reads them.
void PlainTcpCopy(const std::vector<uint8_t>& data)
{
    int lfd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(lfd, 1);
    getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
    std::thread writer([&] {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        size_t off = 0;
        while (off < data.size()) {
            ssize_t w = send(fd, data.data() + off, std::min<size_t>(65536, data.size() - off), MSG_NOSIGNAL);
            if (w <= 0)
                break;
            off += size_t(w);
        }
        close(fd);
    });
    int fd = accept(lfd, nullptr, nullptr);
    std::vector<uint8_t> buf(65536);
    std::ofstream out(BenchDir() / "plain.bin", std::ios::binary | std::ios::trunc);
    for (;;) {
        ssize_t r = recv(fd, buf.data(), buf.size(), 0);
        if (r <= 0)
            break;
        out.write(reinterpret_cast<const char*>(buf.data()), r);
    }
    writer.join();
    close(fd);
    close(lfd);
}

void BM_PlainTcpCopy100MB(benchmark::State& state)
{
    const auto& data = Payload();
    for (auto _ : state)
        PlainTcpCopy(data);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_Download100MB(benchmark::State& state)
{
    filedouble::FileServerDouble server;
    uint16_t port = server.Start();
    server.PutFile(kConf, Id(), 1, Payload());
    std::string path = WinPath(BenchDir() / "down.bin");
    const char* paths[] = {path.c_str()};
    for (auto _ : state) {
        fs::remove(BenchDir() / "down.bin");
        int id = Ftp_RecFile(kConf, reinterpret_cast<const char*>(Id().data()), 0, paths, "127.0.0.1", port, 1, 0, 0);
        if (WaitTask(false, id) != 1)
            state.SkipWithError("download failed");
        Ftp_StopRec(id);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_Upload100MB(benchmark::State& state)
{
    filedouble::FileServerDouble server;
    uint16_t port = server.Start();
    {
        std::ofstream f(BenchDir() / "up.bin", std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(Payload().data()), std::streamsize(kBytes));
    }
    std::string path = WinPath(BenchDir() / "up.bin");
    const char* paths[] = {path.c_str()};
    uint16_t fileNo = 1;
    for (auto _ : state) {
        // A new file id each round, so the double holds no earlier copy.
        filedouble::FileId id = Id();
        id[1] = uint8_t(fileNo++);
        int task = Ftp_SendFile(kConf, reinterpret_cast<const char*>(id.data()), 0, paths, "127.0.0.1", port, 1, 0);
        if (WaitTask(true, task) != 1)
            state.SkipWithError("upload failed");
        Ftp_StopSend(task);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

// A gzip file of text-like content (about 100 MB decoded).
fs::path GzipFile()
{
    static fs::path p = [] {
        std::vector<uint8_t> text(kBytes);
        std::mt19937 gen(3);
        const char* words[] = {"conference ", "board ", "page ", "file ", "video ", "audio ", "room ", "chair "};
        size_t i = 0;
        while (i < text.size()) {
            const char* w = words[gen() % 8];
            for (; *w && i < text.size(); w++)
                text[i++] = uint8_t(*w);
        }
        auto gz = filedouble::GzipCompress(text);
        fs::path f = BenchDir() / "text.gz";
        std::ofstream o(f, std::ios::binary | std::ios::trunc);
        o.write(reinterpret_cast<const char*>(gz.data()), std::streamsize(gz.size()));
        return f;
    }();
    return p;
}

void BM_GzipDecode100MB(benchmark::State& state)
{
    fs::path src = GzipFile();
    fs::path dst = BenchDir() / "text.out";
    for (auto _ : state) {
        fs::remove(dst);
        CUnzipFile unzip(WinPath(src).c_str());
        unzip.Process(WinPath(dst).c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_Zcat100MB(benchmark::State& state)
{
    fs::path src = GzipFile();
    std::string cmd = "zcat '" + src.string() + "' > '" + (BenchDir() / "zcat.out").string() + "'";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("zcat failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

}  // namespace

BENCHMARK(BM_PlainTcpCopy100MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Download100MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Upload100MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GzipDecode100MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Zcat100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(BenchDir());
    return 0;
}
