// libpatchstub.so: a modeless "Update" dialog and its about box.
//   UpdateStub_Start(0);        // opens the dialog, returns 1
//   UpdateStub_ShowDialog();    // opens another; its handle is kept
#pragma once

#include "windows.h"

#define PATCHSTUB_API extern "C" __attribute__((visibility("default")))

PATCHSTUB_API int WINAPI UpdateStub_Start(DWORD ignored);
PATCHSTUB_API BOOL UpdateStub_ShowDialog();
// The handle of the open dialog (NULL when none); not exported.
HWND PatchStubDialog();
