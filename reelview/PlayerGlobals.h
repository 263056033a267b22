// What the player's windows share: the background picture of the
// application (behind the view and in empty video windows).
#pragma once

#include "platform_internal.h"

class CSkinPicture;

// NULL until the application loaded it.
CSkinPicture* PlayerBackground();
void SetPlayerBackground(CSkinPicture* pPicture);

#include "afxwin.h"

#include <string>

// The process-wide strings (defined with the application).
extern CString g_strPlayerDir;       // with its trailing separator
extern CString g_strPlayerIni;       // <folder>Velmora.ini
extern CString g_strPlayerLangFile;  // the current language file (empty: none)
extern HFONT g_hPlayerFont;

// The text of key in the current language file ("Not found" when absent).
std::string PlayerText(const char* key);

// The main dialog while it exists (any thread may read it).
void SetPlayerMainWindow(HWND hWnd);
HWND PlayerMainWindow();
// Closes the main dialog (any thread), or the next one set if none is up.
void RequestPlayerEnd();

// Adds a tool to a tooltip control without subclassing the tool's window:
// the owner relays its mouse messages itself (PreTranslateMessage). id 0
// makes the window itself the tool; otherwise rc (client coordinates) is it.
BOOL AddRelayedTool(HWND tip, HWND owner, UINT_PTR id, const RECT* rc, const char* text);
