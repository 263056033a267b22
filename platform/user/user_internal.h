// Inside of the window manager: the window table, queues, hooks and the
// helpers its source files share. Not used outside platform/user.
//
// Locking: one process-wide recursive lock (UserLock, reclock.h) guards every window,
// class, queue and timer. Window procedures and hooks are always called with
// the lock released, so a procedure may call anything, from any thread.
// Window pointers are valid only while the lock is held and no procedure
// has run since the lookup; code re-looks windows up by handle after sends.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../gdi/gdi_internal.h"
#include "display.h"
#include "handletable.h"
#include "windows.h"

namespace veluser {

using velgdi::Region;

// The lock, made at its first use and never destroyed (windows and tables
// of static storage use it while the program's statics are torn down).
// Asked for some hundreds of times by each thing the interface does, so
// inline: a count, a pointer read and, the first time only, a call.
velmora::RecursiveLock& MakeUserLock();
extern std::atomic<velmora::RecursiveLock*> g_user_lock;
extern __thread uint64_t t_user_lock_takings;
inline velmora::RecursiveLock& UserLock() {
  ++t_user_lock_takings;
  velmora::RecursiveLock* lock = g_user_lock.load(std::memory_order_acquire);
  return lock ? *lock : MakeUserLock();
}
// How many times the calling thread asked for the lock (a holder's
// recursion included): a benchmark's figure.
uint64_t UserLockTakings();
using Guard = std::lock_guard<velmora::RecursiveLock>;
// No thread waits for another while it holds the lock (the other may need
// it to get where it is waited for: the screen's thread feeds input under
// it). A wait on another thread lets go of all of this thread's holds for
// its scope and takes them back after; callers up the stack must expect the
// tables to have changed meanwhile.
class UserLockLetGo {
 public:
  UserLockLetGo() : depth_(UserLock().ReleaseAll()) {}
  ~UserLockLetGo() { UserLock().Retake(depth_); }
  UserLockLetGo(const UserLockLetGo&) = delete;
  UserLockLetGo& operator=(const UserLockLetGo&) = delete;

