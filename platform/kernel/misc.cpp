// Last error, debug and console output, GUIDs, code pages, time of day,
// environment and the small string helpers.
//
// Implements: Get/SetLastError, OutputDebugString, AllocConsole/FreeConsole,
// CoCreateGuid, StringFromGUID2, CLSIDFromString, IIDFromString, UuidCreate,
// UuidToString, UuidFromString, RpcStringFree, MultiByteToWideChar and
// WideCharToMultiByte (every code page is UTF-8), GetACP, GetLocalTime,
// GetSystemTime(AsFileTime), file time conversions, Get/SetEnvironmentVariable,
// GetComputerName, lstr*, wsprintf, _stricmp/_strnicmp/_strlwr/_strupr.

#include <pwd.h>
#include <strings.h>
#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "kernel_internal.h"
#include "platform_test.h"

namespace velmora::kernel {
namespace {
thread_local DWORD t_lastError = 0;

}  // namespace

// Output capture of the tests; process-wide, see KernelState.
struct OutputState {
  std::mutex lock;
  bool capture = false;
  std::string debugOut;
  std::string consoleOut;
};

OutputState& Output() {
  static OutputState* state = new OutputState;
  return *state;
}

namespace {

void WriteAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    len -= static_cast<size_t>(n);
  }
}
}  // namespace

void ConsoleWrite(int fd, const char* data, size_t len) {
  {
    std::lock_guard<std::mutex> lk(Output().lock);
    if (Output().capture) {
      Output().consoleOut.append(data, len);
      return;
    }
  }
  WriteAll(fd, data, len);
}

}  // namespace velmora::kernel

using namespace velmora::kernel;

DWORD WINAPI GetLastError() { return t_lastError; }
void WINAPI SetLastError(DWORD code) { t_lastError = code; }

// ---- output -------------------------------------------------------------------

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  size_t len = strlen(text);
  {
    std::lock_guard<std::mutex> lk(Output().lock);
    if (Output().capture) {
      Output().debugOut.append(text, len);
      return;
    }
  }
  WriteAll(2, text, len);
}

BOOL WINAPI AllocConsole() { return TRUE; }
BOOL WINAPI FreeConsole() { return TRUE; }

void PlatformTest_CaptureOutput(BOOL capture) {
  std::lock_guard<std::mutex> lk(Output().lock);
  Output().capture = capture != FALSE;
}

std::string PlatformTest_TakeDebugOutput() {
  std::lock_guard<std::mutex> lk(Output().lock);
  std::string out;
  out.swap(Output().debugOut);
  return out;
}

std::string PlatformTest_TakeConsoleOutput() {
  std::lock_guard<std::mutex> lk(Output().lock);
  std::string out;
  out.swap(Output().consoleOut);
  return out;
}

// ---- GUIDs --------------------------------------------------------------------

namespace {
void FormatGuid(const GUID& g, char* out, bool braces, bool upper) {
  const char* f = upper ? "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"
                        : "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x";
  char* p = out;
  if (braces) *p++ = '{';
  snprintf(p, 37, f, g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
           g.Data4[5], g.Data4[6], g.Data4[7]);
  if (braces) {
    p[36] = '}';
    p[37] = 0;
  }
}

int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses exactly "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (36 characters).
template <class Char>
bool ParseGuid(const Char* s, GUID* g) {
  static const int kDash[] = {8, 13, 18, 23};
  BYTE bytes[16];
  int nb = 0;
  for (int i = 0; i < 36; ++i) {
    if (!s[i]) return false;
    if (i == kDash[0] || i == kDash[1] || i == kDash[2] || i == kDash[3]) {
      if (s[i] != '-') return false;
      continue;
    }
    int hi = HexDigit(static_cast<int>(s[i]));
    int lo = s[i + 1] ? HexDigit(static_cast<int>(s[i + 1])) : -1;
    if (hi < 0 || lo < 0) return false;
    bytes[nb++] = static_cast<BYTE>(hi * 16 + lo);
    ++i;
  }
  g->Data1 = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | bytes[3];
  g->Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
  g->Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
  memcpy(g->Data4, bytes + 8, 8);
  return true;
}
}  // namespace

