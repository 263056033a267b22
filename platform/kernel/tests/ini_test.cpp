// Ini files: reading with Windows' rules, writing back with the rest of the
// file kept (golden text), missing files giving defaults, the parsed file
// kept until the file changes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform_internal.h"
#include "platform_test.h"
#include "windows.h"

namespace {

const char kIni[] =
    "; settings of the client\r\n"
    "[ClientInfo]\r\n"
    "Language=English\r\n"
    "  ServerPort = 8086  \r\n"
    "Title=\"  quoted value  \"\r\n"
    "Empty=\r\n"
    "\r\n"
    "[LoginInfo]\r\n"
    "AutoLogin=1\r\n"
    "Count=42abc\r\n"
    "Neg=-3\r\n"
    "Hex=0x1F\r\n"
    "Word=abc\r\n"
    "\r\n"
    "[Other]\r\n"
    "Key=v\r\n";

class Ini : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velini-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::ofstream(dir_ + "/Velmora.ini", std::ios::binary) << kIni;
    path_ = "C:" + dir_ + "\\Velmora.ini";
    for (auto& c : path_)
      if (c == '/') c = '\\';
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  std::string Get(const char* sec, const char* key, const char* def = "dflt") {
    char buf[256];
    DWORD n = GetPrivateProfileStringA(sec, key, def, buf, sizeof buf, path_.c_str());
    EXPECT_EQ(n, strlen(buf));
    return buf;
  }
  std::string Text() {
    std::ifstream in(dir_ + "/Velmora.ini", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string dir_, path_;
};

TEST_F(Ini, ReadsWithWindowsRules) {
  struct {
    const char *sec, *key, *expect;
  } rows[] = {
      {"ClientInfo", "Language", "English"},
      {"clientinfo", "LANGUAGE", "English"},          // names ignore case
      {"ClientInfo", "ServerPort", "8086"},           // trimmed around key and value
      {"ClientInfo", "Title", "  quoted value  "},    // matching quotes removed
      {"ClientInfo", "Empty", ""},
      {"ClientInfo", "Missing", "dflt"},
      {"NoSection", "Language", "dflt"},
      {"LoginInfo", "Language", "dflt"},              // keys belong to their section
  };
  for (const auto& r : rows) EXPECT_EQ(Get(r.sec, r.key), r.expect) << r.sec << "/" << r.key;

  struct {
    const char* key;
    INT def;
    UINT expect;
  } ints[] = {
      {"AutoLogin", 0, 1}, {"Count", 0, 42},   // leading digits
      {"Neg", 0, static_cast<UINT>(-3)},       {"Hex", 0, 0x1F},
      {"Word", 5, 0},                          // present, no digits: 0
      {"Missing", 7, 7},                       // missing: default
  };
  for (const auto& r : ints) EXPECT_EQ(GetPrivateProfileIntA("LoginInfo", r.key, r.def, path_.c_str()), r.expect) << r.key;
  EXPECT_EQ(GetPrivateProfileIntA("ClientInfo", "Empty", 9, path_.c_str()), 9u);

  // A small buffer cuts the value and keeps it terminated.
  char small[4];
  EXPECT_EQ(GetPrivateProfileStringA("ClientInfo", "Language", "", small, sizeof small, path_.c_str()), 3u);
  EXPECT_STREQ(small, "Eng");

  // Null section lists sections; null key lists the keys of a section.
  char list[256];
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", list, sizeof list, path_.c_str());
  EXPECT_EQ(std::string(list, n), std::string("ClientInfo\0LoginInfo\0Other\0", 27));
  n = GetPrivateProfileStringA("Other", nullptr, "", list, sizeof list, path_.c_str());
  EXPECT_EQ(std::string(list, n + 1), std::string("Key\0\0", 5));
}

TEST_F(Ini, MissingFileGivesDefaults) {
  std::string missing = path_ + ".none";
  char buf[32];
  EXPECT_EQ(GetPrivateProfileStringA("A", "B", "def  ", buf, sizeof buf, missing.c_str()), 3u);
  EXPECT_STREQ(buf, "def");  // trailing blanks of the default trimmed
  EXPECT_EQ(GetPrivateProfileIntA("A", "B", 17, missing.c_str()), 17u);
  EXPECT_EQ(GetPrivateProfileStringA("A", "B", nullptr, buf, sizeof buf, missing.c_str()), 0u);
  EXPECT_STREQ(buf, "");
}

TEST_F(Ini, WritesKeepTheRestOfTheFile) {
  EXPECT_TRUE(WritePrivateProfileStringA("clientinfo", "language", "Chinese", path_.c_str()));  // existing key
  EXPECT_TRUE(WritePrivateProfileStringA("LoginInfo", "Server", "10.0.0.1", path_.c_str()));    // new key
  EXPECT_TRUE(WritePrivateProfileStringA("LoginInfo", "Word", nullptr, path_.c_str()));         // delete key
  EXPECT_TRUE(WritePrivateProfileStringA("Other", nullptr, nullptr, path_.c_str()));           // delete section
  EXPECT_TRUE(WritePrivateProfileStringA("New", "A", "1", path_.c_str()));                      // new section
  const char kGolden[] =
      "; settings of the client\r\n"
      "[ClientInfo]\r\n"
      "Language=Chinese\r\n"
      "  ServerPort = 8086  \r\n"
      "Title=\"  quoted value  \"\r\n"
      "Empty=\r\n"
      "\r\n"
      "[LoginInfo]\r\n"
      "AutoLogin=1\r\n"
      "Count=42abc\r\n"
      "Neg=-3\r\n"
      "Hex=0x1F\r\n"
      "Server=10.0.0.1\r\n"
      "\r\n"
      "[New]\r\n"
      "A=1\r\n";
  EXPECT_EQ(Text(), kGolden);
  EXPECT_EQ(Get("ClientInfo", "Language"), "Chinese");
  EXPECT_EQ(Get("New", "a"), "1");

  // A write to a missing file creates it; the folder must exist.
  std::string fresh = path_ + ".new";
  EXPECT_TRUE(WritePrivateProfileStringA("S", "K", "V", fresh.c_str()));
  char buf[8];
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buf, sizeof buf, fresh.c_str()), 1u);
  std::string noFolder = "C:" + dir_ + "\\missing\\x.ini";
  EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "V", noFolder.c_str()));
}

