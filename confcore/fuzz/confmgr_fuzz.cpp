// libFuzzer target: arbitrary packets through the conference manager's
// receive path (the dispatch that Poll runs on each received packet).
#include "ConfManager.h"
#include "platform_test.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Reads every byte an observer is handed, so a bad pointer or length shows.
struct TouchingSink : IConfManagerSink, IConfUserListSink {
    volatile unsigned sum = 0;
    void Touch(const BYTE* p, size_t n)
    {
        for (size_t i = 0; i < n; i++)
            sum = sum + p[i];
    }
    void OnLockConf(BYTE b) override { sum = sum + b; }
    void OnKicked(WORD w, const char* r) override { Touch(reinterpret_cast<const BYTE*>(r), strlen(r)); }
    void OnTransmitData(WORD, WORD, WORD, const BYTE* p, WORD n) override { Touch(p, n); }
    void OnRecvVideoResult(WORD, WORD, DWORD) override {}
    void OnVideoStatus(WORD, WORD, BYTE, DWORD) override {}
    void OnSpeakStatus(WORD, BYTE, BYTE, DWORD) override {}
    void OnObtainChairReply() override {}
    void OnConfMode(BYTE) override {}
    void OnConfPrivateData(WORD, WORD n, const BYTE* p) override { Touch(p, n); }
    void OnUserPrivateData(WORD, WORD, WORD n, const BYTE* p) override { Touch(p, n); }
    void OnConfConfigInfo(WORD, WORD n, const BYTE* p) override { Touch(p, n); }
    void OnMCUList(ST_MCU_INFO* p, DWORD n) override { Touch(reinterpret_cast<const BYTE*>(p), n * sizeof(*p)); }
    void OnDisconnected() override {}
    void OnAddUser(ST_USER_INFO* u) override { Touch(reinterpret_cast<const BYTE*>(u), sizeof(*u)); }
    void OnRemoveUser(WORD, BYTE) override {}
    void OnUpdateDevice(ST_USER_INFO* u) override { Touch(reinterpret_cast<const BYTE*>(u), sizeof(*u)); }
    void OnLeadingStatus(WORD, BYTE, BYTE) override {}
    void OnUserType(WORD, BYTE) override {}
};

CConfManager* Manager()
{
    static TouchingSink sink;
    static CConfManager* m = [] {
        PlatformTest_CaptureOutput(TRUE);  // keep the log lines off the terminal
        CConfManager* p = new CConfManager();
        p->SetObserver(&sink);
        p->GetUserList()->SetObserver(&sink);
        return p;
    }();
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > CONF_MAX_PACKET_SIZE)
        return 0;
    CConfManager* m = Manager();
    // A buffer of exactly the packet's size, so a read past it is caught.
    std::vector<BYTE> pkt(data, data + size);
    m->ProcessPacket(pkt.data(), int(size));
    static int n = 0;
    if (++n % 1000 == 0) {
        PlatformTest_TakeDebugOutput();
        if (m->GetUserList()->GetUserCount() > 5000)
            m->Close();  // keep the list from growing without end
    }
    return 0;
}
