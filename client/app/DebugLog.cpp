#include "DebugLog.h"

#include "Log.h"
#include "platform_internal.h"
#include "windows.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <cstring>
#include <string>
#include <vector>

namespace {
CLog& AppLog()
{
    // Console only, no file: the main program keeps no log file.
    static CLog log(CLOG_FLAG_CONSOLE, 3, nullptr, FALSE);
    return log;
}
}  // namespace

bool UseTraceLogFile()
{
    std::string folder = velmora::ProgramFolder() + "/log";
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    chmod(folder.c_str(), 0700);
    std::string path = folder + "/Velmora.log";
    // The last run's lines are kept beside; the new file is made here, so
    // that it is never readable by others, and the logger writes on at its end.
    rename(path.c_str(), (path + ".bak").c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    fchmod(fd, 0600);
    close(fd);
    CLog& log = AppLog();
    log.SetFlags(CLOG_FLAG_FILE);
    if (!log.OpenFile(path.c_str(), TRUE)) {
        log.SetFlags(CLOG_FLAG_CONSOLE);
        return false;
    }
    return true;
}

void WriteLogV(const char* format, va_list args)
{
    // Formats are the program's UTF-8 text; the log is in the code page.
    AppLog().ReallyPrintLineV(velmora::AcpLiteral(format), args);
}

void WriteLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteLogV(format, args);
    va_end(args);
}

void ConsoleMessage(const char* text)
{
    if (!text)
        return;
    // Program text is in the installation's code page; the console reads UTF-8.
    std::string out;
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n > 0) {
        std::vector<WCHAR> wide(static_cast<size_t>(n));
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
        int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
        if (m > 0) {
            out.assign(size_t(m), '\0');
            WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, out.data(), m, nullptr, nullptr);
            out.resize(strlen(out.c_str()));
        }
    }
    if (out.empty())
        out = text;
    out += "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), out.data(), DWORD(out.size()), &written, nullptr);
}
