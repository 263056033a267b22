// Queues: GetMessage order, filters, WM_QUIT, cross-thread SendMessage
// (blocking, answering sends while waiting, timeouts, notify), timers on
// the manual clock, MsgWaitForMultipleObjects, hooks, window data.
#include <atomic>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <thread>

#include "ChildProcess.h"
#include "CountAllocs.h"
#include "TestWait.h"
#include "mouseevent.h"
#include "platform_test_queue.h"
#include "test_util.h"

using veltest::t_allocs;
using veltest::t_count_allocs;
using namespace usertest;

namespace {

class Queue : public UserTest {};

struct Worker {
  HANDLE thread = nullptr;
  std::function<void()> body;
  static DWORD WINAPI Run(LPVOID p) {
    static_cast<Worker*>(p)->body();
    return 0;
  }
  void Start(std::function<void()> f) {
    body = std::move(f);
    thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  // Pumps this thread's messages until the worker ends (bounded).
  bool PumpUntilDone(DWORD ms = 10000) {
    for (;;) {
      DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, ms, QS_ALLINPUT);
      if (r == WAIT_OBJECT_0) return true;
      if (r != WAIT_OBJECT_0 + 1) return false;
      PlatformTest_RunUntilIdle();
    }
  }
  ~Worker() {
    if (thread) {
      WaitForSingleObject(thread, 10000);
      CloseHandle(thread);
    }
  }
};

TEST_F(Queue, GetMessageTakesKindsInWindowsOrder) {
  PlatformTest_UseManualClock();
  HWND w = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  PlatformTest_RunUntilIdle();
  SetTimer(w, 9, 10, nullptr);
  PlatformTest_AdvanceClock(10);
  InvalidateRect(w, nullptr, FALSE);
  PlatformTest_Key('A', TRUE);
  PostMessage(w, WM_USER, 1, 0);
  PostMessage(w, WM_USER, 2, 0);
  // A message sent from another thread waits in the queue too.
  Worker t;
  t.Start([&] { SendMessage(w, WM_USER + 1, 0, 0); });
  ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_SENDMESSAGE), (DWORD)WAIT_OBJECT_0);
  ClearLog();
  MSG m;
  std::vector<std::pair<UINT, WPARAM>> got;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    got.emplace_back(m.message, m.message == WM_USER ? m.wParam : 0);
    DispatchMessage(&m);
    if (m.message == WM_TIMER) break;
  }
  // The sent message ran inside PeekMessage, before anything was returned.
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log()[0].msg, (UINT)WM_USER + 1);
  EXPECT_EQ(got, (std::vector<std::pair<UINT, WPARAM>>{
                     {WM_USER, 1}, {WM_USER, 2}, {WM_KEYDOWN, 0}, {WM_PAINT, 0}, {WM_TIMER, 0}}));
  PlatformTest_Key('A', FALSE);
  KillTimer(w, 9);
}

// A posted message carries the tick count and the cursor of its post: the
// tick exactly on the manual clock; on the real one at most a scheduler
// tick behind a count read before the post (50 ms allowed), never ahead
// of one read after.
TEST_F(Queue, PostedMessagesCarryTheTickCountAndCursorOfThePost) {
  HWND w = MakeTop("LogWnd", WS_POPUP, 0, 0, 100, 100);
  SetCursorPos(33, 44);
  PlatformTest_RunUntilIdle();
  for (bool manual : {true, false}) {
    SCOPED_TRACE(manual ? "manual clock" : "real clock");
    if (manual) {
      PlatformTest_UseManualClock();
      PlatformTest_AdvanceClock(1234);
    } else {
      PlatformTest_UseRealClock();
    }
    for (HWND target : {w, (HWND) nullptr}) {
      const DWORD before = GetTickCount();
      if (target)
        PostMessage(target, WM_USER, 7, 0);
      else
        PostThreadMessage(GetCurrentThreadId(), WM_USER, 7, 0);
      const DWORD after = GetTickCount();
      MSG m;
      ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER, WM_USER, PM_REMOVE));
      EXPECT_EQ(m.hwnd, target);
      EXPECT_EQ(m.wParam, 7u);
      if (manual) {
        EXPECT_EQ(m.time, before);
      } else {
        EXPECT_LE(DWORD(after - m.time), DWORD(after - before) + 50u) << before << " " << m.time << " " << after;
      }
      EXPECT_EQ(m.pt.x, 33);
      EXPECT_EQ(m.pt.y, 44);
    }
  }
}

TEST_F(Queue, PeekFiltersAndNoRemove) {
  HWND a = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  HWND b = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  PostMessage(a, WM_USER + 5, 0, 0);
  PostMessage(b, WM_USER + 6, 0, 0);
  PostMessage(a, WM_USER + 7, 0, 0);
  PostThreadMessage(GetCurrentThreadId(), WM_USER + 8, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, (UINT)WM_USER + 6);
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 7, WM_USER + 8, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_USER + 7);
  ASSERT_TRUE(PeekMessage(&m, (HWND)-1, 0, 0, PM_REMOVE));  // thread messages only
  EXPECT_EQ(m.message, (UINT)WM_USER + 8);
  EXPECT_EQ(m.hwnd, nullptr);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_USER + 5);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_USER + 6);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queue, QuitComesAfterPostedMessages) {
  PostQuitMessage(3);
  PostThreadMessage(GetCurrentThreadId(), WM_USER, 0, 0);
  MSG m;
  EXPECT_TRUE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, (UINT)WM_USER);
  EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, (UINT)WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queue, CrossThreadSendRunsOnOwnerAndReturnsResult) {
  HWND w = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  static DWORD handled_on;
  handled_on = 0;
  SetOverride([](HWND, UINT msg, WPARAM wp, LPARAM, bool* h) -> LRESULT {
    if (msg != WM_USER) return 0;
    *h = true;
    handled_on = GetCurrentThreadId();
    return (LRESULT)wp * 2;
  });
  std::atomic<LRESULT> result{0};
  std::atomic<bool> returned{false};
  Worker t;
  t.Start([&] {
    result = SendMessage(w, WM_USER, 21, 0);
    returned = true;
  });
  // The sender blocks until the owner thread pumps.
  ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_SENDMESSAGE), (DWORD)WAIT_OBJECT_0);
  EXPECT_FALSE(returned);
  ASSERT_TRUE(t.PumpUntilDone());
  EXPECT_EQ(result, 42);
  EXPECT_EQ(handled_on, GetCurrentThreadId());
}

