// CVideoLog: the video engine's variant of CLog. No size cap; the time is
// compared outside the lock and each piece (time line, text) is written
// under the lock on its own, so a time line may appear twice or between two
// threads' texts. The text is written as formatted: a final "\n" stays "\n".
#pragma once

#include "critsec.h"
#include "Log.h"

class CVideoLog {
public:
    CVideoLog(int nFlags, int nLevel, const char* szPath, BOOL bAppend);
    virtual ~CVideoLog();

    void SetFlags(int nFlags);
    void SetLevel(int nLevel);
    int GetLevel() const { return m_nLevel; }
    // As CLog::OpenFile; a failure also writes "Error opening log file %s\n".
    BOOL OpenFile(const char* szPath, BOOL bAppend);
    void CloseFile();

    BOOL Print(int nLevel, const char* szFormat, ...) CLOG_PRINTF(3, 4);
    BOOL PrintV(int nLevel, const char* szFormat, va_list args);
    void ReallyPrintLine(const char* szFormat, ...) CLOG_PRINTF(2, 3);
    void ReallyPrintLineV(const char* szFormat, va_list args);

protected:
    CCritSection m_cs;
    CLogOutput m_out GUARDED_BY(m_cs){CLogOutput::CAP_NONE};
    int m_nLevel;
    time_t m_tLastTime;  // compared outside the lock, as described above
};
