#include "SlateModule.h"

#include "ServerAddrChooser.h"

#include "DrawObj.h"
#include "LangText.h"
#include "Log.h"
#include "SkinHost.h"
#include "SkinToolTip.h"
#include "critsec.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

COLORREF g_clrLibGrey = RGB(128, 128, 128);

namespace {

// Never destroyed: the library's load and unload hooks take it outside the
// order of static construction and destruction.
CCritSection& ModuleLock()
{
    static CCritSection* cs = new CCritSection;
    return *cs;
}

// Made at the first load and never destroyed: the library's threads may
// still write on them while the unload hook runs and after it. Their files
// are written line by line, so nothing waits for a close. Before the first
// load the loggers write nothing.
std::atomic<CLog*> g_pDataLog{nullptr};
std::atomic<CLog*> g_pDebugLog{nullptr};
HFONT g_hUIFont GUARDED_BY(ModuleLock()) = nullptr;
std::string g_strLangFile GUARDED_BY(ModuleLock());
std::string g_strDataLogPath GUARDED_BY(ModuleLock());
bool g_inited GUARDED_BY(ModuleLock()) = false;

// The UI font as the carried toolkit classes take it: a CFont that shows
// the current handle without owning it (never destroyed, as the lock).
CFont& SkinFontView()
{
    static CFont* font = new CFont;
    return *font;
}

CString SkinTextOf(CString key)
{
    return CString(LoadLangText(key).c_str());
}

void SkinRelabel(CWnd* dialog, int dialogId)
{
    if (dialog)
        LoadDlgLangText(dialog->m_hWnd, dialogId);
}

void SkinLogLine(const char* line)
{
    DebugLog("%s", line);
}

// The carried toolkit classes take the library's font, language file,
// debug log and tooltip bitmaps.
void InstallSkinHost()
{
    SkinHost host;
    host.uiFont = &SkinFontView();
    host.text = SkinTextOf;
    host.relabelDialog = SkinRelabel;
    host.log = SkinLogLine;
    SetSkinHost(host);
    SkinToolTipArt art;
    art.loadBitmap = SlateLoadBitmap;
    SetSkinToolTipArt(art);
}

}  // namespace

void SlateModuleInit()
{
    CCritScope lock(ModuleLock());
    if (g_inited)
        return;
    g_inited = true;
    g_clrLibGrey = RGB(128, 128, 128);
    if (!g_pDataLog.load())
        g_pDataLog = new CLog(CLOG_FLAG_FILE, 1, nullptr, FALSE);
    CLog& dataLog = *g_pDataLog.load();
    char path[MAX_PATH];
    DWORD n = GetModuleFileName(nullptr, path, sizeof(path));
    if (n >= 4 && n < sizeof(path)) {
        char* slash = strrchr(path, '\\');
        if (slash) {
            slash[1] = 0;
            char logPath[MAX_PATH + 32];
            snprintf(logPath, sizeof(logPath), "%slog\\ZelDataCtr.log", path);
            if (dataLog.OpenFile(logPath, FALSE))
                g_strDataLogPath = logPath;
        }
    }
    dataLog.ReallyPrintLine("ZelDataCtr Start \n");
    if (!g_pDebugLog.load())
        g_pDebugLog = new CLog(CLOG_FLAG_DEBUG, 3, nullptr, FALSE);
    InstallSkinHost();
}

void SlateModuleUninit()
{
    CCritScope lock(ModuleLock());
    if (!g_inited)
        return;
    g_inited = false;
    // The logs stay: a thread of the library may still be writing.
    if (g_hUIFont)
        DeleteObject(g_hUIFont);
    g_hUIFont = nullptr;
    SkinFontView().m_hObject = nullptr;
}

void DataLog(const char* format, ...)
{
    CLog* log = g_pDataLog.load();
    if (!log)
        return;
    va_list ap;
    va_start(ap, format);
    log->ReallyPrintLineV(format, ap);
    va_end(ap);
}

void DebugLog(const char* format, ...)
{
    CLog* log = g_pDebugLog.load();
    if (!log)
        return;
    va_list ap;
    va_start(ap, format);
    log->ReallyPrintLineV(format, ap);
    va_end(ap);
}

HFONT SlateGetUIFont()
{
    CCritScope lock(ModuleLock());
    return g_hUIFont;
}

void SlateSetUIFont(HFONT font)
{
    HFONT old;
    {
        CCritScope lock(ModuleLock());
        old = g_hUIFont;
        g_hUIFont = font;
        SkinFontView().m_hObject = font;
    }
    if (old && old != font)
        DeleteObject(old);
}

void SlateSetLangFile(const char* path)
{
    CCritScope lock(ModuleLock());
    g_strLangFile = path ? path : "";
}

std::string SlateDataLogPath()
{
    CCritScope lock(ModuleLock());
    return g_strDataLogPath;
}

std::string SlateGetLangFile()
{
    CCritScope lock(ModuleLock());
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
    SlateAddrChooser().SetDataServerHost(host);
}

std::string SlateGetDataServerHost()
{
    return SlateAddrChooser().GetDataServerHost();
}