// A send between two threads costs each side about one wait on its queue:
// the sender blocks once for its answer, the owner wakes once per message.
// A thread that ends with a send still queued answers it with 0.
TEST_F(Queue, CrossThreadSendWaitsOncePerSideAndOwnerEndAnswersZero) {
  WNDCLASS wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    return m == WM_USER ? (LRESULT)wp + 1 : DefWindowProc(h, m, wp, lp);
  };
  wc.lpszClassName = "SendRoundTrip";
  RegisterClass(&wc);
  std::atomic<HWND> w{nullptr};
  std::atomic<ULONGLONG> owner_waits{0};
  Worker owner;
  owner.Start([&] {
    w = CreateWindowEx(0, "SendRoundTrip", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ULONGLONG before = PlatformTest_QueueWaits();
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
    owner_waits = PlatformTest_QueueWaits() - before;
    DestroyWindow(w);
  });
  ASSERT_TRUE(veltest::WaitUntil([&] { return w.load() != nullptr; }));
  const int n = 2000;
  ULONGLONG before = PlatformTest_QueueWaits();
  int wrong = 0;
  for (int i = 0; i < n; ++i)
    if (SendMessage(w, WM_USER, i, 0) != i + 1) ++wrong;
  ULONGLONG sender_waits = PlatformTest_QueueWaits() - before;
  PostThreadMessage(GetThreadId(owner.thread), WM_QUIT, 0, 0);
  ASSERT_EQ(WaitForSingleObject(owner.thread, 10000), (DWORD)WAIT_OBJECT_0);
  EXPECT_EQ(wrong, 0);
  EXPECT_LE(sender_waits, 2u * n);
  EXPECT_LE(owner_waits.load(), 2u * n);

  std::atomic<HWND> w2{nullptr};
  Worker ender;
  ender.Start([&] {
    w2 = CreateWindowEx(0, "SendRoundTrip", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Ends, unanswered, as soon as a send has arrived.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_SENDMESSAGE);
  });
  ASSERT_TRUE(veltest::WaitUntil([&] { return w2.load() != nullptr; }));
  EXPECT_EQ(SendMessage(w2, WM_USER, 5, 0), 0);
  DWORD_PTR r = 9;
  EXPECT_FALSE(SendMessageTimeout(w2, WM_USER, 5, 0, SMTO_NORMAL, 10000, &r));
}

// Posts between two threads each asleep in a wait for messages: every post
// wakes its owner and the answers come back in order. Posts racing the owner's end are taken or refused, never lost in
// a freed queue; once it ended they are refused.
TEST_F(Queue, CrossThreadPostsWakeTheOwnerAndRaceItsEnd) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "PostRoundTrip";
  RegisterClass(&wc);
  const DWORD me = GetCurrentThreadId();
  std::atomic<HWND> w{nullptr};
  Worker owner;
  owner.Start([&] {
    w = CreateWindowEx(0, "PostRoundTrip", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0) && m.message != WM_USER + 5)
      if (m.message == WM_USER + 2) PostThreadMessage(me, WM_USER + 3, m.wParam + 1, 0);
    DestroyWindow(w);
  });
  ASSERT_TRUE(veltest::WaitUntil([&] { return w.load() != nullptr; }));
  auto answer = [] {
    MSG m;
    for (;;) {
      if (PeekMessage(&m, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE)) return (long)m.wParam;
      if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_POSTMESSAGE) == WAIT_TIMEOUT) return -1L;
    }
  };
  int wrong = 0;
  for (int i = 0; i < 2000 && wrong < 10; ++i) {
    ASSERT_TRUE(PostMessage(w, WM_USER + 2, i, 0));
    if (answer() != i + 1) ++wrong;
  }
  EXPECT_EQ(wrong, 0);

  const DWORD tid = GetThreadId(owner.thread);
  const HWND target = w.load();
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0}, taken{0};
  std::vector<std::thread> posters;
  for (int k = 0; k < 3; ++k)
    posters.emplace_back([&, k] {
      while (!stop.load()) {
        const BOOL ok = k == 0 ? PostThreadMessage(tid, WM_USER + 4, 0, 0) : PostMessage(target, WM_USER + 4, 0, 0);
        const DWORD err = GetLastError();
        if (ok)
          ++taken;
        else if (err != ERROR_INVALID_THREAD_ID && err != ERROR_INVALID_WINDOW_HANDLE)
          ++bad;
      }
    });
  ASSERT_TRUE(veltest::WaitUntil([&] { return taken.load() > 100; }));
  PostMessage(target, WM_USER + 5, 0, 0);
  EXPECT_EQ(WaitForSingleObject(owner.thread, 10000), (DWORD)WAIT_OBJECT_0);
  stop = true;
  for (auto& t : posters) t.join();
  EXPECT_EQ(bad.load(), 0);
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessage(tid, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_THREAD_ID);
  SetLastError(0);
  EXPECT_FALSE(PostMessage(target, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
}

// Posted messages in and out in any mix against a plain list: taken in
// order, filtered by window and by range from the middle, a character
// translated to the front, a destroyed window's messages dropped, through
// growth and wrap-around of the queue's storage.
TEST_F(Queue, PostedMessagesKeepTheirOrderThroughAnyMixOfPostsAndFilteredTakes) {
  HWND w[3] = {MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10), MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10),
               MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10)};
  std::deque<std::pair<HWND, UINT>> model;
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  auto take = [&](HWND filter, UINT first, UINT last) {
    MSG m;
    BOOL got = PeekMessage(&m, filter, first, last, PM_REMOVE);
    auto it = std::find_if(model.begin(), model.end(), [&](const std::pair<HWND, UINT>& x) {
      return (!filter || x.first == filter) && (first == 0 && last == 0 ? true : x.second >= first && x.second <= last);
    });
    ASSERT_EQ(it != model.end(), got != FALSE);
    if (!got) return;
    EXPECT_EQ(it->first, m.hwnd);
    EXPECT_EQ(it->second, m.message);
    model.erase(it);
  };
  for (int step = 0; step < 4000 && !HasFailure(); ++step) {
    switch (next(8)) {
      case 0:
      case 1:
      case 2: {
        int k = 1 + (int)next(12);  // bursts grow the storage
        for (int i = 0; i < k; ++i) {
          HWND h = w[next(3)];
          UINT msg = WM_USER + next(50);
          ASSERT_TRUE(PostMessage(h, msg, 0, 0));
          model.emplace_back(h, msg);
        }
        break;
      }
      case 3: take(nullptr, 0, 0); break;
      case 4: take(w[next(3)], 0, 0); break;
      case 5: {
        UINT first = WM_USER + next(50);
        take(nullptr, first, first + next(5));
        break;
      }
      case 6: {
        MSG key{w[next(3)], WM_KEYDOWN, 'A', 0, 0, {}};
        ASSERT_TRUE(TranslateMessage(&key));
        model.emplace_front(key.hwnd, (UINT)WM_CHAR);
        break;
      }
      case 7:
        for (int i = 0; i < 3; ++i) take(nullptr, 0, 0);
        break;
    }
  }
  // A destroyed window's posted messages go with it; the others stay in order.
  DestroyWindow(w[1]);
  model.erase(std::remove_if(model.begin(), model.end(), [&](const std::pair<HWND, UINT>& x) { return x.first == w[1]; }),
              model.end());
  MSG m;
  while (PeekMessage(&m, nullptr, WM_USER, WM_USER + 100, PM_REMOVE) || PeekMessage(&m, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE)) {
    ASSERT_FALSE(model.empty());
    // WM_CHAR is outside the first range: take the model's first of the same kind.
    auto it = std::find_if(model.begin(), model.end(), [&](const std::pair<HWND, UINT>& x) {
      return m.message == WM_CHAR ? x.second == WM_CHAR : x.second != WM_CHAR;
    });
    ASSERT_NE(it, model.end());
    EXPECT_EQ(it->first, m.hwnd);
    EXPECT_EQ(it->second, m.message);
    model.erase(it);
  }
  EXPECT_TRUE(model.empty());
}

