// Uploads through the file-server double: order and completion, positions
// the server announces, refusal, empty files, the request limit, resuming
// and the JPEG conversion.
#include "TestUtil.h"

using namespace pntest;

namespace {

// A 24-bit 8x8 BMP picture.
std::vector<uint8_t> SmallBmp()
{
    const int w = 8, h = 8, row = w * 3;
    std::vector<uint8_t> f(54 + row * h, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            f[at + i] = uint8_t(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, uint32_t(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    f[26] = 1;
    f[28] = 24;
    put32(34, uint32_t(row * h));
    for (int i = 0; i < row * h; i++)
        f[54 + i] = uint8_t(i * 7);
    return f;
}

class SendTest : public TransferTest {
protected:
    int Start(const std::vector<std::string>& names, int cmpFlag = 0)
    {
        return Ftp_SendFile(kConf, Id(), kPwd, Paths(names), "127.0.0.1", port, int(names.size()), cmpFlag);
    }
    std::vector<uint8_t> Stored(uint16_t fileNo)
    {
        std::vector<uint8_t> v;
        server.GetFile(kConf, fileId, fileNo, &v);
        return v;
    }
};

TEST_F(SendTest, UploadsFilesOneAfterTheOther)
{
    auto a = RandomBytes(20000, 11), b = RandomBytes(8187, 12);
    WriteFileBytes(dir / "a.bin", a);
    WriteFileBytes(dir / "b.bin", b);
    int id = Start({"a.bin", "b.bin"});
    ASSERT_GE(id, 1);
    int index = 0, percent = 0, done = 0;
    EXPECT_EQ(WaitEnded(true, id, &index, &percent, &done), 2);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(percent, 100);
    Ftp_StopSend(id);
    EXPECT_EQ(Stored(1), a);
    EXPECT_EQ(Stored(2), b);
    auto reqs = server.Requests(0x1301);
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].fileNo, 1);
    EXPECT_EQ(reqs[0].name, "a.bin");  // the folder never travels
    EXPECT_EQ(reqs[0].size, 20000u);
    EXPECT_EQ(reqs[0].convert, 1);
    EXPECT_EQ(reqs[0].confId, kConf);
    EXPECT_EQ(reqs[0].password, kPwd);
    EXPECT_EQ(reqs[1].fileNo, 2);
    EXPECT_EQ(reqs[1].name, "b.bin");
}

// On request, the first file may be asked for first: before the task took
// its first file, the current index is not yet on its way.
TEST_F(SendTest, OnRequestTheFirstFileCanComeFirst)
{
    for (const char* n : {"p0.bin", "p1.bin", "p2.bin"})
        WriteFileBytes(dir / n, RandomBytes(3000, 40));
    server.SetRefuseConnections(true);
    int id = Ftp_SendFileEx(kConf, Id(), kPwd, Paths({"p0.bin", "p1.bin", "p2.bin"}), "127.0.0.1", port, 3, 0, 1);
    ASSERT_GE(id, 1);
    EXPECT_EQ(Ftp_SetSendFileIndex(id, 2), 1);
    EXPECT_EQ(Ftp_SetSendFileIndex(id, 0), 1);
    server.SetRefuseConnections(false);
    ASSERT_TRUE(server.WaitForRequests(0x1301, 1, 20000));
    EXPECT_EQ(server.Requests(0x1301)[0].fileNo, 1);
    Ftp_StopSend(id);
}

TEST_F(SendTest, PositionAnnouncedBeforeAcceptingDecidesWhereSendingStarts)
{
    auto a = RandomBytes(30000, 13);
    WriteFileBytes(dir / "a.bin", a);
    server.SetHeld(kConf, fileId, 1, std::vector<uint8_t>(a.begin(), a.begin() + 16372));
    int id = Start({"a.bin"});
    EXPECT_EQ(WaitEnded(true, id), 1);
    Ftp_StopSend(id);
    EXPECT_EQ(Stored(1), a);
    auto reqs = server.Requests(0x1301);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].startPos, 0u);  // the client knew no position yet
}

// A position beyond the file's end is a protocol error: it is dropped, the
// upload starts from the beginning and ends.
TEST_F(SendTest, PositionBeyondTheFileIsIgnored)
{
    auto a = RandomBytes(3000, 15);
    WriteFileBytes(dir / "a.bin", a);
    server.SetAnnouncedPosition(0xFFFFFF00u);
    int id = Start({"a.bin"});
    int index = 0, percent = 0, done = 0;
    EXPECT_EQ(WaitEnded(true, id, &index, &percent, &done), 1);
    EXPECT_EQ(percent, 100);
    Ftp_StopSend(id);
    EXPECT_EQ(Stored(1), a);  // the whole file was sent
    auto reqs = server.Requests(0x1301);
    ASSERT_GE(reqs.size(), 1u);
    for (auto& r : reqs)
        EXPECT_EQ(r.startPos, 0u);
}

TEST_F(SendTest, PositionAnnouncedAfterAcceptingOnlyTravelsInTheNextRequest)
{
    auto a = RandomBytes(12000, 14);
    WriteFileBytes(dir / "a.bin", a);
    server.SetAnnounce(filedouble::Announce::AfterAccept);
    server.SetHeld(kConf, fileId, 1, std::vector<uint8_t>(a.begin(), a.begin() + 5000));
    int id = Start({"a.bin"});
    EXPECT_EQ(WaitEnded(true, id), 1);
    Ftp_StopSend(id);
    EXPECT_EQ(Stored(1), a);
}