TEST_F(Ini, RepeatedNamesReadTheFirst) {
  std::ofstream(dir_ + "/Velmora.ini", std::ios::binary) << "[A]\nK=1\nk=2\n[B]\nK=3\n[a]\nK=4\nL=5\n";
  struct {
    const char *sec, *key, *expect;
  } rows[] = {
      {"A", "K", "1"},     // first of two keys differing in case
      {"a", "k", "1"},
      {"B", "K", "3"},
      {"A", "L", "dflt"},  // a later section of the same name is never read
  };
  for (const auto& r : rows) EXPECT_EQ(Get(r.sec, r.key), r.expect) << r.sec << "/" << r.key;
  char list[64];
  DWORD n = GetPrivateProfileStringA("a", nullptr, "", list, sizeof list, path_.c_str());
  EXPECT_EQ(std::string(list, n), std::string("K\0k\0", 4));
  n = GetPrivateProfileSectionA("A", list, sizeof list, path_.c_str());
  EXPECT_EQ(std::string(list, n), std::string("K=1\0k=2\0", 8));
}

// Names match without ASCII case and only so: every byte value at every
// place of a name (the lookup folds eight bytes at a time), lengths around
// the eight-byte steps, and the section and key each checked. The expected
// value comes from the plain byte-by-byte rule.
TEST_F(Ini, NamesMatchWithoutAsciiCaseOnly) {
  PlatformTest_UseManualClock();
  PlatformTest_SetIniSettleSeconds(0);  // each file parsed once, not on every call
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
  // Bytes a name can hold anywhere: not '=', ';', '[', ']', blanks or line ends.
  std::vector<unsigned char> bytes;
  for (int c = 0x21; c <= 0xFF; ++c)
    if (c != '=' && c != ';' && c != '[' && c != ']') bytes.push_back(static_cast<unsigned char>(c));
  const std::string base = "abcdefghijklmnopq";  // 17: two whole words and one byte
  struct Row {
    size_t len, at;  // a name of `len` bytes of `base` with a byte at `at`
  } rows[] = {{1, 0}, {3, 1}, {4, 3}, {7, 6}, {8, 0}, {8, 7}, {9, 8}, {12, 5}, {16, 15}, {17, 16}, {17, 9}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "length " << r.len << " at " << r.at);
    auto name = [&](unsigned char c) {
      std::string n = base.substr(0, r.len);
      n[r.at] = static_cast<char>(c);
      return n;
    };
    // A section per byte holding the key "k", then the section "Keys" holding
    // a key per byte; of two names that fold alike the first is read.
    std::string text;
    for (unsigned char c : bytes) text += "[" + name(c) + "]\nk=section " + std::to_string(c) + "\n";
    text += "[Keys]\n";
    for (unsigned char c : bytes) text += name(c) + "=key " + std::to_string(c) + "\n";
    std::ofstream(dir_ + "/Velmora.ini", std::ios::binary) << text;
    PlatformTest_AdvanceClock(100);  // the stamp checked again: each row's file is seen
    auto first = [&](unsigned char c) {
      for (unsigned char b : bytes)
        if (fold(b) == fold(c)) return b;
      return c;
    };
    for (unsigned char c : bytes) {
      // The byte itself, and the byte that differs from it in the case bit
      // only: the other case of a letter, a different name for any other.
      for (unsigned char probe : {c, static_cast<unsigned char>(c ^ 0x20)}) {
        if (probe < 0x21 || probe == '=' || probe == ';' || probe == '[' || probe == ']') continue;
        ASSERT_EQ(Get(name(probe).c_str(), "K"), "section " + std::to_string(first(probe))) << int(probe);
        ASSERT_EQ(Get("keys", name(probe).c_str()), "key " + std::to_string(first(probe))) << int(probe);
      }
    }
  }
  PlatformTest_SetIniSettleSeconds(2);
  PlatformTest_UseRealClock();
}

