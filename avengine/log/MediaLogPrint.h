// The media engine's logs and their print functions. Each library that
// links this one gets its own instances (the symbols stay inside the
// library), built on first use and kept to the end of the process.
#pragma once

#include "Log.h"
#include "VideoLog.h"

#include <string>

// The media log (CLog, debugger output, level 3, a file once the library
// opens one) and the video engine log (CVideoLog, file only, level 1, no
// output until its file is opened).
CLOG_LOCAL CLog& MediaLog();
CLOG_LOCAL CVideoLog& VideoLog();
// Print on the media log; 0 when written, else the level.
CLOG_LOCAL int MediaLogPrintLevel(int nLevel, const char* szFormat, ...) CLOG_PRINTF(2, 3);
// Write on the media log without a level test.
CLOG_LOCAL void MediaLogPrint(const char* szFormat, ...) CLOG_PRINTF(1, 2);
// Level test on the given video log, then write; 0 when written, else the level.
CLOG_LOCAL int VideoLogPrintLevel(CVideoLog* pLog, int nLevel, const char* szFormat, ...) CLOG_PRINTF(3, 4);
CLOG_LOCAL void VideoLogPrint(CVideoLog* pLog, const char* szFormat, ...) CLOG_PRINTF(2, 3);

// "<folder of szModulePath>log\<file name without extension>.log" for a
// module path in Windows form (backslashes); the media log's file.
CLOG_LOCAL std::string ModuleLogPath(const char* szModulePath);
