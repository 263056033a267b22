// Print spooler stand-in: see winspool.h. Printers, drivers and ports are
// keys of the user's registry; a handle names a printer or the port monitor.
#include <cstring>
#include <string>

#include "windows.h"
#include "winreg.h"
#include "shlwapi.h"
#include "winspool.h"

namespace {

const char kRoot[] = "SYSTEM\\CurrentControlSet\\Control\\Print";
const char kMonitor[] = ",XcvMonitor Local Port";

struct SpoolHandle {
  bool monitor = false;
  std::string printer;
};

std::string PrinterKey(const std::string& name) { return std::string(kRoot) + "\\Printers\\" + name; }
std::string DriverKey(const std::string& env, const std::string& name) {
  return std::string(kRoot) + "\\Environments\\" + env + "\\Drivers\\" + name;
}
std::string PortKey(const std::string& name) { return std::string(kRoot) + "\\Ports\\" + name; }

bool ValidName(const char* s) { return s && *s && !strchr(s, '\\') && strlen(s) < 221; }

bool KeyExists(const std::string& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

std::string Get(const std::string& key, const char* name) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return {};
  char v[1024] = {};
  DWORD n = sizeof v - 1, type = 0;
  LSTATUS r = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(v), &n);
  RegCloseKey(h);
  return r == ERROR_SUCCESS && type == REG_SZ ? std::string(v) : std::string();
}

bool Put(const std::string& key, const char* name, const char* value) {
  HKEY h = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) != ERROR_SUCCESS)
    return false;
  std::string v = value ? value : "";
  bool ok = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()), DWORD(v.size() + 1)) ==
            ERROR_SUCCESS;
  RegCloseKey(h);
  return ok;
}

// Packs strings after a record: each pointer set to its copy.
struct Packer {
  LPBYTE base;
  DWORD size;
  DWORD used;
  bool fits;
  LPSTR Add(const std::string& s) {
    DWORD n = DWORD(s.size() + 1);
    if (!fits || used + n > size) {
      fits = false;
      used += n;
      return nullptr;
    }
    LPSTR p = reinterpret_cast<LPSTR>(base + used);
    memcpy(p, s.c_str(), n);
    used += n;
    return p;
  }
};

SpoolHandle* FromHandle(HANDLE h) { return reinterpret_cast<SpoolHandle*>(h); }

std::string Narrow(const WCHAR* w, size_t maxChars) {
  std::string s;
  for (size_t i = 0; i < maxChars && w[i]; ++i) s += w[i] < 0x80 ? char(w[i]) : '?';
  return s;
}

}  // namespace

BOOL WINAPI OpenPrinterA(LPSTR pPrinterName, HANDLE* phPrinter, LPPRINTER_DEFAULTSA) {
  if (!phPrinter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phPrinter = nullptr;
  if (pPrinterName && !strcmp(pPrinterName, kMonitor)) {
    *phPrinter = reinterpret_cast<HANDLE>(new SpoolHandle{true, {}});
    return TRUE;
  }
  if (!ValidName(pPrinterName) || !KeyExists(PrinterKey(pPrinterName))) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  *phPrinter = reinterpret_cast<HANDLE>(new SpoolHandle{false, pPrinterName});
  return TRUE;
}

BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
  if (!hPrinter) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete FromHandle(hPrinter);
  return TRUE;
}

