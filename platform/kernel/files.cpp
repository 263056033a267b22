// Files, folders and directory listings.
//
// Implements: CreateFile (the five dispositions; share modes accepted, not
// enforced; directories only with FILE_FLAG_BACKUP_SEMANTICS), ReadFile,
// WriteFile (no overlapped I/O),
// SetFilePointer(Ex), SetEndOfFile, FlushFileBuffers, GetFileSize(Ex),
// GetFileTime, DeleteFile, MoveFile(Ex), CopyFile, Create/RemoveDirectory,
// Get/SetFileAttributes, FindFirstFile/FindNextFile/FindClose,
// Get/SetCurrentDirectory, GetTempPath, GetTempFileName, the standard
// handles. Path rules and names are in path.cpp, modules in module.cpp.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kernel_internal.h"
#include "platform_internal.h"

// Windows marks its symbolic links as reparse points in directory listings.
#ifndef FILE_ATTRIBUTE_REPARSE_POINT
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
#endif

namespace velmora::kernel {
namespace {

struct File : Object {
  File(int f, bool owns, std::string p) : Object(Kind::File), fd(f), ownsFd(owns), path(std::move(p)) {}
  ~File() override {
    if (ownsFd && fd >= 0) close(fd);
    if (deleteOnClose) unlink(path.c_str());
  }
  int fd;
  bool ownsFd;
  bool console = false;  // standard output or error
  bool deleteOnClose = false;
  std::string path;
};

struct Find : Object {
  Find() : Object(Kind::Find) {}
  std::vector<WIN32_FIND_DATAA> entries;
  size_t next = 0;
};

FILETIME ToFileTime(const timespec& ts) {
  ULONGLONG t = static_cast<ULONGLONG>(ts.tv_sec) * 10000000ULL + ts.tv_nsec / 100 + 116444736000000000ULL;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return ft;
}

DWORD AttributesOf(const struct stat& st) {
  DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  return a;
}

std::shared_ptr<File> GetFile(HANDLE h) {
  auto f = LookupAs<File>(h, Kind::File);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

// Sets ERROR_PATH_NOT_FOUND rather than ERROR_FILE_NOT_FOUND when the
// folder of the path is missing, as Windows distinguishes them.
void SetNotFound(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !Exists(path.substr(0, slash)))
    SetLastError(ERROR_PATH_NOT_FOUND);
  else
    SetLastError(ERROR_FILE_NOT_FOUND);
}
}  // namespace

DWORD SetLastErrorFromErrno(int err) {
  DWORD code;
  switch (err) {
    case 0: code = ERROR_SUCCESS; break;
    case ENOENT: code = ERROR_FILE_NOT_FOUND; break;
    case ENOTDIR: code = ERROR_PATH_NOT_FOUND; break;
    case EEXIST: code = ERROR_ALREADY_EXISTS; break;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: code = ERROR_ACCESS_DENIED; break;
    case EBADF: code = ERROR_INVALID_HANDLE; break;
    case EMFILE:
    case ENFILE: code = ERROR_TOO_MANY_OPEN_FILES; break;
    case ENOSPC: code = ERROR_DISK_FULL; break;
    case ENAMETOOLONG: code = ERROR_FILENAME_EXCED_RANGE; break;
    case ENOTEMPTY: code = ERROR_DIR_NOT_EMPTY; break;
    case EXDEV: code = ERROR_NOT_SAME_DEVICE; break;
    case EINVAL: code = ERROR_INVALID_PARAMETER; break;
    case ENOMEM: code = ERROR_NOT_ENOUGH_MEMORY; break;
    case EBUSY: code = ERROR_BUSY; break;
    case EPIPE: code = ERROR_BROKEN_PIPE; break;
    default: code = ERROR_INVALID_FUNCTION; break;
  }
  SetLastError(code);
  return code;
}

// The standard handles: fixed File objects over fds 0, 1, 2.
HANDLE StdHandle(int fd) {
  static HANDLE handles[3] = {};
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 0; i < 3; ++i) {
      auto f = std::make_shared<File>(i, false, std::string());
      f->console = i > 0;
      handles[i] = AddHandle(f);
    }
  });
  return handles[fd];
}

int FileDescriptor(HANDLE h) {
  auto f = LookupAs<File>(h, Kind::File);
  return f ? f->fd : -1;
}

}  // namespace velmora::kernel

