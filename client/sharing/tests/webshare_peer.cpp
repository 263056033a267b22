// A participant's web pages in a process of their own, for the two-process
// check: reads web-share transmissions from standard input (4-byte length,
// then the bytes), applies each as the main window would, waits until the
// page on show has loaded, and answers one line per transmission:
// "tabs <n> page <title of the first tab> url <address of the page on show>".
#include <cstdio>
#include <string>
#include <vector>

#include "AppGlobals.h"
#include "ConfSession.h"
#include "WebShare.h"
#include "platform_test.h"

namespace {

struct NoWire : IConfControl {
    int RequestSpeek() override { return 0; }
    void AwardSpeek(WORD, BYTE) override {}
    void ObtainLeading() override {}
    void AwardLeading(WORD, BYTE) override {}
    void BroadcastVideo(WORD, BYTE) override {}
    void RecvVideo(WORD, BOOL) override {}
    void UpdateDevice(BYTE, BYTE, BYTE, BYTE, BYTE, BYTE) override {}
    void ObtainChair(const char*) override {}
    void AbandonChair() override {}
    void KickUser(WORD, WORD, const char*) override {}
    void LockConf() override {}
    void UnlockConf() override {}
    BOOL TransmitData(WORD, WORD, const void*, WORD) override { return TRUE; }
    int GetUsers(ST_USER_INFO** pp) override
    {
        *pp = new ST_USER_INFO[1];
        return 0;
    }
    void GetMyUserInfo(ST_USER_INFO*) override {}
};

struct Watcher : IWebShareHost {
    BOOL IsPresenter() override { return FALSE; }
};

void Pump()
{
    MSG m;
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessage(&m);
}

bool ReadAll(void* p, size_t n)
{
    return fread(p, 1, n, stdin) == n;
}

}  // namespace

int main()
{
    PlatformTest_UseHeadlessDisplay();
    ::SetCurrentDirectory(VELMORA_BIN_DIR);
    std::string lang = std::string(VELMORA_SOURCE_DIR) + "/resources/Lng/English.ini";
    g_strLangFile = lang.c_str();
    NoWire wire;
    Watcher role;
    CWnd main;
    main.CreateEx(0, AfxRegisterWndClass(0), "bob", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr);
    CDlgWebShare bob(&wire, &role, &main);
    if (!bob.CreatePanel(&main))
        return 1;
    bob.MoveWindow(0, 0, 640, 480);
    for (;;) {
        uint32_t n = 0;
        if (!ReadAll(&n, 4) || n > 65535)
            break;
        std::vector<BYTE> data(n);
        if (n && !ReadAll(data.data(), n))
            break;
        bob.OnShareData(data.data(), WORD(n));
        // The page comes over the network: wait (real time, up to 20 s).
        CWebFrame& f = bob.Frame();
        for (int i = 0; i < 2000; ++i) {
            Pump();
            CWebView* v = f.Views().GetActivePage();
            if (!v || !v->GetBusy())
                break;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        Pump();
        CWebView* v = f.Views().GetActivePage();
        printf("tabs %d page %s url %s\n", f.Tabs().GetTabCount(),
               f.Tabs().GetTabCount() ? (const char*)f.Tabs().GetTabText(0) : "-", v ? v->Url().c_str() : "-");
        fflush(stdout);
    }
    bob.DestroyWindow();
    main.DestroyWindow();
    return 0;
}
