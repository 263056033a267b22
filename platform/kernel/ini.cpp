// Ini files with Windows' reading and writing rules.
//
// Implements: GetPrivateProfileString (with the section and key lists for a
// null section or key), GetPrivateProfileInt, GetPrivateProfileSection,
// WritePrivateProfileString (write, add, delete key, delete section).
//
// Rules: section and key names compare without ASCII case; names and values
// are trimmed; a value in matching quotes loses them; lines starting with
// ';' are comments; a missing file reads as empty. A write rewrites the
// file with every other line kept as it was, in the file's own line ending
// ("\r\n" for a new file). A bare file name (no folder) resolves to the
// program folder. Reads and writes are serialised within the process.
//
// Each parsed file is kept (keyed by path, with its size, times and inode as
// its stamp), so a lookup is a hash lookup, not a read and a parse. The
// stamp is checked again on a call when:
// - the file was changed within the settle time (2 s) before it was read:
//   file times are coarse, so such a file is read again on every call, and a
//   same-size rewrite inside one tick is still seen; but the file this
//   process has just written (renamed into place) is served from the lines
//   it wrote while its status stays as the write left it, and read again
//   once it has settled, so a login's save does not make the next window's
//   every lookup read the file (a same-size rewrite by another writer in
//   the same tick as ours is seen when the file settles);
// - otherwise (a settled file), at most once per 100 ms by the platform
//   clock, so a burst of lookups (a dialog relabelled, one event handled)
//   costs one stat. A settled file rewritten by another process is seen at
//   most 100 ms late; a write through this process is seen at once.

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <unordered_map>

#include "kernel_internal.h"
#include "platform_internal.h"
#include "platform_test.h"

namespace velmora::kernel {
// Serialises ini reads and writes within the process.
std::mutex& IniLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
}  // namespace velmora::kernel

namespace {

using velmora::kernel::IniLock;

// Our path for an ini name and its stat; `found` is false for a missing file.
std::string IniPath(const char* name, struct stat* st, bool* found) {
  // A bare name lives in the program folder; its Linux (UTF-8) name joins the caller's code-page name in the code page.
  std::string win =
      !strchr(name, '\\') && !strchr(name, '/') ? velmora::Utf8ToAcp(velmora::ProgramFolder()) + "/" + name : name;
  // The name as written first: one stat instead of MapPath's and ours.
  std::string path = velmora::kernel::PlainPath(win.c_str());
  *found = !path.empty() && stat(path.c_str(), st) == 0;
  if (!*found) {
    path = velmora::MapPath(win.c_str());
    *found = !path.empty() && stat(path.c_str(), st) == 0;
  }
  return path;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

struct Line {
  std::string text;  // without line end
  enum Type { Other, Section, Key } type = Other;
  std::string name;   // section or key name, trimmed
  std::string value;  // key value, trimmed
};

struct IniFile {
  std::vector<Line> lines;
  std::string eol = "\r\n";
  bool existed = false;
  bool utf8 = false;  // stored as UTF-8 with a byte-order mark: read and written in the code page
};

IniFile Parse(std::string data) {
  IniFile f;
  f.existed = true;
  if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    // One file serves every code page: its text is converted as it is read.
    data = velmora::Utf8ToAcp(std::string_view(data).substr(3));
    f.utf8 = true;
  }
  size_t firstNl = data.find('\n');
  if (firstNl != std::string::npos && (firstNl == 0 || data[firstNl - 1] != '\r')) f.eol = "\n";
  size_t pos = 0;
  while (pos < data.size()) {
    size_t nl = data.find('\n', pos);
    if (nl == std::string::npos) nl = data.size();
    Line line;
    line.text = data.substr(pos, nl - pos);
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    pos = nl + 1;
    std::string t = Trim(line.text);
    if (!t.empty() && t[0] == '[') {
      size_t close = t.find(']');
      line.type = Line::Section;
      line.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    } else if (!t.empty() && t[0] != ';') {
      size_t eq = t.find('=');
      if (eq != std::string::npos) {
        line.type = Line::Key;
        line.name = Trim(t.substr(0, eq));
        line.value = Trim(t.substr(eq + 1));
      }
    }
    f.lines.push_back(std::move(line));
  }
  return f;
}

// Files the program marked private: always written owner-only.
std::set<std::string>& PrivateFiles() {
  static auto* s = new std::set<std::string>;
  return *s;
}

IniFile Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return IniFile{};
  std::stringstream ss;
  ss << in.rdbuf();
  return Parse(ss.str());
}

