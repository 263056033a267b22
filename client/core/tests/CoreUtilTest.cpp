// Password digest, Base64 coder, trace log and path check.
#include "DebugLog.h"
#include "Md5Base64.h"
#include "PathCheck.h"
#include "platform_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Md5String, Rfc1321Suite)
{
    struct {
        const char* text;
        const char* digest;
    } suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (auto& c : suite)
        EXPECT_STREQ(MD5String(c.text), c.digest) << c.text;
}

std::vector<BYTE> Bytes(size_t n)
{
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = BYTE(i * 37 + 11);
    return v;
}

TEST(Base64, EncodeLinesAndPads)
{
    struct {
        size_t n;
        WORD count;
        int lineFeedAt;  // -1: none
    } cases[] = {{54, 72, -1}, {57, 77, 72}, {1, 4, -1}, {3, 4, -1}, {108, 145, 72}};
    for (auto& c : cases) {
        auto in = Bytes(c.n);
        char out[400];
        CBase64 b;
        WORD got = b.Encode(in.data(), WORD(c.n), out, 1);
        EXPECT_EQ(got, c.count) << c.n;
        EXPECT_EQ(strlen(out), got);
        const char* lf = strchr(out, '\n');
        EXPECT_EQ(lf ? int(lf - out) : -1, c.lineFeedAt) << c.n;
        EXPECT_NE(out[got - 1], '\n');
    }
    BYTE one = 'A';
    char out[8];
    CBase64 b;
    b.Encode(&one, 1, out, 1);
    EXPECT_STREQ(out, "QQ==");
}

TEST(Base64, EncodeAcrossCallsAndDecodeBack)
{
    auto in = Bytes(200);
    char whole[400], parts[400];
    CBase64 a;
    WORD n = a.Encode(in.data(), 200, whole, 1);
    CBase64 b;
    WORD n1 = b.Encode(in.data(), 70, parts, 0);
    WORD n2 = b.Encode(in.data() + 70, 61, nullptr, 0);
    WORD n3 = b.Encode(in.data() + 131, 69, nullptr, 1);
    EXPECT_EQ(n1 + n2 + n3, n);
    EXPECT_STREQ(parts, whole);
    ASSERT_NE(strchr(whole, '\n'), nullptr);

    std::vector<BYTE> back(220);
    CBase64 d;
    EXPECT_EQ(d.Decode(whole, WORD(strlen(whole) + 1), back.data()), 200);
    EXPECT_EQ(memcmp(back.data(), in.data(), 200), 0);
}

TEST(Base64, DecodeStopsAtTerminator)
{
    // The length counts the terminator, as the saved logins pass it; the
    // bytes after the zero must not be decoded.
    const char text[] = "QUJD\0QUJD";
    BYTE out[16] = {};
    CBase64 d;
    EXPECT_EQ(d.Decode(text, 5, out), 3);
    EXPECT_EQ(memcmp(out, "ABC", 3), 0);
    auto* heap = new char[5];
    memcpy(heap, "QQ==", 5);
    EXPECT_EQ(d.Decode(heap, 5, out), 1);
    delete[] heap;
}

bool IsTimeLine(const std::string& s)
{
    // "Www Mmm dd hh:mm:ss yyyy"
    return s.size() == 24 && s[3] == ' ' && s[7] == ' ' && s[13] == ':' && s[16] == ':';
}

std::vector<std::string> SplitCrLf(const std::string& s)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t p; (p = s.find("\r\n", at)) != std::string::npos; at = p + 2)
        out.push_back(s.substr(at, p - at));
    if (at < s.size())
        out.push_back(s.substr(at));
    return out;
}

std::string StripTimeLines(const std::string& s)
{
    std::string r;
    for (auto& l : SplitCrLf(s))
        if (!IsTimeLine(l))
            r += l + "\r\n";
    return r;
}

TEST(WriteLog, LineEndsCutsAndTimeLines)
{
    PlatformTest_CaptureOutput(TRUE);
    PlatformTest_TakeConsoleOutput();
    WriteLog("abc\n");
    WriteLog("no end");
    WriteLog(" continued %d\n", 7);
    std::string out = PlatformTest_TakeConsoleOutput();
    auto lines = SplitCrLf(out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(IsTimeLine(lines[0])) << lines[0];
    EXPECT_EQ(StripTimeLines(out), "abc\r\nno end continued 7\r\n");

    std::string big(2000, 'x');
    WriteLog("%s\n", big.c_str());
    out = PlatformTest_TakeConsoleOutput();
    std::string body = out.substr(out.find('x'));
    EXPECT_EQ(body, std::string(1022, 'x'));
    PlatformTest_CaptureOutput(FALSE);
}

TEST(WriteLog, ThreadsNeverInterleaveWithinALine)
{
    PlatformTest_CaptureOutput(TRUE);
    PlatformTest_TakeConsoleOutput();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([t] {
            for (int i = 0; i < 300; i++)
                WriteLog("thread %d line %04d %s\n", t, i, "payload-payload-payload");
        });
    for (auto& th : threads)
        th.join();
    std::string out = PlatformTest_TakeConsoleOutput();
    PlatformTest_CaptureOutput(FALSE);
    std::set<std::string> seen;
    for (auto& l : SplitCrLf(out)) {
        if (IsTimeLine(l))
            continue;
        int t, i;
        char rest[64];
        ASSERT_EQ(sscanf(l.c_str(), "thread %d line %d %63s", &t, &i, rest), 3) << l;
        EXPECT_STREQ(rest, "payload-payload-payload");
        seen.insert(l);
    }
    EXPECT_EQ(seen.size(), 8u * 300u);
}

TEST(IsValidPath, ShapesAndDisk)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::path(::testing::TempDir()) / "velapp_pathcheck";
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "file.txt") << "x";
    std::string d = dir.string();
    struct {
        std::string path;
        BOOL valid;
    } cases[] = {
        {"", FALSE},
        {"\\", TRUE},
        {"/", TRUE},
        {".", TRUE},
        {"q", FALSE},
        {"c:", TRUE},
        {"Z:", TRUE},
        {"1:", FALSE},
        {"..", TRUE},
        {"\\\\", TRUE},
        {".\\", TRUE},
        {"ab", FALSE},
        {"c:\\", TRUE},
        {"c:/", TRUE},
        {"c:x", FALSE},
        {"5:\\", FALSE},
        {"..\\", TRUE},
        {"../", TRUE},
        {"\\.\\", TRUE},
        {"/./", TRUE},
        {"abc", FALSE},
        {d + "/sub", TRUE},
        {d + "/sub\\", TRUE},
        {d + "/missing", FALSE},
        {d + "/missing\\", FALSE},
        {d + "/file.txt", TRUE},
        {d + "/fi*.txt", TRUE},
    };
    for (auto& c : cases)
        EXPECT_EQ(IsValidPath(c.path.c_str()), c.valid) << "'" << c.path << "'";
}

}  // namespace
