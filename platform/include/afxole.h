// COleDateTime: a date as days since 30 December 1899, with the time of day
// as the fraction. Only what the programs use: construction, parts, Format.
#pragma once
#include "afx.h"

class COleDateTimeSpan {
 public:
  COleDateTimeSpan() : m_span(0) {}
  COleDateTimeSpan(double dblSpan) : m_span(dblSpan) {}
  COleDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs)
      : m_span(lDays + (nHours * 3600.0 + nMins * 60.0 + nSecs) / 86400.0) {}
  double GetTotalDays() const { return m_span; }
  double GetTotalHours() const { return m_span * 24; }
  double GetTotalMinutes() const { return m_span * 24 * 60; }
  double GetTotalSeconds() const { return m_span * 24 * 3600; }
  double m_span;
};

class COleDateTime {
 public:
  enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };
  static COleDateTime PASCAL GetCurrentTime();

  COleDateTime() : m_dt(0), m_status(valid) {}
  COleDateTime(double dtSrc) : m_dt(dtSrc), m_status(valid) {}
  COleDateTime(time_t timeSrc);
  COleDateTime(const SYSTEMTIME& st);
  COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) {
    SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec);
  }

  int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);  // 0 when valid
  int SetDate(int nYear, int nMonth, int nDay) { return SetDateTime(nYear, nMonth, nDay, 0, 0, 0); }
  DateTimeStatus GetStatus() const { return (DateTimeStatus)m_status; }
  BOOL GetAsSystemTime(SYSTEMTIME& st) const;
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday
  CString Format(LPCTSTR pszFormat = NULL) const;  // strftime
  operator double() const { return m_dt; }

  COleDateTime operator+(COleDateTimeSpan s) const { return COleDateTime(m_dt + s.m_span); }
  COleDateTime operator-(COleDateTimeSpan s) const { return COleDateTime(m_dt - s.m_span); }
  COleDateTimeSpan operator-(const COleDateTime& t) const { return COleDateTimeSpan(m_dt - t.m_dt); }
  bool operator==(const COleDateTime& t) const { return m_dt == t.m_dt; }
  bool operator!=(const COleDateTime& t) const { return m_dt != t.m_dt; }
  bool operator<(const COleDateTime& t) const { return m_dt < t.m_dt; }
  bool operator>(const COleDateTime& t) const { return m_dt > t.m_dt; }

  double m_dt;
  int m_status;
};

// COM start-up; the platform needs none.
inline BOOL AfxOleInit() { return TRUE; }
inline void AfxEnableControlContainer() {}
