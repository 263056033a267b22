// velmora: links: the reader and the word check as tables, the handler
// program against a recording stand-in of the main program, and one link
// from the demo's web page that starts the real program and logs it in.
#include "WebLink.h"

#include "ChildProcess.h"
#include "TestWait.h"
#include "BoxShot.h"
#include "platform_test.h"
#include "windows.h"
#include "winreg.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Xlib last: its macros (None, Bool, Status) would meet the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

TEST(WebLink, LinksAsATable) {
  const std::string longApp(65, 'a');
  const std::string longLink = "velmora:run?app=Velmora&param=" + std::string(2048 - 30 + 1, 'x');
  const std::string longParam = "velmora:run?app=V&param=" + std::string(2048, 'x');
  struct Case {
    std::string link;
    bool ok;
    const char* app;
    const char* param;  // NULL: none given
  } cases[] = {
      // Good ones.
      {"velmora:run?app=Velmora", true, "Velmora", nullptr},
      {"velmora://run/?app=Velmora&param=127.0.0.1%20alice%20pw%20101", true, "Velmora", "127.0.0.1 alice pw 101"},
      {"VELMORA:Run?param=a&app=x.y_z-1", true, "x.y_z-1", "a"},
      {"velmora:run?app=Velmora&param=", true, "Velmora", ""},
      {"velmora:run?app=V&param=%e4%bc%9a%E8%AE%AE+a%25", true, "V", "会议+a%"},
      {"velmora:run?app=V&param=a;b$(id)`id`|x", true, "V", "a;b$(id)`id`|x"},
      // Missing fields.
      {"velmora:run?param=x", false, nullptr, nullptr},
      {"velmora:run", false, nullptr, nullptr},
      {"velmora:run?", false, nullptr, nullptr},
      {"velmora:run?app", false, nullptr, nullptr},
      {"velmora:run?app=", false, nullptr, nullptr},
      {"velmora:run?app=V&", false, nullptr, nullptr},
      {"velmora:run?app=V&&param=x", false, nullptr, nullptr},
      {"velmora:?app=V", false, nullptr, nullptr},
      // Other actions, parameters and schemes.
      {"velmora:open?app=V", false, nullptr, nullptr},
      {"velmora:run?app=V&cmd=sh", false, nullptr, nullptr},
      {"velmora:run?app=V&app=W", false, nullptr, nullptr},
      {"velmora:run?app=V&param=a&param=b", false, nullptr, nullptr},
      {"velmora:run?app=V#frag", false, nullptr, nullptr},
      {"http://run?app=Velmora", false, nullptr, nullptr},
      {"file:///bin/sh", false, nullptr, nullptr},
      {"javascript:alert(1)", false, nullptr, nullptr},
      {"velmorax:run?app=V", false, nullptr, nullptr},
      {"run?app=V", false, nullptr, nullptr},
      {"", false, nullptr, nullptr},
      // Application ids that name no value.
      {"velmora:run?app=..%2F..%2Fbin%2Fsh", false, nullptr, nullptr},
      {"velmora:run?app=-x", false, nullptr, nullptr},
      {"velmora:run?app=.hidden", false, nullptr, nullptr},
      {"velmora:run?app=" + longApp, false, nullptr, nullptr},
      // Overlong.
      {longLink, false, nullptr, nullptr},
      {longParam, false, nullptr, nullptr},
      // Percent-encoding edge cases and bytes a link cannot hold.
      {"velmora:run?app=V&param=%", false, nullptr, nullptr},
      {"velmora:run?app=V&param=%2", false, nullptr, nullptr},
      {"velmora:run?app=V&param=%zz", false, nullptr, nullptr},
      {"velmora:run?app=V&param=a%00b", false, nullptr, nullptr},
      {"velmora:run?app=V&param=a%0Ab", false, nullptr, nullptr},
      {"velmora:run?app=V&param=a%0db", false, nullptr, nullptr},
      {"velmora:run?app=V&param=%7F", false, nullptr, nullptr},
      {"velmora:run?app=V&param=%C0%80", false, nullptr, nullptr},
      {"velmora:run?app=V&param=%ED%A0%80", false, nullptr, nullptr},
      {"velmora:run?app=V&param=%FF", false, nullptr, nullptr},
      {"velmora:run?app=V&param=%C2%85", false, nullptr, nullptr},
      {"velmora:run?app=V&param=%E4%BC", false, nullptr, nullptr},
      {"velmora:run?app=V&param=a b", false, nullptr, nullptr},
      {"velmora:run?app=V&param=a\tb", false, nullptr, nullptr},
      {"velmora:run?app=V&param=\xE4\xBC\x9A", false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link.substr(0, 80));
    weblink::Link l;
    std::string why;
    ASSERT_EQ(c.ok, weblink::ParseLink(c.link, &l, &why)) << why;
    if (!c.ok) {
      EXPECT_FALSE(why.empty());
      continue;
    }
    EXPECT_EQ(c.app, l.app);
    EXPECT_EQ(c.param != nullptr, l.hasParam);
    EXPECT_EQ(c.param ? c.param : "", l.param);
  }
}

