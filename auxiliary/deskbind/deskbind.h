// libdeskbind.so: the two entry points the main program calls once its main
// window exists. Both do nothing; the library only has to be there.
#pragma once

#include "windows.h"

#define DESKBIND_API extern "C" __attribute__((visibility("default")))

DESKBIND_API void WINAPI DeskBindOpen(DWORD, DWORD, float);
DESKBIND_API void WINAPI DeskBindClose(DWORD);
