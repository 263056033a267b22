#include "StreamCalls.h"

#include <mutex>

#include "DebugLog.h"
#include "velprocaddress.h"

namespace {

// The streaming library is loaded when a stream manager is first wanted,
// not with the program: it writes its lines to the console from the
// moment it is loaded. Until it is found every call answers as failed.
XEStreamCalls s_library = {};
const XEStreamCalls* s_calls = nullptr;

template <class F>
void Bind(HMODULE module, F& slot, const char* name) {
  slot = ProcAs<F>(::GetProcAddress(module, name));
}

CXEStreamMgr* NoCreate(IXEStreamStatusSink*, DWORD) { return nullptr; }

const XEStreamCalls& Library() {
  static std::once_flag once;
  std::call_once(once, [] {
    HMODULE module = ::LoadLibrary("screenlink.dll");
    if (!module) {
      WriteLog("screenlink.dll not loaded: no media sharing\n");
      s_library.Create = NoCreate;
      return;
    }
    Bind(module, s_library.Create, "XEStream_Create");
    Bind(module, s_library.Destroy, "XEStream_Destroy");
    Bind(module, s_library.Connect, "XEStream_Connect");
    Bind(module, s_library.Disconnect, "XEStream_Disconnect");
    Bind(module, s_library.ReqStartRecMediaData, "XEStream_ReqStartRecMediaData");
    Bind(module, s_library.StreamOpen, "XEStream_StreamOpen");
    Bind(module, s_library.StreamClose, "XEStream_StreamClose");
    Bind(module, s_library.MediaControl, "XEStream_MediaControl");
    Bind(module, s_library.SetPlayWindow, "XEStream_SetPlayWindow");
    Bind(module, s_library.StopPlay, "XEStream_StopPlay");
    Bind(module, s_library.AdjustPlayArea, "XEStream_AdjustPlayArea");
    Bind(module, s_library.SetDataSink, "XEStream_SetDataSink");
    Bind(module, s_library.SetVideoParam, "XEStream_SetVideoParam");
    // A library without every export is not used.
    void* const* all = reinterpret_cast<void* const*>(&s_library);
    for (size_t i = 0; i < sizeof s_library / sizeof(void*); ++i)
      if (!all[i]) {
        WriteLog("screenlink.dll lacks an export: no media sharing\n");
        s_library = {};
        s_library.Create = NoCreate;
        return;
      }
  });
  return s_library;
}

}  // namespace

const XEStreamCalls& StreamCalls() { return s_calls ? *s_calls : Library(); }

void SetStreamCalls(const XEStreamCalls* pCalls) { s_calls = pCalls; }
