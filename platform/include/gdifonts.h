// Fonts outside the Windows API.
#pragma once

namespace velmora {

// Reads the font configuration (fontconfig's files) on a thread of its own,
// once per process, and opens the Latin face in regular and bold, while the
// caller goes on: a program that calls this first thing finds it done, or
// partly done, when its first text is measured. Text works the same without
// it; the first font waits for the reading either way.
void PrepareFontsAhead();

// Another part of the process (the web engine's toolkit thread) uses
// fontconfig until the very end: its configuration is then not released
// at exit, which would pull it from under that user.
void KeepFontConfigAtExit();

}  // namespace velmora