std::string Serialise(const IniFile& f) {
  std::string data;
  for (const auto& l : f.lines) {
    data += l.text;
    data += f.eol;
  }
  if (f.utf8) data = "\xEF\xBB\xBF" + velmora::AcpToUtf8(data);
  return data;
}

std::string Lower(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// Names compare without ASCII case. The indexes hash and compare a name
// folded eight bytes at a time, straight from the caller's text: a lookup
// builds no lower-case copy.

// 'A'..'Z' to lower case in each byte of `x`; every other byte (and every
// byte from 0x80 up) as it is.
inline uint64_t FoldWord(uint64_t x) {
  const uint64_t low7 = x & 0x7F7F7F7F7F7F7F7FULL;
  const uint64_t atLeastA = low7 + 0x3F3F3F3F3F3F3F3FULL;  // bit 7 set from 'A' (0x41) up
  const uint64_t aboveZ = low7 + 0x2525252525252525ULL;    // bit 7 set from '[' (0x5B) up
  const uint64_t upper = atLeastA & ~aboveZ & ~x & 0x8080808080808080ULL;
  return x | (upper >> 2);
}

inline uint64_t Load8(const char* s) {
  uint64_t w;
  memcpy(&w, s, 8);
  return w;
}
inline uint64_t Load4(const char* s) {
  uint32_t w;
  memcpy(&w, s, 4);
  return w;
}

// The last word of an `n`-byte text after its whole words: the final eight
// bytes (overlapping the last whole word) when the text has eight or more,
// else its bytes in order, the rest zero. Read in a few loads, never past
// the text.
inline uint64_t LastWord(const char* s, size_t n) {
  if (n >= 8) return Load8(s + n - 8);
  if (n >= 4) return Load4(s) | (Load4(s + n - 4) << (8 * (n - 4)));
  if (n == 0) return 0;
  return static_cast<uint64_t>(static_cast<unsigned char>(s[0])) |
         static_cast<uint64_t>(static_cast<unsigned char>(s[n / 2])) << (8 * (n / 2)) |
         static_cast<uint64_t>(static_cast<unsigned char>(s[n - 1])) << (8 * (n - 1));
}

inline uint64_t Mix(uint64_t h, uint64_t w) {
  h = (h ^ w) * 0x9E3779B97F4A7C15ULL;
  return h ^ (h >> 29);
}

// Hash of `s` folded, continuing `h`.
inline uint64_t FoldHash(uint64_t h, const char* s, size_t n) {
  size_t i = 0;
  for (; i + 8 < n; i += 8) h = Mix(h, FoldWord(Load8(s + i)));
  return Mix(h ^ n, FoldWord(LastWord(s, n)));
}

// Whether `s` folded equals `lower` (already lower case), both `n` bytes.
[[gnu::always_inline]] inline bool FoldEquals(const char* s, const char* lower, size_t n) {
  for (size_t i = 0; i + 8 < n; i += 8)
    if (FoldWord(Load8(s + i)) != Load8(lower + i)) return false;
  return FoldWord(LastWord(s, n)) == LastWord(lower, n);
}

// A name looked up: a section, or a section and a key, as the caller wrote
// them.
struct NameRef {
  const char* section;
  size_t sectionLen;
  const char* key = nullptr;  // null: a section name alone
  size_t keyLen = 0;
};

// Hash of a name looked up.
uint64_t HashOf(const NameRef& r) {
  uint64_t h = FoldHash(0, r.section, r.sectionLen);
  return r.key ? FoldHash(h, r.key, r.keyLen) : h;
}

// Whether the name looked up is `lower`: a lower-case section name, or
// section + '\n' + key (names never hold a line break).
bool SameName(const NameRef& r, const std::string& lower) {
  if (!r.key) return lower.size() == r.sectionLen && FoldEquals(r.section, lower.data(), r.sectionLen);
  return lower.size() == r.sectionLen + 1 + r.keyLen && lower[r.sectionLen] == '\n' &&
         FoldEquals(r.section, lower.data(), r.sectionLen) &&
         FoldEquals(r.key, lower.data() + r.sectionLen + 1, r.keyLen);
}

// Lower-case names to their line: open addressing over a power-of-two table
// (the hash's top bits, where the multiplications carry every byte, pick the
// slot: no division), each entry's hash kept beside it so that a probe
// compares text only on a full hash match.
class NameIndex {
 public:
  // Adds a name unless present (the first line of a name stays); true when
  // added.
  bool Add(std::string lower, int line) {
    NameRef r{lower.data(), lower.size()};
    if (const char* nl = static_cast<const char*>(memchr(lower.data(), '\n', lower.size()))) {
      r.sectionLen = static_cast<size_t>(nl - lower.data());
      r.key = nl + 1;
      r.keyLen = lower.size() - r.sectionLen - 1;
    }
    const uint64_t h = HashOf(r);
    if (Find(r, h) >= 0) return false;
    if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
    entries_.push_back(Entry{h, std::move(lower), line});
    Place(entries_.size() - 1);
    return true;
  }
  int Find(const NameRef& r) const { return entries_.empty() ? -1 : Find(r, HashOf(r)); }

 private:
  struct Entry {
    uint64_t hash;
    std::string name;
    int line;
  };
  // A slot holds an entry number (-1: empty) and the low half of the
  // entry's hash, so a probe reads the slots alone until a full match.
  struct Slot {
    int32_t entry = -1;
    uint32_t tag = 0;
  };
  int Find(const NameRef& r, uint64_t h) const {
    if (slots_.empty()) return -1;
    const size_t mask = slots_.size() - 1;
    const uint32_t tag = static_cast<uint32_t>(h);
    for (size_t i = h >> shift_; slots_[i].entry >= 0; i = (i + 1) & mask) {
      if (slots_[i].tag != tag) continue;
      const Entry& e = entries_[static_cast<size_t>(slots_[i].entry)];
      if (e.hash == h && SameName(r, e.name)) return e.line;
    }
    return -1;
  }
  void Place(size_t entry) {
    const size_t mask = slots_.size() - 1;
    const uint64_t h = entries_[entry].hash;
    size_t i = h >> shift_;
    while (slots_[i].entry >= 0) i = (i + 1) & mask;
    slots_[i] = Slot{static_cast<int32_t>(entry), static_cast<uint32_t>(h)};
  }
  void Grow() {
    slots_.assign(slots_.empty() ? 16 : slots_.size() * 2, Slot{});
    shift_ = 64 - std::countr_zero(slots_.size());
    for (size_t e = 0; e < entries_.size(); ++e) Place(e);
  }
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
  int shift_ = 64;
};

std::atomic<long> g_parses{0};
std::atomic<int> g_settleSeconds{2};

// Whether a file whose status last changed at `ctime` is still settling.
bool Settling(const timespec& ctime) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - ctime.tv_sec < g_settleSeconds.load();  // at least a second in between
}

