// COM runtime: per-thread apartment counts, the in-process class table with
// its test doubles, task memory, BSTR and VARIANT.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "oleauto.h"
#include "windows.h"
#include "winreg.h"

#include <string>
#include "platform_test.h"
#include "velprocaddress.h"

namespace {

struct ThreadApartment {
  int count = 0;
  DWORD model = 0;
};
thread_local ThreadApartment t_apartment;

struct ClassEntry {
  CLSID clsid;
  VELCOM_CREATE_FN create;
};

struct ClassTable {
  std::mutex lock;
  std::vector<ClassEntry> registered;
  std::vector<ClassEntry> doubles;
};

ClassTable& classes() {
  static ClassTable* table = new ClassTable;  // outlives static destructors of other parts
  return *table;
}

void put(std::vector<ClassEntry>& list, REFCLSID rclsid, VELCOM_CREATE_FN create) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->clsid == rclsid) {
      if (create)
        it->create = create;
      else
        list.erase(it);
      return;
    }
  }
  if (create) list.push_back({rclsid, create});
}

VELCOM_CREATE_FN find(const std::vector<ClassEntry>& list, REFCLSID rclsid) {
  for (const auto& e : list)
    if (e.clsid == rclsid) return e.create;
  return nullptr;
}

// BSTR memory: a 32-bit byte count, then the characters and a terminator.
constexpr size_t kPrefix = sizeof(DWORD);

}  // namespace

HRESULT WINAPI CoInitializeEx(LPVOID, DWORD dwCoInit) {
  DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
  ThreadApartment& a = t_apartment;
  if (a.count > 0 && a.model != model) return RPC_E_CHANGED_MODE;
  a.model = model;
  return a.count++ == 0 ? S_OK : S_FALSE;
}

HRESULT WINAPI CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void WINAPI CoUninitialize() {
  if (t_apartment.count > 0) --t_apartment.count;
}

void VelcomRegisterClass(REFCLSID rclsid, VELCOM_CREATE_FN create) {
  ClassTable& t = classes();
  std::lock_guard<std::mutex> g(t.lock);
  put(t.registered, rclsid, create);
}

void PlatformTest_ComSetClass(REFCLSID rclsid, VELCOM_CREATE_FN create) {
  ClassTable& t = classes();
  std::lock_guard<std::mutex> g(t.lock);
  put(t.doubles, rclsid, create);
}

namespace {
// A class of an in-process server library registered for the user: its
// absolute path under HKCR\\CLSID\\{clsid}\\InprocServer32.
HRESULT CreateFromRegisteredServer(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  WCHAR wide[40] = {};
  if (!StringFromGUID2(rclsid, wide, 40)) return REGDB_E_CLASSNOTREG;
  char text[40] = {};
  for (int i = 0; i < 39 && wide[i]; ++i) text[i] = char(wide[i]);
  std::string keyName = std::string("CLSID\\") + text + "\\InprocServer32";
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return REGDB_E_CLASSNOTREG;
  char path[1024] = {};
  DWORD size = sizeof path - 1, type = 0;
  LSTATUS r = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_SZ || path[0] != '/') return REGDB_E_CLASSNOTREG;
  // Stays loaded: objects of it may live to the process's end.
  HMODULE lib = LoadLibraryA(path);
  if (!lib) return REGDB_E_CLASSNOTREG;
  typedef HRESULT (*GetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
  auto getClassObject = ProcAs<GetClassObjectFn>(GetProcAddress(lib, "DllGetClassObject"));
  if (!getClassObject) return REGDB_E_CLASSNOTREG;
  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject(rclsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr) || !factory) return FAILED(hr) ? hr : REGDB_E_CLASSNOTREG;
  hr = factory->CreateInstance(nullptr, riid, ppv);
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}
}  // namespace

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (t_apartment.count == 0) return CO_E_NOTINITIALIZED;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  if (!(dwClsContext & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
  VELCOM_CREATE_FN create;
  {
    ClassTable& t = classes();
    std::lock_guard<std::mutex> g(t.lock);
    create = find(t.doubles, rclsid);
    if (!create) create = find(t.registered, rclsid);
  }
  if (!create) return CreateFromRegisteredServer(rclsid, riid, ppv);
  HRESULT hr = create(riid, ppv);
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }
LPVOID WINAPI CoTaskMemRealloc(LPVOID pv, SIZE_T cb) { return std::realloc(pv, cb ? cb : 1); }
void WINAPI CoTaskMemFree(LPVOID pv) { std::free(pv); }

BSTR WINAPI SysAllocStringLen(const OLECHAR* psz, UINT cch) {
  if (cch > (0x7FFFFFFFu - kPrefix - sizeof(OLECHAR)) / sizeof(OLECHAR)) return nullptr;
  DWORD bytes = cch * sizeof(OLECHAR);
  auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  std::memcpy(block, &bytes, kPrefix);
  BSTR s = reinterpret_cast<BSTR>(block + kPrefix);
  if (psz)
    std::memcpy(s, psz, bytes);
  else
    std::memset(s, 0, bytes);
  s[cch] = 0;
  return s;
}

BSTR WINAPI SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  UINT n = 0;
  while (psz[n]) ++n;
  return SysAllocStringLen(psz, n);
}

void WINAPI SysFreeString(BSTR bstr) {
  if (bstr) std::free(reinterpret_cast<unsigned char*>(bstr) - kPrefix);
}

UINT WINAPI SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  DWORD bytes;
  std::memcpy(&bytes, reinterpret_cast<unsigned char*>(bstr) - kPrefix, kPrefix);
  return bytes;
}

UINT WINAPI SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

void WINAPI VariantInit(VARIANTARG* pvarg) {
  if (!pvarg) return;
  std::memset(pvarg, 0, sizeof *pvarg);
  pvarg->vt = VT_EMPTY;
}

static bool known_type(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I4:
    case VT_UI4:
    case VT_BOOL:
    case VT_BSTR:
      return true;
    default:
      return false;
  }
}

HRESULT WINAPI VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  if (!known_type(pvarg->vt)) return DISP_E_BADVARTYPE;
  if (pvarg->vt == VT_BSTR) SysFreeString(pvarg->bstrVal);
  VariantInit(pvarg);
  return S_OK;
}

HRESULT WINAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (!known_type(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (pvargDest == pvargSrc) return S_OK;
  HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) return hr;
  if (pvargSrc->vt == VT_BSTR) {
    BSTR copy = nullptr;
    if (pvargSrc->bstrVal) {
      copy = SysAllocStringLen(pvargSrc->bstrVal, SysStringLen(pvargSrc->bstrVal));
      if (!copy) return E_OUTOFMEMORY;
    }
    *pvargDest = *pvargSrc;
    pvargDest->bstrVal = copy;
    return S_OK;
  }
  *pvargDest = *pvargSrc;
  return S_OK;
}
