#include "MediaLogPrint.h"

// Never destroyed: the library's unload hook and its threads write on them
// after the static objects of the library and of the program are gone. Their
// files are written line by line, so nothing waits for a close.
CLog& MediaLog()
{
  static CLog* log = new CLog(CLOG_FLAG_DEBUG, 3, NULL, FALSE);
  return *log;
}

CVideoLog& VideoLog()
{
  static CVideoLog* log = new CVideoLog(CLOG_FLAG_FILE, 1, NULL, FALSE);
  return *log;
}

int MediaLogPrintLevel(int nLevel, const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    BOOL written = MediaLog().PrintV(nLevel, szFormat, args);
    va_end(args);
    return written ? 0 : nLevel;
}

void MediaLogPrint(const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    MediaLog().ReallyPrintLineV(szFormat, args);
    va_end(args);
}

int VideoLogPrintLevel(CVideoLog* pLog, int nLevel, const char* szFormat, ...)
{
    if (!pLog)
        return nLevel;
    va_list args;
    va_start(args, szFormat);
    BOOL written = pLog->PrintV(nLevel, szFormat, args);
    va_end(args);
    return written ? 0 : nLevel;
}

void VideoLogPrint(CVideoLog* pLog, const char* szFormat, ...)
{
    if (!pLog)
        return;
    va_list args;
    va_start(args, szFormat);
    pLog->ReallyPrintLineV(szFormat, args);
    va_end(args);
}

std::string ModuleLogPath(const char* szModulePath)
{
    std::string path = szModulePath ? szModulePath : "";
    size_t slash = path.find_last_of("\\/");
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) {
        // Our shared libraries are "libX.so" for the system's "X.dll".
        if (name.compare(dot, std::string::npos, ".so") == 0 && name.rfind("lib", 0) == 0)
            name.erase(0, 3), dot -= 3;
        name.erase(dot);
    }
    return folder + "log\\" + name + ".log";
}
