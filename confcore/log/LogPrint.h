// confcore's print function and the log instance behind it. Each library
// that links this one gets its own instance (the symbols stay inside the
// library), built on first use and kept to the end of the process.
#pragma once

#include "Log.h"

// confcore's logger: debugger output only, level 3. The texts callers pass
// to LogPrint are the system's own and stay as they stand, numbered steps
// and spellings included: the people and tools that read the log look for
// them.
CLOG_LOCAL CLog& ConfLog();
CLOG_LOCAL void LogPrint(int nLevel, const char* szFormat, ...) CLOG_PRINTF(2, 3);
