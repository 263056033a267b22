// Processes started from a Windows command line, page-file mappings and
// named mutexes shared with the user's other processes.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "windows.h"
#include "processthreadsapi.h"

namespace fs = std::filesystem;

namespace {

class IpcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_home = fs::path(::testing::TempDir()) / ("velkernel_ipc_" + std::to_string(getpid()));
    fs::remove_all(m_home);
    fs::create_directories(m_home);
    setenv("VELMORA_HOME", m_home.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VELMORA_HOME");
    fs::remove_all(m_home);
  }
  std::string Helper() const { return (fs::path(VELMORA_TEST_BIN_DIR) / "kernel_ipc_helper").string(); }
  static std::vector<std::string> Lines(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream f(p);
    for (std::string l; std::getline(f, l);) out.push_back(l);
    return out;
  }
  fs::path m_home;
};

TEST_F(IpcTest, CommandLinesSplitByTheWindowsRules) {
  struct Case {
    const char* tail;
    std::vector<std::string> args;
  } cases[] = {
      {"a b", {"a", "b"}},
      {"\"two words\" x", {"two words", "x"}},
      {"\"C:\\dir\\\" next", {"C:\\dir\" next"}},
      {"\"C:\\dir\\\\\" next", {"C:\\dir\\", "next"}},
      {"a\\\\b c\\d", {"a\\\\b", "c\\d"}},
      {"\\\"quoted\\\"", {"\"quoted\""}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"  spaced\t\ttabs  ", {"spaced", "tabs"}},
      {"\"\"", {""}},
      {"$(touch x) ; echo `id`", {"$(touch", "x)", ";", "echo", "`id`"}},
  };
  for (const Case& c : cases) {
    const fs::path out = m_home / "args.txt";
    fs::remove(out);
    std::string line = "\"" + Helper() + "\" args \"" + out.string() + "\" " + c.tail;
    PROCESS_INFORMATION pi = {};
    STARTUPINFOA si = {sizeof si};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) << c.tail;
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(Lines(out), c.args) << c.tail;
    CloseHandle(pi.hProcess);
  }
  EXPECT_FALSE(fs::exists(m_home / "x"));
  PROCESS_INFORMATION pi = {};
  char missing[] = "\"/nonexistent/program\" a";
  EXPECT_FALSE(CreateProcessA(nullptr, missing, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
}

TEST_F(IpcTest, TerminateEndsTheProcessAndItsChildren) {
  const fs::path pidFile = m_home / "child.pid";
  std::string line = "\"" + Helper() + "\" child \"" + pidFile.string() + "\"";
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  // The waitable handle stays unsignalled while it runs, beside an event.
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE both[2] = {stop, pi.hProcess};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  pid_t child = 0;
  for (int i = 0; i < 3000 && !child; ++i) {
    std::ifstream f(pidFile);
    int v = 0;
    if (f >> v) child = v;
    else WaitForSingleObject(pi.hProcess, 10);
  }
  ASSERT_GT(child, 0);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_TRUE(TerminateProcess(pi.hProcess, 42));
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 30000), WAIT_OBJECT_0 + 1);
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 42u);
  // The grandchild went with the group (it is reaped by init, so it may
  // linger as a zombie for a moment: wait for it to be gone or dead).
  bool gone = false;
  for (int i = 0; i < 3000 && !gone; ++i) {
    std::ifstream st("/proc/" + std::to_string(child) + "/stat");
    std::string s;
    std::getline(st, s);
    gone = s.empty() || s.find(") Z") != std::string::npos;
    if (!gone) WaitForSingleObject(stop, 10);
  }
  EXPECT_TRUE(gone);
  // A second terminate of an ended process has no effect.
  EXPECT_FALSE(TerminateProcess(pi.hProcess, 5));
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 42u);
  CloseHandle(pi.hProcess);
  CloseHandle(stop);
}

