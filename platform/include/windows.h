// The Windows umbrella header of the platform layer. Each area of the layer
// keeps its declarations in its own header, as Windows does.
#pragma once

#include "windef.h"
#if __has_include("winbase.h")
#include "winbase.h"
#endif
#if __has_include("winreg.h")
#include "winreg.h"
#endif
#if __has_include("wingdi.h")
#include "wingdi.h"
#endif
#if __has_include("winuser.h")
#include "winuser.h"
#endif
