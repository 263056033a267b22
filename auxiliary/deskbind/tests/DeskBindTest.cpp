// The stub library loads, is called as the main program calls it, and
// unloads, leaving the process as it was.
#include "windows.h"
#include "velprocaddress.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Maps() {
  std::ifstream f("/proc/self/maps");
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(DeskBindTest, LoadsCallsAndUnloadsWithoutEffect) {
  const std::string path = std::string(VELMORA_BIN_DIR) + "/libdeskbind.so";
  char cwd[1024] = {};
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  HMODULE lib = ::LoadLibrary(path.c_str());
  ASSERT_TRUE(lib);
  EXPECT_NE(std::string::npos, Maps().find("libdeskbind.so"));
  auto open = ProcAs<void(WINAPI*)(DWORD, DWORD, float)>(::GetProcAddress(lib, "DeskBindOpen"));
  auto close = ProcAs<void(WINAPI*)(DWORD)>(::GetProcAddress(lib, "DeskBindClose"));
  ASSERT_TRUE(open && close);
  ::SetLastError(1234);
  errno = 0;
  open(0, 0, 0.5f);
  close(0);
  EXPECT_EQ(1234u, ::GetLastError());
  EXPECT_EQ(0, errno);
  char after[1024] = {};
  ASSERT_TRUE(getcwd(after, sizeof after));
  EXPECT_STREQ(cwd, after);
  EXPECT_TRUE(::FreeLibrary(lib));
}

}  // namespace
