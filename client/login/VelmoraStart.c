/* The program file `Velmora`: the starter of the program, which lives in
 * libvelmoraprogram.so beside it. It links the C library alone, so that when
 * its first initialiser runs the loader has mapped nothing else (the program
 * needs some 160 libraries, which take a quarter of a second and more on a
 * busy machine): that initialiser takes a copy of the arguments and wipes a
 * password given as the third one from the argument list, which /proc shows
 * to every user of the machine. Then the program is opened and run with the
 * copy; the process keeps this file as its program. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char kProgramLibrary[] = "libvelmoraprogram.so";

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

/* The program's library beside this file, by its full path: /proc/self/exe
 * names this file itself, also when it was started through a link. A bare
 * name would let LD_LIBRARY_PATH (or its empty entry, the working folder)
 * choose the library, and a tool that wraps dlopen (ThreadSanitizer) makes
 * the loader look through the tool's run path instead of this file's. */
static int ProgramLibraryPath(char* path, size_t size) {
  ssize_t n = readlink("/proc/self/exe", path, size - 1);
  if (n <= 0 || (size_t)n >= size - 1) return 0;
  path[n] = '\0';
  char* slash = strrchr(path, '/');
  if (!slash || (size_t)(slash + 1 - path) + sizeof kProgramLibrary > size) return 0;
  memcpy(slash + 1, kProgramLibrary, sizeof kProgramLibrary);
  return 1;
}

/* The bytes an ELF file's headers say it holds (its header tables and the
 * contents of its segments), or 0 when it is no ELF file of this machine's
 * kind (dlopen says why) or its header tables cannot be read. */
static unsigned long long ElfFileNeeds(int fd, unsigned long long size) {
  ElfW(Ehdr) eh;
  if (pread(fd, &eh, sizeof eh, 0) != (ssize_t)sizeof eh || memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) || eh.e_phentsize != sizeof(ElfW(Phdr)))
    return 0;
  unsigned long long need = (unsigned long long)eh.e_phoff + (unsigned long long)eh.e_phnum * eh.e_phentsize;
  if (eh.e_shoff) {
    unsigned long long sections = (unsigned long long)eh.e_shoff + (unsigned long long)eh.e_shnum * eh.e_shentsize;
    if (sections > need) need = sections;
  }
  if (need > size) return need;
  for (unsigned i = 0; i < eh.e_phnum; i++) {
    ElfW(Phdr) ph;
    if (pread(fd, &ph, sizeof ph, (off_t)(eh.e_phoff + (unsigned long long)i * sizeof ph)) != (ssize_t)sizeof ph)
      return 0;
    unsigned long long end = (unsigned long long)ph.p_offset + ph.p_filesz;
    if (end > need) need = end;
  }
  return need;
}

static void SayDamaged(const char* file) {
  fprintf(stderr,
          "Velmora: the program cannot start: %s is damaged (shorter than its contents); install the program again\n",
          file);
}

/* A file cut short (a broken copy, a full disk) is mapped as if whole, and the
 * first touch of a page past its end kills the process with SIGBUS: said
 * before the program's library is opened. */
static int ProgramLibraryIsWhole(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1; /* dlopen says why */
  struct stat st;
  int whole = 1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    unsigned long long need = ElfFileNeeds(fd, (unsigned long long)st.st_size);
    whole = need <= (unsigned long long)st.st_size;
  }
  close(fd);
  if (!whole) SayDamaged(path);
  return whole;
}

/* While the program's library and the libraries it needs are mapped: a bus
 * error there is a file cut short. The file that holds the address is read
 * from /proc/self/maps with system calls alone, as a signal handler may. */
static char s_maps[1 << 20];

static uintptr_t ParseHex(const char** p) {
  uintptr_t v = 0;
  for (;; (*p)++) {
    char c = **p;
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return v;
    v = v * 16 + (uintptr_t)d;
  }
}

static void OnBusError(int sig, siginfo_t* info, void* context) {
  (void)sig;
  (void)context;
  static const char kHead[] = "Velmora: the program cannot start: ";
  static const char kTail[] = " is damaged (shorter than its contents); install the program again\n";
  const char* file = "a library of the program";
  size_t fileLen = strlen(file);
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  size_t n = 0;
  if (fd >= 0) {
    ssize_t r;
    while (n < sizeof s_maps - 1 && (r = read(fd, s_maps + n, sizeof s_maps - 1 - n)) > 0) n += (size_t)r;
    close(fd);
  }
  s_maps[n] = '\0';
  uintptr_t at = (uintptr_t)info->si_addr;
  for (const char* line = s_maps; *line;) {
    const char* end = strchr(line, '\n');
    if (!end) end = line + strlen(line);
    const char* p = line;
    uintptr_t from = ParseHex(&p);
    uintptr_t to = *p == '-' ? (p++, ParseHex(&p)) : 0;
    const char* name = memchr(line, '/', (size_t)(end - line));
    if (name && at >= from && at < to) {
      file = name;
      fileLen = (size_t)(end - name);
      break;
    }
    line = *end ? end + 1 : end;
  }
  if (write(2, kHead, sizeof kHead - 1) < 0 || write(2, file, fileLen) < 0 || write(2, kTail, sizeof kTail - 1) < 0) {
  }
  _exit(127);
}

int main(void) {
  char path[PATH_MAX + sizeof kProgramLibrary];
  if (!ProgramLibraryPath(path, sizeof path)) {
    fprintf(stderr, "Velmora: the program's folder cannot be found (/proc/self/exe)\n");
    return 127;
  }
  if (!ProgramLibraryIsWhole(path)) return 127;
  struct sigaction bus, before;
  memset(&bus, 0, sizeof bus);
  bus.sa_sigaction = OnBusError;
  bus.sa_flags = SA_SIGINFO;
  sigemptyset(&bus.sa_mask);
  sigaction(SIGBUS, &bus, &before);
  void* program = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
  /* The program's crash report may have put its own handler in place meanwhile. */
  struct sigaction now;
  if (sigaction(SIGBUS, NULL, &now) == 0 && now.sa_sigaction == OnBusError) sigaction(SIGBUS, &before, NULL);
  if (!program) {
    fprintf(stderr, "Velmora: the program cannot be opened: %s\n", dlerror());
    return 127;
  }
  int (*run)(int, char**);
  *(void**)&run = dlsym(program, "VelmoraProgramMain");
  if (!run) {
    fprintf(stderr, "Velmora: %s is no Velmora program\n", path);
    return 127;
  }
  return run(s_argc, s_argv);
}
