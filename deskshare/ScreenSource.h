// Where a sender's pictures come from: the platform's composed virtual
// desktop, the real X11 screen, the screen the desktop's screen-cast portal
// streams (Wayland), or a test pattern.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FrameStream.h"
#include "ScreenInput.h"
#include "windows.h"

namespace deskshare {

class ScreenSource {
 public:
  virtual ~ScreenSource() = default;
  virtual const char* Name() const = 0;
  // True once the source has ended for good (the desktop stopped its
  // stream): sending stops.
  virtual bool Ended() const { return false; }
  // The whole screen, in screen coordinates.
  virtual RECT Screen() = 0;
  // Captures rc (screen coordinates, inside Screen()) as 0x00RRGGBB rows
  // top down. False when the capture failed.
  virtual bool Grab(const RECT& rc, std::vector<uint32_t>& px) = 0;
  // As Grab, with px holding the last picture of rc, and in the same pass
  // over the pixels marks in changed (one byte per tile x tile square, row
  // by row, 1: changed) what differs from it; every tile when px held
  // another size. A source that cannot tell leaves changed empty.
  virtual bool GrabChanges(const RECT& rc, int tile, std::vector<uint32_t>& px, std::vector<uint8_t>& changed) {
    (void)tile;
    changed.clear();
    return Grab(rc, px);
  }
  // Whether WaitForChange hears of changes (the X server's damage
  // reports); else the caller looks at the screen at its own pace.
  virtual bool ReportsChanges() const { return false; }
  // Waits up to ms for a change anywhere on the screen: true when one came.
  // On the capture thread, as Grab.
  virtual bool WaitForChange(DWORD ms) {
    (void)ms;
    return false;
  }
  // Puts a viewer's input event at (x, y), screen coordinates as Grab's;
  // called on another thread than Grab. A source without input ignores it.
  virtual void Inject(const InputEvent& e, int x, int y) { (void)e, (void)x, (void)y; }
  // A stop button of the library's own above every window of the real
  // screen while others may work it; onClick runs on the button's thread.
  // Ends with HideStopButton or the source. A source without one ignores it.
  virtual void ShowStopButton(std::function<void()> onClick) { (void)onClick; }
  virtual void HideStopButton() {}
  // The button's window, for tests (0: none).
  virtual unsigned long StopButtonWindow() const { return 0; }
};

// Where a size x size stop button goes on the screen so that it covers
// nothing of the program's window: beside it (right, left, below, above),
// else the screen's corner that covers least of it (a lower one on a tie).
POINT StopButtonPlace(const RECT& screen, const RECT& program, int size);

std::unique_ptr<ScreenSource> CreateDesktopSource();
// Frame n of a moving pattern on a screen of the given size; each Grab
// draws the next frame.
std::unique_ptr<ScreenSource> CreatePatternSource(int width, int height);
// The X11 screen of display (NULL: $DISPLAY). useShm false takes the plain
// XGetImage path. NULL with the reason when the display does not open.
std::unique_ptr<ScreenSource> CreateX11Source(const char* display, bool useShm, std::string* error);
// The X11 screen ($DISPLAY) read in the program's virtual-desktop
// coordinates (desktop): each capture finds where the program's own screen
// window lies and reads there.
std::unique_ptr<ScreenSource> CreateX11ScreenOfDesktop(const RECT& desktop, std::string* error);

// How the screen-cast portal is reached.
struct PortalSetup {
  std::string busAddress;              // empty: the session bus
  FrameStreamFactory openStream;       // empty: PipeWire
  std::function<void()> whileWaiting;  // called about every 50 ms while the portal is asked
  int consentWaitMs = 0;               // 0: five minutes for the user's choice
};
// The screen the user picks in the desktop's dialog. NULL with the reason
// and *code: ERROR_CANCELLED when the user said no, ERROR_NOT_SUPPORTED when
// there is no portal or it failed.
std::unique_ptr<ScreenSource> CreatePortalSource(const PortalSetup& setup, std::string* error, DWORD* code);
// Tests: every sender's source comes through the portal reached this way,
// whatever the session (NULL: as the session says).
void UsePortalForSenders(const PortalSetup* setup);
bool PortalForSenders(PortalSetup* setup);

// What a sender captures: the real screen when the program shows its
// desktop in an X11 session, the portal's screen under Wayland, else the
// virtual desktop. NULL with the reason and *code as CreatePortalSource's.
std::unique_ptr<ScreenSource> CreateSenderSource(std::string* error, DWORD* code = nullptr);

// The rectangle a capture takes: rc clipped to the screen; the whole screen
// when rc is all 0. Empty when nothing is left.
RECT ClipCapture(const RECT& rc, const RECT& screen);

}  // namespace deskshare
