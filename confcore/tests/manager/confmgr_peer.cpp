// A second conference client in its own process, for the end-to-end test:
// logs in through libconfcore.so, echoes relayed data of type 7 back to its
// sender as type 8, and exits on data of type 9.
//   confmgr_peer <port> <user> <digest32> <conference id>
// Exit codes: 0 done, 1 usage, 2 connect or login failed, 3 link lost,
// 4 gave up after 60 s.
#include "IConfManager.h"
#include "NullConfSink.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Echo : NullConfManagerSink {
    IConfManager* mgr = nullptr;
    bool done = false;
    void OnTransmitData(WORD src, WORD, WORD type, const BYTE* p, WORD len) override
    {
        if (type == 7) {
            std::vector<BYTE> copy(p, p + len);  // p points into the receive buffer
            mgr->TransmitData(src, 8, copy.data(), len);
        } else if (type == 9) {
            done = true;
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        return 1;
    IConfManager* mgr = Zel_CreateConfManager();
    if (!mgr)
        return 2;
    Echo echo;
    echo.mgr = mgr;
    mgr->SetObserver(&echo);
    char ver[12];
    int rc = 2;
    if (mgr->Connect("127.0.0.1", WORD(atoi(argv[1])), "1.0", ver, nullptr) >= 0 &&
        mgr->Login(DWORD(strtoul(argv[4], nullptr, 10)), argv[2], argv[3], 0) == 0) {
        rc = 4;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            if (mgr->Poll() < 0) {
                rc = 3;
                break;
            }
            if (echo.done) {
                rc = 0;
                break;
            }
        }
    }
    Zel_DestroyConfManager(mgr);
    return rc;
}
