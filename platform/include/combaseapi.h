// GUID services of COM that the kernel provides: new GUIDs and their
// registry text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". The COM part
// of the layer (objbase.h) includes this header rather than redeclaring them.
#pragma once

#include "windef.h"
#include "winerror.h"

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef GUID* LPGUID;
typedef CLSID* LPCLSID;

HRESULT WINAPI CoCreateGuid(GUID* pguid);
// Writes the braced text and its terminator; returns the characters written
// including the terminator (39), or 0 when cchMax is too small.
int WINAPI StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// Parses the braced form; CO_E_CLASSSTRING when malformed.
HRESULT WINAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
HRESULT WINAPI IIDFromString(LPCOLESTR lpsz, IID* lpiid);
