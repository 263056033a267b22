// The video engine API: flat functions through which the media objects run
// capture-and-encode pipelines (capture handles) and decode-and-render
// entries (decode ids), and start and stop the engine-wide services (the
// video log, the codec modules).
#pragma once

#include "VideoEncodeParam.h"
#include "VideoPicture.h"
#include "VideoRender.h"
#include "windows.h"

typedef void* VIDEO_CAPTURE_HANDLE;

// ---- engine-wide ----
int DEvidevVInitialize();
int DEvidevVUninitialize();
int DEvidevVGetEncoderName(int index, char* buf, int len);
int DEvidevVGetDevicesCount();
int DEvidevVGetDeviceName(int index, char* buf, int len);

// ---- capture pipelines ----
VIDEO_CAPTURE_HANDLE DEvidevVCapCreate(VIDEO_ENCODE_PARAM* param, void* owner, VideoDataCallback callback);
int DEvidevVCapSetParam(VIDEO_CAPTURE_HANDLE h, VIDEO_ENCODE_PARAM* param);
void DEvidevVCapEnableEncode(VIDEO_CAPTURE_HANDLE h, BOOL enable);
void DEvidevVCapDestroy(VIDEO_CAPTURE_HANDLE* slot);
int DEvidevVCapShowProperty(VIDEO_CAPTURE_HANDLE h, HWND parent);
int DEvidevVCapGetInputCount(VIDEO_CAPTURE_HANDLE h);
int DEvidevVCapGetInputName(VIDEO_CAPTURE_HANDLE h, UINT input, char* buf, int len);
int DEvidevVCapSetInput(VIDEO_CAPTURE_HANDLE h, UINT input);
int DEvidevVCapGetSizeCount(VIDEO_CAPTURE_HANDLE h);
int DEvidevVCapGetSize(VIDEO_CAPTURE_HANDLE h, int index, int size[2]);
int DEvidevVCapGetVideoColor(VIDEO_CAPTURE_HANDLE h, int type, int* value);
int DEvidevVCapSetVideoColor(VIDEO_CAPTURE_HANDLE h, int type, int value);
int DEvidevVCapGetTVFormat(VIDEO_CAPTURE_HANDLE h, int* standard);
int DEvidevVCapSetTVFormat(VIDEO_CAPTURE_HANDLE h, int standard);
int DEvidevVCapAddRender(VIDEO_CAPTURE_HANDLE h, HWND window);
void DEvidevVCapRemoveRender(VIDEO_CAPTURE_HANDLE h, int id);
int DEvidevVCapEnableRender(VIDEO_CAPTURE_HANDLE h, int id, BOOL enable);
int DEvidevVCapSetRenderPos(VIDEO_CAPTURE_HANDLE h, int id, RECT* rect);
// Draws the preview's last picture again (after its window was erased).
int DEvidevVCapRefreshRender(VIDEO_CAPTURE_HANDLE h, int id);
int DEvidevVCapSetDrawText(VIDEO_CAPTURE_HANDLE h, int id, char* text);
int DEvidevVCapSnapshot(VIDEO_CAPTURE_HANDLE h, int id, char* path);
int DEvidevVCapSetLogo(VIDEO_CAPTURE_HANDLE h, int id, char* path, int position);
int DEvidevVCapAddPicture(VIDEO_CAPTURE_HANDLE h, int id, char* path, int x, int y);
int DEvidevVCapAddText(VIDEO_CAPTURE_HANDLE h, int id, char* text, int x, int y);
int DEvidevVCapSetFrameSink(VIDEO_CAPTURE_HANDLE h, int id, int cookie, IVideoFrameSink* sink);
int DEvidevVCapGetFormat(VIDEO_CAPTURE_HANDLE h, int id, BITMAPINFOHEADER* out);

// ---- decode-and-render entries ----
int DEvidevVDecCreate(HWND window);
int DEvidevVDecDestroy(int id);
void DEvidevVDecWriteData(int id, BYTE* frame, int length);
int DEvidevVDecSetRenderPos(int id, RECT* rect);
void DEvidevVDecEnableRender(int id, BOOL enable);
void DEvidevVDecRefresh(int id);
int DEvidevVDecSetLogo(int id, char* path, int position);
int DEvidevVDecAddPicture(int id, char* path, int x, int y);
int DEvidevVDecSetDrawText(int id, char* text);
void DEvidevVDecSetNotify(int id, HWND window, UINT message, WPARAM wParam);
int DEvidevVDecSnapshot(int id, char* path);
int DEvidevVDecSetFrameSink(int id, int cookie, IVideoFrameSink* sink);
int DEvidevVDecGetFormat(int id, BITMAPINFOHEADER* out);

extern "C" __attribute__((visibility("default"))) void VIDEORenderEnablePostProc(DWORD id, BOOL enable);

// Test inspection: whether id names an entry, and its post-processing flag.
int VideoEngineTest_DecPostProc(int id);
// Frames the entry's thread has taken from its queue; -1 for a missing id.
long VideoEngineTest_DecHandled(int id);