HRESULT WINAPI CoCreateGuid(GUID* g) {
  if (!g) return E_INVALIDARG;
  BYTE b[16];
  size_t got = 0;
  while (got < sizeof b) {
    ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return E_FAIL;
    }
    got += static_cast<size_t>(n);
  }
  memcpy(g, b, sizeof b);
  g->Data3 = static_cast<WORD>((g->Data3 & 0x0FFF) | 0x4000);  // version 4: random
  g->Data4[0] = static_cast<BYTE>((g->Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return S_OK;
}

int WINAPI StringFromGUID2(REFGUID g, LPOLESTR out, int cchMax) {
  if (!out || cchMax < 39) return 0;
  char text[40];
  FormatGuid(g, text, true, true);
  for (int i = 0; i < 39; ++i) out[i] = static_cast<OLECHAR>(text[i]);
  return 39;
}

HRESULT WINAPI CLSIDFromString(LPCOLESTR s, LPCLSID g) {
  if (!g) return E_INVALIDARG;
  if (!s) {
    *g = GUID{};
    return S_OK;
  }
  if (s[0] != u'{' || !ParseGuid(s + 1, g) || s[37] != u'}' || s[38] != 0) return CO_E_CLASSSTRING;
  return S_OK;
}

HRESULT WINAPI IIDFromString(LPCOLESTR s, IID* g) {
  HRESULT hr = CLSIDFromString(s, g);
  return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}

RPC_STATUS WINAPI UuidCreate(UUID* u) { return SUCCEEDED(CoCreateGuid(u)) ? RPC_S_OK : RPC_S_OUT_OF_MEMORY; }

RPC_STATUS WINAPI UuidToStringA(const UUID* u, RPC_CSTR* out) {
  if (!u || !out) return RPC_S_INVALID_STRING_UUID;
  char* text = static_cast<char*>(malloc(37));
  if (!text) return RPC_S_OUT_OF_MEMORY;
  FormatGuid(*u, text, false, false);
  *out = reinterpret_cast<RPC_CSTR>(text);
  return RPC_S_OK;
}

RPC_STATUS WINAPI UuidFromStringA(RPC_CSTR s, UUID* u) {
  if (!u) return RPC_S_INVALID_STRING_UUID;
  if (!s) {
    *u = UUID{};
    return RPC_S_OK;
  }
  const char* c = reinterpret_cast<const char*>(s);
  if (!ParseGuid(c, u) || c[36] != 0) return RPC_S_INVALID_STRING_UUID;
  return RPC_S_OK;
}

RPC_STATUS WINAPI RpcStringFreeA(RPC_CSTR* s) {
  if (s) {
    free(*s);
    *s = nullptr;
  }
  return RPC_S_OK;
}

// ---- code pages ---------------------------------------------------------------

namespace {
// Decodes one UTF-8 sequence at s (n bytes left); returns its length and
// sets cp, or returns 0 for an invalid sequence (cp = U+FFFD, length 1).
int DecodeUtf8(const unsigned char* s, int n, char32_t* cp) {
  unsigned char c = s[0];
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  int len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (c >= 0xF5) len = 0;
  if (len == 0 || len > n) {
    *cp = 0xFFFD;
    return 0;
  }
  char32_t v = c & (0xFF >> (len + 1));
  for (int i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) {
      *cp = 0xFFFD;
      return 0;
    }
    v = (v << 6) | (s[i] & 0x3F);
  }
  if ((len == 3 && v < 0x800) || (len == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF)) {
    *cp = 0xFFFD;
    return 0;
  }
  *cp = v;
  return len;
}
}  // namespace

