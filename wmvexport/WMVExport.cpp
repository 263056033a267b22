// The library's entry: its log, COM for the loading thread, and the three
// exported functions.
#include <new>
#include <string>

#include "Log.h"
#include "WMVConverter.h"
#include "WMVLog.h"

namespace {

std::string OwnFolder() {
  HMODULE self = nullptr;
  char path[MAX_PATH] = {};
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&OwnFolder), &self))
    return ".";
  DWORD n = GetModuleFileNameA(self, path, sizeof path);
  std::string p = n && n < sizeof path ? std::string(path, n) : std::string();
  size_t slash = p.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

}  // namespace

__attribute__((constructor)) static void WMVExportAttach() {
  char path[MAX_PATH * 2];
  std::snprintf(path, sizeof path, "%s\\log\\ZelMSCov.log", OwnFolder().c_str());
  // Trace lines go to the file (the previous one kept as ".bak"); the
  // console carries only messages for the user.
  WMVLog().SetFlags(WMVLog().OpenFile(path, FALSE) ? CLOG_FLAG_FILE : 0);
  CoInitialize(nullptr);
  WMVLog().ReallyPrintLine("ZelMSCov Attach Successed ! \n");
}

__attribute__((destructor)) static void WMVExportDetach() {
  CoUninitialize();
  WMVLog().ReallyPrintLine("ZelMSCov Detach Successed ! \n");
}

WMVEXPORT_API void* WMVConvert_Create(const WMV_CONVERT_PARAMS* pParams, DWORD) {
  if (!pParams) return nullptr;
  auto* c = new (std::nothrow) CWMVConverter;
  if (!c) return nullptr;
  if (FAILED(c->Open(pParams))) {
    delete c;
    return nullptr;
  }
  return c;
}

WMVEXPORT_API int WMVConvert_Write(void* hConvert, int nType, const BYTE* pData, int nLength) {
  if (!hConvert) return 0;
  static_cast<CWMVConverter*>(hConvert)->WriteData(nType, pData, nLength);
  return 1;
}

WMVEXPORT_API int WMVConvert_Destroy(void** phConvert) {
  if (!phConvert || !*phConvert) return 0;
  auto* c = static_cast<CWMVConverter*>(*phConvert);
  c->Close();
  delete c;
  *phConvert = nullptr;
  return 1;
}
