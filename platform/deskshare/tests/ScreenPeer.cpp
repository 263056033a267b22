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
int g_frame = 0;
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

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        auto px = Frame(g_frame);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = kAreaW;
        bi.bmiHeader.biHeight = -kAreaH;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        SetDIBitsToDevice(dc, 0, 0, kAreaW, kAreaH, 0, 0, 0, kAreaH, px.data(), &bi, DIB_RGB_COLORS);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case kFrame:
        g_frame = int(wp);
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
        Say("shown " + std::to_string(g_frame));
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
    wc.lpszClassName = "ScreenPeerFrames";
    RegisterClassA(&wc);
    g_wnd = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "frames", WS_POPUP | WS_VISIBLE, kAreaX, kAreaY, kAreaW,
                            kAreaH, nullptr, nullptr, nullptr, nullptr);
    UpdateWindow(g_wnd);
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
