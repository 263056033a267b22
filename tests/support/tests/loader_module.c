// A library of one function, built without the sanitizer as the system's
// libraries are: tsan_our_races opens it on one thread and closes it on
// another, and the loader frees what it made of it.
int LoaderModuleValue(void) { return 7; }