// Once warm, posting, taking and dispatching on one thread allocates nothing,
// and neither does a post from another thread.
TEST_F(Queue, PostedMessagesAllocateNothingOnceWarm) {
  // A class of its own: the logging test window keeps what it is sent.
  WNDCLASS wc{};
  wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    return msg == WM_USER ? (LRESULT)wp + 1 : DefWindowProc(h, msg, wp, lp);
  };
  wc.lpszClassName = "QuietWnd";
  RegisterClass(&wc);
  HWND w = MakeTop("QuietWnd", WS_POPUP, 0, 0, 10, 10);
  MSG m;
  for (int i = 0; i < 64; ++i) PostMessage(w, WM_USER, i, 0);  // the room the test needs
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  long wrong = 0;
  t_allocs = 0;
  t_count_allocs = true;
  for (int i = 0; i < 500; ++i) {
    PostMessage(w, WM_USER, i, 0);
    if (i % 7 == 0) PostMessage(w, WM_USER, i, 0);
    while (PeekMessage(&m, w, WM_USER, WM_USER, PM_REMOVE))
      if (DispatchMessage(&m) != (LRESULT)m.wParam + 1) ++wrong;
  }
  t_count_allocs = false;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(t_allocs, 0);

  // The same from another thread, the owner taking them as they come.
  std::atomic<long> allocs{-1};
  HANDLE warm = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  Worker t;
  t.Start([&] {
    for (int i = 0; i < 50; ++i) PostMessage(w, WM_USER, i, 0);
    if (WaitForSingleObject(warm, 10000) != WAIT_OBJECT_0) return;
    t_allocs = 0;
    t_count_allocs = true;
    for (int i = 0; i < 50; ++i) PostMessage(w, WM_USER, i, 0);
    t_count_allocs = false;
    allocs = t_allocs;
  });
  int taken = 0;
  while (taken < 100) {
    if (taken == 50) SetEvent(warm);
    if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_POSTMESSAGE), (DWORD)WAIT_OBJECT_0)
          << taken << " taken";
      continue;
    }
    if (m.message == WM_USER) ++taken;
    DispatchMessage(&m);
  }
  ASSERT_TRUE(t.PumpUntilDone());
  CloseHandle(warm);
  EXPECT_EQ(allocs, 0);
}

// Once warm, a cross-thread send allocates nothing on the sending thread.
TEST_F(Queue, CrossThreadSendAllocatesNothingOnceWarm) {
  HWND w = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  SetOverride([](HWND, UINT msg, WPARAM wp, LPARAM, bool* h) -> LRESULT {
    if (msg != WM_USER) return 0;
    *h = true;
    return (LRESULT)wp + 1;
  });
  std::atomic<long> allocs{-1}, wrong{0};
  Worker t;
  t.Start([&] {
    for (int i = 0; i < 50; ++i) SendMessage(w, WM_USER, i, 0);  // warm-up
    t_allocs = 0;
    t_count_allocs = true;
    for (int i = 0; i < 500; ++i)
      if (SendMessage(w, WM_USER, i, 0) != i + 1) ++wrong;
    t_count_allocs = false;
    allocs = t_allocs;
  });
  ASSERT_TRUE(t.PumpUntilDone());
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(allocs, 0);
}

// Two threads sending at once keep the owner's queue from ever draining, and
// one of them waits with a timeout: still no send allocates once warm.
TEST_F(Queue, ConcurrentSendsAllocateNothingOnceWarm) {
  HWND w = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  SetOverride([](HWND, UINT msg, WPARAM wp, LPARAM, bool* h) -> LRESULT {
    if (msg != WM_USER) return 0;
    *h = true;
    return (LRESULT)wp + 1;
  });
  std::atomic<long> allocs{0}, wrong{0};
  auto body = [&](bool timed) {
    auto send = [&](int i) {
      if (!timed) return (LRESULT)SendMessage(w, WM_USER, i, 0);
      DWORD_PTR r = 0;
      if (!SendMessageTimeout(w, WM_USER, i, 0, SMTO_NORMAL, 60000, &r)) return (LRESULT)-1;
      return (LRESULT)r;
    };
    for (int i = 0; i < 50; ++i) send(i);  // warm-up
    t_allocs = 0;
    t_count_allocs = true;
    for (int i = 0; i < 2000; ++i)
      if (send(i) != i + 1) ++wrong;
    t_count_allocs = false;
    allocs += t_allocs;
  };
  Worker a, b;
  a.Start([&] { body(false); });
  b.Start([&] { body(true); });
  ASSERT_TRUE(a.PumpUntilDone());
  ASSERT_TRUE(b.PumpUntilDone());
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(allocs, 0);
}

TEST_F(Queue, OwnerSendingBackWhileHandlingDoesNotDeadlock) {
  HWND mine = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  static HWND theirs;
  theirs = nullptr;
  SetOverride([](HWND hwnd, UINT msg, WPARAM wp, LPARAM, bool* h) -> LRESULT {
    if (msg == WM_USER) {
      // Handling a message from the worker, send one back to the worker's window.
      *h = true;
      if (GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId()) return 0;
      return SendMessage((HWND)wp, WM_USER + 1, 5, 0) + 1;
    }
    if (msg == WM_USER + 1) {
      *h = true;
      return 100 + (LRESULT)wp;
    }
    return 0;
  });
  std::atomic<LRESULT> result{0};
  std::atomic<DWORD> inner_thread{0};
  Worker t;
  t.Start([&] {
    theirs = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
    inner_thread = GetCurrentThreadId();
    result = SendMessage(mine, WM_USER, (WPARAM)theirs, 0);
    DestroyWindow(theirs);
  });
  ASSERT_TRUE(t.PumpUntilDone());
  EXPECT_EQ(result, 106);
  bool seen = false;
  for (auto& e : Log())
    if (e.msg == WM_USER + 1) seen = true;
  EXPECT_TRUE(seen);
}

TEST_F(Queue, SendMessageTimeoutAndNotify) {
  HWND w = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  std::atomic<int> ok{-1};
  std::atomic<DWORD> err{0};
  Worker t;
  t.Start([&] {
    DWORD_PTR r = 77;
    ok = (int)SendMessageTimeout(w, WM_USER, 0, 0, SMTO_NORMAL, 50, &r);
    err = GetLastError();
    SendNotifyMessage(w, WM_USER + 1, 9, 0);  // returns at once
  });
  // This thread does not pump while the worker waits: it times out.
  ASSERT_EQ(WaitForSingleObject(t.thread, 10000), (DWORD)WAIT_OBJECT_0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(err, (DWORD)ERROR_TIMEOUT);
  ClearLog();
  PlatformTest_RunUntilIdle();
  // The abandoned message is never handled; the notification is.
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0].msg, (UINT)WM_USER + 1);
  EXPECT_EQ(Log()[0].wp, 9u);
}

