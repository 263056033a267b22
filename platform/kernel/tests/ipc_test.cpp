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
#include <thread>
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
  // Starts the helper with tail, waits for its end; its exit code, or -1
  // when it did not start (the last error kept).
  long Run(const std::string& tail, DWORD flags = 0, const char* env = nullptr, STARTUPINFOA* si = nullptr) {
    std::string line = "\"" + Helper() + "\" " + tail;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, flags, const_cast<char*>(env), nullptr, si,
                        &pi))
      return -1;
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0) << tail;
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(GetProcessId(pi.hProcess), pi.dwProcessId);
    CloseHandle(pi.hProcess);
    return long(code);
  }
  // An environment block: the strings, each ended by a zero, then a zero.
  static std::string Block(std::initializer_list<const char*> vars) {
    std::string b;
    for (const char* v : vars) b.append(v).push_back('\0');
    b.push_back('\0');
    return b;
  }
  std::string Quoted(const fs::path& p) const { return "\"" + p.string() + "\""; }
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
  // A program that is not there, or not to be run, starts nothing.
  const fs::path plain = m_home / "plain.txt";
  { std::ofstream(plain) << "text"; }
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  const struct {
    std::string line;
    DWORD error;
  } refused[] = {{"\"/nonexistent/program\" a", ERROR_FILE_NOT_FOUND},
                 {"\"" + plain.string() + "\" a", ERROR_ACCESS_DENIED}};
  for (const auto& r : refused) {
    std::string line = r.line;
    SetLastError(0);
    EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
        << r.line;
    EXPECT_EQ(GetLastError(), r.error) << r.line;
  }
}

