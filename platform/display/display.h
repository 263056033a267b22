// The screen under the window manager: a backend shows the composed
// virtual desktop and feeds real mouse and keyboard input back.
//
// - Headless keeps nothing and shows nothing: the window manager keeps the
//   composed pixels itself. It is the default without a graphical session,
//   and tests always use it.
// - SDL2 opens one real window as large as the virtual desktop, shows each
//   presented frame and turns SDL mouse and keyboard events into calls on
//   the InputSink, from its own thread.
//
// Pixels are 32-bit 0x00RRGGBB, rows top to bottom.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veldisplay {

class InputSink {
 public:
  virtual ~InputSink() = default;
  // Screen coordinates of the virtual desktop. button: 0 left, 1 right, 2 middle.
  virtual void MouseMove(int x, int y) = 0;
  virtual void MouseButton(int button, bool down, int x, int y) = 0;
  virtual void MouseWheel(int delta, int x, int y) = 0;
  // The pointer left the screen's window (onto another window of its
  // window system); its next move over the screen says where it is again.
  virtual void MouseLeave() {}
  // Windows virtual-key code.
  virtual void Key(unsigned vk, bool down) = 0;
  // Text the input method produced beyond what the keys type (UTF-8).
  virtual void Text(const char* utf8) { (void)utf8; }
  // A file dropped on the screen (UTF-8 path) at a screen point.
  virtual void DropFile(const char* utf8Path, int x, int y) { (void)utf8Path, (void)x, (void)y; }
  virtual void Quit() = 0;
  // The screen went away under the program (its window system's connection
  // broke). Called once, on the screen's thread, which never returns from
  // the screen afterwards: the backend shows nothing more and its Stop
  // leaves that thread alone.
  virtual void Lost() {}
  // The window system's window manager made the screen's window an icon
  // (true) or brought it back (false), not at the program's asking
  // (Backend::Iconify); called on the screen's thread.
  virtual void Iconified(bool iconic) { (void)iconic; }
};

// A rectangle of the desktop, right and bottom exclusive.
struct Box {
  int left, top, right, bottom;
  bool operator==(const Box& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  // Opens the screen (width x height, origin at the desktop's top-left);
  // false with a reason when it cannot. 0 x 0 asks a real screen to take
  // the usable size of the display it opens on (Size tells it).
  virtual bool Start(int width, int height, InputSink* sink, std::string* error) = 0;
  // The size the screen shows, once started.
  virtual void Size(int& width, int& height) const = 0;
  // The displays a screen that took its own size (Start with 0 x 0) spans,
  // the primary first, with the primary's top-left at (0, 0) (others may
  // lie left of or above it; Size covers them all). Empty: one display.
  virtual std::vector<Box> Displays() const { return {}; }
  // True when frames are shown somewhere (worth composing after changes).
  virtual bool Live() const = 0;
  virtual void Present(const uint32_t* pixels, int width, int height) = 0;
  // Reads back what the screen shows now; false when it cannot.
  virtual bool Screenshot(std::vector<uint32_t>& pixels, int& width, int& height) = 0;
  virtual void Stop() = 0;
  // The pointer's shape over the screen, by the window system's cursor id
  // (32512 arrow, 32513 I-beam, 32514 wait, 32515 cross, 32642..32646 sizing,
  // 32648 no, 32649 hand); shown by screens that have a pointer.
  virtual void SetCursorShape(unsigned id) { (void)id; }
  // A pointer of the program's own: width x height pixels 0xAARRGGBB (alpha 0
  // transparent), the hot spot inside; shown until the next shape or image.
  virtual void SetCursorImage(std::vector<uint32_t> argb, int width, int height, int hotX, int hotY) {
    (void)argb, (void)width, (void)height, (void)hotX, (void)hotY;
  }
  // Where the program's windows leave holes by their window regions over the
  // bare desktop (desktop coordinates from its top-left; empty: none): a
  // screen in a window of another window system lets what lies behind it be
  // seen and used there (on X11 through the Shape extension).
  virtual void SetHoles(const std::vector<Box>& holes) { (void)holes; }
  // A screen that is a window on an X server: that server's address and the
  // window (its top-left is the desktop's), so that the program can reach
  // the rest of the desktop there; false for any other screen.
  virtual bool XScreen(std::string* display, unsigned long* window) const {
    (void)display, (void)window;
    return false;
  }
  // Asks the window manager of a screen that is a window of another window
  // system to make that window an icon (true) or to bring it back and make
  // it the active window (false); screens without one ignore it.
  virtual void Iconify(bool iconic) { (void)iconic; }
};

// True once the X server an SDL screen was on went away (its connection
// broke); the program has been told (InputSink::Lost).
bool XServerLost();

std::unique_ptr<Backend> CreateHeadless();
// A headless screen that, started with 0 x 0, spans the given displays as a
// real one on several monitors would (tests).
std::unique_ptr<Backend> CreateHeadlessOver(std::vector<Box> displays);
// NULL when the library was built without SDL2.
std::unique_ptr<Backend> CreateSdl();
// Tests: called on an SDL screen's thread as it begins to close its window
// (an empty function removes it).
void SetScreenEndHookForTest(std::function<void()> hook);

}  // namespace veldisplay