// A parsed file with its section and key indexes, and the stat it was read
// under.
struct Parsed {
  IniFile file;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  bool racy = true;  // changed too recently to trust the times alone
  // The lines this process wrote itself, under the stat of the file it
  // renamed into place: no re-read tells it more while the file settles.
  bool own = false;
  NameIndex sections;  // lower-case name -> its first [line]
  // lower-case section + '\n' + lower-case key -> the key's first line in
  // that section's first occurrence (later sections of the same name are
  // never read, as in FindKey).
  NameIndex keys;

  bool Matches(const struct stat& st) const {
    return (!racy || (own && Settling(ctime))) && st.st_dev == dev && st.st_ino == ino && st.st_size == size &&
           st.st_mtim.tv_sec == mtime.tv_sec && st.st_mtim.tv_nsec == mtime.tv_nsec &&
           st.st_ctim.tv_sec == ctime.tv_sec && st.st_ctim.tv_nsec == ctime.tv_nsec;
  }
  int Section(const char* name) const {
    return sections.Find(NameRef{name, strlen(name)});
  }
  int Key(const char* section, const char* key) const {
    return keys.Find(NameRef{section, strlen(section), key, strlen(key)});
  }
};

std::shared_ptr<const Parsed> Index(IniFile f, const struct stat& st) {
  auto p = std::make_shared<Parsed>();
  p->dev = st.st_dev;
  p->ino = st.st_ino;
  p->size = st.st_size;
  p->mtime = st.st_mtim;
  p->ctime = st.st_ctim;
  p->racy = Settling(st.st_ctim);
  std::string sec;
  bool first = false;
  for (size_t i = 0; i < f.lines.size(); ++i) {
    const Line& l = f.lines[i];
    if (l.type == Line::Section) {
      sec = Lower(l.name);
      first = p->sections.Add(sec, static_cast<int>(i));
    } else if (l.type == Line::Key && first) {
      p->keys.Add(sec + '\n' + Lower(l.name), static_cast<int>(i));
    }
  }
  p->file = std::move(f);
  return p;
}

