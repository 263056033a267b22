// Shell registry helpers over the registry stand-in (platform/kernel/registry.cpp).
#pragma once

#include "windef.h"
#include "winreg.h"

// Deletes a key with all its subkeys and values.
LSTATUS WINAPI SHDeleteKeyA(HKEY hkey, LPCSTR pszSubKey);
// Deletes a key only when it has no subkeys (ERROR_ACCESS_DENIED otherwise).
LSTATUS WINAPI SHDeleteEmptyKeyA(HKEY hkey, LPCSTR pszSubKey);
#define SHDeleteKey SHDeleteKeyA
#define SHDeleteEmptyKey SHDeleteEmptyKeyA
