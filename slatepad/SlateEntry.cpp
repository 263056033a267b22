// What the library does when it is loaded and unloaded: its log, debug
// logger, grey and language state.
#include "SlateModule.h"

__attribute__((constructor)) static void SlateLoad()
{
    SlateModuleInit();
}

__attribute__((destructor)) static void SlateUnload()
{
    SlateModuleUninit();
}
