#include "SlateModule.h"

#include "LangText.h"
#include "Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

COLORREF g_clrLibGrey = RGB(128, 128, 128);

namespace {

std::mutex g_mu;
CLog* g_pDataLog = nullptr;
CLog* g_pDebugLog = nullptr;
HFONT g_hUIFont = nullptr;
std::string g_strLangFile;
std::string g_strDataHost;
bool g_inited = false;

}  // namespace

void SlateModuleInit()
{
    std::lock_guard<std::mutex> lock(g_mu);
    if (g_inited)
        return;
    g_inited = true;
    g_clrLibGrey = RGB(128, 128, 128);
    g_pDataLog = new CLog(CLOG_FLAG_FILE, 1, nullptr, FALSE);
    char path[MAX_PATH];
    DWORD n = GetModuleFileName(nullptr, path, sizeof(path));
    if (n >= 4 && n < sizeof(path)) {
        char* slash = strrchr(path, '\\');
        if (slash) {
            slash[1] = 0;
            char logPath[MAX_PATH + 32];
            snprintf(logPath, sizeof(logPath), "%slog\\ZelDataCtr.log", path);
            g_pDataLog->OpenFile(logPath, FALSE);
        }
    }
    g_pDataLog->ReallyPrintLine("ZelDataCtr Start \n");
    g_pDebugLog = new CLog(CLOG_FLAG_DEBUG, 3, nullptr, FALSE);
}

void SlateModuleUninit()
{
    std::lock_guard<std::mutex> lock(g_mu);
    if (!g_inited)
        return;
    g_inited = false;
    delete g_pDataLog;
    delete g_pDebugLog;
    g_pDataLog = g_pDebugLog = nullptr;
    if (g_hUIFont)
        DeleteObject(g_hUIFont);
    g_hUIFont = nullptr;
}

void DataLog(const char* format, ...)
{
    CLog* log = g_pDataLog;
    if (!log)
        return;
    va_list ap;
    va_start(ap, format);
    log->ReallyPrintLineV(format, ap);
    va_end(ap);
}

void DebugLog(const char* format, ...)
{
    CLog* log = g_pDebugLog;
    if (!log)
        return;
    va_list ap;
    va_start(ap, format);
    log->ReallyPrintLineV(format, ap);
    va_end(ap);
}

HFONT SlateGetUIFont()
{
    std::lock_guard<std::mutex> lock(g_mu);
    return g_hUIFont;
}

void SlateSetUIFont(HFONT font)
{
    HFONT old;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        old = g_hUIFont;
        g_hUIFont = font;
    }
    if (old && old != font)
        DeleteObject(old);
}

void SlateSetLangFile(const char* path)
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_strLangFile = path ? path : "";
}

std::string SlateGetLangFile()
{
    std::lock_guard<std::mutex> lock(g_mu);
    return g_strLangFile;
}

std::string LoadLangText(const char* key)
{
    return LoadLangTextFrom(SlateGetLangFile().c_str(), key);
}

void LoadDlgLangText(HWND dialog, int dialogId)
{
    LoadDlgLangTextFrom(SlateGetLangFile().c_str(), dialog, dialogId);
}

void SlateSetDataServerHost(const char* host)
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_strDataHost = host ? host : "";
}

std::string SlateGetDataServerHost()
{
    std::lock_guard<std::mutex> lock(g_mu);
    return g_strDataHost;
}
