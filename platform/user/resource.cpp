// Resources by id from the C++ tables of restable.h: FindResource and its
// friends over the registered tables, LoadString, LoadBitmap, the module
// icons and cursors, and the images LoadImage asks for.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "../gdi/gdi_internal.h"
#include "controls_internal.h"
#include "user_internal.h"

namespace veluser {

namespace {

struct Table {
  HMODULE module;
  const RESOURCE_ENTRY* entries;
  int count;
};

// Never destroyed: a ResourceTable of static storage made before the first
// table was registered is destroyed after any static here, and unregisters.
std::vector<Table>& Tables() {
  static auto* t = new std::vector<Table>;
  return *t;
}

// An integer id, also from the "#123" form of a name.
bool IdOf(LPCSTR name, UINT* id) {
  if (IS_INTRESOURCE(name)) {
    *id = (UINT)(uintptr_t)name;
    return true;
  }
  if (name[0] != '#' || !name[1]) return false;
  UINT v = 0;
  for (const char* p = name + 1; *p; ++p) {
    if (*p < '0' || *p > '9' || v > 0xFFFF) return false;
    v = v * 10 + (UINT)(*p - '0');
  }
  *id = v;
  return v <= 0xFFFF;
}

bool SameName(LPCSTR a, LPCSTR b) {
  if (!a || !b) return false;
  UINT ia = 0, ib = 0;
  bool na = IdOf(a, &ia), nb = IdOf(b, &ib);
  if (na || nb) return na && nb && ia == ib;
  return strcasecmp(a, b) == 0;
}

// A picture file named by a table belongs with the program, as a resource
// belongs to its module: a relative name is looked for in the program
// folder first, whatever the working folder is, then where it was.
std::string ResourceFilePath(const char* name) {
  const bool relative = name[0] && name[0] != '\\' && name[0] != '/' && !(name[0] && name[1] == ':');
  if (!relative) return name;
  char module[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
  if (n == 0 || n >= sizeof module) return name;
  std::string folder(module, n);
  const size_t slash = folder.find_last_of('\\');
  if (slash == std::string::npos) return name;
  std::string full = folder.substr(0, slash + 1) + name;
  return GetFileAttributesA(full.c_str()) != INVALID_FILE_ATTRIBUTES ? full : std::string(name);
}

bool ImageHook(HINSTANCE inst, LPCSTR name, UINT type, std::vector<uint8_t>* bytes, std::string* path) {
  LPCSTR rt = type == IMAGE_BITMAP ? RT_BITMAP : type == IMAGE_ICON ? RT_ICON : RT_CURSOR;
  const RESOURCE_ENTRY* e = FindResourceEntry(inst, name, rt);
  if (!e && type == IMAGE_ICON) e = FindResourceEntry(inst, name, RT_GROUP_ICON);
  if (!e && type == IMAGE_CURSOR) e = FindResourceEntry(inst, name, RT_GROUP_CURSOR);
  if (!e || !e->data) return false;
  if (e->size == 0) {
    *path = ResourceFilePath((const char*)e->data);
    return true;
  }
  const BYTE* d = (const BYTE*)e->data;
  if (type == IMAGE_BITMAP && !(e->size >= 2 && d[0] == 'B' && d[1] == 'M')) {
    // A packed DIB: give it the file header the decoder expects.
    if (e->size < sizeof(BITMAPINFOHEADER)) return false;
    BITMAPINFOHEADER bih;
    memcpy(&bih, d, sizeof(bih));
    DWORD colors = bih.biClrUsed ? bih.biClrUsed : (bih.biBitCount <= 8 ? 1u << bih.biBitCount : 0);
    if (bih.biCompression == BI_BITFIELDS) colors = 3;
    DWORD off = 14 + bih.biSize + colors * 4;
    BYTE fh[14] = {'B', 'M'};
    DWORD total = 14 + e->size;
    memcpy(fh + 2, &total, 4);
    memcpy(fh + 10, &off, 4);
    bytes->assign(fh, fh + 14);
  } else {
    bytes->clear();
  }
  bytes->insert(bytes->end(), d, d + e->size);
  return true;
}

}  // namespace

const RESOURCE_ENTRY* FindResourceEntry(HMODULE module, LPCSTR name, LPCSTR type) {
  if (!name || !type) return nullptr;
  Guard g(UserLock());
  auto& t = Tables();
  for (int pass = 0; pass < 2; ++pass) {
    HMODULE want = pass == 0 ? module : nullptr;
    if (pass == 1 && module == nullptr) break;
    for (auto it = t.rbegin(); it != t.rend(); ++it) {
      if (it->module != want) continue;
      for (int i = 0; i < it->count; ++i) {
        const RESOURCE_ENTRY& e = it->entries[i];
        if (SameName(e.type, type) && SameName(e.name, name)) return &e;
      }
    }
  }
  return nullptr;
}

namespace {

// The icons and cursors LoadIcon and LoadCursor made, by resource entry and
// kind: decoded at the first call and lent from then on, as a module's icons
// are shared. Under the window system's lock.
std::map<std::pair<const RESOURCE_ENTRY*, bool>, HICON>& SharedIcons() {
  static auto* icons = new std::map<std::pair<const RESOURCE_ENTRY*, bool>, HICON>;
  return *icons;
}

const RESOURCE_ENTRY* IconEntry(HINSTANCE inst, LPCSTR name, bool cursor) {
  const RESOURCE_ENTRY* e = FindResourceEntry(inst, name, cursor ? RT_CURSOR : RT_ICON);
  return e ? e : FindResourceEntry(inst, name, cursor ? RT_GROUP_CURSOR : RT_GROUP_ICON);
}

}  // namespace

HICON ResourceIcon(HINSTANCE inst, LPCSTR name, bool cursor) {
  const RESOURCE_ENTRY* e = IconEntry(inst, name, cursor);
  if (e) {
    Guard g(UserLock());
    auto it = SharedIcons().find({e, cursor});
    if (it != SharedIcons().end()) return it->second;
  }
  HICON h = (HICON)LoadImage(inst, name, cursor ? IMAGE_CURSOR : IMAGE_ICON, 0, 0, LR_DEFAULTSIZE);
  if (!h || !e) return h;
  Guard g(UserLock());
  // The entry may have gone meanwhile (its table unregistered): then the
  // icon is the caller's alone.
  if (IconEntry(inst, name, cursor) != e) return h;
  auto [it, made] = SharedIcons().emplace(std::make_pair(e, cursor), h);
  if (!made) {
    DestroyIcon(h);
    return it->second;
  }
  velgdi::MarkIconShared(h);
  return h;
}

}  // namespace veluser

using namespace veluser;

BOOL WINAPI RegisterResourceTable(HMODULE module, const RESOURCE_ENTRY* entries, int count) {
  if (!entries || count <= 0) return FALSE;
  velgdi::SetImageResourceHook(ImageHook);
  Guard g(UserLock());
  Tables().push_back(Table{module, entries, count});
  return TRUE;
}

BOOL WINAPI UnregisterResourceTable(const RESOURCE_ENTRY* entries) {
  Guard g(UserLock());
  auto& t = Tables();
  auto it = std::find_if(t.begin(), t.end(), [&](const Table& x) { return x.entries == entries; });
  if (it == t.end()) return FALSE;
  // Its icons stay valid for whoever holds them; a table registered later
  // in the same place decodes its own.
  auto& icons = SharedIcons();
  for (auto i = icons.begin(); i != icons.end();)
    i = i->first.first >= it->entries && i->first.first < it->entries + it->count ? icons.erase(i) : std::next(i);
  t.erase(it);
  return TRUE;
}

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  const RESOURCE_ENTRY* e = FindResourceEntry(module, name, type);
  if (!e) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return (HRSRC)e;
}
HGLOBAL WINAPI LoadResource(HMODULE, HRSRC res) { return res ? (HGLOBAL)((const RESOURCE_ENTRY*)res)->data : nullptr; }
LPVOID WINAPI LockResource(HGLOBAL data) { return data; }
DWORD WINAPI SizeofResource(HMODULE, HRSRC res) {
  if (!res) return 0;
  auto* e = (const RESOURCE_ENTRY*)res;
  if (e->size == 0 && e->data && SameName(e->type, RT_STRING)) return (DWORD)strlen((const char*)e->data) + 1;
  return e->size;
}
BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

