// Modules: LoadLibrary over dlopen (Windows names "X.dll" to our "libX.so"),
// FreeLibrary, GetProcAddress, GetModuleHandle(Ex), GetModuleFileName.

#include <dlfcn.h>
#include <limits.h>
#include <link.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "kernel_internal.h"
#include "library_folder.h"
#include "platform_internal.h"

using namespace velmora::kernel;

namespace {
std::atomic<void (*)()> g_moduleLoadHook{nullptr};

void* MainProgram() {
  static void* main = dlopen(nullptr, RTLD_LAZY);
  return main;
}

// The folder of the library this code is in. The product's libraries lie
// beside it; dlopen finds them there through this library's run path only
// when the call really comes from here, not when a tool (ThreadSanitizer,
// say) wraps dlopen and calls it from its own library.
std::string OwnFolder() {
  static const std::string folder = [] {
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&MainProgram), &info) || !info.dli_fname || !*info.dli_fname)
      return std::string();
    char real[PATH_MAX];
    return realpath(info.dli_fname, real) ? DirName(real) : std::string();
  }();
  return folder;
}

// "X.dll" or "X" -> "libX.so"; other names stay.
std::string LibraryFileName(const std::string& base) {
  if (EndsWithNoCase(base, ".dll")) return "lib" + base.substr(0, base.size() - 4) + ".so";
  if (base.find('.') == std::string::npos) return "lib" + base + ".so";
  return base;
}
}  // namespace

void velmora::SetModuleLoadHook(void (*hook)()) { g_moduleLoadHook.store(hook); }

std::string velmora::LibraryFolder() { return OwnFolder(); }

HMODULE WINAPI LoadLibraryA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string win = name;
  size_t cut = win.find_last_of("\\/");
  std::string base = LibraryFileName(cut == std::string::npos ? win : win.substr(cut + 1));
  std::vector<std::string> candidates;
  if (cut != std::string::npos) {
    candidates.push_back(velmora::MapPath(name));
    candidates.push_back(velmora::MapPath((win.substr(0, cut + 1) + base).c_str()));
  } else {
    candidates.push_back(Join(velmora::ProgramFolder(), base));
    candidates.push_back(Join(DirName(ExePath()), base));
    if (!OwnFolder().empty()) candidates.push_back(Join(OwnFolder(), base));
    candidates.push_back(base);  // the system's search
  }
  for (const auto& c : candidates) {
    if (c.find('/') != std::string::npos && !Exists(c)) continue;
    if (void* h = dlopen(c.c_str(), RTLD_NOW)) {
      if (auto hook = g_moduleLoadHook.load()) hook();
      return reinterpret_cast<HMODULE>(h);
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

BOOL WINAPI FreeLibrary(HMODULE h) {
  if (!h || dlclose(h) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE h, LPCSTR name) {
  if (!h || !name || IS_INTRESOURCE(name)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* sym = dlsym(h, name);
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  if (!name) return reinterpret_cast<HMODULE>(MainProgram());
  std::string win = name;
  size_t cut = win.find_last_of("\\/");
  std::string base = cut == std::string::npos ? win : win.substr(cut + 1);
  if (EndsWithNoCase(base, ".exe")) return reinterpret_cast<HMODULE>(MainProgram());
  void* h = dlopen(LibraryFileName(base).c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!h) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  dlclose(h);  // GetModuleHandle takes no reference
  return reinterpret_cast<HMODULE>(h);
}

BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* out) {
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *out = nullptr;
  if (!(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)) {
    HMODULE h = GetModuleHandleA(name);
    if (h && name && !(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) {
      link_map* lm = nullptr;  // take the reference the caller will FreeLibrary
      if (dlinfo(h, RTLD_DI_LINKMAP, &lm) == 0 && lm && lm->l_name[0]) dlopen(lm->l_name, RTLD_LAZY);
    }
    *out = h;
    return h != nullptr;
  }
  Dl_info info;
  link_map* lm = nullptr;
  if (!dladdr1(name, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) || !lm) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (!lm->l_name[0]) {
    *out = reinterpret_cast<HMODULE>(MainProgram());
    return TRUE;
  }
  void* h = dlopen(lm->l_name, RTLD_LAZY | RTLD_NOLOAD);
  if (!h) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) dlclose(h);
  *out = reinterpret_cast<HMODULE>(h);
  return TRUE;
}

DWORD WINAPI GetModuleFileNameA(HMODULE h, LPSTR buf, DWORD size) {
  std::string exe = ExePath();
  std::string linuxPath;
  link_map* lm = nullptr;
  if (h && h != reinterpret_cast<HMODULE>(MainProgram())) {
    if (dlinfo(h, RTLD_DI_LINKMAP, &lm) != 0 || !lm) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
  }
  std::string name;
  std::string folder;
  if (!lm || !lm->l_name[0]) {
    name = BaseName(exe);
    if (!EndsWithNoCase(name, ".exe")) name += ".exe";
    folder = velmora::ProgramFolder();
  } else {
    char real[PATH_MAX];
    linuxPath = realpath(lm->l_name, real) ? real : lm->l_name;
    name = BaseName(linuxPath);
    if (name.size() > 6 && name.compare(0, 3, "lib") == 0 && name.compare(name.size() - 3, 3, ".so") == 0)
      name = name.substr(3, name.size() - 6) + ".dll";
    folder = DirName(linuxPath);
    // Our libraries sit beside the program: they follow VELMORA_HOME with it.
    char realExeDir[PATH_MAX];
    if (realpath(DirName(exe).c_str(), realExeDir) && folder == realExeDir) folder = velmora::ProgramFolder();
  }
  std::string win = WindowsForm(Join(folder, name));
  if (!buf || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (win.size() >= size) {
    memcpy(buf, win.c_str(), size - 1);
    buf[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  memcpy(buf, win.c_str(), win.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(win.size());
}
