#include "LogCore.h"

#include "platform_internal.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace clog_detail {

namespace {

// Appends up to a fixed capacity and counts what did not fit, as vsnprintf
// counts it.
struct LineOut {
    char* buf;
    size_t cap;  // characters that fit, the terminating zero not counted
    size_t len = 0;
    void Put(const char* p, size_t n)
    {
        if (len < cap)
            memcpy(buf + len, p, std::min(n, cap - len));
        len += n;
    }
    void Put(char c)
    {
        if (len < cap)
            buf[len] = c;
        ++len;
    }
};

template <typename T>
void PutNumber(LineOut& out, T value, int base, bool upper)
{
    char digits[32];
    char* end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    if (upper)
        for (char* p = digits; p < end; ++p)
            if (*p >= 'a')
                *p = char(*p - 'a' + 'A');
    out.Put(digits, size_t(end - digits));
}

// The trace lines' conversions without vsnprintf's general machinery: %%,
// %c, %s and the integers (d i u x X o, lengths hh h l ll z j t), with no
// flag, width or precision. Anything else answers false, and the caller
// formats the line with vsnprintf.
bool FormatPlain(LineOut& out, const char* f, va_list args)
{
    for (;;) {
        const char* pct = strchr(f, '%');
        if (!pct) {
            out.Put(f, strlen(f));
            return true;
        }
        out.Put(f, size_t(pct - f));
        f = pct + 1;
        enum { kInt, kChar, kShort, kLong, kLongLong, kSize, kMax, kDiff } size = kInt;
        if (f[0] == 'h' && f[1] == 'h')
            size = kChar, f += 2;
        else if (f[0] == 'h')
            size = kShort, f += 1;
        else if (f[0] == 'l' && f[1] == 'l')
            size = kLongLong, f += 2;
        else if (f[0] == 'l')
            size = kLong, f += 1;
        else if (f[0] == 'z')
            size = kSize, f += 1;
        else if (f[0] == 'j')
            size = kMax, f += 1;
        else if (f[0] == 't')
            size = kDiff, f += 1;
        char conv = *f++;
        switch (conv) {
        case '%':
            if (size != kInt)
                return false;
            out.Put('%');
            break;
        case 'c':
            if (size != kInt)
                return false;
            out.Put(char((unsigned char)va_arg(args, int)));
            break;
        case 's': {
            if (size != kInt)
                return false;
            const char* text = va_arg(args, const char*);
            if (!text)
                text = "(null)";
            out.Put(text, strlen(text));
            break;
        }
        case 'd':
        case 'i': {
            long long v;
            switch (size) {
            case kChar: v = (signed char)va_arg(args, int); break;
            case kShort: v = (short)va_arg(args, int); break;
            case kLong: v = va_arg(args, long); break;
            case kLongLong: v = va_arg(args, long long); break;
            case kSize: v = va_arg(args, ssize_t); break;
            case kMax: v = va_arg(args, intmax_t); break;
            case kDiff: v = va_arg(args, ptrdiff_t); break;
            default: v = va_arg(args, int); break;
            }
            PutNumber(out, v, 10, false);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            unsigned long long v;
            switch (size) {
            case kChar: v = (unsigned char)va_arg(args, unsigned); break;
            case kShort: v = (unsigned short)va_arg(args, unsigned); break;
            case kLong: v = va_arg(args, unsigned long); break;
            case kLongLong: v = va_arg(args, unsigned long long); break;
            case kSize: v = va_arg(args, size_t); break;
            case kMax: v = va_arg(args, uintmax_t); break;
            case kDiff: v = (unsigned long long)va_arg(args, ptrdiff_t); break;
            default: v = va_arg(args, unsigned); break;
            }
            PutNumber(out, v, conv == 'u' ? 10 : conv == 'o' ? 8 : 16, conv == 'X');
            break;
        }
        default: return false;
        }
    }
}

}  // namespace

int FormatPlainLine(char* buf, size_t size, const char* szFormat, va_list args)
{
    LineOut out{buf, size > 0 ? size - 1 : 0};
    va_list copy;
    va_copy(copy, args);
    bool plain = FormatPlain(out, szFormat ? szFormat : "", copy);
    va_end(copy);
    if (!plain)
        return vsnprintf(buf, size, szFormat ? szFormat : "", args);
    if (size > 0)
        buf[std::min(out.len, out.cap)] = 0;
    return out.len > size_t(INT_MAX) ? -1 : int(out.len);
}

int FormatLine(char* buf, bool bCrLf, const char* szFormat, va_list args)
{
    int n = FormatPlainLine(buf, CLOG_MAX_LINE + 1, szFormat, args);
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
    // Log files are UTF-8 whatever the code page: people read them in a
    // terminal or an editor, not through the program.
    std::string utf8;
    if (!std::all_of(text, text + len, [](char c) { return (unsigned char)c < 0x80; })) {
        utf8 = velmora::AcpToUtf8(std::string_view(text, len));
        text = utf8.data();
        len = (DWORD)utf8.size();
    }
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
    // Room for a full buffer plus the longest piece (in UTF-8, up to half as
    // long again as in a double-byte code page): no reallocation later.
    if (dwSize)
        m_fileBuf.reserve(dwSize + (CLOG_MAX_LINE + 2) * 3 / 2);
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