int WINAPI MultiByteToWideChar(UINT, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
  if (!src || srcLen == 0 || dstLen < 0 || (dstLen > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (srcLen < 0) srcLen = static_cast<int>(strlen(src)) + 1;
  auto* s = reinterpret_cast<const unsigned char*>(src);
  int out = 0;
  auto put = [&](char16_t c) -> bool {
    if (dstLen > 0) {
      if (out >= dstLen) return false;
      dst[out] = c;
    }
    ++out;
    return true;
  };
  for (int i = 0; i < srcLen;) {
    char32_t cp;
    int len = DecodeUtf8(s + i, srcLen - i, &cp);
    if (len == 0) {
      if (flags & MB_ERR_INVALID_CHARS) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      len = 1;
    }
    i += len;
    bool ok = cp >= 0x10000 ? put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10))) &&
                                  put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)))
                            : put(static_cast<char16_t>(cp));
    if (!ok) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
  }
  return out;
}

int WINAPI WideCharToMultiByte(UINT, DWORD, LPCWSTR src, int srcLen, LPSTR dst, int dstLen, LPCSTR,
                               LPBOOL usedDefault) {
  if (!src || srcLen == 0 || dstLen < 0 || (dstLen > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (usedDefault) *usedDefault = FALSE;
  if (srcLen < 0) {
    srcLen = 0;
    while (src[srcLen]) ++srcLen;
    ++srcLen;
  }
  int out = 0;
  for (int i = 0; i < srcLen; ++i) {
    char32_t cp = src[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < srcLen && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (src[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    char buf[4];
    int n;
    if (cp < 0x80) {
      buf[0] = static_cast<char>(cp);
      n = 1;
    } else if (cp < 0x800) {
      buf[0] = static_cast<char>(0xC0 | (cp >> 6));
      buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 2;
    } else if (cp < 0x10000) {
      buf[0] = static_cast<char>(0xE0 | (cp >> 12));
      buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 3;
    } else {
      buf[0] = static_cast<char>(0xF0 | (cp >> 18));
      buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 4;
    }
    if (dstLen > 0) {
      if (out + n > dstLen) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      memcpy(dst + out, buf, n);
    }
    out += n;
  }
  return out;
}

UINT WINAPI GetACP() { return CP_UTF8; }

// ---- time of day ----------------------------------------------------------------

namespace {
constexpr ULONGLONG kEpochDiff = 116444736000000000ULL;  // 1601 -> 1970 in 100 ns

ULONGLONG ToU64(const FILETIME* ft) { return (ULONGLONG(ft->dwHighDateTime) << 32) | ft->dwLowDateTime; }
void FromU64(ULONGLONG v, FILETIME* ft) {
  ft->dwLowDateTime = static_cast<DWORD>(v);
  ft->dwHighDateTime = static_cast<DWORD>(v >> 32);
}

void FillSystemTime(const struct tm& tm, int ms, LPSYSTEMTIME st) {
  st->wYear = static_cast<WORD>(tm.tm_year + 1900);
  st->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st->wDay = static_cast<WORD>(tm.tm_mday);
  st->wHour = static_cast<WORD>(tm.tm_hour);
  st->wMinute = static_cast<WORD>(tm.tm_min);
  st->wSecond = static_cast<WORD>(tm.tm_sec);
  st->wMilliseconds = static_cast<WORD>(ms);
}

void NowParts(time_t* secs, int* ms) {
  using namespace std::chrono;
  auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  *secs = static_cast<time_t>(now / 1000);
  *ms = static_cast<int>(now % 1000);
}

// Offset of local time from UTC at a given UTC time, in seconds.
long LocalOffset(time_t t) {
  struct tm tm;
  localtime_r(&t, &tm);
  return tm.tm_gmtoff;
}
}  // namespace

void WINAPI GetLocalTime(LPSYSTEMTIME st) {
  time_t secs;
  int ms;
  NowParts(&secs, &ms);
  struct tm tm;
  localtime_r(&secs, &tm);
  FillSystemTime(tm, ms, st);
}

void WINAPI GetSystemTime(LPSYSTEMTIME st) {
  time_t secs;
  int ms;
  NowParts(&secs, &ms);
  struct tm tm;
  gmtime_r(&secs, &tm);
  FillSystemTime(tm, ms, st);
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME ft) {
  using namespace std::chrono;
  auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  FromU64(static_cast<ULONGLONG>(us) * 10 + kEpochDiff, ft);
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  if (!ft || !st) return FALSE;
  ULONGLONG v = ToU64(ft);
  if (v >= 0x8000000000000000ULL) return FALSE;
  long long unix100 = static_cast<long long>(v) - static_cast<long long>(kEpochDiff);
  long long secs = unix100 >= 0 ? unix100 / 10000000 : -((-unix100 + 9999999) / 10000000);
  int ms = static_cast<int>((unix100 - secs * 10000000) / 10000);
  time_t t = static_cast<time_t>(secs);
  struct tm tm;
  if (!gmtime_r(&t, &tm)) return FALSE;
  FillSystemTime(tm, ms, st);
  return TRUE;
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  if (!st || !ft || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 || st->wDay > 31 || st->wHour > 23 ||
      st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999 || st->wYear < 1601) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct tm tm = {};
  tm.tm_year = st->wYear - 1900;
  tm.tm_mon = st->wMonth - 1;
  tm.tm_mday = st->wDay;
  tm.tm_hour = st->wHour;
  tm.tm_min = st->wMinute;
  tm.tm_sec = st->wSecond;
  time_t t = timegm(&tm);
  long long v = static_cast<long long>(t) * 10000000 + st->wMilliseconds * 10000LL + static_cast<long long>(kEpochDiff);
  if (v < 0) return FALSE;
  FromU64(static_cast<ULONGLONG>(v), ft);
  return TRUE;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local) {
  if (!ft || !local) return FALSE;
  ULONGLONG v = ToU64(ft);
  time_t t = static_cast<time_t>((static_cast<long long>(v) - static_cast<long long>(kEpochDiff)) / 10000000);
  FromU64(v + static_cast<long long>(LocalOffset(t)) * 10000000, local);
  return TRUE;
}

BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft) {
  if (!ft || !local) return FALSE;
  ULONGLONG v = ToU64(local);
  time_t t = static_cast<time_t>((static_cast<long long>(v) - static_cast<long long>(kEpochDiff)) / 10000000);
  FromU64(v - static_cast<long long>(LocalOffset(t)) * 10000000, ft);
  return TRUE;
}

LONG WINAPI CompareFileTime(const FILETIME* a, const FILETIME* b) {
  ULONGLONG x = ToU64(a), y = ToU64(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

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

// ---- strings --------------------------------------------------------------------

int WINAPI lstrlenA(LPCSTR s) { return s ? static_cast<int>(strlen(s)) : 0; }

LPSTR WINAPI lstrcpyA(LPSTR dst, LPCSTR src) {
  if (!dst || !src) return nullptr;
  return strcpy(dst, src);
}

LPSTR WINAPI lstrcpynA(LPSTR dst, LPCSTR src, int max) {
  if (!dst || !src || max <= 0) return dst;
  int i = 0;
  for (; i < max - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

LPSTR WINAPI lstrcatA(LPSTR dst, LPCSTR src) {
  if (!dst || !src) return nullptr;
  return strcat(dst, src);
}

int WINAPI lstrcmpA(LPCSTR a, LPCSTR b) {
  int r = strcmp(a ? a : "", b ? b : "");
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b) {
  int r = strcasecmp(a ? a : "", b ? b : "");
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int wvsprintfA(LPSTR out, LPCSTR fmt, va_list args) {
  if (!out || !fmt) return -1;
  int n = vsnprintf(out, 1024, fmt, args);
  return n < 0 ? -1 : n > 1023 ? 1023 : n;
}

int wsprintfA(LPSTR out, LPCSTR fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = wvsprintfA(out, fmt, args);
  va_end(args);
  return n;
}

int _stricmp(const char* a, const char* b) { return strcasecmp(a, b); }
int _strnicmp(const char* a, const char* b, size_t n) { return strncasecmp(a, b, n); }

char* _strlwr(char* s) {
  for (char* p = s; p && *p; ++p) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  return s;
}

char* _strupr(char* s) {
  for (char* p = s; p && *p; ++p) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
  return s;
}
