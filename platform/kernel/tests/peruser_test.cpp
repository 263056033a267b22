// Per-user kernel state: named events seen by the user's other processes,
// and the registry stand-in.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "userfolder.h"
#include "windows.h"
#include "shlwapi.h"

namespace fs = std::filesystem;

namespace {

class PerUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_home = fs::path(::testing::TempDir()) / ("velkernel_peruser_" + std::to_string(getpid()));
    fs::remove_all(m_home);
    fs::create_directories(m_home);
    setenv("VELMORA_HOME", m_home.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
      const char* v = getenv(name);
      m_saved.push_back({name, v ? v : "", v != nullptr});
    }
  }
  void TearDown() override {
    unsetenv("VELMORA_HOME");
    for (auto& s : m_saved) {
      if (s.set)
        setenv(s.name.c_str(), s.value.c_str(), 1);
      else
        unsetenv(s.name.c_str());
    }
    fs::remove_all(m_home);
  }
  struct Saved {
    std::string name, value;
    bool set;
  };
  std::vector<Saved> m_saved;
  fs::path m_home;
};

// A process that creates the named event and holds it until its input ends.
struct Holder : ChildProcess {
  bool Start(const std::string& name) {
    return ChildProcess::Start((fs::path(VELMORA_TEST_BIN_DIR) / "kernel_event_holder").string(), {name});
  }
};

bool CanOpen(const char* name) {
  HANDLE h = OpenEventA(SYNCHRONIZE, FALSE, name);
  if (!h) return false;
  CloseHandle(h);
  return true;
}

