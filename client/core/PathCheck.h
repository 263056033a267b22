// Whether a folder named in the settings can be used.
#pragma once

#include "windows.h"

// Root, dot and drive forms by their shape; anything else must exist on
// disk (a folder or a file; a final backslash is ignored; wildcards match).
BOOL IsValidPath(const char* path);

// Makes a missing folder that will hold what others said or sent (records,
// received files) owner-only, as the log folder is. FALSE when it cannot be
// made, with the platform's last error.
BOOL CreateOwnerFolder(const char* path);
