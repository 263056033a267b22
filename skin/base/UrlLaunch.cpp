#include "UrlLaunch.h"
#include "SkinHost.h"

#include <spawn.h>
#include <sys/stat.h>
#include <strings.h>
#include <sys/wait.h>

#include <string>

extern char** environ;

namespace {
bool SpawnDetached(const char* const* argv) {
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
  // The launcher returns at once; reap it so no zombie stays behind.
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
BrowserLauncher g_launcher = SpawnDetached;
int SpawnAndReap(const char* const* argv) { return SpawnDetached(argv) ? 1 : 0; }
FolderLauncher g_folderLauncher = SpawnAndReap;
}  // namespace

namespace {
bool IsSpaceOrControl(char c) { return (unsigned char)c <= 0x20 || c == 0x7F; }
}  // namespace

UrlFault BrowsableUrlFault(const char* url) {
  if (!url) return UrlFault::kScheme;
  size_t skip = 0;
  if (strncasecmp(url, "http://", 7) == 0)
    skip = 7;
  else if (strncasecmp(url, "https://", 8) == 0)
    skip = 8;
  else
    return UrlFault::kScheme;
  if (url[skip] == 0) return UrlFault::kNoHost;
  for (const char* p = url; *p; ++p)
    if (IsSpaceOrControl(*p)) return UrlFault::kSpaceOrControl;
  return UrlFault::kNone;
}

bool IsBrowsableUrl(const char* url) { return BrowsableUrlFault(url) == UrlFault::kNone; }

std::string TypedUrl(std::string_view typed) {
  auto edge = [](char c) { return (unsigned char)c <= 0x20; };
  size_t from = 0, to = typed.size();
  while (from < to && edge(typed[from])) ++from;
  while (to > from && edge(typed[to - 1])) --to;
  std::string kept;
  for (char c : typed.substr(from, to - from))
    if (c != '\t' && c != '\n' && c != '\r') kept += c;
  // The host name ends at the first '/', '?' or '#' after the scheme.
  const size_t scheme = kept.find("://");
  if (scheme == std::string::npos) return kept;
  const size_t rest = kept.find_first_of("/?#", scheme + 3);
  if (rest == std::string::npos) return kept;
  std::string out = kept.substr(0, rest);
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : std::string_view(kept).substr(rest)) {
    if (IsSpaceOrControl(c)) {
      out += '%';
      out += kHex[(unsigned char)c >> 4];
      out += kHex[(unsigned char)c & 15];
    } else {
      out += c;
    }
  }
  return out;
}

bool OpenUrlInBrowser(const char* url) {
  if (!IsBrowsableUrl(url)) return false;
  const char* argv[] = {"xdg-open", url, nullptr};
  return g_launcher(argv);
}

void SetBrowserLauncher(BrowserLauncher launcher) { g_launcher = launcher ? launcher : SpawnDetached; }

int OpenFolderInFileManager(const char* szWinPath) {
  if (!szWinPath || !*szWinPath) return 0;
  std::string path = szWinPath;
  for (char& c : path)
    if (c == '\\') c = '/';
  struct stat st = {};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SkinLog("Not a folder, not opened: %s\n", szWinPath);
    return 0;
  }
  SkinLog("Opening folder %s\n", szWinPath);
  const char* argv[] = {"xdg-open", path.c_str(), nullptr};
  return g_folderLauncher(argv);
}

void SetFolderLauncher(FolderLauncher launcher) { g_folderLauncher = launcher ? launcher : SpawnAndReap; }
