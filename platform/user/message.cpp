// Message queues: one per thread, made on first use. Sent messages from
// other threads run on the owner thread (inside its GetMessage, PeekMessage,
// or while it waits in its own SendMessage); posted messages, input,
// WM_PAINT and WM_TIMER come out of GetMessage in Windows' order. Timers
// follow the platform clock; hooks are called with the lock released.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <linux/futex.h>
#include <strings.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "clock_change.h"
#include "platform_internal.h"
#include "recent.h"
#include "user_internal.h"

namespace veluser {

namespace {

thread_local uint64_t t_queue_waits = 0;

void FutexWait(std::atomic<uint32_t>* word, uint32_t expected, DWORD ms) {
  timespec ts{}, *limit = nullptr;
  if (ms != INFINITE) {
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = (long)(ms % 1000) * 1000000L;
    limit = &ts;
  }
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, limit, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace

uint64_t QueueWaits() { return t_queue_waits; }

void Queue::Wake() {
  if (tid == GetCurrentThreadId()) {
    woke_self = true;
    return;
  }
  // Against the owner's Look and Sleep: either it sees the new count before
  // it sleeps, or it announced its sleep before the add and is woken here.
  wakes.fetch_add(1, std::memory_order_seq_cst);
  if (sleeping.load(std::memory_order_seq_cst)) FutexWake(&wakes);
  if (on_event.load(std::memory_order_seq_cst)) {
    SetEvent(event);
    signalled.store(true, std::memory_order_release);
  }
}

void Queue::Look() {
  woke_self = false;
  seen = wakes.load(std::memory_order_seq_cst);
}

void Queue::Sleep(uint64_t until) {
  if (woke_self) return;
  const uint64_t now = until == UINT64_MAX ? 0 : velmora::NowMs();
  if (until <= now) return;
  ++t_queue_waits;
  if (velmora::ClockIsManual()) {
    // The tests' clock ends timed waits only inside the kernel's own waits,
    // at the end read before this wait began: another thread may move that
    // clock past it in the meantime.
    EnterEventWait();
    Unsignal();
    if (wakes.load(std::memory_order_seq_cst) == seen) velmora::WaitForAnyUntil(1, &event, until);
    LeaveEventWait();
    return;
  }
  const DWORD ms = until == UINT64_MAX ? INFINITE : DWORD(std::min<uint64_t>(until - now, 0x7FFFFFFF));
  sleeping.store(true, std::memory_order_seq_cst);
  if (wakes.load(std::memory_order_seq_cst) == seen) FutexWait(&wakes, seen, ms);
  sleeping.store(false, std::memory_order_relaxed);
}

void Queue::EnterEventWait() { on_event.store(true, std::memory_order_seq_cst); }

void Queue::Unsignal() {
  woke_self = false;
  // Read first: an exchange costs a locked bus cycle even when nothing was signalled.
  if (signalled.load(std::memory_order_acquire) && signalled.exchange(false, std::memory_order_acq_rel))
    ResetEvent(event);
}

void MsgRing::Grow() {
  std::vector<MSG> bigger(buf_.empty() ? 16 : buf_.size() * 2);
  for (size_t i = 0; i < n_; ++i) bigger[i] = at(i);
  buf_.swap(bigger);
  head_ = 0;
}

void MsgRing::push_back(const MSG& m) {
  if (n_ == buf_.size()) Grow();
  at(n_++) = m;
}

void MsgRing::push_front(const MSG& m) {
  if (n_ == buf_.size()) Grow();
  head_ = (head_ - 1) & (buf_.size() - 1);
  ++n_;
  at(0) = m;
}

MsgRing::iterator MsgRing::erase(iterator it) {
  size_t i = it.index();
  if (i >= n_) return end();
  if (i < n_ - 1 - i) {
    for (size_t k = i; k > 0; --k) at(k) = at(k - 1);
    head_ = (head_ + 1) & (buf_.size() - 1);
    --n_;
    return iterator(this, i);
  }
  for (size_t k = i; k + 1 < n_; ++k) at(k) = at(k + 1);
  --n_;
  return iterator(this, i);
}

MsgRing::iterator MsgRing::erase(iterator first, iterator last) {
  size_t a = first.index(), b = last.index();
  if (a >= b) return first;
  for (size_t k = b; k < n_; ++k) at(a + (k - b)) = at(k);
  n_ -= b - a;
  return iterator(this, a);
}

namespace {

// Never destroyed: a thread still ending while the program exits takes its
// queue out of the table.
std::map<DWORD, std::shared_ptr<Queue>>& Queues() {
  static auto* q = new std::map<DWORD, std::shared_ptr<Queue>>;
  return *q;
}

// Ends the thread's queue when the thread exits: pending senders get 0.
struct QueueHolder {
  std::shared_ptr<Queue> q;
  void End() {
    if (!q) return;
    Guard g(UserLock());
    q->alive = false;
    while (auto s = q->sent.pop_front()) {
      s->done = true;
      if (s->sender) s->sender->Wake();
    }
    q->timers.clear();
    Queues().erase(q->tid);
    // Senders still holding the queue only set a closed handle, which fails harmlessly.
    CloseHandle(q->event);
    q.reset();
  }
  ~QueueHolder() { End(); }
};
// Reached through a TLS descriptor (the build's dialect): with the window
// manager loaded with the program, a call that returns a fixed offset, no
// look-up of the library's thread storage on every message taken or sent.
thread_local QueueHolder t_queue;

// A thread the platform started ends its queue before it counts as ended
// (its thread-local data goes later, after a wait on the thread returned).
const bool g_endHookSet = [] {
  velmora::SetThreadEndHook([] { t_queue.End(); });
  return true;
}();

struct Hook {
  HHOOK handle;
  int id;
  HOOKPROC proc;
  DWORD tid;  // 0 = every thread
};
std::vector<Hook>& Hooks() {
  static std::vector<Hook> h;
  return h;
}
uintptr_t g_next_hook = 1;
// Hooks installed of each kind (WH_MSGFILTER -1 to WH_MOUSE_LL 14), changed
// under the lock: a kind with none skips the lock and the list, whatever
// other kinds are installed (the class library's creation hook, say).
std::atomic<int> g_hook_counts[WH_MOUSE_LL - WH_MSGFILTER + 1];
UINT_PTR g_next_timer_id = 0x7FFF;  // ids of thread timers (hwnd NULL)

bool InRange(UINT m, UINT first, UINT last) {
  if (first == 0 && last == 0) return true;
  if (last == 0) last = ~0u;
  return m >= first && m <= last;
}

bool MatchWindow(HWND filter, HWND h) {
  if (!filter) return true;
  if (filter == (HWND)-1) return h == nullptr;
  if (h == filter) return true;
  Window* f = W(filter);
  Window* w = W(h);
  return f && w && IsDescendant(f, w);
}

}  // namespace

// A test that replaces the clock wakes every queue's wait: a wait begun on
// real time starts again on the tests' clock, inside the kernel's waits.
static void WakeAllQueues() {
  std::vector<std::shared_ptr<Queue>> all;
  {
    Guard g(UserLock());
    for (auto& [tid, q] : Queues()) all.push_back(q);
  }
  for (auto& q : all) q->Wake();
}

const std::shared_ptr<Queue>& CurrentQueue() {
  if (t_queue.q) return t_queue.q;
  static const bool hooked = (velmora::SetClockChangeHook(WakeAllQueues), true);
  (void)hooked;
  auto q = std::make_shared<Queue>();
  q->tid = GetCurrentThreadId();
  q->event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  {
    Guard g(UserLock());
    Queues()[q->tid] = q;
  }
  t_queue.q = q;
  return t_queue.q;
}

std::shared_ptr<Queue> QueueOf(DWORD tid) {
  auto it = Queues().find(tid);
  return it == Queues().end() ? nullptr : it->second;
}

Queue* FindQueueLocked(DWORD tid) {
  // A thread posting to itself (the common case) needs no look-up.
  if (t_queue.q && t_queue.q->tid == tid) return t_queue.q.get();
  auto it = Queues().find(tid);
  return it == Queues().end() ? nullptr : it->second.get();
}

static DWORD InputBit(UINT message) {
  if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return QS_KEY;
  if (message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE) return QS_MOUSEMOVE;
  return QS_MOUSEBUTTON;
}

// Lock held: the queue is looked at without taking a reference.
void PostInput(Window* w, const MSG& m, bool coalesce) {
  Queue* q = FindQueueLocked(w->tid);
  if (!q) return;
  if (coalesce && !q->input.empty()) {
    MSG& b = q->input.back();
    if (b.message == m.message && b.hwnd == m.hwnd) {
      b = m;
      q->new_input |= InputBit(m.message);
      q->Wake();
      return;
    }
  }
  q->input.push_back(m);
  q->new_input |= InputBit(m.message);
  q->Wake();
}

// ---- hooks --------------------------------------------------------------------------

bool HooksInstalled(int id) {
  return id >= WH_MSGFILTER && id <= WH_MOUSE_LL &&
         g_hook_counts[id - WH_MSGFILTER].load(std::memory_order_relaxed) != 0;
}

bool HasHooks(int id) {
  if (!HooksInstalled(id)) return false;
  Guard g(UserLock());
  DWORD tid = GetCurrentThreadId();
  for (auto& h : Hooks())
    if (h.id == id && (h.tid == 0 || h.tid == tid)) return true;
  return false;
}

static LRESULT CallFrom(size_t start, int id, int code, WPARAM wp, LPARAM lp, bool* called) {
  HOOKPROC proc = nullptr;
  HHOOK handle = nullptr;
  {
    Guard g(UserLock());
    DWORD tid = GetCurrentThreadId();
    auto& hs = Hooks();
    for (size_t i = start; i < hs.size(); ++i)
      if (hs[i].id == id && (hs[i].tid == 0 || hs[i].tid == tid)) {
        proc = hs[i].proc;
        handle = hs[i].handle;
        break;
      }
  }
  if (!proc) return 0;
  if (called) *called = true;
  (void)handle;
  return proc(code, wp, lp);
}

LRESULT CallHooks(int id, int code, WPARAM wp, LPARAM lp, bool* called) {
  if (!HooksInstalled(id)) return 0;
  return CallFrom(0, id, code, wp, lp, called);
}

// ---- calling window procedures -----------------------------------------------------

void RecordMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// known: the window's procedure as the caller just read it under the lock
// (NULL: read here).
static LRESULT CallProcAs(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, WNDPROC known) {
  RecordMessage(hwnd, msg, wp, lp);
  if (HasHooks(WH_CALLWNDPROC)) {
    CWPSTRUCT cwp{lp, wp, msg, hwnd};
    CallHooks(WH_CALLWNDPROC, HC_ACTION, 0, (LPARAM)&cwp);
    known = nullptr;
  }
  // Read after the hook: a hook that subclasses the window gets this message in its procedure.
  WNDPROC proc = known;
  if (!proc) {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return 0;
    proc = w->proc;
  }
  LRESULT r = proc ? proc(hwnd, msg, wp, lp) : 0;
  if (HasHooks(WH_CALLWNDPROCRET)) {
    CWPRETSTRUCT ret{r, lp, wp, msg, hwnd};
    CallHooks(WH_CALLWNDPROCRET, HC_ACTION, 0, (LPARAM)&ret);
  }
  return r;
}

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return CallProcAs(hwnd, msg, wp, lp, nullptr); }

// Runs one message sent to this thread from another; false when none waits.
static bool HandleOneSent(Queue* q) {
  std::shared_ptr<SentMsg> s;
  {
    Guard g(UserLock());
    if (q->sent.empty()) return false;
    s = q->sent.pop_front();
    q->receiving.push_back(s);
  }
  LRESULT r = CallProc(s->hwnd, s->msg, s->wp, s->lp);
  std::shared_ptr<Queue> wake;
  {
    Guard g(UserLock());
    q->receiving.pop_back();
    if (!s->replied) s->result = r;
    s->done = true;
    if (s->cb && s->sender && s->sender->alive) s->sender->replies.push_back(s);
    wake = s->sender;
    s.reset();  // let go before the sender can see it done: it may reuse the record
  }
  // The sender is woken with no lock held, so it need not wait for ours.
  if (wake) wake->Wake();
  return true;
}

static void HandleSentAndReplies(Queue* q) {
  while (HandleOneSent(q)) {
  }
  for (;;) {
    std::shared_ptr<SentMsg> s;
    {
      Guard g(UserLock());
      if (q->replies.empty()) break;
      s = q->replies.front();
      q->replies.pop_front();
    }
    s->cb(s->hwnd, s->msg, s->cbdata, s->result);
  }
}

// The procedures of a few of this thread's own windows, as last read under
// the lock, so that a send to one of them takes no lock at all. They hold
// while g_proc_epoch stays as it was when they were read: every change of a
// procedure and every window that leaves the table bumps it (under the
// lock, after the change). A window of this thread is destroyed only on
// this thread, and its owning thread never changes, so an unchanged epoch
// means the window is still there with that procedure; a procedure set by
// another thread at the same moment is one the send may miss either way,
// as when it is set just after a look under the lock.
thread_local velmora::RecentAnswers<HWND, WNDPROC> t_own_procs;

static bool FindOwnProc(HWND hwnd, WNDPROC* proc) {
  return t_own_procs.Find(g_proc_epoch.load(std::memory_order_acquire), hwnd, proc);
}

// Lock held; w belongs to this thread.
static void RememberOwnProc(const Window* w) {
  t_own_procs.Remember(g_proc_epoch.load(std::memory_order_relaxed), w->handle, w->proc);
}

// Sends to a window of any thread. timeout: INFINITE or ms; block: do not
// answer messages sent to us while waiting. Returns false on timeout/failure.
static bool SendImpl(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, DWORD timeout, bool block, LRESULT* out,
                     bool notify, SENDASYNCPROC cb, ULONG_PTR cbdata) {
  std::shared_ptr<Queue> target;
  WNDPROC proc = nullptr;
  if (!FindOwnProc(hwnd, &proc)) {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    const DWORD tid = w->tid, me = GetCurrentThreadId();
    proc = w->proc;
    if (tid == me) {
      RememberOwnProc(w);
    } else if (tid) {
      target = QueueOf(tid);
      if (!target || !target->alive) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
      }
    }
  }
  if (!target) {
    // The procedure read with the window: one look under the lock.
    LRESULT r = CallProcAs(hwnd, msg, wp, lp, proc);
    if (out) *out = r;
    if (cb) cb(hwnd, msg, cbdata, r);
    return true;
  }
  auto me = CurrentQueue();
  // A waiting send reuses a record of this thread once nobody else holds it
  // (nested sends take further ones), so a send allocates nothing.
  thread_local std::vector<std::shared_ptr<SentMsg>> spare;
  std::shared_ptr<SentMsg> s;
  bool pooled = !notify && !cb;
  if (pooled)
    for (size_t i = spare.size(); i-- > 0;)
      if (spare[i].use_count() == 1) {
        s = std::move(spare[i]);
        spare.erase(spare.begin() + (std::ptrdiff_t)i);
        *s = SentMsg{};
        break;
      }
  if (!s) s = std::make_shared<SentMsg>();
  s->hwnd = hwnd, s->msg = msg, s->wp = wp, s->lp = lp;
  s->notify = notify;
  s->cb = cb;
  s->cbdata = cbdata;
  if (!notify) s->sender = me;
  {
    Guard g(UserLock());
    // A thread that ended since the look above answers nothing: the record
    // must not wait in its queue.
    if (!target->alive) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    target->sent.push_back(s);
  }
  // Woken with no lock held: the receiver can take the message at once.
  target->Wake();
  if (notify || cb) return true;
  struct Recycle {
    std::shared_ptr<SentMsg>& s;
    bool on;
    ~Recycle() {
      if (on && s && spare.size() < 8) spare.push_back(std::move(s));
    }
  } recycle{s, pooled};
  // The clock is read only for a send with a timeout.
  const uint64_t deadline = timeout == INFINITE ? UINT64_MAX : velmora::NowMs() + timeout;
  for (;;) {
    me->Look();
    bool incoming;
    {
      Guard g(UserLock());
      if (s->done) break;
      incoming = !block && (!me->sent.empty() || !me->replies.empty());
    }
    if (incoming) {
      // Messages sent to this thread meanwhile are answered here.
      HandleSentAndReplies(me.get());
      continue;
    }
    if (deadline != UINT64_MAX && velmora::NowMs() >= deadline) {
      Guard g(UserLock());
      if (s->done) break;
      target->sent.remove(s.get());
      s->abandoned = true;
      s->sender.reset();
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    me->Sleep(deadline);
  }
  if (out) *out = s->result;
  return true;
}

LRESULT Send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT r = 0;
  SendImpl(hwnd, msg, wp, lp, INFINITE, false, &r, false, nullptr, 0);
  return r;
}

void KillWindowTimers(HWND hwnd) {
  Guard g(UserLock());
  for (auto& [tid, q] : Queues()) {
    auto& t = q->timers;
    t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }), t.end());
  }
}

