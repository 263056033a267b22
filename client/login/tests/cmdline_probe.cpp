// Preloaded into the main program by its tests: the initialiser of a library
// writes the process's argument list as /proc shows it to every user (NULs as
// blanks) into the file VELMORA_CMDLINE_PROBE names, as it reads at that
// moment.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

__attribute__((constructor)) static void WriteCommandLineSeen() {
  const char* out = getenv("VELMORA_CMDLINE_PROBE");
  if (!out) return;
  char buf[4096];
  ssize_t n = 0;
  int in = open("/proc/self/cmdline", O_RDONLY);
  if (in >= 0) {
    n = read(in, buf, sizeof buf);
    close(in);
  }
  for (ssize_t i = 0; i < n; i++)
    if (buf[i] == '\0') buf[i] = ' ';
  int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  if (n > 0 && write(fd, buf, size_t(n)) != n) {
  }
  close(fd);
}
