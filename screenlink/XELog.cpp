#include "XELog.h"

#include "Log.h"

CLog& XELog() {
  static CLog* log = new CLog(CLOG_FLAG_CONSOLE, 1, nullptr, FALSE);
  return *log;
}