void PurgeMessages(HWND hwnd) {
  Guard g(UserLock());
  for (auto& [tid, q] : Queues()) {
    auto gone = [&](const MSG& m) { return m.hwnd == hwnd; };
    q->posted.erase(std::remove_if(q->posted.begin(), q->posted.end(), gone), q->posted.end());
    // Keys stay: they go to the focus when they are read, and the thread's
    // key state follows them (a lost release would leave Shift held).
    for (MSG& m : q->input)
      if (m.hwnd == hwnd && m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) m.hwnd = nullptr;
    q->input.erase(std::remove_if(q->input.begin(), q->input.end(), gone), q->input.end());
  }
}

uint64_t NextTimerDue(Queue* q) {
  uint64_t d = UINT64_MAX;
  for (auto& t : q->timers) d = std::min(d, t.due);
  return d;
}

// Finds a window of this thread that needs WM_PAINT (parents before children).
static Window* FindPaint(Window* w, DWORD tid, HWND filter) {
  for (Window* c : w->children) {
    if (!(c->style & WS_VISIBLE)) continue;
    if (c->tid == tid && NeedsPaint(c) && MatchWindow(filter, c->handle)) return c;
    if (Window* d = FindPaint(c, tid, filter)) return d;
  }
  return nullptr;
}