BOOL WINAPI GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  SpoolHandle* h = FromHandle(hPrinter);
  if (!h || h->monitor || Level != 2 || !pcbNeeded) {
    SetLastError(h ? ERROR_INVALID_LEVEL : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const std::string key = PrinterKey(h->printer);
  if (!KeyExists(key)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  PRINTER_INFO_2A info = {};
  Packer p{pPrinter, pPrinter ? cbBuf : 0, DWORD(sizeof info), pPrinter && cbBuf >= sizeof info};
  info.pPrinterName = p.Add(h->printer);
  info.pPortName = p.Add(Get(key, "Port"));
  info.pDriverName = p.Add(Get(key, "Printer Driver"));
  info.pPrintProcessor = p.Add(Get(key, "Print Processor"));
  info.pDatatype = p.Add(Get(key, "Datatype"));
  *pcbNeeded = p.used;
  if (!p.fits) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(pPrinter, &info, sizeof info);
  return TRUE;
}

BOOL WINAPI GetPrinterDriverA(HANDLE hPrinter, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                              LPDWORD pcbNeeded) {
  SpoolHandle* h = FromHandle(hPrinter);
  // No environment: the current one.
  if (!pEnvironment) pEnvironment = const_cast<LPSTR>("Windows NT x86");
  if (!h || h->monitor || Level != 2 || !pcbNeeded) {
    SetLastError(h ? ERROR_INVALID_LEVEL : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const std::string driver = Get(PrinterKey(h->printer), "Printer Driver");
  const std::string key = DriverKey(pEnvironment, driver);
  if (driver.empty() || !KeyExists(key)) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return FALSE;
  }
  DRIVER_INFO_2A info = {};
  Packer p{pDriverInfo, pDriverInfo ? cbBuf : 0, DWORD(sizeof info), pDriverInfo && cbBuf >= sizeof info};
  info.cVersion = 0;
  info.pName = p.Add(driver);
  info.pEnvironment = p.Add(pEnvironment);
  info.pDriverPath = p.Add(Get(key, "Driver"));
  info.pDataFile = p.Add(Get(key, "Data File"));
  info.pConfigFile = p.Add(Get(key, "Configuration File"));
  *pcbNeeded = p.used;
  if (!p.fits) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(pDriverInfo, &info, sizeof info);
  return TRUE;
}

HANDLE WINAPI AddPrinterA(LPSTR, DWORD Level, LPBYTE pPrinter) {
  auto* info = reinterpret_cast<PRINTER_INFO_2A*>(pPrinter);
  if (Level != 2 || !info || !ValidName(info->pPrinterName) || !info->pPortName || !info->pDriverName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (KeyExists(PrinterKey(info->pPrinterName))) {
    SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
    return nullptr;
  }
  if (!ValidName(info->pPortName) || !KeyExists(PortKey(info->pPortName))) {
    SetLastError(ERROR_UNKNOWN_PORT);
    return nullptr;
  }
  if (!ValidName(info->pDriverName) || !KeyExists(DriverKey("Windows NT x86", info->pDriverName))) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return nullptr;
  }
  const std::string key = PrinterKey(info->pPrinterName);
  if (!Put(key, "Port", info->pPortName) || !Put(key, "Printer Driver", info->pDriverName) ||
      !Put(key, "Print Processor", info->pPrintProcessor) || !Put(key, "Datatype", info->pDatatype)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return reinterpret_cast<HANDLE>(new SpoolHandle{false, info->pPrinterName});
}

BOOL WINAPI DeletePrinter(HANDLE hPrinter) {
  SpoolHandle* h = FromHandle(hPrinter);
  if (!h || h->monitor || SHDeleteKeyA(HKEY_LOCAL_MACHINE, PrinterKey(h->printer).c_str()) != ERROR_SUCCESS) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The user's default printer goes with it.
  char def[256] = {};
  DWORD n = sizeof def;
  if (GetDefaultPrinterA(def, &n) && h->printer == def) SetDefaultPrinterA("");
  return TRUE;
}

BOOL WINAPI AddPrinterDriverA(LPSTR, DWORD Level, LPBYTE pDriverInfo) {
  auto* info = reinterpret_cast<DRIVER_INFO_3A*>(pDriverInfo);
  if (Level != 3 || !info || !ValidName(info->pName) || !ValidName(info->pEnvironment)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string key = DriverKey(info->pEnvironment, info->pName);
  std::string deps;
  for (const char* d = info->pDependentFiles; d && *d; d += strlen(d) + 1) deps += std::string(deps.empty() ? "" : ";") + d;
  if (!Put(key, "Driver", info->pDriverPath) || !Put(key, "Data File", info->pDataFile) ||
      !Put(key, "Configuration File", info->pConfigFile) || !Put(key, "Dependent Files", deps.c_str()) ||
      !Put(key, "Datatype", info->pDefaultDataType)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI DeletePrinterDriverA(LPSTR, LPSTR pEnvironment, LPSTR pDriverName) {
  if (!ValidName(pEnvironment) || !ValidName(pDriverName) ||
      SHDeleteKeyA(HKEY_LOCAL_MACHINE, DriverKey(pEnvironment, pDriverName).c_str()) != ERROR_SUCCESS) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI XcvDataW(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE, DWORD,
                     PDWORD pcbOutputNeeded, PDWORD pdwStatus) {
  SpoolHandle* h = FromHandle(hXcv);
  if (!h || !h->monitor || !pszDataName || !pdwStatus) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (pcbOutputNeeded) *pcbOutputNeeded = 0;
  const std::string command = Narrow(pszDataName, 32);
  const std::string port =
      pInputData ? Narrow(reinterpret_cast<const WCHAR*>(pInputData), cbInputData / sizeof(WCHAR)) : std::string();
  if (!ValidName(port.c_str())) {
    *pdwStatus = ERROR_INVALID_PARAMETER;
    return TRUE;
  }
  if (command == "AddPort") {
    *pdwStatus = KeyExists(PortKey(port)) ? ERROR_ALREADY_EXISTS
                 : Put(PortKey(port), "Monitor", "Local Port") ? ERROR_SUCCESS
                                                               : ERROR_ACCESS_DENIED;
  } else if (command == "DeletePort") {
    *pdwStatus = SHDeleteKeyA(HKEY_LOCAL_MACHINE, PortKey(port).c_str()) == ERROR_SUCCESS ? ERROR_SUCCESS
                                                                                           : ERROR_UNKNOWN_PORT;
  } else {
    *pdwStatus = ERROR_INVALID_FUNCTION;
  }
  return TRUE;
}

BOOL WINAPI SetDefaultPrinterA(LPCSTR pszPrinter) {
  if (pszPrinter && *pszPrinter && !KeyExists(PrinterKey(pszPrinter))) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  return Put(kRoot, "Default Printer", pszPrinter ? pszPrinter : "");
}

BOOL WINAPI GetDefaultPrinterA(LPSTR pszBuffer, LPDWORD pcchBuffer) {
  if (!pcchBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string def = Get(kRoot, "Default Printer");
  if (def.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!pszBuffer || *pcchBuffer < def.size() + 1) {
    *pcchBuffer = DWORD(def.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(pszBuffer, def.c_str(), def.size() + 1);
  *pcchBuffer = DWORD(def.size() + 1);
  return TRUE;
}

BOOL WINAPI VelSpoolPortExists(LPCSTR pszPort) { return ValidName(pszPort) && KeyExists(PortKey(pszPort)); }