int WINAPI LoadStringA(HINSTANCE inst, UINT id, LPSTR buffer, int max) {
  if (!buffer || max <= 0) return 0;
  buffer[0] = 0;
  const RESOURCE_ENTRY* e = FindResourceEntry(inst, MAKEINTRESOURCE(id), RT_STRING);
  if (!e || !e->data) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  std::string s = e->size ? std::string((const char*)e->data, e->size) : std::string((const char*)e->data);
  if (auto z = s.find('\0'); z != std::string::npos) s.resize(z);
  return CopyOut(velmora::Utf8ToAcp(s), buffer, max);  // table text is UTF-8
}

HBITMAP WINAPI LoadBitmapA(HINSTANCE inst, LPCSTR name) {
  HBITMAP b = (HBITMAP)LoadImage(inst, name, IMAGE_BITMAP, 0, 0, 0);
  if (!b) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return b;
}

// ---- ResourceTable ---------------------------------------------------------------------------------------

ResourceTable::~ResourceTable() {
  for (auto& e : entries_) UnregisterResourceTable(e.get());
}

ResourceTable& ResourceTable::Put(LPCSTR type, UINT id, std::vector<BYTE> bytes, bool path) {
  auto store = std::make_unique<std::vector<BYTE>>(std::move(bytes));
  auto e = std::make_unique<RESOURCE_ENTRY>();
  e->type = type;
  e->name = MAKEINTRESOURCE(id);
  e->data = store->data();
  e->size = path ? 0 : (DWORD)store->size();
  RegisterResourceTable(module_, e.get(), 1);
  store_.push_back(std::move(store));
  entries_.push_back(std::move(e));
  return *this;
}