// The thread's window to get WM_PAINT next, NULL for none. When one window
// alone has a paint pending, the walk over the shown windows is not made: it
// is the answer if the walk would reach it (it and every window above it
// shown, up to the desktop, where the walk starts).
static Window* FindThreadPaint(DWORD tid, HWND filter) {
  Window* only = nullptr;
  if (!PaintsPending(tid, &only)) return nullptr;
  if (!only) return FindPaint(Desktop(), tid, filter);
  Window* desk = Desktop();
  if (only == desk) return nullptr;
  Window* p = only;
  for (; p && p != desk; p = p->parent)
    if (!(p->style & WS_VISIBLE)) return nullptr;
  return p == desk && MatchWindow(filter, only->handle) ? only : nullptr;
}

// Thread keyboard and mouse hooks see input as it leaves the queue; a
// non-zero answer discards the message.
static bool KeyboardHookEats(const MSG& m, bool remove) {
  bool mouse = (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
               (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK);
  if (mouse && HasHooks(WH_MOUSE)) {
    MOUSEHOOKSTRUCT mh{m.pt, m.hwnd, (UINT)(m.message >= WM_MOUSEFIRST ? HTCLIENT : m.wParam), 0};
    return CallHooks(WH_MOUSE, remove ? HC_ACTION : HC_NOREMOVE, m.message, (LPARAM)&mh) != 0;
  }
  bool key = m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_SYSKEYDOWN || m.message == WM_SYSKEYUP;
  if (!key || !HasHooks(WH_KEYBOARD)) return false;
  return CallHooks(WH_KEYBOARD, remove ? HC_ACTION : HC_NOREMOVE, m.wParam, m.lParam) != 0;
}

// One attempt to take a message; false when nothing matches.
static bool TakeMessage(Queue* q, MSG* out, HWND hwnd, UINT first, UINT last, UINT flags) {
  bool remove = flags & PM_REMOVE;
  bool looked = false;
  for (;;) {
    MSG m{};
    bool found = false;
    {
      std::unique_lock<velmora::RecursiveLock> g(UserLock());
      if (!looked) {
        looked = true;
        q->new_input = 0;  // the thread has looked: what is left in the queue no longer wakes a wait
        CheckHover();      // its own locking is then only a recursion
      }
      // Messages sent from other threads (and answers to this thread's
      // SendMessageCallback) come first, handled with the lock released.
      if (!q->sent.empty() || !q->replies.empty()) {
        g.unlock();
        HandleSentAndReplies(q);
        continue;
      }
      for (auto it = q->posted.begin(); it != q->posted.end(); ++it)
        if (MatchWindow(hwnd, it->hwnd) && InRange(it->message, first, last)) {
          m = *it;
          if (remove) q->posted.erase(it);
          found = true;
          break;
        }
      if (!found && q->quit && InRange(WM_QUIT, first, last)) {
        m = MSG{nullptr, WM_QUIT, (WPARAM)q->quit_code, 0, GetTickCount(), {}};
        GetCursorPos(&m.pt);
        if (remove) q->quit = false;
        found = true;
      }
      if (!found) {
        for (auto it = q->input.begin(); it != q->input.end(); ++it) {
          // Keys go where the focus is when they are read, not where it was
          // when they came: keys typed right after a click reach the window
          // the click gave the focus to, even while the thread is slow.
          if (it->message >= WM_KEYFIRST && it->message <= WM_KEYLAST) RouteKeyLocked(&*it, q->tid);
          if (MatchWindow(hwnd, it->hwnd) && InRange(it->message, first, last)) {
            m = *it;
            // Input is mostly taken from the front, where a deque's erase does needless work.
            if (remove && it == q->input.begin()) q->input.pop_front();
            else if (remove) q->input.erase(it);
            found = true;
            break;
          }
        }
      }
      if (!found && InRange(WM_PAINT, first, last)) {
        if (Window* p = FindThreadPaint(q->tid, hwnd)) {
          m = MSG{p->handle, WM_PAINT, 0, 0, GetTickCount(), {}};
          GetCursorPos(&m.pt);
          found = true;
        }
      }
      if (!found && InRange(WM_TIMER, first, last)) {
        uint64_t now = velmora::NowMs();
        Timer* best = nullptr;
        for (auto& t : q->timers)
          if (t.due <= now && MatchWindow(hwnd, t.hwnd) && (!best || t.due < best->due)) best = &t;
        if (best) {
          m = MSG{best->hwnd, WM_TIMER, best->id, (LPARAM)best->proc, (DWORD)now, {}};
          GetCursorPos(&m.pt);
          // The next one counts from now: a late timer fires once, not once per lost period.
          if (remove) best->due = now + best->interval;
          found = true;
        }
      }
      if (found && remove) q->last = m;
    }
    if (!found) return false;
    if (KeyboardHookEats(m, remove)) {
      if (!remove) {
        Guard g(UserLock());
        auto it = std::find_if(q->input.begin(), q->input.end(), [&](const MSG& x) {
          return x.hwnd == m.hwnd && x.message == m.message && x.time == m.time && x.lParam == m.lParam;
        });
        if (it != q->input.end()) q->input.erase(it);
      }
      continue;
    }
    if (remove) SyncKeyState(m);
    if (remove && HasHooks(WH_GETMESSAGE)) CallHooks(WH_GETMESSAGE, HC_ACTION, PM_REMOVE, (LPARAM)&m);
    *out = m;
    return true;
  }
}

static void WaitForQueue(Queue* q) {
  uint64_t due;
  {
    Guard g(UserLock());
    due = NextTimerDue(q);
  }
  due = std::min(due, HoverDeadline());
  DisplayIdle();
  q->Sleep(due);
}

}  // namespace veluser

