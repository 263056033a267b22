// Program-wide settings of the main program, gathered here: the paths and
// switches start-up sets, the conference settings the wrapper reads from
// the main ini, the UI font and the one conference wrapper; also the
// language texts. ResetAppGlobals puts them all back as the program starts.
#pragma once

#include "afxwin.h"

class CConfSession;

// The program folder with its trailing backslash, and the main ini file in
// it (one path: the language choice, the conference wrapper and the saved
// logins all read it). Set by start-up and by CConfSession::LoadConfig.
extern CString g_strAppDir;
extern CString g_strMainIni;
// The current language file (empty until one was chosen).
extern CString g_strLangFile;
// [LoginInfo] AutoLogin and VerOlympic of the main ini.
extern int g_bAutoLogin;
extern int g_bVerOlympic;
// Set once the login road handed the program over to the updater: the
// program then ends with status 0, its work done.
extern BOOL g_bUpdaterStarted;
// The application UI font, made from the icon-title font at start-up.
extern CFont g_fontUI;

// Conference settings read by CConfSession::LoadConfig from the main ini.
extern char g_szClientTitle[64];
extern CString g_strRecordPath;
extern CString g_strReceivePath;
extern int g_nCycleInterval;
extern BYTE g_bModeTCP;
extern BYTE g_bUseLVCycle;

// The one conference wrapper of the program (created at start-up).
extern CConfSession* g_pConfSession;

// For tests: every global above back to its value at program start (the
// conference wrapper deleted, the UI font's object too), and the conference
// wrapper's prompt box and manager factory back to the library's own.
void ResetAppGlobals();

// Drive and folder of the program file, with the trailing backslash.
CString ProgramDrivePath();

// Text of key in [StrInfo] of the current language file; "Not found" when
// absent; "\n" pairs become line breaks; at most 999 characters.
CString LoadLangText(CString key);
// TRUE when format's conversions are exactly convs in order (each a plain
// one-letter conversion; "%%" allowed): language texts used as formats.
BOOL FormatTakes(const char* format, const char* convs);
// Relabels a dialog and its direct children from the current language file.
void LoadDlgLangText(CWnd* dialog, int dialogId);

// Chooses the language file: the first "Lng\*.ini" under g_strAppDir whose
// [ClientInfo] Language equals name exactly (an empty name: the one the main
// ini names, default "English"). g_strLangFile keeps its value when none
// matches. The name is written back to the main ini and returned.
CString ChooseLanguage(const CString& name);
// TRUE when a "Lng\*.ini" under g_strAppDir is the language of this name
// ([ClientInfo] Language, exactly): the languages a user can switch to.
BOOL HasLanguageFile(const CString& name);
