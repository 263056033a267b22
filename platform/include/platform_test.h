// Test hooks of the platform layer: the only place where tests reach past
// the Windows names (manual clock, injected input, pixels, desktop dumps).
// Each area of the layer keeps its hooks in its own section below.
#pragma once

#include "windows.h"

// ---- kernel: clock, program folder ----------------------------------------

// ---- gdi: bitmap digests and PNG dumps --------------------------------------

// ---- user/display: input injection, message loop, window pixels -------------

// ---- media: virtual devices -------------------------------------------------