using namespace veluser;

// ---- public API ------------------------------------------------------------------------

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT flags) {
  Queue* q = CurrentQueue().get();
  MSG m;
  if (!TakeMessage(q, &m, hwnd, first, last, flags)) {
    DisplayIdle();
    return FALSE;
  }
  if (msg) *msg = m;
  return TRUE;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last) {
  Queue* q = CurrentQueue().get();
  MSG m;
  for (;;) {
    q->Look();
    if (TakeMessage(q, &m, hwnd, first, last, PM_REMOVE)) break;
    WaitForQueue(q);
  }
  if (msg) *msg = m;
  return m.message != WM_QUIT;
}

BOOL WINAPI WaitMessage() {
  auto q = CurrentQueue();
  q->Look();
  MSG m;
  if (TakeMessage(q.get(), &m, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
  WaitForQueue(q.get());
  return TRUE;
}

// Queues m on q; the caller wakes q's owner.
static bool Enqueue(Queue* q, const MSG& m) {
  if (!q || !q->alive) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  q->posted.push_back(m);
  q->new_input |= QS_POSTMESSAGE;
  return true;
}

static bool PostTo(Queue* q, const MSG& m) {
  if (!Enqueue(q, m)) return false;
  q->Wake();
  return true;
}

// The queue of tid, held past the lock (lock held).
static std::shared_ptr<Queue> QueueRefLocked(DWORD tid) {
  if (t_queue.q && t_queue.q->tid == tid) return t_queue.q;
  return QueueOf(tid);
}

// A post to one queue wakes its owner once the lock is free: woken while
// the poster still held it, the owner would run at once only to wait on the
// lock for the poster.
BOOL WINAPI PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!hwnd) return PostThreadMessageA(GetCurrentThreadId(), msg, wp, lp);
  std::shared_ptr<Queue> q;
  {
    Guard g(UserLock());
    MSG m{hwnd, msg, wp, lp, (DWORD)velmora::CoarseNowMs(), CursorPosLocked()};
    if (hwnd == HWND_BROADCAST) {
      for (Window* t : Desktop()->children) {
        m.hwnd = t->handle;
        PostTo(FindQueueLocked(t->tid), m);
      }
      return TRUE;
    }
    Window* w = W(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    q = QueueRefLocked(w->tid);
    if (!Enqueue(q.get(), m)) return FALSE;
  }
  q->Wake();
  return TRUE;
}

BOOL WINAPI PostThreadMessageA(DWORD tid, UINT msg, WPARAM wp, LPARAM lp) {
  if (tid == GetCurrentThreadId()) CurrentQueue();
  std::shared_ptr<Queue> q;
  {
    Guard g(UserLock());
    MSG m{nullptr, msg, wp, lp, (DWORD)velmora::CoarseNowMs(), CursorPosLocked()};
    q = QueueRefLocked(tid);
    if (!Enqueue(q.get(), m)) return FALSE;
  }
  q->Wake();
  return TRUE;
}

void WINAPI PostQuitMessage(int code) {
  auto q = CurrentQueue();
  Guard g(UserLock());
  q->quit = true;
  q->quit_code = code;
  q->Wake();
}

LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (hwnd == HWND_BROADCAST) {
    std::vector<HWND> tops;
    {
      Guard g(UserLock());
      for (Window* t : Desktop()->children)
        if (!t->message_only) tops.push_back(t->handle);
    }
    for (HWND t : tops) SendMessageTimeoutA(t, msg, wp, lp, SMTO_NORMAL, 5000, nullptr);
    return 1;
  }
  return Send(hwnd, msg, wp, lp);
}

