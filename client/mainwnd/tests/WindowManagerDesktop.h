// An X desktop as a user's: Xvfb with a window manager (openbox) and a
// panel's system tray (trayer), for the program's SDL screen to run on. The
// test sees the screen's window as other clients do (its WM_STATE and map
// state), asks the window manager for what a task bar would, and clicks as
// a user through XTest.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WindowManagerDesktop {
public:
    WindowManagerDesktop();
    ~WindowManagerDesktop();
    // Starts the X server, the window manager and the tray, each once the
    // one before answers, and points DISPLAY there until the end; false
    // with a reason (a missing program among them).
    bool Start(std::string* why);
    // The X server's display number, once started.
    int Number() const;
    // The SDL screen's window of this process, found once it is managed.
    bool FindScreen();
    enum class State { Shown, Iconic, Other };
    // As the window manager keeps it: shown (viewable, WM_STATE normal) or
    // an icon (not viewable, WM_STATE iconic).
    State ScreenState();
    // What a task bar asks the window manager: to make the screen's window
    // an icon (WM_CHANGE_STATE), or to make it the active window again.
    void Iconify();
    void Activate();
    // A left click at a point of the screen's desktop (from its top-left).
    void ClickOnScreen(int x, int y);
    // The pointer moved to a point of the screen's desktop.
    void MoveOnScreen(int x, int y);
    // Where the screen's desktop has its top-left on the X screen.
    void ScreenOrigin(int* x, int* y);
    // The pointer moved off the screen's window onto a window of another
    // program (a small one of the test's, above all others at the X
    // screen's bottom-right corner, until AnotherWindowGoes), as a user
    // goes to a program beside it.
    void MoveToAnotherWindow();
    void AnotherWindowGoes();
    // Whether the tray shows an icon of the program's, and a left click on it.
    bool TrayIconShown();
    void ClickTrayIcon();
    // Ends the tray (a panel that goes away); true once its selection is free.
    bool StopTray();
    // Asks the window manager for a change of the screen window's state of
    // its own and waits for it: the window manager has then handled what
    // the program asked of it before.
    bool WindowManagerCaughtUp();
    // The whole X screen (0x00RRGGBB), as `import -window root` takes it.
    bool Picture(std::vector<uint32_t>& px, int& width, int& height);
    // The X screen shows nothing but the tray in its top-right corner (the
    // window manager's animation of an icon's going has ended).
    bool Bare();

private:
    struct Impl;
    std::unique_ptr<Impl> m_p;
};
