// What the system's text loggers share: the three outputs (debugger, file,
// console), opening a log file with the previous one kept as ".bak", the
// file's size cap, the time line that starts each new second of the
// platform clock, the cutting of a line, and gathering the file output in
// memory for a logger that writes a line per record. The loggers (CLog,
// CVideoLog, the record libraries' log) differ only in their level rule,
// their locking and what the file does at its cap; each holds one
// CLogOutput under its own lock.
#pragma once

#include "windows.h"

#include <cstdarg>
#include <ctime>
#include <string>

#define CLOG_FLAG_DEBUG 1
#define CLOG_FLAG_FILE 2
#define CLOG_FLAG_CONSOLE 4

#define CLOG_MAX_FILE_SIZE 10485760u
// Longest formatted message; a longer one is cut and keeps no line end.
#define CLOG_MAX_LINE 1022

#define CLOG_PRINTF(f, a) __attribute__((format(printf, f, a)))
// The global log instances and print functions stay inside each library
// that links them.
#define CLOG_LOCAL __attribute__((visibility("hidden")))

namespace clog_detail {
// Formats into buf (at least CLOG_MAX_LINE + 2 bytes) with the 1,022
// character limit; turns a final "\n" into "\r\n" when bCrLf. Returns the
// text length.
int FormatLine(char* buf, bool bCrLf, const char* szFormat, va_list args);
// vsnprintf(buf, size, szFormat, args) with the same bytes and result; the
// plain conversions of trace lines are formatted without vsnprintf.
int FormatPlainLine(char* buf, size_t size, const char* szFormat, va_list args);
// "Www Mmm dd hh:mm:ss yyyy\r\n" for t in local time; returns its length (26).
int FormatTimeLine(char* buf, time_t t);
// The platform clock's wall time in seconds (follows the tests' manual clock).
time_t LogNow();
// When the second of the platform clock differs from tLast: records it in
// tLast and formats its time line into buf (32 bytes); else returns 0.
int NextTimeLine(time_t& tLast, char* buf);
// Allocates the process console the first time it is asked for.
void AllocConsoleOnce();
// Writes to the console (standard output handle).
void WriteConsoleText(const char* text, DWORD len);
// Opens a log file for writing: appending at its end, or anew with the
// previous file kept as "<path>.bak". INVALID_HANDLE_VALUE on failure.
HANDLE OpenLogFile(const char* szPath, BOOL bAppend);
}  // namespace clog_detail

// The outputs of one logger. Not locked: the logger holding it is.
class CLogOutput {
public:
    // What the file does once it has taken the cap.
    enum CapRule {
        CAP_NONE,        // grows without limit
        CAP_STOP,        // takes nothing more; the other outputs go on
        CAP_START_OVER,  // is emptied and starts again; the piece that met the full file is lost
    };
    explicit CLogOutput(CapRule rule, DWORD dwCap = CLOG_MAX_FILE_SIZE) : m_rule(rule), m_dwCap(dwCap) {}
    ~CLogOutput() { CloseFile(); }
    CLogOutput(const CLogOutput&) = delete;
    CLogOutput& operator=(const CLogOutput&) = delete;

    // CLOG_FLAG_*; clearing the file flag closes the file.
    void SetFlags(int nFlags);
    // Opens the file (see clog_detail::OpenLogFile). When it cannot be
    // opened, lines go to the debugger output instead. Returns whether open.
    BOOL OpenFile(const char* szPath, BOOL bAppend);
    void CloseFile();
    // One piece (a time line or a text) to every output that is on.
    void Write(const char* text, DWORD len);
    // Gathers the file output in memory: it goes to the file once dwSize
    // bytes are held, on Flush, at the cap and when the file closes (0, the
    // default: each piece at once). The other outputs are never held back.
    void SetFileBuffer(DWORD dwSize);
    void Flush();

    DWORD Written() const { return m_dwWritten; }
    void SetCap(DWORD dwCap) { m_dwCap = dwCap; }

private:
    void WriteFilePiece(const char* text, DWORD len);

    CapRule m_rule;
    DWORD m_dwCap;
    BYTE m_bFile = 0;
    BYTE m_bDebug = 0;
    BYTE m_bConsole = 0;
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    DWORD m_dwWritten = 0;  // counts gathered bytes too
    DWORD m_dwBuffer = 0;
    std::string m_fileBuf;  // file output not yet written
};
