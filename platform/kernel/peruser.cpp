// Per-user state of the kernel stand-in that outlives a process or is seen
// by other processes of the same user: names of events (a marker file per
// name, held with a shared lock by every process that has the event open)
// and the registry stand-in's folder.
//
// Folders, both owner-only (0700): with $VELMORA_HOME set (tests) its
// ".objects" and itself; otherwise the user's runtime folder (see
// UserRuntimeFolder) for named objects and $XDG_CONFIG_HOME/velmora (or
// ~/.config/velmora) for the registry. A folder that is not a real folder
// owned by the user is not used, nor a folder of named objects that others
// may enter.

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel_internal.h"
#include "userfolder.h"

namespace velmora::kernel {
namespace {

std::string Env(const char* name) {
  const char* v = getenv(name);
  return v && *v ? std::string(v) : std::string();
}

// Creates dir (and, for the defaults, its parent) owner-only; true when it
// is a folder of ours, not a link.
bool PrivateDir(const std::string& dir) {
  if (dir.empty()) return false;
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) mkdir(dir.substr(0, slash).c_str(), 0700);
  mkdir(dir.c_str(), 0700);
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  if ((st.st_mode & 077) != 0) chmod(dir.c_str(), 0700);
  return true;
}

// A folder of named objects: made owner-only (with its parents) when
// missing; one already there must be a real folder of the user's that no
// one else may enter, for what another user could put into it would be
// taken as the user's own objects.
bool ObjectDir(const std::string& dir) {
  if (dir.empty() || dir[0] != '/') return false;
  for (size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1))
    mkdir(dir.substr(0, slash).c_str(), 0700);
  mkdir(dir.c_str(), 0700);
  struct stat st;
  return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (home.empty()) {
    const passwd* pw = getpwuid(getuid());
    if (pw && pw->pw_dir) home = pw->pw_dir;
  }
  return home;
}

std::string Escape(const char* name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    if (isalnum(*p) || *p == '_' || *p == '-' || *p == '.') {
      out += static_cast<char>(*p);
    } else {
      out += '%';
      out += hex[*p >> 4];
      out += hex[*p & 15];
    }
  }
  return out;
}

bool SameFile(int fd, const std::string& path) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

}  // namespace

std::string NamedObjectDir() {
  std::string home = Env("VELMORA_HOME");
  if (home.empty()) return velmora::UserRuntimeFolder();
  std::string dir = home + "/.objects";
  return PrivateDir(dir) ? dir : std::string();
}

std::string RegistryDir() {
  std::string dir = Env("VELMORA_HOME");
  if (dir.empty()) {
    std::string cfg = Env("XDG_CONFIG_HOME");
    if (cfg.empty()) {
      std::string home = Env("HOME");
      if (home.empty()) return {};
      cfg = home + "/.config";
      mkdir(cfg.c_str(), 0700);
    }
    dir = cfg + "/velmora";
  }
  return PrivateDir(dir) ? dir : std::string();
}

std::string SharedNamePath(const char* kind, const char* name) {
  if (!name || !*name) return {};
  std::string dir = NamedObjectDir();
  std::string esc = Escape(name);
  if (dir.empty() || esc.size() > 200) return {};
  return dir + "/" + kind + "." + esc;
}

int HoldSharedName(const std::string& path, bool* heldElsewhere) {
  *heldElsewhere = false;
  if (path.empty()) return -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    bool alone = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (flock(fd, LOCK_SH) == 0 && SameFile(fd, path)) {
      *heldElsewhere = !alone;
      return fd;
    }
    close(fd);  // the marker was removed meanwhile: make a new one
  }
  return -1;
}

int OpenSharedName(const std::string& path) {
  if (path.empty()) return -1;
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Nobody holds it: a marker left by a process that died.
    if (SameFile(fd, path)) unlink(path.c_str());
    close(fd);
    return -1;
  }
  if (flock(fd, LOCK_SH) != 0 || !SameFile(fd, path)) {
    close(fd);
    return -1;
  }
  return fd;
}

void ReleaseSharedName(const std::string& path, int fd) {
  if (fd < 0) return;
  close(fd);
  int probe = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (probe < 0) return;
  if (flock(probe, LOCK_EX | LOCK_NB) == 0 && SameFile(probe, path)) unlink(path.c_str());
  close(probe);
}

}  // namespace velmora::kernel

namespace velmora {

std::string UserRuntimeFolder() {
  std::string dir;
  const std::string run = kernel::Env("XDG_RUNTIME_DIR");
  if (!run.empty()) {
    dir = run + "/velmora";
  } else {
    // No session's runtime folder (the print service, ssh without a login
    // session): one in the home, which no other user can make first, as
    // he could a name in /tmp. Per machine, for a home may be shared.
    const std::string home = kernel::HomeFolder();
    if (home.empty()) return {};
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || !host[0]) snprintf(host, sizeof host, "localhost");
    dir = home + "/.cache/velmora/run-" + kernel::Escape(host);
  }
  return kernel::ObjectDir(dir) ? dir : std::string();
}

}  // namespace velmora
