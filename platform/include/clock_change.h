// The platform clock as the layer's own waits see it: whether the tests'
// manual clock stands in for real time, and a hook called (with no lock
// held) after a test replaces the clock, real to manual or back, so that
// waits that keep their own deadlines outside the kernel's waits start
// again on the new clock. One hook per process; NULL removes it.
#pragma once

namespace velmora {
bool ClockIsManual();
void SetClockChangeHook(void (*hook)());
}  // namespace velmora
