#include "VideoApi.h"

#include <atomic>

#include "VideoEngine.h"

namespace {

// The video engine's functions; decode ids are DWORD here and int there.
VIDEO_API MakeEngineApi() {
  VIDEO_API a{};
  a.VInitialize = &DEvidevVInitialize;
  a.VUninitialize = &DEvidevVUninitialize;
  a.VGetDevicesCount = &DEvidevVGetDevicesCount;
  a.VGetDeviceName = &DEvidevVGetDeviceName;
  a.VEnablePostProc = &VIDEORenderEnablePostProc;
  a.CapCreate = &DEvidevVCapCreate;
  a.CapSetParam = &DEvidevVCapSetParam;
  a.CapEnableEncode = &DEvidevVCapEnableEncode;
  a.CapDestroy = &DEvidevVCapDestroy;
  a.CapShowProperty = &DEvidevVCapShowProperty;
  a.CapGetInputCount = &DEvidevVCapGetInputCount;
  a.CapGetInputName = &DEvidevVCapGetInputName;
  a.CapSetInput = &DEvidevVCapSetInput;
  a.CapGetSizeCount = &DEvidevVCapGetSizeCount;
  a.CapGetSize = &DEvidevVCapGetSize;
  a.CapGetVideoColor = &DEvidevVCapGetVideoColor;
  a.CapSetVideoColor = &DEvidevVCapSetVideoColor;
  a.CapGetTVFormat = &DEvidevVCapGetTVFormat;
  a.CapSetTVFormat = &DEvidevVCapSetTVFormat;
  a.CapAddRender = &DEvidevVCapAddRender;
  a.CapRemoveRender = &DEvidevVCapRemoveRender;
  a.CapEnableRender = &DEvidevVCapEnableRender;
  a.CapSetRenderPos = &DEvidevVCapSetRenderPos;
  a.CapRefreshRender = &DEvidevVCapRefreshRender;
  a.CapSetDrawText = &DEvidevVCapSetDrawText;
  a.CapSnapshot = &DEvidevVCapSnapshot;
  a.CapSetLogo = &DEvidevVCapSetLogo;
  a.CapAddPicture = &DEvidevVCapAddPicture;
  a.CapAddText = &DEvidevVCapAddText;
  a.CapSetFrameSink = &DEvidevVCapSetFrameSink;
  a.CapGetFormat = &DEvidevVCapGetFormat;
  a.DecCreate = [](HWND wnd) { return DWORD(DEvidevVDecCreate(wnd)); };
  a.DecDestroy = [](DWORD id) { return DEvidevVDecDestroy(int(id)); };
  a.DecWriteData = [](DWORD id, BYTE* frame, int len) { DEvidevVDecWriteData(int(id), frame, len); };
  a.DecSetRenderPos = [](DWORD id, RECT* r) { return DEvidevVDecSetRenderPos(int(id), r); };
  a.DecEnableRender = [](DWORD id, BOOL enable) { DEvidevVDecEnableRender(int(id), enable); };
  a.DecRefresh = [](DWORD id) { DEvidevVDecRefresh(int(id)); };
  a.DecSetLogo = [](DWORD id, char* path, int pos) { return DEvidevVDecSetLogo(int(id), path, pos); };
  a.DecAddPicture = [](DWORD id, char* path, int x, int y) { return DEvidevVDecAddPicture(int(id), path, x, y); };
  a.DecSetDrawText = [](DWORD id, char* text) { return DEvidevVDecSetDrawText(int(id), text); };
  a.DecSetNotify = [](DWORD id, HWND wnd, UINT msg, WPARAM wParam) { DEvidevVDecSetNotify(int(id), wnd, msg, wParam); };
  a.DecSnapshot = [](DWORD id, char* path) { return DEvidevVDecSnapshot(int(id), path); };
  a.DecSetFrameSink = [](DWORD id, int cookie, IVideoFrameSink* sink) {
    return DEvidevVDecSetFrameSink(int(id), cookie, sink);
  };
  a.DecGetFormat = [](DWORD id, tagBITMAPINFOHEADER* out) { return DEvidevVDecGetFormat(int(id), out); };
  return a;
}

const VIDEO_API g_builtin = MakeEngineApi();
std::atomic<const VIDEO_API*> g_api{&g_builtin};

}  // namespace

const VIDEO_API& VideoApi() { return *g_api.load(std::memory_order_acquire); }

void SetVideoApi(const VIDEO_API* api) { g_api.store(api ? api : &g_builtin, std::memory_order_release); }
