// velmora-board: one whiteboard client in a window of its own, for the
// two-client demo and its test. It loads libslatepad.so through its two
// exports, logs in to a data server as its command line says and shows the
// whiteboard frame; a test drives it with one command per line on standard
// input and reads one answer line per command on standard output.
//   velmora-board --server 127.0.0.1 --port N --meeting M --user U [--lang en|zh] [--right]
// Commands: login (waits for the accepted login), tool <code>, command <frame command id>, down|move|up <x> <y>
// (board client coordinates), type <utf-8 text>, zoom <percent>, newboard,
// right 0|1 (the drawing right), pointer 0|1, digest (a hash of the board area's pixels), tabs (a hash of
// the tab strip's pixels), dot (the remote pointer's dot: "ok <x> <y>" in board
// area coordinates, or "hidden"), shot <file.png>, boardpixels <file> (the
// board area's pixels), share <path> (a picture, whiteboard file or
// document on a new board), save <path> (the current board through the frame's save box),
// watch <ms> (answers "armed" once the board area's pixels are taken, then
// runs the board until they change, at most ms: "ok <t>", t the monotonic
// clock's nanoseconds when the messages that changed them had been handled),
// title (the window's caption in UTF-8), idle <ms>, watchtabs <ms> (the tab strip until a board opened: one answer,
// as watch's second), lastup (when the last "up" was put into the board's
// input: "ok <t>", t the monotonic clock's nanoseconds), quit.
// The page bar's open button asks for a file and shares it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IDataCtr.h"
#include "velprocaddress.h"
#include "commdlg.h"
#include "critsec.h"
#include "platform_internal.h"
#include "platform_test.h"
#include "windows.h"

namespace {

const UINT WM_SCRIPT = WM_APP + 1;
const UINT WM_WBEVENT = WM_APP + 2;
HWND g_main = nullptr;
IWBFrame* g_frame = nullptr;
bool g_loggedIn = false;
bool g_quit = false;
// Script lines that arrived while a command was pumping messages.
std::deque<std::string*> g_pending;
// Where answers go (standard output as it was at the start).
FILE* g_answers = nullptr;

void Answer(const std::string& line)
{
    fprintf(g_answers, "%s\n", line.c_str());
    fflush(g_answers);
}

class Sink : public IWBEventSink {
public:
    void OnWBEvent(int event, int code) override { PostMessage(g_main, WM_WBEVENT, WPARAM(event), LPARAM(code)); }
};

LRESULT CALLBACK MainProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_COMMAND && LOWORD(wp) == 32853 && g_frame) {
        // The page bar's open button: a picture or a whiteboard file to share.
        char path[MAX_PATH] = {};
        OPENFILENAME ofn = {};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = h;
        ofn.lpstrFile = path;
        ofn.nMaxFile = sizeof path;
        ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
        if (GetOpenFileName(&ofn))
            g_frame->ShareFile(path, nullptr, FALSE);
        return 0;
    }
    if (msg == WM_DESTROY) {
        g_quit = true;
        return 0;
    }
    return DefWindowProc(h, msg, wp, lp);
}

void Pump(DWORD ms)
{
    DWORD end = GetTickCount() + ms;
    do {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_WBEVENT && (m.wParam == 2 || m.wParam == 5))
                g_loggedIn = true;
            if (m.message == WM_SCRIPT) {
                g_pending.push_back(reinterpret_cast<std::string*>(m.lParam));
                continue;
            }
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        if (ms)
            Sleep(5);
    } while (int(end - GetTickCount()) > 0);
}

HWND BoardArea()
{
    return g_frame ? GetDlgItem(g_frame->GetHwnd(), 0xE900) : nullptr;
}

std::string Digest(HWND w)
{
    std::vector<uint32_t> px;
    int width = 0, height = 0;
    if (!w || !PlatformTest_WindowPixels(w, px, width, height))
        return "error digest";
    uint64_t hash = 1469598103934665603ull;
    for (uint32_t v : px) {
        hash ^= v & 0xFFFFFF;
        hash *= 1099511628211ull;
    }
    char out[64];
    snprintf(out, sizeof out, "ok %dx%d %016llx", width, height, (unsigned long long)hash);
    return out;
}

