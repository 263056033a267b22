#include "SkinBitmapCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "critsec.h"
#include "platform_internal.h"

namespace {

// Skin files that must be decoded are decoded once: a later load of the same
// file, unchanged (same size, time and inode) and settled, is a copy of the
// decoded pixels, or the decoded pixels themselves for a reader that only
// reads (UseSkinFile). Plain 24- and 32-bit files need no decoding and are
// read straight into their bitmap.
struct DecodedSkin {
  struct stat file = {};
  HBITMAP bitmap = NULL;
  size_t bytes = 0;
};

constexpr size_t kSkinCacheBytes = 32u << 20;

struct SkinCache {
  CStdMutex lock;
  std::map<std::string, DecodedSkin> files GUARDED_BY(lock);
  size_t bytes GUARDED_BY(lock) = 0;
  // The host file of a name as the program gives it, by working folder (the
  // count of its changes) and name: a name whose case differs from the
  // file's is otherwise found by reading its folder on every load.
  CStdMutex namesLock;
  std::map<std::string, std::string> names GUARDED_BY(namesLock);
};

SkinCache& TheSkinCache() {
  static auto* cache = new SkinCache;  // kept until the process ends
  return *cache;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A file changed in the last two seconds is read every time: a rewrite in
// the same tick of the file system's clock would keep its time.
bool Settling(const struct stat& file) {
  struct timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - file.st_mtim.tv_sec < 2;
}

// Only plain 24- and 32-bit DIB sections are kept: their storage is the
// whole picture.
bool PlainDib(HBITMAP h, DIBSECTION& ds) {
  return h && ::GetObject(h, sizeof ds, &ds) == (int)sizeof ds && ds.dsBm.bmBits &&
         (ds.dsBm.bmBitsPixel == 24 || ds.dsBm.bmBitsPixel == 32) && ds.dsBmih.biCompression == BI_RGB &&
         ds.dsBm.bmWidth > 0 && ds.dsBm.bmHeight > 0;
}

HBITMAP CopyDib(HBITMAP from) {
  DIBSECTION ds = {};
  if (!PlainDib(from, ds)) return NULL;
  BITMAPINFO bi = {};
  bi.bmiHeader = ds.dsBmih;
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  void* bits = nullptr;
  HBITMAP to = ::CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
  DIBSECTION copy = {};
  if (!to || !PlainDib(to, copy) || copy.dsBm.bmWidthBytes != ds.dsBm.bmWidthBytes ||
      copy.dsBm.bmHeight != ds.dsBm.bmHeight || bits != copy.dsBm.bmBits) {
    if (to) ::DeleteObject(to);
    return NULL;
  }
  ::GdiFlush();
  memcpy(bits, ds.dsBm.bmBits, (size_t)ds.dsBm.bmWidthBytes * ds.dsBm.bmHeight);
  return to;
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// A plain 24- or 32-bit BMP (uncompressed, no colour masks) stores its rows
// as a DIB section keeps them: they are read from the file straight into a
// new section, with no buffer of the whole file and no second copy. NULL
// for any other file, or one that does not hold all its rows: the caller
// decodes it then, as it would any file.
HBITMAP ReadPlainBmp(const std::string& hostPath) {
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NULL;
  HBITMAP bmp = NULL;
  uint8_t head[54];
  struct stat file = {};
  if (::fstat(fd, &file) == 0 && file.st_size <= (off_t)256 << 20 &&
      ::pread(fd, head, sizeof head, 0) == (ssize_t)sizeof head && head[0] == 'B' && head[1] == 'M') {
    const uint32_t offBits = Le32(head + 10), headSize = Le32(head + 14), compression = Le32(head + 30);
    const int32_t width = (int32_t)Le32(head + 18), height = (int32_t)Le32(head + 22);
    const int bpp = head[28] | head[29] << 8;
    const int64_t rows = height < 0 ? -(int64_t)height : height;
    const int64_t stride = ((int64_t)width * bpp + 31) / 32 * 4;
    const int64_t pixels = offBits ? offBits : 14 + (int64_t)headSize;
    if (headSize >= 40 && headSize <= 124 && compression == BI_RGB && (bpp == 24 || bpp == 32) && width > 0 &&
        width <= 65536 && rows > 0 && rows <= 65536 && width * rows <= (int64_t)64 << 20 &&
        14 + (int64_t)headSize <= file.st_size && pixels <= file.st_size && (file.st_size - pixels) / stride >= rows) {
      BITMAPINFO bi = {};
      bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      bi.bmiHeader.biWidth = width;
      bi.bmiHeader.biHeight = height;
      bi.bmiHeader.biPlanes = 1;
      bi.bmiHeader.biBitCount = (WORD)bpp;
      bi.bmiHeader.biCompression = BI_RGB;
      void* bits = nullptr;
      bmp = ::CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
      // The section's storage is the file's rows in the file's order, bottom-up or top-down.
      size_t want = (size_t)(stride * rows), got = 0;
      while (bmp && bits && got < want) {
        const ssize_t n = ::pread(fd, static_cast<uint8_t*>(bits) + got, want - got, (off_t)(pixels + got));
        if (n <= 0) break;
        got += (size_t)n;
      }
      if (bmp && (!bits || got < want)) {
        ::DeleteObject(bmp);
        bmp = NULL;
      }
    }
  }
  ::close(fd);
  return bmp;
}

HBITMAP DecodeSkinFile(LPCTSTR path) {
  return (HBITMAP)::LoadImage(AfxGetInstanceHandle(), path, IMAGE_BITMAP, 0, 0,
                              LR_LOADFROMFILE | LR_CREATEDIBSECTION | LR_DEFAULTSIZE);
}

// The absolute host path of a skin file, with its stat; false when it is no
// regular file. A kept name whose file is gone is mapped again.
bool SkinFile(LPCTSTR path, std::string& key, struct stat& file) {
  SkinCache& sc = TheSkinCache();
  std::error_code ec;
  const std::string name = std::to_string(velmora::CurrentFolderChanges()) + '\n' + path;
  {
    CMutexScope g(sc.namesLock);
    auto it = sc.names.find(name);
    if (it != sc.names.end()) {
      if (::stat(it->second.c_str(), &file) == 0 && S_ISREG(file.st_mode)) {
        key = it->second;
        return true;
      }
      sc.names.erase(it);
    }
  }
  key = std::filesystem::absolute(velmora::MapPath(path), ec).lexically_normal().string();
  if (ec || ::stat(key.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return false;
  CMutexScope g(sc.namesLock);
  sc.names[name] = key;
  return true;
}

HBITMAP LoadSkinThroughCache(LPCTSTR path) {
  std::string key;
  struct stat file = {};
  if (!SkinFile(path, key, file)) return DecodeSkinFile(path);
  const bool settled = !Settling(file);
  SkinCache& sc = TheSkinCache();
  CMutexScope g(sc.lock);
  auto& cache = sc.files;
  auto it = cache.find(key);
  const bool seen = settled && it != cache.end() && SameFile(it->second.file, file);
  if (seen && it->second.bitmap)
    if (HBITMAP copy = CopyDib(it->second.bitmap)) return copy;
  // A plain file's first load reads it straight from the file (most skins
  // are loaded once); one loaded again (a language switch reloads its
  // bitmaps) is kept decoded, as other files are, and copied from then on.
  if (!seen) {
    g.Unlock();
    HBITMAP plain = ReadPlainBmp(key);
    g.Lock();
    if (plain && settled) {
      it = cache.find(key);
      if (it == cache.end()) cache[key] = DecodedSkin{file, NULL, 0};
    }
    if (plain) return plain;
    it = cache.find(key);
  }
  if (!settled) {
    g.Unlock();
    return DecodeSkinFile(path);
  }
  HBITMAP decoded = DecodeSkinFile(path);
  DIBSECTION ds = {};
  if (!PlainDib(decoded, ds)) return decoded;
  HBITMAP kept = CopyDib(decoded);
  if (!kept) return decoded;
  size_t bytes = (size_t)ds.dsBm.bmWidthBytes * ds.dsBm.bmHeight;
  if (it != cache.end()) {
    sc.bytes -= it->second.bytes;
    ::DeleteObject(it->second.bitmap);
    cache.erase(it);
  }
  if (sc.bytes + bytes > kSkinCacheBytes) {
    ::DeleteObject(kept);
    return decoded;
  }
  cache[key] = DecodedSkin{file, kept, bytes};
  sc.bytes += bytes;
  return decoded;
}

}  // namespace

HBITMAP LoadSkinFileCopy(LPCTSTR path) { return path ? LoadSkinThroughCache(path) : NULL; }

BOOL UseSkinFile(LPCTSTR path, const std::function<BOOL(HBITMAP)>& use) {
  if (!path) return FALSE;
  std::string key;
  struct stat file = {};
  const bool regular = SkinFile(path, key, file);
  const bool settled = regular && !Settling(file);
  SkinCache& sc = TheSkinCache();
  CMutexScope g(sc.lock);
  auto it = sc.files.find(key);
  if (settled && it != sc.files.end() && SameFile(it->second.file, file) && it->second.bitmap)
    return use(it->second.bitmap);
  HBITMAP h = regular ? ReadPlainBmp(key) : NULL;
  if (!h) h = DecodeSkinFile(path);
  if (!h) return FALSE;
  const BOOL answer = use(h);
  // Kept for the next reader when the file is settled and the budget allows.
  DIBSECTION ds = {};
  const size_t bytes = PlainDib(h, ds) ? (size_t)ds.dsBm.bmWidthBytes * ds.dsBm.bmHeight : 0;
  it = sc.files.find(key);
  if (it != sc.files.end() && it->second.bitmap) {
    sc.bytes -= it->second.bytes;
    ::DeleteObject(it->second.bitmap);
    it->second = DecodedSkin{file, NULL, 0};
  }
  if (settled && bytes && sc.bytes + bytes <= kSkinCacheBytes) {
    sc.files[key] = DecodedSkin{file, h, bytes};
    sc.bytes += bytes;
  } else {
    ::DeleteObject(h);
  }
  return answer;
}
