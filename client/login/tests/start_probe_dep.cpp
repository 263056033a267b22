// The library the starter's stand-in program library needs.
static int s_value = 7;
extern "C" __attribute__((visibility("default"))) int StartProbeDep() { return s_value; }