// The save box's answer while "save" runs: the path typed in and OK pressed.
std::string g_savePath;
LRESULT CALLBACK SaveBoxHook(int code, WPARAM wp, LPARAM lp)
{
    if (code == HCBT_ACTIVATE && !g_savePath.empty()) {
        char cls[16] = {};
        GetClassName(HWND(wp), cls, sizeof cls);
        if (!strcmp(cls, "#32770")) {
            SetDlgItemText(HWND(wp), edt1, g_savePath.c_str());
            PostMessage(HWND(wp), WM_COMMAND, IDOK, 0);
            g_savePath.clear();
        }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

// The remote pointer's dot: a visible 12 x 12 child (id 1) of a board.
BOOL CALLBACK FindDot(HWND w, LPARAM lp)
{
    RECT r;
    if (GetDlgCtrlID(w) == 1 && IsWindowVisible(w) && GetWindowRect(w, &r) && r.right - r.left == 12 &&
        r.bottom - r.top == 12) {
        *reinterpret_cast<HWND*>(lp) = w;
        return FALSE;
    }
    return TRUE;
}

POINT ToScreen(int x, int y)
{
    POINT p = {x, y};
    ClientToScreen(BoardArea(), &p);
    return p;
}

int64_t MonotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Runs the board's messages until the window's pixels differ from what they
// were at the start, at most ms. The thread sleeps until a message comes, as
// the program's own loop does (a thread timer ends the sleep at the
// deadline), and the pixels are compared once the messages that came are
// handled; the time given is the end of that handling, when the new pixels
// were in place (the comparison, the watcher's own cost, is left out).
// Timer ticks alone draw nothing that a paint does not follow, so a batch
// of them is not compared (the comparison holds the window locks that the
// board's receive thread posts through); the last look at the deadline
// compares whatever came. Script lines that come meanwhile wait.
// When the last "up" command put the button's release into the board's input.
int64_t g_lastUpNs = 0;

std::string Watch(HWND w, DWORD ms, bool sayArmed)
{
    // Kept from watch to watch: fresh pages of this size cost milliseconds
    // of faults on some machines, inside the window locks.
    static std::vector<uint32_t> before, now;
    int width = 0, height = 0;
    if (!w || !PlatformTest_WindowPixels(w, before, width, height))
        return "error watch";
    if (sayArmed)
        Answer("armed");
    const DWORD end = GetTickCount() + ms;
    const UINT_PTR deadline = SetTimer(nullptr, 0, ms, nullptr);
    std::string result;
    bool handledAny = false;
    while (result.empty()) {
        MSG m;
        bool handled = false;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_SCRIPT) {
                g_pending.push_back(reinterpret_cast<std::string*>(m.lParam));
                continue;
            }
            if (m.message == WM_TIMER && !m.hwnd && m.wParam == deadline)
                continue;
            TranslateMessage(&m);
            DispatchMessage(&m);
            handledAny = true;
            if (m.message != WM_TIMER)
                handled = true;
        }
        // The board draws on this thread only: no message, no new pixels.
        const int64_t at = MonotonicNs();
        const bool last = int(end - GetTickCount()) <= 0;
        if (handled || (last && handledAny)) {
            if (!PlatformTest_WindowPixels(w, now, width, height))
                result = "error watch";
            else if (now != before)
                result = "ok " + std::to_string(at);
            handledAny = false;
        }
        if (result.empty() && last)
            result = "unchanged";
        else if (result.empty())
            WaitMessage();
    }
    KillTimer(nullptr, deadline);
    return result;
}

// Text of the program's code page as UTF-8.
std::string AsUtf8(const char* text)
{
    std::vector<WCHAR> wide(strlen(text) + 1);
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), int(wide.size()));
    char out[1024] = {};
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, out, sizeof out - 1, nullptr, nullptr);
    return out;
}

