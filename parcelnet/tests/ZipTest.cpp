// The gzip decoder and the decoding of a receive file into its target.
#include "ReceiveManager.h"
#include "ZipFile.h"

#include "TestUtil.h"

using namespace pntest;

namespace {

void Append(void* ctx, const BYTE* data, size_t len)
{
    auto* out = static_cast<std::vector<uint8_t>*>(ctx);
    out->insert(out->end(), data, data + len);
}

TEST(Gzip, DecodesOnlyWholeGzipStreams)
{
    auto plain = RandomBytes(70000, 21);
    auto gz = filedouble::GzipCompress(plain);
    auto two = gz;
    two.insert(two.end(), gz.begin(), gz.end());
    auto doubled = plain;
    doubled.insert(doubled.end(), plain.begin(), plain.end());
    std::vector<uint8_t> zlibStream = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    auto cut = gz;
    cut.resize(gz.size() - 3);
    auto trailing = gz;
    trailing.push_back('x');
    auto corrupt = gz;
    corrupt[gz.size() / 2] ^= 0x55;

    struct Case {
        const char* name;
        std::vector<uint8_t> in;
        bool ok;
        std::vector<uint8_t> out;
    };
    const Case cases[] = {
        {"one member", gz, true, plain},
        {"two members", two, true, doubled},
        {"empty input", {}, false, {}},
        {"zlib stream", zlibStream, false, {}},
        {"plain bytes", plain, false, {}},
        {"cut short", cut, false, {}},
        {"garbage after member", trailing, false, {}},
        {"corrupt", corrupt, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        auto r = GzipDecodeBuffer(c.in.data(), c.in.size(), Append, &out);
        EXPECT_EQ(r == CGzipDecoder::kOk, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(out, c.out) << c.name;
        }
    }
}

TEST(Gzip, DecodesInputFedInSmallPieces)
{
    auto plain = RandomBytes(20000, 22);
    auto gz = filedouble::GzipCompress(plain);
    CGzipDecoder dec;
    std::vector<uint8_t> out;
    auto sink = [](void* ctx, const BYTE* d, size_t n) {
        Append(ctx, d, n);
        return true;
    };
    for (size_t i = 0; i < gz.size(); i += 7)
        ASSERT_EQ(dec.Feed(gz.data() + i, std::min<size_t>(7, gz.size() - i), sink, &out), CGzipDecoder::kOk);
    EXPECT_EQ(dec.Finish(), CGzipDecoder::kOk);
    EXPECT_EQ(out, plain);
}

class UnzipTest : public TransferTest {};

TEST_F(UnzipTest, ProcessFailuresCarryTheirTexts)
{
    auto gz = filedouble::GzipCompress(RandomBytes(100, 23));
    WriteFileBytes(dir / "in.gz", gz);
    WriteFileBytes(dir / "exists", {1});
    WriteFileBytes(dir / "bad.gz", {1, 2, 3});
    struct Case {
        std::string source, target, text;
    };
    const Case cases[] = {
        {"in.gz", "in.gz", "target name must be different than source name"},
        {"missing.gz", "out", "unable to open source file"},
        {"in.gz", "exists", "unable to create target file"},
        {"bad.gz", "out2", "problem while unzipping file"},
    };
    for (const Case& c : cases) {
        CUnzipFile unzip(WinPath(dir / c.source).c_str());
        std::string text = "(none)";
        try {
            unzip.Process(WinPath(dir / c.target).c_str());
        } catch (const CZipException& e) {
            text = e.GetMessage();
        }
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(UnzipTest, FailedDecodingKeepsThePreviousTargetAndLeavesNoTemporaryFile)
{
    CReceiveManager task;
    const char* paths[] = {"x"};
    ASSERT_EQ(task.GetFileInfo(1, "0123456789abcdef", 1, paths, "127.0.0.1", 1, 1, 1), 1);
    const std::vector<uint8_t> previous = {'o', 'l', 'd'};
    WriteFileBytes(dir / "t.bin", previous);
    WriteFileBytes(dir / "t.bin1.zip", {'n', 'o', 't', ' ', 'g', 'z'});
    EXPECT_EQ(task.UnCompressFile(WinPath(dir / "t.bin1.zip").c_str(), WinPath(dir / "t.bin").c_str()), 0);
    EXPECT_EQ(ReadFileBytes(dir / "t.bin"), previous);
    EXPECT_EQ(ListDir(dir), (std::vector<std::string>{"t.bin", "t.bin1.zip"}));

    auto plain = RandomBytes(5000, 24);
    WriteFileBytes(dir / "t.bin1.zip", filedouble::GzipCompress(plain));
    EXPECT_EQ(task.UnCompressFile(WinPath(dir / "t.bin1.zip").c_str(), WinPath(dir / "t.bin").c_str()), 1);
    EXPECT_EQ(ReadFileBytes(dir / "t.bin"), plain);
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"t.bin"});
}

}  // namespace