// Parsed files by path; guarded by IniLock.
std::unordered_map<std::string, std::shared_ptr<const Parsed>>& Cache() {
  static auto* c = new std::unordered_map<std::string, std::shared_ptr<const Parsed>>;
  return *c;
}

// A byte-order-marked file parses differently in each code page.
std::string CacheKey(const std::string& path) { return path + '\n' + std::to_string(GetACP()); }

// How long a settled file's stamp is trusted without a stat (platform clock).
constexpr uint64_t kRecheckMs = 100;

// Settled files looked up lately, by the name as the caller wrote it, with
// when their stamp was last checked; guarded by IniLock. A change to the
// file's cache entry (a write, a re-read, a removal) drops them.
struct Recent {
  std::string name;
  bool bare = false;  // a bare name: resolves to the program folder
  std::string home;   // VELMORA_HOME when checked (a bare name resolves there)
  std::string key;   // the cache entry it came from
  UINT acp = 0;
  uint64_t checkedAt = 0;
  std::shared_ptr<const Parsed> parsed;  // null: slot unused
};
Recent g_recent[8];
unsigned g_recentNext = 0;

// Drops the recent lookups of cache entry `key`, or all of them for null.
void ForgetRecent(const std::string* key) {
  for (Recent& r : g_recent)
    if (!key || r.key == *key) r.parsed.reset();
}

// A bare name resolves to the program folder, a full path to itself; a
// relative path with a folder depends on the current folder, so it is not
// remembered by name.
bool BareName(const char* name) { return !strchr(name, '\\') && !strchr(name, '/'); }
bool Rememberable(const char* name) {
  return BareName(name) || name[0] == '\\' || name[0] == '/' ||
         (isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':');
}
const char* Home() {
  const char* h = getenv("VELMORA_HOME");
  return h ? h : "";
}

