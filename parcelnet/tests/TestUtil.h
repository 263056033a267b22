// Shared helpers of the parcelnet tests: a fresh folder per test, Windows
// forms of its paths, file contents, and waiting on a condition with a
// deadline.
#pragma once

#include "FileServerDouble.h"
#include "FtpLog.h"
#include "ManualClock.h"
#include "TestWait.h"
#include "parcelnet.h"
#include "platform_test.h"

#include <gtest/gtest.h>

// The library's trace lines go to the console, where a test takes them,
// while this lives; its log file has them otherwise.
struct TraceToConsole {
    TraceToConsole() { FtpLog().SetFlags(CLOG_FLAG_CONSOLE); }
    ~TraceToConsole() { FtpLog().SetFlags(CLOG_FLAG_FILE); }
};

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace pntest {

namespace fs = std::filesystem;

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t(gen());
    return v;
}

inline void WriteFileBytes(const fs::path& p, const std::vector<uint8_t>& data)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline std::vector<uint8_t> ReadFileBytes(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// "C:\tmp\...\name": the Windows form callers hand to the library.
inline std::string WinPath(const fs::path& p)
{
    std::string s = p.string();
    for (char& c : s)
        if (c == '/')
            c = '\\';
    return "C:" + s;
}

inline std::vector<std::string> ListDir(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using veltest::WaitUntil;

using veltest::ManualClockScope;

inline bool IsWorking(int r) { return r == (int)FTP_STATUS_INIT || r == (int)FTP_STATUS_RUNNING; }

// Waits until a task is no longer working; returns its last status result.
inline int WaitEnded(bool send, int id, int* index = nullptr, int* percent = nullptr, int* done = nullptr,
                     int timeoutMs = 20000)
{
    int r = 0, i = 0, p = 0, d = 0;
    WaitUntil(
        [&] {
            i = p = d = 0;
            r = send ? Ftp_GetSendStatus(id, &i, &p, &d) : Ftp_GetRecvStatus(id, &i, &p, &d);
            return !IsWorking(r);
        },
        timeoutMs);
    if (index)
        *index = i;
    if (percent)
        *percent = p;
    if (done)
        *done = d;
    return r;
}

inline filedouble::FileId TestFileId()
{
    filedouble::FileId id;
    for (int i = 0; i < 16; i++)
        id[i] = uint8_t(0xA0 + i);
    return id;
}

constexpr uint32_t kConf = 77;
constexpr uint32_t kPwd = 4321;

// A fresh folder and a started double for each test.
class TransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A short name: the paths handed over hold at most 259 bytes, and a
        // test of long file names must not depend on where the checkout lies.
        static int count = 0;
        dir = fs::temp_directory_path() / ("pn" + std::to_string(::getpid()) + "_" + std::to_string(++count));
        fs::remove_all(dir);
        fs::create_directories(dir);
        port = server.Start();
        ASSERT_NE(port, 0);
        fileId = TestFileId();
    }
    void TearDown() override
    {
        server.Stop();
        fs::remove_all(dir);
    }

    // Paths as the caller passes them, kept alive for the call.
    const char* const* Paths(const std::vector<std::string>& names)
    {
        winPaths.clear();
        for (const auto& n : names)
            winPaths.push_back(WinPath(dir / n));
        ptrs.clear();
        for (const auto& s : winPaths)
            ptrs.push_back(s.c_str());
        return ptrs.data();
    }
    const char* Id() const { return reinterpret_cast<const char*>(fileId.data()); }

    fs::path dir;
    filedouble::FileServerDouble server;
    uint16_t port = 0;
    filedouble::FileId fileId;
    std::vector<std::string> winPaths;
    std::vector<const char*> ptrs;
};

}  // namespace pntest