 private:
  uint32_t depth_;
};

struct Class {
  std::string name;  // lower-case key is kept in the table
  ATOM atom = 0;
  WNDCLASSEXA wc{};
  std::vector<uint8_t> extra;
};

struct Queue;

// Pixels of a top-level window surface: filled by paint.cpp when made,
// large ones on huge pages (velgdi::PixelAllocator).
using SurfacePixels = std::vector<uint32_t, velgdi::PixelAllocator<uint32_t>>;

struct Window {
  HWND handle = nullptr;
  Class* cls = nullptr;
  WNDPROC proc = nullptr;
  DWORD style = 0, exstyle = 0;
  Window* parent = nullptr;  // the desktop for top-level windows
  HWND owner = nullptr;
  std::vector<Window*> children;  // Z-order, topmost first
  RECT wr{}, cr{};                // window and client rectangles in the parent's client coordinates
  std::string text;
  UINT_PTR id = 0;
  uint64_t serial = 0;  // creation order (dialog tab order)
  LONG_PTR userdata = 0;
  HINSTANCE inst = nullptr;
  std::vector<uint8_t> extra;
  std::vector<std::pair<std::string, HANDLE>> props;
  DWORD tid = 0;
  bool message_only = false;
  bool destroying = false;
  bool ncdestroyed = false;
  // painting
  Region update;  // client coordinates
  // The update region as an immediate update's WM_PAINT found it, for the
  // erase still due when its handler validates without BeginPaint (its
  // storage kept from one update to the next).
  Region unerased;
  bool erase = false, ncpaint = false, internal_paint = false;
  // Counts BeginPaint calls: a WM_PAINT that began painting keeps what was
  // invalidated after (by another thread too) for the next paint.
  unsigned paints_begun = 0;
  bool paint_counted = false;    // counted among its thread's pending paints
  std::unique_ptr<Region> wrgn;  // window coordinates
  HRGN wrgn_handle = nullptr;
  // layered
  bool layered_set = false;
  BYTE alpha = 255;
  COLORREF key = 0;
  DWORD lwa = 0;
  // top-level surface (window coordinates)
  SurfacePixels px;
  int sw = 0, sh = 0;
  // placement
  RECT normal{};
  bool restore_max = false;  // minimized from maximized: SW_RESTORE maximizes again
  bool nc_active = false;
  // An overlapped window created hidden gets WM_SIZE/WM_MOVE on its first show.
  bool need_size = false;
  // An owned window hidden as its owner was minimised, to come back with
  // the owner's restore; a show or hide of its own ends that.
  bool hidden_with_owner = false;
};

struct SentMsg {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wp = 0;
  LPARAM lp = 0;
  LRESULT result = 0;
  bool done = false, replied = false, abandoned = false, notify = false;
  std::shared_ptr<Queue> sender;
  SENDASYNCPROC cb = nullptr;
  ULONG_PTR cbdata = 0;
  std::shared_ptr<SentMsg> next_sent;  // the next in the receiver's SentList
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT interval;
  uint64_t due;
  TIMERPROC proc;
};

// The messages sent to a thread, first in first out, linked through the
// records themselves: queueing one allocates nothing, however many senders
// wait and however slow the owner is.
class SentList {
 public:
  SentList() = default;
  SentList(const SentList&) = delete;
  SentList& operator=(const SentList&) = delete;
  ~SentList() { clear(); }
  bool empty() const { return !head_; }
  void push_back(std::shared_ptr<SentMsg> s) {
    SentMsg* raw = s.get();
    raw->next_sent.reset();
    if (tail_)
      tail_->next_sent = std::move(s);
    else
      head_ = std::move(s);
    tail_ = raw;
  }
  std::shared_ptr<SentMsg> pop_front() {
    std::shared_ptr<SentMsg> s = std::move(head_);
    if (s) head_ = std::move(s->next_sent);
    if (!head_) tail_ = nullptr;
    return s;
  }
  // Takes s out wherever it stands; false when it is not queued.
  bool remove(const SentMsg* s) {
    SentMsg* prev = nullptr;
    for (std::shared_ptr<SentMsg>* at = &head_; *at; at = &(*at)->next_sent) {
      if (at->get() == s) {
        std::shared_ptr<SentMsg> gone = std::move(*at);
        *at = std::move(gone->next_sent);
        if (tail_ == s) tail_ = prev;
        return true;
      }
      prev = at->get();
    }
    return false;
  }
  void clear() {
    while (pop_front()) {
    }
  }

 private:
  std::shared_ptr<SentMsg> head_;
  SentMsg* tail_ = nullptr;
};

// The posted messages of a queue: a ring that keeps its room, so that
// posting and taking allocate nothing once a queue has held its most.
class MsgRing {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = MSG;
    using difference_type = std::ptrdiff_t;
    using pointer = MSG*;
    using reference = MSG&;
    iterator() = default;
    iterator(MsgRing* r, size_t i) : r_(r), i_(i) {}
    MSG& operator*() const { return r_->at(i_); }
    MSG* operator->() const { return &r_->at(i_); }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    iterator operator++(int) {
      iterator t = *this;
      ++i_;
      return t;
    }
    bool operator==(const iterator& o) const { return i_ == o.i_; }
    bool operator!=(const iterator& o) const { return i_ != o.i_; }
    size_t index() const { return i_; }

   private:
    MsgRing* r_ = nullptr;
    size_t i_ = 0;
  };
  bool empty() const { return n_ == 0; }
  size_t size() const { return n_; }
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, n_); }
  void push_back(const MSG& m);
  void push_front(const MSG& m);
  // Removes one message, moving the shorter side up.
  iterator erase(iterator it);
  // Removes [first, end()): the tail std::remove_if leaves.
  iterator erase(iterator first, iterator last);

 private:
  MSG& at(size_t i) { return buf_[(head_ + i) & (buf_.size() - 1)]; }
  void Grow();
  std::vector<MSG> buf_;  // size a power of two
  size_t head_ = 0, n_ = 0;
};