std::string Run(const std::string& line)
{
    char cmd[32] = {};
    int a = 0, b = 0;
    int n = sscanf(line.c_str(), "%31s %d %d", cmd, &a, &b);
    std::string c = n > 0 ? cmd : "";
    HWND frame = g_frame ? g_frame->GetHwnd() : nullptr;
    if (c == "login") {
        DWORD end = GetTickCount() + 20000;
        while (!g_loggedIn && int(end - GetTickCount()) > 0)
            Pump(10);
        Pump(50);
        return g_loggedIn ? "ok" : "error login";
    }
    if (c == "tool" && n >= 2) {
        static const UINT cmds[] = {0, 32775, 32779, 32793, 32780, 32794, 32795, 32797,
                                    32798, 32799, 32800, 32801, 32807, 32802, 32804, 32806};
        if (a < 1 || a > 15)
            return "error tool";
        SendMessage(frame, WM_COMMAND, cmds[a], 0);
    } else if ((c == "down" || c == "move" || c == "up") && n >= 3) {
        POINT p = ToScreen(a, b);
        if (c == "down")
            PlatformTest_MouseDown(p.x, p.y);
        else if (c == "move")
            PlatformTest_MouseMove(p.x, p.y);
        else {
            g_lastUpNs = MonotonicNs();
            PlatformTest_MouseUp(p.x, p.y);
        }
    } else if (c == "lastup") {
        return "ok " + std::to_string(g_lastUpNs);
    } else if (c == "type") {
        std::string text = line.size() > 5 ? line.substr(5) : "";
        PlatformTest_TypeUtf8(text.c_str());
    } else if (c == "command" && n >= 2) {
        SendMessage(frame, WM_COMMAND, WPARAM(a), 0);
    } else if (c == "zoom" && n >= 2) {
        SendMessage(frame, WM_COMMAND, 5800 + a, 0);
    } else if (c == "boardpixels") {
        // The board area's pixels as the digest sees them: "<w> <h>\n" and
        // then w x h 32-bit values.
        Pump(20);
        std::string path = line.size() > 12 ? line.substr(12) : "";
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        if (!PlatformTest_WindowPixels(BoardArea(), px, w, h))
            return "error boardpixels";
        FILE* f = fopen(path.c_str(), "wb");
        if (!f)
            return "error boardpixels";
        fprintf(f, "%d %d\n", w, h);
        fwrite(px.data(), sizeof(uint32_t), px.size(), f);
        fclose(f);
        return "ok";
    } else if (c == "share") {
        std::string path = line.size() > 6 ? line.substr(6) : "";
        return g_frame->ShareFile(path.c_str(), nullptr, FALSE) ? "ok" : "error share";
    } else if (c == "newboard") {
        g_frame->NewWhiteBoard();
    } else if (c == "right" && n >= 2) {
        g_frame->SetOperateRight(a != 0);
    } else if (c == "pointer" && n >= 2) {
        g_frame->SetPointerMode(a != 0);
    } else if (c == "digest") {
        Pump(20);
        return Digest(BoardArea());
    } else if ((c == "watch" || c == "watchtabs") && n >= 2) {
        Pump(20);
        return Watch(c == "watch" ? BoardArea() : GetDlgItem(frame, 50000), DWORD(a), c == "watch");
    } else if (c == "title") {
        char text[256] = {};
        GetWindowText(g_main, text, sizeof text);
        return "ok " + AsUtf8(text);
    } else if (c == "tabs") {
        Pump(20);
        return Digest(GetDlgItem(frame, 50000));
    } else if (c == "dot") {
        Pump(20);
        HWND dot = nullptr;
        EnumChildWindows(BoardArea(), FindDot, LPARAM(&dot));
        if (!dot)
            return "hidden";
        RECT r;
        GetWindowRect(dot, &r);
        POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ScreenToClient(BoardArea(), &centre);
        return "ok " + std::to_string(centre.x) + " " + std::to_string(centre.y);
    } else if (c == "save") {
        g_savePath = line.size() > 5 ? line.substr(5) : "";
        unlink(g_savePath.c_str());
        HHOOK hook = SetWindowsHookEx(WH_CBT, SaveBoxHook, nullptr, GetCurrentThreadId());
        SendMessage(frame, WM_COMMAND, 32772, 0);
        UnhookWindowsHookEx(hook);
        bool saved = g_savePath.empty() && access((line.substr(5)).c_str(), R_OK) == 0;
        g_savePath.clear();
        if (!saved)
            return "error save";
    } else if (c == "shot") {
        std::string path = line.size() > 5 ? line.substr(5) : "";
        Pump(20);
        return PlatformTest_SaveWindowPng(g_main, path.c_str()) ? "ok" : "error shot";
    } else if (c == "idle" && n >= 2) {
        Pump(DWORD(a));
    } else if (c == "quit") {
        g_quit = true;
    } else {
        return "error unknown";
    }
    Pump(0);
    return "ok";
}

}  // namespace

