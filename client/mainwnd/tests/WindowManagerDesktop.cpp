// Kept apart from the Windows-named test code: Xlib's names (Window, Bool,
// None) clash with theirs.
#include "WindowManagerDesktop.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "ChildProcess.h"
#include "TestWait.h"

namespace usertest {
// test_util.h's, which that header declares beside the Windows names.
int StartXvfb(pid_t& pid, std::string& why, const char* screen);
std::string StopXvfb(pid_t pid);
}  // namespace usertest

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

struct WindowManagerDesktop::Impl {
    pid_t xvfb = -1;
    int number = -1;
    ChildProcess wm, tray;
    Display* d = nullptr;
    Window screen = 0, icon = 0, another = 0;
    bool hadDisplay = false;
    std::string oldDisplay;

    Atom AtomOf(const char* name) { return XInternAtom(d, name, False); }

    // A 32-bit property's first value (-1: none).
    long Cardinal(Window w, Atom property, Atom type)
    {
        Atom got = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        long v = -1;
        if (XGetWindowProperty(d, w, property, 0, 1, False, type, &got, &format, &n, &after, &data) == Success &&
            data && format == 32 && n == 1)
            v = reinterpret_cast<long*>(data)[0];
        if (data)
            XFree(data);
        return v;
    }

    // The first window below w (depth first) that satisfies `is`.
    template <class Is> Window Find(Window w, const Is& is, int depth = 0)
    {
        Window root, parent, *kids = nullptr;
        unsigned n = 0;
        if (depth > 6 || !XQueryTree(d, w, &root, &parent, &kids, &n))
            return 0;
        Window found = 0;
        for (unsigned i = 0; i < n && !found; i++)
            found = is(kids[i]) ? kids[i] : Find(kids[i], is, depth + 1);
        if (kids)
            XFree(kids);
        return found;
    }

    void Click(int x, int y)
    {
        XTestFakeMotionEvent(d, -1, x, y, 0);
        XTestFakeButtonEvent(d, 1, True, 0);
        XTestFakeButtonEvent(d, 1, False, 0);
        XSync(d, False);
    }

    void AskWindowManager(const char* what, long first)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = screen;
        e.xclient.message_type = AtomOf(what);
        e.xclient.format = 32;
        e.xclient.data.l[0] = first;
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(d, False);
    }
};

WindowManagerDesktop::WindowManagerDesktop() : m_p(new Impl) {}

