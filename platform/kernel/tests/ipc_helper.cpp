// Helper process of the process, mapping and shared-mutex tests.
//   args FILE ARG...   writes each argument on a line of FILE, exits 7
//   child FILE         starts a child that sleeps, writes its id to FILE, sleeps
//   lock NAME          takes the named mutex, says "locked", waits to be killed
//   poke NAME TEXT [OFFSET]  opens the named mapping and writes TEXT at
//                      OFFSET (a view from there)
//   spin NAME          takes and gives back the named mutex until killed
//   hold NAME          takes the named mutex, says "locked", gives it back
//                      at a line on its input, says "released", waits
//   exit N             exits N; "exit kill" kills itself
//   env FILE NAME...   writes NAME=value, or NAME- when unset, for each NAME
//   fds FILE           writes where descriptors 0, 1 and 2 lead
//   show FILE          writes the start-up flags and show command
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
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
  if (!strcmp(argv[1], "hold")) {
    HANDLE m = OpenMutexA(SYNCHRONIZE, FALSE, argv[2]);
    if (!m || WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0) return 4;
    printf("locked\n");
    fflush(stdout);
    char line[64];
    if (!fgets(line, sizeof line, stdin)) return 4;
    ReleaseMutex(m);
    printf("released\n");
    fflush(stdout);
    pause();
    return 0;
  }
  if (!strcmp(argv[1], "exit")) {
    if (!strcmp(argv[2], "kill")) raise(SIGKILL);
    return atoi(argv[2]);
  }
  if (!strcmp(argv[1], "env") || !strcmp(argv[1], "fds") || !strcmp(argv[1], "show")) {
    FILE* f = fopen(argv[2], "w");
    if (!f) return 3;
    if (!strcmp(argv[1], "env")) {
      for (int i = 3; i < argc; ++i) {
        const char* v = getenv(argv[i]);
        if (v)
          fprintf(f, "%s=%s\n", argv[i], v);
        else
          fprintf(f, "%s-\n", argv[i]);
      }
    } else if (!strcmp(argv[1], "fds")) {
      for (int fd = 0; fd < 3; ++fd) {
        char link[64], target[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = readlink(link, target, sizeof target - 1);
        target[n > 0 ? n : 0] = 0;
        fprintf(f, "%s\n", n > 0 ? target : "(closed)");
      }
    } else {
      STARTUPINFOA si;
      GetStartupInfoA(&si);
      fprintf(f, "%lu %u %s\n", (unsigned long)si.dwFlags, unsigned(si.wShowWindow),
              getenv("VELMORA_STARTUP_SHOW") ? "seen" : "gone");
    }
    fclose(f);
    return 0;
  }
  if (!strcmp(argv[1], "poke") && argc > 3) {
    HANDLE h = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, argv[2]);
    if (!h) return 5;
    DWORD offset = argc > 4 ? DWORD(strtoul(argv[4], nullptr, 10)) : 0;
    char* p = static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, offset, 0));
    if (!p) return 6;
    memcpy(p, argv[3], strlen(argv[3]) + 1);
    UnmapViewOfFile(p);
    CloseHandle(h);
    return 0;
  }
  return 2;
}