// The parsed file serves every lookup until its stamp (size, times, inode)
// changes; a write keeps what it wrote. (A settled file's stamp is checked
// again once 100 ms of the platform clock have passed.)
TEST_F(Ini, ParsedFileIsKeptUntilTheFileChanges) {
  PlatformTest_UseManualClock();
  PlatformTest_SetIniSettleSeconds(0);
  const long start = PlatformTest_IniParses();
  EXPECT_EQ(Get("ClientInfo", "Language"), "English");
  EXPECT_EQ(Get("LoginInfo", "Hex"), "0x1F");
  EXPECT_EQ(Get("Other", "Key"), "v");
  EXPECT_EQ(PlatformTest_IniParses(), start + 1);

  EXPECT_TRUE(WritePrivateProfileStringA("ClientInfo", "Language", "Chinese", path_.c_str()));
  const long afterWrite = PlatformTest_IniParses();  // the write's own read at most
  EXPECT_EQ(Get("ClientInfo", "Language"), "Chinese");
  EXPECT_EQ(PlatformTest_IniParses(), afterWrite);

  // Changed behind our back: a new size, then a new file renamed over it.
  std::ofstream(dir_ + "/Velmora.ini", std::ios::binary) << "[ClientInfo]\nLanguage=Japanese\n";
  PlatformTest_AdvanceClock(100);
  EXPECT_EQ(Get("ClientInfo", "Language"), "Japanese");
  std::ofstream(dir_ + "/next.ini", std::ios::binary) << "[ClientInfo]\nLanguage=Germanic\n";
  ASSERT_EQ(rename((dir_ + "/next.ini").c_str(), (dir_ + "/Velmora.ini").c_str()), 0);
  PlatformTest_AdvanceClock(100);
  EXPECT_EQ(Get("ClientInfo", "Language"), "Germanic");
  unlink((dir_ + "/Velmora.ini").c_str());
  PlatformTest_AdvanceClock(100);
  EXPECT_EQ(Get("ClientInfo", "Language"), "dflt");
  PlatformTest_SetIniSettleSeconds(2);
  PlatformTest_UseRealClock();
}

