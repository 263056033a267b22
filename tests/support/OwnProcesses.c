/* Linked into every test program: whatever the test starts ends with it,
 * however the test ends: passed or failed, crashed, or killed by a harness's
 * time-out (even with SIGKILL, and to the process the harness started only).
 * A player, a server double or an X server the test started, also one in a
 * process group of its own or one whose parent ended first, never runs on.
 *
 * Before main, the program splits in three: the process the
 * harness started waits for a keeper, which waits for the test proper and
 * adopts whatever the test leaves orphaned (a child subreaper). The test
 * ends when the keeper does, the keeper when the harness's process does
 * (parent-death signals, set from each single-threaded parent); once the
 * test has ended the keeper ends every process left and exits as the test
 * did, and so does the harness's process. Signals a harness sends are passed
 * on to the test. A test program started by another one, or by a test
 * (VELMORA_TEST_KEPT set), is kept by that one's keeper. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

static const char kKept[] = "VELMORA_TEST_KEPT";

/* The signals a harness may end a test with, passed on to the test. They
 * and the children's ends are taken synchronously (blocked, then waited
 * for): a handler would not do, since ThreadSanitizer holds a signal for
 * its handler until the thread leaves a blocking call, which waitpid, as
 * the kernel restarts it, never does. */
static const int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};
static sigset_t s_givenMask; /* as the program was started with */
static struct sigaction s_givenChild;

/* Waits for child, passing the signals on to it; parent, when given, is
 * this process's parent, whose end (the parent-death signal) ends the
 * child at once. The child's wait status. */
static int WaitPassingOn(pid_t child, pid_t parent) {
  sigset_t set;
  sigemptyset(&set);
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; i++) sigaddset(&set, kSignals[i]);
  sigaddset(&set, SIGCHLD);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(child, &status, WNOHANG);
    if (r == child) return status;
    if (r < 0 && errno != EINTR) return 0;
    if (parent && getppid() != parent) kill(child, SIGKILL);
    siginfo_t info;
    const int sig = sigwaitinfo(&set, &info);
    if (sig > 0 && sig != SIGCHLD) kill(child, parent && getppid() != parent ? SIGKILL : sig);
  }
}

/* Ends as status says the child ended: its exit code, or its signal (with
 * no core file of this process's own). */
static void EndAs(int status) {
  if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
  const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
  const struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, NULL);
  raise(sig);
  _exit(128 + sig);
}

/* Kills this process's children (orphans it adopted included) until none
 * is left; a child's own children come to it as they are orphaned. */
static void EndEveryChild(void) {
  const pid_t self = getpid();
  for (;;) {
    int found = 0;
    DIR* proc = opendir("/proc");
    if (!proc) return;
    struct dirent* e;
    while ((e = readdir(proc)) != NULL) {
      char* end;
      const long pid = strtol(e->d_name, &end, 10);
      if (pid <= 0 || *end) continue;
      char path[64], text[512];
      snprintf(path, sizeof path, "/proc/%ld/stat", pid);
      FILE* f = fopen(path, "r");
      if (!f) continue;
      const size_t n = fread(text, 1, sizeof text - 1, f);
      fclose(f);
      text[n] = '\0';
      /* pid (name) state ppid ...: the name may hold anything but ends at
       * the last parenthesis. */
      const char* close = strrchr(text, ')');
      char state;
      long ppid;
      if (!close || sscanf(close + 1, " %c %ld", &state, &ppid) != 2 || ppid != self) continue;
      found = 1;
      kill((pid_t)pid, SIGKILL);
    }
    closedir(proc);
    if (!found) return;
    /* One of those killed is reaped (its children come here), then the
     * rest are looked for again. */
    while (waitpid(-1, NULL, 0) < 0 && errno == EINTR) {
    }
  }
}

/* Forks; the child returns 0 with a parent-death signal, the parent the
 * child's id. */
static pid_t Fork(int deathSignal) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    perror("test keeper: fork");
    _exit(70);
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, deathSignal);
    if (getppid() != parent) _exit(70); /* the parent ended meanwhile */
  }
  return pid;
}

/* A constructor, not run before the C library (as OwnFolders.c is): what
 * is set in the environment here reaches main and the programs the test
 * starts. */
__attribute__((constructor(101))) static void KeepWhatTheTestStarts(void) {
  if (getenv(kKept)) return;
  setenv(kKept, "1", 1);
  sigset_t block;
  sigemptyset(&block);
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; i++) sigaddset(&block, kSignals[i]);
  sigaddset(&block, SIGCHLD);
  sigprocmask(SIG_BLOCK, &block, &s_givenMask);
  struct sigaction dfl;
  memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &dfl, &s_givenChild); /* children's ends are waited for */
  /* The harness's process: waits for the keeper and ends as it does. */
  const pid_t keeper = Fork(SIGTERM);
  if (keeper > 0) EndAs(WaitPassingOn(keeper, 0));
  /* The keeper. */
  const pid_t parent = getppid();
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const pid_t test = Fork(SIGKILL);
  if (test > 0) {
    const int status = WaitPassingOn(test, parent);
    EndEveryChild();
    EndAs(status);
  }
  /* The test proper: signals as the program was started with them. */
  sigaction(SIGCHLD, &s_givenChild, NULL);
  sigprocmask(SIG_SETMASK, &s_givenMask, NULL);
}
