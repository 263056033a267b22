// What the web engine needs (its cache folder, and with no display of the
// user's its own X server without an accessibility bus) goes to its own
// processes only: a program Velmora starts once a page has opened (a
// browser, the updater, roomhop, the player) gets the user's environment
// as it came. Each case is a program of its own (child_probe.cpp), since
// the engine settles these as it starts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "ChildProcess.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Lines(const fs::path& file) {
  std::set<std::string> lines;
  std::ifstream in(file);
  for (std::string l; std::getline(in, l);) lines.insert(l);
  return lines;
}

// The settings of a that b lacks, one a line.
std::string Missing(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::string out;
  for (const std::string& l : a)
    if (!b.count(l)) out += l + "\n";
  return out;
}

// The value of setting name among lines; "-" when it is not there.
std::string Value(const std::set<std::string>& lines, const std::string& name) {
  for (const std::string& l : lines)
    if (l.compare(0, name.size() + 1, name + "=") == 0) return l.substr(name.size() + 1);
  return "-";
}

// Sets or (null value) unsets name for the scope's life.
class Setting {
 public:
  Setting(const char* name, const char* value) : m_name(name) {
    if (const char* was = getenv(name)) m_was = std::make_unique<std::string>(was);
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~Setting() { m_was ? setenv(m_name, m_was->c_str(), 1) : unsetenv(m_name); }

 private:
  const char* m_name;
  std::unique_ptr<std::string> m_was;
};

}  // namespace

TEST(WebChildren, AProgramStartedAfterAPageGetsTheUsersEnvironment) {
  const char* tmp = getenv("TEST_TMPDIR");
  const fs::path base = fs::path(tmp && *tmp ? tmp : "/tmp") / ("children-" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "user-cache");
  const std::string userCache = (base / "user-cache").string();
  // The user's display: an X server of the test's.
  ChildProcess xvfb;
  ASSERT_TRUE(xvfb.Start("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"}))
      << "/usr/bin/Xvfb is missing";
  const std::string number = xvfb.WaitLine();
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";
  const std::string display = ":" + number;

  const struct {
    const char* name;
    const char* display;  // the user's; null: none
    const char* cache;    // the user's XDG_CACHE_HOME; null: none
  } cases[] = {
      {"no display, a cache folder of the user's", nullptr, userCache.c_str()},
      {"no display, no cache folder named", nullptr, nullptr},
      {"the user's display", display.c_str(), userCache.c_str()},
  };
  // All at once: each waits for a sandboxed web process to start.
  std::unique_ptr<ChildProcess> probes[std::size(cases)];
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Setting d("DISPLAY", cases[i].display), c("XDG_CACHE_HOME", cases[i].cache), b("NO_AT_BRIDGE", nullptr);
    probes[i] = std::make_unique<ChildProcess>();
    probes[i]->TakeErrorsToo();
    ASSERT_TRUE(probes[i]->Start(VELWEB_CHILD_PROBE,
                                 {(base / std::to_string(i) / "web").string(), (base / std::to_string(i)).string()}));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const int st = probes[i]->FinishWithin(300000);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << probes[i]->Output();
    const fs::path out = base / std::to_string(i);
    const std::set<std::string> own = Lines(out.string() + ".own"), child = Lines(out.string() + ".child"),
                                engine = Lines(out.string() + ".engine");
    ASSERT_FALSE(own.empty());
    EXPECT_EQ("", Missing(child, own)) << "settings the started program was given";
    EXPECT_EQ("", Missing(own, child)) << "settings the started program lost";
    // The engine's processes: its cache in the program's web folder, and
    // with no display of the user's, the engine's own.
    EXPECT_EQ(Value(engine, "XDG_CACHE_HOME"), (out / "web" / "cache").string());
    EXPECT_EQ(Value(engine, "GIGACAGE_ENABLED"), "0");
    EXPECT_EQ(Value(engine, "DISPLAY"), cases[i].display ? cases[i].display : Value(engine, "DISPLAY"));
    EXPECT_NE(Value(engine, "DISPLAY"), "-");
    EXPECT_EQ(Value(engine, "NO_AT_BRIDGE"), cases[i].display ? "-" : "1");
  }
  fs::remove_all(base);
}