TEST_F(Queue, ReplyMessageAndSendMessageCallback) {
  HWND w = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  static bool in_send_after_reply;
  SetOverride([](HWND, UINT msg, WPARAM, LPARAM, bool* h) -> LRESULT {
    if (msg != WM_USER) return 0;
    *h = true;
    EXPECT_TRUE(InSendMessage());
    EXPECT_TRUE(ReplyMessage(5));
    EXPECT_FALSE(ReplyMessage(6));  // one answer only
    in_send_after_reply = (InSendMessageEx(nullptr) & ISMEX_REPLIED) != 0;
    return 9;  // ignored: the sender already has its answer
  });
  std::atomic<LRESULT> r{0};
  static std::atomic<int> callbacks;
  static std::atomic<LRESULT> cb_result;
  callbacks = 0;
  Worker t;
  t.Start([&] {
    r = SendMessage(w, WM_USER, 0, 0);
    SendMessageCallback(
        w, WM_USER, 0, 0, [](HWND, UINT, ULONG_PTR data, LRESULT res) { cb_result = res + (LRESULT)data, ++callbacks; },
        100);
    // The answer arrives as this thread takes its messages.
    MSG m;
    while (callbacks == 0 && MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0)
      PeekMessage(&m, nullptr, 0, 0, PM_REMOVE);
  });
  ASSERT_TRUE(t.PumpUntilDone());
  EXPECT_EQ(r, 5);
  EXPECT_TRUE(in_send_after_reply);
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(cb_result, 105);
  EXPECT_FALSE(InSendMessage());
}

TEST_F(Queue, SendToWindowOfEndedThreadFails) {
  HWND w = nullptr;
  {
    Worker t;
    t.Start([&] { w = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10); });
    WaitForSingleObject(t.thread, 10000);
  }
  ASSERT_TRUE(w);
  EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 0);
  DWORD_PTR r;
  EXPECT_FALSE(SendMessageTimeout(w, WM_USER, 0, 0, SMTO_NORMAL, INFINITE, &r));
}

TEST_F(Queue, TimerSetFromAnotherThreadFiresOnOwner) {
  PlatformTest_UseManualClock();
  HWND w = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  static DWORD timer_thread;
  timer_thread = 0;
  SetOverride([](HWND, UINT msg, WPARAM, LPARAM, bool*) -> LRESULT {
    if (msg == WM_TIMER) timer_thread = GetCurrentThreadId();
    return 0;
  });
  {
    Worker t;
    t.Start([&] { SetTimer(w, 4, 50, nullptr); });
    WaitForSingleObject(t.thread, 10000);
  }
  PlatformTest_AdvanceAndRun(50);
  EXPECT_EQ(timer_thread, GetCurrentThreadId());
  KillTimer(w, 4);
}

TEST_F(Queue, TimersFollowTheManualClockWithoutPilingUp) {
  PlatformTest_UseManualClock();
  HWND w = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  auto count = [] {
    int n = 0;
    for (auto& e : Log()) n += e.msg == WM_TIMER;
    return n;
  };
  SetTimer(w, 1, 50, nullptr);
  ClearLog();
  for (int i = 0; i < 20; ++i) PlatformTest_AdvanceAndRun(50);
  EXPECT_EQ(count(), 20);
  ClearLog();
  PlatformTest_AdvanceAndRun(1000);
  EXPECT_EQ(count(), 1);
  ClearLog();
  PlatformTest_AdvanceAndRun(49);
  EXPECT_EQ(count(), 0);
  PlatformTest_AdvanceAndRun(1);
  EXPECT_EQ(count(), 1);
  // Setting the same id again restarts it; KillTimer stops it.
  SetTimer(w, 1, 100, nullptr);
  ClearLog();
  PlatformTest_AdvanceAndRun(50);
  EXPECT_EQ(count(), 0);
  EXPECT_TRUE(KillTimer(w, 1));
  EXPECT_FALSE(KillTimer(w, 1));
  PlatformTest_AdvanceAndRun(1000);
  EXPECT_EQ(count(), 0);
}

TEST_F(Queue, BlockedGetMessageWakesForTimerWhenClockAdvances) {
  PlatformTest_UseManualClock();
  std::atomic<int> timers{0};
  std::atomic<int> quit_code{0};
  Worker t;
  t.Start([&] {
    UINT_PTR id = SetTimer(nullptr, 0, 50, nullptr);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0)) {
      if (m.message == WM_TIMER && ++timers == 3) PostQuitMessage(7);
    }
    quit_code = (int)m.wParam;
    KillTimer(nullptr, id);
  });
  for (int i = 0; i < 3; ++i) {
    // The worker sleeps in GetMessage until the clock reaches its timer.
    ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 10000));
    EXPECT_EQ(timers, i);
    PlatformTest_AdvanceClock(50);
  }
  ASSERT_EQ(WaitForSingleObject(t.thread, 10000), (DWORD)WAIT_OBJECT_0);
  EXPECT_EQ(timers, 3);
  EXPECT_EQ(quit_code, 7);
}

TEST_F(Queue, TimerCallbacksAndThreadTimers) {
  PlatformTest_UseManualClock();
  static int calls;
  calls = 0;
  HWND w = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  TIMERPROC proc = [](HWND, UINT, UINT_PTR, DWORD) { ++calls; };
  SetTimer(w, 2, 30, proc);
  UINT_PTR tid = SetTimer(nullptr, 0, 30, proc);
  ASSERT_NE(tid, 0u);
  ClearLog();
  PlatformTest_AdvanceAndRun(30);
  EXPECT_EQ(calls, 2);
  for (auto& e : Log()) EXPECT_NE(e.msg, (UINT)WM_TIMER);  // the callback, not the procedure
  KillTimer(w, 2);
  KillTimer(nullptr, tid);
  // A posted WM_TIMER naming a function that is no timer's callback does not call it.
  PostMessage(w, WM_TIMER, 3, (LPARAM)proc);
  calls = 0;
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(calls, 0);
}

TEST_F(Queue, MsgWaitReturnsForObjectsMessagesAndTimeout) {
  PlatformTest_UseManualClock();
  HANDLE ev = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  SetEvent(ev);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_ALLINPUT), (DWORD)WAIT_OBJECT_0);
  ResetEvent(ev);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_ALLINPUT), (DWORD)WAIT_TIMEOUT);
  PostThreadMessage(GetCurrentThreadId(), WM_USER, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_ALLINPUT), (DWORD)WAIT_OBJECT_0 + 1);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_TIMER), (DWORD)WAIT_TIMEOUT);
  MSG m;
  PeekMessage(&m, nullptr, 0, 0, PM_REMOVE);
  // A worker sets the event while we wait with a timeout on the manual clock.
  Worker t;
  t.Start([&] {
    PlatformTest_WaitForTimedWaiters(1, 10000);
    SetEvent(ev);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 5000, QS_ALLINPUT), (DWORD)WAIT_OBJECT_0);
  CloseHandle(ev);
}

