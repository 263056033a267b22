#include "FtpLog.h"

#include <cstdio>
#include <cstring>

CLog& FtpLog()
{
    static CLog log(CLOG_FLAG_FILE, 1, NULL, FALSE);
    return log;
}

void FtpLogPrint(const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    FtpLog().ReallyPrintLineV(szFormat, args);
    va_end(args);
}

void FtpLogOpen()
{
    CLog& log = FtpLog();
    char szPath[MAX_PATH] = {0};
    DWORD n = GetModuleFileName(NULL, szPath, sizeof(szPath));
    if (n > 3 && n < sizeof(szPath)) {
        char* slash = strrchr(szPath, '\\');
        if (slash)
            slash[1] = 0;
        char szLog[MAX_PATH];
        int len = snprintf(szLog, sizeof(szLog), "%slog\\ZelF.log", szPath);
        if (len > 0 && len < (int)sizeof(szLog))
            log.OpenFile(szLog, FALSE);
    }
    // The file stays empty: the lines go to the console.
    log.SetFlags(CLOG_FLAG_CONSOLE);
    log.ReallyPrintLine("OrvF Start \n");
}
