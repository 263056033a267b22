// Sets the whiteboard library up in the folder named by the argument (its
// data-conference log goes to log/ZelDataCtr.log there, its debug log to
// standard error), writes on both logs, and writes on them once more from
// an exit handler that runs after the library's state is torn down, as a
// thread of the library still running while the library unloads does.
#include "SlateModule.h"

#include <cstdlib>

namespace {
void LateLines()
{
    DataLog("late line\n");
    DebugLog("late debug line\n");
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    setenv("VELMORA_HOME", argv[1], 1);
    setenv("VELMORA_DEBUG_OUTPUT", "1", 1);
    atexit(LateLines);
    SlateModuleInit();
    DataLog("first line\n");
    DebugLog("first debug line\n");
    atexit(SlateModuleUninit);  // what the library's unload hook runs
    return 0;
}
