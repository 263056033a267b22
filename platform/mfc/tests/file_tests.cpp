// CFile, CStdioFile text lines, CMemFile growth and CFileFind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>

#include "afx.h"

namespace {
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "mfcfileXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl.c_str();
    dir += "/";
  }
  void TearDown() override {
    CFileFind ff;
    BOOL more = ff.FindFile(dir + "*");
    while (more) {
      more = ff.FindNextFile();
      if (!ff.IsDots()) DeleteFileA(ff.GetFilePath());
    }
    ff.Close();
    RemoveDirectoryA(dir);
  }
  CString dir;
};

TEST_F(FileTest, OpenReadWriteSeekAndErrors) {
  CFile f;
  CFileException e;
  EXPECT_FALSE(f.Open(dir + "missing.bin", CFile::modeRead, &e));
  EXPECT_EQ(e.m_cause, CFileException::fileNotFound);

  ASSERT_TRUE(f.Open(dir + "a.bin", CFile::modeCreate | CFile::modeReadWrite));
  f.Write("0123456789", 10);
  EXPECT_EQ(f.GetLength(), 10u);
  EXPECT_EQ(f.Seek(-3, CFile::end), 7u);
  char buf[8] = {};
  EXPECT_EQ(f.Read(buf, 8), 3u);
  EXPECT_STREQ(buf, "789");
  f.SetLength(4);
  EXPECT_EQ(f.GetLength(), 4u);
  EXPECT_EQ(f.GetPosition(), 4u);
  EXPECT_STREQ(f.GetFileName(), "a.bin");
  EXPECT_STREQ(f.GetFileTitle(), "a");
  f.Close();

  CFileStatus st;
  ASSERT_TRUE(CFile::GetStatus(dir + "a.bin", st));
  EXPECT_EQ(st.m_size, 4);
  EXPECT_FALSE(CFile::GetStatus(dir + "none", st));

  CFile::Rename(dir + "a.bin", dir + "b.bin");
  int cause = -1;
  TRY { CFile g(dir + "a.bin", CFile::modeRead); }
  CATCH(CFileException, ex) { cause = ex->m_cause; }
  END_CATCH
  EXPECT_EQ(cause, CFileException::fileNotFound);
  CFile::Remove(dir + "b.bin");
  EXPECT_FALSE(CFile::GetStatus(dir + "b.bin", st));
}

TEST_F(FileTest, StdioTextLines) {
  {
    CStdioFile f(dir + "t.txt", CFile::modeCreate | CFile::modeWrite | CFile::typeText);
    f.WriteString("one\ntwo\n\nlast");
  }
  {
    CFile raw(dir + "t.txt", CFile::modeRead);
    char buf[32] = {};
    raw.Read(buf, sizeof buf - 1);
    EXPECT_STREQ(buf, "one\r\ntwo\r\n\r\nlast");  // Windows line ends on disk
  }
  CStdioFile f(dir + "t.txt", CFile::modeRead);
  CString line;
  std::string got;
  while (f.ReadString(line)) got += std::string("[") + (LPCTSTR)line + "]";
  EXPECT_EQ(got, "[one][two][][last]");
  f.SeekToBegin();
  char buf[8];
  EXPECT_STREQ(f.ReadString(buf, sizeof buf), "one\n");
  EXPECT_EQ(f.GetPosition(), 5u);
  EXPECT_STREQ(f.ReadString(buf, 3), "tw");
}

TEST(MemFile, GrowsAttachesAndDetaches) {
  CMemFile m(4);
  m.Write("abcdefghij", 10);
  EXPECT_EQ(m.GetLength(), 10u);
  m.Seek(12, CFile::begin);
  m.Write("z", 1);  // the gap reads as zeros
  char buf[16] = {};
  m.SeekToBegin();
  EXPECT_EQ(m.Read(buf, 16), 13u);
  EXPECT_EQ(buf[10], 0);
  EXPECT_EQ(buf[12], 'z');
  BYTE* p = m.Detach();
  EXPECT_EQ(p[0], 'a');
  free(p);
  EXPECT_EQ(m.GetLength(), 0u);

  BYTE fixed[4] = {1, 2, 3, 4};
  CMemFile f(fixed, 4);
  EXPECT_EQ(f.GetLength(), 4u);
  f.Seek(0, CFile::end);
  int cause = -1;
  TRY { f.Write("x", 1); }
  CATCH(CFileException, e) { cause = e->m_cause; }
  END_CATCH
  EXPECT_EQ(cause, CFileException::diskFull);
}

TEST_F(FileTest, FindFileListsEveryMatch) {
  for (const char* n : {"x1.dat", "x2.dat", "y.txt"}) {
    CFile f(dir + n, CFile::modeCreate | CFile::modeWrite);
  }
  CreateDirectoryA(dir + "sub", nullptr);
  CFileFind ff;
  std::set<std::string> names;
  BOOL more = ff.FindFile(dir + "x*.dat");
  while (more) {
    more = ff.FindNextFile();
    names.insert((LPCTSTR)ff.GetFileName());
    EXPECT_STREQ(ff.GetFilePath(), dir + ff.GetFileName());
    EXPECT_FALSE(ff.IsDirectory());
  }
  EXPECT_EQ(names, (std::set<std::string>{"x1.dat", "x2.dat"}));
  int dirs = 0;
  more = ff.FindFile(dir + "*");
  while (more) {
    more = ff.FindNextFile();
    if (ff.IsDirectory() && !ff.IsDots()) ++dirs;
  }
  EXPECT_EQ(dirs, 1);
  EXPECT_FALSE(ff.FindFile(dir + "none*"));
  RemoveDirectoryA(dir + "sub");
}
}  // namespace