// The platform clock read coarsely: the manual clock in tests, else the
// monotonic clock at its tick (a memory read, not a counter read), which is
// all a 100 ms interval needs.
uint64_t CoarseNowMs() {
  auto& k = velmora::kernel::State();
  if (k.manual) return k.manualNow.load();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// The settled file `name` when its stamp was checked lately, else null.
const std::shared_ptr<const Parsed>* Recently(const char* name) {
  uint64_t now = CoarseNowMs();
  for (const Recent& r : g_recent) {
    if (!r.parsed || now - r.checkedAt >= kRecheckMs || strcmp(r.name.c_str(), name) != 0 ||
        r.acp != GetACP())
      continue;
    if (r.bare && r.home != Home()) continue;
    return &r.parsed;
  }
  return nullptr;
}

void NoteRecent(const char* name, const std::string& path, const std::shared_ptr<const Parsed>& p) {
  if (p->racy || !Rememberable(name)) return;
  Recent* slot = nullptr;
  for (Recent& r : g_recent)
    if (r.name == name) slot = &r;
  for (Recent& r : g_recent)
    if (!slot && !r.parsed) slot = &r;
  if (!slot) slot = &g_recent[g_recentNext++ % std::size(g_recent)];
  slot->name = name;
  slot->bare = BareName(name);
  slot->home = Home();
  slot->acp = GetACP();
  slot->key = CacheKey(path);
  slot->checkedAt = CoarseNowMs();
  slot->parsed = p;
}

void Remember(const std::string& path, std::shared_ptr<const Parsed> p) {
  auto& c = Cache();
  std::string key = CacheKey(path);
  if (c.size() >= 64 && !c.count(key)) {  // many one-off files: start again
    c.clear();
    ForgetRecent(nullptr);
  }
  c[key] = std::move(p);
  ForgetRecent(&key);
}

// The parsed file `name` (empty when missing), its stamp checked now. Call
// under IniLock.
std::shared_ptr<const Parsed> GetChecked(const char* name, std::string* pathOut) {
  struct stat st;
  bool found = false;
  std::string path = IniPath(name, &st, &found);
  if (pathOut) *pathOut = path;
  if (!found) {
    std::string key = CacheKey(path);
    if (Cache().erase(key)) ForgetRecent(&key);
    static const auto* empty = new std::shared_ptr<const Parsed>(std::make_shared<Parsed>());
    return *empty;
  }
  auto it = Cache().find(CacheKey(path));
  if (it != Cache().end() && it->second->Matches(st)) return it->second;
  // Stat again after the read so that the stamp is never newer than the bytes.
  IniFile f = Load(path);
  ++g_parses;
  struct stat after;
  if (stat(path.c_str(), &after) != 0) after = st;
  auto p = Index(std::move(f), after);
  if (after.st_mtim.tv_sec != st.st_mtim.tv_sec || after.st_mtim.tv_nsec != st.st_mtim.tv_nsec ||
      after.st_size != st.st_size)
    const_cast<Parsed&>(*p).racy = true;  // changed while read
  Remember(path, p);
  return p;
}

// The parsed file `name` (empty when missing; no file at all for null): a
// settled file checked lately without a stat. Call and use under IniLock.
const Parsed& Get(const char* name) {
  static const auto* none = new Parsed;
  static auto* last = new std::shared_ptr<const Parsed>;
  if (!name) return *none;
  if (const auto* recent = Recently(name)) return **recent;
  std::string path;
  *last = GetChecked(name, &path);
  NoteRecent(name, path, *last);
  return **last;
}

// `written`: the status of the file written, taken before it was renamed
// into place.
bool Save(const std::string& path, const std::string& data, struct stat* written) {
  // Write beside the file and rename over it, so a failed write never
  // leaves a half-written ini behind. The temporary file gets its final
  // mode before the first byte: the target's own, owner-only for a new or a
  // private file, so a saved secret is never readable by others in between.
  mode_t mode = 0600;
  struct stat st;
  if (!PrivateFiles().count(path) && stat(path.c_str(), &st) == 0) mode = st.st_mode & 0777;
  std::string tmp = path + ".tmp~";
  unlink(tmp.c_str());  // a left-over (or planted) file is never reused
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  bool ok = fchmod(fd, mode) == 0;
  for (size_t done = 0; ok && done < data.size();) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && fstat(fd, written) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    SetLastError(ERROR_WRITE_PROTECT);
    return false;
  }
  return true;
}

