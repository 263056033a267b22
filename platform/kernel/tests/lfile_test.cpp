// The old 16-bit file calls: open, read, seek, close, and their errors.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "windows.h"

namespace {

TEST(LFile, OpenReadSeekClose) {
  char tmpl[] = "/tmp/vellfile-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string path = std::string(tmpl) + "/Data.bin";
  std::ofstream(path, std::ios::binary) << "0123456789";
  // Windows form, name in another case.
  std::string win = "C:" + std::string(tmpl) + "\\DATA.BIN";
  for (auto& c : win)
    if (c == '/') c = '\\';
  HFILE f = _lopen(win.c_str(), OF_READ);
  ASSERT_NE(f, HFILE_ERROR);
  char buf[16] = {};
  EXPECT_EQ(_lread(f, buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(_llseek(f, 0, FILE_END), 10);
  EXPECT_EQ(_llseek(f, 8, FILE_BEGIN), 8);
  EXPECT_EQ(_lread(f, buf, 16), 2u);  // short read at the end
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_EQ(_lread(f, buf, 16), 0u);
  EXPECT_EQ(_llseek(f, -3, FILE_CURRENT), 7);
  EXPECT_EQ(_lclose(f), 0);
  EXPECT_EQ(_lopen((std::string(tmpl) + "/missing").c_str(), OF_READ), HFILE_ERROR);
  EXPECT_EQ(_lread(HFILE_ERROR, buf, 1), (UINT)HFILE_ERROR);
  EXPECT_EQ(_llseek(HFILE_ERROR, 0, FILE_BEGIN), HFILE_ERROR);
  unlink(path.c_str());
  rmdir(tmpl);
}

}  // namespace
