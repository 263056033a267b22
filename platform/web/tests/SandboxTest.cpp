// What the sandbox of a page's web process lets it reach: the engine's own
// cache inside the program's web data folder, never the user's cache. A
// program of its own: the engine decides where its cache is when it starts.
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

}  // namespace

TEST(WebSandbox, PagesSeeTheEnginesOwnCacheNotTheUsers) {
  const char* tmp = getenv("TEST_TMPDIR");
  const fs::path base = fs::path(tmp && *tmp ? tmp : "/tmp") / ("sandbox-" + std::to_string(getpid()));
  fs::remove_all(base);
  const fs::path userCache = base / "user-cache", folder = base / "web";
  fs::create_directories(userCache);
  // The user's cache, as the desktop names it.
  setenv("XDG_CACHE_HOME", userCache.c_str(), 1);

  webdouble::WebServerDouble server;
  ASSERT_TRUE(server.Start());
  velweb::Browser::UseEngine(true, folder.string());
  std::string why;
  ASSERT_TRUE(velweb::Browser::EngineAvailable(&why)) << why;
  velweb::Browser b;
  velweb::Browser::UseEngine(false);
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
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
