// confcore's print function and the log instance behind it. Each library
// that links this one gets its own instance (the symbols stay inside the
// library), built on first use and closed when the library is unloaded.
#pragma once

#include "Log.h"

// confcore's logger: debugger output only, level 3.
CLOG_LOCAL CLog& ConfLog();
CLOG_LOCAL void LogPrint(int nLevel, const char* szFormat, ...) CLOG_PRINTF(2, 3);
