#include "deskbind.h"

DESKBIND_API void WINAPI DeskBindOpen(DWORD, DWORD, float) {}

DESKBIND_API void WINAPI DeskBindClose(DWORD) {}