int main(int argc, char** argv)
{
    // Answers keep standard output to themselves: the libraries' console
    // log lines (the file-transfer library's) go to standard error.
    g_answers = fdopen(dup(1), "w");
    dup2(2, 1);
    if (!g_answers)
        return 2;
    std::string server = "127.0.0.1", lang = "en";
    int port = 0;
    DWORD meeting = 0, user = 0;
    bool right = false;
    for (int i = 1; i < argc; ++i) {
        std::string k = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (k == "--server")
            server = next();
        else if (k == "--port")
            port = atoi(next().c_str());
        else if (k == "--meeting")
            meeting = DWORD(strtoul(next().c_str(), nullptr, 10));
        else if (k == "--user")
            user = DWORD(strtoul(next().c_str(), nullptr, 10));
        else if (k == "--lang")
            lang = next();
        else if (k == "--right")
            right = true;
        else {
            fprintf(stderr, "usage: velmora-board --server H --port N --meeting M --user U [--lang en|zh] [--right]\n");
            return 1;
        }
    }
    // Skins and language files lie next to the program.
    char self[MAX_PATH] = {};
    DWORD len = GetModuleFileName(nullptr, self, sizeof self);
    std::string folder(self, len < sizeof self ? len : 0);
    folder = folder.substr(0, folder.find_last_of('\\') + 1);
    if (!folder.empty())
        SetCurrentDirectory(folder.c_str());
    HMODULE lib = LoadLibrary("slatepad.dll");
    auto init = lib ? ProcAs<IDataCtr* (*)(HWND)>(GetProcAddress(lib, "InitZelDataCtr")) : nullptr;
    auto destroy = lib ? ProcAs<int (*)(IDataCtr*)>(GetProcAddress(lib, "DestroyOrvDataCtr")) : nullptr;
    if (!init || !destroy) {
        fprintf(stderr, "velmora-board: the whiteboard library cannot be loaded\n");
        return 2;
    }
    WNDCLASS wc = {};
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = "VelmoraBoardHost";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClass(&wc);
    // The client speaks the language it is given: its caption, and the
    // system's dialogs and boxes the whiteboard opens (the boards' names are
    // those their makers gave them).
    const bool chinese = lang == "zh";
    SetThreadUILanguage(chinese ? 0x0804 : 0x0409);
    const std::string caption = chinese ? velmora::AcpLiteral("Velmora 白板") : std::string("Velmora board");
    g_main = CreateWindowEx(0, wc.lpszClassName, caption.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 820, 620,
                            nullptr, nullptr, nullptr, nullptr);
    IDataCtr* dc = g_main ? init(g_main) : nullptr;
    if (!dc) {
        fprintf(stderr, "velmora-board: no whiteboard\n");
        return 2;
    }
    Sink sink;
    dc->SetEventSink(&sink);
    dc->SetLanguageFile((folder + (lang == "zh" ? "Lng\\SimplifiedChinese.ini" : "Lng\\English.ini")).c_str());
    g_frame = dc->GetWBFrame();
    if (!g_frame) {
        fprintf(stderr, "velmora-board: no whiteboard frame\n");
        return 2;
    }
    RECT rc;
    GetClientRect(g_main, &rc);
    g_frame->MoveWindow(&rc);
    g_frame->Show(TRUE);
    ST_WB_LOGIN_INFO li = {"DEvidev", "DEvidev", user, meeting, WORD(port), server.c_str(), 0};
    dc->Login(&li);
    if (right) {
        DWORD end = GetTickCount() + 20000;
        while (!g_loggedIn && int(end - GetTickCount()) > 0)
            Pump(10);
        g_frame->SetOperateRight(TRUE);
    }
    // Script lines arrive on a reader thread and run here, one after the other.
    // The reader may still be blocked on standard input when the program
    // ends; from then on it posts nothing (the window layer's tables go with
    // the program's statics). The gate itself is never destroyed.
    struct ReaderGate {
        CStdMutex m;
        bool open GUARDED_BY(m) = true;
    };
    static ReaderGate& gate = *new ReaderGate;
    std::thread reader([] {
        auto post = [](std::string* line) {
            CMutexScope l(gate.m);
            if (gate.open)
                PostMessage(g_main, WM_SCRIPT, 0, LPARAM(line));
            else
                delete line;
        };
        std::string line;
        while (std::getline(std::cin, line))
            post(new std::string(line));
        post(nullptr);
    });
    reader.detach();
    while (!g_quit) {
        std::string* line = nullptr;
        bool script = false;
        if (!g_pending.empty()) {
            line = g_pending.front();
            g_pending.pop_front();
            script = true;
        } else {
            MSG m;
            if (!GetMessage(&m, nullptr, 0, 0))
                break;
            if (m.message == WM_WBEVENT && (m.wParam == 2 || m.wParam == 5))
                g_loggedIn = true;
            if (m.message != WM_SCRIPT) {
                TranslateMessage(&m);
                DispatchMessage(&m);
                continue;
            }
            line = reinterpret_cast<std::string*>(m.lParam);
            script = true;
        }
        if (script && !line)
            break;  // the end of the script
        std::string answer = Run(*line);
        delete line;
        Answer(answer);
    }
    {
        CMutexScope l(gate.m);
        gate.open = false;
    }
    dc->Logout();
    destroy(dc);
    DestroyWindow(g_main);
    return 0;
}
