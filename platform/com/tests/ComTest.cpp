#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "objbase.h"
#include "ocidl.h"
#include "platform_test.h"

namespace {

// {6C2F1D40-1B7A-4E21-9C31-5D0E8A7F0001}
constexpr CLSID CLSID_Counter = {0x6C2F1D40, 0x1B7A, 0x4E21, {0x9C, 0x31, 0x5D, 0x0E, 0x8A, 0x7F, 0x00, 0x01}};
// {6C2F1D40-1B7A-4E21-9C31-5D0E8A7F0002}
constexpr CLSID CLSID_Missing = {0x6C2F1D40, 0x1B7A, 0x4E21, {0x9C, 0x31, 0x5D, 0x0E, 0x8A, 0x7F, 0x00, 0x02}};

std::atomic<int> g_live{0};

// A property bag that keeps the last value written, registered as a class.
struct Bag : IPropertyBag {
  ULONG refs = 1;
  int tag;
  VARIANT last;
  explicit Bag(int t) : tag(t) { VariantInit(&last); ++g_live; }
  ~Bag() override { VariantClear(&last); --g_live; }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IPropertyBag) {
      *ppv = static_cast<IPropertyBag*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    ULONG n = --refs;
    if (!n) delete this;
    return n;
  }
  HRESULT Read(LPCOLESTR, VARIANT* v, IErrorLog*) override { return VariantCopy(v, &last); }
  HRESULT Write(LPCOLESTR, VARIANT* v) override { return VariantCopy(&last, v); }
};

template <int Tag>
HRESULT createBag(REFIID riid, void** ppv) {
  Bag* b = new Bag(Tag);
  HRESULT hr = b->QueryInterface(riid, ppv);
  b->Release();
  return hr;
}

struct Registered {
  Registered() { VelcomRegisterClass(CLSID_Counter, createBag<1>); }
} g_registered;

}  // namespace

TEST(ComApartment, CountedPerThread) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);  // counts nothing
  // Another thread has its own count and model.
  HRESULT other = E_FAIL, otherCreate = E_FAIL;
  std::thread([&] {
    void* p = nullptr;
    otherCreate = CoCreateInstance(CLSID_Counter, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyBag, &p);
    other = CoInitialize(nullptr);
    CoUninitialize();
  }).join();
  EXPECT_EQ(otherCreate, CO_E_NOTINITIALIZED);
  EXPECT_EQ(other, S_OK);
  CoUninitialize();
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_Counter, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyBag, &p), S_OK);
  static_cast<IUnknown*>(p)->Release();
  CoUninitialize();
  EXPECT_EQ(CoCreateInstance(CLSID_Counter, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyBag, &p), CO_E_NOTINITIALIZED);
  EXPECT_EQ(p, nullptr);
  CoUninitialize();  // unmatched: stays at zero
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

TEST(ComCreate, TableDoublesAndErrors) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  Bag outer(0);
  struct Case {
    const char* name;
    CLSID clsid;
    IUnknown* outer;
    DWORD ctx;
    IID iid;
    HRESULT hr;
  } cases[] = {
      {"registered", CLSID_Counter, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyBag, S_OK},
      {"unknown class", CLSID_Missing, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyBag, REGDB_E_CLASSNOTREG},
      {"aggregation", CLSID_Counter, &outer, CLSCTX_INPROC_SERVER, IID_IPropertyBag, CLASS_E_NOAGGREGATION},
      {"local server only", CLSID_Counter, nullptr, CLSCTX_LOCAL_SERVER, IID_IPropertyBag, REGDB_E_CLASSNOTREG},
      {"interface missing", CLSID_Counter, nullptr, CLSCTX_ALL, CLSID_Missing, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(c.clsid, c.outer, c.ctx, c.iid, &p), c.hr) << c.name;
    if (SUCCEEDED(c.hr))
      static_cast<IUnknown*>(p)->Release();
    else
      EXPECT_EQ(p, nullptr) << c.name;
  }
  EXPECT_EQ(g_live.load(), 1);  // only `outer`

  // A double goes in front of the registered class and of a missing one.
  auto tagOf = [](REFCLSID clsid) {
    IPropertyBag* bag = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyBag, (void**)&bag))) return -1;
    int tag = static_cast<Bag*>(bag)->tag;
    bag->Release();
    return tag;
  };
  PlatformTest_ComSetClass(CLSID_Counter, createBag<2>);
  PlatformTest_ComSetClass(CLSID_Missing, createBag<3>);
  EXPECT_EQ(tagOf(CLSID_Counter), 2);
  EXPECT_EQ(tagOf(CLSID_Missing), 3);
  PlatformTest_ComSetClass(CLSID_Counter, nullptr);
  PlatformTest_ComSetClass(CLSID_Missing, nullptr);
  EXPECT_EQ(tagOf(CLSID_Counter), 1);
  EXPECT_EQ(tagOf(CLSID_Missing), -1);
  CoUninitialize();
}

