// CTime/CTimeSpan over time_t, and COleDateTime (days since 30 Dec 1899).
#include <cmath>

#include "afx.h"
#include "afxole.h"

namespace {
time_t FileTimeToTime(const FILETIME& ft) {
  ULONGLONG t = ((ULONGLONG)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
  return (time_t)(t / 10000000ULL) - (time_t)11644473600LL;
}

CString StrFTime(LPCTSTR fmt, const struct tm& tm) {
  if (!fmt || !*fmt) return CString();
  char buf[512];
  size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  return CString(buf, (int)n);
}
}  // namespace

CTime PASCAL CTime::GetCurrentTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return CTime(FileTimeToTime(ft));
}

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST) {
  struct tm tm = {};
  tm.tm_year = nYear - 1900;
  tm.tm_mon = nMonth - 1;
  tm.tm_mday = nDay;
  tm.tm_hour = nHour;
  tm.tm_min = nMin;
  tm.tm_sec = nSec;
  tm.tm_isdst = nDST;
  m_time = mktime(&tm);
}

CTime::CTime(const SYSTEMTIME& st, int nDST)
    : CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, nDST) {}

CTime::CTime(const FILETIME& ft, int) : m_time(FileTimeToTime(ft)) {}

struct tm* CTime::GetLocalTm(struct tm* ptm) const { return localtime_r(&m_time, ptm); }
struct tm* CTime::GetGmtTm(struct tm* ptm) const { return gmtime_r(&m_time, ptm); }

static struct tm Local(time_t t) {
  struct tm tm = {};
  localtime_r(&t, &tm);
  return tm;
}
int CTime::GetYear() const { return Local(m_time).tm_year + 1900; }
int CTime::GetMonth() const { return Local(m_time).tm_mon + 1; }
int CTime::GetDay() const { return Local(m_time).tm_mday; }
int CTime::GetHour() const { return Local(m_time).tm_hour; }
int CTime::GetMinute() const { return Local(m_time).tm_min; }
int CTime::GetSecond() const { return Local(m_time).tm_sec; }
int CTime::GetDayOfWeek() const { return Local(m_time).tm_wday + 1; }

BOOL CTime::GetAsSystemTime(SYSTEMTIME& st) const {
  struct tm tm = Local(m_time);
  st.wYear = (WORD)(tm.tm_year + 1900);
  st.wMonth = (WORD)(tm.tm_mon + 1);
  st.wDayOfWeek = (WORD)tm.tm_wday;
  st.wDay = (WORD)tm.tm_mday;
  st.wHour = (WORD)tm.tm_hour;
  st.wMinute = (WORD)tm.tm_min;
  st.wSecond = (WORD)tm.tm_sec;
  st.wMilliseconds = 0;
  return TRUE;
}

CString CTime::Format(LPCTSTR pszFormat) const { return StrFTime(pszFormat, Local(m_time)); }
CString CTime::FormatGmt(LPCTSTR pszFormat) const {
  struct tm tm = {};
  gmtime_r(&m_time, &tm);
  return StrFTime(pszFormat, tm);
}

CString CTimeSpan::Format(LPCTSTR pszFormat) const {
  CString out;
  if (!pszFormat) return out;
  for (const char* p = pszFormat; *p; ++p) {
    if (*p != '%' || !p[1]) {
      out += *p;
      continue;
    }
    CString part;
    switch (*++p) {
      case 'D': part.Format("%lld", (long long)GetDays()); break;
      case 'H': part.Format("%02d", (int)GetHours()); break;
      case 'M': part.Format("%02d", (int)GetMinutes()); break;
      case 'S': part.Format("%02d", (int)GetSeconds()); break;
      case '%': part = "%"; break;
      default: part = CString('%') + *p; break;
    }
    out += part;
  }
  return out;
}

// ---- COleDateTime --------------------------------------------------------