TEST_F(SendTest, RefusedFileIsGivenUpAndTheNextOneGoes)
{
    auto b = RandomBytes(100, 15), c = RandomBytes(200, 16);
    WriteFileBytes(dir / "a", RandomBytes(50, 17));
    WriteFileBytes(dir / "b", b);
    WriteFileBytes(dir / "c", c);
    server.SetRefuse(1);
    int id = Start({"a", "b", "c"});
    int done = 0;
    EXPECT_EQ(WaitEnded(true, id, nullptr, nullptr, &done), 2);
    Ftp_StopSend(id);
    auto reqs = server.Requests(0x1301);
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].fileNo, 1);
    EXPECT_EQ(reqs[1].fileNo, 2);
    EXPECT_EQ(reqs[2].fileNo, 3);
    EXPECT_TRUE(Stored(1).empty());
    EXPECT_EQ(Stored(2), b);
    EXPECT_EQ(Stored(3), c);
}

TEST_F(SendTest, EmptyOrMissingFileIsGivenUpWithoutARequest)
{
    auto b = RandomBytes(100, 18);
    WriteFileBytes(dir / "empty", {});
    WriteFileBytes(dir / "b", b);
    int id = Start({"empty", "missing", "b"});
    int done = 0;
    EXPECT_EQ(WaitEnded(true, id, nullptr, nullptr, &done), 1);
    Ftp_StopSend(id);
    auto reqs = server.Requests(0x1301);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].fileNo, 3);
    EXPECT_EQ(Stored(3), b);
}

TEST_F(SendTest, FifthRequestIsTheLast)
{
    WriteFileBytes(dir / "a", RandomBytes(100, 19));
    server.SetWrongFileNumber(1);  // every answer names another file: ask again
    int id = Start({"a"});
    int done = -1;
    EXPECT_EQ(WaitEnded(true, id, nullptr, nullptr, &done), 0);
    EXPECT_EQ(done, 0);
    Ftp_StopSend(id);
    EXPECT_EQ(server.Requests(0x1301).size(), 5u);
}

TEST_F(SendTest, BrokenUploadContinuesFromTheServerPosition)
{
    auto a = RandomBytes(40000, 20);
    WriteFileBytes(dir / "a.bin", a);
    server.SetDropAfter(10000, 1);
    int id = Start({"a.bin"});
    EXPECT_EQ(WaitEnded(true, id), 1);
    Ftp_StopSend(id);
    EXPECT_EQ(Stored(1), a);
    auto reqs = server.Requests(0x1301);
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_NE(reqs[0].connection, reqs[1].connection);
}

TEST_F(SendTest, PicturesAreSentAsJpegAndTheJpegIsDeletedAfterwards)
{
    WriteFileBytes(dir / "x.bmp", SmallBmp());
    int id = Start({"x.bmp"}, 1);
    EXPECT_EQ(WaitEnded(true, id), 1);
    Ftp_StopSend(id);
    auto reqs = server.Requests(0x1301);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].convert, 1);
    const std::string& name = reqs[0].name;
    ASSERT_GT(name.size(), 10u);
    EXPECT_EQ(name.rfind("x.bmp", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 5), ".jpeg");
    for (size_t i = 5; i < name.size() - 5; i++)
        EXPECT_TRUE(isdigit((unsigned char)name[i])) << name;
    auto jpeg = Stored(1);
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"x.bmp"});
}

TEST_F(SendTest, RawTaskSendsThePictureItselfWithConvertByteZero)
{
    auto bmp = SmallBmp();
    WriteFileBytes(dir / "x.bmp", bmp);
    int id = Ftp_SendFileRaw(kConf, Id(), kPwd, Paths({"x.bmp"}), "127.0.0.1", port, 1, 1, 0);
    EXPECT_EQ(WaitEnded(true, id), 1);
    Ftp_StopSend(id);
    auto reqs = server.Requests(0x1301);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].convert, 0);
    EXPECT_EQ(reqs[0].name, "x.bmp");
    EXPECT_EQ(Stored(1), bmp);
}

TEST_F(SendTest, FileThatIsNoPictureIsGivenUpWhenConverting)
{
    WriteFileBytes(dir / "notes.txt", {'h', 'i'});
    int id = Start({"notes.txt"}, 1);
    int done = -1;
    EXPECT_EQ(WaitEnded(true, id, nullptr, nullptr, &done), 0);
    Ftp_StopSend(id);
    EXPECT_TRUE(server.Requests(0x1301).empty());
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"notes.txt"});
}

TEST_F(SendTest, NameOf127CharactersTravelsWholeAndALongerOneIsNotCut)
{
    std::string name127(123, 'n');
    name127 += ".bin";
    std::string name128 = "m" + name127;
    auto a = RandomBytes(10, 25), b = RandomBytes(20, 26);
    WriteFileBytes(dir / name128, a);
    WriteFileBytes(dir / name127, b);
    int id = Start({name128, name127});
    int done = 0;
    EXPECT_EQ(WaitEnded(true, id, nullptr, nullptr, &done), 1);
    Ftp_StopSend(id);
    auto reqs = server.Requests(0x1301);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].fileNo, 2);
    EXPECT_EQ(reqs[0].name, name127);
    EXPECT_EQ(Stored(2), b);
}

}  // namespace
