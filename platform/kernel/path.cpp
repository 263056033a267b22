// Path rules and path names.
//
// Implements: velmora::MapPath and ProgramFolder (Windows paths to ours),
// the Windows form of our paths, GetFullPathName, _splitpath/_makepath, and
// the path helpers the file and module code share.

#include <dirent.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kernel_internal.h"
#include "platform_internal.h"

namespace velmora::kernel {
namespace {

// The entry of folder `dir` whose name equals `name` ignoring ASCII case.
bool FindNoCase(const std::string& dir, const std::string& name, std::string* found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      *found = e->d_name;
      ok = true;
      break;
    }
  }
  closedir(d);
  return ok;
}

// Our file name for a Windows program or library name: "X.exe" -> "X",
// "X.dll" -> "libX.so"; empty when it is neither.
std::string NativeModuleName(const std::string& name) {
  if (EndsWithNoCase(name, ".exe")) return name.substr(0, name.size() - 4);
  if (EndsWithNoCase(name, ".dll")) return "lib" + name.substr(0, name.size() - 4) + ".so";
  return {};
}
}  // namespace

bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

bool EndsWithNoCase(const std::string& s, const char* suffix) {
  size_t n = strlen(suffix);
  return s.size() > n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

DWORD CopyOut(const std::string& s, LPSTR buf, DWORD size) {
  // Windows convention: length without the terminator when it fits, else
  // the size needed including the terminator.
  if (!buf || size <= s.size()) return static_cast<DWORD>(s.size() + 1);
  memcpy(buf, s.c_str(), s.size() + 1);
  return static_cast<DWORD>(s.size());
}

std::string ExePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return buf;
}

std::string DirName(const std::string& p) {
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

std::string BaseName(const std::string& p) {
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string WindowsForm(const std::string& linuxPath) {
  std::string out = linuxPath;
  std::replace(out.begin(), out.end(), '/', '\\');
  if (!out.empty() && out[0] == '\\') out = "C:" + out;
  return out;
}

}  // namespace velmora::kernel

using namespace velmora::kernel;

// ---- path rules -------------------------------------------------------------

std::string velmora::ProgramFolder() {
  const char* home = getenv("VELMORA_HOME");
  if (home && *home) {
    std::string h = home;
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    return h;
  }
  return DirName(ExePath());
}

std::string velmora::kernel::PlainPath(const char* winPath) {
  std::string p = winPath;
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.size() >= 2 && isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    p.erase(0, 2);
    if (p.empty() || p[0] != '/') p.insert(0, "/");
  }
  return p;
}

std::string velmora::MapPath(const char* winPath) {
  if (!winPath) return {};
  std::string p = kernel::PlainPath(winPath);
  if (p.empty() || Exists(p)) return p;

  // Resolve component by component: exact name, then (last component) our
  // program/library name, then a case-insensitive match; a component that
  // matches nothing ends the resolution (the rest is kept as written).
  std::vector<std::string> parts;
  size_t start = 0;
  bool absolute = p[0] == '/';
  while (start <= p.size()) {
    size_t slash = p.find('/', start);
    if (slash == std::string::npos) slash = p.size();
    if (slash > start) parts.push_back(p.substr(start, slash - start));
    start = slash + 1;
  }
  bool trailingSlash = p.size() > 1 && p.back() == '/';
  std::string cur = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& comp = parts[i];
    std::string cand = Join(cur, comp);
    bool last = i + 1 == parts.size();
    std::string native = last ? NativeModuleName(comp) : std::string();
    std::string found;
    if (comp == "." || comp == ".." || Exists(cand)) {
      cur = cand;
    } else if (!native.empty() && Exists(Join(cur, native))) {
      cur = Join(cur, native);
    } else if (FindNoCase(cur, comp, &found) || (!native.empty() && FindNoCase(cur, native, &found))) {
      cur = Join(cur, found);
    } else {
      for (size_t j = i; j < parts.size(); ++j) cur = Join(cur, parts[j]);
      break;
    }
  }
  if (trailingSlash) cur += "/";
  return cur;
}

// ---- path names -----------------------------------------------------------------

DWORD WINAPI GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buf, LPSTR* filePart) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::string p = name;
  std::replace(p.begin(), p.end(), '/', '\\');
  std::string full;
  if (p.size() >= 2 && p[1] == ':') {
    full = p;
  } else if (p[0] == '\\') {
    full = "C:" + p;
  } else {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return 0;
    full = WindowsForm(cwd);
    if (full.back() != '\\') full += '\\';
    full += p;
  }
  // Fold "." and ".." components.
  std::vector<std::string> parts;
  std::string drive = full.substr(0, 2);
  size_t pos = 3;
  while (pos <= full.size()) {
    size_t next = full.find('\\', pos);
    if (next == std::string::npos) next = full.size();
    std::string comp = full.substr(pos, next - pos);
    if (comp == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!comp.empty() && comp != ".") {
      parts.push_back(comp);
    }
    pos = next + 1;
  }
  std::string out = drive + "\\";
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "\\" : "") + parts[i];
  if (p.back() == '\\' && out.back() != '\\') out += '\\';
  DWORD r = CopyOut(out, buf, size);
  if (filePart && buf && r < size) {
    char* slash = strrchr(buf, '\\');
    *filePart = slash && slash[1] ? slash + 1 : nullptr;
  }
  return r;
}

void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
  if (drive) *drive = 0;
  if (dir) *dir = 0;
  if (fname) *fname = 0;
  if (ext) *ext = 0;
  if (!path) return;
  const char* p = path;
  if (p[0] && p[1] == ':') {
    if (drive) {
      drive[0] = p[0];
      drive[1] = ':';
      drive[2] = 0;
    }
    p += 2;
  }
  const char* lastSlash = nullptr;
  for (const char* q = p; *q; ++q)
    if (*q == '\\' || *q == '/') lastSlash = q;
  const char* name = p;
  if (lastSlash) {
    size_t n = std::min<size_t>(lastSlash + 1 - p, _MAX_DIR - 1);
    if (dir) {
      memcpy(dir, p, n);
      dir[n] = 0;
    }
    name = lastSlash + 1;
  }
  const char* dot = strrchr(name, '.');
  size_t nameLen = dot ? static_cast<size_t>(dot - name) : strlen(name);
  if (fname) {
    size_t n = std::min<size_t>(nameLen, _MAX_FNAME - 1);
    memcpy(fname, name, n);
    fname[n] = 0;
  }
  if (ext && dot) {
    size_t n = std::min<size_t>(strlen(dot), _MAX_EXT - 1);
    memcpy(ext, dot, n);
    ext[n] = 0;
  }
}

void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext) {
  if (!path) return;
  std::string out;
  if (drive && *drive) {
    out += drive[0];
    out += ':';
  }
  if (dir && *dir) {
    out += dir;
    if (out.back() != '\\' && out.back() != '/') out += '\\';
  }
  if (fname) out += fname;
  if (ext && *ext) {
    if (*ext != '.') out += '.';
    out += ext;
  }
  size_t n = std::min<size_t>(out.size(), _MAX_PATH - 1);
  memcpy(path, out.c_str(), n);
  path[n] = 0;
}