using namespace velmora::kernel;
// ---- files --------------------------------------------------------------------

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                          DWORD flags, HANDLE) {
  if (!name || !*name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string path = velmora::MapPath(name);
  bool wantRead = access & (GENERIC_READ | GENERIC_ALL);
  bool wantWrite = access & (GENERIC_WRITE | GENERIC_ALL);
  int oflags = O_CLOEXEC;
  switch (disposition) {
    case CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: oflags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: oflags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
      if (!wantWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      oflags |= O_TRUNC;
      break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  bool existed = stat(path.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || wantWrite) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    oflags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  } else if (wantWrite || (oflags & O_TRUNC)) {
    oflags |= wantRead || !wantWrite ? O_RDWR : O_WRONLY;
  } else {
    oflags |= O_RDONLY;
  }
  mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int fd = open(path.c_str(), oflags, mode);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT)
      SetNotFound(path);
    else if (err == EEXIST)
      SetLastError(ERROR_FILE_EXISTS);
    else
      SetLastErrorFromErrno(err);
    return INVALID_HANDLE_VALUE;
  }
  auto f = std::make_shared<File>(fd, true, path);
  f->deleteOnClose = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  HANDLE h = AddHandle(f);
  bool reportExisting = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

BOOL WINAPI ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD read_, LPOVERLAPPED overlapped) {
  if (read_) *read_ = 0;
  auto f = GetFile(h);
  if (!f) return FALSE;
  if (overlapped || (!buffer && toRead)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < toRead) {
    ssize_t n = read(f->fd, p + done, toRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (read_) *read_ = done;
      SetLastErrorFromErrno(errno);
      return FALSE;
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
    if (f->fd == 0) break;  // console input: one line at a time
  }
  if (read_) *read_ = done;
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  auto f = GetFile(h);
  if (!f) return FALSE;
  if (overlapped || (!buffer && toWrite)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (f->console) {
    ConsoleWrite(f->fd, static_cast<const char*>(buffer), toWrite);
    if (written) *written = toWrite;
    return TRUE;
  }
  DWORD done = 0;
  auto* p = static_cast<const char*>(buffer);
  while (done < toWrite) {
    ssize_t n = write(f->fd, p + done, toWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (written) *written = done;
      SetLastErrorFromErrno(errno);
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return TRUE;
}

BOOL WINAPI SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER newPos, DWORD method) {
  auto f = GetFile(h);
  if (!f) return FALSE;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  off_t base = 0;
  if (whence == SEEK_CUR) base = lseek(f->fd, 0, SEEK_CUR);
  if (whence == SEEK_END) {
    struct stat st;
    base = fstat(f->fd, &st) == 0 ? st.st_size : -1;
  }
  if (base < 0 || base + distance.QuadPart < 0) {
    SetLastError(base < 0 ? ERROR_INVALID_HANDLE : 131 /* ERROR_NEGATIVE_SEEK */);
    return FALSE;
  }
  off_t pos = lseek(f->fd, base + distance.QuadPart, SEEK_SET);
  if (pos < 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  if (newPos) newPos->QuadPart = pos;
  return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE h, LONG distance, PLONG distanceHigh, DWORD method) {
  LARGE_INTEGER d, pos;
  if (distanceHigh)
    d.QuadPart = (static_cast<LONGLONG>(*distanceHigh) << 32) | static_cast<DWORD>(distance);
  else
    d.QuadPart = distance;
  if (!SetFilePointerEx(h, d, &pos, method)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = pos.HighPart;
  SetLastError(ERROR_SUCCESS);  // lets callers tell a low part of 0xFFFFFFFF from failure
  return pos.LowPart;
}

BOOL WINAPI SetEndOfFile(HANDLE h) {
  auto f = GetFile(h);
  if (!f) return FALSE;
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd, pos) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE h) {
  auto f = GetFile(h);
  if (!f) return FALSE;
  if (f->console) return TRUE;
  if (fsync(f->fd) != 0 && errno != EINVAL) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI GetFileSizeEx(HANDLE h, PLARGE_INTEGER size) {
  auto f = GetFile(h);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  if (size) size->QuadPart = st.st_size;
  return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE h, LPDWORD high) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) return INVALID_FILE_SIZE;
  if (high) *high = static_cast<DWORD>(size.HighPart);
  SetLastError(ERROR_SUCCESS);
  return size.LowPart;
}

BOOL WINAPI GetFileTime(HANDLE h, LPFILETIME creation, LPFILETIME access, LPFILETIME write) {
  auto f = GetFile(h);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  if (creation) *creation = ToFileTime(st.st_ctim);
  if (access) *access = ToFileTime(st.st_atim);
  if (write) *write = ToFileTime(st.st_mtim);
  return TRUE;
}

// ---- files and folders by name ---------------------------------------------------

BOOL WINAPI DeleteFileA(LPCSTR name) {
  std::string path = velmora::MapPath(name);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    SetNotFound(path);
    return FALSE;
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(path.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

namespace {
bool CopyContents(const std::string& from, const std::string& to, bool failIfExists) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    if (errno == ENOENT)
      SetNotFound(from);
    else
      SetLastErrorFromErrno(errno);
    return false;
  }
  struct stat st;
  fstat(in, &st);
  if (S_ISDIR(st.st_mode)) {
    close(in);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0),
                 st.st_mode & 0777);
  if (out < 0) {
    int err = errno;
    close(in);
    if (err == EEXIST)
      SetLastError(ERROR_FILE_EXISTS);
    else if (err == ENOENT)
      SetNotFound(to);
    else
      SetLastErrorFromErrno(err);
    return false;
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t off = 0; off < n;) {
      ssize_t w = write(out, buf + off, n - off);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      off += w;
    }
    if (!ok) break;
  }
  if (!ok) SetLastErrorFromErrno(errno);
  close(in);
  if (close(out) != 0 && ok) {
    SetLastErrorFromErrno(errno);
    ok = false;
  }
  return ok;
}
}  // namespace

BOOL WINAPI MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  if (!from || !to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string src = velmora::MapPath(from);
  std::string dst = velmora::MapPath(to);
  struct stat st;
  if (lstat(src.c_str(), &st) != 0) {
    SetNotFound(src);
    return FALSE;
  }
  struct stat dstSt;
  if (lstat(dst.c_str(), &dstSt) == 0 && src != dst) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING) || S_ISDIR(dstSt.st_mode)) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
  }
  if (rename(src.c_str(), dst.c_str()) == 0) return TRUE;
  if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(st.st_mode)) {
    if (!CopyContents(src, dst, false)) return FALSE;
    unlink(src.c_str());
    return TRUE;
  }
  if (errno == ENOENT)
    SetNotFound(dst);
  else
    SetLastErrorFromErrno(errno);
  return FALSE;
}

