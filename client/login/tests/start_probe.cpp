// Stands in for the program's library in the starter's tests: its entry
// writes the paths of the library that was opened and of the library it
// needs of its own (start_probe_dep.cpp), which is to be found beside it.
#include <dlfcn.h>

#include <cstdio>

extern "C" int StartProbeDep();

extern "C" __attribute__((visibility("default"))) int VelmoraProgramMain(int, char**) {
  Dl_info self{}, dep{};
  if (!dladdr(reinterpret_cast<void*>(&VelmoraProgramMain), &self) || !self.dli_fname) return 3;
  if (!dladdr(reinterpret_cast<void*>(&StartProbeDep), &dep) || !dep.dli_fname) return 3;
  printf("ran %s %s %d\n", self.dli_fname, dep.dli_fname, StartProbeDep());
  return 0;
}
