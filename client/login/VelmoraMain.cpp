// The main program: the one application object, set up with its login road,
// and the crash report, installed before it. The font configuration is read
// on a thread of its own from then on (so a crash in it is reported too),
// while the program sets up until its login dialog measures its first text.
#include "CrashLog.h"
#include "DebugLog.h"
#include "OrvApp.h"
#include "ProgramStart.h"
#include "gdifonts.h"

namespace {
// Before any initialiser of the program or of the libraries it loads (some
// 250 of them, which take seconds on a busy machine): a password given on
// the command line leaves the argument list that /proc shows to everyone.
// An executable's pre-initialisers run once the loader has mapped and
// relocated the libraries, before the first of their initialisers.
void TakeArguments(int argc, char** argv, char**)
{
    TakeArgumentsAside(argc, argv);
}
__attribute__((section(".preinit_array"), used)) void (*s_takeArguments)(int, char**, char**) = TakeArguments;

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