struct Queue {
  DWORD tid = 0;
  // Manual reset: something arrived from another thread while the owner
  // waits on it (MsgWaitForMultipleObjects, which waits on other handles
  // too, and every wait under the tests' manual clock).
  HANDLE event = nullptr;
  // Set after each SetEvent of another thread, cleared with the ResetEvent
  // the owner does before it looks: a look with nothing set from outside
  // costs no call on the event.
  std::atomic<bool> signalled{false};
  // Bumped by every wake from another thread; the owner's other waits sleep
  // on it directly (a futex), so that a wake is one atomic add, and one
  // system call only while the owner sleeps: no kernel object, no lock.
  std::atomic<uint32_t> wakes{0};
  std::atomic<bool> sleeping{false};  // the owner is in, or about to enter, its wait on wakes
  std::atomic<bool> on_event{false};  // the owner waits on event: wakes set it
  uint32_t seen = 0;                  // owner only: wakes as it stood when the owner last looked
  // A wake by the owner itself since it last looked (owner thread only): its
  // next wait does not block.
  bool woke_self = false;
  bool alive = true;
  MsgRing posted;
  std::deque<MSG> input;
  SentList sent;                                 // messages sent to this thread
  std::deque<std::shared_ptr<SentMsg>> replies;  // SendMessageCallback answers to call here
  std::vector<std::shared_ptr<SentMsg>> receiving;
  bool quit = false;
  int quit_code = 0;
  std::vector<Timer> timers;
  MSG last{};
  DWORD new_input = 0;  // QS_ input and QS_POSTMESSAGE bits that arrived since the thread last looked at its queue
  // Wakes the owner's wait. The owner itself is not waiting: it only notes
  // that its next wait must not block, and calls nothing.
  void Wake();
  // The owner, before it looks at its queue: what arrives after this wakes
  // the next Sleep.
  void Look();
  // The owner, having looked and found nothing: waits until a wake since
  // Look, or until the platform clock reads `until` (UINT64_MAX: no end).
  // One wait at most.
  void Sleep(uint64_t until);
  // The owner's wait on the event together with other handles
  // (MsgWaitForMultipleObjects): EnterEventWait before it looks, then
  // a wait until EventWaitTime, LeaveEventWait after.
  void EnterEventWait();
  // Clears woke_self and the event, before the owner looks (event waits).
  void Unsignal();
  void LeaveEventWait() { on_event.store(false, std::memory_order_relaxed); }
  uint64_t EventWaitTime(uint64_t until) const { return woke_self ? 0 : until; }
};

// How many times this thread has waited on its queue (a wait that blocked
// or returned at once): what a round trip of SendMessage costs each side.
uint64_t QueueWaits();

// Window table: handle = slot index (low 16 bits) | generation (15 bits
// above), as handletable.h lays out; a stale handle is refused. Made with the
// first window: before it, no handle names a window.
using WindowTable = velmora::HandleTable<Window, 16, 15>;
extern std::atomic<const WindowTable*> g_window_table;
// Lock held; NULL for stale or unknown handles. Inline: nearly every call
// into the window manager asks it, some several times.
inline Window* W(HWND h) {
  const WindowTable* t = g_window_table.load(std::memory_order_acquire);
  return t ? t->Find((uintptr_t)h) : nullptr;
}
// Bumped, with the lock held, whenever a window leaves the table or its
// procedure changes: what a thread remembers of its own windows' procedures
// (message.cpp) holds while this stays the same.
extern std::atomic<uint64_t> g_proc_epoch;
void ProcsChanged();  // lock held
Window* Desktop();
HWND AddWindow(std::unique_ptr<Window> w);
void FreeWindow(Window* w);
void AllWindows(std::vector<Window*>& out);  // lock held, every live window
bool IsTopLevel(const Window* w);
Window* TopLevel(Window* w);
bool IsDescendant(const Window* anc, const Window* w);
// A window's extra bytes at index >= 0, as GetWindowLongPtr and
// SetWindowLongPtr read and write them: a LONG_PTR where one fits, else a
// LONG; false, with ERROR_INVALID_INDEX, where not even a LONG fits. Lock held.
bool ReadExtraLocked(const Window* w, int index, LONG_PTR* v);
bool WriteExtraLocked(Window* w, int index, LONG_PTR v);
// IsChild with the lock held: w lies below p through child windows only.
bool IsChildLocked(const Window* p, const Window* w);
bool Visible(const Window* w);  // this and every ancestor visible
POINT ClientOrigin(const Window* w);  // screen position of the client area
RECT ScreenWindowRect(const Window* w);
RECT ScreenClientRect(const Window* w);
void InsertZ(Window* parent, Window* w, HWND after);
void RemoveZ(Window* w);

