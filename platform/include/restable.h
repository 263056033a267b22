// Resources of a module as C++ tables: the stand-in for a compiled resource
// script. A program (or library) registers its table once; FindResource,
// LoadString, LoadBitmap, LoadIcon, LoadCursor, LoadImage, LoadMenu and the
// dialog functions then find entries by module and id.
//
// What an entry's bytes are, by type:
//   RT_STRING  UTF-8 text (size 0: NUL-terminated); LoadString gives it in the ANSI code page
//   RT_DIALOG  DLGTEMPLATE or DLGTEMPLATEEX bytes (ResourceTable::Dialog builds them from a DLGDEF)
//   RT_BITMAP  BMP file bytes, or size 0 and a Windows path of a .bmp file
//   RT_ICON, RT_CURSOR  size 0 and a Windows path of an .ico / .cur file
//   anything else (RT_MENU, RT_RCDATA, named types)  whatever its reader expects
// A lookup with module NULL, or with a module that has no such entry, falls
// back to the program's table (module NULL at registration).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "windows.h"

struct RESOURCE_ENTRY {
  LPCSTR type;  // RT_* or a type name
  LPCSTR name;  // MAKEINTRESOURCE(id) or a name
  const void* data;
  DWORD size;
};

// The entries must stay valid until unregistered. Later registrations win.
BOOL WINAPI RegisterResourceTable(HMODULE module, const RESOURCE_ENTRY* entries, int count);
BOOL WINAPI UnregisterResourceTable(const RESOURCE_ENTRY* entries);

// A table that owns its entries and registers each as it is added, until the
// table is destroyed:
//   static ResourceTable g_res;
//   g_res.String(IDS_HELLO, "Hello").Dialog(IDD_LOGIN, kLogin);
class ResourceTable {
 public:
  explicit ResourceTable(HMODULE module = nullptr) : module_(module) {}
  ResourceTable(const ResourceTable&) = delete;
  ResourceTable& operator=(const ResourceTable&) = delete;
  ~ResourceTable();
  ResourceTable& String(UINT id, const char* text);
  ResourceTable& Dialog(UINT id, const DLGDEF& def);
  ResourceTable& BitmapFile(UINT id, const char* path);
  ResourceTable& Bitmap(UINT id, const void* bmpFile, DWORD size);
  ResourceTable& IconFile(UINT id, const char* path);
  ResourceTable& CursorFile(UINT id, const char* path);
  // Any other type; the bytes are copied.
  ResourceTable& Add(LPCSTR type, LPCSTR name, const void* data, DWORD size);

 private:
  ResourceTable& Put(LPCSTR type, UINT id, std::vector<BYTE> bytes, bool path);
  HMODULE module_;
  std::vector<std::unique_ptr<std::vector<BYTE>>> store_;
  std::vector<std::unique_ptr<RESOURCE_ENTRY>> entries_;
  std::vector<std::unique_ptr<std::string>> names_;
};