TEST_F(IpcTest, NamedMappingsAreSharedOwnerOnlyAndGoWithTheLastHandle) {
  const char* name = "VelTestMapping";
  HANDLE a = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 2196, name);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  char* view = static_cast<char*>(MapViewOfFile(a, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view[2195], 0);
  HANDLE b = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, name);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(MapViewOfFile(b, FILE_MAP_ALL_ACCESS, 0, 0, 4096), nullptr);  // larger than the mapping
  // Another process writes through its own view.
  ChildProcess poke;
  ASSERT_TRUE(poke.Start(Helper(), {"poke", name, "from the other side"}));
  EXPECT_EQ(poke.Finish(), 0);
  EXPECT_STREQ(view, "from the other side");
  // The backing file is the user's only.
  bool found = false;
  for (auto& e : fs::directory_iterator(m_home / ".objects"))
    if (e.path().filename().string().find("mapping.") == 0) {
      found = true;
      struct stat st {};
      ASSERT_EQ(stat(e.path().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
  EXPECT_TRUE(found);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(UnmapViewOfFile(view));
  CloseHandle(a);
  CloseHandle(b);
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name), nullptr);
  ChildProcess late;
  ASSERT_TRUE(late.Start(Helper(), {"poke", name, "x"}));
  EXPECT_EQ(WEXITSTATUS(late.Finish()), 5);
  // Unnamed: private to the handle.
  HANDLE u = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, nullptr);
  ASSERT_NE(u, nullptr);
  void* uv = MapViewOfFile(u, FILE_MAP_ALL_ACCESS, 0, 0, 4);
  ASSERT_NE(uv, nullptr);
  UnmapViewOfFile(uv);
  CloseHandle(u);
}

TEST_F(IpcTest, ANamedMutexIsSharedAndAbandonedWhenItsHolderDies) {
  const char* name = "VelTestSharedMutex";
  HANDLE m = CreateMutexA(nullptr, FALSE, name);
  ASSERT_NE(m, nullptr);
  ChildProcess holder;
  ASSERT_TRUE(holder.Start(Helper(), {"lock", name}));
  ASSERT_EQ(holder.WaitLine("locked"), "locked");
  EXPECT_EQ(WaitForSingleObject(m, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(ReleaseMutex(m));  // not ours
  holder.Kill();
  holder.Finish();
  EXPECT_EQ(WaitForSingleObject(m, 30000), static_cast<DWORD>(WAIT_ABANDONED_0));
  // Ours now, recursively; a second handle of this process is the same mutex.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  HANDLE again = OpenMutexA(SYNCHRONIZE, FALSE, name);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(ReleaseMutex(again));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  // Free: another process takes it at once.
  ChildProcess next;
  ASSERT_TRUE(next.Start(Helper(), {"lock", name}));
  EXPECT_EQ(next.WaitLine("locked"), "locked");
  next.Kill();
  next.Finish();
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE two[2] = {m, ev};
  EXPECT_EQ(WaitForMultipleObjects(2, two, FALSE, 0), WAIT_FAILED);  // taken alone only
  CloseHandle(ev);
  CloseHandle(again);
  CloseHandle(m);
}

// A process not started here, by id: running while its id is known, ended
// once it is gone; never signalled through the handle. An id without a
// process gives no handle.
TEST(OpenProcessTest, RunningThenGoneAndNoHandleWithoutAProcess) {
  HANDLE self = OpenProcess(SYNCHRONIZE, FALSE, GetCurrentProcessId());
  ASSERT_NE(self, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(self, &code));
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(self, 0), DWORD(WAIT_TIMEOUT));
  EXPECT_FALSE(TerminateProcess(self, 1));
  CloseHandle(self);

  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(gate[1]);
    char c;
    (void)!read(gate[0], &c, 1);  // returns when the parent closes its end
    _exit(0);
  }
  close(gate[0]);
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, DWORD(child));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 0), DWORD(WAIT_TIMEOUT));
  close(gate[1]);  // the child ends
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WaitForSingleObject(h, 0), DWORD(WAIT_OBJECT_0));
  EXPECT_TRUE(GetExitCodeProcess(h, &code));
  EXPECT_NE(code, DWORD(STILL_ACTIVE));
  CloseHandle(h);
  SetLastError(0);
  EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, DWORD(child)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0), nullptr);
}

}  // namespace