static std::vector<BYTE> Zstr(const char* s) {
  s = s ? s : "";
  return std::vector<BYTE>(s, s + strlen(s) + 1);
}

ResourceTable& ResourceTable::String(UINT id, const char* text) { return Put(RT_STRING, id, Zstr(text), true); }
ResourceTable& ResourceTable::BitmapFile(UINT id, const char* path) { return Put(RT_BITMAP, id, Zstr(path), true); }
ResourceTable& ResourceTable::IconFile(UINT id, const char* path) { return Put(RT_ICON, id, Zstr(path), true); }
ResourceTable& ResourceTable::CursorFile(UINT id, const char* path) { return Put(RT_CURSOR, id, Zstr(path), true); }
ResourceTable& ResourceTable::Bitmap(UINT id, const void* bmp, DWORD size) {
  const BYTE* b = (const BYTE*)bmp;
  return Put(RT_BITMAP, id, std::vector<BYTE>(b, b + size), false);
}
ResourceTable& ResourceTable::Dialog(UINT id, const DLGDEF& def) {
  std::vector<BYTE> t(BuildDialogTemplate(&def, nullptr, 0));
  BuildDialogTemplate(&def, t.data(), (DWORD)t.size());
  return Put(RT_DIALOG, id, std::move(t), false);
}
ResourceTable& ResourceTable::Add(LPCSTR type, LPCSTR name, const void* data, DWORD size) {
  // Named types and names are kept as copies of their strings.
  auto keep = [&](LPCSTR s) -> LPCSTR {
    if (IS_INTRESOURCE(s)) return s;
    names_.push_back(std::make_unique<std::string>(s));
    return names_.back()->c_str();
  };
  const BYTE* b = (const BYTE*)data;
  auto store = std::make_unique<std::vector<BYTE>>(b, b + (b ? size : 0));
  auto e = std::make_unique<RESOURCE_ENTRY>();
  e->type = keep(type);
  e->name = keep(name);
  e->data = store->data();
  e->size = (DWORD)store->size();
  RegisterResourceTable(module_, e.get(), 1);
  store_.push_back(std::move(store));
  entries_.push_back(std::move(e));
  return *this;
}
