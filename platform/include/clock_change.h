// The platform clock as the layer's own waits see it: whether the tests'
// manual clock stands in for real time, and a hook called (with no lock
// held) after a test replaces the clock, real to manual or back, so that
// waits that keep their own deadlines outside the kernel's waits start
// again on the new clock. One hook per process; NULL removes it.
#pragma once

#include <stdint.h>

#include "windows.h"

namespace velmora {
bool ClockIsManual();
void SetClockChangeHook(void (*hook)());
// WaitForMultipleObjects for any of the handles, until the platform clock
// reads atMs (UINT64_MAX: no end). A deadline read off the clock before the
// wait began: a test's clock that passes it meanwhile ends the wait at once
// instead of starting a new timeout from the moved clock.
DWORD WaitForAnyUntil(DWORD count, const HANDLE* handles, uint64_t atMs);
}  // namespace velmora
