// A system tray of the test's own on the X server of DISPLAY, as a desktop
// panel keeps one: it owns the tray selection of screen 0, announces itself,
// takes an icon's dock request and embeds the icon window (XEmbed) in a
// window of its own, and clicks the icon through XTest as a user would.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TrayHost {
public:
    TrayHost();
    ~TrayHost();
    // Owns the selection and tells the root window; false with a reason.
    bool Start(std::string* why);
    // Takes the dock requests that have arrived: true when an icon was
    // embedded (the last one is where the clicks go).
    bool TakeDock();
    // Presses and releases a mouse button (1 left, 3 right) over the icon.
    void Click(int button);
    // The tray's window as the screen shows it (0x00RRGGBB).
    bool Picture(std::vector<uint32_t>& px, int& width, int& height);

private:
    struct Impl;
    std::unique_ptr<Impl> m_p;
};
