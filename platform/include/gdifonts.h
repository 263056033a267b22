// Fonts outside the Windows API.
#pragma once

namespace velmora {

// Reads the font configuration (fontconfig's files) on a thread of its own,
// once per process, and opens the Latin face in regular and bold, while the
// caller goes on: a program that calls this first thing finds it done, or
// partly done, when its first text is measured. Text works the same without
// it; the first font waits for the reading either way.
void PrepareFontsAhead();

}  // namespace velmora