TEST_F(Queue, Hooks) {
  HWND w = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  static std::vector<UINT> getmsg, callwnd;
  static HHOOK h1, h2;
  getmsg.clear();
  callwnd.clear();
  h1 = SetWindowsHookEx(
      WH_GETMESSAGE,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        getmsg.push_back(((MSG*)lp)->message);
        if (((MSG*)lp)->message == WM_USER + 3) ((MSG*)lp)->message = WM_USER + 4;  // hooks may change it
        return CallNextHookEx(h1, code, wp, lp);
      },
      nullptr, GetCurrentThreadId());
  h2 = SetWindowsHookEx(
      WH_CALLWNDPROC,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        callwnd.push_back(((CWPSTRUCT*)lp)->message);
        return CallNextHookEx(h2, code, wp, lp);
      },
      nullptr, GetCurrentThreadId());
  PostMessage(w, WM_USER + 3, 0, 0);
  SendMessage(w, WM_USER + 2, 0, 0);
  ClearLog();
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(getmsg, std::vector<UINT>{WM_USER + 3});
  EXPECT_EQ(callwnd, (std::vector<UINT>{WM_USER + 2, WM_USER + 4}));
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0].msg, (UINT)WM_USER + 4);
  EXPECT_TRUE(UnhookWindowsHookEx(h1));
  EXPECT_TRUE(UnhookWindowsHookEx(h2));
  EXPECT_FALSE(UnhookWindowsHookEx(h2));
  // Message filter hooks answer CallMsgFilter.
  static HHOOK hf;
  hf = SetWindowsHookEx(
      WH_MSGFILTER, [](int code, WPARAM, LPARAM) -> LRESULT { return code == MSGF_USER + 1; }, nullptr,
      GetCurrentThreadId());
  MSG m{};
  EXPECT_TRUE(CallMsgFilter(&m, MSGF_USER + 1));
  EXPECT_FALSE(CallMsgFilter(&m, MSGF_USER));
  UnhookWindowsHookEx(hf);
}

TEST_F(Queue, LowLevelHooksSeeAndSwallowInput) {
  HWND w = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  SetFocus(w);
  static std::vector<DWORD> keys;
  static int mice;
  keys.clear();
  mice = 0;
  HHOOK k = SetWindowsHookEx(
      WH_KEYBOARD_LL,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        auto* kb = (KBDLLHOOKSTRUCT*)lp;
        keys.push_back(kb->vkCode);
        return kb->vkCode == 'Q';  // swallow Q
      },
      nullptr, 0);
  HHOOK m = SetWindowsHookEx(
      WH_MOUSE_LL, [](int, WPARAM, LPARAM) -> LRESULT { return ++mice, 0; }, nullptr, 0);
  ClearLog();
  PlatformTest_TypeText("qw");
  PlatformTest_MouseMove(10, 10);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(keys, (std::vector<DWORD>{'Q', 'Q', 'W', 'W'}));
  EXPECT_EQ(mice, 1);
  std::string typed;
  for (auto& e : Log())
    if (e.msg == WM_CHAR) typed += (char)e.wp;
  EXPECT_EQ(typed, "w");
  UnhookWindowsHookEx(k);
  UnhookWindowsHookEx(m);
}

TEST_F(Queue, ThreadInputHooksCanDiscard) {
  HWND w = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  SetFocus(w);
  PlatformTest_RunUntilIdle();
  static int keys, mice;
  keys = mice = 0;
  HHOOK k = SetWindowsHookEx(
      WH_KEYBOARD, [](int, WPARAM wp, LPARAM) -> LRESULT { return ++keys, wp == 'Z'; }, nullptr,
      GetCurrentThreadId());
  HHOOK m = SetWindowsHookEx(
      WH_MOUSE, [](int, WPARAM wp, LPARAM) -> LRESULT { return ++mice, wp == WM_LBUTTONDOWN; }, nullptr,
      GetCurrentThreadId());
  ClearLog();
  PlatformTest_TypeText("zy");
  PlatformTest_Click(10, 10);
  PlatformTest_RunUntilIdle();
  std::string typed;
  int downs = 0, ups = 0;
  for (auto& e : Log()) {
    if (e.msg == WM_CHAR) typed += (char)e.wp;
    downs += e.msg == WM_LBUTTONDOWN;
    ups += e.msg == WM_LBUTTONUP;
  }
  EXPECT_EQ(typed, "y");
  EXPECT_EQ(keys, 4);
  EXPECT_EQ(mice, 2);
  EXPECT_EQ(downs, 0);
  EXPECT_EQ(ups, 1);
  UnhookWindowsHookEx(k);
  UnhookWindowsHookEx(m);
}

// Input wakes a wait only when it arrived since the thread last looked at its
// queue; input seen and left there does not (unless MWMO_INPUTAVAILABLE).
TEST_F(Queue, MsgWaitWakesForNewInputOnly) {
  PlatformTest_UseManualClock();
  HWND w = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  ASSERT_EQ(GetFocus(), w);
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  auto wait = [](DWORD flags) { return MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_KEY, flags); };
  EXPECT_EQ(wait(0), (DWORD)WAIT_TIMEOUT);
  PlatformTest_Key('A', TRUE);
  EXPECT_EQ(wait(0), (DWORD)WAIT_OBJECT_0);
  EXPECT_EQ(wait(0), (DWORD)WAIT_OBJECT_0);  // waiting is not looking
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_USER, WM_USER, PM_NOREMOVE));  // looks, leaves the key
  EXPECT_EQ(wait(0), (DWORD)WAIT_TIMEOUT);
  EXPECT_EQ(GetQueueStatus(QS_KEY), (DWORD)MAKELONG(0, QS_KEY));  // held, not new
  EXPECT_EQ(wait(MWMO_INPUTAVAILABLE), (DWORD)WAIT_OBJECT_0);
  PlatformTest_Key('A', FALSE);
  EXPECT_EQ(wait(0), (DWORD)WAIT_OBJECT_0);
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_EQ(wait(0), (DWORD)WAIT_TIMEOUT);
}

// Posted messages follow the same rule: one seen by a peek, or reported by
// GetQueueStatus, no longer wakes a wait for QS_POSTMESSAGE or QS_ALLINPUT.
TEST_F(Queue, MsgWaitWakesForNewPostedMessagesOnly) {
  PlatformTest_UseManualClock();
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  const DWORD tid = GetCurrentThreadId();
  struct Case {
    const char* name;
    std::function<void()> look;  // what the thread does after the post
    DWORD expect_wait;           // the following wait
  } cases[] = {
      {"not looked at", [] {}, WAIT_OBJECT_0},
      {"peek without removing", [&] { EXPECT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)); }, WAIT_TIMEOUT},
      {"peek for other messages", [&] { EXPECT_FALSE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE)); },
       WAIT_TIMEOUT},
      {"queue status reported it",
       [] { EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE), (DWORD)MAKELONG(QS_POSTMESSAGE, QS_POSTMESSAGE)); },
       WAIT_TIMEOUT},
  };
  for (DWORD mask : {(DWORD)QS_POSTMESSAGE, (DWORD)QS_ALLINPUT}) {
    for (auto& k : cases) {
      SCOPED_TRACE(std::string(k.name) + (mask == QS_ALLINPUT ? " / QS_ALLINPUT" : " / QS_POSTMESSAGE"));
      PostThreadMessage(tid, WM_USER + 5, 0, 0);
      k.look();
      EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, mask), k.expect_wait);
      // Seen or not, the message is still there to take; a new post wakes again.
      EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE) >> 16, (DWORD)QS_POSTMESSAGE);
      EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, mask), (DWORD)WAIT_TIMEOUT);
      PostThreadMessage(tid, WM_USER + 6, 0, 0);
      EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, mask), (DWORD)WAIT_OBJECT_0);
      EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, mask, MWMO_INPUTAVAILABLE), (DWORD)WAIT_OBJECT_0);
      int taken = 0;
      while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) ++taken;
      EXPECT_EQ(taken, 2);
      EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE), 0u);
    }
  }
}