// A settled file's stamp is trusted for 100 ms of the platform clock, so a
// burst of lookups costs one stat. A change by another process is seen once
// that time has passed; a write through this process, a file still settling
// and a name that now resolves elsewhere are seen at once.
TEST_F(Ini, SettledFileIsCheckedAgainAfterATenthOfASecond) {
  PlatformTest_UseManualClock();
  PlatformTest_SetIniSettleSeconds(0);
  EXPECT_EQ(Get("ClientInfo", "Language"), "English");
  std::ofstream(dir_ + "/Velmora.ini", std::ios::binary) << "[ClientInfo]\nLanguage=Japanese\n";
  PlatformTest_AdvanceClock(99);
  EXPECT_EQ(Get("ClientInfo", "Language"), "English");  // within the tenth of a second
  PlatformTest_AdvanceClock(1);
  EXPECT_EQ(Get("ClientInfo", "Language"), "Japanese");

  // A write under one name is seen at once under another name of the file.
  const char* oldHome = getenv("VELMORA_HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  auto read = [](const char* name) {
    char buf[64];
    GetPrivateProfileStringA("ClientInfo", "Language", "dflt", buf, sizeof buf, name);
    return std::string(buf);
  };
  setenv("VELMORA_HOME", dir_.c_str(), 1);
  EXPECT_EQ(read("Velmora.ini"), "Japanese");
  EXPECT_TRUE(WritePrivateProfileStringA("ClientInfo", "Language", "Chinese", path_.c_str()));
  EXPECT_EQ(Get("ClientInfo", "Language"), "Chinese");
  EXPECT_EQ(read("Velmora.ini"), "Chinese");

  // A bare name resolves to the program folder of the moment; a relative
  // path to the current folder of the moment.
  char tmpl[] = "/tmp/velini-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string other = tmpl;
  std::ofstream(other + "/Velmora.ini", std::ios::binary) << "[ClientInfo]\nLanguage=Other\n";
  char savedCwd[4096];
  ASSERT_NE(getcwd(savedCwd, sizeof savedCwd), nullptr);
  for (const std::string& home : {dir_, other, dir_}) {
    setenv("VELMORA_HOME", home.c_str(), 1);
    EXPECT_EQ(read("Velmora.ini"), home == other ? "Other" : "Chinese") << home;
  }
  for (const std::string& cwd : {dir_, other, dir_}) {
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    EXPECT_EQ(read(".\\Velmora.ini"), cwd == other ? "Other" : "Chinese") << cwd;
  }
  ASSERT_EQ(chdir(savedCwd), 0);
  if (oldHome)
    setenv("VELMORA_HOME", savedHome.c_str(), 1);
  else
    unsetenv("VELMORA_HOME");

  // A file changed within the settle time is read on every call, clock
  // standing still.
  PlatformTest_SetIniSettleSeconds(2);
  for (char c = 'a'; c <= 'c'; ++c) {
    std::ofstream(dir_ + "/Velmora.ini", std::ios::binary) << "[S]\nK=" << c << "\n";
    EXPECT_EQ(Get("S", "K"), std::string(1, c));
  }
  PlatformTest_UseRealClock();
  ASSERT_EQ(system(("rm -rf '" + other + "'").c_str()), 0);
}

