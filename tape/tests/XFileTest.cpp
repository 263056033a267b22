// The file wrapper: failures are results with an error code, and a second
// open leaves the open file alone.
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "XFile.h"

using namespace tapetest;

namespace {

class XFileTest : public TapeTest {};

TEST_F(XFileTest, SecondOpenFailsWithMinusOneAndKeepsTheFile) {
  XFile f;
  int err = 0;
  ASSERT_TRUE(f.Open(Path("a.bin").c_str(), TRUE, &err));
  DWORD n = 0;
  ASSERT_TRUE(f.Write("hello", 5, &n));
  EXPECT_FALSE(f.Open(Path("b.bin").c_str(), TRUE, &err));
  EXPECT_EQ(err, -1);
  ASSERT_TRUE(f.Write(" world", 6, &n));
  f.Close();
  std::vector<uint8_t> b = ReadBytes(Path("a.bin"));
  EXPECT_EQ(std::string(b.begin(), b.end()), "hello world");
  EXPECT_TRUE(ReadBytes(Path("b.bin")).empty());
}

TEST_F(XFileTest, FailuresReportTheirCode) {
  XFile f;
  int err = 0;
  DWORD n = 0;
  char buf[4];
  EXPECT_FALSE(f.Read(buf, 4, &n, &err));
  EXPECT_EQ(err, -1);
  EXPECT_FALSE(f.SeekFile(0, &err));
  EXPECT_EQ(err, -1);
  EXPECT_FALSE(f.Open(Path("missing.bin").c_str(), FALSE, &err));
  EXPECT_GT(err, 0);
  std::string log = PlatformTest_TakeDebugOutput();
  EXPECT_NE(log.find("XFile::Open OpenFile failed ErrCode:"), std::string::npos);
  EXPECT_NE(log.find("XFile::Read failed m_hFile is null,ErrCode:-1"), std::string::npos);

  WriteBytes(Path("r.bin"), {1, 2, 3, 4, 5});
  ASSERT_TRUE(f.Open(Path("r.bin").c_str(), FALSE, &err));
  DWORD size = 0;
  ASSERT_TRUE(f.GetFileSize(&size));
  EXPECT_EQ(size, 5u);
  EXPECT_FALSE(f.SeekFile(0x80000000u, &err)) << "positions are signed 32-bit";
  ASSERT_TRUE(f.SeekFile(3));
  ASSERT_TRUE(f.Read(buf, 4, &n));
  EXPECT_EQ(n, 2u);
}

}  // namespace