TEST(WebLink, ParameterWordsAsTable) {
  const std::string t260(260, 't'), t259(259, 't');
  const std::string label64(64, 'h');
  struct Case {
    std::string param;
    bool ok;
    std::vector<std::string> args;
    const char* password;  // NULL: the program reads the handler's input
  } cases[] = {
      {"", true, {}, nullptr},
      {"   ", true, {}, nullptr},
      {"127.0.0.1 alice secret 101", true, {"127.0.0.1", "alice", "-", "101"}, "secret"},
      {"conf.example.org;10.0.0.2  bob pw 4294967295 1 Ev_9",
       true,
       {"conf.example.org;10.0.0.2", "bob", "-", "4294967295", "1", "Ev_9"},
       "pw"},
      {"h a;b$(id)`id`|x&y pw", true, {"h", "a;b$(id)`id`|x&y", "-"}, "pw"},
      {"h 会议 pw", true, {"h", "会议", "-"}, "pw"},
      {"h " + t259 + " " + t259, true, {"h", t259, "-"}, t259.c_str()},
      // A server, or a server and a user: an ordinary start, no password.
      {"127.0.0.1", true, {"127.0.0.1"}, nullptr},
      {"conf.example.org;10.0.0.2 alice", true, {"conf.example.org;10.0.0.2", "alice"}, nullptr},
      {"h 会议", true, {"h", "会议"}, nullptr},
      {"$(id)", false, {}, nullptr},
      {"h -u", false, {}, nullptr},
      {"h " + t260, false, {}, nullptr},
      // Extra words.
      {"h u p 1 2 E x", false, {}, nullptr},
      // Servers that do not parse.
      {"$(id) u p", false, {}, nullptr},
      {"`id` u p", false, {}, nullptr},
      {"h|id u p", false, {}, nullptr},
      {"-oProxyCommand=x u p", false, {}, nullptr},
      {"256.1.1.1 u p", false, {}, nullptr},
      {"1.2.3 u p", false, {}, nullptr},
      {"exa_mple.org u p", false, {}, nullptr},
      {"a..b u p", false, {}, nullptr},
      {"-a.b u p", false, {}, nullptr},
      {"a-.b u p", false, {}, nullptr},
      {"h; u p", false, {}, nullptr},
      {"h:7000 u p", false, {}, nullptr},
      {label64 + ".org u p", false, {}, nullptr},
      {"a;b;c;d;e;f;g;h;i u p", false, {}, nullptr},
      // Other fields.
      {"h -u p", false, {}, nullptr},
      {"h " + t260 + " p", false, {}, nullptr},
      {"h u " + t260, false, {}, nullptr},
      {"h u p 10a", false, {}, nullptr},
      {"h u p 4294967296", false, {}, nullptr},
      {"h u p -1", false, {}, nullptr},
      {"h u p 1 x", false, {}, nullptr},
      {"h u p 1 0 E-1", false, {}, nullptr},
      {"h u p 1 0 " + std::string(40, 'E'), false, {}, nullptr},
      // A password the link does not carry: nobody gives it on the input.
      {"h u -", false, {}, nullptr},
      {"h u - 101", false, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param.substr(0, 60));
    weblink::LoginWords w;
    std::string why;
    ASSERT_EQ(c.ok, weblink::CheckLoginWords(c.param, &w, &why)) << why;
    if (!c.ok) {
      EXPECT_FALSE(why.empty());
      continue;
    }
    EXPECT_EQ(c.args, w.args);
    EXPECT_EQ(c.password != nullptr, w.passwordGiven);
    EXPECT_EQ(c.password ? c.password : "", w.password);
  }
}