TEST(ComBstr, LengthPrefixAndTerminator) {
  const OLECHAR text[] = u"Ab\u4e2dc";
  BSTR s = SysAllocString(text);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 4u);
  EXPECT_EQ(SysStringByteLen(s), 8u);
  DWORD prefix;
  std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
  EXPECT_EQ(prefix, 8u);
  EXPECT_EQ(std::memcmp(s, text, sizeof text), 0);
  SysFreeString(s);

  // Embedded NULs count; NULL text gives zeroed characters.
  const OLECHAR withNul[] = {u'x', 0, u'y'};
  s = SysAllocStringLen(withNul, 3);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(s[2], u'y');
  EXPECT_EQ(s[3], 0);
  SysFreeString(s);
  s = SysAllocStringLen(nullptr, 2);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[2], 0);
  SysFreeString(s);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  EXPECT_EQ(SysAllocStringLen(u"", 0x7FFFFFFF), nullptr);
}

TEST(ComVariant, CopyClearAndTypes) {
  VARIANT v, w;
  VariantInit(&v);
  VariantInit(&w);
  EXPECT_EQ(v.vt, VT_EMPTY);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"MP");
  ASSERT_EQ(VariantCopy(&w, &v), S_OK);
  EXPECT_NE(w.bstrVal, v.bstrVal);  // duplicated, not shared
  EXPECT_EQ(SysStringLen(w.bstrVal), 2u);
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  // Copying over a held BSTR frees it (leak checkers see it) and takes the new value.
  VARIANT i;
  VariantInit(&i);
  i.vt = VT_I4;
  i.lVal = -5;
  EXPECT_EQ(VariantCopy(&w, &i), S_OK);
  EXPECT_EQ(w.vt, VT_I4);
  EXPECT_EQ(w.lVal, -5);
  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 12;  // VT_VARIANT: not served
  EXPECT_EQ(VariantCopy(&w, &bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(w.vt, VT_I4);

  // Through a property bag, as the media objects are configured.
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  IPropertyBag* bag = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_Counter, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyBag, (void**)&bag), S_OK);
  VARIANT b;
  VariantInit(&b);
  b.vt = VT_BOOL;
  b.boolVal = VARIANT_TRUE;
  EXPECT_EQ(bag->Write(u"_VBRENABLED", &b), S_OK);
  VARIANT r;
  VariantInit(&r);
  EXPECT_EQ(bag->Read(u"_VBRENABLED", &r, nullptr), S_OK);
  EXPECT_EQ(r.vt, VT_BOOL);
  EXPECT_EQ(r.boolVal, VARIANT_TRUE);
  bag->Release();
  CoUninitialize();
}

TEST(ComTaskMem, AllocReallocFree) {
  auto* p = static_cast<unsigned char*>(CoTaskMemAlloc(16));
  ASSERT_NE(p, nullptr);
  std::memset(p, 7, 16);
  p = static_cast<unsigned char*>(CoTaskMemRealloc(p, 4096));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[15], 7);
  CoTaskMemFree(p);
  CoTaskMemFree(nullptr);
}