// Saves and keeps the written lines as the file's parsed form.
// The file found in place right after the write, still the one written,
// is this process's own (see the top of the file).
bool Store(const std::string& path, const IniFile& f) {
  std::string data = Serialise(f);
  struct stat written;
  if (!Save(path, data, &written)) return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    auto p = Index(Parse(std::move(data)), st);
    const_cast<Parsed&>(*p).own = st.st_dev == written.st_dev && st.st_ino == written.st_ino &&
                                  st.st_size == written.st_size && st.st_mtim.tv_sec == written.st_mtim.tv_sec &&
                                  st.st_mtim.tv_nsec == written.st_mtim.tv_nsec;
    Remember(path, p);
  }
  return true;
}

bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Index of the first line of the first section named `section`, or -1.
int FindSection(const IniFile& f, const char* section) {
  for (size_t i = 0; i < f.lines.size(); ++i)
    if (f.lines[i].type == Line::Section && Same(f.lines[i].name, section)) return static_cast<int>(i);
  return -1;
}

// End (exclusive) of the section starting at line `start`.
size_t SectionEnd(const IniFile& f, int start) {
  size_t i = static_cast<size_t>(start) + 1;
  while (i < f.lines.size() && f.lines[i].type != Line::Section) ++i;
  return i;
}

int FindKey(const IniFile& f, int sec, const char* key) {
  if (sec < 0) return -1;
  size_t end = SectionEnd(f, sec);
  for (size_t i = sec + 1; i < end; ++i)
    if (f.lines[i].type == Line::Key && Same(f.lines[i].name, key)) return static_cast<int>(i);
  return -1;
}

std::string Unquote(const std::string& v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
  return v;
}

// Copies a list of names, each terminated, plus a final terminator; when it
// does not fit, the list is cut and the result is size - 2, as Windows does.
DWORD CopyList(const std::vector<std::string>& names, LPSTR buf, DWORD size) {
  if (size < 2) {
    if (size == 1) buf[0] = 0;
    return 0;
  }
  DWORD pos = 0;
  for (const auto& n : names) {
    if (pos + n.size() + 1 > size - 1) {
      DWORD room = size - 1 - pos;
      if (room > 0) {
        size_t cut = velmora::AcpFit(n.data(), n.size(), room - 1);  // on a whole character
        memcpy(buf + pos, n.data(), cut);
        memset(buf + pos + cut, 0, room - cut);
      }
      buf[size - 1] = 0;
      return size - 2;
    }
    memcpy(buf + pos, n.c_str(), n.size() + 1);
    pos += static_cast<DWORD>(n.size() + 1);
  }
  buf[pos] = 0;
  return pos;
}

}  // namespace

long PlatformTest_IniParses() { return g_parses.load(); }

void PlatformTest_SetIniSettleSeconds(int seconds) {
  g_settleSeconds = seconds;
  std::lock_guard<std::mutex> lk(IniLock());
  Cache().clear();
  ForgetRecent(nullptr);
}

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size, LPCSTR file) {
  if (!buf || size == 0) return 0;
  std::lock_guard<std::mutex> lk(IniLock());
  const Parsed* p = &Get(file);
  const IniFile& f = p->file;
  if (!section) {
    std::vector<std::string> names;
    for (const auto& l : f.lines)
      if (l.type == Line::Section) names.push_back(l.name);
    return CopyList(names, buf, size);
  }
  if (!key) {
    int sec = p->Section(section);
    std::vector<std::string> names;
    if (sec >= 0)
      for (size_t i = sec + 1, end = SectionEnd(f, sec); i < end; ++i)
        if (f.lines[i].type == Line::Key) names.push_back(f.lines[i].name);
    return CopyList(names, buf, size);
  }
  int k = p->Key(section, key);
  const char* v;
  size_t len;
  std::string unquoted;
  if (k >= 0) {
    const std::string& raw = f.lines[k].value;
    if (raw.size() >= 2 && (raw[0] == '"' || raw[0] == '\'') && raw.back() == raw[0]) {
      unquoted = Unquote(raw);
      v = unquoted.data();
      len = unquoted.size();
    } else {
      v = raw.data();
      len = raw.size();
    }
  } else {
    v = def ? def : "";
    len = strlen(v);
    while (len > 0 && v[len - 1] == ' ') --len;  // Windows trims the default
  }
  size_t n = velmora::AcpFit(v, len, size - 1);  // a value cut short ends on a whole character
  memcpy(buf, v, n);
  buf[n] = 0;
  SetLastError(k >= 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  return static_cast<DWORD>(n);
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT def, LPCSTR file) {
  char buf[64];
  if (!section || !key) return static_cast<UINT>(def);
  DWORD n = GetPrivateProfileStringA(section, key, "", buf, sizeof buf, file);
  if (n == 0) return static_cast<UINT>(def);
  // Leading number: optional sign, "0x" hex or decimal digits; what follows
  // is ignored; no digits at all gives 0.
  const char* p = buf;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  unsigned long long v = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    while (isxdigit(static_cast<unsigned char>(*p))) {
      v = v * 16 + (isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (tolower(*p) - 'a' + 10));
      v &= 0xFFFFFFFFULL;
      ++p;
    }
  } else {
    while (isdigit(static_cast<unsigned char>(*p))) {
      v = (v * 10 + (*p - '0')) & 0xFFFFFFFFULL;
      ++p;
    }
  }
  UINT r = static_cast<UINT>(v);
  return neg ? static_cast<UINT>(0u - r) : r;
}

