// GUIDs as their 36-character text ("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx").
#pragma once

#include "windows.h"

// Writes 36 characters and a terminator into out (37 bytes); FALSE for a
// null argument.
BOOL GuidToString(const GUID* guid, char* out);
// FALSE (and *guid untouched) unless text is exactly a GUID's text form.
BOOL StringToGuid(const char* text, GUID* guid);
