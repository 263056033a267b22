// Writes on confcore's log (its file named by the argument) once at start
// and once more from an exit handler registered before the log was first
// used: that handler runs after every static object made later is
// destroyed, as a library's unload hook does.
#include "LogPrint.h"

#include <cstdlib>

namespace {
void LateLine()
{
    LogPrint(1, "late line\n");
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    atexit(LateLine);
    ConfLog().OpenFile(argv[1], FALSE);
    LogPrint(1, "first line\n");
    return 0;
}