// A file this process has just written is not read back on every call
// while it settles (the next window's lookups after a login's save): its
// own lines serve. Another writer's file renamed over it, or a rewrite of
// another size, is seen at once; once the file has settled it is read once
// more.
TEST_F(Ini, OwnWriteServesItsLinesWhileTheFileSettles) {
  PlatformTest_SetIniSettleSeconds(3600);  // settling throughout, however slowly the test runs
  const std::string host = dir_ + "/Velmora.ini";
  ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "mine", path_.c_str()));
  long parses = PlatformTest_IniParses();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Get("S", "K"), "mine");
  EXPECT_EQ(PlatformTest_IniParses(), parses);
  std::ofstream(dir_ + "/next.ini", std::ios::binary) << "[S]\nK=theirs\n";
  ASSERT_EQ(rename((dir_ + "/next.ini").c_str(), host.c_str()), 0);
  EXPECT_EQ(Get("S", "K"), "theirs");
  ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "mine", path_.c_str()));
  EXPECT_EQ(Get("S", "K"), "mine");
  std::ofstream(host, std::ios::binary) << "[S]\nK=in place\n";
  EXPECT_EQ(Get("S", "K"), "in place");
  ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "mine", path_.c_str()));
  EXPECT_EQ(Get("S", "K"), "mine");
  PlatformTest_SetIniSettleSeconds(0);  // as if two seconds had passed
  parses = PlatformTest_IniParses();
  EXPECT_EQ(Get("S", "K"), "mine");
  EXPECT_EQ(PlatformTest_IniParses(), parses + 1);
  PlatformTest_SetIniSettleSeconds(2);
}

// File times are coarse: a rewrite of the same size right after a read must
// still be seen.
TEST_F(Ini, SameSizeRewriteRightAfterAReadIsSeen) {
  for (char c = 'a'; c <= 'j'; ++c) {
    std::ofstream(dir_ + "/Velmora.ini", std::ios::binary) << "[S]\nK=" << c << "\n";
    EXPECT_EQ(Get("S", "K"), std::string(1, c));
  }
}

// Files stored as UTF-8 with a byte-order mark serve every code page: read
// in the code page in force, written back as UTF-8 with the mark. File names
// in the code page are UTF-8 on the disk and come back as they were given.
TEST_F(Ini, ByteOrderMarkedFilesAndFileNamesInEachCodePage) {
  struct Case {
    UINT cp;
    const char* title;  // "会议室" in the code page
    const char* name;   // "張三" in the code page
    size_t cut;         // bytes of the title kept in a 6-byte buffer (whole characters)
  } cases[] = {
      {936, "\xBB\xE1\xD2\xE9\xCA\xD2", "\x8F\x88\xC8\xFD", 4},
      {65001, "\xE4\xBC\x9A\xE8\xAE\xAE\xE5\xAE\xA4", "\xE5\xBC\xB5\xE4\xB8\x89", 3},
  };
  const std::string utf8_title = "\xE4\xBC\x9A\xE8\xAE\xAE\xE5\xAE\xA4";
  const std::string utf8_name = "\xE5\xBC\xB5\xE4\xB8\x89";
  for (auto& c : cases) {
    SCOPED_TRACE(c.cp);
    PlatformTest_SetCodePage(c.cp);
    std::ofstream(dir_ + "/Velmora.ini", std::ios::binary) << "\xEF\xBB\xBF[Lang]\r\nTitle=" << utf8_title << "\r\n";
    EXPECT_EQ(Get("Lang", "Title"), c.title);
    char small[6];
    EXPECT_EQ(GetPrivateProfileStringA("Lang", "Title", "", small, sizeof small, path_.c_str()), c.cut);
    EXPECT_EQ(std::string(small), std::string(c.title, c.cut));
    EXPECT_TRUE(WritePrivateProfileStringA("Lang", "Name", c.name, path_.c_str()));
    EXPECT_EQ(Text(), "\xEF\xBB\xBF[Lang]\r\nTitle=" + utf8_title + "\r\nName=" + utf8_name + "\r\n");
    // A file named in the code page.
    std::string file = path_.substr(0, path_.rfind('\\') + 1) + c.name + ".gwb";
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(access((dir_ + "/" + utf8_name + ".gwb").c_str(), F_OK), 0);
    WIN32_FIND_DATAA fd;
    std::string mask = path_.substr(0, path_.rfind('\\') + 1) + "*.gwb";
    HANDLE f = FindFirstFileA(mask.c_str(), &fd);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::string(fd.cFileName), std::string(c.name) + ".gwb");
    FindClose(f);
    EXPECT_TRUE(DeleteFileA(file.c_str()));
    // A bare ini name in a program folder named in Chinese (UTF-8 on disk).
    const char* old_home = getenv("VELMORA_HOME");
    std::string saved = old_home ? old_home : "";
    std::string home = dir_ + "/" + utf8_title;
    mkdir(home.c_str(), 0700);
    setenv("VELMORA_HOME", home.c_str(), 1);
    EXPECT_TRUE(WritePrivateProfileStringA("Lang", "Name", c.name, "Room.ini"));
    char back[32] = {};
    GetPrivateProfileStringA("Lang", "Name", "", back, sizeof back, "Room.ini");
    if (old_home) setenv("VELMORA_HOME", saved.c_str(), 1);
    else unsetenv("VELMORA_HOME");
    EXPECT_STREQ(back, c.name);
    EXPECT_EQ(access((home + "/Room.ini").c_str(), F_OK), 0);
    unlink((home + "/Room.ini").c_str());
    rmdir(home.c_str());
  }
  PlatformTest_SetCodePage(CP_ACP);
}

}  // namespace

