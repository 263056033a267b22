#include "Log.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace clog_detail {

int FormatLine(char* buf, bool bCrLf, const char* szFormat, va_list args)
{
    int n = vsnprintf(buf, CLOG_MAX_LINE + 1, szFormat ? szFormat : "", args);
    if (n < 0) {
        buf[0] = 0;
        return 0;
    }
    if (n > CLOG_MAX_LINE) {
        // Cut: the text keeps no line end, whatever its last character.
        buf[CLOG_MAX_LINE] = 0;
        return CLOG_MAX_LINE;
    }
    if (bCrLf && n >= 1 && buf[n - 1] == '\n') {
        buf[n - 1] = '\r';
        buf[n] = '\n';
        buf[n + 1] = 0;
        return n + 1;
    }
    return n;
}

int FormatTimeLine(char* buf, time_t t)
{
    char text[32];
    if (!ctime_r(&t, text))
        memset(text, ' ', 24);
    memcpy(buf, text, 24);
    buf[24] = '\r';
    buf[25] = '\n';
    buf[26] = 0;
    return 26;
}

void AllocConsoleOnce()
{
    static std::atomic<bool> done{false};
    if (!done.exchange(true))
        AllocConsole();
}

void WriteConsoleText(const char* text, DWORD len)
{
    DWORD written = 0;
    WriteConsole(GetStdHandle(STD_OUTPUT_HANDLE), text, len, &written, NULL);
}

HANDLE OpenLogFile(const char* szPath, BOOL bAppend)
{
    if (!bAppend) {
        char szBak[MAX_PATH];
        // A name cut by the buffer would delete and overwrite some other
        // file: without room for ".bak" the previous log is simply replaced.
        int n = snprintf(szBak, sizeof(szBak), "%s.bak", szPath);
        if (n > 0 && n < (int)sizeof(szBak)) {
            DeleteFile(szBak);
            MoveFile(szPath, szBak);
        }
    }
    HANDLE h = CreateFile(szPath, GENERIC_WRITE, FILE_SHARE_READ, NULL, bAppend ? OPEN_ALWAYS : CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, NULL);
    if (h != INVALID_HANDLE_VALUE && bAppend)
        SetFilePointer(h, 0, NULL, FILE_END);
    return h;
}

}  // namespace clog_detail

using namespace clog_detail;

CLog::CLog(int nFlags, int nLevel, const char* szPath, BOOL bAppend)
    : m_bFile(0), m_bDebug(0), m_bConsole(0), m_hFile(INVALID_HANDLE_VALUE), m_nLevel(0),
      m_tLastTime(0), m_dwWritten(0), m_dwMaxSize(CLOG_MAX_FILE_SIZE)
{
    SetFlags(nFlags);
    SetLevel(nLevel);
    if ((nFlags & CLOG_FLAG_FILE) && szPath)
        OpenFile(szPath, bAppend);
}

CLog::~CLog()
{
    CloseFile();
}

void CLog::SetFlags(int nFlags)
{
    CCritScope lock(m_cs);
    m_bDebug = (nFlags & CLOG_FLAG_DEBUG) ? 1 : 0;
    if (nFlags & CLOG_FLAG_FILE) {
        m_bFile = 1;
    } else {
        CloseFile();
        m_bFile = 0;
    }
    if (nFlags & CLOG_FLAG_CONSOLE) {
        m_bConsole = 1;
        AllocConsoleOnce();
    } else {
        m_bConsole = 0;
    }
}

void CLog::SetLevel(int nLevel) { m_nLevel = nLevel; }

BOOL CLog::OpenFile(const char* szPath, BOOL bAppend)
{
    if (!szPath)
        return FALSE;
    CloseFile();
    CCritScope lock(m_cs);
    m_bFile = 1;
    m_hFile = OpenLogFile(szPath, bAppend);
    BOOL ok = m_hFile != INVALID_HANDLE_VALUE;
    if (!ok) {
        m_bDebug = 1;
        m_bFile = 0;
    }
    m_dwWritten = 0;
    return ok;
}

void CLog::CloseFile()
{
    CCritScope lock(m_cs);
    if (m_hFile != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
    }
    m_dwWritten = 0;
}

BOOL CLog::Print(int nLevel, const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    BOOL r = PrintV(nLevel, szFormat, args);
    va_end(args);
    return r;
}

BOOL CLog::PrintV(int nLevel, const char* szFormat, va_list args)
{
    if (nLevel > m_nLevel)
        return FALSE;
    ReallyPrintLineV(szFormat, args);
    return TRUE;
}

void CLog::ReallyPrintLine(const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    ReallyPrintLineV(szFormat, args);
    va_end(args);
}

void CLog::ReallyPrintLineV(const char* szFormat, va_list args)
{
    char buf[CLOG_MAX_LINE + 2];
    CCritScope lock(m_cs);
    time_t now = time(NULL);
    if (now != m_tLastTime) {
        m_tLastTime = now;
        char line[32];
        int n = FormatTimeLine(line, now);
        WritePiece(line, (DWORD)n);
    }
    int n = FormatLine(buf, true, szFormat, args);
    WritePiece(buf, (DWORD)n);
}

// Called under the lock.
void CLog::WritePiece(const char* text, DWORD len)
{
    if (len == 0)
        return;
    if (m_bDebug)
        OutputDebugString(text);
    if (m_bConsole)
        WriteConsoleText(text, len);
    if (m_bFile && m_hFile != INVALID_HANDLE_VALUE && m_dwWritten < m_dwMaxSize) {
        DWORD written = 0;
        WriteFile(m_hFile, text, len, &written, NULL);
        m_dwWritten += written;
    }
}
