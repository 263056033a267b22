// Two processes with the web double: alice (presenting, this process)
// opens the web document of a conference's web list; bob
// (webshare_peer, another process) is handed what her frame transmits, as
// the conference would relay it. His tab opens titled from the page, her
// link click navigates his page, her tab close closes his.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "ConfSession.h"
#include "DocShareTree.h"
#include "SharingTestSupport.h"
#include "WebServerDouble.h"
#include "WebShare.h"
#include "velweb.h"

extern char** environ;

namespace {

struct Wire : IConfControl {
    std::vector<std::vector<BYTE>> sent;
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
    BOOL TransmitData(WORD, WORD, const void* p, WORD n) override
    {
        sent.emplace_back(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
        return TRUE;
    }
    int GetUsers(ST_USER_INFO** pp) override
    {
        *pp = new ST_USER_INFO[1];
        return 0;
    }
    void GetMyUserInfo(ST_USER_INFO*) override {}
};

struct Presenter : IWebShareHost {
    BOOL IsPresenter() override { return TRUE; }
};

// bob's process: transmissions in, one line out per transmission.
struct Peer {
    pid_t pid = 0;
    FILE* in = nullptr;
    FILE* out = nullptr;
    bool Start()
    {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) || ::pipe(fromChild))
            return false;
        posix_spawn_file_actions_t a;
        posix_spawn_file_actions_init(&a);
        posix_spawn_file_actions_adddup2(&a, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&a, fromChild[1], 1);
        posix_spawn_file_actions_addclose(&a, toChild[1]);
        posix_spawn_file_actions_addclose(&a, fromChild[0]);
        const std::string bin = std::string(VELMORA_TEST_BIN_DIR) + "/webshare_peer";
        char* argv[] = {const_cast<char*>(bin.c_str()), nullptr};
        const int rc = posix_spawn(&pid, bin.c_str(), &a, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&a);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in = fdopen(toChild[1], "w");
        out = fdopen(fromChild[0], "r");
        return rc == 0;
    }
    std::string Send(const std::vector<BYTE>& data)
    {
        const uint32_t n = uint32_t(data.size());
        fwrite(&n, 4, 1, in);
        fwrite(data.data(), 1, n, in);
        fflush(in);
        char line[1024] = {};
        if (!fgets(line, sizeof line, out))
            return "(bob's process ended)";
        std::string s = line;
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }
    ~Peer()
    {
        if (in)
            fclose(in);  // bob reads the end and leaves
        if (pid)
            ::waitpid(pid, nullptr, 0);
        if (out)
            fclose(out);
    }
};

template <class F>
bool PumpUntil(F cond)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    MSG m;
    while (!cond() && std::chrono::steady_clock::now() < end) {
        while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessage(&m);
        if (!cond())
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return cond();
}

TEST(WebShareTwoProcesses, BobFollowsAlicesWebDocument)
{
    PlatformTest_UseHeadlessDisplay();
    char oldDir[MAX_PATH] = {};
    ::GetCurrentDirectory(sizeof oldDir, oldDir);
    ::SetCurrentDirectory(VELMORA_BIN_DIR);
    std::string lang = sharingtest::LangFile("English.ini");
    g_strLangFile = lang.c_str();
    CHtmlView::SetFetcherForTest(nullptr);

    webdouble::WebServerDouble web;
    ASSERT_TRUE(web.Start());
    // The conference's web list: one web document on the web double.
    std::vector<BYTE> list(DOC_LIST_ENTRY_HEAD, 0);
    const std::string name = "Quarterly review", location = "127.0.0.1:" + std::to_string(web.Port());
    list[0] = 0;
    memset(&list[1], 0x3C, 16);
    list[17] = 2;
    list[47] = BYTE(name.size());
    list[48] = BYTE(location.size());
    list.insert(list.end(), name.begin(), name.end());
    list.insert(list.end(), location.begin(), location.end());
    std::vector<ST_DOC_LIST_ITEM> items = ParseDocList(list.data(), int(list.size()));
    ASSERT_EQ(items.size(), 1u);
    const std::string address = DocWebAddress(items[0].record);
    ASSERT_EQ(address.find("http://" + location + "/"), 0u) << address;

    Peer bob;
    ASSERT_TRUE(bob.Start());
    Wire wire;
    Presenter role;
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "alice", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, NULL, NULL));
    auto alice = std::make_unique<CDlgWebShare>(&wire, &role, &main);
    ASSERT_TRUE(alice->CreatePanel(&main));
    alice->MoveWindow(0, 0, 640, 480);
    CWebFrame& f = alice->Frame();
    auto relay = [&] {
        std::string last;
        for (const auto& p : wire.sent)
            last = bob.Send(p);
        wire.sent.clear();
        return last;
    };

    // She opens the web document: his tab opens, titled from the page.
    alice->OpenUrl(address.c_str());
    EXPECT_EQ(relay(), "tabs 1 page Quarterly review url " + address);
    CWebView* page = f.Views().GetActivePage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !page->GetBusy(); }));

    // Her link click navigates his page.
    int y = 0;
    for (; y < 400; y += 2) {
        page->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, y));
        if (page->Browser().OverLink())
            break;
    }
    ASSERT_LT(y, 400) << "no link on the page";
    page->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, y));
    page->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, y));
    ASSERT_TRUE(PumpUntil([&] { return !page->GetBusy(); }));
    EXPECT_EQ(page->Url(), web.Url("/page2.htm"));
    EXPECT_EQ(relay(), "tabs 1 page Second page url " + web.Url("/page2.htm"));

    // Her tab close closes his.
    f.Tabs().SendMessage(WM_COMMAND, IDC_ORVTAB_CLOSE, 0);
    EXPECT_EQ(relay(), "tabs 0 page - url -");

    alice.reset();
    main.DestroyWindow();
    web.Stop();
    ::SetCurrentDirectory(oldDir);
    g_strLangFile = "";
}

}  // namespace
