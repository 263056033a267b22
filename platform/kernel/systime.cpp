// Time of day: GetLocalTime, GetSystemTime(AsFileTime), file time
// conversions.

#include <chrono>
#include <cstring>
#include <ctime>

#include "kernel_internal.h"

using namespace velmora::kernel;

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
