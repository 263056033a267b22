// libavengine.so: what loading and unloading the library does, and the
// exported functions (factories of the media controls and the play control,
// device, codec and encoder lists).
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "AudioCodecTable.h"
#include "AudioDevice.h"
#include "MediaLogPrint.h"
#include "MediaControl.h"
#include "MediaControlLite.h"
#include "MediaPlayControl.h"
#include "MediaTrace.h"
#include "VideoApi.h"
#include "VideoCodecFactory.h"
#include "avengine.h"
#include "objbase.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

namespace {

std::string OwnModulePath() {
  HMODULE self = nullptr;
  char path[MAX_PATH] = {};
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&OwnModulePath), &self))
    return {};
  DWORD n = GetModuleFileNameA(self, path, sizeof path);
  return n && n < sizeof path ? std::string(path, n) : std::string();
}

// The file name without folder and extension.
std::string ModuleTitle(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool UsableBuffer(const void* buffer, long long size) { return buffer && size > 0; }

}  // namespace

__attribute__((constructor)) static void AvEngineAttach() {
  std::string path = OwnModulePath();
  // "log\<name>.log" beside the library; the previous one becomes ".bak".
  // Without a log folder the lines go to the debugger output only.
  MediaLog().OpenFile(ModuleLogPath(path.c_str()).c_str(), FALSE);
  MediaLogPrintLevel(1, "<DllMain>,Loaded %s.dll\n", ModuleTitle(path).c_str());
  CoInitialize(nullptr);
}

__attribute__((destructor)) static void AvEngineDetach() {
  CoUninitialize();
  MediaLogPrintLevel(1, "<DllMain>,Unloaded dll\n");
}

AVENGINE_API IMediaControl* OrvMedia_CreateMediaControl(int bVideoOnly) {
  MediaTrace(3, "Zel 媒体控制器建立\n");
  IMediaControl* p = nullptr;
  if (bVideoOnly == 0)
    p = new (std::nothrow) CMediaControl;
  else
    p = new (std::nothrow) CMediaControlLite;
  MediaTrace(3, "Zel 媒体控制器建立 1\n");
  if (p) {
    BOOL r = p->Init();
    MediaTrace(3, "Zel 媒体控制器建立 3 bRet = %d\n", r);
  }
  return p;
}

AVENGINE_API void OrvMedia_DestroyMediaControl(IMediaControl* p) {
  MediaTrace(3, "Zel 媒体控制器建立\n");
  if (!p) return;
  p->Uninit();
  delete p;
}

AVENGINE_API IMediaPlayControl* OrvMedia_CreateMediaPlayControl() { return new (std::nothrow) CMediaPlayControl; }

AVENGINE_API void OrvMedia_DestroyMediaPlayControl(IMediaPlayControl* p) { delete p; }

AVENGINE_API int OrvMedia_Audio_GetCapDevicesCount() { return GetAudioCapDevicesCount(); }

AVENGINE_API int OrvMedia_Audio_GetCapDeviceName(unsigned int index, char* buffer, unsigned int size) {
  if (!UsableBuffer(buffer, size) || index > INT_MAX) return 0;
  return GetAudioCapDeviceName(int(index), buffer, int(std::min<unsigned>(size, INT_MAX)));
}

AVENGINE_API int OrvMedia_Audio_GetPlayDevicesCount() { return GetAudioPlayDevicesCount(); }

AVENGINE_API int OrvMedia_Audio_GetPlayDeviceName(unsigned int index, char* buffer, unsigned int size) {
  if (!UsableBuffer(buffer, size) || index > INT_MAX) return 0;
  return GetAudioPlayDeviceName(int(index), buffer, int(std::min<unsigned>(size, INT_MAX)));
}

AVENGINE_API unsigned char OrvMedia_Audio_GetCodecCount() { return (unsigned char)GetListedAudioCodecCount(); }

AVENGINE_API unsigned int OrvMedia_Audio_GetCodecName(unsigned char index, unsigned char* codecId, char* buffer,
                                                      unsigned int size) {
  if (index >= 5 || !codecId || !UsableBuffer(buffer, size)) return 0;
  return GetListedAudioCodecName(index, codecId, buffer, size);
}

AVENGINE_API int OrvMedia_Video_GetEncoderCount() { return GetEncoderCount(); }

AVENGINE_API int OrvMedia_Video_GetEncoderName(int index, char* buffer, int size) {
  if (!UsableBuffer(buffer, size)) return 0;
  return GetEncoderName(index, buffer, unsigned(size));
}

AVENGINE_API int OrvMedia_Video_GetDevicesCount() { return VideoApi().VGetDevicesCount(); }

AVENGINE_API int OrvMedia_Video_GetDeviceName(int index, char* buffer, int size) {
  if (!UsableBuffer(buffer, size)) return 0;
  return VideoApi().VGetDeviceName(index, buffer, size);
}

// VIDEORenderEnablePostProc is the video engine's own function.
