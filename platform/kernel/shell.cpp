// ShellExecuteA's "print" verb: see shellapi.h.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include <cstring>
#include <string>
#include <vector>

#include "kernel_internal.h"
#include "platform_internal.h"
#include "shellapi.h"
#include "winspool.h"

extern char** environ;

namespace {

HINSTANCE Result(INT_PTR v) { return reinterpret_cast<HINSTANCE>(v); }

// The companion named by the default printer's driver; "" when none.
std::string DefaultPrinterCompanion() {
  char name[256];
  DWORD n = sizeof name;
  if (!GetDefaultPrinterA(name, &n)) return {};
  HANDLE h = nullptr;
  if (!OpenPrinterA(name, &h, nullptr)) return {};
  DWORD needed = 0;
  GetPrinterDriverA(h, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed ? needed : 1);
  std::string companion;
  if (needed && GetPrinterDriverA(h, nullptr, 2, buf.data(), needed, &needed)) {
    auto* d = reinterpret_cast<DRIVER_INFO_2A*>(buf.data());
    if (d->pDriverPath) companion = d->pDriverPath;
  }
  ClosePrinter(h);
  // A bare program name of the program folder, nothing else.
  if (companion.empty() || companion.find_first_of("/\\") != std::string::npos || companion[0] == '.') return {};
  return velmora::ProgramFolder() + "/" + companion;
}

}  // namespace

HINSTANCE WINAPI ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, INT) {
  if (!verb || strcmp(verb, "print") != 0 || !file || !*file) return Result(SE_ERR_NOASSOC);
  const std::string path = velmora::MapPath(file);
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Result(SE_ERR_FNF);
  const std::string companion = DefaultPrinterCompanion();
  if (companion.empty() || access(companion.c_str(), X_OK) != 0) return Result(SE_ERR_NOASSOC);
  std::vector<char*> args = {const_cast<char*>(companion.c_str()), const_cast<char*>(path.c_str()), nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, companion.c_str(), nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return Result(SE_ERR_NOASSOC);
  // Nobody waits for it here: a reaper thread keeps it from staying a zombie.
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return Result(42);
}
