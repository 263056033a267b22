// Library-wide state of the whiteboard library: its data-conference log
// ("log\ZelDataCtr.log" beside the host program), the debug logger, the
// library grey, the user-interface font and the language file path. Set up
// once per process by SlateModuleInit (the shared library runs it at load;
// InitZelDataCtr runs it too), torn down by SlateModuleUninit but for the
// two logs, which stay to the end of the process.
#pragma once

#include "windows.h"

#include <string>

class CLog;

void SlateModuleInit();
void SlateModuleUninit();

// A line into the data-conference log (no level test). The texts callers
// pass are the system's own and stay as they stand, odd spacing and
// spellings included: the people and tools that read the log look for them.
void DataLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line to the debug logger (debugger output).
void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The file the data-conference log writes to ("" while it writes none).
std::string SlateDataLogPath();

extern COLORREF g_clrLibGrey;

// The shared user-interface font; replaced by CDataCtr::SetFont.
HFONT SlateGetUIFont();
void SlateSetUIFont(HFONT font);  // takes ownership; the old one is deleted

// The language file of this library (empty until SetLanguageFile).
void SlateSetLangFile(const char* path);
std::string SlateGetLangFile();
std::string LoadLangText(const char* key);
void LoadDlgLangText(HWND dialog, int dialogId);

// The data-server host of the server-address chooser.
void SlateSetDataServerHost(const char* host);
std::string SlateGetDataServerHost();
