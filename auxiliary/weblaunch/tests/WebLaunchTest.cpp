// The launcher control through the COM runtime: registration, creation by
// class id, XERun's look-up and start, and unregistration. The user's
// registry is the test's own (VELMORA_HOME).
#include "OrvLoad.h"
#include "TestWait.h"
#include "windows.h"
#include "winreg.h"
#include "velprocaddress.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The strings the tests make, freed at the end of the run.
struct Made {
  std::vector<BSTR> strings;
  ~Made() {
    for (BSTR b : strings) SysFreeString(b);
  }
} g_made;

BSTR Wide(const char* s) {
  if (!s) return nullptr;
  std::u16string w;
  for (const char* p = s; *p; ++p) w += char16_t(static_cast<unsigned char>(*p));
  BSTR b = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(w.c_str()), UINT(w.size()));
  g_made.strings.push_back(b);
  return b;
}

bool KeyExists(HKEY root, const std::string& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

std::string Value(HKEY root, const std::string& key, const char* name) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return "<no key>";
  char v[512] = {};
  DWORD n = sizeof v - 1;
  LSTATUS r = RegQueryValueExA(h, name, nullptr, nullptr, reinterpret_cast<BYTE*>(v), &n);
  RegCloseKey(h);
  return r == ERROR_SUCCESS ? v : "<no value>";
}

class WebLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::path(getenv("TEST_TMPDIR") ? getenv("TEST_TMPDIR") : "/tmp") / ("weblaunch_" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    setenv("VELMORA_HOME", home.c_str(), 1);
    lib = ::LoadLibrary((std::string(VELMORA_BIN_DIR) + "/libweblaunch.so").c_str());
    ASSERT_TRUE(lib);
    reg = ProcAs<HRESULT (*)()>(::GetProcAddress(lib, "DllRegisterServer"));
    unreg = ProcAs<HRESULT (*)()>(::GetProcAddress(lib, "DllUnregisterServer"));
    canUnload = ProcAs<HRESULT (*)()>(::GetProcAddress(lib, "DllCanUnloadNow"));
    ASSERT_TRUE(reg && unreg && canUnload);
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    // The recording stub: writes its arguments, one a line.
    stub = home / "recorder";
    std::ofstream(stub) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" << (home / "out.tmp").string()
                        << "\"\nmv \"" << (home / "out.tmp").string() << "\" \"" << (home / "out").string() << "\"\n";
    fs::permissions(stub, fs::perms::owner_all);
  }
  void TearDown() override {
    CoUninitialize();
    unsetenv("VELMORA_HOME");
    fs::remove_all(home);
  }
  void StoreApp(const char* id, const std::string& path) {
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Velmora", 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr));
    RegSetValueExA(h, id, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()), DWORD(path.size() + 1));
    RegCloseKey(h);
  }
  std::vector<std::string> Recorded() {
    std::vector<std::string> lines;
    if (!veltest::WaitUntil([&] { return fs::exists(home / "out"); })) return {"<nothing ran>"};
    std::ifstream f(home / "out");
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    fs::remove(home / "out");
    return lines;
  }
  fs::path home, stub;
  HMODULE lib = nullptr;
  HRESULT (*reg)() = nullptr;
  HRESULT (*unreg)() = nullptr;
  HRESULT (*canUnload)() = nullptr;
};

