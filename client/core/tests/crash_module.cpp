// A library the crash program loads with LoadLibrary and then faults in: its
// report must name this module, which was not mapped when the report was
// installed.

// Read at run time: the compiler cannot see that it is null.
int* volatile g_moduleNull = nullptr;

extern "C" __attribute__((visibility("default"))) void CrashModuleFault()
{
    *g_moduleNull = 1;
}
