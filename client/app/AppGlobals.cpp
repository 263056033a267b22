#include "AppGlobals.h"

#include "LangText.h"

#include <string>

CString g_strAppDir;
CString g_strAppIni;
CString g_strLangFile;
int g_bAutoLogin = 0;
int g_bVerOlympic = 0;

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
    return CString(LoadLangTextFrom(g_strLangFile.IsEmpty() ? nullptr : (LPCSTR)g_strLangFile, key).c_str());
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
        GetPrivateProfileString("ClientInfo", "Language", "English", buf, sizeof buf, g_strAppIni);
        wanted = buf;
    }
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
            break;
        }
    }
    finder.Close();
    WritePrivateProfileString("ClientInfo", "Language", wanted, g_strAppIni);
    return wanted;
}
