// A program that shows a web page and then starts another program, as
// Velmora starts the updater, roomhop, the player or the browser: what the
// engine and that program are given.
//   velweb_child_probe FOLDER OUT
// writes its own environment as it starts to OUT.own, opens a page of a
// web double of its own with the engine keeping its data in FOLDER, then,
// with the page shown, writes the environment of the engine's network
// process to OUT.engine and starts itself through CreateProcess to write
// its environment to OUT.child:
//   velweb_child_probe --env-to FILE
// A line on standard output says what went wrong; the exit status is 0 when
// everything was written.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestWait.h"
#include "WebServerDouble.h"
#include "critsec.h"
#include "velweb.h"
#include "windows.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

bool WriteEnvironment(const std::string& file) {
  std::ofstream out(file);
  for (char** e = environ; e && *e; ++e) out << *e << '\n';
  return bool(out);
}

// The environment of the engine's network process, which runs outside the
// page sandbox (so it can be read) and is up once a page was shown.
bool WriteEngineEnvironment(const std::string& file) {
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream cmd(e.path() / "cmdline"), stat(e.path() / "stat");
    std::string argv0, line;
    if (!std::getline(cmd, argv0, '\0') || argv0.find("WebKitNetworkProcess") == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos ||
        sscanf(line.c_str() + line.rfind(')') + 1, " %c %d", &state, &ppid) != 2 || ppid != getpid())
      continue;
    std::ifstream env(e.path() / "environ");
    std::ofstream out(file);
    for (std::string v; std::getline(env, v, '\0');) out << v << '\n';
    return bool(out);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--env-to") == 0) return WriteEnvironment(argv[2]) ? 0 : 1;
  if (argc != 3) {
    printf("usage: %s FOLDER OUT | --env-to FILE\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1], out = argv[2];
  if (!WriteEnvironment(out + ".own")) return printf("cannot write %s.own\n", out.c_str()), 1;

  webdouble::WebServerDouble server;
  if (!server.Start()) return printf("no web double\n"), 1;
  server.Serve("/shown.htm", "text/html", "<html><head><title>shown</title></head><body>shown</body></html>");
  velweb::Browser::UseEngine(true, folder);
  std::string why;
  if (!velweb::Browser::EngineAvailable(&why)) return printf("no engine: %s\n", why.c_str()), 1;
  // The engine wakes this thread when it has something to apply (Pump),
  // from its own thread until the page is gone: what the callbacks use is
  // made before the page, so it outlives it.
  CStdMutex mu;
  std::condition_variable cv;
  bool shown = false;
  velweb::Browser page;
  velweb::Browser::UseEngine(false);
  page.On().wake = [&] {
    CMutexScope g(mu);
    cv.notify_all();
  };
  page.On().documentComplete = [&](const std::string&) { shown = true; };
  page.SetSize(320, 200);
  if (!page.Navigate(server.Url("/shown.htm"))) return printf("not navigated\n"), 1;
  // A sandboxed web process may take minutes to start on a busy machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(veltest::Stretched(240000));
  for (;;) {
    page.Pump();
    if (shown) break;
    if (std::chrono::steady_clock::now() > deadline) return printf("the page was not shown\n"), 1;
    CMutexScope g(mu);
    g.WaitFor(cv, std::chrono::milliseconds(5));
  }
  if (!WriteEngineEnvironment(out + ".engine")) return printf("no network process of the engine\n"), 1;

  std::string line = "\"" + fs::read_symlink("/proc/self/exe").string() + "\" --env-to \"" + out + ".child\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return printf("CreateProcess failed: %lu\n", (unsigned long)GetLastError()), 1;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  server.Stop();
  return code == 0 ? 0 : (printf("the started program ended with %lu\n", (unsigned long)code), 1);
}
