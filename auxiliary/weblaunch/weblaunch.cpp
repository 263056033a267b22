// libweblaunch.so: the in-process server of the launcher control: its class
// object, its registration in the user's registry and IOrvLoadA.
#include "OrvLoad.h"
#include "velprocess.h"
#include "windows.h"
#include "winreg.h"
#include "shlwapi.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#define WEBLAUNCH_API extern "C" __attribute__((visibility("default")))

WEBLAUNCH_API HRESULT DllCanUnloadNow();
WEBLAUNCH_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
WEBLAUNCH_API HRESULT DllRegisterServer();
WEBLAUNCH_API HRESULT DllUnregisterServer();

namespace {

std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

constexpr size_t kValueBytes = 260;
constexpr size_t kCommandBytes = 2048;

std::string Narrow(BSTR s) {
  if (!s) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, s, int(SysStringLen(s)), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, s, int(SysStringLen(s)), out.data(), n, nullptr, nullptr);
  return out;
}

std::string GuidText(REFGUID g) {
  WCHAR wide[40] = {};
  StringFromGUID2(g, wide, 40);
  std::string s;
  for (int i = 0; wide[i]; ++i) s += char(wide[i]);
  return s;
}

std::string ModulePath() {
  Dl_info info = {};
  if (!dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) || !info.dli_fname) return {};
  char real[4096] = {};
  return realpath(info.dli_fname, real) ? real : info.dli_fname;
}

bool SetString(HKEY root, const std::string& key, const char* name, const std::string& value) {
  HKEY h = nullptr;
  if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) != ERROR_SUCCESS) return false;
  bool ok = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1)) ==
            ERROR_SUCCESS;
  RegCloseKey(h);
  return ok;
}

// The registration: class, ProgIDs, type library and interface.
struct Entry {
  std::string key;
  const char* name;  // NULL: the default value
  std::string value;
};
std::vector<Entry> Registration(const std::string& path) {
  const std::string clsid = "CLSID\\" + GuidText(CLSID_OrvLoadA);
  const std::string lib = GuidText(LIBID_OrvLoadLib);
  const std::string iface = "Interface\\" + GuidText(IID_IOrvLoadA);
  return {
      {"OrvLoad.OrvLoadA.1", nullptr, "weblaunchA Class"},
      {"OrvLoad.OrvLoadA.1\\CLSID", nullptr, GuidText(CLSID_OrvLoadA)},
      {"OrvLoad.OrvLoadA", nullptr, "weblaunchA Class"},
      {"OrvLoad.OrvLoadA\\CLSID", nullptr, GuidText(CLSID_OrvLoadA)},
      {"OrvLoad.OrvLoadA\\CurVer", nullptr, "OrvLoad.OrvLoadA.1"},
      {clsid, nullptr, "weblaunchA Class"},
      {clsid + "\\ProgID", nullptr, "OrvLoad.OrvLoadA.1"},
      {clsid + "\\VersionIndependentProgID", nullptr, "OrvLoad.OrvLoadA"},
      {clsid + "\\Programmable", nullptr, ""},
      {clsid + "\\Control", nullptr, ""},
      {clsid + "\\Insertable", nullptr, ""},
      {clsid + "\\InprocServer32", nullptr, path},
      {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsid + "\\ToolboxBitmap32", nullptr, path + ", 101"},
      {clsid + "\\MiscStatus", nullptr, "0"},
      {clsid + "\\MiscStatus\\1", nullptr, "131473"},
      {clsid + "\\TypeLib", nullptr, lib},
      {clsid + "\\Version", nullptr, "1.0"},
      {"TypeLib\\" + lib + "\\1.0", nullptr, "weblaunch 1.0 Type Library"},
      {"TypeLib\\" + lib + "\\1.0\\0\\win32", nullptr, path},
      {"TypeLib\\" + lib + "\\1.0\\FLAGS", nullptr, "0"},
      {iface, nullptr, "IweblaunchA Interface"},
      {iface + "\\TypeLib", nullptr, lib},
      {iface + "\\TypeLib", "Version", "1.0"},
  };
}