BOOL WINAPI MoveFileA(LPCSTR from, LPCSTR to) { return MoveFileExA(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL WINAPI CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  if (!from || !to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return CopyContents(velmora::MapPath(from), velmora::MapPath(to), failIfExists != FALSE) ? TRUE : FALSE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES sa) {
  if (!name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // A descriptor from its string form gives the folder's permissions.
  unsigned mode = 0777;
  if (sa && sa->lpSecurityDescriptor && !velmora::kernel::DescriptorMode(sa->lpSecurityDescriptor, &mode)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path = velmora::MapPath(name);
  if (mkdir(path.c_str(), mode_t(mode)) != 0) {
    if (errno == ENOENT)
      SetLastError(ERROR_PATH_NOT_FOUND);
    else
      SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR name) {
  std::string path = velmora::MapPath(name);
  if (rmdir(path.c_str()) != 0) {
    if (errno == ENOENT)
      SetNotFound(path);
    else if (errno == ENOTDIR)
      SetLastError(ERROR_DIRECTORY);
    else
      SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string path = velmora::MapPath(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetNotFound(path);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(st);
}

BOOL WINAPI SetFileAttributesA(LPCSTR name, DWORD attrs) {
  std::string path = velmora::MapPath(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetNotFound(path);
    return FALSE;
  }
  mode_t mode = st.st_mode & 07777;
  mode = (attrs & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222) : (mode | S_IWUSR);
  if (chmod(path.c_str(), mode) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

// ---- directory listings -----------------------------------------------------------

namespace {
bool WildMatch(const char* pat, const char* name) {
  // * matches any run, ? one character; ASCII case ignored.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pat == '*') {
      star = pat++;
      resume = name;
    } else if (*pat == '?' || tolower(static_cast<unsigned char>(*pat)) == tolower(static_cast<unsigned char>(*name))) {
      ++pat;
      ++name;
    } else if (star) {
      pat = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pat == '*') ++pat;
  return *pat == 0;
}
}  // namespace

HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string win = pattern;
  size_t cut = win.find_last_of("\\/");
  std::string dirPart = cut == std::string::npos ? std::string() : win.substr(0, cut + 1);
  std::string mask = cut == std::string::npos ? win : win.substr(cut + 1);
  if (mask == "*.*") mask = '*';  // a char: gcc 12 under UBSan sees an overlap in a literal's copy
  std::string dir = dirPart.empty() ? "." : velmora::MapPath(dirPart.c_str());
  DIR* d = opendir(dir.c_str());
  if (!d) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<Find>();
  while (dirent* e = readdir(d)) {
    if (!WildMatch(mask.c_str(), e->d_name)) continue;
    // A symbolic link is listed as a reparse point (as Windows lists its
    // links) with what it points to, or as itself when it dangles.
    struct stat st, lst;
    std::string full = Join(dir, e->d_name);
    if (lstat(full.c_str(), &lst) != 0) continue;
    bool link = S_ISLNK(lst.st_mode);
    if (!link || stat(full.c_str(), &st) != 0) st = lst;
    WIN32_FIND_DATAA fd = {};
    fd.dwFileAttributes = AttributesOf(st) | (link ? FILE_ATTRIBUTE_REPARSE_POINT : 0);
    fd.ftCreationTime = ToFileTime(st.st_ctim);
    fd.ftLastAccessTime = ToFileTime(st.st_atim);
    fd.ftLastWriteTime = ToFileTime(st.st_mtim);
    ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : static_cast<ULONGLONG>(st.st_size);
    fd.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    fd.nFileSizeLow = static_cast<DWORD>(size);
    std::string name = velmora::Utf8ToAcp(e->d_name);  // callers get code-page text
    if (name.size() >= MAX_PATH) continue;
    strcpy(fd.cFileName, name.c_str());
    find->entries.push_back(fd);
  }
  closedir(d);
  if (find->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::sort(find->entries.begin(), find->entries.end(), [](const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
    return strcasecmp(a.cFileName, b.cFileName) < 0;
  });
  *data = find->entries[0];
  find->next = 1;
  return AddHandle(find);
}

BOOL WINAPI FindNextFileA(HANDLE h, LPWIN32_FIND_DATAA data) {
  auto find = LookupAs<Find>(h, Kind::Find);
  if (!find || !data) {
    SetLastError(find ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lk(KernelLock());
  if (find->next >= find->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = find->entries[find->next++];
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE h) {
  if (!LookupAs<Find>(h, Kind::Find)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(h);
}

// ---- folders ------------------------------------------------------------------

DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buf) {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) {
    SetLastErrorFromErrno(errno);
    return 0;
  }
  return CopyOut(WindowsForm(cwd), buf, size);
}

namespace {
std::atomic<uint64_t> g_folderChanges{0};
}  // namespace

uint64_t velmora::CurrentFolderChanges() { return g_folderChanges.load(std::memory_order_acquire); }

BOOL WINAPI SetCurrentDirectoryA(LPCSTR name) {
  std::string path = velmora::MapPath(name);
  if (path.empty() || chdir(path.c_str()) != 0) {
    if (path.empty() || errno == ENOENT)
      SetLastError(ERROR_FILE_NOT_FOUND);
    else if (errno == ENOTDIR)
      SetLastError(ERROR_DIRECTORY);
    else
      SetLastErrorFromErrno(errno);
    return FALSE;
  }
  g_folderChanges.fetch_add(1, std::memory_order_acq_rel);
  return TRUE;
}

DWORD WINAPI GetTempPathA(DWORD size, LPSTR buf) {
  const char* tmp = getenv("TMPDIR");
  std::string dir = tmp && *tmp == '/' ? tmp : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string win = WindowsForm(dir);
  if (win.back() != '\\') win += '\\';
  return CopyOut(win, buf, size);
}

UINT WINAPI GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR out) {
  if (!path || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string base = path;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  std::string pre = prefix ? std::string(prefix).substr(0, 3) : std::string();
  auto make = [&](UINT n) {
    char num[8];
    snprintf(num, sizeof num, "%X", n & 0xFFFF);
    return base + pre + num + ".TMP";
  };
  if (unique != 0) {
    std::string name = make(unique);
    if (name.size() >= MAX_PATH) return 0;
    strcpy(out, name.c_str());
    return unique & 0xFFFF;
  }
  UINT start = static_cast<UINT>(GetTickCount() ^ getpid()) & 0xFFFF;
  for (UINT i = 0; i < 0x10000; ++i) {
    UINT n = ((start + i) & 0xFFFF) ? ((start + i) & 0xFFFF) : 1;
    std::string name = make(n);
    int fd = open(velmora::MapPath(name.c_str()).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      if (name.size() >= MAX_PATH) return 0;
      strcpy(out, name.c_str());
      return n;
    }
    if (errno != EEXIST) {
      SetLastErrorFromErrno(errno);
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

HANDLE WINAPI GetStdHandle(DWORD which) {
  switch (which) {
    case STD_INPUT_HANDLE: return StdHandle(0);
    case STD_OUTPUT_HANDLE: return StdHandle(1);
    case STD_ERROR_HANDLE: return StdHandle(2);
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
}

// The terminal reads UTF-8: the code-page text is converted (WriteFile on the
// same handle writes the bytes as they are). written counts the caller's bytes.
BOOL WINAPI WriteConsoleA(HANDLE h, const void* data, DWORD count, LPDWORD written, LPVOID) {
  if (!data) return WriteFile(h, data, count, written, nullptr);
  std::string shown = velmora::AcpToUtf8(std::string_view(static_cast<const char*>(data), count));
  DWORD n = 0;
  BOOL ok = WriteFile(h, shown.data(), (DWORD)shown.size(), &n, nullptr);
  if (written) *written = ok ? count : 0;
  return ok;
}
