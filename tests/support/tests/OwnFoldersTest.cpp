// A test program started by hand from a user's shell, with the user's home,
// runtime folder and session bus in its environment, takes folders of its
// own inside the build and reaches neither the user's folders nor his bus.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "ChildProcess.h"

namespace fs = std::filesystem;

namespace {

const char* const kFolders[] = {"HOME", "XDG_RUNTIME_DIR", "TMPDIR", "TEST_TMPDIR", "DBUS_SESSION_BUS_ADDRESS",
                                "VELMORA_HOME", "XDG_CONFIG_HOME"};

// Run by the test below in a child process: does what the program's code
// does with the folders and bus it is given (a note in the runtime folder, a
// connection to the session bus), then names them.
TEST(OwnFolders, DISABLED_UseWhatTheProgramWasGiven) {
  if (const char* run = getenv("XDG_RUNTIME_DIR")) std::ofstream(std::string(run) + "/note") << "x";
  const char* bus = getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string unixPath = "unix:path=";
  if (bus && std::string(bus).rfind(unixPath, 0) == 0) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", bus + unixPath.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) printf("connected\n");
    close(fd);
  }
  for (const char* v : kFolders) printf("%s=%s\n", v, getenv(v) ? getenv(v) : "(unset)");
}

TEST(OwnFolders, AProgramStartedFromTheUsersShellKeepsToItsOwn) {
  // The user's folders and bus, in this test's own folder.
  const char* tmp = getenv("TMPDIR");
  ASSERT_TRUE(tmp && *tmp);
  const fs::path user = fs::path(tmp) / "user";
  fs::remove_all(user);
  for (const char* d : {"home", "run", "tmp", "velmora"}) fs::create_directories(user / d);
  const fs::path busPath = user / "run" / "bus";
  int bus = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  ASSERT_LT(busPath.string().size(), sizeof a.sun_path) << busPath;
  snprintf(a.sun_path, sizeof a.sun_path, "%s", busPath.c_str());
  ASSERT_EQ(0, bind(bus, reinterpret_cast<sockaddr*>(&a), sizeof a)) << busPath;
  ASSERT_EQ(0, listen(bus, 8));

  // The environment of a shell in the user's session.
  std::map<std::string, std::string> saved;
  for (const char* v : {"HOME", "XDG_RUNTIME_DIR", "TMPDIR", "TEST_TMPDIR", "DBUS_SESSION_BUS_ADDRESS", "VELMORA_HOME",
                        "XDG_CONFIG_HOME", "VELMORA_TEST_OWN_FOLDERS"})
    if (const char* s = getenv(v)) saved[v] = s;
  setenv("HOME", (user / "home").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (user / "run").c_str(), 1);
  setenv("TMPDIR", (user / "tmp").c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + busPath.string()).c_str(), 1);
  setenv("VELMORA_HOME", (user / "velmora").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (user / "home" / ".config").c_str(), 1);
  unsetenv("TEST_TMPDIR");
  unsetenv("VELMORA_TEST_OWN_FOLDERS");
  ChildProcess child;
  child.TakeErrorsToo();
  const bool started = child.Start(
      fs::read_symlink("/proc/self/exe").string(),
      {"--gtest_filter=OwnFolders.DISABLED_UseWhatTheProgramWasGiven", "--gtest_also_run_disabled_tests"});
  for (const char* v : {"HOME", "XDG_RUNTIME_DIR", "TMPDIR", "TEST_TMPDIR", "DBUS_SESSION_BUS_ADDRESS", "VELMORA_HOME",
                        "XDG_CONFIG_HOME", "VELMORA_TEST_OWN_FOLDERS"}) {
    if (saved.count(v))
      setenv(v, saved[v].c_str(), 1);
    else
      unsetenv(v);
  }
  ASSERT_TRUE(started);
  const int st = child.Finish();
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << child.Output();
  const std::string out = child.Output();

  // Nothing reached the user's bus or his runtime folder.
  const int reached = accept(bus, nullptr, nullptr);
  EXPECT_LT(reached, 0) << "the user's session bus was reached\n" << out;
  if (reached >= 0) close(reached);
  close(bus);
  for (const auto& e : fs::recursive_directory_iterator(user))
    EXPECT_TRUE(e.path() == busPath || e.is_directory()) << e.path() << " was written\n" << out;

  // Its own folders, inside the build, named after the program.
  const std::string own = std::string(VELMORA_BIN_DIR) + "/../test-home/" +
                          fs::read_symlink("/proc/self/exe").filename().string();
  const std::string canon = fs::weakly_canonical(own).string();
  std::map<std::string, std::string> seen;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (size_t eq = line.find('='); eq != std::string::npos) seen[line.substr(0, eq)] = line.substr(eq + 1);
  const struct {
    const char* name;
    std::string want;
  } cases[] = {
      {"HOME", canon + "/home"},
      {"XDG_RUNTIME_DIR", canon + "/run"},
      {"TMPDIR", canon + "/tmp"},
      {"TEST_TMPDIR", canon + "/tmp/"},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + canon + "/run/no-session-bus"},
      {"VELMORA_HOME", "(unset)"},
      {"XDG_CONFIG_HOME", "(unset)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(seen.count(c.name)) << out;
    const std::string got = seen[c.name];
    const std::string prefix = "unix:path=";
    const bool isBus = got.rfind(prefix, 0) == 0;
    const std::string path = isBus ? got.substr(prefix.size()) : got;
    std::string real = path;
    if (path != "(unset)") {
      const bool slash = !path.empty() && path.back() == '/';
      real = fs::weakly_canonical(path).string() + (slash ? "/" : "");
    }
    EXPECT_EQ(c.want, (isBus ? prefix : "") + real);
  }
  for (const char* d : {"/home", "/run", "/tmp"})
    EXPECT_EQ(fs::perms::owner_all, fs::status(canon + d).permissions() & fs::perms::all) << canon << d;
  fs::remove_all(user);
}

}  // namespace