// The window-message numbers Windows documents below WM_USER that the
// dialog manager and controls rely on.
TEST(WindowMessages, DocumentedNumbers) {
  const std::pair<UINT, UINT> table[] = {
      {WM_CHILDACTIVATE, 0x0022}, {WM_NEXTDLGCTL, 0x0028},     {WM_DRAWITEM, 0x002B},
      {WM_SETFONT, 0x0030},       {WM_GETFONT, 0x0031},        {WM_NOTIFY, 0x004E},
      {WM_GETDLGCODE, 0x0087},    {WM_SYNCPAINT, 0x0088},      {WM_INITDIALOG, 0x0110},
      {WM_CTLCOLORSTATIC, 0x0138}, {WM_CHANGEUISTATE, 0x0127}, {WM_QUERYUISTATE, 0x0129},
      {WM_UPDATEUISTATE, 0x0128}, {WM_NCMOUSELEAVE, 0x02A2},   {WM_PRINTCLIENT, 0x0318},
      {WM_PENWINLAST, 0x038F},
  };
  for (auto [got, want] : table) EXPECT_EQ(got, want);
}

TEST_F(Queue, KeyboardGoesToFocusWithCharsAndKeyState) {
  HWND p = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND c = MakeChild(p, WS_VISIBLE, 0, 0, 10, 10);
  SetFocus(c);
  ClearLog();
  PlatformTest_TypeText("Hi!");
  PlatformTest_RunUntilIdle();
  std::string typed;
  for (auto& e : Log()) {
    if (!IsNoise(e.msg)) {
      EXPECT_EQ(e.hwnd, c) << Name(e.msg);
    }
    if (e.msg == WM_CHAR) typed += (char)e.wp;
  }
  EXPECT_EQ(typed, "Hi!");
  // GetAsyncKeyState follows the keyboard; GetKeyState the messages taken so far.
  PlatformTest_Key(VK_CONTROL, TRUE);
  EXPECT_NE(GetAsyncKeyState(VK_CONTROL) & 0x8000, 0);
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
  PlatformTest_RunUntilIdle();
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  PlatformTest_Key(VK_CONTROL, FALSE);
  PlatformTest_RunUntilIdle();
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
  // Alt+key is a system key.
  ClearLog();
  PlatformTest_Key(VK_MENU, TRUE);
  PlatformTest_Key('X', TRUE);
  PlatformTest_Key('X', FALSE);
  PlatformTest_Key(VK_MENU, FALSE);
  PlatformTest_RunUntilIdle();
  bool sys = false;
  for (auto& e : Log()) sys |= e.msg == WM_SYSKEYDOWN && e.wp == 'X';
  EXPECT_TRUE(sys);
}

// A thread counts as ended only once its queue is gone: a post to it then
// fails, also while the thread's own data is still being taken apart.
struct HeldAtThreadEnd {
  HANDLE release = nullptr;
  ~HeldAtThreadEnd() {
    if (release) WaitForSingleObject(release, 10000);
  }
};
thread_local HeldAtThreadEnd t_held;
TEST_F(Queue, APostToAnEndedThreadFails) {
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  struct Arg {
    HANDLE release;
  } arg{release};
  HANDLE th = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue
        t_held.release = static_cast<Arg*>(p)->release;
        return 0;
      },
      &arg, 0, nullptr);
  ASSERT_NE(nullptr, th);
  const DWORD tid = GetThreadId(th);
  ASSERT_EQ(WaitForSingleObject(th, 10000), (DWORD)WAIT_OBJECT_0);
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageA(tid, WM_USER, 0, 0)) << "a post to an ended thread was taken";
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_THREAD_ID);
  SetEvent(release);
  CloseHandle(th);
  CloseHandle(release);
}

// Keys in the queue belong to no window until they are read: a box that
// had the focus when a Shift was pressed and released, and that goes before
// the release is read, takes neither the release nor the thread's key state
// with it (typing after it came out shifted).
TEST_F(Queue, AKeyReleaseOutlivesTheWindowThatHadTheFocus) {
  HWND p = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND edit = MakeChild(p, WS_VISIBLE, 0, 0, 10, 10);
  HWND box = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
  SetFocus(box);
  PlatformTest_Key(VK_SHIFT, TRUE);
  PlatformTest_Key(VK_OEM_1, TRUE);
  PlatformTest_Key(VK_OEM_1, FALSE);
  PlatformTest_Key(VK_SHIFT, FALSE);
  // The box's own loop reads up to the character, then the box goes.
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_EQ(m.wParam, WPARAM(VK_OEM_1));
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  DestroyWindow(box);
  SetFocus(edit);
  PlatformTest_RunUntilIdle();
  EXPECT_GE(GetKeyState(VK_SHIFT), 0) << "the thread still holds Shift down";
  ClearLog();
  PlatformTest_TypeText("1");
  PlatformTest_RunUntilIdle();
  std::string typed;
  for (auto& e : Log())
    if (e.msg == WM_CHAR) typed += (char)e.wp;
  EXPECT_EQ(typed, "1");
}

// Synthesised input from a thread with no windows does not wait for the
// window's thread: that thread may be waiting for the caller to end (a
// library's network thread joined from the window's thread). It arrives in
// order once the window's thread takes its messages again.
TEST_F(Queue, SynthesisedInputFromAThreadWithoutWindowsNeverWaitsForTheirThread) {
  HWND p = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 100, 100, 100, 100);
  SetFocus(p);
  PlatformTest_RunUntilIdle();
  ClearLog();
  std::thread t([] {
    SetCursorPos(130, 140);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    keybd_event('Z', 0, 0, 0);
    keybd_event('Z', 0, KEYEVENTF_KEYUP, 0);
  });
  t.join();  // the window's thread takes no message while it waits here
  const UINT want[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_KEYUP};
  std::vector<Entry> got;
  auto taken = [&] {
    got.clear();
    for (auto& e : Log())
      if (e.hwnd == p && std::find(std::begin(want), std::end(want), e.msg) != std::end(want)) got.push_back(e);
    return got.size() >= 4;
  };
  ASSERT_TRUE(veltest::WaitPumping(taken));
  for (size_t i = 0; i < 4; i++) EXPECT_EQ(got[i].msg, want[i]) << i;
  EXPECT_EQ(got[0].lp, MAKELPARAM(30, 40));
  EXPECT_EQ(got[2].wp, WPARAM('Z'));
}

