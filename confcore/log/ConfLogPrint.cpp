#include "LogPrint.h"

CLog& ConfLog()
{
    static CLog log(CLOG_FLAG_DEBUG, 3, NULL, FALSE);
    return log;
}

void LogPrint(int nLevel, const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    ConfLog().PrintV(nLevel, szFormat, args);
    va_end(args);
}