// The user's mimeapps.list without this handler: only its entry goes.
TEST(WebLink, MimeAppsWithoutTheHandlerAsATable) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"[Default Applications]\nx-scheme-handler/velmora=velmora-weblaunch.desktop\n", "[Default Applications]\n"},
      {"[A]\nx-scheme-handler/velmora = other.desktop\n", "[A]\nx-scheme-handler/velmora = other.desktop\n"},
      {"[A]\nx-scheme-handler/velmora=a.desktop; velmora-weblaunch.desktop ;b.desktop\r\n",
       "[A]\nx-scheme-handler/velmora=a.desktop;b.desktop;\n"},
      {"[A]\nx-scheme-handler/velmorax=velmora-weblaunch.desktop\n# velmora-weblaunch.desktop\n",
       "[A]\nx-scheme-handler/velmorax=velmora-weblaunch.desktop\n# velmora-weblaunch.desktop\n"},
      {"x-scheme-handler/velmora=velmora-weblaunch.desktop;", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, weblink::MimeAppsWithoutHandler(c.in)) << c.in;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class WebLinkHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A short name: the program's test port is a Unix socket inside it, and
    // a socket's path holds at most 107 bytes wherever the checkout lies.
    static int count = 0;
    home = fs::path(getenv("TEST_TMPDIR") ? getenv("TEST_TMPDIR") : "/tmp") /
           ("wl" + std::to_string(getpid()) + "_" + std::to_string(++count));
    fs::remove_all(home);
    fs::create_directories(home);
    setenv("VELMORA_HOME", home.c_str(), 1);
    setenv("VELMORA_DISPLAY", "headless", 1);
  }
  void TearDown() override {
    unsetenv("VELMORA_HOME");
    unsetenv("VELMORA_DISPLAY");
    fs::remove_all(home);
  }
  void StoreApp(const char* id, const std::string& path) {
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Velmora", 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr));
    RegSetValueExA(h, id, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()), DWORD(path.size() + 1));
    RegCloseKey(h);
  }
  // Runs the handler with its output in files (a program it starts keeps
  // them); its exit status.
  int Handle(const std::string& link, std::string* errors = nullptr) {
    const std::string exe = std::string(VELMORA_BIN_DIR) + "/velmora-weblaunch";
    const std::string out = (home / "handler.out").string(), err = (home / "handler.err").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>(link.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int st = 0;
    waitpid(pid, &st, 0);
    if (errors) *errors = ReadFile(err);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  // Runs ARGV to its end with its output (both streams) in *out; its exit status.
  int Run(const std::vector<std::string>& args, std::string* out) {
    const std::string file = (home / "run.out").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int st = 0;
    waitpid(pid, &st, 0);
    *out = ReadFile(file);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  fs::path home;
};

// The stand-in records its arguments and its standard input.
TEST_F(WebLinkHandlerTest, OnlyCheckedWordsReachTheProgramAndNeverAShell) {
  const fs::path stubDir = home / "app";
  fs::create_directories(stubDir);
  const fs::path stub = stubDir / "Velmora";
  std::ofstream(stub) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" << (home / "args").string()
                      << "\"\ncat > \"" << (home / "input").string() << "\"\necho \"link=$VELMORA_LINK_LOGIN\" > \""
                      << (home / "env").string() << "\"\nmv \"" << (home / "args").string() << "\" \""
                      << (home / "ran").string() << "\"\n";
  fs::permissions(stub, fs::perms::owner_all);
  fs::copy_file(stub, stubDir / "reelview");
  StoreApp("Velmora", stub.string());
  StoreApp("Player", (stubDir / "reelview").string());
  StoreApp("Relative", "app/Velmora");
  auto ran = [&]() -> std::vector<std::string> {
    if (!veltest::WaitUntil([&] { return fs::exists(home / "ran"); })) return {"<nothing ran>"};
    std::vector<std::string> lines;
    std::ifstream f(home / "ran");
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    fs::remove(home / "ran");
    return lines;
  };
  struct Good {
    const char* link;
    std::vector<std::string> args;
    const char* input;
  } good[] = {
      {"velmora:run?app=Velmora", {}, ""},
      // A server, or a server and a user: the program's ordinary start.
      {"velmora:run?app=Velmora&param=127.0.0.1", {"127.0.0.1"}, ""},
      {"velmora:run?app=Velmora&param=h%20u", {"h", "u"}, ""},
      {"velmora://run?app=Velmora&param=127.0.0.1%20alice%20s3cret%20101",
       {"127.0.0.1", "alice", "-", "101"},
       "s3cret\n"},
      // Shell text is one literal word each, nothing runs it.
      {"velmora:run?app=Velmora&param=h%20a;b$(touch)`id`|x%20pw", {"h", "a;b$(touch)`id`|x", "-"}, "pw\n"},
      {"velmora:run?app=Velmora&param=h%20%22a;touch%22%20pw%201", {"h", "\"a;touch\"", "-", "1"}, "pw\n"},
  };
  for (const Good& g : good) {
    SCOPED_TRACE(g.link);
    std::string err;
    EXPECT_EQ(0, Handle(g.link, &err)) << err;
    EXPECT_EQ(g.args, ran());
    if (g.input) {
      EXPECT_EQ(g.input, ReadFile(home / "input"));
    }
    // The program learns that a link started it (its login saves nothing).
    EXPECT_EQ("link=1\n", ReadFile(home / "env"));
  }
  EXPECT_FALSE(fs::exists("x"));
  EXPECT_FALSE(fs::exists(home / "x"));

  const char* refused[] = {
      "velmora:run?app=Nobody&param=h%20u%20p",
      "velmora:run?app=Player",
      "velmora:run?app=Relative",
      "velmora:run?app=Velmora&param=$(id)%20u",
      "velmora:run?app=Velmora&param=$(id)%20u%20p",
      "velmora:run?app=Velmora&param=h%20u%20p%0a",
      "velmora:run?app=Velmora&param=h%20u%20p&cmd=x",
      "velmora:run?app=Velmora&param=h%20u%20p%201%202%203%204",
      "http://127.0.0.1/?app=Velmora",
      "velmora:run?app=Velmora&param=h%20u%20-%20101",
  };
  for (const char* link : refused) {
    SCOPED_TRACE(link);
    std::string err;
    EXPECT_EQ(2, Handle(link, &err));
    EXPECT_NE(std::string::npos, err.find("This link cannot start Velmora: ")) << err;
  }
  // Over 2,048 bytes.
  std::string err;
  EXPECT_EQ(2, Handle("velmora:run?app=Velmora&param=h%20u%20" + std::string(2048, 'p'), &err));
  EXPECT_NE(std::string::npos, err.find("too long")) << err;
  EXPECT_FALSE(fs::exists(home / "ran"));
  EXPECT_EQ(2, Handle("not-a-link", &err));
}

// A loopback port nobody listens on now, and a socket that holds one.
uint16_t FreePort(int* holder = nullptr) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 1) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return 0;
  if (holder)
    *holder = s;
  else
    close(s);
  return ntohs(a.sin_port);
}

