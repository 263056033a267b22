// Language texts: every text a window shows comes from section [StrInfo] of
// a per-language ini file. Each module keeps its own current file path and
// calls these with it.
#pragma once

#include "windows.h"

#include <string>

// The value of key in [StrInfo] of langFile (a 1,000-character read),
// "Not found" when absent; each two-character "\n" becomes a line break.
std::string LoadLangTextFrom(const char* langFile, const char* key);
// The same text written into out (size bytes, terminator included); its length.
size_t LoadLangTextInto(const char* langFile, const char* key, char* out, size_t size);

// Sets a dialog's caption from "CTRL_IDD<dialogId>_Title" and each child
// control's text from "CTRL_IDD<dialogId>_<control id>", each only when the
// value is present and not empty.
void LoadDlgLangTextFrom(const char* langFile, HWND dialog, int dialogId);

// The user-interface language id of a language file's [ClientInfo] Language
// name, for SetThreadUILanguage: Simplified Chinese 0x0804, else English 0x0409.
LANGID UiLanguageOf(const char* languageName);