// keybd_event goes the keyboard's way (focus window's queue, key state as
// messages are taken); SetKeyboardState replaces the thread's key state only.
TEST_F(Queue, SynthesisedKeysAndTheThreadsKeyState) {
  HWND p = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND c = MakeChild(p, WS_VISIBLE, 0, 0, 10, 10);
  SetFocus(c);
  PlatformTest_RunUntilIdle();
  ClearLog();
  struct Step {
    BYTE vk;
    DWORD flags;
    UINT msg;     // what the focus window gets
    bool down;    // GetKeyState after the loop took it
  } steps[] = {
      {VK_SHIFT, 0, WM_KEYDOWN, true},
      {'Q', 0, WM_KEYDOWN, true},
      {'Q', KEYEVENTF_KEYUP, WM_KEYUP, false},
      {VK_SHIFT, KEYEVENTF_KEYUP, WM_KEYUP, false},
  };
  for (auto& s : steps) {
    ClearLog();
    keybd_event(s.vk, 0, s.flags, 0);
    EXPECT_EQ(GetKeyState(s.vk) < 0, !s.down) << (int)s.vk;  // not until the message is taken
    PlatformTest_RunUntilIdle();
    bool got = false;
    for (auto& e : Log()) got |= e.hwnd == c && e.msg == s.msg && e.wp == s.vk;
    EXPECT_TRUE(got) << (int)s.vk;
    EXPECT_EQ(GetKeyState(s.vk) < 0, s.down) << (int)s.vk;
    BYTE state[256];
    ASSERT_TRUE(GetKeyboardState(state));
    EXPECT_EQ((state[s.vk] & 0x80) != 0, s.down) << (int)s.vk;
  }
  BYTE state[256], saved[256];
  ASSERT_TRUE(GetKeyboardState(saved));
  memcpy(state, saved, sizeof state);
  state[VK_CONTROL] = 0x80;
  state[VK_CAPITAL] = 0x01;
  ASSERT_TRUE(SetKeyboardState(state));
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);  // the keyboard itself is untouched
  BYTE back[256];
  GetKeyboardState(back);
  EXPECT_EQ(memcmp(back, state, sizeof back), 0);
  EXPECT_FALSE(SetKeyboardState(nullptr));
  SetKeyboardState(saved);
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

// Threads of this process, as /proc lists them.
int ThreadsNow() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// The exit of a process ends the thread that delivers synthesised input
// before static destructors free the windows: input still queued then is
// dropped, the delivery in progress is finished first, and the thread is
// gone (in a fresh process). A low-level hook holds the first key until the
// exit has begun; a second key waits behind it.
std::atomic<int> g_hooked{0};
std::atomic<bool> g_exiting{false}, g_lateKey{false};
std::atomic<int> g_threadsBefore{0};
LRESULT CALLBACK HoldFirstKey(int code, WPARAM wp, LPARAM lp) {
  if (g_exiting) g_lateKey = true;
  if (g_hooked.fetch_add(1) == 0) veltest::WaitUntil([] { return g_exiting.load(); }, 10000);
  return CallNextHookEx(nullptr, code, wp, lp);
}
// Made after the window and hook tables and before the input thread
// started, so it is destroyed after the exit ended that thread and before
// the tables go.
struct CheckedAtExit {
  ~CheckedAtExit() {
    // Before the thread was ended, the second key came during the exit.
    const bool ended = veltest::WaitUntil([] { return g_lateKey || ThreadsNow() == g_threadsBefore; }, 10000);
    _exit(ended && !g_lateKey && g_hooked == 1 ? 0 : 3);
  }
};
TEST(SynthesisedInputAtExit, QueuedInputIsDroppedAndItsThreadEndedBeforeTheWindowsAreFreed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PlatformTest_UseHeadlessDisplay();
        HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                                 nullptr);
        SetFocus(w);
        SetWindowsHookExA(WH_KEYBOARD_LL, HoldFirstKey, nullptr, 0);
        static CheckedAtExit check;
        // A thread started and ended first: a sanitizer runtime starts a
        // helper thread of its own with the process's first thread, which
        // must be counted before, not taken for the input thread.
        std::thread([] {}).join();
        g_threadsBefore = ThreadsNow();
        std::thread([] {
          keybd_event('A', 0, 0, 0);
          keybd_event('B', 0, 0, 0);
        }).join();
        if (!veltest::WaitUntil([] { return g_hooked.load() == 1; }, 10000)) _exit(2);
        // Runs first at exit (registered last): lets the held key go.
        std::atexit([] { g_exiting = true; });
        exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A window asked about at the end of the process, after the window
// manager's objects are gone (as the test port still answering a test asks,
// or a library's unload hook): no window is found and nothing freed is read.
TEST(WindowsAtExit, AWindowAskedAboutAfterTheWindowManagersEndIsNotFound) {
  ChildProcess p;
  p.TakeErrorsToo();
  ASSERT_TRUE(p.Start(std::string(VELMORA_TEST_BIN_DIR) + "/user_late_look", {}));
  const int st = p.Finish();
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st << ": " << p.Output();
  EXPECT_NE(p.Output().find("window gone, class name 0 \"\", 0 top-level windows, desktop gone"), std::string::npos)
      << p.Output();
}

TEST_F(Queue, WindowDataLongsSubclassingAndProperties) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.cbWndExtra = 16;
  wc.lpszClassName = "ExtraBytes";
  ATOM atom = RegisterClass(&wc);
  ASSERT_NE(atom, 0);
  EXPECT_EQ(RegisterClass(&wc), 0);  // already there
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLASS_ALREADY_EXISTS);
  HWND w = CreateWindowEx(0, "extrabytes", "title", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  char name[64];
  EXPECT_EQ(GetClassName(w, name, sizeof(name)), 10);
  EXPECT_STREQ(name, "ExtraBytes");
  EXPECT_EQ(SetWindowLongPtr(w, 8, 0x1234567890LL), 0);
  EXPECT_EQ(GetWindowLongPtr(w, 8), 0x1234567890LL);
  EXPECT_EQ(GetWindowLongPtr(w, 16), 0);  // past the extra bytes
  SetWindowLongPtr(w, GWL_USERDATA, 99);
  EXPECT_EQ(GetWindowLongPtr(w, GWL_USERDATA), 99);
  char text[16];
  EXPECT_EQ(GetWindowText(w, text, sizeof(text)), 5);
  EXPECT_STREQ(text, "title");
  SetWindowText(w, "other name");
  EXPECT_EQ(GetWindowTextLength(w), 10);
  EXPECT_EQ(GetWindowText(w, text, 6), 5);
  EXPECT_STREQ(text, "other");
  // Subclassing: the new procedure sees the message first and calls on.
  static WNDPROC old;
  static int sub_calls;
  sub_calls = 0;
  old = (WNDPROC)SetWindowLongPtr(w, GWL_WNDPROC, (LONG_PTR)(WNDPROC)[](HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER) {
      ++sub_calls;
      return (LRESULT)7;
    }
    return CallWindowProc(old, h, m, wp, lp);
  });
  EXPECT_EQ(old, (WNDPROC)DefWindowProc);
  EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 7);
  EXPECT_EQ(SendMessage(w, WM_GETTEXTLENGTH, 0, 0), 10);
  EXPECT_EQ(sub_calls, 1);
  // Styles go through WM_STYLECHANGING/CHANGED; WS_VISIBLE stays with ShowWindow.
  SetWindowLong(w, GWL_STYLE, (LONG)(WS_POPUP | WS_VISIBLE | WS_BORDER));
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_TRUE(GetWindowLong(w, GWL_STYLE) & WS_BORDER);
  // Properties, by name (any case) or atom.
  EXPECT_TRUE(SetProp(w, "Skin", (HANDLE)5));
  EXPECT_EQ(GetProp(w, "SKIN"), (HANDLE)5);
  EXPECT_TRUE(SetProp(w, MAKEINTRESOURCE(atom), (HANDLE)6));
  EXPECT_EQ(GetProp(w, MAKEINTRESOURCE(atom)), (HANDLE)6);
  EXPECT_EQ(RemoveProp(w, "skin"), (HANDLE)5);
  EXPECT_EQ(GetProp(w, "skin"), nullptr);
  DestroyWindow(w);
  EXPECT_FALSE(UnregisterClass("Nope", nullptr));
  EXPECT_TRUE(UnregisterClass("ExtraBytes", nullptr));
}