LRESULT WINAPI SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT flags, UINT timeout,
                                   DWORD_PTR* result) {
  LRESULT r = 0;
  bool ok = SendImpl(hwnd, msg, wp, lp, timeout, (flags & SMTO_BLOCK) != 0, &r, false, nullptr, 0);
  if (result) *result = ok ? (DWORD_PTR)r : 0;
  return ok ? 1 : 0;
}

BOOL WINAPI SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return SendImpl(hwnd, msg, wp, lp, INFINITE, false, nullptr, true, nullptr, 0);
}

BOOL WINAPI SendMessageCallbackA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, SENDASYNCPROC proc, ULONG_PTR data) {
  return SendImpl(hwnd, msg, wp, lp, INFINITE, false, nullptr, false, proc, data);
}

BOOL WINAPI InSendMessage() {
  auto q = CurrentQueue();
  Guard g(UserLock());
  return !q->receiving.empty() && !q->receiving.back()->notify;
}

DWORD WINAPI InSendMessageEx(LPVOID) {
  auto q = CurrentQueue();
  Guard g(UserLock());
  if (q->receiving.empty()) return ISMEX_NOSEND;
  auto& s = q->receiving.back();
  DWORD f = s->notify ? ISMEX_NOTIFY : s->cb ? ISMEX_CALLBACK : ISMEX_SEND;
  if (s->replied) f |= ISMEX_REPLIED;
  return f;
}

