#include "FtpCalls.h"

#include <mutex>

#include "DebugLog.h"
#include "velprocaddress.h"
#include "windows.h"

namespace {

int NoSend(uint32_t, const char*, uint32_t, const char* const*, const char*, uint16_t, int, int) { return 0; }
int NoRec(uint32_t, const char*, uint32_t, const char* const*, const char*, uint16_t, int, int, uint16_t) { return 0; }
int NoStatus(int, int*, int*, int*) { return 0; }
int NoStop(int) { return 0; }

template <class F>
bool Bind(HMODULE module, F& slot, const char* name) {
  slot = ProcAs<F>(::GetProcAddress(module, name));
  return slot != nullptr;
}

}  // namespace

const FtpCalls& Ftp() {
  static FtpCalls calls = {NoSend, NoRec, NoStatus, NoStatus, NoStop, NoStop};
  static std::once_flag once;
  std::call_once(once, [] {
    HMODULE module = ::LoadLibrary("parcelnet.dll");
    FtpCalls found = {};
    if (module && Bind(module, found.SendFile, "Ftp_SendFile") && Bind(module, found.RecFile, "Ftp_RecFile") &&
        Bind(module, found.GetSendStatus, "Ftp_GetSendStatus") &&
        Bind(module, found.GetRecvStatus, "Ftp_GetRecvStatus") && Bind(module, found.StopSend, "Ftp_StopSend") &&
        Bind(module, found.StopRec, "Ftp_StopRec"))
      calls = found;
    else
      WriteLog("parcelnet.dll not loaded: no file transfer\n");
  });
  return calls;
}