// Two procedures that answer WM_USER + 50 with 100 or 200 plus the window's
// user data.
LRESULT CALLBACK AnswerA(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 50) return 100 + GetWindowLongPtr(h, GWL_USERDATA);
  return DefWindowProc(h, m, wp, lp);
}
LRESULT CALLBACK AnswerB(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 50) return 200 + GetWindowLongPtr(h, GWL_USERDATA);
  return DefWindowProc(h, m, wp, lp);
}

// A thread remembers the procedures of its own windows it last sent or
// dispatched to: more windows than it remembers, a procedure changed here or
// on another thread (also while it sends), a destroyed window and no window
// are all answered as the windows stand, by SendMessage and by
// DispatchMessage.
TEST_F(Queue, MessagesToOwnWindowsFollowProcedureChangesAndDestruction) {
  for (bool dispatched : {false, true}) {
    SCOPED_TRACE(dispatched ? "DispatchMessage" : "SendMessage");
    const int n = 6;
    HWND w[n];
    for (int i = 0; i < n; ++i) {
      w[i] = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
      SetWindowLongPtr(w[i], GWL_USERDATA, i);
      SetWindowLongPtr(w[i], GWL_WNDPROC, (LONG_PTR)AnswerA);
    }
    auto ask = [&](int i) {
      if (!dispatched) return SendMessage(w[i], WM_USER + 50, 0, 0);
      MSG m{w[i], WM_USER + 50, 0, 0, 0, {}};
      return DispatchMessage(&m);
    };
    for (int round = 0; round < 3; ++round)
      for (int i = 0; i < n; ++i) EXPECT_EQ(ask(i), 100 + i) << i;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(ask(0), 100);
      EXPECT_EQ(ask(1), 101);
    }
    SetWindowLongPtr(w[0], GWL_WNDPROC, (LONG_PTR)AnswerB);
    EXPECT_EQ(ask(0), 200);
    EXPECT_EQ(ask(1), 101);
    std::thread([&] { SetWindowLongPtr(w[1], GWL_WNDPROC, (LONG_PTR)AnswerB); }).join();
    EXPECT_EQ(ask(1), 201);
    EXPECT_EQ(ask(0), 200);
    EXPECT_EQ(ask(2), 102);
    DestroyWindow(w[2]);
    SetLastError(0);
    EXPECT_EQ(ask(2), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
    // Changes racing the messages: every answer comes from one of the two.
    std::thread flipper([&] {
      for (int k = 0; k < 2000; ++k)
        SetWindowLongPtr(w[3], GWL_WNDPROC, (LONG_PTR)(k % 2 ? AnswerA : AnswerB));
    });
    int odd = 0;
    for (int k = 0; k < 2000; ++k) {
      LRESULT r = ask(3);
      if (r != 103 && r != 203) ++odd;
    }
    flipper.join();
    EXPECT_EQ(odd, 0);
    SetWindowLongPtr(w[3], GWL_WNDPROC, (LONG_PTR)AnswerA);
    EXPECT_EQ(ask(3), 103);
    // No window is none of them, also while few procedures are remembered
    // (just after a change).
    DWORD_PTR got = 7;
    SetLastError(0);
    EXPECT_FALSE(SendMessageTimeout(nullptr, WM_USER + 50, 0, 0, SMTO_NORMAL, 100, &got));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
    for (int i = 0; i < n; ++i)
      if (i != 2) DestroyWindow(w[i]);
  }
}

TEST_F(Queue, StaleHandlesStayInvalid) {
  HWND a = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  DestroyWindow(a);
  HWND b = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  EXPECT_NE(a, b);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_FALSE(PostMessage(a, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(IsWindow((HWND)(uintptr_t)0xDEADBEEF));
}

TEST_F(Queue, TreeOwnersAndEnumeration) {
  HWND p = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300);
  HWND c1 = MakeChild(p, WS_VISIBLE, 0, 0, 10, 10, 11);
  HWND c2 = MakeChild(p, WS_VISIBLE, 0, 0, 10, 10, 12);
  HWND g = MakeChild(c1, WS_VISIBLE, 0, 0, 5, 5, 13);
  HWND owned = CreateWindowEx(0, "LogWnd", "", WS_POPUP, 0, 0, 5, 5, c1, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetParent(c1), p);
  EXPECT_EQ(GetParent(owned), p);  // owner is the top-level window
  EXPECT_EQ(GetWindow(owned, GW_OWNER), p);
  EXPECT_EQ(GetAncestor(g, GA_ROOT), p);
  EXPECT_EQ(GetDlgItem(p, 12), c2);
  EXPECT_EQ(GetDlgCtrlID(c1), 11);
  EXPECT_TRUE(IsChild(p, g));
  EXPECT_FALSE(IsChild(p, owned));
  // Oldest child on top: creation order is the Z-order.
  EXPECT_EQ(GetWindow(p, GW_CHILD), c1);
  EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
  EXPECT_EQ(GetWindow(c2, GW_HWNDPREV), c1);
  SetWindowPos(c2, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(p, GW_CHILD), c2);
  SetWindowPos(c2, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(p, GW_CHILD), c1);
  static std::vector<HWND> seen;
  seen.clear();
  EnumChildWindows(p, [](HWND h, LPARAM) -> BOOL { return seen.push_back(h), TRUE; }, 0);
  EXPECT_EQ(seen, (std::vector<HWND>{c1, g, c2}));  // Z-order, each window before its children
  // Reparenting moves the window and keeps its handle.
  SetParent(g, c2);
  EXPECT_EQ(GetParent(g), c2);
  // Destroying the owner destroys the owned window.
  DestroyWindow(p);
  EXPECT_FALSE(IsWindow(owned));
  EXPECT_FALSE(IsWindow(g));
}

TEST_F(Queue, TopmostBandAndRegisteredMessages) {
  HWND a = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, WS_EX_TOPMOST);
  HWND b = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
  // A normal window shown later stays below the topmost one.
  EXPECT_EQ(GetTopWindow(nullptr), a);
  SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_FALSE(GetWindowLong(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
  SetWindowPos(b, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetTopWindow(nullptr), b);
  UINT m1 = RegisterWindowMessage("Velmora.Event");
  EXPECT_GE(m1, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage("velmora.event"), m1);
  EXPECT_NE(RegisterWindowMessage("Velmora.Other"), m1);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

}  // namespace
