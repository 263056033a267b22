#include "FtpApi.h"

#include "SlateModule.h"
#include "velprocaddress.h"
#include "windows.h"

#include <atomic>
#include <mutex>

namespace {

FTP_API g_lib;
std::once_flag g_once;
std::atomic<const FTP_API*> g_test{nullptr};

template <class F> void Bind(HMODULE m, const char* name, F& slot)
{
    slot = ProcAs<F>(GetProcAddress(m, name));
    if (!slot)
        DataLog("parcelnet export %s missing\n", name);
}

}  // namespace

const FTP_API& SlateFtp()
{
    if (const FTP_API* t = g_test.load())
        return *t;
    std::call_once(g_once, [] {
        HMODULE m = LoadLibraryA("parcelnet.dll");
        if (!m) {
            DataLog("LoadLibrary(parcelnet.dll) Failed\n");
            return;
        }
        Bind(m, "Ftp_SendFileEx", g_lib.SendFileEx);
        Bind(m, "Ftp_SendFileRaw", g_lib.SendFileRaw);
        Bind(m, "Ftp_RecFileEx", g_lib.RecFileEx);
        Bind(m, "Ftp_GetSendStatus", g_lib.GetSendStatus);
        Bind(m, "Ftp_GetRecvStatus", g_lib.GetRecvStatus);
        Bind(m, "Ftp_StopSend", g_lib.StopSend);
        Bind(m, "Ftp_StopRec", g_lib.StopRec);
        Bind(m, "Ftp_SetSendFileIndex", g_lib.SetSendFileIndex);
        Bind(m, "Ftp_SetRecvFileIndex", g_lib.SetRecvFileIndex);
        Bind(m, "strlwr", g_lib.Strlwr);
    });
    return g_lib;
}

void SlateFtpTest_SetApi(const FTP_API* api)
{
    g_test.store(api);
}
