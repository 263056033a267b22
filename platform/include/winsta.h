// The process's window station: whether a person can see its windows.
// Included by the files that ask (not through windows.h).
#pragma once

#include "windows.h"

// The process's window station: WSF_VISIBLE in its UOI_FLAGS when a person
// can see and answer its windows (a real screen, or a test driving the
// headless one); without it nobody is there (the headless screen chosen for
// want of a graphical session).
DECLARE_HANDLE(HWINSTA);
#define UOI_FLAGS 1
#define WSF_VISIBLE 0x0001L
typedef struct tagUSEROBJECTFLAGS {
  BOOL fInherit;
  BOOL fReserved;
  DWORD dwFlags;
} USEROBJECTFLAGS, *PUSEROBJECTFLAGS;
HWINSTA WINAPI GetProcessWindowStation(void);
BOOL WINAPI GetUserObjectInformationA(HANDLE obj, int index, PVOID info, DWORD length, LPDWORD needed);
#define GetUserObjectInformation GetUserObjectInformationA
