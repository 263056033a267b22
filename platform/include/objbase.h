// COM runtime of the platform layer: apartments counted per thread,
// in-process class creation over a table of our own classes, task memory.
// Classes register themselves with VelcomRegisterClass (the media objects
// do); tests put doubles in front of them through platform_test.h.
// Not implemented: out-of-process servers, marshalling, aggregation,
// class factories as objects.
#pragma once

#include "combaseapi.h"
#include "unknwn.h"

typedef enum tagCOINIT {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8,
} COINIT;

typedef enum tagCLSCTX {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
} CLSCTX;
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define REGDB_E_CLASSNOTREG _HRESULT_TYPEDEF_(0x80040154L)
#define CLASS_E_NOAGGREGATION _HRESULT_TYPEDEF_(0x80040110L)
#define CO_E_NOTINITIALIZED _HRESULT_TYPEDEF_(0x800401F0L)
#define RPC_E_CHANGED_MODE _HRESULT_TYPEDEF_(0x80010106L)

// The first successful call on a thread gives S_OK, later ones S_FALSE (each
// to be matched by CoUninitialize); asking for the other threading model
// than the thread already has gives RPC_E_CHANGED_MODE and counts nothing.
HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
HRESULT WINAPI CoInitialize(LPVOID pvReserved);
void WINAPI CoUninitialize();

// CO_E_NOTINITIALIZED on a thread without CoInitialize(Ex); an outer
// object: CLASS_E_NOAGGREGATION; a class not in the table is looked up
// under HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 (an absolute
// library path), the library loaded and asked through its
// DllGetClassObject; REGDB_E_CLASSNOTREG when neither has it. Only
// in-process contexts are served.
HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);

LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb);
LPVOID WINAPI CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
void WINAPI CoTaskMemFree(LPVOID pv);

// The class object of an in-process server (DllGetClassObject).
struct IClassFactory : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};
// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
#define CLASS_E_CLASSNOTAVAILABLE _HRESULT_TYPEDEF_(0x80040111L)
#define SELFREG_E_CLASS _HRESULT_TYPEDEF_(0x80040201L)

// Creates one object of a registered class and queries it for riid.
typedef HRESULT (*VELCOM_CREATE_FN)(REFIID riid, void** ppv);
// Adds a class to the in-process table (a later registration of the same
// class replaces the earlier one). Layer parts call this from their own
// start-up code.
void VelcomRegisterClass(REFCLSID rclsid, VELCOM_CREATE_FN create);