TEST_F(PerUserTest, NamedEventSeenByOtherProcessesWhileHeld) {
  ASSERT_FALSE(CanOpen("E4242"));
  // Closed by its owner: gone.
  Holder a;
  ASSERT_TRUE(a.Start("E4242"));
  ASSERT_EQ(a.WaitLine(), "ready");
  EXPECT_TRUE(CanOpen("E4242"));
  EXPECT_FALSE(CanOpen("E4243"));
  // Opening keeps it alive after the creator closes, as a Windows handle does.
  HANDLE kept = OpenEventA(SYNCHRONIZE, FALSE, "E4242");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(a.Finish(), 0);
  EXPECT_TRUE(CanOpen("E4242"));
  CloseHandle(kept);
  EXPECT_FALSE(CanOpen("E4242"));

  // The owner killed: gone as well.
  Holder b;
  ASSERT_TRUE(b.Start("E4242"));
  ASSERT_EQ(b.WaitLine(), "ready");
  EXPECT_TRUE(CanOpen("E4242"));
  b.Kill();
  b.Finish();
  EXPECT_FALSE(CanOpen("E4242"));

  // Creating a name another process holds reports that it existed.
  Holder c;
  ASSERT_TRUE(c.Start("E4242"));
  ASSERT_EQ(c.WaitLine(), "ready");
  HANDLE h = CreateEventA(nullptr, TRUE, FALSE, "E4242");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(h);
  EXPECT_EQ(c.Finish(), 0);
  EXPECT_FALSE(CanOpen("E4242"));

  // The folder of the names is the user's alone.
  struct stat st;
  ASSERT_EQ(stat((m_home / ".objects").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PerUserTest, RegistryKeysAndValues) {
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Zel", 0, KEY_ALL_ACCESS, &k), ERROR_FILE_NOT_FOUND);
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Zel", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &k, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  const char path[] = "C:\\velmora\\Velmora.exe";
  ASSERT_EQ(RegSetValueExA(k, "InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path),
            ERROR_SUCCESS);
  DWORD n = 0x12345678;
  ASSERT_EQ(RegSetValueExA(k, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4), ERROR_SUCCESS);
  const char odd[] = "two\nlines = and \\ backslash";
  ASSERT_EQ(RegSetValueExA(k, "odd name=\n", 0, REG_SZ, reinterpret_cast<const BYTE*>(odd), sizeof odd),
            ERROR_SUCCESS);
  RegCloseKey(k);

  // Read back through a fresh handle, names case-insensitive.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\ZEL", 0, KEY_READ, &k), ERROR_SUCCESS);
  struct {
    const char* name;
    DWORD cap;
    LSTATUS result;
    DWORD type;
    DWORD size;
  } cases[] = {
      {"installpath", 260, ERROR_SUCCESS, REG_SZ, sizeof path},
      {"InstallPath", 5, ERROR_MORE_DATA, REG_SZ, sizeof path},
      {"Count", 4, ERROR_SUCCESS, REG_DWORD, 4},
      {"odd name=\n", 100, ERROR_SUCCESS, REG_SZ, sizeof odd},
      {"Missing", 100, ERROR_FILE_NOT_FOUND, 0, 100},
  };
  for (auto& c : cases) {
    BYTE buf[260] = {};
    DWORD type = 0, size = c.cap;
    EXPECT_EQ(RegQueryValueExA(k, c.name, nullptr, &type, buf, &size), c.result) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
    if (c.result == ERROR_SUCCESS) {
      EXPECT_EQ(type, c.type) << c.name;
    }
  }
  BYTE buf[260];
  DWORD size = sizeof buf;
  RegQueryValueExA(k, "odd name=\n", nullptr, nullptr, buf, &size);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), odd);
  EXPECT_EQ(RegDeleteValueA(k, "count"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(k, "Count", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
  // Another root is another tree.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Zel", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);

  struct stat st;
  ASSERT_EQ(stat((m_home / "registry").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PerUserTest, RealUsersKeepTheirStateInTheirXdgFolders) {
  unsetenv("VELMORA_HOME");
  std::string config = (m_home / "config").string(), runtime = (m_home / "run").string();
  fs::create_directories(runtime);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Velmora", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  DWORD v = 5;
  EXPECT_EQ(RegSetValueExA(k, "n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  RegCloseKey(k);
  HANDLE h = CreateEventA(nullptr, TRUE, FALSE, "Restart E1");
  ASSERT_NE(h, nullptr);
  struct stat st;
  EXPECT_EQ(stat((m_home / "config" / "velmora" / "registry").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(stat((m_home / "run" / "velmora").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::exists(m_home / "run" / "velmora" / "event.Restart%20E1"));
  CloseHandle(h);
  EXPECT_FALSE(fs::exists(m_home / "run" / "velmora" / "event.Restart%20E1"));
}

// Without a session's runtime folder (the print service, ssh) the named
// objects live in the home, where no other user can make their folder first
// as he could a name in /tmp; a folder there that is not the user's alone
// is not used.
TEST_F(PerUserTest, WithoutARuntimeFolderNamedObjectsLiveInTheHome) {
  unsetenv("VELMORA_HOME");
  unsetenv("XDG_RUNTIME_DIR");
  setenv("HOME", (m_home / "home").c_str(), 1);
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const fs::path dir = m_home / "home" / ".cache" / "velmora" / ("run-" + std::string(host));
  HANDLE h = CreateEventA(nullptr, TRUE, FALSE, "E4244");
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(fs::exists(dir / "event.E4244")) << dir;
  EXPECT_EQ(velmora::UserRuntimeFolder(), dir.string());
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  CloseHandle(h);

  // The folder made open to others, or (where the test may) given to another
  // user: refused, and no named object is shared through it.
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;
  };
  std::vector<Case> cases = {{"open to others", 0777, getuid()}, {"open to the group", 0770, getuid()}};
  if (getuid() == 0) cases.push_back({"another user's", 0700, 65534});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
    ASSERT_EQ(chown(dir.c_str(), c.owner, gid_t(-1)), 0);
    EXPECT_EQ(velmora::UserRuntimeFolder(), "");
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, "E4245");
    EXPECT_FALSE(fs::exists(dir / "event.E4245"));
    CloseHandle(e);
    ASSERT_EQ(chown(dir.c_str(), getuid(), gid_t(-1)), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
  }
  EXPECT_EQ(velmora::UserRuntimeFolder(), dir.string());
}

}  // namespace

TEST_F(PerUserTest, RegistryKeysAreDeletedAloneOrWithTheirSubkeys) {
  HKEY k = nullptr;
  for (const char* key : {"Software\\Del\\A\\B", "Software\\Del\\AB", "Software\\Del\\C"}) {
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
  }
  auto exists = [](const char* key) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
  };
  // A key with subkeys stays unless the whole tree goes.
  EXPECT_EQ(SHDeleteEmptyKeyA(HKEY_CURRENT_USER, "Software\\Del\\A"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(SHDeleteEmptyKeyA(HKEY_CURRENT_USER, "software\\del\\c"), ERROR_SUCCESS);
  EXPECT_FALSE(exists("Software\\Del\\C"));
  EXPECT_EQ(SHDeleteEmptyKeyA(HKEY_CURRENT_USER, "Software\\Del\\C"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\Del\\A"), ERROR_SUCCESS);
  EXPECT_FALSE(exists("Software\\Del\\A\\B"));
  EXPECT_FALSE(exists("Software\\Del\\A"));
  EXPECT_TRUE(exists("Software\\Del\\AB"));  // a name that only begins alike
  EXPECT_EQ(SHDeleteKeyA(HKEY_CURRENT_USER, nullptr), ERROR_ACCESS_DENIED);  // never a root
}
