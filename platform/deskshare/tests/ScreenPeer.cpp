// deskshare_peer <port> <user id> <key>: a broadcasting participant for the
// two-process tests. On its headless desktop a window at the broadcast
// area shows numbered frames; it logs in to the screen server and sends
// that area. Standard input: "frame N" draws frame N (answered "shown N"),
// "quit" ends. Standard output: "login R", "sending 0|1", "state N",
// "peer N" as the library reports them.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "ScreenFrames.h"
#include "deskshare.h"
#include "platform_test.h"

using namespace screentest;

namespace {

std::mutex g_out;
void Say(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_out);
    printf("%s\n", line.c_str());
    fflush(stdout);
}

HWND g_wnd;
IRemoteControl* g_rc;
constexpr UINT kFrame = WM_APP, kQuit = WM_APP + 1, kLoggedIn = WM_APP + 2;

struct Sink : IRemoteControlSink {
    void OnRCConnect(int n) override
    {
        Say("login " + std::to_string(n));
        if (n == 0)
            PostMessageA(g_wnd, kLoggedIn, 0, 0);
    }
    void OnRCNotify(int) override {}
    int OnRCState(int n, LPARAM) override
    {
        Say("state " + std::to_string(n));
        return 0;
    }
    int OnRCPeerState(int n, LPARAM) override
    {
        Say("peer " + std::to_string(n));
        return 0;
    }
} g_sink;

FramesWindow* g_frames;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case kFrame:
        g_frames->Show(int(wp));
        Say("shown " + std::to_string(int(wp)));
        return 0;
    case kLoggedIn: {
        // Only the first login starts sending; a link that comes back resumes by itself.
        static bool started = false;
        if (!started) {
            started = true;
            g_rc->SetReconnect(1);
            Say(std::string("sending ") +
                (g_rc->StartSend(kAreaX, kAreaY, kAreaX + kAreaW, kAreaY + kAreaH, FALSE) ? "1" : "0"));
        }
        return 0;
    }
    case kQuit:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: deskshare_peer <port> <user id> <key>\n");
        return 2;
    }
    PlatformTest_UseHeadlessDisplay();
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "ScreenPeerCommands";
    RegisterClassA(&wc);
    // Commands go to a hidden window; the frames are drawn by their own.
    g_wnd = CreateWindowExA(0, wc.lpszClassName, "peer", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    FramesWindow frames;
    g_frames = &frames;
    frames.Create();
    g_rc = Zel_CreateRemoteControl();
    g_rc->Init("127.0.0.1", WORD(atoi(argv[1])), WORD(atoi(argv[2])), DWORD(strtoul(argv[3], nullptr, 0)), &g_sink, 0);
    std::thread input([] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.rfind("frame ", 0) == 0)
                PostMessageA(g_wnd, kFrame, WPARAM(atoi(line.c_str() + 6)), 0);
            else if (line == "quit")
                break;
        }
        PostMessageA(g_wnd, kQuit, 0, 0);
    });
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    g_rc->Stop();
    g_rc->Uninit();
    Zel_DestroyRemoteControl(g_rc);
    DestroyWindow(g_wnd);
    input.join();
    Say("bye");
    return 0;
}
