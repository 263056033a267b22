// Kept apart from the Windows-named test code: Xlib's names (Window, Bool,
// None) clash with theirs.
#include "TrayHost.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {
// An icon window gone before its dock request is read is no failure of the test.
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}
}  // namespace

struct TrayHost::Impl {
    XErrorHandler before = nullptr;
    Display* d = nullptr;
    Window tray = 0, icon = 0;
    Atom selection = 0, opcode = 0;
    static constexpr int kX = 1000, kY = 4, kW = 160, kH = 32, kIcon = 24;
};

TrayHost::TrayHost() : m_p(new Impl) {}

TrayHost::~TrayHost()
{
    if (m_p->d) {
        XCloseDisplay(m_p->d);
        XSetErrorHandler(m_p->before);
    }
}

bool TrayHost::Start(std::string* why)
{
    Impl& p = *m_p;
    p.d = XOpenDisplay(nullptr);
    if (!p.d) {
        *why = "no X display";
        return false;
    }
    p.before = XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(p.d);
    p.tray = XCreateSimpleWindow(p.d, root, Impl::kX, Impl::kY, Impl::kW, Impl::kH, 0, 0, 0x3C4650);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    XChangeWindowAttributes(p.d, p.tray, CWOverrideRedirect, &a);
    XMapRaised(p.d, p.tray);
    p.selection = XInternAtom(p.d, "_NET_SYSTEM_TRAY_S0", False);
    p.opcode = XInternAtom(p.d, "_NET_SYSTEM_TRAY_OPCODE", False);
    XSetSelectionOwner(p.d, p.selection, p.tray, CurrentTime);
    if (XGetSelectionOwner(p.d, p.selection) != p.tray) {
        *why = "the tray selection is taken";
        return false;
    }
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = root;
    e.xclient.message_type = XInternAtom(p.d, "MANAGER", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = long(p.selection);
    e.xclient.data.l[2] = long(p.tray);
    XSendEvent(p.d, root, False, StructureNotifyMask, &e);
    XSync(p.d, False);
    return true;
}

bool TrayHost::TakeDock()
{
    Impl& p = *m_p;
    bool docked = false;
    while (!docked && XPending(p.d)) {
        XEvent e;
        XNextEvent(p.d, &e);
        if (e.type == ClientMessage && e.xclient.message_type == p.opcode && e.xclient.data.l[1] == 0) {
            p.icon = Window(e.xclient.data.l[2]);
            XReparentWindow(p.d, p.icon, p.tray, 4, (Impl::kH - Impl::kIcon) / 2);
            XResizeWindow(p.d, p.icon, Impl::kIcon, Impl::kIcon);
            XMapRaised(p.d, p.icon);
            XSync(p.d, False);
            docked = true;
        }
    }
    return docked;
}

void TrayHost::Click(int button)
{
    Impl& p = *m_p;
    XTestFakeMotionEvent(p.d, -1, Impl::kX + 4 + Impl::kIcon / 2, Impl::kY + Impl::kH / 2, 0);
    XTestFakeButtonEvent(p.d, unsigned(button), True, 0);
    XTestFakeButtonEvent(p.d, unsigned(button), False, 0);
    XSync(p.d, False);
}

bool TrayHost::Picture(std::vector<uint32_t>& px, int& width, int& height)
{
    Impl& p = *m_p;
    XImage* img = XGetImage(p.d, DefaultRootWindow(p.d), Impl::kX, Impl::kY, Impl::kW, Impl::kH, AllPlanes, ZPixmap);
    if (!img)
        return false;
    width = Impl::kW, height = Impl::kH;
    px.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            px[size_t(y) * width + x] = uint32_t(XGetPixel(img, x, y)) & 0xFFFFFF;
    XDestroyImage(img);
    return true;
}
