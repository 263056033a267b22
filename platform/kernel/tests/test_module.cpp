// Loaded by the module tests: tells them its own module through the
// address lookup, as a library finds its own folder on Windows.
#include "windows.h"

extern "C" int KernelTestModuleValue() { return 4711; }

extern "C" DWORD KernelTestModuleOwnName(char* buf, DWORD size) {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&KernelTestModuleValue), &self))
    return 0;
  return GetModuleFileNameA(self, buf, size);
}
