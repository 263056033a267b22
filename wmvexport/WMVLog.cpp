#include "WMVLog.h"

#include "Log.h"

CLog& WMVLog() {
  // Console only: the file is made (and the previous one kept) but stays empty.
  static CLog* log = new CLog(CLOG_FLAG_CONSOLE, 0, nullptr, FALSE);
  return *log;
}
