// Registry stand-in: see winreg.h. The store is a text file, one line per
// key ("K <hex path>") and per value ("V <hex name> <type> <hex data>")
// after its key. Changes are written to a new file that replaces the old
// one, under an exclusive lock of "registry.lock", so that concurrent
// writers of the user's processes never lose each other's keys.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "kernel_internal.h"
#include "windows.h"
#include "winreg.h"
#include "shlwapi.h"

namespace {

struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};
struct Key {
  std::string path;
  std::map<std::string, Value> values;  // by lower-case name
};
using Store = std::map<std::string, Key>;  // by lower-case path

// An open key: its full path ("HKLM\\Software\\Zel").
struct OpenKey {
  std::string path;
};

std::mutex& RegLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Hex(const std::string& s) {
  static const char d[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out.empty() ? "-" : out;
}

std::string Unhex(const std::string& s) {
  std::string out;
  if (s == "-") return out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) out += static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16));
  return out;
}

std::string StoreFile() {
  std::string dir = velmora::kernel::RegistryDir();
  return dir.empty() ? std::string() : dir + "/registry";
}

Store Load(const std::string& file) {
  Store st;
  std::ifstream in(file);
  std::string line;
  Key* cur = nullptr;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string tag, a, b, c;
    ls >> tag >> a;
    try {
      if (tag == "K") {
        std::string path = Unhex(a);
        cur = &st[Lower(path)];
        cur->path = path;
      } else if (tag == "V" && cur) {
        ls >> b >> c;
        Value v;
        v.name = Unhex(a);
        v.type = static_cast<DWORD>(std::stoul(b));
        v.data = Unhex(c);
        cur->values[Lower(v.name)] = v;
      }
    } catch (...) {
      // A damaged line is skipped.
    }
  }
  return st;
}

bool Save(const std::string& file, const Store& st) {
  std::string tmp = file + ".new";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  std::string text;
  for (auto& [k, key] : st) {
    text += "K " + Hex(key.path) + "\n";
    for (auto& [n, v] : key.values) text += "V " + Hex(v.name) + " " + std::to_string(v.type) + " " + Hex(v.data) + "\n";
  }
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = fsync(fd) == 0 && ok;
  close(fd);
  return ok && rename(tmp.c_str(), file.c_str()) == 0;
}

// Runs fn on the store under the in-process and the per-user file locks;
// saves when fn returns true for `changed`.
template <class Fn>
LSTATUS WithStore(bool write, Fn fn) {
  std::lock_guard<std::mutex> lk(RegLock());
  std::string file = StoreFile();
  if (file.empty()) return ERROR_ACCESS_DENIED;
  int lockFd = open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd < 0) return ERROR_ACCESS_DENIED;
  flock(lockFd, write ? LOCK_EX : LOCK_SH);
  Store st = Load(file);
  bool changed = false;
  LSTATUS r = fn(st, changed);
  if (r == ERROR_SUCCESS && changed && !Save(file, st)) r = ERROR_ACCESS_DENIED;
  close(lockFd);
  return r;
}

const char* RootName(HKEY h) {
  if (h == HKEY_CLASSES_ROOT) return "HKCR";
  if (h == HKEY_CURRENT_USER) return "HKCU";
  if (h == HKEY_LOCAL_MACHINE) return "HKLM";
  if (h == HKEY_USERS) return "HKU";
  return nullptr;
}

bool IsRoot(HKEY h) { return RootName(h) != nullptr; }

// Full path of sub under h; false for an unknown handle or a bad name.
bool FullPath(HKEY h, LPCSTR sub, std::string* out) {
  std::string base;
  if (const char* r = RootName(h)) {
    base = r;
  } else if (h) {
    base = reinterpret_cast<OpenKey*>(h)->path;
  } else {
    return false;
  }
  std::string s = sub ? sub : "";
  while (!s.empty() && s.back() == '\\') s.pop_back();
  if (!s.empty() && s[0] == '\\') return false;
  if (s.find("\\\\") != std::string::npos || s.size() > 255) return false;
  *out = s.empty() ? base : base + "\\" + s;
  return true;
}

HKEY NewHandle(const std::string& path) { return reinterpret_cast<HKEY>(new OpenKey{path}); }

}  // namespace

LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
  std::string path;
  if (!phkResult || !FullPath(hKey, lpSubKey, &path)) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  bool root = path.find('\\') == std::string::npos;
  LSTATUS r = root ? ERROR_SUCCESS : WithStore(false, [&](Store& st, bool&) -> LSTATUS {
    return st.count(Lower(path)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
  if (r == ERROR_SUCCESS) *phkResult = NewHandle(path);
  return r;
}

LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM,
                               const struct _SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
  std::string path;
  if (!phkResult || !FullPath(hKey, lpSubKey, &path)) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  bool created = false;
  LSTATUS r = WithStore(true, [&](Store& st, bool& changed) -> LSTATUS {
    // The key and every parent below the root.
    for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
      size_t end = path.find('\\', at + 1);
      std::string p = path.substr(0, end);
      Key& k = st[Lower(p)];
      if (k.path.empty()) {
        k.path = p;
        changed = true;
        created = end == std::string::npos;
      }
    }
    return ERROR_SUCCESS;
  });
  if (r != ERROR_SUCCESS) return r;
  *phkResult = NewHandle(path);
  if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                                LPDWORD lpcbData) {
  std::string path;
  if (!FullPath(hKey, nullptr, &path) || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  return WithStore(false, [&](Store& st, bool&) -> LSTATUS {
    auto k = st.find(Lower(path));
    if (k == st.end()) return ERROR_FILE_NOT_FOUND;
    auto v = k->second.values.find(Lower(lpValueName ? lpValueName : ""));
    if (v == k->second.values.end()) return ERROR_FILE_NOT_FOUND;
    if (lpType) *lpType = v->second.type;
    DWORD need = static_cast<DWORD>(v->second.data.size());
    if (lpData && *lpcbData < need) {
      *lpcbData = need;
      return ERROR_MORE_DATA;
    }
    if (lpData) memcpy(lpData, v->second.data.data(), need);
    if (lpcbData) *lpcbData = need;
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  std::string path;
  if (!FullPath(hKey, nullptr, &path) || (cbData && !lpData)) return ERROR_INVALID_PARAMETER;
  if (path.find('\\') == std::string::npos) return ERROR_ACCESS_DENIED;  // no values on a root
  return WithStore(true, [&](Store& st, bool& changed) -> LSTATUS {
    auto k = st.find(Lower(path));
    if (k == st.end()) return ERROR_FILE_NOT_FOUND;  // deleted meanwhile
    Value v;
    v.name = lpValueName ? lpValueName : "";
    v.type = dwType;
    v.data.assign(reinterpret_cast<const char*>(lpData), cbData);
    // A string is kept with its terminating zero even when the caller left it out.
    if ((dwType == REG_SZ || dwType == REG_EXPAND_SZ) && (v.data.empty() || v.data.back() != '\0')) v.data += '\0';
    k->second.values[Lower(v.name)] = v;
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  std::string path;
  if (!FullPath(hKey, nullptr, &path)) return ERROR_INVALID_PARAMETER;
  return WithStore(true, [&](Store& st, bool& changed) -> LSTATUS {
    auto k = st.find(Lower(path));
    if (k == st.end() || !k->second.values.erase(Lower(lpValueName ? lpValueName : ""))) return ERROR_FILE_NOT_FOUND;
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  if (!hKey) return ERROR_INVALID_HANDLE;
  if (!IsRoot(hKey)) delete reinterpret_cast<OpenKey*>(hKey);
  return ERROR_SUCCESS;
}

namespace {
// Deletes the key sub of h; with tree, its subkeys too, else only a key
// without subkeys (ERROR_ACCESS_DENIED otherwise), as Windows does.
LSTATUS DeleteKey(HKEY hKey, LPCSTR lpSubKey, bool tree) {
  std::string path;
  if (!FullPath(hKey, lpSubKey, &path)) return ERROR_INVALID_PARAMETER;
  if (path.find('\\') == std::string::npos) return ERROR_ACCESS_DENIED;  // never a root
  return WithStore(true, [&](Store& st, bool& changed) -> LSTATUS {
    const std::string key = Lower(path);
    auto k = st.find(key);
    if (k == st.end()) return ERROR_FILE_NOT_FOUND;
    const std::string prefix = key + "\\";
    auto below = st.lower_bound(prefix);
    const bool hasSubkeys = below != st.end() && below->first.compare(0, prefix.size(), prefix) == 0;
    if (hasSubkeys && !tree) return ERROR_ACCESS_DENIED;
    while (below != st.end() && below->first.compare(0, prefix.size(), prefix) == 0) below = st.erase(below);
    st.erase(key);
    changed = true;
    return ERROR_SUCCESS;
  });
}
}  // namespace

LSTATUS WINAPI SHDeleteEmptyKeyA(HKEY hKey, LPCSTR lpSubKey) { return DeleteKey(hKey, lpSubKey, false); }

LSTATUS WINAPI SHDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) { return DeleteKey(hKey, lpSubKey, true); }
