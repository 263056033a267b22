// Capture-handle functions of the video engine API and the device list.
// A handle is the address of one pipeline; each pipeline guards itself.
#include <new>

#include "MediaLogPrint.h"
#include "VideoCapEncDS.h"
#include "VideoEngine.h"

namespace {
CVideoCapEncDS* Cap(VIDEO_CAPTURE_HANDLE h) { return static_cast<CVideoCapEncDS*>(h); }
}  // namespace

int DEvidevVGetDevicesCount() { return CDSCapture::GetDevicesCount(); }

int DEvidevVGetDeviceName(int index, char* buf, int len) { return CDSCapture::GetDevicesName(index, buf, len); }

VIDEO_CAPTURE_HANDLE DEvidevVCapCreate(VIDEO_ENCODE_PARAM* param, void* owner, VideoDataCallback callback) {
  CVideoCapEncDS* c = new (std::nothrow) CVideoCapEncDS(owner, callback);
  if (!c) return nullptr;
  if (!c->StartCapture(param)) {
    delete c;
    return nullptr;
  }
  return c;
}

int DEvidevVCapSetParam(VIDEO_CAPTURE_HANDLE h, VIDEO_ENCODE_PARAM* param) {
  return h ? Cap(h)->SetParam(param) : 0;
}

void DEvidevVCapEnableEncode(VIDEO_CAPTURE_HANDLE h, BOOL enable) {
  if (h) Cap(h)->EnableEncode(enable);
}

void DEvidevVCapDestroy(VIDEO_CAPTURE_HANDLE* slot) {
  if (!slot || !*slot) return;
  CVideoCapEncDS* c = Cap(*slot);
  c->StopCapture();
  delete c;
  *slot = nullptr;
}

int DEvidevVCapShowProperty(VIDEO_CAPTURE_HANDLE h, HWND parent) { return h ? Cap(h)->ShowProperty(parent) : 0; }
int DEvidevVCapGetInputCount(VIDEO_CAPTURE_HANDLE h) { return h ? Cap(h)->GetInputCount() : 0; }
int DEvidevVCapGetInputName(VIDEO_CAPTURE_HANDLE h, UINT input, char* buf, int len) {
  return h ? Cap(h)->GetInputName(input, buf, len) : 0;
}
int DEvidevVCapSetInput(VIDEO_CAPTURE_HANDLE h, UINT input) { return h ? Cap(h)->SetVideoInput(input) : 0; }
int DEvidevVCapGetSizeCount(VIDEO_CAPTURE_HANDLE h) { return h ? Cap(h)->GetSizeCount() : 0; }
int DEvidevVCapGetSize(VIDEO_CAPTURE_HANDLE h, int index, int size[2]) {
  return h ? Cap(h)->GetSize(index, size) : 0;
}
int DEvidevVCapGetVideoColor(VIDEO_CAPTURE_HANDLE h, int type, int* value) {
  return h ? Cap(h)->GetVideoColor(type, value) : 0;
}
int DEvidevVCapSetVideoColor(VIDEO_CAPTURE_HANDLE h, int type, int value) {
  return h ? Cap(h)->SetVideoColor(type, value) : 0;
}
int DEvidevVCapGetTVFormat(VIDEO_CAPTURE_HANDLE h, int* standard) { return h ? Cap(h)->GetTVFormat(standard) : 0; }
int DEvidevVCapSetTVFormat(VIDEO_CAPTURE_HANDLE h, int standard) { return h ? Cap(h)->SetTVFormat(standard) : 0; }

int DEvidevVCapAddRender(VIDEO_CAPTURE_HANDLE h, HWND window) { return h ? Cap(h)->AddRender(window) : 0; }
void DEvidevVCapRemoveRender(VIDEO_CAPTURE_HANDLE h, int id) {
  if (h) Cap(h)->RemoveRender(id);
}
int DEvidevVCapEnableRender(VIDEO_CAPTURE_HANDLE h, int id, BOOL enable) {
  return h ? Cap(h)->Renders().Enable(id, enable) : 0;
}
int DEvidevVCapSetRenderPos(VIDEO_CAPTURE_HANDLE h, int id, RECT* rect) {
  return h ? Cap(h)->Renders().SetPos(id, rect) : 0;
}
int DEvidevVCapRefreshRender(VIDEO_CAPTURE_HANDLE h, int id) { return h ? Cap(h)->Renders().Refresh(id) : 0; }
int DEvidevVCapSetDrawText(VIDEO_CAPTURE_HANDLE h, int id, char* text) {
  return h ? Cap(h)->Renders().SetDrawText(id, text) : 0;
}
int DEvidevVCapSnapshot(VIDEO_CAPTURE_HANDLE h, int id, char* path) {
  return h ? Cap(h)->Renders().Snapshot(id, path) : 0;
}
int DEvidevVCapSetLogo(VIDEO_CAPTURE_HANDLE h, int id, char* path, int position) {
  return h ? Cap(h)->Renders().SetLogo(id, path, position) : 0;
}
int DEvidevVCapAddPicture(VIDEO_CAPTURE_HANDLE h, int id, char* path, int x, int y) {
  return h ? Cap(h)->Renders().AddPicture(id, path, x, y) : 0;
}
int DEvidevVCapAddText(VIDEO_CAPTURE_HANDLE h, int id, char* text, int x, int y) {
  return h ? Cap(h)->Renders().AddText(id, text, x, y) : 0;
}
int DEvidevVCapSetFrameSink(VIDEO_CAPTURE_HANDLE h, int id, int cookie, IVideoFrameSink* sink) {
  return h ? Cap(h)->SetFrameSink(id, cookie, sink) : 0;
}
int DEvidevVCapGetFormat(VIDEO_CAPTURE_HANDLE h, int id, BITMAPINFOHEADER* out) {
  return h ? Cap(h)->Renders().GetFormat(id, out) : 0;
}
