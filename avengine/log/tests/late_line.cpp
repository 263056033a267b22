// Writes on the media and video logs (files named by its arguments) once at
// start and once more from an exit handler registered before the logs were
// first used: that handler runs after every static object made later is
// destroyed, as a library's unload hook does.
#include "MediaLogPrint.h"

#include <cstdlib>

namespace {
void LateLines()
{
    MediaLogPrint("late line\n");
    VideoLogPrint(&VideoLog(), "late line\n");
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    atexit(LateLines);
    MediaLog().OpenFile(argv[1], FALSE);
    VideoLog().OpenFile(argv[2], FALSE);
    MediaLogPrint("first line\n");
    VideoLogPrint(&VideoLog(), "first line\n");
    return 0;
}