namespace {

// Widest permission bits of the ini file and its temporary file seen by a
// second thread while `save` runs.
mode_t WidestModeWhileSaving(const std::vector<std::string>& names, const std::function<void()>& save) {
  std::atomic<bool> done{false};
  std::atomic<unsigned> widest{0};
  std::thread watcher([&] {
    while (!done.load()) {
      for (const auto& n : names) {
        struct stat st;
        if (stat(n.c_str(), &st) == 0) widest |= st.st_mode & 0777;
      }
    }
  });
  save();
  done = true;
  watcher.join();
  return widest.load();
}

}  // namespace

// A saved secret is never readable by others, not even for the moment
// between the temporary file's creation and the rename: a new file is born
// owner-only, a private one stays owner-only whatever its earlier mode, any
// other keeps the mode it has.
TEST_F(Ini, SavesNeverWidenTheFileMode) {
  struct Case {
    const char* what;
    bool exists;
    mode_t before;
    bool markPrivate;
    mode_t widestAllowed;
    mode_t after;
  } cases[] = {
      {"new file", false, 0, false, 0600, 0600},
      {"owner-only file", true, 0600, false, 0600, 0600},
      {"ordinary readable file keeps its mode", true, 0644, false, 0644, 0644},
      // Last: the mark holds for the rest of the process.
      {"private file that was readable", true, 0644, true, 0600, 0600},
  };
  mode_t oldMask = umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = dir_ + "/Velmora.ini";
    unlink(file.c_str());
    if (c.exists) {
      std::ofstream(file) << "[LoginInfo]\r\n";
      ASSERT_EQ(0, chmod(file.c_str(), c.before));
    }
    std::string winPath = path_;
    if (c.markPrivate) velmora::MarkPrivateFile(winPath.c_str());
    // A private file that was readable stays so until the first save replaces
    // it: what is watched there is the file every save writes its bytes into.
    std::vector<std::string> watched = {file + ".tmp~"};
    if (!c.markPrivate) watched.push_back(file);
    mode_t widest = WidestModeWhileSaving(watched, [&] {
      for (int i = 0; i < 200; ++i) {
        std::string v = "secret" + std::to_string(i);
        ASSERT_TRUE(WritePrivateProfileStringA("LoginInfo", "UserPass0", v.c_str(), winPath.c_str()));
      }
    });
    EXPECT_EQ(0, widest & ~c.widestAllowed) << std::oct << widest;
    struct stat st;
    ASSERT_EQ(0, stat(file.c_str(), &st));
    EXPECT_EQ(c.after, st.st_mode & 0777) << std::oct << (st.st_mode & 0777);
    EXPECT_NE(0, access((file + ".tmp~").c_str(), F_OK));
    EXPECT_EQ("secret199", Get("LoginInfo", "UserPass0"));
  }
  umask(oldMask);
}
