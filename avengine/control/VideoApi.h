// The media objects' one door into the video engine: the flat capture,
// preview and decode calls, reached through a table of function pointers.
// The video engine's own functions fill the built-in table; tests put a
// table of their own in front with SetVideoApi.
#pragma once

#include "VideoEncodeParam.h"
#include "windef.h"

class IVideoFrameSink;
struct tagBITMAPINFOHEADER;

typedef void* VIDEO_CAP_HANDLE;

struct VIDEO_API {
  int (*VInitialize)();
  int (*VUninitialize)();
  int (*VGetDevicesCount)();
  int (*VGetDeviceName)(int index, char* buf, int len);
  void (*VEnablePostProc)(DWORD id, BOOL enable);

  VIDEO_CAP_HANDLE (*CapCreate)(VIDEO_ENCODE_PARAM* param, void* owner, VideoDataCallback cb);
  int (*CapSetParam)(VIDEO_CAP_HANDLE h, VIDEO_ENCODE_PARAM* param);
  void (*CapEnableEncode)(VIDEO_CAP_HANDLE h, BOOL enable);
  void (*CapDestroy)(VIDEO_CAP_HANDLE* slot);
  int (*CapShowProperty)(VIDEO_CAP_HANDLE h, HWND parent);
  int (*CapGetInputCount)(VIDEO_CAP_HANDLE h);
  int (*CapGetInputName)(VIDEO_CAP_HANDLE h, UINT input, char* buf, int len);
  int (*CapSetInput)(VIDEO_CAP_HANDLE h, UINT input);
  int (*CapGetSizeCount)(VIDEO_CAP_HANDLE h);
  int (*CapGetSize)(VIDEO_CAP_HANDLE h, int index, int size[2]);
  int (*CapGetVideoColor)(VIDEO_CAP_HANDLE h, int type, int* value);
  int (*CapSetVideoColor)(VIDEO_CAP_HANDLE h, int type, int value);
  int (*CapGetTVFormat)(VIDEO_CAP_HANDLE h, int* standard);
  int (*CapSetTVFormat)(VIDEO_CAP_HANDLE h, int standard);
  int (*CapAddRender)(VIDEO_CAP_HANDLE h, HWND wnd);
  void (*CapRemoveRender)(VIDEO_CAP_HANDLE h, int id);
  int (*CapEnableRender)(VIDEO_CAP_HANDLE h, int id, BOOL enable);
  int (*CapSetRenderPos)(VIDEO_CAP_HANDLE h, int id, RECT* r);
  int (*CapRefreshRender)(VIDEO_CAP_HANDLE h, int id);
  int (*CapSetDrawText)(VIDEO_CAP_HANDLE h, int id, char* text);
  int (*CapSnapshot)(VIDEO_CAP_HANDLE h, int id, char* path);
  int (*CapSetLogo)(VIDEO_CAP_HANDLE h, int id, char* path, int pos);
  int (*CapAddPicture)(VIDEO_CAP_HANDLE h, int id, char* path, int x, int y);
  int (*CapAddText)(VIDEO_CAP_HANDLE h, int id, char* text, int x, int y);
  int (*CapSetFrameSink)(VIDEO_CAP_HANDLE h, int id, int cookie, IVideoFrameSink* sink);
  int (*CapGetFormat)(VIDEO_CAP_HANDLE h, int id, tagBITMAPINFOHEADER* out);

  DWORD (*DecCreate)(HWND wnd);
  int (*DecDestroy)(DWORD id);
  void (*DecWriteData)(DWORD id, BYTE* frame, int len);
  int (*DecSetRenderPos)(DWORD id, RECT* r);
  void (*DecEnableRender)(DWORD id, BOOL enable);
  void (*DecRefresh)(DWORD id);
  int (*DecSetLogo)(DWORD id, char* path, int pos);
  int (*DecAddPicture)(DWORD id, char* path, int x, int y);
  int (*DecSetDrawText)(DWORD id, char* text);
  void (*DecSetNotify)(DWORD id, HWND wnd, UINT msg, WPARAM wParam);
  int (*DecSnapshot)(DWORD id, char* path);
  int (*DecSetFrameSink)(DWORD id, int cookie, IVideoFrameSink* sink);
  int (*DecGetFormat)(DWORD id, tagBITMAPINFOHEADER* out);
};

// The table in use (never NULL).
const VIDEO_API& VideoApi();
// Replaces the table; NULL goes back to the built-in binding.
void SetVideoApi(const VIDEO_API* api);
