// Helper process of the process, mapping and shared-mutex tests.
//   args FILE ARG...   writes each argument on a line of FILE, exits 7
//   child FILE         starts a child that sleeps, writes its id to FILE, sleeps
//   lock NAME          takes the named mutex, says "locked", waits to be killed
//   poke NAME TEXT     opens the named mapping and writes TEXT at its start
//   spin NAME          takes and gives back the named mutex until killed
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "windows.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  if (!strcmp(argv[1], "args")) {
    FILE* f = fopen(argv[2], "w");
    if (!f) return 3;
    for (int i = 3; i < argc; ++i) fprintf(f, "%s\n", argv[i]);
    fclose(f);
    return 7;
  }
  if (!strcmp(argv[1], "child")) {
    pid_t pid = fork();
    if (pid == 0) {
      execlp("sleep", "sleep", "60", (char*)nullptr);
      _exit(1);
    }
    FILE* f = fopen(argv[2], "w");
    fprintf(f, "%d\n", int(pid));
    fclose(f);
    pause();
    return 0;
  }
  if (!strcmp(argv[1], "lock")) {
    HANDLE m = CreateMutexA(nullptr, FALSE, argv[2]);
    if (!m || WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0) return 4;
    printf("locked\n");
    fflush(stdout);
    pause();
    return 0;
  }
  if (!strcmp(argv[1], "spin")) {
    HANDLE m = OpenMutexA(SYNCHRONIZE, FALSE, argv[2]);
    if (!m) return 4;
    printf("spinning\n");
    fflush(stdout);
    for (;;) {
      WaitForSingleObject(m, INFINITE);
      ReleaseMutex(m);
    }
  }
  if (!strcmp(argv[1], "poke") && argc > 3) {
    HANDLE h = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, argv[2]);
    if (!h) return 5;
    char* p = static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!p) return 6;
    memcpy(p, argv[3], strlen(argv[3]) + 1);
    UnmapViewOfFile(p);
    CloseHandle(h);
    return 0;
  }
  return 2;
}
