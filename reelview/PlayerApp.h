// The record player's application: its start-up, the process-wide folder,
// ini and language strings, the shared font and background picture, then
// the main dialog run modally.
#pragma once

#include "SkinPicture.h"
#include "afxwin.h"

class CPlayerApp : public CWinApp {
public:
    CPlayerApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

    // The record file named on the command line (empty: none).
    CString m_strStartFile;
    CString m_strAppDir;
    CString m_strLanguage;
    CSkinPicture m_background;

    // The language whose file says it is `wanted` (empty: the main ini's
    // [ClientInfo] Language, "English" by default) among <folder>Lng\*.ini;
    // the name is written back to the main ini.
    void ChooseLanguage(const char* wanted);
};

// The process-wide strings and font.
extern CString g_strPlayerDir;      // with its trailing separator
extern CString g_strPlayerIni;      // <folder>Velmora.ini
extern CString g_strPlayerLangFile; // the current language file (empty: none)
extern HFONT g_hPlayerFont;