TEST_F(WebLaunchTest, RegisteredTheClassIsCreatedByItsIdAndUnregisteredItIsGone) {
  IOrvLoadA* p = nullptr;
  EXPECT_EQ(REGDB_E_CLASSNOTREG,
            CoCreateInstance(CLSID_OrvLoadA, nullptr, CLSCTX_INPROC_SERVER, IID_IOrvLoadA, (void**)&p));
  ASSERT_EQ(S_OK, reg());
  const std::string clsid = "CLSID\\{282DCA3B-E067-47AE-BDD1-807B1761E5B4}";
  EXPECT_EQ("weblaunchA Class", Value(HKEY_CLASSES_ROOT, clsid, nullptr));
  EXPECT_EQ("OrvLoad.OrvLoadA.1", Value(HKEY_CLASSES_ROOT, clsid + "\\ProgID", nullptr));
  EXPECT_EQ("OrvLoad.OrvLoadA", Value(HKEY_CLASSES_ROOT, clsid + "\\VersionIndependentProgID", nullptr));
  EXPECT_EQ("Apartment", Value(HKEY_CLASSES_ROOT, clsid + "\\InprocServer32", "ThreadingModel"));
  EXPECT_EQ("131473", Value(HKEY_CLASSES_ROOT, clsid + "\\MiscStatus\\1", nullptr));
  for (const char* flag : {"Programmable", "Control", "Insertable"})
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, clsid + "\\" + flag)) << flag;
  EXPECT_EQ("OrvLoad.OrvLoadA.1", Value(HKEY_CLASSES_ROOT, "OrvLoad.OrvLoadA\\CurVer", nullptr));
  EXPECT_EQ("weblaunch 1.0 Type Library",
            Value(HKEY_CLASSES_ROOT, "TypeLib\\{795DB9B5-86D2-4387-96E3-9291D6A19487}\\1.0", nullptr));

  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_OrvLoadA, nullptr, CLSCTX_INPROC_SERVER, IID_IOrvLoadA, (void**)&p));
  ASSERT_TRUE(p);
  IDispatch* d = nullptr;
  EXPECT_EQ(S_OK, p->QueryInterface(IID_IDispatch, (void**)&d));
  EXPECT_EQ(S_FALSE, canUnload());
  d->Release();
  p->Release();
  EXPECT_EQ(S_OK, canUnload());

  EXPECT_EQ(S_OK, unreg());
  for (const std::string& k : {clsid, std::string("OrvLoad.OrvLoadA"), std::string("OrvLoad.OrvLoadA.1"),
                               std::string("TypeLib\\{795DB9B5-86D2-4387-96E3-9291D6A19487}")})
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, k)) << k;
  EXPECT_EQ(REGDB_E_CLASSNOTREG,
            CoCreateInstance(CLSID_OrvLoadA, nullptr, CLSCTX_INPROC_SERVER, IID_IOrvLoadA, (void**)&p));
}

TEST_F(WebLaunchTest, XERunStartsOnlyAStoredAbsoluteProgramWithThePageWordsAsArguments) {
  ASSERT_EQ(S_OK, reg());
  IOrvLoadA* p = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_OrvLoadA, nullptr, CLSCTX_INPROC_SERVER, IID_IOrvLoadA, (void**)&p));
  BSTR client = Wide("client"), twoWords = Wide("two words");
  // No key yet.
  EXPECT_EQ(S_FALSE, p->XERun(client, twoWords));
  StoreApp("client", stub.string());
  StoreApp("relative", "recorder");
  StoreApp("folder", home.string());
  StoreApp(nullptr, stub.string());
  EXPECT_EQ(S_OK, p->XERun(client, twoWords));
  EXPECT_EQ((std::vector<std::string>{"two", "words"}), Recorded());
  // Shell text is only words for the program.
  BSTR shell = Wide("a;touch x $(id) `id`");
  EXPECT_EQ(S_OK, p->XERun(client, shell));
  EXPECT_EQ((std::vector<std::string>{"a;touch", "x", "$(id)", "`id`"}), Recorded());
  EXPECT_FALSE(fs::exists("x"));
  // A NULL parameter adds nothing; a NULL id names the default value.
  EXPECT_EQ(S_OK, p->XERun(nullptr, nullptr));
  EXPECT_EQ(std::vector<std::string>{}, Recorded());
  struct Case {
    const char* name;
    BSTR id;
    BSTR param;
  } refused[] = {
      {"an id without a value", Wide("nobody"), twoWords},
      {"a relative path", Wide("relative"), twoWords},
      {"a folder", Wide("folder"), twoWords},
      {"a command line over 2,048 bytes", client, Wide(std::string(2048, 'w').c_str())},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(S_FALSE, p->XERun(c.id, c.param));
  }
  // Through IDispatch, as a script would call it.
  LPOLESTR name = Wide("XERun");
  DISPID id = 0;
  ASSERT_EQ(S_OK, p->GetIDsOfNames(IID_IUnknown, &name, 1, 0, &id));
  VARIANT args[2];
  args[1].vt = VT_BSTR;
  args[1].bstrVal = client;
  args[0].vt = VT_BSTR;
  args[0].bstrVal = twoWords;
  DISPPARAMS dp = {args, nullptr, 2, 0};
  VARIANT result;
  ASSERT_EQ(S_OK, p->Invoke(id, IID_IUnknown, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr));
  EXPECT_EQ(S_OK, result.lVal);
  EXPECT_EQ((std::vector<std::string>{"two", "words"}), Recorded());
  p->Release();
}

}  // namespace