BOOL WINAPI ReplyMessage(LRESULT result) {
  auto q = CurrentQueue();
  std::shared_ptr<Queue> wake;
  {
    Guard g(UserLock());
    if (q->receiving.empty()) return FALSE;
    auto& s = q->receiving.back();
    if (s->replied || s->notify) return FALSE;
    s->result = result;
    s->replied = true;
    s->done = true;
    wake = s->sender;
  }
  if (wake) wake->Wake();
  return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  UINT vk = (UINT)msg->wParam;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool caps = GetKeyState(VK_CAPITAL) & 1;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  int ch = -1;
  if (vk >= 'A' && vk <= 'Z') {
    ch = (shift != caps) ? (int)vk : (int)vk + 32;
    if (ctrl) ch = (int)vk - 'A' + 1;
  } else if (vk >= '0' && vk <= '9') {
    static const char shifted[] = ")!@#$%^&*(";
    ch = shift ? shifted[vk - '0'] : (int)vk;
  } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
    ch = '0' + (int)(vk - VK_NUMPAD0);
  } else {
    switch (vk) {
      case VK_SPACE: ch = ' '; break;
      case VK_RETURN: ch = '\r'; break;
      case VK_BACK: ch = 8; break;
      case VK_TAB: ch = 9; break;
      case VK_ESCAPE: ch = 27; break;
      case VK_OEM_1: ch = shift ? ':' : ';'; break;
      case VK_OEM_PLUS: ch = shift ? '+' : '='; break;
      case VK_OEM_COMMA: ch = shift ? '<' : ','; break;
      case VK_OEM_MINUS: ch = shift ? '_' : '-'; break;
      case VK_OEM_PERIOD: ch = shift ? '>' : '.'; break;
      case VK_OEM_2: ch = shift ? '?' : '/'; break;
      case VK_OEM_3: ch = shift ? '~' : '`'; break;
      case VK_OEM_4: ch = shift ? '{' : '['; break;
      case VK_OEM_5: ch = shift ? '|' : '\\'; break;
      case VK_OEM_6: ch = shift ? '}' : ']'; break;
      case VK_OEM_7: ch = shift ? '"' : '\''; break;
      case VK_MULTIPLY: ch = '*'; break;
      case VK_ADD: ch = '+'; break;
      case VK_SUBTRACT: ch = '-'; break;
      case VK_DECIMAL: ch = '.'; break;
      case VK_DIVIDE: ch = '/'; break;
    }
  }
  if (ch < 0) return FALSE;
  UINT cm = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  auto q = CurrentQueue();
  Guard g(UserLock());
  MSG m{msg->hwnd, cm, (WPARAM)ch, msg->lParam, msg->time, msg->pt};
  // The character comes out before anything posted later.
  q->posted.push_front(m);
  q->new_input |= QS_POSTMESSAGE;
  q->Wake();
  return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only a callback registered with SetTimer is called; a posted WM_TIMER
    // cannot make us jump to an arbitrary address.
    TIMERPROC proc = nullptr;
    {
      Guard g(UserLock());
      auto q = CurrentQueue();
      for (auto& t : q->timers)
        if (t.hwnd == msg->hwnd && t.id == msg->wParam && (LPARAM)t.proc == msg->lParam) proc = t.proc;
    }
    if (proc) {
      proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
      return 0;
    }
  }
  if (!msg->hwnd) return 0;
  WNDPROC proc = nullptr;
  unsigned begun = 0;
  // A window of this thread whose procedure is known needs no look under
  // the lock, but for WM_PAINT, which needs the paint count.
  if (msg->message == WM_PAINT || !FindOwnProc(msg->hwnd, &proc)) {
    Guard g(UserLock());
    Window* w = W(msg->hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->tid != GetCurrentThreadId()) return 0;
    proc = w->proc;
    begun = w->paints_begun;
    RememberOwnProc(w);
  }
  LRESULT r = CallProcAs(msg->hwnd, msg->message, msg->wParam, msg->lParam, proc);
  if (msg->message == WM_PAINT) {
    // A window procedure that did not validate must not get WM_PAINT
    // forever. One that painted keeps what was invalidated since its
    // BeginPaint, from another thread too: that is drawn next time.
    Guard g(UserLock());
    if (Window* w = W(msg->hwnd); w && w->paints_begun == begun) {
      w->update.Clear();
      w->erase = w->ncpaint = w->internal_paint = false;
      NotePaintState(w);
    }
  }
  return r;
}

