// CLog: the small thread-safe text logger every library holds one of.
//
// A line goes to any of three outputs at once, as the flags say: bit 0 the
// debugger output, bit 1 a file, bit 2 the console. Each line is preceded by
// a time line whenever the second has changed since the last one. Lines are
// cut at 1,022 characters; a final "\n" becomes "\r\n". The file stops
// growing at 10 MiB while the other outputs go on. The whole line, time line
// included, is written under one lock, so lines of different threads never
// interleave.
#pragma once

#include "LogCore.h"
#include "critsec.h"

class CLog {
public:
    CLog(int nFlags, int nLevel, const char* szPath, BOOL bAppend);
    virtual ~CLog();

    void SetFlags(int nFlags);
    void SetLevel(int nLevel);
    // Unless appending, the previous file becomes "<path>.bak" (an older
    // .bak is deleted). When the file cannot be opened, lines go to the
    // debugger output instead. Returns whether the file is open.
    BOOL OpenFile(const char* szPath, BOOL bAppend);
    void CloseFile();

    // Writes the line when nLevel is not above the threshold; TRUE if written.
    BOOL Print(int nLevel, const char* szFormat, ...) CLOG_PRINTF(3, 4);
    BOOL PrintV(int nLevel, const char* szFormat, va_list args);
    // Writes the line without a level test.
    void ReallyPrintLine(const char* szFormat, ...) CLOG_PRINTF(2, 3);
    void ReallyPrintLineV(const char* szFormat, va_list args);

protected:
    // For a variant logger: its file cap rule, whether a final "\n" becomes
    // "\r\n", and the text written before the path, as a line, when its
    // file cannot be opened (NULL: nothing written).
    CLog(CLogOutput::CapRule rule, bool bCrLf, const char* szOpenError, int nFlags, int nLevel, const char* szPath,
         BOOL bAppend);

    CCritSection m_cs;
    CLogOutput m_out GUARDED_BY(m_cs);
    int m_nLevel;
    time_t m_tLastTime GUARDED_BY(m_cs);

private:
    const bool m_bCrLf;
    const char* const m_szOpenError;
};