// Queues
const std::shared_ptr<Queue>& CurrentQueue();  // creates it; the thread's own, held until it ends
std::shared_ptr<Queue> QueueOf(DWORD tid);
// With UserLock held: the thread's queue (no reference taken, valid while
// the lock is held), NULL when it has none.
Queue* FindQueueLocked(DWORD tid);
// With UserLock held: the cursor's screen position.
POINT CursorPosLocked();
void PostInput(Window* w, const MSG& m, bool coalesce_move);
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);  // on this thread, with hooks
LRESULT Send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
void KillWindowTimers(HWND hwnd);
void PurgeMessages(HWND hwnd);
uint64_t NextTimerDue(Queue* q);

// Hooks
LRESULT CallHooks(int id, int code, WPARAM wp, LPARAM lp, bool* called = nullptr);
bool HasHooks(int id);
// Some hook of the kind is installed, for any thread (no lock taken).
bool HooksInstalled(int id);

// Painting
void InvalidateLocked(Window* w, const Region* rgn_client, UINT flags);
Region VisibleRegion(Window* w, bool client, bool clip_children, bool clip_siblings);  // top-level coords
// False when the pixels cannot be had: the surface is then left empty.
bool ResizeSurface(Window* top);
// A top-level window's pixels given up (the window goes away or becomes a
// child); its DCs must no longer point at them.
void ReleaseSurface(Window* top);
void RetargetDCs(Window* top);
void DropDCs(Window* w);
bool NeedsPaint(const Window* w);
// After a window's update region, frame or internal paint mark changed:
// keeps its thread's count of windows with a paint pending.
void NotePaintState(Window* w);
// Whether a window of the thread may need WM_PAINT (false: none does); in
// *only, when given, the window with a paint pending if it is the only one
// (NULL: several).
bool PaintsPending(DWORD tid, Window** only = nullptr);
void MarkDirty();
void ExposeParent(Window* w, const RECT& rect_parent_client);
void PaintFrame(HWND hwnd, HDC hdc);
void NcPaintNow(HWND hwnd);                              // frame, caption and menu bar through a window DC
std::map<HWND, std::pair<HICON, HICON>>& WindowIcons();  // WM_SETICON's big and small
void TrackCaptionButton(HWND hwnd, int hit, POINT screen);  // HTCLOSE, HTMINBUTTON, HTMAXBUTTON
bool SysCloseEnabled(HWND hwnd);                            // the system menu's Close is there and not greyed
// True when the press that started a tracking is already over (its release
// taken out of the queue); *up gets the release's screen point.
bool PressAlreadyOver(POINT* up);
HWND CreateTracker(const char* cls, WNDPROC proc);  // hidden popup that holds the capture
void Compose(std::vector<uint32_t>& out, int& w, int& h, RECT& bounds);
void DisplayIdle();
// Where the program's windows leave the bare desktop open by their regions.
std::vector<veldisplay::Box> DesktopHoles();
void PresentNow();  // composes and presents even to the headless screen
// The screen's view of the composition (paint.cpp), under the user lock.
const uint32_t* ComposedDesktop(int& width, int& height, bool only_if_dirty);
POINT DesktopOrigin();
void ResetDesktop(const RECT& bounds);

