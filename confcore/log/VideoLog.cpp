#include "VideoLog.h"

#include <cstdio>

using namespace clog_detail;

CVideoLog::CVideoLog(int nFlags, int nLevel, const char* szPath, BOOL bAppend)
    : m_bFile(0), m_bDebug(0), m_bConsole(0), m_nLevel(0), m_hFile(INVALID_HANDLE_VALUE), m_tLastTime(0)
{
    SetFlags(nFlags);
    SetLevel(nLevel);
    if ((nFlags & CLOG_FLAG_FILE) && szPath)
        OpenFile(szPath, bAppend);
}

CVideoLog::~CVideoLog()
{
    CloseFile();
}

void CVideoLog::SetFlags(int nFlags)
{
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

void CVideoLog::SetLevel(int nLevel) { m_nLevel = nLevel; }

BOOL CVideoLog::OpenFile(const char* szPath, BOOL bAppend)
{
    if (!szPath)
        return FALSE;
    CloseFile();
    BOOL ok;
    {
        CCritScope lock(m_cs);
        m_bFile = 1;
        m_hFile = OpenLogFile(szPath, bAppend);
        ok = m_hFile != INVALID_HANDLE_VALUE;
        if (!ok) {
            m_bDebug = 1;
            m_bFile = 0;
        }
    }
    if (!ok)
        Print(0, "Error opening log file %s\n", szPath);
    return ok;
}

void CVideoLog::CloseFile()
{
    CCritScope lock(m_cs);
    if (m_hFile != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
    }
}

BOOL CVideoLog::Print(int nLevel, const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    BOOL r = PrintV(nLevel, szFormat, args);
    va_end(args);
    return r;
}

BOOL CVideoLog::PrintV(int nLevel, const char* szFormat, va_list args)
{
    if (nLevel > m_nLevel)
        return FALSE;
    ReallyPrintLineV(szFormat, args);
    return TRUE;
}

void CVideoLog::ReallyPrintLine(const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    ReallyPrintLineV(szFormat, args);
    va_end(args);
}

void CVideoLog::ReallyPrintLineV(const char* szFormat, va_list args)
{
    time_t now = time(NULL);
    if (now != m_tLastTime) {
        m_tLastTime = now;
        char line[32];
        int n = FormatTimeLine(line, now);
        CCritScope lock(m_cs);
        WritePiece(line, (DWORD)n);
    }
    char buf[CLOG_MAX_LINE + 2];
    int n = FormatLine(buf, false, szFormat, args);
    CCritScope lock(m_cs);
    WritePiece(buf, (DWORD)n);
}

void CVideoLog::WritePiece(const char* text, DWORD len)
{
    if (len == 0)
        return;
    if (m_bDebug)
        OutputDebugString(text);
    if (m_bConsole)
        WriteConsoleText(text, len);
    if (m_bFile && m_hFile != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(m_hFile, text, len, &written, NULL);
    }
}
