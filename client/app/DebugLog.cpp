#include "DebugLog.h"

#include "Log.h"

namespace {
CLog& AppLog()
{
    // Console only, no file: the main program keeps no log file.
    static CLog log(CLOG_FLAG_CONSOLE, 3, nullptr, FALSE);
    return log;
}
}  // namespace

void WriteLogV(const char* format, va_list args)
{
    AppLog().ReallyPrintLineV(format, args);
}

void WriteLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteLogV(format, args);
    va_end(args);
}
