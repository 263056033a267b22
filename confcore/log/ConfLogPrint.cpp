#include "LogPrint.h"

// Never destroyed: the library's threads and the program's exit handlers
// may write on it after the static objects of the library and of the
// program are gone.
CLog& ConfLog()
{
    static CLog* log = new CLog(CLOG_FLAG_DEBUG, 3, NULL, FALSE);
    return *log;
}

void LogPrint(int nLevel, const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    ConfLog().PrintV(nLevel, szFormat, args);
    va_end(args);
}
