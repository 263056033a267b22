// Program-wide paths and switches of the main program, and its language
// texts. Set up by the start-up steps (StartupSteps.h).
#pragma once

#include "afxwin.h"

// The program folder with its trailing backslash, the main ini file in it,
// and the current language file (empty until one was chosen).
extern CString g_strAppDir;
extern CString g_strAppIni;
extern CString g_strLangFile;
// [LoginInfo] AutoLogin and VerOlympic of the main ini.
extern int g_bAutoLogin;
extern int g_bVerOlympic;

// Drive and folder of the program file, with the trailing backslash.
CString ProgramDrivePath();

// Text of key in [StrInfo] of the current language file; "Not found" when
// absent; "\n" pairs become line breaks; at most 999 characters.
CString LoadLangText(CString key);
// Relabels a dialog and its direct children from the current language file.
void LoadDlgLangText(CWnd* dialog, int dialogId);

// Chooses the language file: the first "Lng\*.ini" under g_strAppDir whose
// [ClientInfo] Language equals name exactly (an empty name: the one the main
// ini names, default "English"). g_strLangFile keeps its value when none
// matches. The name is written back to the main ini and returned.
CString ChooseLanguage(const CString& name);
