// Stands in for the program's library in the starter's tests: its entry
// writes the path of the library that was opened, and it needs a library of
// its own (start_probe_dep.cpp), found beside it.
#include <dlfcn.h>

#include <cstdio>

extern "C" int StartProbeDep();

extern "C" __attribute__((visibility("default"))) int VelmoraProgramMain(int, char**) {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&VelmoraProgramMain), &info) || !info.dli_fname) return 3;
  printf("ran %s %d\n", info.dli_fname, StartProbeDep());
  return 0;
}
