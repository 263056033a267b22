// Ini files: reading with Windows' rules, writing back with the rest of the
// file kept (golden text), missing files giving defaults, the parsed file
// kept until the file changes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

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

// The parsed file serves every lookup until its stamp (size, times, inode)
// changes; a write keeps what it wrote.
TEST_F(Ini, ParsedFileIsKeptUntilTheFileChanges) {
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
  EXPECT_EQ(Get("ClientInfo", "Language"), "Japanese");
  std::ofstream(dir_ + "/next.ini", std::ios::binary) << "[ClientInfo]\nLanguage=Germanic\n";
  ASSERT_EQ(rename((dir_ + "/next.ini").c_str(), (dir_ + "/Velmora.ini").c_str()), 0);
  EXPECT_EQ(Get("ClientInfo", "Language"), "Germanic");
  unlink((dir_ + "/Velmora.ini").c_str());
  EXPECT_EQ(Get("ClientInfo", "Language"), "dflt");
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

}  // namespace