class COrvLoadA final : public IOrvLoadA {
 public:
  COrvLoadA() { ++g_objects; }
  ~COrvLoadA() override { --g_objects; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IOrvLoadA) {
      *ppv = static_cast<IOrvLoadA*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++m_refs); }
  ULONG STDMETHODCALLTYPE Release() override {
    long n = --m_refs;
    if (n == 0) delete this;
    return ULONG(n);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** pp) override {
    if (pp) *pp = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids) return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      static const WCHAR kName[] = {'X', 'E', 'R', 'u', 'n', 0};
      bool match = names[i] != nullptr;
      for (int c = 0; match && c < 6; ++c) match = towlower(names[i][c]) == towlower(kName[c]);
      ids[i] = (i == 0 && match) ? DISPID_XERUN : DISPID_UNKNOWN;
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                   UINT* argErr) override {
    if (id != DISPID_XERUN || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (!params || params->cArgs != 2 || params->cNamedArgs != 0) return DISP_E_BADPARAMCOUNT;
    // Arguments come in reverse order.
    for (UINT i = 0; i < 2; ++i) {
      const VARTYPE vt = params->rgvarg[i].vt;
      if (vt != VT_BSTR && vt != VT_NULL && vt != VT_EMPTY) {
        if (argErr) *argErr = i;
        return DISP_E_TYPEMISMATCH;
      }
    }
    auto bstr = [&](UINT i) { return params->rgvarg[i].vt == VT_BSTR ? params->rgvarg[i].bstrVal : nullptr; };
    HRESULT hr = XERun(bstr(1), bstr(0));
    if (result) {
      VariantInit(result);
      result->vt = VT_I4;
      result->lVal = hr;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE XERun(BSTR szAppID, BSTR szParam) override;

 private:
  std::atomic<long> m_refs{1};
};

HRESULT COrvLoadA::XERun(BSTR szAppID, BSTR szParam) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Velmora", 0, KEY_READ, &key) != ERROR_SUCCESS) return S_FALSE;
  // A NULL id names the key's default value.
  const std::string appId = Narrow(szAppID);
  char value[kValueBytes] = {};
  DWORD size = sizeof value, type = 0;
  LSTATUS r =
      RegQueryValueExA(key, szAppID ? appId.c_str() : nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_SZ || size == 0 || value[size - 1] != '\0') return S_FALSE;
  const std::string program = value;
  const std::string param = Narrow(szParam);
  // The same bound as the command line "program param" had.
  if (program.size() + 1 + param.size() >= kCommandBytes) return S_FALSE;
  // The program as stored: an absolute path of an executable file. The
  // parameter only adds arguments, split on blanks, never through a shell.
  struct stat st = {};
  if (program.empty() || program[0] != '/' || stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      access(program.c_str(), X_OK) != 0)
    return S_FALSE;
  std::vector<std::string> argv = {program};
  std::istringstream words(param);
  for (std::string w; words >> w;) argv.push_back(w);
  velproc::Process p;
  return p.Start(argv) ? S_OK : S_FALSE;
}

class CFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The class object lives as long as the module.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* obj = new COrvLoadA;
    HRESULT hr = obj->QueryInterface(riid, ppv);
    obj->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    lock ? ++g_locks : --g_locks;
    return S_OK;
  }
};

}  // namespace

HRESULT DllCanUnloadNow() { return g_objects.load() == 0 && g_locks.load() == 0 ? S_OK : S_FALSE; }

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_OrvLoadA) return CLASS_E_CLASSNOTAVAILABLE;
  static CFactory factory;
  return factory.QueryInterface(riid, ppv);
}

HRESULT DllRegisterServer() {
  const std::string path = ModulePath();
  if (path.empty()) return SELFREG_E_CLASS;
  for (const Entry& e : Registration(path))
    if (!SetString(HKEY_CLASSES_ROOT, e.key, e.name, e.value)) return SELFREG_E_CLASS;
  return S_OK;
}

HRESULT DllUnregisterServer() {
  for (const std::string& k :
       {std::string("OrvLoad.OrvLoadA.1"), std::string("OrvLoad.OrvLoadA"), "CLSID\\" + GuidText(CLSID_OrvLoadA),
        "TypeLib\\" + GuidText(LIBID_OrvLoadLib), "Interface\\" + GuidText(IID_IOrvLoadA)})
    SHDeleteKeyA(HKEY_CLASSES_ROOT, k.c_str());
  return S_OK;
}
