// The conference wrapper with the main window's observer operations empty:
// the wrapper alone, for tests and benchmarks.
#pragma once

#include "PreFrameSession.h"

using NullConfSession = CPreFrameSession;
