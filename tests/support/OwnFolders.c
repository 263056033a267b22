/* Linked into every test program: before any library's initialiser runs, the
 * program takes a home, runtime folder and temporary folder of its own inside
 * the build (test-home/<program>/home, run, tmp, owner-only) in place of the
 * user's, and a session bus address that leads nowhere, however it was
 * started: through ctest, which gives the same folders, or by hand from the
 * user's shell. The user's ini files under ~/.config, the named objects,
 * print note and sockets in $XDG_RUNTIME_DIR, his session bus (reached also
 * through $XDG_RUNTIME_DIR/bus or started on demand when no address is set)
 * and his VELMORA_HOME are never reached by a test.
 *
 * VELMORA_TEST_OWN_FOLDERS, set here, names the folder taken: a test program
 * started by another one keeps the folders and bus its parent gave it. */
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VELMORA_TEST_HOME_ROOT
#error VELMORA_TEST_HOME_ROOT names the test-home folder of the build
#endif

static const char kMark[] = "VELMORA_TEST_OWN_FOLDERS";

/* dir + "/" + name into out (of size n); 0 when it does not fit. */
static int Join(char* out, size_t n, const char* dir, const char* name) {
  size_t a = strlen(dir), b = strlen(name);
  if (a + 1 + b + 1 > n) return 0;
  memcpy(out, dir, a);
  out[a] = '/';
  memcpy(out + a + 1, name, b + 1);
  return 1;
}

static int OwnFolder(const char* path) {
  if (mkdir(path, 0700) != 0) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  }
  return chmod(path, 0700) == 0;
}

extern char** environ;

static void TakeOwnFolders(int argc, char** argv, char** envp) {
  (void)argc;
  /* The C library sets its environment only after this runs. */
  environ = envp;
  if (getenv(kMark)) return;
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) abort();
  exe[n] = '\0';
  const char* name = strrchr(exe, '/') ? strrchr(exe, '/') + 1 : exe;
  char root[4096], home[4096], run[4096], tmp[4096], bus[4096 + 16], testTmp[4096];
  if (!Join(root, sizeof root, VELMORA_TEST_HOME_ROOT, name) || !Join(home, sizeof home, root, "home") ||
      !Join(run, sizeof run, root, "run") || !Join(tmp, sizeof tmp, root, "tmp") ||
      !Join(testTmp, sizeof testTmp, tmp, ""))
    abort();
  /* A socket that is never made: a client finds no bus and starts none. */
  memcpy(bus, "unix:path=", 10);
  if (!Join(bus + 10, sizeof bus - 10, run, "no-session-bus")) abort();
  mkdir(VELMORA_TEST_HOME_ROOT, 0700);
  if (!OwnFolder(root) || !OwnFolder(home) || !OwnFolder(run) ||
      !OwnFolder(tmp))
    abort();
  setenv("HOME", home, 1);
  setenv("XDG_RUNTIME_DIR", run, 1);
  setenv("TMPDIR", tmp, 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", bus, 1);
  /* Nor the accessibility bus, which the toolkit finds through the display
   * (a property of its root window) when no session bus names it. */
  setenv("NO_AT_BRIDGE", "1", 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CACHE_HOME");
  unsetenv("XDG_STATE_HOME");
  unsetenv("VELMORA_HOME");
  /* ctest names a temporary folder of the test's own; by hand it is this one. */
  if (!getenv("TEST_TMPDIR")) setenv("TEST_TMPDIR", testTmp, 1);
  setenv(kMark, root, 1);
  /* The C library starts main with the environment the process was started
   * with, whatever was set here: the program starts again with this one, so
   * that every initialiser and main see it. */
  execv("/proc/self/exe", argv);
  abort();
}
__attribute__((section(".preinit_array"), used)) static void (*const s_takeOwnFolders)(int, char**,
                                                                                       char**) = TakeOwnFolders;
