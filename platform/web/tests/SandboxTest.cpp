// The web engine in a process of its own: loaded only with the first page
// that wants it, and what the sandbox of a page's web process lets it
// reach: the engine's own cache inside the program's web data folder, never
// the user's cache. A program of its own: the engine is loaded, and decides
// where its cache is, once per process.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "TestWait.h"
#include "WebServerDouble.h"
#include "velweb.h"

namespace fs = std::filesystem;

namespace {

// The processes below this one (the engine's, its sandboxes and their web
// processes).
std::set<pid_t> Descendants() {
  std::map<pid_t, pid_t> parent;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    parent[pid_t(std::stol(name))] = ppid;
  }
  std::set<pid_t> below;
  for (const auto& [pid, ppid] : parent) {
    for (pid_t p = ppid; p > 1; p = parent.count(p) ? parent[p] : 0)
      if (p == getpid()) {
        below.insert(pid);
        break;
      }
  }
  return below;
}

// The mount points the processes below see (what they may reach).
std::set<std::string> MountPoints() {
  std::set<std::string> points;
  for (pid_t pid : Descendants()) {
    std::ifstream info("/proc/" + std::to_string(pid) + "/mountinfo");
    std::string line;
    while (std::getline(info, line)) {
      std::istringstream f(line);
      std::string id, parent, dev, root, point;
      f >> id >> parent >> dev >> root >> point;
      points.insert(point);
    }
  }
  return points;
}

// The test's folders: the user's cache, as the desktop names it (set before
// the engine starts), and the program's web data folder.
const fs::path& Base() {
  static const fs::path base = [] {
    const char* tmp = getenv("TEST_TMPDIR");
    fs::path b = fs::path(tmp && *tmp ? tmp : "/tmp") / ("sandbox-" + std::to_string(getpid()));
    fs::remove_all(b);
    fs::create_directories(b / "user-cache");
    setenv("XDG_CACHE_HOME", (b / "user-cache").c_str(), 1);
    return b;
  }();
  return base;
}
const fs::path kWeb = "web";

// True when the process has a shared object whose name holds part mapped.
bool Mapped(const std::string& part) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace

// A program that makes no page with the engine (the login dialog, a
// browser that loads nothing) has none of the engine's libraries; the first
// page with it loads them. Runs first: the engine stays for the process.
TEST(WebEngineModule, LoadedWithTheFirstPageThatWantsIt) {
  const char* engineLibs[] = {"libwebkit2gtk", "libjavascriptcoregtk", "libgtk-3", "libsoup-3"};
  {
    velweb::Browser plain;
    plain.Navigate("http://127.0.0.1:9/");
    EXPECT_FALSE(velweb::Browser::EngineLoaded());
    for (const char* lib : engineLibs) EXPECT_FALSE(Mapped(lib)) << lib;
  }
  velweb::Browser::UseEngine(true, (Base() / kWeb).string());
  {
    velweb::Browser page;
    EXPECT_TRUE(page.UsesEngine());
  }
  velweb::Browser::UseEngine(false);
  EXPECT_TRUE(velweb::Browser::EngineLoaded());
  for (const char* lib : engineLibs) EXPECT_TRUE(Mapped(lib)) << lib;
}

TEST(WebSandbox, PagesSeeTheEnginesOwnCacheNotTheUsers) {
  const fs::path userCache = Base() / "user-cache", folder = Base() / kWeb;

  webdouble::WebServerDouble server;
  ASSERT_TRUE(server.Start());
  velweb::Browser::UseEngine(true, folder.string());
  std::string why;
  ASSERT_TRUE(velweb::Browser::EngineAvailable(&why)) << why;
  // Made before the browser, so that they outlast the engine thread's last
  // wake call, which the browser's going waits for.
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  velweb::Browser b;
  velweb::Browser::UseEngine(false);
  b.On().wake = [&] {
    std::lock_guard<std::mutex> g(mu);
    cv.notify_all();
  };
  b.On().documentComplete = [&](const std::string&) { done = true; };
  b.SetSize(320, 200);
  ASSERT_TRUE(b.Navigate(server.Url("/index.htm")));
  ASSERT_TRUE(veltest::WaitOn(
      cv, mu,
      [&] {
        b.Pump();
        return done;
      },
      60000));

  // The page's sandbox is up while its page shows.
  std::set<std::string> points;
  ASSERT_TRUE(veltest::WaitUntil(
      [&] {
        points = MountPoints();
        return points.count((folder / "cache").string()) > 0;
      },
      20000))
      << "the engine's cache is not mounted for the page";
  for (const std::string& p : points) {
    EXPECT_NE(p.rfind(userCache.string(), 0), 0u) << "the user's cache reaches the page: " << p;
  }
  EXPECT_EQ(fs::status(folder / "cache").permissions() & fs::perms::all, fs::perms::owner_all);
  server.Stop();
}
