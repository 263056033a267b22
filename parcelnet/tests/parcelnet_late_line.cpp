// Writes on the file-transfer library's log (log/ZelF.log in the program
// folder, which VELMORA_HOME names) once from main and once more from a
// function that runs when the program is unloaded, after every static
// object is destroyed, as the library's unload hook or a transfer thread
// still running then writes. The library makes its log while the static
// objects are constructed, so an exit handler registered in main would
// come too early.
#include "FtpLog.h"

namespace {
__attribute__((destructor)) void LateLine()
{
    FtpLogPrint("late line\n");
}
}  // namespace

int main()
{
    FtpLogPrint("first line\n");
    return 0;
}
