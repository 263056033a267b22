// _lopen, _lread, _llseek, _lclose over POSIX file descriptors.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform_internal.h"
#include "windows.h"

HFILE WINAPI _lopen(LPCSTR path, int mode) {
  if (!path) return HFILE_ERROR;
  int flags = (mode & 3) == OF_WRITE ? O_WRONLY : (mode & 3) == OF_READWRITE ? O_RDWR : O_RDONLY;
  std::string p = velmora::MapPath(path);
  int fd = ::open(p.c_str(), flags | O_CLOEXEC);
  return fd < 0 ? HFILE_ERROR : (HFILE)fd;
}

UINT WINAPI _lread(HFILE h, LPVOID buffer, UINT bytes) {
  if (h < 0 || (!buffer && bytes)) return (UINT)HFILE_ERROR;
  size_t done = 0;
  while (done < bytes) {
    ssize_t n = ::read(h, (char*)buffer + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return (UINT)HFILE_ERROR;
    if (n == 0) break;
    done += (size_t)n;
  }
  return (UINT)done;
}

LONG WINAPI _llseek(HFILE h, LONG offset, int origin) {
  int whence = origin == FILE_CURRENT ? SEEK_CUR : origin == FILE_END ? SEEK_END : SEEK_SET;
  off_t r = ::lseek(h, offset, whence);
  if (r < 0 || r > 0x7FFFFFFF) return HFILE_ERROR;
  return (LONG)r;
}

HFILE WINAPI _lclose(HFILE h) { return (h >= 0 && ::close(h) == 0) ? 0 : HFILE_ERROR; }
