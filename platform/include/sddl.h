// Security descriptors from their string form, as a program builds the one
// it gives CreateDirectory. The stand-in understands the DACL part: allow
// entries for the owner ("OW", "CO") become the owner's permissions of the
// folder, those for everyone ("WD", "AU", "BU") the others'; a folder made
// with "D:P(A;OICI;FA;;;OW)" is the owner's only. The descriptor is freed
// with LocalFree.
#pragma once

#include "windows.h"

#define SDDL_REVISION_1 1
typedef PVOID PSECURITY_DESCRIPTOR;
typedef ULONG* PULONG;

// The descriptor's memory: local memory is the global heap's fixed blocks
// (globalmem.cpp); LocalFree returns NULL on success.
#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes);
HLOCAL WINAPI LocalFree(HLOCAL hMem);

BOOL WINAPI ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR text, DWORD revision,
                                                                  PSECURITY_DESCRIPTOR* descriptor, PULONG size);
#define ConvertStringSecurityDescriptorToSecurityDescriptor ConvertStringSecurityDescriptorToSecurityDescriptorA