TEST_F(IpcTest, ExitCodesAndCreationFlags) {
  struct Case {
    const char* tail;
    DWORD flags;
    long code;      // -1: not started
    DWORD error;    // when not started
  } cases[] = {
      {"exit 0", 0, 0, 0},
      {"exit 3", 0, 3, 0},
      {"exit 255", 0, 255, 0},
      {"exit kill", 0, 128 + SIGKILL, 0},
      {"exit 4", CREATE_NO_WINDOW, 4, 0},
      {"exit 5", DETACHED_PROCESS, 5, 0},
      {"exit 6", CREATE_NEW_CONSOLE | CREATE_NEW_PROCESS_GROUP, 6, 0},
      {"exit 7", NORMAL_PRIORITY_CLASS, 7, 0},
      {"exit 8", IDLE_PRIORITY_CLASS | BELOW_NORMAL_PRIORITY_CLASS, 8, 0},
      {"exit 9", CREATE_SUSPENDED, -1, ERROR_NOT_SUPPORTED},
      {"exit 9", DEBUG_PROCESS, -1, ERROR_NOT_SUPPORTED},
      {"exit 9", DEBUG_ONLY_THIS_PROCESS, -1, ERROR_NOT_SUPPORTED},
      {"exit 9", CREATE_UNICODE_ENVIRONMENT, -1, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(Run(c.tail, c.flags), c.code) << c.tail << " flags " << std::hex << c.flags;
    if (c.code < 0) {
      EXPECT_EQ(GetLastError(), c.error) << std::hex << c.flags;
    }
  }
  DWORD code = 0;
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_FALSE(GetExitCodeProcess(event, &code));
  EXPECT_FALSE(TerminateProcess(event, 1));
  CloseHandle(event);
}

TEST_F(IpcTest, StartUpInformationAndEnvironmentReachTheChild) {
  const fs::path out = m_home / "out.txt";
  setenv("VELMORA_IPC_MARK", "ours", 1);
  // Environment blocks (ANSI, each string ended by a zero, the block by another).
  const std::string names = " VELMORA_IPC_MARK ALPHA BETA PATH";
  struct EnvCase {
    const char* name;
    std::string block;  // "" = none: ours
    std::vector<std::string> seen;
  } envCases[] = {
      {"ours", "", {"VELMORA_IPC_MARK=ours", "ALPHA-", "BETA-", "PATH=" + std::string(getenv("PATH"))}},
      {"given", Block({"ALPHA=1", "BETA=two words"}), {"VELMORA_IPC_MARK-", "ALPHA=1", "BETA=two words", "PATH-"}},
      {"empty", Block({}), {"VELMORA_IPC_MARK-", "ALPHA-", "BETA-", "PATH-"}},
      {"equals in value", Block({"ALPHA=a=b"}), {"VELMORA_IPC_MARK-", "ALPHA=a=b", "BETA-", "PATH-"}},
  };
  for (const EnvCase& c : envCases) {
    fs::remove(out);
    EXPECT_EQ(Run("env " + Quoted(out) + names, 0, c.block.empty() ? nullptr : c.block.data()), 0) << c.name;
    EXPECT_EQ(Lines(out), c.seen) << c.name;
  }
  unsetenv("VELMORA_IPC_MARK");

  // The show command; the variable carrying it is gone from the child's
  // environment, also when the block given held one of its own.
  struct ShowCase {
    const char* name;
    DWORD flags;
    WORD show;
    std::string block;
    const char* seen;
  } showCases[] = {
      {"none", 0, 0, "", "0 0 gone"},
      {"hidden", STARTF_USESHOWWINDOW, SW_HIDE, "", "1 0 gone"},
      {"minimised", STARTF_USESHOWWINDOW, SW_SHOWMINNOACTIVE, "", "1 7 gone"},
      {"show flag off", 0, SW_SHOWMAXIMIZED, "", "0 0 gone"},
      {"block's own", STARTF_USESHOWWINDOW, SW_SHOWMAXIMIZED, Block({"VELMORA_STARTUP_SHOW=6"}), "1 3 gone"},
      {"block's own only", 0, 0, Block({"VELMORA_STARTUP_SHOW=6"}), "0 0 gone"},
  };
  for (const ShowCase& c : showCases) {
    fs::remove(out);
    STARTUPINFOA si = {sizeof si};
    si.dwFlags = c.flags;
    si.wShowWindow = c.show;
    EXPECT_EQ(Run("show " + Quoted(out), 0, c.block.empty() ? nullptr : c.block.data(), &si), 0) << c.name;
    EXPECT_EQ(Lines(out), std::vector<std::string>{c.seen}) << c.name;
  }
  STARTUPINFOA own;
  GetStartupInfoA(&own);
  EXPECT_EQ(own.cb, sizeof own);
  EXPECT_EQ(own.dwFlags, 0u);
}

TEST_F(IpcTest, StandardHandlesOfTheChild) {
  const fs::path out = m_home / "fds.txt";
  auto open = [&](const char* name, DWORD access, DWORD disposition) {
    std::string path = (m_home / name).string();
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  std::ofstream(m_home / "in.txt") << "input\n";
  HANDLE in = open("in.txt", GENERIC_READ, OPEN_EXISTING);
  HANDLE o = open("o.txt", GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE e = open("e.txt", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  ASSERT_NE(o, INVALID_HANDLE_VALUE);
  ASSERT_NE(e, INVALID_HANDLE_VALUE);
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  auto ours = [](int fd) {
    char target[4096];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string("(closed)");
  };
  const std::string null = "/dev/null", fin = (m_home / "in.txt").string(), fo = (m_home / "o.txt").string(),
                    fe = (m_home / "e.txt").string();
  struct Case {
    const char* name;
    DWORD flags;
    bool useStd;
    HANDLE std[3];
    std::vector<std::string> seen;  // empty: not started
  } cases[] = {
      {"inherited", 0, false, {}, {ours(0), ours(1), ours(2)}},
      {"files", 0, true, {in, o, e}, {fin, fo, fe}},
      {"output only", 0, true, {nullptr, o, nullptr}, {null, fo, null}},
      {"invalid value is none", 0, true, {INVALID_HANDLE_VALUE, o, INVALID_HANDLE_VALUE}, {null, fo, null}},
      {"no window", CREATE_NO_WINDOW, false, {}, {null, null, null}},
      {"detached with output", DETACHED_PROCESS, true, {nullptr, o, e}, {null, fo, fe}},
      {"console handles", 0, true, {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                                    GetStdHandle(STD_ERROR_HANDLE)}, {ours(0), ours(1), ours(2)}},
      {"not a file", 0, true, {nullptr, event, nullptr}, {}},
  };
  for (const Case& c : cases) {
    fs::remove(out);
    STARTUPINFOA si = {sizeof si};
    if (c.useStd) {
      si.dwFlags = STARTF_USESTDHANDLES;
      si.hStdInput = c.std[0], si.hStdOutput = c.std[1], si.hStdError = c.std[2];
    }
    long code = Run("fds " + Quoted(out), c.flags, nullptr, &si);
    if (c.seen.empty()) {
      EXPECT_EQ(code, -1) << c.name;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << c.name;
      continue;
    }
    EXPECT_EQ(code, 0) << c.name;
    EXPECT_EQ(Lines(out), c.seen) << c.name;
  }
  for (HANDLE h : {in, o, e, event}) CloseHandle(h);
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

TEST_F(IpcTest, ViewsAtAnOffsetStartAtTheAllocationGranularity) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  ASSERT_EQ(info.dwAllocationGranularity, 65536u);
  EXPECT_GT(info.dwNumberOfProcessors, 0u);
  const DWORD g = info.dwAllocationGranularity, size = 3 * g + 100;
  const char* name = "VelTestOffsetMapping";
  HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
  ASSERT_NE(h, nullptr);
  auto* whole = static_cast<unsigned char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(whole, nullptr);
  for (DWORD i = 0; i < size; ++i) whole[i] = static_cast<unsigned char>(i % 251);
  struct Case {
    DWORD high, low;
    SIZE_T bytes;
    SIZE_T seen;   // bytes in the view; 0: refused
    DWORD error;
  } cases[] = {
      {0, 0, 0, size, 0},
      {0, g, 0, 2 * g + 100, 0},
      {0, 2 * g, 10, 10, 0},
      {0, 3 * g, 100, 100, 0},
      {0, 3 * g, 0, 100, 0},
      {0, 3 * g, 101, 0, ERROR_ACCESS_DENIED},
      {0, 4 * g, 0, 0, ERROR_ACCESS_DENIED},
      {1, 0, 0, 0, ERROR_ACCESS_DENIED},
      {0, 4096, 10, 0, ERROR_MAPPED_ALIGNMENT},
      {0, g + 1, 0, 0, ERROR_MAPPED_ALIGNMENT},
      {0, 0, size + 1, 0, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    auto* v = static_cast<unsigned char*>(MapViewOfFile(h, FILE_MAP_READ, c.high, c.low, c.bytes));
    const std::string at = std::to_string(c.high) + ":" + std::to_string(c.low) + " " + std::to_string(c.bytes);
    if (!c.seen) {
      EXPECT_EQ(v, nullptr) << at;
      EXPECT_EQ(GetLastError(), c.error) << at;
      continue;
    }
    ASSERT_NE(v, nullptr) << at;
    EXPECT_EQ(v[0], c.low % 251) << at;
    EXPECT_EQ(v[c.seen - 1], (c.low + c.seen - 1) % 251) << at;
    EXPECT_TRUE(UnmapViewOfFile(v));
  }
  // Another process writes through a view at an offset.
  ChildProcess poke;
  ASSERT_TRUE(poke.Start(Helper(), {"poke", name, "at two", std::to_string(2 * g)}));
  EXPECT_EQ(poke.Finish(), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(whole + 2 * g), "at two");
  // A copy-on-write view: its writes stay its own.
  auto* copy = static_cast<char*>(MapViewOfFile(h, FILE_MAP_COPY, 0, g, 16));
  ASSERT_NE(copy, nullptr);
  strcpy(copy, "private");
  EXPECT_NE(memcmp(whole + g, "private", 8), 0);
  whole[g + 10] = 'x';  // and it sees the shared pages it has not written
  EXPECT_TRUE(UnmapViewOfFile(copy));
  EXPECT_TRUE(UnmapViewOfFile(whole));
  CloseHandle(h);
}

TEST_F(IpcTest, NamedMutexesWaitBesideOtherHandles) {
  const char* name = "VelTestMixedMutex";
  HANDLE m = CreateMutexA(nullptr, FALSE, name);
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE sem = CreateSemaphoreA(nullptr, 0, 1, nullptr);
  ASSERT_NE(m, nullptr);
  enum Holder { kFree, kHeld, kDies, kGivesBack };
  struct Case {
    const char* name;
    Holder holder;
    bool eventSet;
    BOOL all;
    DWORD ms;
    DWORD result;
    bool ours;  // the mutex is ours afterwards
  } cases[] = {
      {"any: free mutex first", kFree, true, FALSE, 0, WAIT_OBJECT_0, true},
      {"any: held, event next", kHeld, true, FALSE, 0, WAIT_OBJECT_0 + 1, false},
      {"any: held, nothing", kHeld, false, FALSE, 50, WAIT_TIMEOUT, false},
      {"any: holder dies", kDies, false, FALSE, 30000, WAIT_ABANDONED_0, true},
      {"any: given back", kGivesBack, false, FALSE, 30000, WAIT_OBJECT_0, true},
      {"all: free and set", kFree, true, TRUE, 0, WAIT_OBJECT_0, true},
      {"all: free, event unset", kFree, false, TRUE, 50, WAIT_TIMEOUT, false},
      {"all: held and set", kHeld, true, TRUE, 50, WAIT_TIMEOUT, false},
      {"all: holder dies, set", kDies, true, TRUE, 30000, WAIT_ABANDONED_0, true},
      {"all: given back, set", kGivesBack, true, TRUE, 30000, WAIT_OBJECT_0, true},
  };
  for (const Case& c : cases) {
    ChildProcess holder;
    if (c.holder != kFree) {
      ASSERT_TRUE(holder.Start(Helper(), {"hold", name})) << c.name;
      ASSERT_EQ(holder.WaitLine("locked"), "locked") << c.name;
    }
    c.eventSet ? SetEvent(ev) : ResetEvent(ev);
    // The holder lets go once the wait has begun; a wait that began late
    // finds it free at once, which gives the same result.
    std::thread letGo;
    if (c.holder == kDies) letGo = std::thread([&] { holder.Kill(); });
    if (c.holder == kGivesBack) letGo = std::thread([&] { holder.Send("go"); });
    HANDLE three[3] = {m, ev, sem};
    EXPECT_EQ(WaitForMultipleObjects(c.all ? 2 : 3, three, c.all, c.ms), c.result) << c.name;
    if (letGo.joinable()) letGo.join();
    if (c.holder == kGivesBack) {
      EXPECT_EQ(holder.WaitLine("released"), "released") << c.name;
    }
    if (c.ours) {
      // Ours: once given back another process takes it.
      ChildProcess other;
      ASSERT_TRUE(other.Start(Helper(), {"hold", name}));
      EXPECT_TRUE(ReleaseMutex(m)) << c.name;
      EXPECT_EQ(other.WaitLine("locked"), "locked") << c.name;
      other.Kill();
      other.Finish();
      // Its death left the mutex abandoned: clear that before the next case.
      EXPECT_EQ(WaitForSingleObject(m, 30000), static_cast<DWORD>(WAIT_ABANDONED_0));
      EXPECT_TRUE(ReleaseMutex(m));
    } else {
      EXPECT_FALSE(ReleaseMutex(m)) << c.name;
    }
    if (c.holder == kFree) continue;
    holder.Kill();
    holder.Finish();
    if (!c.ours) {
      EXPECT_EQ(WaitForSingleObject(m, 30000), static_cast<DWORD>(WAIT_ABANDONED_0)) << c.name;
      EXPECT_TRUE(ReleaseMutex(m));
    }
  }
  CloseHandle(sem);
  CloseHandle(ev);
  CloseHandle(m);
}

// A thread's waits and releases on the named mutex it used last skip the
// handle lookup: taking two in turn keeps each one's own count and holder,
// and a handle closed after use (here, or by another thread) fails.
TEST_F(IpcTest, NamedMutexesUsedInTurnAndClosedAfterUse) {
  HANDLE a = CreateMutexA(nullptr, FALSE, "VelTestTurnA"), b = CreateMutexA(nullptr, FALSE, "VelTestTurnB");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  auto releaseElsewhere = [](HANDLE h) {
    BOOL ok = TRUE;
    std::thread([&] { ok = ReleaseMutex(h); }).join();
    return ok;
  };
  struct Step {
    const char* what;
    HANDLE h;
    bool wait;   // else a release
    DWORD want;  // the wait's result, or the release's
  } steps[] = {
      {"take a", a, true, WAIT_OBJECT_0},   {"take b", b, true, WAIT_OBJECT_0},
      {"a again", a, true, WAIT_OBJECT_0},  {"give a", a, false, TRUE},
      {"b once", b, false, TRUE},           {"b no more", b, false, FALSE},
      {"give a", a, false, TRUE},           {"a no more", a, false, FALSE},
      {"take b again", b, true, WAIT_OBJECT_0},
  };
  for (const Step& st : steps) {
    DWORD got = st.wait ? WaitForSingleObject(st.h, 0) : DWORD(ReleaseMutex(st.h));
    EXPECT_EQ(got, st.want) << st.what;
  }
  EXPECT_FALSE(releaseElsewhere(b));  // another thread of this process does not hold it
  EXPECT_TRUE(ReleaseMutex(b));
  // Closed right after use, by this thread and by another one.
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(a));
  EXPECT_TRUE(CloseHandle(a));
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_FAILED);
  EXPECT_FALSE(ReleaseMutex(a));
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(b));
  std::thread([b] { CloseHandle(b); }).join();
  EXPECT_FALSE(ReleaseMutex(b));
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_FAILED);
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
  BOOL byOther = TRUE;  // another thread of this process does not hold it
  DWORD otherError = 0;
  std::thread([&] {
    byOther = ReleaseMutex(m);
    otherError = GetLastError();
  }).join();
  EXPECT_FALSE(byOther);
  EXPECT_EQ(otherError, static_cast<DWORD>(ERROR_NOT_OWNER));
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