// The demo's conference listens on the port the program's Velmora.ini
// names (scripts/run gives it the installed default), which a link cannot
// carry; where that port is taken it listens elsewhere and says so.
TEST_F(WebLinkHandlerTest, TheDemoListensOnThePortTheProgramReadsOrSaysWhyNot) {
  int holder = -1;
  const uint16_t taken = FreePort(&holder);
  ASSERT_NE(0, taken);
  const uint16_t free = FreePort();
  ASSERT_NE(0, free);
  for (const uint16_t want : {free, taken}) {
    SCOPED_TRACE(want);
    ChildProcess servers;
    servers.WorkIn(home.string());
    servers.TakeErrorsToo();
    ASSERT_TRUE(servers.Start(std::string(VELMORA_BIN_DIR) + "/velmora-demo-servers",
                              {"--conf-port", std::to_string(want),
                               (fs::path(VELMORA_SOURCE_DIR) / "resources" / "demo" / "scenario.ini").string()}));
    const std::string portLine = servers.WaitLine("conf-port ");
    ASSERT_FALSE(servers.WaitLine("ready").empty()) << servers.Output();
    const bool got = portLine == "conf-port " + std::to_string(want);
    EXPECT_EQ(want == free, got) << servers.Output();
    EXPECT_EQ(want == taken, servers.Output().find("port " + std::to_string(want) + " is taken") != std::string::npos)
        << servers.Output();
    servers.Signal(SIGTERM);
    servers.Finish();
  }
  close(holder);
}

// The demo servers take their stop signal on the main thread, which waits
// for it: a SIGTERM that another thread took while it waited for a
// connection for ever (under ThreadSanitizer, which runs the handler only
// when that thread next calls into the C library) left the servers running
// and the test waiting for their end.
TEST_F(WebLinkHandlerTest, TheDemoServersTakeTheirStopOnTheMainThread) {
  ChildProcess servers;
  servers.WorkIn(home.string());
  servers.TakeErrorsToo();
  ASSERT_TRUE(servers.Start(std::string(VELMORA_BIN_DIR) + "/velmora-demo-servers",
                            {(fs::path(VELMORA_SOURCE_DIR) / "resources" / "demo" / "scenario.ini").string()}));
  ASSERT_FALSE(servers.WaitLine("ready").empty()) << servers.Output();
  const std::string tasks = "/proc/" + std::to_string(servers.Pid()) + "/task";
  int others = 0;
  for (const auto& task : fs::directory_iterator(tasks)) {
    const std::string tid = task.path().filename().string();
    if (tid == std::to_string(servers.Pid())) continue;
    std::ifstream status(task.path() / "status");
    std::string line, blocked;
    while (std::getline(status, line))
      if (line.rfind("SigBlk:", 0) == 0) blocked = line.substr(7);
    if (blocked.empty()) continue;  // the thread has just ended
    ++others;
    const unsigned long long mask = std::stoull(blocked, nullptr, 16);
    EXPECT_TRUE(mask & (1ull << (SIGTERM - 1))) << "thread " << tid << " takes SIGTERM: " << blocked;
    EXPECT_TRUE(mask & (1ull << (SIGINT - 1))) << "thread " << tid << " takes SIGINT: " << blocked;
  }
  EXPECT_GT(others, 3) << "the servers' threads";
  servers.Signal(SIGTERM);
  bool hung = false;
  const int st = servers.FinishWithin(60000, &hung);
  EXPECT_FALSE(hung) << servers.Output();
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st << ": " << servers.Output();
}

