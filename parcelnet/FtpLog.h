// The library's log: every line goes to the console of the host process,
// with no level filter. The library's own copy (hidden symbols).
#pragma once

#include "Log.h"

#define FTP_LOCAL __attribute__((visibility("hidden")))

FTP_LOCAL CLog& FtpLog();
// The texts callers pass are the system's own and stay as they stand,
// spellings included: the people and tools that read the log look for them.
FTP_LOCAL void FtpLogPrint(const char* szFormat, ...) CLOG_PRINTF(1, 2);
// Opens "<folder of the host program>log\ZelF.log" (the previous one moves
// to ".bak"), leaves it empty and sends the lines to the console only.
FTP_LOCAL void FtpLogOpen();