// High word: what the queue holds; low word: what arrived since the thread
// last looked (GetMessage, PeekMessage or this call, which clears what it reports).
static DWORD QueueBits(Queue* q) {
  DWORD s = 0;
  if (!q->posted.empty() || q->quit) s |= QS_POSTMESSAGE;
  if (!q->sent.empty() || !q->replies.empty()) s |= QS_SENDMESSAGE;
  for (auto& m : q->input) s |= InputBit(m.message);
  if (FindThreadPaint(q->tid, nullptr)) s |= QS_PAINT;
  uint64_t now = velmora::NowMs();
  for (auto& t : q->timers)
    if (t.due <= now) s |= QS_TIMER;
  return s;
}

// Posted messages and input count as new until the thread looks; sent
// messages, paint and due timers count while they are there.
static DWORD NewBits(Queue* q, DWORD held) {
  const DWORD looked = QS_POSTMESSAGE | QS_KEY | QS_MOUSEMOVE | QS_MOUSEBUTTON;
  return (held & ~looked) | (held & looked & q->new_input);
}

DWORD WINAPI GetQueueStatus(UINT flags) {
  auto q = CurrentQueue();
  Guard g(UserLock());
  DWORD held = QueueBits(q.get()) & flags;
  DWORD fresh = NewBits(q.get(), held);
  q->new_input &= ~flags;
  return MAKELONG(fresh, held);
}

BOOL WINAPI GetInputState() {
  auto q = CurrentQueue();
  Guard g(UserLock());
  return (QueueBits(q.get()) & (QS_KEY | QS_MOUSEBUTTON)) != 0;
}

DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD ms, DWORD mask, DWORD flags) {
  auto q = CurrentQueue();
  if (count >= MAXIMUM_WAIT_OBJECTS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  if (flags & MWMO_WAITALL) {
    // Waiting for all objects and a message at once is not needed by our
    // callers: the objects alone decide.
    return WaitForMultipleObjects(count, handles, TRUE, ms);
  }
  HANDLE hs[MAXIMUM_WAIT_OBJECTS];
  std::copy(handles, handles + count, hs);
  hs[count] = q->event;
  uint64_t deadline = ms == INFINITE ? UINT64_MAX : velmora::NowMs() + ms;
  // Wakes set the event while this wait lasts.
  q->EnterEventWait();
  struct Leave {
    Queue* q;
    ~Leave() { q->LeaveEventWait(); }
  } leave{q.get()};
  for (;;) {
    q->Unsignal();
    if (count) {
      DWORD r = WaitForMultipleObjects(count, handles, FALSE, 0);
      if (r != WAIT_TIMEOUT) return r;
    }
    DWORD status;
    {
      // Posted messages and input wake the wait only when they arrived since
      // the thread last looked, unless MWMO_INPUTAVAILABLE asks for all.
      Guard g(UserLock());
      status = QueueBits(q.get()) & mask;
      if (!(flags & MWMO_INPUTAVAILABLE)) status = NewBits(q.get(), status);
    }
    if (status) return WAIT_OBJECT_0 + count;
    uint64_t now = velmora::NowMs();
    if (now >= deadline) return WAIT_TIMEOUT;
    uint64_t until = deadline;
    if (mask & QS_TIMER) {
      Guard g(UserLock());
      until = std::min(until, NextTimerDue(q.get()));
    }
    DisplayIdle();
    if (q->EventWaitTime(until) > now) ++t_queue_waits;
    // Until the end read above, not for a time from now: a test's clock
    // moved past it meanwhile ends the wait at once.
    DWORD r = velmora::WaitForAnyUntil(count + 1, hs, q->EventWaitTime(until));
    if (r < WAIT_OBJECT_0 + count) return r;
    if (r == WAIT_FAILED) return r;
    if (r >= WAIT_ABANDONED_0 && r < WAIT_ABANDONED_0 + count) return r;
  }
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, DWORD mask) {
  return MsgWaitForMultipleObjectsEx(count, handles, ms, mask, waitAll ? MWMO_WAITALL : 0);
}

DWORD WINAPI GetMessagePos() {
  auto q = CurrentQueue();
  Guard g(UserLock());
  return (DWORD)MAKELONG(q->last.pt.x, q->last.pt.y);
}

LONG WINAPI GetMessageTime() {
  auto q = CurrentQueue();
  Guard g(UserLock());
  return (LONG)q->last.time;
}

LPARAM WINAPI GetMessageExtraInfo() { return 0; }

UINT WINAPI RegisterWindowMessageA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return AtomForName(name, true);
}

BOOL WINAPI CallMsgFilterA(LPMSG msg, int code) {
  return CallHooks(WH_MSGFILTER, code, 0, (LPARAM)msg) != 0;
}


// ---- timers ------------------------------------------------------------------------------

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  std::shared_ptr<Queue> q;
  Guard g(UserLock());
  if (hwnd) {
    Window* w = W(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    q = QueueOf(w->tid);
  } else {
    q = CurrentQueue();
  }
  if (!q) return 0;
  elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  uint64_t due = velmora::NowMs() + elapse;
  if (!hwnd) {
    bool exists = false;
    for (auto& t : q->timers)
      if (!t.hwnd && t.id == id) exists = true;
    if (!id || !exists) id = ++g_next_timer_id;
  }
  for (auto& t : q->timers)
    if (t.hwnd == hwnd && t.id == id) {
      t.interval = elapse;
      t.due = due;
      t.proc = proc;
      q->Wake();
      return hwnd ? (id ? id : 1) : id;
    }
  q->timers.push_back(Timer{hwnd, id, elapse, due, proc});
  q->Wake();
  return hwnd ? (id ? id : 1) : id;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
  Guard g(UserLock());
  std::shared_ptr<Queue> q;
  if (hwnd) {
    Window* w = W(hwnd);
    if (!w) return FALSE;
    q = QueueOf(w->tid);
  } else {
    q = CurrentQueue();
  }
  if (!q) return FALSE;
  auto& t = q->timers;
  auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
  if (it == t.end()) return FALSE;
  t.erase(it);
  return TRUE;
}

// ---- hooks API -----------------------------------------------------------------------------

HHOOK WINAPI SetWindowsHookExA(int id, HOOKPROC proc, HINSTANCE, DWORD tid) {
  if (!proc || id < WH_MSGFILTER || id > WH_MOUSE_LL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Guard g(UserLock());
  if (id == WH_KEYBOARD_LL || id == WH_MOUSE_LL) tid = 0;
  HHOOK h = (HHOOK)(uintptr_t)(0x10000 + g_next_hook++);
  // Newest first, as Windows calls them.
  Hooks().insert(Hooks().begin(), Hook{h, id, proc, tid});
  g_hook_counts[id - WH_MSGFILTER].fetch_add(1, std::memory_order_relaxed);
  return h;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hook) {
  Guard g(UserLock());
  auto& hs = Hooks();
  auto it = std::find_if(hs.begin(), hs.end(), [&](const Hook& h) { return h.handle == hook; });
  if (it == hs.end()) return FALSE;
  g_hook_counts[it->id - WH_MSGFILTER].fetch_sub(1, std::memory_order_relaxed);
  hs.erase(it);
  return TRUE;
}

LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wp, LPARAM lp) {
  size_t start;
  int id;
  {
    Guard g(UserLock());
    auto& hs = Hooks();
    auto it = std::find_if(hs.begin(), hs.end(), [&](const Hook& h) { return h.handle == hook; });
    if (it == hs.end()) return 0;
    id = it->id;
    start = (size_t)(it - hs.begin()) + 1;
  }
  return CallFrom(start, id, code, wp, lp, nullptr);
}
