#include "FtpLog.h"

#include <cstdio>
#include <cstring>

// Never destroyed: the transfer threads and the library's unload write on
// it after the static objects of the library and of the program are gone.
CLog& FtpLog()
{
    static CLog* log = new CLog(CLOG_FLAG_FILE, 1, NULL, FALSE);
    return *log;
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
    BOOL opened = FALSE;
    char szPath[MAX_PATH] = {0};
    DWORD n = GetModuleFileName(NULL, szPath, sizeof(szPath));
    if (n > 3 && n < sizeof(szPath)) {
        char* slash = strrchr(szPath, '\\');
        if (slash)
            slash[1] = 0;
        char szLog[MAX_PATH];
        int len = snprintf(szLog, sizeof(szLog), "%slog\\ZelF.log", szPath);
        if (len > 0 && len < (int)sizeof(szLog))
            opened = log.OpenFile(szLog, FALSE);
    }
    // Trace lines go to the file (the previous one kept as ".bak"); the
    // console of the program carries only messages for the user. Without a
    // log folder the lines go nowhere.
    log.SetFlags(opened ? CLOG_FLAG_FILE : 0);
    log.ReallyPrintLine("OrvF Start \n");
}
