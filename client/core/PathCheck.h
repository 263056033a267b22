// Whether a folder named in the settings can be used.
#pragma once

#include "windows.h"

// Root, dot and drive forms by their shape; anything else must exist on
// disk (a folder or a file; a final backslash is ignored; wildcards match).
BOOL IsValidPath(const char* path);
