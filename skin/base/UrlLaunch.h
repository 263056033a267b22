// Opening a web address in the user's browser: only http and https, handed
// over as one argument (no shell ever sees it).
#pragma once

#include <string>
#include <string_view>

// TRUE when url is an http or https address without control characters or
// spaces, i.e. safe to hand to a browser as one argument.
bool IsBrowsableUrl(const char* url);
// Why IsBrowsableUrl refuses an address: not http or https, nothing after
// the scheme, or a space or control character in it.
enum class UrlFault { kNone, kScheme, kNoHost, kSpaceOrControl };
UrlFault BrowsableUrlFault(const char* url);
// An address as a browser's address box takes what was typed: spaces and
// control bytes below the space around it dropped, tabs and line breaks in
// it removed, every other space or control byte after the host name
// percent-encoded ("a b.html" becomes "a%20b.html"). The host name stays as
// typed: a space there makes no address.
std::string TypedUrl(std::string_view typed);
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
