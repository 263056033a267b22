// Environment: Get/SetEnvironmentVariable, GetComputerName, GetUserName.

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel_internal.h"
#include "platform_internal.h"

using namespace velmora::kernel;

// ---- environment ----------------------------------------------------------------

DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buf, DWORD size) {
  const char* v = name ? getenv(name) : nullptr;
  if (!v) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  size_t len = strlen(v);
  if (!buf || size <= len) return static_cast<DWORD>(len + 1);
  memcpy(buf, v, len + 1);
  return static_cast<DWORD>(len);
}

BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
  if (!name) return FALSE;
  int r = value ? setenv(name, value, 1) : unsetenv(name);
  return r == 0;
}

BOOL WINAPI GetComputerNameA(LPSTR buf, LPDWORD size) {
  if (!size) return FALSE;
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  size_t len = strlen(host);
  if (!buf || *size <= len) {
    *size = static_cast<DWORD>(len + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  memcpy(buf, host, len + 1);
  *size = static_cast<DWORD>(len);
  return TRUE;
}

BOOL WINAPI GetUserNameA(LPSTR buf, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name;
  char pwbuf[4096];
  struct passwd pw, *found = nullptr;
  if (getpwuid_r(getuid(), &pw, pwbuf, sizeof pwbuf, &found) == 0 && found) name = found->pw_name;
  if (name.empty() && getenv("USER")) name = getenv("USER");
  if (!buf || *size <= name.size()) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(buf, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size() + 1);
  return TRUE;
}

// ---- screen settings --------------------------------------------------------------

const char* velmora::ScreenSetting(const char* name) {
  // "VELMORA_SCREEN_POS" -> "VELMORA_ROOMHOP_SCREEN_POS" for roomhop.
  const char* rest = strncmp(name, "VELMORA_", 8) == 0 ? name + 8 : name;
  std::string own = "VELMORA_";
  for (const char* p = program_invocation_short_name; p && *p; ++p)
    own += isalnum(static_cast<unsigned char>(*p)) ? char(toupper(static_cast<unsigned char>(*p))) : '_';
  own += '_';
  own += rest;
  if (const char* v = getenv(own.c_str())) return v;
  return getenv(name);
}