DWORD WINAPI GetPrivateProfileSectionA(LPCSTR section, LPSTR buf, DWORD size, LPCSTR file) {
  if (!buf || size == 0) return 0;
  std::lock_guard<std::mutex> lk(IniLock());
  const Parsed* p = &Get(file);
  const IniFile& f = p->file;
  std::vector<std::string> entries;
  int sec = section ? p->Section(section) : -1;
  if (sec >= 0)
    for (size_t i = sec + 1, end = SectionEnd(f, sec); i < end; ++i)
      if (f.lines[i].type == Line::Key) entries.push_back(f.lines[i].name + "=" + f.lines[i].value);
  return CopyList(entries, buf, size);
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  if (!section || !file) {
    // All null only flushes (writes go to the file at once).
    if (!section && !key && !value) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lk(IniLock());
  std::string path;
  IniFile f = GetChecked(file, &path)->file;
  int sec = FindSection(f, section);
  if (!key) {  // delete the whole section
    if (sec < 0) return TRUE;
    f.lines.erase(f.lines.begin() + sec, f.lines.begin() + SectionEnd(f, sec));
    return Store(path, f);
  }
  int k = FindKey(f, sec, key);
  if (!value) {  // delete the key
    if (k < 0) return TRUE;
    f.lines.erase(f.lines.begin() + k);
    return Store(path, f);
  }
  Line line;
  line.type = Line::Key;
  line.value = Trim(value);
  if (k >= 0) {
    line.name = f.lines[k].name;  // keep the key's own spelling
    line.text = line.name + "=" + value;
    f.lines[k] = line;
  } else {
    line.name = Trim(key);
    line.text = line.name + "=" + value;
    if (sec < 0) {
      if (!f.lines.empty() && !Trim(f.lines.back().text).empty()) f.lines.push_back(Line{});
      Line head;
      head.type = Line::Section;
      head.name = section;
      head.text = std::string("[") + section + "]";
      f.lines.push_back(head);
      f.lines.push_back(line);
    } else {
      // After the section's last key, before its trailing blank lines.
      size_t at = SectionEnd(f, sec);
      while (at > static_cast<size_t>(sec) + 1 && f.lines[at - 1].type != Line::Key) --at;
      f.lines.insert(f.lines.begin() + at, line);
    }
  }
  return Store(path, f);
}

namespace velmora {
void MarkPrivateFile(const char* winPath) {
  std::lock_guard<std::mutex> lk(kernel::IniLock());
  struct stat st;
  bool found = false;
  PrivateFiles().insert(IniPath(winPath, &st, &found));
}
}  // namespace velmora