namespace {
// Days from 1899-12-30 to y-m-d (proleptic Gregorian).
LONGLONG DaysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = (unsigned)(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + (LONGLONG)doe - 719468 + 25569;  // 25569: 1899-12-30 to 1970-01-01
}

void CivilFromDays(LONGLONG z, int& y, int& m, int& d) {
  z -= 25569;
  z += 719468;
  const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = (unsigned)(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = (int)(doy - (153 * mp + 2) / 5 + 1);
  m = (int)(mp < 10 ? mp + 3 : mp - 9);
  y = (int)(yoe + era * 400 + (m <= 2));
}
}  // namespace

COleDateTime PASCAL COleDateTime::GetCurrentTime() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return COleDateTime(st);
}

COleDateTime::COleDateTime(time_t t) {
  struct tm tm = {};
  if (!localtime_r(&t, &tm)) {
    m_dt = 0;
    m_status = invalid;
    return;
  }
  SetDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

COleDateTime::COleDateTime(const SYSTEMTIME& st) {
  SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

int COleDateTime::SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool ok = nYear >= 100 && nYear <= 9999 && nMonth >= 1 && nMonth <= 12 && nDay >= 1 &&
            nDay <= kDays[nMonth - 1] && nHour >= 0 && nHour <= 23 && nMin >= 0 && nMin <= 59 && nSec >= 0 &&
            nSec <= 59;
  bool leap = (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
  if (ok && nMonth == 2 && nDay == 29 && !leap) ok = false;
  if (!ok) {
    m_dt = 0;
    m_status = invalid;
    return 1;
  }
  double days = (double)DaysFromCivil(nYear, (unsigned)nMonth, (unsigned)nDay);
  double frac = (nHour * 3600 + nMin * 60 + nSec) / 86400.0;
  // Before the epoch the fraction counts away from zero.
  m_dt = days >= 0 ? days + frac : days - frac;
  m_status = valid;
  return 0;
}

BOOL COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const {
  if (m_status != valid) return FALSE;
  double whole = m_dt >= 0 ? std::floor(m_dt) : std::ceil(m_dt);
  double frac = std::fabs(m_dt - whole);
  LONGLONG secs = (LONGLONG)std::llround(frac * 86400.0);
  LONGLONG days = (LONGLONG)whole;
  if (secs >= 86400) {
    secs -= 86400;
    days += m_dt >= 0 ? 1 : -1;
  }
  int y, m, d;
  CivilFromDays(days, y, m, d);
  st.wYear = (WORD)y;
  st.wMonth = (WORD)m;
  st.wDay = (WORD)d;
  st.wDayOfWeek = (WORD)((days % 7 + 7 + 6) % 7);
  st.wHour = (WORD)(secs / 3600);
  st.wMinute = (WORD)(secs / 60 % 60);
  st.wSecond = (WORD)(secs % 60);
  st.wMilliseconds = 0;
  return TRUE;
}

static SYSTEMTIME Parts(const COleDateTime& t) {
  SYSTEMTIME st = {};
  t.GetAsSystemTime(st);
  return st;
}
int COleDateTime::GetYear() const { return m_status == valid ? Parts(*this).wYear : -1; }
int COleDateTime::GetMonth() const { return m_status == valid ? Parts(*this).wMonth : -1; }
int COleDateTime::GetDay() const { return m_status == valid ? Parts(*this).wDay : -1; }
int COleDateTime::GetHour() const { return m_status == valid ? Parts(*this).wHour : -1; }
int COleDateTime::GetMinute() const { return m_status == valid ? Parts(*this).wMinute : -1; }
int COleDateTime::GetSecond() const { return m_status == valid ? Parts(*this).wSecond : -1; }
int COleDateTime::GetDayOfWeek() const { return m_status == valid ? Parts(*this).wDayOfWeek + 1 : -1; }

CString COleDateTime::Format(LPCTSTR pszFormat) const {
  if (m_status != valid) return CString("Invalid DateTime");
  SYSTEMTIME st = Parts(*this);
  struct tm tm = {};
  tm.tm_year = st.wYear - 1900;
  tm.tm_mon = st.wMonth - 1;
  tm.tm_mday = st.wDay;
  tm.tm_hour = st.wHour;
  tm.tm_min = st.wMinute;
  tm.tm_sec = st.wSecond;
  tm.tm_wday = st.wDayOfWeek;
  return StrFTime(pszFormat ? pszFormat : "%x %X", tm);
}
