// Opens one library with dlopen, as a host program or a script's
// foreign-function call would: in a fresh process that did not link it.
// Exits 0 when it opened, else 1 with the loader's reason.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <library>\n", argv[0]);
    return 2;
  }
  if (!dlopen(argv[1], RTLD_NOW | RTLD_LOCAL)) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  printf("opened %s\n", argv[1]);
  return 0;
}
