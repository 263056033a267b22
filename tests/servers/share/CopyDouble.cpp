// A double of the companion program the streaming library starts around
// opening a stream: writes its arguments and its process id, one a line, to
// the file VELMORA_COPY_LOG names, then waits until it is ended (the
// library sets the named event and terminates it).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* log = getenv("VELMORA_COPY_LOG");
  if (log) {
    if (FILE* f = fopen(log, "w")) {
      fprintf(f, "pid %d\n", int(getpid()));
      for (int i = 1; i < argc; ++i) fprintf(f, "arg %s\n", argv[i]);
      fclose(f);
    }
  }
  for (int i = 0; i < 600; ++i) sleep(1);  // ended long before
  return 0;
}
