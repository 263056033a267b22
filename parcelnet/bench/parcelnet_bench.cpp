// Throughput of a 100 MB download and upload over loopback through the
// file-server double, each round side by side with a plain TCP copy of the
// same bytes into a file; the upload also with a raw uploader in place of
// the client, to tell the client's cost from the double's; and gzip
// decoding against zcat of the same file.
#include "SideBySide.h"
#include "FileServerDouble.h"
#include "FtpProto.h"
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

void BM_Download100MBVsPlainTcp(benchmark::State& state)
{
    filedouble::FileServerDouble server;
    uint16_t port = server.Start();
    server.PutFile(kConf, Id(), 1, Payload());
    std::string path = WinPath(BenchDir() / "down.bin");
    const char* paths[] = {path.c_str()};
    SideBySide(
        state,
        [&] {
            fs::remove(BenchDir() / "down.bin");
            int id =
                Ftp_RecFile(kConf, reinterpret_cast<const char*>(Id().data()), 0, paths, "127.0.0.1", port, 1, 0, 0);
            if (WaitTask(false, id) != 1)
                state.SkipWithError("download failed");
            Ftp_StopRec(id);
        },
        [&] { PlainTcpCopy(Payload()); }, 1, double(kBytes));
}

void BM_Upload100MBVsPlainTcp(benchmark::State& state)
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
    SideBySide(
        state,
        [&] {
            // A new file id each round, so the double holds no earlier copy.
            filedouble::FileId id = Id();
            id[1] = uint8_t(fileNo++);
            int task =
                Ftp_SendFile(kConf, reinterpret_cast<const char*>(id.data()), 0, paths, "127.0.0.1", port, 1, 0);
            if (WaitTask(true, task) != 1)
                state.SkipWithError("upload failed");
            Ftp_StopSend(task);
        },
        [&] { PlainTcpCopy(Payload()); }, 1, double(kBytes));
}

bool SendRawFrame(int fd, const void* p, uint32_t len)
{
    uint8_t h[4] = {uint8_t(len), uint8_t(len >> 8), uint8_t(len >> 16), uint8_t(len >> 24)};
    return send(fd, h, 4, MSG_NOSIGNAL) == 4 && send(fd, p, len, MSG_NOSIGNAL) == ssize_t(len);
}

// The payload as data messages, framed, built once.
const std::vector<uint8_t>& UploadWire()
{
    static std::vector<uint8_t> wire = [] {
        const auto& data = Payload();
        std::vector<uint8_t> w;
        w.reserve(data.size() + data.size() / FTP_MAX_DATA * 8 + 16);
        for (size_t off = 0; off < data.size(); off += FTP_MAX_DATA) {
            uint16_t n = uint16_t(std::min<size_t>(FTP_MAX_DATA, data.size() - off));
            uint8_t h[8] = {uint8_t(n + 4), uint8_t((n + 4) >> 8), 0, 0, 0x00, 0x20, uint8_t(n), uint8_t(n >> 8)};
            w.insert(w.end(), h, h + 8);
            w.insert(w.end(), data.begin() + long(off), data.begin() + long(off + n));
        }
        return w;
    }();
    return wire;
}

// The double alone: a raw uploader speaks the protocol with pre-built data
// messages written 64 KB at a time, then waits for the end message.
void RawUpload(uint16_t port, uint8_t tag)
{
    const auto& data = Payload();
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    FTP_SEND_REQUEST req{};
    req.wcmd = CMD_FILE_CTOS_REQSEND;
    req.wVersion = FTP_PROTO_VERSION;
    req.dwConfID = kConf;
    memcpy(req.szFileId, Id().data(), 16);
    req.szFileId[2] = tag;
    req.wFileNo = 1;
    req.dwSize = DWORD(data.size());
    SendRawFrame(fd, &req, sizeof(req));
    const std::vector<uint8_t>& wire = UploadWire();
    for (size_t off = 0; off < wire.size();) {
        ssize_t w = send(fd, wire.data() + off, std::min<size_t>(65536, wire.size() - off), MSG_NOSIGNAL);
        if (w <= 0)
            break;
        off += size_t(w);
    }
    // Status, answer, then the end message (cmd 0x2001) once all is held.
    std::vector<uint8_t> in(4096);
    size_t have = 0;
    for (;;) {
        ssize_t r = recv(fd, in.data() + have, in.size() - have, 0);
        if (r <= 0)
            break;
        have += size_t(r);
        bool eof = false;
        for (size_t at = 0; at + 6 <= have;) {
            uint32_t len = in[at] | in[at + 1] << 8;
            if (at + 4 + len > have)
                break;
            eof |= in[at + 4] == 0x01 && in[at + 5] == 0x20;
            at += 4 + len;
        }
        if (eof)
            break;
    }
    close(fd);
}

void BM_Upload100MBDoubleOnlyVsPlainTcp(benchmark::State& state)
{
    filedouble::FileServerDouble server;
    uint16_t port = server.Start();
    uint8_t tag = 1;
    UploadWire();
    SideBySide(state, [&] { RawUpload(port, tag++); }, [&] { PlainTcpCopy(Payload()); }, 1, double(kBytes));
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

// Five rounds each: the worst round shows how stable the ratio is.
BENCHMARK(BM_Download100MBVsPlainTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Upload100MBVsPlainTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Upload100MBDoubleOnlyVsPlainTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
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