WindowManagerDesktop::~WindowManagerDesktop()
{
    Impl& p = *m_p;
    if (p.d)
        XCloseDisplay(p.d);
    for (ChildProcess* c : {&p.tray, &p.wm})
        if (c->Pid() > 0) {
            c->Kill();
            c->Finish();
        }
    if (p.xvfb > 0) {
        usertest::StopXvfb(p.xvfb);
        if (p.hadDisplay)
            setenv("DISPLAY", p.oldDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
}

bool WindowManagerDesktop::Start(std::string* why)
{
    Impl& p = *m_p;
    for (const char* program : {"/usr/bin/openbox", "/usr/bin/trayer"})
        if (access(program, X_OK) != 0) {
            *why = std::string("no ") + program + " (scripts/install-deps installs it)";
            return false;
        }
    const int display = usertest::StartXvfb(p.xvfb, *why, "1280x1024x24");
    if (display < 0)
        return false;
    p.number = display;
    const char* old = getenv("DISPLAY");
    p.hadDisplay = old != nullptr;
    p.oldDisplay = old ? old : "";
    setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    p.d = XOpenDisplay(nullptr);
    if (!p.d) {
        *why = "the X server does not answer";
        return false;
    }
    const Window root = DefaultRootWindow(p.d);
    // openbox reads its settings and themes before it says it manages the
    // screen: on a busy machine that takes longer than the usual bound.
    if (!p.wm.Start("/usr/bin/openbox", {"--sm-disable"}) ||
        !veltest::WaitUntil([&] { return p.Cardinal(root, p.AtomOf("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW) > 0; },
                            60000)) {
        *why = "openbox did not start";
        return false;
    }
    // The window manager manages windows now: a window of the test's gets
    // its WM_STATE. Events that reached openbox while it started can wait
    // in its queue until another comes (on a busy machine it then left the
    // next windows unmapped, SDL's among them, which waits for its window
    // to be mapped): it is given others, asking for the first desktop.
    const Window probe = XCreateSimpleWindow(p.d, root, 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(p.d, probe);
    XSync(p.d, False);
    auto asked = std::chrono::steady_clock::now();
    const bool managed = veltest::WaitUntil(
        [&] { return p.Cardinal(probe, p.AtomOf("WM_STATE"), p.AtomOf("WM_STATE")) >= 0; }, veltest::kWaitMs,
        [&] {
            if (std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(50))
                return;
            asked = std::chrono::steady_clock::now();
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = root;
            e.xclient.message_type = p.AtomOf("_NET_CURRENT_DESKTOP");
            e.xclient.format = 32;
            XSendEvent(p.d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
            XSync(p.d, False);
        });
    XDestroyWindow(p.d, probe);
    XSync(p.d, False);
    if (!managed) {
        *why = "openbox manages no window";
        return false;
    }
    const Atom selection = p.AtomOf("_NET_SYSTEM_TRAY_S0");
    if (!p.tray.Start("/usr/bin/trayer",
                      {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32", "--SetDockType",
                       "true", "--transparent", "false"}) ||
        !veltest::WaitUntil([&] { return XGetSelectionOwner(p.d, selection) != 0; })) {
        *why = "trayer did not start";
        return false;
    }
    return true;
}

int WindowManagerDesktop::Number() const
{
    return m_p->number;
}

bool WindowManagerDesktop::FindScreen()
{
    Impl& p = *m_p;
    const Atom pid = p.AtomOf("_NET_WM_PID");
    return veltest::WaitUntil([&] {
        p.screen = p.Find(DefaultRootWindow(p.d), [&](Window w) {
            return p.Cardinal(w, pid, XA_CARDINAL) == long(getpid()) &&
                p.Cardinal(w, p.AtomOf("WM_STATE"), p.AtomOf("WM_STATE")) >= 0;
        });
        return p.screen != 0;
    });
}

WindowManagerDesktop::State WindowManagerDesktop::ScreenState()
{
    Impl& p = *m_p;
    const long state = p.Cardinal(p.screen, p.AtomOf("WM_STATE"), p.AtomOf("WM_STATE"));
    XWindowAttributes a{};
    if (!XGetWindowAttributes(p.d, p.screen, &a))
        return State::Other;
    if (state == NormalState && a.map_state == IsViewable)
        return State::Shown;
    if (state == IconicState && a.map_state != IsViewable)
        return State::Iconic;
    return State::Other;
}

void WindowManagerDesktop::Iconify()
{
    m_p->AskWindowManager("WM_CHANGE_STATE", IconicState);
}

void WindowManagerDesktop::Activate()
{
    m_p->AskWindowManager("_NET_ACTIVE_WINDOW", 2);  // 2: a pager's or task bar's, for the user
}

void WindowManagerDesktop::ClickOnScreen(int x, int y)
{
    Impl& p = *m_p;
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(p.d, p.screen, DefaultRootWindow(p.d), x, y, &rx, &ry, &child);
    p.Click(rx, ry);
}

void WindowManagerDesktop::MoveOnScreen(int x, int y)
{
    Impl& p = *m_p;
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(p.d, p.screen, DefaultRootWindow(p.d), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(p.d, -1, rx, ry, 0);
    XSync(p.d, False);
}

void WindowManagerDesktop::ScreenOrigin(int* x, int* y)
{
    Impl& p = *m_p;
    Window child;
    *x = *y = 0;
    XTranslateCoordinates(p.d, p.screen, DefaultRootWindow(p.d), 0, 0, x, y, &child);
}

void WindowManagerDesktop::MoveToAnotherWindow()
{
    Impl& p = *m_p;
    const Screen* s = DefaultScreenOfDisplay(p.d);
    const int size = 60, x = WidthOfScreen(s) - size, y = HeightOfScreen(s) - size;
    if (!p.another) {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = 0x2E8B57;
        p.another = XCreateWindow(p.d, DefaultRootWindow(p.d), x, y, size, size, 0, CopyFromParent, InputOutput,
                                  CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(p.d, p.another);
    }
    XTestFakeMotionEvent(p.d, -1, x + size / 2, y + size / 2, 0);
    XSync(p.d, False);
}

void WindowManagerDesktop::AnotherWindowGoes()
{
    Impl& p = *m_p;
    if (p.another)
        XDestroyWindow(p.d, p.another);
    p.another = 0;
    XSync(p.d, False);
}

bool WindowManagerDesktop::TrayIconShown()
{
    Impl& p = *m_p;
    p.icon = p.Find(DefaultRootWindow(p.d), [&](Window w) {
        XClassHint hint{};
        bool ours = false;
        if (XGetClassHint(p.d, w, &hint)) {
            ours = hint.res_name && std::string(hint.res_name) == "velmora";
            if (hint.res_name)
                XFree(hint.res_name);
            if (hint.res_class)
                XFree(hint.res_class);
        }
        XWindowAttributes a{};
        return ours && XGetWindowAttributes(p.d, w, &a) && a.map_state == IsViewable && a.width >= 16;
    });
    return p.icon != 0;
}

void WindowManagerDesktop::ClickTrayIcon()
{
    Impl& p = *m_p;
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(p.d, p.icon, DefaultRootWindow(p.d), 8, 8, &rx, &ry, &child);
    p.Click(rx, ry);
}

bool WindowManagerDesktop::StopTray()
{
    Impl& p = *m_p;
    p.tray.Kill();
    p.tray.Finish();
    const Atom selection = p.AtomOf("_NET_SYSTEM_TRAY_S0");
    return veltest::WaitUntil([&] { return XGetSelectionOwner(p.d, selection) == 0; });
}

bool WindowManagerDesktop::WindowManagerCaughtUp()
{
    Impl& p = *m_p;
    const Atom state = p.AtomOf("_NET_WM_STATE"), above = p.AtomOf("_NET_WM_STATE_ABOVE");
    auto has = [&] {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(p.d, p.screen, state, 0, 32, False, XA_ATOM, &type, &format, &n, &after, &data) ==
                Success &&
            data && format == 32)
            for (unsigned long i = 0; i < n; i++)
                found = found || Atom(reinterpret_cast<long*>(data)[i]) == above;
        if (data)
            XFree(data);
        return found;
    };
    const bool was = has();
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = p.screen;
    e.xclient.message_type = state;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // toggle
    e.xclient.data.l[1] = long(above);
    e.xclient.data.l[3] = 2;  // for the user
    XSendEvent(p.d, DefaultRootWindow(p.d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(p.d, False);
    return veltest::WaitUntil([&] { return has() != was; });
}

bool WindowManagerDesktop::Picture(std::vector<uint32_t>& px, int& width, int& height)
{
    Impl& p = *m_p;
    const Screen* s = DefaultScreenOfDisplay(p.d);
    width = WidthOfScreen(s), height = HeightOfScreen(s);
    XImage* img = XGetImage(p.d, DefaultRootWindow(p.d), 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!img)
        return false;
    px.resize(size_t(width) * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            px[size_t(y) * width + x] = uint32_t(XGetPixel(img, x, y)) & 0xFFFFFF;
    XDestroyImage(img);
    return true;
}

bool WindowManagerDesktop::Bare()
{
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    if (!Picture(px, w, h))
        return false;
    const uint32_t ground = px[size_t(h - 1) * w];
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (px[size_t(y) * w + x] != ground && !(x >= w - 200 && y < 48))
                return false;
    return true;
}
