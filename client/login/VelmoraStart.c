/* The program file `Velmora`: the starter of the program, which lives in
 * libvelmoraprogram.so beside it. It links the C library alone, so that when
 * its first initialiser runs the loader has mapped nothing else (the program
 * needs some 160 libraries, which take a quarter of a second and more on a
 * busy machine): that initialiser takes a copy of the arguments and wipes a
 * password given as the third one from the argument list, which /proc shows
 * to every user of the machine. Then the program is opened and run with the
 * copy; the process keeps this file as its program. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int s_argc;
static char** s_argv;

static void TakeArguments(int argc, char** argv, char** envp) {
  (void)envp;
  char** copy = malloc(((size_t)argc + 1) * sizeof *copy);
  if (!copy) abort();
  for (int i = 0; i < argc; i++)
    if (!(copy[i] = strdup(argv[i]))) abort();
  copy[argc] = NULL;
  /* "-": the password comes on standard input. */
  if (argc >= 4 && strcmp(argv[3], "-") != 0) memset(argv[3], 0, strlen(argv[3]));
  s_argc = argc;
  s_argv = copy;
}
__attribute__((section(".preinit_array"), used)) static void (*const s_takeArguments)(int, char**,
                                                                                      char**) = TakeArguments;

int main(void) {
  /* Found beside this file through its run path ($ORIGIN). */
  void* program = dlopen("libvelmoraprogram.so", RTLD_NOW | RTLD_GLOBAL);
  if (!program) {
    fprintf(stderr, "Velmora: the program cannot be opened: %s\n", dlerror());
    return 127;
  }
  int (*run)(int, char**);
  *(void**)&run = dlsym(program, "VelmoraProgramMain");
  if (!run) {
    fprintf(stderr, "Velmora: %s is no Velmora program\n", "libvelmoraprogram.so");
    return 127;
  }
  return run(s_argc, s_argv);
}