// The demo's web page holds a link; through the handler it starts the
// program, which logs in to the demo conference on the port its settings
// name, as an installed program does.
TEST_F(WebLinkHandlerTest, TheDemoPagesLinkStartsTheProgramAndItLogsIn) {
  const fs::path bin = VELMORA_BIN_DIR;
  const uint16_t programPort = FreePort();
  ASSERT_NE(0, programPort);
  ChildProcess servers;
  servers.WorkIn(home.string());
  ASSERT_TRUE(servers.Start((bin / "velmora-demo-servers").string(),
                            {"--conf-port", std::to_string(programPort),
                             (fs::path(VELMORA_SOURCE_DIR) / "resources" / "demo" / "scenario.ini").string()}));
  const std::string portLine = servers.WaitLine("conf-port ");
  const std::string webLine = servers.WaitLine("web-port ");
  const std::string userLine = servers.WaitLine("user alice ");
  ASSERT_FALSE(servers.WaitLine("ready").empty()) << servers.Output();
  ASSERT_FALSE(portLine.empty() || webLine.empty() || userLine.empty()) << servers.Output();
  const std::string password = userLine.substr(strlen("user alice "));
  // The scenario's client version: no update is offered.
  const std::string scenario = ReadFile(fs::path(VELMORA_SOURCE_DIR) / "resources" / "demo" / "scenario.ini");
  const size_t v = scenario.find("\nVersion=");
  ASSERT_NE(std::string::npos, v);
  const std::string version = scenario.substr(v + 9, scenario.find('\n', v + 9) - (v + 9));
  EXPECT_EQ("conf-port " + std::to_string(programPort), portLine);
  std::ofstream(home / "Velmora.ini") << "[ClientInfo]\nLanguage=English\nclientversion=" << version
                                      << "\nport=" << programPort << "\n";

  // The page, as a browser fetches it.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(atoi(webLine.c_str() + strlen("web-port "))));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a));
  const std::string req = "GET /join.htm HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(ssize_t(req.size()), write(s, req.data(), req.size()));
  // The double keeps the connection: the page ends with its last tag.
  timeval limit = {veltest::Stretched(10000) / 1000, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string page;
  char buf[4096];
  for (ssize_t n; page.find("</html>") == std::string::npos && (n = read(s, buf, sizeof buf)) > 0;)
    page.append(buf, size_t(n));
  close(s);
  const size_t at = page.find("href=\"velmora:");
  ASSERT_NE(std::string::npos, at) << page;
  std::string link = page.substr(at + 6, page.find('"', at + 6) - (at + 6));
  for (size_t amp; (amp = link.find("&amp;")) != std::string::npos;) link.replace(amp, 5, "&");

  StoreApp("Velmora", (bin / "Velmora").string());
  // The program outlives the handler: this test adopts it.
  ASSERT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 1));
  std::string err;
  EXPECT_EQ(0, Handle(link, &err)) << err;
  const fs::path log = home / "log" / "Velmora.log";
  EXPECT_TRUE(veltest::WaitUntil([&] { return ReadFile(log).find("OrvAp::IntIntnce 7") != std::string::npos; }, 60000))
      << ReadFile(log) << err << ReadFile(home / "handler.err");
  EXPECT_NE(std::string::npos, ReadFile(log).find("logged in: ")) << ReadFile(log);
  // The program, and the password nowhere in its command line.
  pid_t program = 0;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      const pid_t pid = atoi(e->d_name);
      if (pid <= 0) continue;
      std::error_code ec;
      const fs::path exe = fs::read_symlink(fs::path("/proc") / e->d_name / "exe", ec);
      if (!ec && exe == fs::canonical(bin / "Velmora")) {
        const std::string stat = ReadFile(fs::path("/proc") / e->d_name / "stat");
        const size_t paren = stat.rfind(')');
        int ppid = 0;
        char state = 0;
        if (paren != std::string::npos && sscanf(stat.c_str() + paren + 1, " %c %d", &state, &ppid) == 2 &&
            ppid == getpid())
          program = pid;
      }
    }
    closedir(d);
  }
  ASSERT_NE(0, program);
  std::string cmdline = ReadFile("/proc/" + std::to_string(program) + "/cmdline");
  EXPECT_EQ(std::string::npos, cmdline.find(password));
  kill(program, SIGTERM);
  int st = 0;
  EXPECT_EQ(program, waitpid(program, &st, 0));
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  servers.Signal(SIGTERM);
  servers.Finish();
}

}  // namespace

