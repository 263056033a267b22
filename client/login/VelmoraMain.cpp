// The main program, opened by its starter `Velmora` (VelmoraStart.c): the one
// application object, set up with its login road, and the crash report,
// installed before it. The font configuration is read on a thread of its own
// from then on (so a crash in it is reported too), while the program sets up
// until its login dialog measures its first text.
#include "CrashLog.h"
#include "DebugLog.h"
#include "OrvApp.h"
#include "ProgramStart.h"
#include "gdifonts.h"

namespace {
CCrashLog g_crashLog;
const bool g_fontsAhead = (velmora::PrepareFontsAhead(), true);

struct CVelmoraApp : COrvApp {
    CVelmoraApp()
    {
        // The console is the user's: trace lines go to the program's log.
        UseTraceLogFile();
        SetUpProgram(*this);
    }
};
CVelmoraApp theApp;
}  // namespace

// The starter has taken the arguments out of the process list before it
// opened this library; argv is its copy.
extern "C" __attribute__((visibility("default"))) int VelmoraProgramMain(int argc, char** argv) {
  TakeArgumentsAside(argc, argv);
  return AfxProgramMain(argc, argv);
}
