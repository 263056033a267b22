// The Windows umbrella header of the platform layer. Each area of the layer
// keeps its declarations in its own header, as Windows does.
#pragma once

#include "windef.h"
#include "winbase.h"
#include "winreg.h"
#include "wingdi.h"
#include "winuser.h"