namespace {

// --register: the user's desktop entry names this handler, xdg-mime makes it
// the handler of velmora: links, the main program is recorded for "Velmora";
// --unregister takes all three back.
TEST_F(WebLinkHandlerTest, RegisterWritesTheEntryAndAsksXdgMime) {
  const fs::path tools = home / "tools";
  fs::create_directories(tools);
  std::ofstream(tools / "xdg-mime") << "#!/bin/sh\necho \"$*\" >> \"" << (home / "xdg.log").string() << "\"\n";
  fs::permissions(tools / "xdg-mime", fs::perms::owner_all);
  const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (tools.string() + ":/usr/bin:/bin").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  // What xdg-mime made of the user's choices, beside other programs'.
  fs::create_directories(home / "config");
  const fs::path mimeapps = home / "config" / "mimeapps.list";
  std::ofstream(mimeapps) << "[Default Applications]\ntext/html=web.desktop\n"
                             "x-scheme-handler/velmora=velmora-weblaunch.desktop\n\n"
                             "[Added Associations]\nx-scheme-handler/velmora=velmora-weblaunch.desktop;other.desktop;\n"
                             "text/plain=edit.desktop;\n";
  fs::permissions(mimeapps, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path entry = home / "data" / "applications" / "velmora-weblaunch.desktop";
  EXPECT_EQ(0, Handle("--register"));
  const std::string text = ReadFile(entry);
  EXPECT_NE(std::string::npos, text.find("\nMimeType=x-scheme-handler/velmora;\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\nExec=" + std::string(VELMORA_BIN_DIR) + "/velmora-weblaunch %u\n")) << text;
  EXPECT_EQ("default velmora-weblaunch.desktop x-scheme-handler/velmora\n", ReadFile(home / "xdg.log"));
  HKEY h = nullptr;
  char value[260] = {};
  DWORD size = sizeof value;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Velmora", 0, KEY_READ, &h));
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(h, "Velmora", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size));
  RegCloseKey(h);
  EXPECT_EQ(std::string(VELMORA_BIN_DIR) + "/Velmora", value);
  EXPECT_EQ(0, Handle("--unregister"));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(
      "[Default Applications]\ntext/html=web.desktop\n\n"
      "[Added Associations]\nx-scheme-handler/velmora=other.desktop;\ntext/plain=edit.desktop;\n",
      ReadFile(mimeapps));
  EXPECT_EQ(fs::status(mimeapps).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Velmora", 0, KEY_READ, &h));
  EXPECT_NE(ERROR_SUCCESS, RegQueryValueExA(h, "Velmora", nullptr, nullptr, nullptr, nullptr));
  RegCloseKey(h);
  setenv("PATH", savedPath.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
}

// The Exec line as the desktop-entry rules read it: the string value's
// escapes (GLib's key file), field codes ("%%" one "%", "%u" the link,
// shell-quoted as GLib puts it), then the quoting rules (GLib's shell parser).
std::vector<std::string> ExecAsTheRulesReadIt(const fs::path& entry, const std::string& link) {
  std::vector<std::string> out;
  GKeyFile* kf = g_key_file_new();
  if (g_key_file_load_from_file(kf, entry.c_str(), G_KEY_FILE_NONE, nullptr)) {
    if (gchar* exec = g_key_file_get_string(kf, "Desktop Entry", "Exec", nullptr)) {
      std::string line;
      for (const char* p = exec; *p; p++) {
        if (*p != '%') {
          line += *p;
        } else if (p[1] == '%') {
          line += *++p;
        } else if (p[1] == 'u') {
          gchar* q = g_shell_quote(link.c_str());
          line += q;
          g_free(q);
          ++p;
        } else {
          line += "<field code>";
        }
      }
      gint argc = 0;
      gchar** argv = nullptr;
      if (g_shell_parse_argv(line.c_str(), &argc, &argv, nullptr)) {
        out.assign(argv, argv + argc);
        g_strfreev(argv);
      }
      g_free(exec);
    }
  }
  g_key_file_free(kf);
  return out;
}

// The entry --register writes, for handlers in folders with characters the
// desktop-entry rules reserve: read by those rules it names the handler and
// the link; the desktop's two openers start the handler from it: GLib's
// (gio launch) and xdg-open's generic mode, which takes the Exec line's
// first blank-separated word as the program, with no quoting rules. GLib
// looks up the program before it reads field codes, so a "%" in the path
// (doubled, as the rules say) stops it; xdg-open's generic mode takes only
// a path that needs no quoting and holds no "%".
TEST_F(WebLinkHandlerTest, TheRegisteredEntryStartsTheHandlerThroughGioAndXdgOpen) {
  const fs::path bin = VELMORA_BIN_DIR;
  for (const char* tool : {"/usr/bin/gio", "/usr/bin/xdg-open", "/usr/bin/xdg-mime"})
    ASSERT_TRUE(fs::exists(tool)) << tool << " is missing (scripts/install-deps installs it)";
  const struct {
    const char* folder;
    bool gio;      // GLib's opener starts it
    bool xdgOpen;  // and xdg-open's generic mode: the Exec word is the path itself
  } cases[] = {
      {"programs", true, true},
      {"a=b,c+d@e", true, true},
      {"a%fb", false, false},
      {"my programs", true, false},
      {"it's \"$HOME\" `id`", true, false},
      {"back\\slash#1 (x);y&z~", true, false},
  };
  const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", "/usr/bin:/bin", 1);
  setenv("LD_LIBRARY_PATH", bin.c_str(), 1);
  const std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_DIRS", (home / "none").c_str(), 1);
  setenv("DISPLAY", ":4091", 1);  // xdg-open opens links only where it sees a display
  setenv("BROWSER", "false", 1);
  for (const char* v : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                        "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
    unsetenv(v);
  const fs::path mark = home / "started";
  setenv("MARK", mark.c_str(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const fs::path dir = home / "inst" / c.folder;
    fs::create_directories(dir);
    fs::copy_file(bin / "velmora-weblaunch", dir / "velmora-weblaunch");
    std::ofstream(dir / "Velmora") << "#!/bin/sh\necho \"$@\" > \"$MARK.new\"\nmv \"$MARK.new\" \"$MARK\"\n";
    fs::permissions(dir / "Velmora", fs::perms::owner_all);
    const fs::path data = home / ("data" + std::to_string(&c - cases));
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    std::string out;
    ASSERT_EQ(0, Run({(dir / "velmora-weblaunch").string(), "--register"}, &out)) << out;
    const fs::path entry = data / "applications" / "velmora-weblaunch.desktop";
    const std::string text = ReadFile(entry);
    const std::string link = "velmora:run?app=Velmora&param=";
    EXPECT_EQ((std::vector<std::string>{(dir / "velmora-weblaunch").string(), link}), ExecAsTheRulesReadIt(entry, link))
        << text;
    if (c.xdgOpen) {
      EXPECT_NE(std::string::npos, text.find("\nExec=" + (dir / "velmora-weblaunch").string() + " %u\n")) << text;
    }
    if (c.gio) {
      EXPECT_EQ(0, Run({"/usr/bin/gio", "launch", entry.string(), link}, &out)) << out;
      EXPECT_TRUE(veltest::WaitUntil([&] { return fs::exists(mark); })) << text << out;
      fs::remove(mark);
    }
    if (c.xdgOpen) {
      EXPECT_EQ(0, Run({"/usr/bin/xdg-open", link}, &out)) << out << text;
      EXPECT_TRUE(veltest::WaitUntil([&] { return fs::exists(mark); })) << text << out;
      fs::remove(mark);
    }
  }
  for (const char* v :
       {"LD_LIBRARY_PATH", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_DATA_HOME", "DISPLAY", "BROWSER", "MARK"})
    unsetenv(v);
  setenv("HOME", savedHome.c_str(), 1);
  setenv("PATH", savedPath.c_str(), 1);
}

// An X server of its own (Xvfb, no key repeat): its display number, -1
// when it did not start.
int StartXvfb(pid_t* pid, const char* screen) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  *pid = fork();
  if (*pid == 0) {
    close(fds[0]);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-r", (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  std::string num;
  pollfd pf{fds[0], POLLIN, 0};
  char c = 0;
  while (*pid > 0 && poll(&pf, 1, veltest::Stretched(15000)) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') num += c;
  close(fds[0]);
  return num.empty() ? -1 : atoi(num.c_str());
}

// The visible windows a program shows, through its test port: "CLASS TEXT"
// per window.
std::vector<std::string> PortWindows(const std::string& port) {
  std::vector<std::string> out;
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  strncpy(a.sun_path, port.c_str(), sizeof a.sun_path - 1);
  if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || write(s, "windows\n", 8) != 8) {
    if (s >= 0) close(s);
    return out;
  }
  timeval limit = {veltest::Stretched(10000) / 1000, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string text;
  char buf[4096];
  for (ssize_t n; text.find("\n.\n") == std::string::npos && text != ".\n" && (n = read(s, buf, sizeof buf)) > 0;)
    text.append(buf, size_t(n));
  close(s);
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    // W HWND PARENT CLASS ID LEFT TOP RIGHT BOTTOM TEXT
    std::istringstream w(l);
    std::string tag, hwnd, parent, cls, rest;
    int id, left, top, right, bottom;
    if (w >> tag >> hwnd >> parent >> cls >> id >> left >> top >> right >> bottom && tag == "W") {
      std::getline(w, rest);
      out.push_back(cls + rest);
    }
  }
  return out;
}

// The handler's first box comes up on a real screen while the pointer lies
// in its full-screen window (where a bare X session puts it), and Enter
// answers it: the screen's thread, which feeds the pointer's moves to the
// window manager, must never be waited for by a thread holding the window
// manager's lock.
TEST_F(WebLinkHandlerTest, ItsBoxAnswersWithThePointerInTheFittedScreen) {
  pid_t xvfb = -1;
  const int display = StartXvfb(&xvfb, "1280x800x24");
  ASSERT_GE(display, 0) << "Xvfb did not start (scripts/install-deps installs it)";
  const std::string name = ":" + std::to_string(display);
  Display* d = XOpenDisplay(name.c_str());
  ASSERT_NE(nullptr, d);
  XWarpPointer(d, 0, DefaultRootWindow(d), 0, 0, 0, 0, 640, 400);
  XSync(d, False);

  const std::string exe = std::string(VELMORA_BIN_DIR) + "/velmora-weblaunch";
  const std::string link = "velmora:run?app=Nobody";
  const std::string port = (home / "port").string();
  std::vector<std::string> env = {"DISPLAY=" + name, "VELMORA_HOME=" + home.string(), "VELMORA_TEST_PORT=" + port,
                                  "PATH=/usr/bin:/bin"};
  // A sanitized run's options go with it: where its reports go, and the
  // suppressions of leaks inside system libraries.
  for (const char* v : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* value = getenv(v)) env.push_back(std::string(v) + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>(link.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(0, posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()));

  const std::string refusal = weblink::RefusalText("no program is recorded for \"Nobody\"");
  std::vector<std::string> shown;
  const bool boxUp = veltest::WaitUntil([&] {
    shown = PortWindows(port);
    for (const std::string& w : shown)
      if (w == "Static " + refusal) return true;
    return false;
  });
  EXPECT_TRUE(boxUp) << ::testing::PrintToString(shown);
  // Its desktop is about the box's size, centred, not the whole screen.
  std::vector<std::string> mapped;
  if (boxUp) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned count = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &count);
    for (unsigned i = 0; i < count; i++) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable)
        mapped.push_back(std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(a.width) + "x" +
                         std::to_string(a.height));
    }
    if (kids) XFree(kids);
    EXPECT_EQ(mapped.size(), 1u) << ::testing::PrintToString(mapped);
    int x = 0, y = 0, w = 0, h = 0;
    if (!mapped.empty()) sscanf(mapped[0].c_str(), "%d,%d %dx%d", &x, &y, &w, &h);
    EXPECT_TRUE(w >= 320 && w <= 640 && h >= 200 && h <= 300) << ::testing::PrintToString(mapped);
    EXPECT_TRUE(std::abs(x + w / 2 - 640) <= 1 && std::abs(y + h / 2 - 400) <= 1) << ::testing::PrintToString(mapped);
  }
  int st = 0;
  bool ended = false;
  if (boxUp) {
    const KeyCode enter = XKeysymToKeycode(d, XK_Return);
    XTestFakeKeyEvent(d, enter, True, CurrentTime);
    XTestFakeKeyEvent(d, enter, False, CurrentTime);
    XSync(d, False);
    ended = veltest::WaitUntil([&] { return waitpid(pid, &st, WNOHANG) == pid; });
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
  }
  EXPECT_TRUE(ended) << "the handler did not end once its box was answered";
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 2) << st;
  XCloseDisplay(d);
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
}

}  // namespace

namespace {

// A picture of the refusal box, for a look.
using boxshot::ShootBox;

TEST(WebLink, RefusalBoxPicture) {
  PlatformTest_UseHeadlessDisplay();
  boxshot::File() = ::testing::TempDir() + "weblaunch_refused.png";
  ::SetTimer(nullptr, 0, 20, ShootBox);
  EXPECT_EQ(IDOK, MessageBoxA(nullptr, weblink::RefusalText("a server address that does not parse").c_str(), "Velmora",
                              MB_OK | MB_ICONSTOP));
  EXPECT_TRUE(fs::exists(boxshot::File())) << boxshot::File();
}

}  // namespace
