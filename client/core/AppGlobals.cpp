#include "AppGlobals.h"

#include "ConfSession.h"
#include "LangText.h"

#include <cstring>
#include <string>

CString g_strAppDir;
CString g_strMainIni;
CString g_strLangFile;
int g_bAutoLogin = 0;
int g_bVerOlympic = 0;
BOOL g_bUpdaterStarted = FALSE;
CFont g_fontUI;
char g_szClientTitle[64] = {};
CString g_strRecordPath;
CString g_strReceivePath;
int g_nCycleInterval = 6;
BYTE g_bModeTCP = 0;
BYTE g_bUseLVCycle = 0;
CConfSession* g_pConfSession = nullptr;

void ResetAppGlobals()
{
    g_strAppDir.Empty();
    g_strMainIni.Empty();
    g_strLangFile.Empty();
    g_bAutoLogin = 0;
    g_bVerOlympic = 0;
    g_bUpdaterStarted = FALSE;
    g_fontUI.DeleteObject();
    memset(g_szClientTitle, 0, sizeof g_szClientTitle);
    g_strRecordPath.Empty();
    g_strReceivePath.Empty();
    g_nCycleInterval = 6;
    g_bModeTCP = 0;
    g_bUseLVCycle = 0;
    delete g_pConfSession;
    g_pConfSession = nullptr;
    SetPromptBoxHook(nullptr);
    SetConfManagerFactory(nullptr, nullptr);
}

CString ProgramDrivePath()
{
    char module[260] = {};
    GetModuleFileName(nullptr, module, sizeof module);
    char drive[_MAX_DRIVE], dir[_MAX_DIR];
    _splitpath(module, drive, dir, nullptr, nullptr);
    return CString(drive) + dir;
}

CString LoadLangText(CString key)
{
    char buf[1000];
    size_t n = LoadLangTextInto(g_strLangFile.IsEmpty() ? nullptr : (LPCSTR)g_strLangFile, key, buf, sizeof buf);
    return CString(buf, int(n));
}

void LoadDlgLangText(CWnd* dialog, int dialogId)
{
    if (!dialog || g_strLangFile.IsEmpty())
        return;
    LoadDlgLangTextFrom(g_strLangFile, dialog->GetSafeHwnd(), dialogId);
}

CString ChooseLanguage(const CString& name)
{
    CString wanted = name;
    if (wanted.IsEmpty()) {
        char buf[1000] = {};
        GetPrivateProfileString("ClientInfo", "Language", "English", buf, sizeof buf, g_strMainIni);
        wanted = buf;
    }
    bool found = false;
    CFileFind finder;
    BOOL more = finder.FindFile(g_strAppDir + "Lng\\*.ini");
    while (more) {
        more = finder.FindNextFile();
        if (finder.IsDots() || finder.IsDirectory())
            continue;
        CString path = finder.GetFilePath();
        char lang[1000] = {};
        GetPrivateProfileString("ClientInfo", "Language", "", lang, sizeof lang, path);
        if (lang[0] && wanted == lang) {
            g_strLangFile = path;
            found = true;
            break;
        }
    }
    finder.Close();
    // The system's own dialogs (file open and save, message boxes) follow
    // the texts in use: a language without a file keeps the current one's.
    if (found || g_strLangFile.IsEmpty())
        SetThreadUILanguage(UiLanguageOf(wanted));
    // The main ini is rewritten whole: not when it names this language already.
    char stored[1000] = {};
    GetPrivateProfileString("ClientInfo", "Language", "", stored, sizeof stored, g_strMainIni);
    if (wanted != stored)
        WritePrivateProfileString("ClientInfo", "Language", wanted, g_strMainIni);
    return wanted;
}

BOOL HasLanguageFile(const CString& name)
{
    if (name.IsEmpty())
        return FALSE;
    CFileFind finder;
    BOOL more = finder.FindFile(g_strAppDir + "Lng\\*.ini");
    BOOL found = FALSE;
    while (more && !found) {
        more = finder.FindNextFile();
        if (finder.IsDots() || finder.IsDirectory())
            continue;
        char lang[1000] = {};
        GetPrivateProfileString("ClientInfo", "Language", "", lang, sizeof lang, finder.GetFilePath());
        found = name == lang;
    }
    finder.Close();
    return found;
}

BOOL FormatTakes(const char* format, const char* convs) {
  size_t k = 0, n = strlen(convs);
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    if (k >= n || *p != convs[k]) return FALSE;
    ++k;
  }
  return k == n;
}
