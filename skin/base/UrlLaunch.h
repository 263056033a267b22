// Opening a web address in the user's browser: only http and https, handed
// over as one argument (no shell ever sees it).
#pragma once

#include <string>

// TRUE when url is an http or https address without control characters or
// spaces, i.e. safe to hand to a browser as one argument.
bool IsBrowsableUrl(const char* url);
// Starts the browser launcher ("xdg-open") with the URL as its single
// argument; false when the URL is refused or the launcher cannot start.
bool OpenUrlInBrowser(const char* url);
// Replaces the launcher (tests record the argument vector); NULL restores it.
using BrowserLauncher = bool (*)(const char* const* argv);
void SetBrowserLauncher(BrowserLauncher launcher);

// Opens a local folder in the desktop's file manager: "xdg-open" with the
// folder as its one argument, only for a folder that exists. FALSE when
// nothing started.
int OpenFolderInFileManager(const char* szWinPath);
// Replaces how the folder opener runs its argument vector (tests record
// it); NULL puts the real one back.
using FolderLauncher = int (*)(const char* const* argv);
void SetFolderLauncher(FolderLauncher launcher);
