#include "LogCore.h"

#include "platform_internal.h"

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

time_t LogNow()
{
    int64_t ms = velmora::WallMs();
    return (time_t)(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
}

int NextTimeLine(time_t& tLast, char* buf)
{
    time_t now = LogNow();
    if (now == tLast)
        return 0;
    tLast = now;
    return FormatTimeLine(buf, now);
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

void CLogOutput::SetFlags(int nFlags)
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

BOOL CLogOutput::OpenFile(const char* szPath, BOOL bAppend)
{
    CloseFile();
    m_bFile = 1;
    m_hFile = OpenLogFile(szPath, bAppend);
    BOOL ok = m_hFile != INVALID_HANDLE_VALUE;
    if (!ok) {
        m_bDebug = 1;
        m_bFile = 0;
    }
    return ok;
}

void CLogOutput::CloseFile()
{
    Flush();
    if (m_hFile != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
    }
    m_dwWritten = 0;
}

void CLogOutput::Write(const char* text, DWORD len)
{
    if (len == 0)
        return;
    if (m_bDebug)
        OutputDebugString(text);
    if (m_bConsole)
        WriteConsoleText(text, len);
    if (m_bFile && m_hFile != INVALID_HANDLE_VALUE)
        WriteFilePiece(text, len);
}

void CLogOutput::WriteFilePiece(const char* text, DWORD len)
{
    if (m_rule != CAP_NONE && m_dwWritten >= m_dwCap) {
        if (m_rule == CAP_STOP)
            return;
        // The file starts over; this piece is lost.
        Flush();
        if (SetFilePointer(m_hFile, 0, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
            char line[128];
            int n = snprintf(line, sizeof(line), "CLog::ReallyPrintLine ::SetFilePointer failed,ErrCode:%d,time:%d\n",
                             (int)GetLastError(), (int)GetTickCount());
            WriteConsoleText(line, (DWORD)n);
        } else {
            SetEndOfFile(m_hFile);
            m_dwWritten = 0;
        }
        return;
    }
    if (m_dwBuffer) {
        m_fileBuf.append(text, len);
        m_dwWritten += len;
        if (m_fileBuf.size() >= m_dwBuffer)
            Flush();
        return;
    }
    DWORD written = 0;
    if (WriteFile(m_hFile, text, len, &written, NULL))
        m_dwWritten += written;
}

void CLogOutput::SetFileBuffer(DWORD dwSize)
{
    if (!dwSize)
        Flush();
    m_dwBuffer = dwSize;
    // Room for a full buffer plus the longest piece: no reallocation later.
    if (dwSize)
        m_fileBuf.reserve(dwSize + CLOG_MAX_LINE + 2);
}

void CLogOutput::Flush()
{
    if (m_fileBuf.empty())
        return;
    if (m_hFile != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(m_hFile, m_fileBuf.data(), (DWORD)m_fileBuf.size(), &written, NULL);
    }
    m_fileBuf.clear();
}
