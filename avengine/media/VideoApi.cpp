#include "VideoApi.h"

#include <atomic>

namespace {

// The binding used while the library carries no video engine: every call
// reports "no video".
VIDEO_API MakeNoVideo() {
  VIDEO_API a{};
  a.VInitialize = [] { return 0; };
  a.VUninitialize = [] { return 1; };
  a.VGetDevicesCount = [] { return 0; };
  a.VGetDeviceName = [](int, char*, int) { return 0; };
  a.VEnablePostProc = [](DWORD, BOOL) {};
  a.CapCreate = [](VIDEO_ENCODE_PARAM*, void*, VideoDataCallback) -> VIDEO_CAP_HANDLE { return nullptr; };
  a.CapSetParam = [](VIDEO_CAP_HANDLE, VIDEO_ENCODE_PARAM*) { return 0; };
  a.CapEnableEncode = [](VIDEO_CAP_HANDLE, BOOL) {};
  a.CapDestroy = [](VIDEO_CAP_HANDLE* slot) {
    if (slot) *slot = nullptr;
  };
  a.CapShowProperty = [](VIDEO_CAP_HANDLE, HWND) { return 0; };
  a.CapGetInputCount = [](VIDEO_CAP_HANDLE) { return 0; };
  a.CapGetInputName = [](VIDEO_CAP_HANDLE, UINT, char*, int) { return 0; };
  a.CapSetInput = [](VIDEO_CAP_HANDLE, UINT) { return 0; };
  a.CapGetSizeCount = [](VIDEO_CAP_HANDLE) { return 0; };
  a.CapGetSize = [](VIDEO_CAP_HANDLE, int, int*) { return -1; };
  a.CapGetVideoColor = [](VIDEO_CAP_HANDLE, int, int*) { return 0; };
  a.CapSetVideoColor = [](VIDEO_CAP_HANDLE, int, int) { return 0; };
  a.CapGetTVFormat = [](VIDEO_CAP_HANDLE, int*) { return 0; };
  a.CapSetTVFormat = [](VIDEO_CAP_HANDLE, int) { return 0; };
  a.CapAddRender = [](VIDEO_CAP_HANDLE, HWND) { return 0; };
  a.CapRemoveRender = [](VIDEO_CAP_HANDLE, int) {};
  a.CapEnableRender = [](VIDEO_CAP_HANDLE, int, BOOL) { return 0; };
  a.CapSetRenderPos = [](VIDEO_CAP_HANDLE, int, RECT*) { return 0; };
  a.CapSetDrawText = [](VIDEO_CAP_HANDLE, int, char*) { return 0; };
  a.CapSnapshot = [](VIDEO_CAP_HANDLE, int, char*) { return 0; };
  a.CapSetLogo = [](VIDEO_CAP_HANDLE, int, char*, int) { return 0; };
  a.CapAddPicture = [](VIDEO_CAP_HANDLE, int, char*, int, int) { return 0; };
  a.CapAddText = [](VIDEO_CAP_HANDLE, int, char*, int, int) { return 0; };
  a.CapSetFrameSink = [](VIDEO_CAP_HANDLE, int, int, IVideoFrameSink*) { return 0; };
  a.CapGetFormat = [](VIDEO_CAP_HANDLE, int, tagBITMAPINFOHEADER*) { return 0; };
  a.DecCreate = [](HWND) -> DWORD { return 0; };
  a.DecDestroy = [](DWORD) { return 1; };
  a.DecWriteData = [](DWORD, BYTE*, int) {};
  a.DecSetRenderPos = [](DWORD, RECT*) { return 0; };
  a.DecEnableRender = [](DWORD, BOOL) {};
  a.DecRefresh = [](DWORD) {};
  a.DecSetLogo = [](DWORD, char*, int) { return 0; };
  a.DecAddPicture = [](DWORD, char*, int, int) { return 0; };
  a.DecSetDrawText = [](DWORD, char*) { return 0; };
  a.DecSetNotify = [](DWORD, HWND, UINT, WPARAM) {};
  a.DecSnapshot = [](DWORD, char*) { return 0; };
  a.DecSetFrameSink = [](DWORD, int, IVideoFrameSink*) { return 0; };
  a.DecGetFormat = [](DWORD, tagBITMAPINFOHEADER*) { return 0; };
  return a;
}

const VIDEO_API g_builtin = MakeNoVideo();
std::atomic<const VIDEO_API*> g_api{&g_builtin};

}  // namespace

const VIDEO_API& VideoApi() { return *g_api.load(std::memory_order_acquire); }

void SetVideoApi(const VIDEO_API* api) { g_api.store(api ? api : &g_builtin, std::memory_order_release); }