// Activation, focus, input
void Activate(HWND hwnd, bool mouse);
void ActivateOther(HWND leaving);
void WindowGone(Window* w);  // focus/capture/active bookkeeping on destroy
// The edge of a border drag (WM_SIZING's wParam, SC_SIZE's low bits) and
// the size of a minimised window, as Windows numbers them.
#ifndef WMSZ_LEFT
#define WMSZ_LEFT 1
#define WMSZ_RIGHT 2
#define WMSZ_TOP 3
#define WMSZ_TOPLEFT 4
#define WMSZ_TOPRIGHT 5
#define WMSZ_BOTTOM 6
#define WMSZ_BOTTOMLEFT 7
#define WMSZ_BOTTOMRIGHT 8
#endif
#ifndef SM_CXMINIMIZED
#define SM_CXMINIMIZED 57
#define SM_CYMINIMIZED 58
#endif
bool StartDrag(HWND hwnd);
// A border drag of a sizable window from the given edge (WMSZ_*), sent
// WM_GETMINMAXINFO for its tracking sizes; false unless the button is down.
bool StartSize(HWND hwnd, int edge);
// Where a top-level window goes when it is minimised: the first free
// caption-sized slot along the bottom of the primary work area.
RECT MinimizedSlot(HWND hwnd);
int FrameHitTest(HWND hwnd, POINT screen);
void NcMetrics(DWORD style, DWORD exstyle, RECT& border);  // border widths; top includes caption
// The limits WM_GETMINMAXINFO starts from, for a window of these styles.
void MinMaxInfo(HWND hwnd, DWORD style, DWORD exstyle, MINMAXINFO& mm);
// Caps a top-level window's size at twice the tracking maximum derived from
// the desktop, whatever its style: no surface is larger than the desktop allows.
void CapTopLevelSize(int& cx, int& cy);
void SendSizeMove(HWND hwnd);  // WM_SIZE and WM_MOVE with the current client rectangle

// Misc
std::string ClassKey(LPCSTR name);
Class* FindClass(LPCSTR name);  // lock held; NULL when no such class is registered
void RegisterControlClasses();  // the standard controls and the dialog class, once
// Window scroll bars (WS_HSCROLL / WS_VSCROLL), kept with the frame.
void PaintWindowScrollBars(HWND hwnd, HDC window_dc);
int ScrollBarHitTest(HWND hwnd, POINT screen);  // HTVSCROLL, HTHSCROLL or HTNOWHERE
void TrackWindowScrollBar(HWND hwnd, int hit, POINT screen);
void ForgetScrollBars(HWND hwnd);
// Carets and the system's own cursors and icons.
void CaretWindowGone(Window* w);  // lock held: the caret's window (or an ancestor) is going
HICON SystemImage(UINT id, bool cursor);
UINT SystemCursorId(HCURSOR cursor);  // the IDC_ id of one of the system's cursors, else 0
void ShowScreenCursor(unsigned id);
// A cursor of the program's own (CreateCursor, a loaded one) as pixels for the screen.
void ShowScreenCursorImage(std::vector<uint32_t> argb, int width, int height, int hotX, int hotY);
bool CursorPixels(HCURSOR cursor, std::vector<uint32_t>& argb, int& width, int& height, int& hotX, int& hotY);   // the pointer shape on screens that show one
UINT AtomForName(const std::string& name, bool create);
// The menu bar in the frame (menu.cpp) and the caption's system-menu icon (nonclient.cpp).
int MenuBarHeight(HWND hwnd, int width);  // lays the bar out; 0 without one
bool MenuBarRect(HWND hwnd, RECT* bar);   // window coordinates
void PaintMenuBar(HWND hwnd, HDC window_dc);
int MenuBarItemFromPoint(HWND hwnd, POINT screen);  // -1 off the items
// Tracks the bar and the system menu: hit HTMENU or HTSYSMENU with the
// clicked screen point, or 0 from the keyboard with the Alt+character (0 for
// Alt or F10 alone, ' ' for the system menu).
void TrackFrameMenu(HWND hwnd, int hit, POINT screen, UINT ch);
void SetMenuQuiet(HWND hwnd, HMENU menu);  // SetMenu without the frame change
void MenuWindowGone(HWND hwnd);
RECT SysMenuIconRect(HWND hwnd);  // screen; a point under the caption's left end when no icon is drawn
RECT VirtualScreen();
RECT PrimaryWorkArea();

}  // namespace veluser

