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

#include "critsec.h"
#include "windows.h"

#include <cstdarg>
#include <ctime>

#define CLOG_FLAG_DEBUG 1
#define CLOG_FLAG_FILE 2
#define CLOG_FLAG_CONSOLE 4

#define CLOG_MAX_FILE_SIZE 10485760u
// Longest formatted message; a longer one is cut and keeps no line end.
#define CLOG_MAX_LINE 1022

#define CLOG_PRINTF(f, a) __attribute__((format(printf, f, a)))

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
    void WritePiece(const char* text, DWORD len);

    BYTE m_bFile;
    BYTE m_bDebug;
    BYTE m_bConsole;
    HANDLE m_hFile;
    CCritSection m_cs;
    int m_nLevel;
    time_t m_tLastTime;
    DWORD m_dwWritten;
    DWORD m_dwMaxSize;
};

// Shared by CLog and CVideoLog.
namespace clog_detail {
// Formats into buf (at least CLOG_MAX_LINE + 2 bytes) with the 1,022
// character limit; turns a final "\n" into "\r\n" when bCrLf. Returns the
// text length.
int FormatLine(char* buf, bool bCrLf, const char* szFormat, va_list args);
// "Www Mmm dd hh:mm:ss yyyy\r\n" for t; returns its length (26).
int FormatTimeLine(char* buf, time_t t);
// Allocates the process console the first time it is asked for.
void AllocConsoleOnce();
// Writes to the console (standard output handle).
void WriteConsoleText(const char* text, DWORD len);
// Opens a log file for writing: appending at its end, or anew with the
// previous file kept as "<path>.bak". INVALID_HANDLE_VALUE on failure.
HANDLE OpenLogFile(const char* szPath, BOOL bAppend);
}  // namespace clog_detail
