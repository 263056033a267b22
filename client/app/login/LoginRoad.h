// The login road's shared pieces: the conference wrapper it logs in with,
// the prompt box it shows, and the test hook that watches its dialogs.
#pragma once

#include "PreFrameSession.h"

#include <functional>

// The one conference wrapper of the program (created at start-up).
extern CConfSession* g_pConfSession;

// A modal prompt box titled with CTRLS_Zel, no countdown, one button, no
// parent (no main window exists on the login road).
void ShowRoadPrompt(const CString& message);
// Installs ShowRoadPrompt-style boxes for the wrapper's own messages.
void InstallRoadPrompts();

// Language name of the running application ("English" when none).
CString AppLanguageName();

// TRUE when format's conversions are exactly convs in order (each a plain
// one-letter conversion; "%%" allowed): language texts used as formats.
BOOL FormatTakes(const char* format, const char* convs);

// Waits for a worker thread of a dialog while answering what it sends to
// this thread's windows (it may be enabling controls or closing the dialog).
void WaitForWorker(HANDLE thread);

// TRUE when some '.' stands neither first nor last.
BOOL HasInnerDot(const char* text);
// Opens a web address in the browser (nothing without an inner dot). The
// address goes to the browser as one argument, http or https only; a bare
// host name gets "http://".
void OpenBrowser(const char* url);
// A message box with the system's text for the thread's last error.
void ShowLastError();
