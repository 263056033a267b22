// The main program: the one application object, set up with its login road,
// and the crash report, installed before it.
#include "CrashLog.h"
#include "DebugLog.h"
#include "OrvApp.h"
#include "ProgramStart.h"

namespace {
CCrashLog g_crashLog;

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
