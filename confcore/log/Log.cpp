#include "Log.h"

using namespace clog_detail;

CLog::CLog(int nFlags, int nLevel, const char* szPath, BOOL bAppend)
    : CLog(CLogOutput::CAP_STOP, true, NULL, nFlags, nLevel, szPath, bAppend)
{
}

CLog::CLog(CLogOutput::CapRule rule, bool bCrLf, const char* szOpenError, int nFlags, int nLevel, const char* szPath,
           BOOL bAppend)
    : m_out(rule), m_nLevel(0), m_tLastTime(0), m_bCrLf(bCrLf), m_szOpenError(szOpenError)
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
    m_out.SetFlags(nFlags);
}

void CLog::SetLevel(int nLevel) { m_nLevel = nLevel; }

BOOL CLog::OpenFile(const char* szPath, BOOL bAppend)
{
    if (!szPath)
        return FALSE;
    BOOL ok;
    {
        CCritScope lock(m_cs);
        ok = m_out.OpenFile(szPath, bAppend);
    }
    if (!ok && m_szOpenError)
        Print(0, "%s%s\n", m_szOpenError, szPath);
    return ok;
}

void CLog::CloseFile()
{
    CCritScope lock(m_cs);
    m_out.CloseFile();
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
    if (int n = NextTimeLine(m_tLastTime, buf))
        m_out.Write(buf, (DWORD)n);
    int n = FormatLine(buf, m_bCrLf, szFormat, args);
    m_out.Write(buf, (DWORD)n);
}
