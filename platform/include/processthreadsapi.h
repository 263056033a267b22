// Processes by id, beside those CreateProcess starts (winbase.h).
#pragma once

#include "windows.h"

#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
// A handle of a running process by id (NULL with ERROR_INVALID_PARAMETER
// when there is none). Of a process not started here the end is seen when
// asked: a wait of no timeout or GetExitCodeProcess. TerminateProcess is
// refused on such a handle.
HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
