#include "VideoLog.h"

using namespace clog_detail;

CVideoLog::CVideoLog(int nFlags, int nLevel, const char* szPath, BOOL bAppend) : m_nLevel(0), m_tLastTime(0)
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
    CCritScope lock(m_cs);
    m_out.SetFlags(nFlags);
}

void CVideoLog::SetLevel(int nLevel) { m_nLevel = nLevel; }

BOOL CVideoLog::OpenFile(const char* szPath, BOOL bAppend)
{
    if (!szPath)
        return FALSE;
    BOOL ok;
    {
        CCritScope lock(m_cs);
        ok = m_out.OpenFile(szPath, bAppend);
    }
    if (!ok)
        Print(0, "Error opening log file %s\n", szPath);
    return ok;
}

void CVideoLog::CloseFile()
{
    CCritScope lock(m_cs);
    m_out.CloseFile();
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
    char buf[CLOG_MAX_LINE + 2];
    if (int n = NextTimeLine(m_tLastTime, buf)) {
        CCritScope lock(m_cs);
        m_out.Write(buf, (DWORD)n);
    }
    int n = FormatLine(buf, false, szFormat, args);
    CCritScope lock(m_cs);
    m_out.Write(buf, (DWORD)n);
}
