// What the crash report runs just before the process ends by its signal
// (async-signal-safe work only): what the process holds on the desktop
// beyond itself (keys grabbed for the whole desktop) is let go at once,
// not only when the kernel closes its files after writing a core. One hook
// per process; NULL removes it.
#pragma once

namespace velmora {
void SetCrashEndHook(void (*hook)());
void RunCrashEndHook();
}  // namespace velmora
