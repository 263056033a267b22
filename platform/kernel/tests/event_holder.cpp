// Helper process of the per-user tests: creates the named event given as
// its argument, says "ready" (or "failed"), and holds the handle until its
// standard input ends; then closes it and exits.
#include <cstdio>

#include "windows.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  HANDLE h = CreateEventA(nullptr, TRUE, FALSE, argv[1]);
  printf("%s\n", h ? "ready" : "failed");
  fflush(stdout);
  int c;
  while ((c = getchar()) != EOF) {
  }
  if (h) CloseHandle(h);
  return 0;
}