namespace veluser {
// Input entry points shared by the test hooks and the real screen.
void InjectMouseMove(int x, int y);
void InjectMouseButton(int button, bool down, int x, int y);
void InjectMouseWheel(int delta, int x, int y);
// The pointer left the screen for another program's window: it is over no
// window of ours (where it is the screen does not say).
void InjectMouseLeave();
void InjectKey(unsigned vk, bool down);
// Lock held: a key input message taken now from thread tid's queue goes to
// the focus window, else the active window, when that window is the
// thread's (the click before it may have moved the focus); a key down
// or up without Alt is a system key only while no window has the focus.
void RouteKeyLocked(MSG* m, DWORD tid);
// Typed text (UTF-8): WM_CHAR to the focus window, one message per byte.
void InjectText(const char* utf8);
// Files (UTF-8 paths) dropped at a screen point: WM_DROPFILES to the window
// there that accepts files, or its nearest parent that does.
void DeliverDroppedFiles(const std::vector<std::string>& utf8Paths, int x, int y);
// The screen backend; chosen on first use unless a test chose it.
// `standIn`: started while another thread starts a screen, to stand in for
// it until it is there; it never replaces a screen.
bool UseDisplay(const char* name, std::string* error, bool standIn = false);
// Shows the desktop on b; `fit`: the screen takes its own size and its
// displays become the monitors. `standIn`: as for UseDisplay; true also
// when it gave way.
bool UseBackend(std::unique_ptr<veldisplay::Backend> b, bool fit, std::string* error, bool standIn = false);
// Tests: the backends UseDisplay makes by name ("sdl", "headless") come from
// `make` (an empty one: the real backends again).
using BackendMaker = std::function<std::unique_ptr<veldisplay::Backend>(const std::string& name)>;
void SetBackendMaker(BackendMaker make);
// Lock held: a top-level window the user sees (visible, not minimised).
bool ShownTopLevel(const Window* w);
// After a top-level window was shown, minimised, restored or hidden
// (was_shown: ShownTopLevel before): the screen's window follows the
// desktop. It becomes the window manager's icon when the last shown window
// goes while a tray icon is the way back, and comes back with the next one.
void ShownChanged(HWND hwnd, bool was_shown);
// Lock held: a tray icon of a live window is shown in the desktop's tray.
bool TrayIconShown();
const char* DisplayName();
bool DisplayScreenshot(std::vector<uint32_t>& px, int& w, int& h);
// No monitors: back to the default layout, not chosen.
void SetMonitorLayout(const std::vector<RECT>& monitors, bool chosen = true);
// True once the layout was chosen (VELMORA_SCREEN, a test): a real screen
// then shows it as it is instead of giving the desktop its own size.
bool MonitorLayoutChosen();
// Before the program reads the screen's geometry: when the SDL screen will be
// used and no size was chosen, it is opened now, so that the first window is
// placed on the real screen's monitors (not on the default ones it would
// otherwise be moved from).
void KnowRealScreen();
void CheckHover();
void SyncKeyState(const MSG& m);
HWND WindowFromPointHit(POINT pt, LRESULT* hit);
uint64_t HoverDeadline();

// ---- hot keys (hotkey.cpp) ----
// A key press from the program's own input (repeat: the key was already
// down): true when it is a registered hot key, which then went to its
// window as WM_HOTKEY.
bool TakeHotKey(unsigned vk, bool repeat);
// A hot key pressed on the X desktop (xdesk's thread, no lock held).
void HotKeyPressed(UINT modifiers, UINT vk);

// ---- the desktop around the screen, when the screen is a window on an X
// server (xdesk.cpp). Every call is harmless without one. ----
namespace xdesk {
// The screen changed: the X server's address and the screen's window, or
// an empty address when the screen is not on X. Drops what was shown on an
// earlier server (its grabs and icons end with the connection).
void SetScreen(const std::string& display, unsigned long window);
bool On();
enum class Grab { Done, Taken, NoScreen };
Grab GrabKey(UINT modifiers, UINT vk);
void UngrabKey(UINT modifiers, UINT vk);
// The pixel the X screen shows at a point of the desktop (from its top-left).
bool ReadPixel(int x, int y, COLORREF* colour);
enum class Dock { Docked, NoTray, NoScreen };
// Shows (or updates) a tray icon in the desktop's system tray; its clicks
// post (callback, id, mouse message) to hwnd. NoTray: no tray now; the icon
// docks when one appears.
Dock TrayShow(HWND hwnd, UINT id, UINT callback, const std::vector<uint32_t>& argb, int width, int height,
              const std::string& tipUtf8);
void TrayHide(HWND hwnd, UINT id);
// Icons are docked in a tray that is there now.
bool TrayShown();
// Rings the desktop's bell (the desktop plays its alert sound or flashes).
void Bell();
// Brings the screen's window to the front (a click on the tray icon,
// however it came); one the window manager keeps as an icon is left to come
// back with the window the click restores.
void RaiseScreen();
// The desktop's clipboard. Who holds it; for another client, the types it
// offers of those the clipboard reads ("UTF8_STRING", "text/plain;charset=utf-8",
// "STRING", "TEXT", "image/png", "image/bmp", "TIMESTAMP") and a mark that
// changes whenever it takes the clipboard anew.
enum class Clip { NoScreen, Empty, Ours, Foreign };
// What a look found another client to offer, for the next look of the same
// paste: while that client holds the clipboard as it did then (the same
// window, the same taking), it is not asked again.
struct ClipLook {
  bool valid = false;
  uint64_t connection = 0;
  unsigned long owner = 0;
  uint64_t changes = 0;
  std::vector<std::string> types;
  std::string identity;
};
// The owner's answers are waited for until the deadline; `last` (may be
// null) is what the paste's look before found, and is updated.
Clip ClipOwner(std::vector<std::string>* types, std::string* identity, std::chrono::steady_clock::time_point deadline,
               ClipLook* last);
// Takes the desktop's clipboard with data by type names (all of it; none
// empties it for the others); false without an X screen.
bool ClipOffer(const std::vector<std::pair<std::string, std::string>>& typed);
// One type's bytes from the client that holds the clipboard: false when it
// refuses, sends another format than bytes, more than `max` of them, or
// has not sent them all by the deadline (then, until the clipboard changes
// hands, nothing more is asked of it: ClipOwner gives no types and a mark
// that stays, ClipFetch fails at once).
bool ClipFetch(const std::string& type, size_t max, std::chrono::steady_clock::time_point deadline, std::string* bytes);
// How long one paste (its looks at the clipboard and its reads together),
// or a look outside a paste, may wait for the client that holds it,
// whatever that client does: long enough for a program making a large
// picture on a busy machine, and a stalled one holds up one paste only.
constexpr std::chrono::milliseconds kClipPatience{5000};
}  // namespace xdesk
namespace trayitem {
// Where the desktop has a StatusNotifierWatcher on its session bus (and the
// screen is not the headless one): shows (or updates) the icon as a
// StatusNotifierItem; a click, middle click or the panel's context-menu
// request posts (callback, id, WM_LBUTTONDOWN / WM_MBUTTONDOWN /
// WM_RBUTTONDOWN) to hwnd. False when there is no watcher.
bool Show(HWND hwnd, UINT id, UINT callback, const std::vector<uint32_t>& argb, int width, int height,
          const std::string& tipUtf8);
// False when the icon was not shown as an item.
bool Hide(HWND hwnd, UINT id);
// Items are registered with a watcher that is there now.
bool Shown();
}  // namespace trayitem
}  // namespace veluser
