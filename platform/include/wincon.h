// Console control: requests to end the process. Included by the files that
// handle them (not through windows.h).
#pragma once

#include "windows.h"
// Requests to end the process, as console control events: SIGINT arrives as
// CTRL_C_EVENT, SIGTERM as CTRL_CLOSE_EVENT. Handlers run on a thread of
// their own, the one added last first; the first that returns TRUE has
// handled the event. When none does, the process ends as the signal ends it.
// A NULL handler with add TRUE makes CTRL_C_EVENT ignored.
#define CTRL_C_EVENT 0
#define CTRL_BREAK_EVENT 1
#define CTRL_CLOSE_EVENT 2
#define CTRL_LOGOFF_EVENT 5
#define CTRL_SHUTDOWN_EVENT 6
typedef BOOL(WINAPI* PHANDLER_ROUTINE)(DWORD dwCtrlType);
BOOL WINAPI SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);
