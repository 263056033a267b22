// Wait semantics, mutexes, semaphores, critical sections and threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform_internal.h"
#include "platform_test.h"
#include "process.h"
#include "windows.h"

namespace {

LONG SemCount(HANDLE sem) {
  // Reads the count by releasing one and taking it back.
  LONG prev = -1;
  if (!ReleaseSemaphore(sem, 1, &prev)) return -2;  // at its maximum
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
  return prev;
}

// One row: the state before the wait, which objects are waited on (S stop
// event, manual reset; A auto-reset event; M semaphore of maximum 2), and
// what the wait returns and leaves behind.
struct WaitRow {
  const char* what;
  bool stopSet, autoSet;
  LONG semCount;
  const char* order;
  BOOL waitAll;
  DWORD expect;
  bool stopAfter, autoAfter;
  LONG semAfter;
};

const WaitRow kWaitRows[] = {
    {"stop and semaphore both set: stop wins, count kept", true, false, 1, "SM", FALSE, WAIT_OBJECT_0, true, false, 1},
    {"only the semaphore: takes one count", false, false, 2, "SM", FALSE, WAIT_OBJECT_0 + 1, false, false, 1},
    {"lowest index wins whatever the kind", false, true, 1, "MA", FALSE, WAIT_OBJECT_0, false, true, 0},
    {"auto-reset event is consumed by a wait", false, true, 0, "A", FALSE, WAIT_OBJECT_0, false, false, 0},
    {"manual-reset event stays set", true, false, 0, "S", FALSE, WAIT_OBJECT_0, true, false, 0},
    {"nothing set: timeout", false, false, 0, "SAM", FALSE, WAIT_TIMEOUT, false, false, 0},
    {"wait-all, one missing: nothing taken", false, true, 0, "AM", TRUE, WAIT_TIMEOUT, false, true, 0},
    {"wait-all, all set: all taken", true, true, 2, "SAM", TRUE, WAIT_OBJECT_0, true, false, 1},
};

TEST(Wait, SemanticsTable) {
  for (const auto& row : kWaitRows) {
    SCOPED_TRACE(row.what);
    HANDLE stop = CreateEventA(nullptr, TRUE, row.stopSet, nullptr);
    HANDLE autoEv = CreateEventA(nullptr, FALSE, row.autoSet, nullptr);
    HANDLE sem = CreateSemaphoreA(nullptr, row.semCount, 2, nullptr);
    std::vector<HANDLE> hs;
    for (const char* c = row.order; *c; ++c) hs.push_back(*c == 'S' ? stop : *c == 'A' ? autoEv : sem);
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(hs.size()), hs.data(), row.waitAll, 0), row.expect);
    EXPECT_EQ(WaitForSingleObject(stop, 0) == WAIT_OBJECT_0, row.stopAfter);
    EXPECT_EQ(WaitForSingleObject(autoEv, 0) == WAIT_OBJECT_0, row.autoAfter);
    EXPECT_EQ(SemCount(sem), row.semAfter);
    for (HANDLE h : {stop, autoEv, sem}) EXPECT_TRUE(CloseHandle(h));
  }
}

TEST(Wait, FailuresAndHandleLifetime) {
  HANDLE ev = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);  // the thread's last lookup
  EXPECT_TRUE(CloseHandle(ev));
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Closed by another thread after this one looked it up.
  HANDLE other = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_OBJECT_0);
  std::thread([other] { CloseHandle(other); }).join();
  EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_FAILED);
  // Handles polled in turn: one closed that was not the last looked up is
  // refused, and the others answer with the state another thread gave them.
  HANDLE turn[3] = {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, TRUE, nullptr),
                    CreateEventA(nullptr, FALSE, TRUE, nullptr)};
  for (int round = 0; round < 2; ++round)
    for (HANDLE h : turn) EXPECT_NE(WaitForSingleObject(h, 0), WAIT_FAILED);
  std::thread([&] {
    CloseHandle(turn[0]);
    SetEvent(turn[2]);
    ResetEvent(turn[1]);
  }).join();
  EXPECT_EQ(WaitForSingleObject(turn[0], 0), WAIT_FAILED);
  EXPECT_EQ(WaitForSingleObject(turn[1], 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(turn[2], 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(turn[2], 0), WAIT_TIMEOUT);  // auto-reset: taken by the first look
  std::thread([&] { SetEvent(turn[1]); }).join();
  EXPECT_EQ(WaitForSingleObject(turn[1], 0), WAIT_OBJECT_0);
  CloseHandle(turn[1]);
  CloseHandle(turn[2]);
  EXPECT_FALSE(CloseHandle(ev));
  EXPECT_FALSE(SetEvent(ev));
  EXPECT_EQ(WaitForMultipleObjects(0, &ev, FALSE, 0), WAIT_FAILED);
  HANDLE sem = CreateSemaphoreA(nullptr, 1, 1, nullptr);
  HANDLE twice[2] = {sem, sem};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  // Semaphore limits.
  EXPECT_FALSE(ReleaseSemaphore(sem, 1, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  EXPECT_EQ(CreateSemaphoreA(nullptr, 2, 1, nullptr), nullptr);
  CloseHandle(sem);
}

TEST(Wait, SignalFromAnotherThreadWakesWaiter) {
  struct Ctx {
    HANDLE go, done;
  } ctx{CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr)};
  HANDLE th = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* c = static_cast<Ctx*>(p);
        DWORD r = WaitForSingleObject(c->go, INFINITE);
        SetEvent(c->done);
        return r == WAIT_OBJECT_0 ? 7 : 1;
      },
      &ctx, 0, nullptr);
  ASSERT_NE(th, nullptr);
  SetEvent(ctx.go);
  EXPECT_EQ(WaitForSingleObject(ctx.done, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(th, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(th, &code));
  EXPECT_EQ(code, 7u);
  for (HANDLE h : {ctx.go, ctx.done, th}) CloseHandle(h);
}

// One signal wakes every waiter blocked on it, more of them than a signal
// holds back its wakes for until it lets go of the kernel lock.
TEST(Wait, OneSignalWakesEveryBlockedWaiter) {
  constexpr int kWaiters = 40;
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const int before = PlatformTest_TimedWaiters();
  HANDLE th[kWaiters];
  for (HANDLE& t : th) {
    t = CreateThread(
        nullptr, 0, [](LPVOID p) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(p), 60000); }, ev, 0,
        nullptr);
    ASSERT_NE(t, nullptr);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (PlatformTest_TimedWaiters() < before + kWaiters && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  ASSERT_GE(PlatformTest_TimedWaiters(), before + kWaiters);
  SetEvent(ev);
  // A lost wake would leave its thread asleep for a minute.
  ASSERT_EQ(WaitForMultipleObjects(kWaiters, th, TRUE, 10000), WAIT_OBJECT_0);
  for (HANDLE t : th) {
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, WAIT_OBJECT_0);
    CloseHandle(t);
  }
  CloseHandle(ev);
}

// Many consumers on one semaphore and a stop event: every count is taken
// exactly once, none is lost between waiters, and the stop ends them all.
TEST(Wait, SemaphoreConsumersTakeEveryCountOnce) {
  struct Shared {
    HANDLE stop, sem, room;
    LONG taken;
  } sh{CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateSemaphoreA(nullptr, 0, 16, nullptr),
       CreateSemaphoreA(nullptr, 16, 16, nullptr), 0};
  HANDLE consumers[4];
  for (auto& c : consumers)
    c = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
          auto* s = static_cast<Shared*>(p);
          HANDLE hs[2] = {s->stop, s->sem};
          DWORD mine = 0;
          while (WaitForMultipleObjects(2, hs, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
            InterlockedIncrement(&s->taken);
            ++mine;
            ReleaseSemaphore(s->room, 1, nullptr);
          }
          return mine;
        },
        &sh, 0, nullptr);
  const int kCounts = 20000;
  for (int i = 0; i < kCounts; ++i) {
    ASSERT_EQ(WaitForSingleObject(sh.room, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(ReleaseSemaphore(sh.sem, 1, nullptr));
  }
  // All counts consumed once the room is back to its maximum.
  for (int i = 0; i < 16; ++i) ASSERT_EQ(WaitForSingleObject(sh.room, INFINITE), WAIT_OBJECT_0);
  SetEvent(sh.stop);
  EXPECT_EQ(WaitForMultipleObjects(4, consumers, TRUE, INFINITE), WAIT_OBJECT_0);
  DWORD sum = 0;
  for (HANDLE c : consumers) {
    DWORD n = 0;
    GetExitCodeThread(c, &n);
    sum += n;
    CloseHandle(c);
  }
  EXPECT_EQ(sum, static_cast<DWORD>(kCounts));
  EXPECT_EQ(sh.taken, kCounts);
  for (HANDLE h : {sh.stop, sh.sem, sh.room}) CloseHandle(h);
}

TEST(Mutex, OwnershipRecursionAndAbandonment) {
  HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // recursion by the owner
  struct Probe {
    HANDLE m;
    DWORD result;
    BOOL released;
  } probe{m, 0, TRUE};
  auto tryFromOtherThread = [&] {
    HANDLE th = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
          auto* pr = static_cast<Probe*>(p);
          pr->released = ReleaseMutex(pr->m);
          pr->result = WaitForSingleObject(pr->m, 0);
          if (pr->result == WAIT_OBJECT_0) ReleaseMutex(pr->m);
          return 0;
        },
        &probe, 0, nullptr);
    WaitForSingleObject(th, INFINITE);
    CloseHandle(th);
  };
  tryFromOtherThread();
  EXPECT_FALSE(probe.released);  // not the owner
  EXPECT_EQ(probe.result, static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(ReleaseMutex(m));
  tryFromOtherThread();
  EXPECT_EQ(probe.result, static_cast<DWORD>(WAIT_TIMEOUT));  // still held once
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  tryFromOtherThread();
  EXPECT_EQ(probe.result, WAIT_OBJECT_0);

  // A thread that ends while owning the mutex abandons it.
  HANDLE th = CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(p), 0); }, m, 0, nullptr);
  WaitForSingleObject(th, INFINITE);
  CloseHandle(th);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED_0);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST(Named, EventsShareOneObjectWithinTheProcess) {
  // Event names are also seen by the user's other processes: one name per
  // test process, so that parallel runs never meet.
  const std::string nameText = "VelmoraKernelTestEvent" + std::to_string(GetCurrentProcessId());
  const char* name = nameText.c_str();
  HANDLE a = CreateEventA(nullptr, TRUE, FALSE, name);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE b = CreateEventA(nullptr, TRUE, FALSE, name);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE c = OpenEventA(EVENT_ALL_ACCESS, FALSE, name);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(a, b);
  SetEvent(a);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_OBJECT_0);
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, name), nullptr);  // name taken by another kind
  for (HANDLE h : {a, b, c}) CloseHandle(h);
  EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, name), nullptr);
}

TEST(CriticalSection, ReentrantAndExclusive) {
  static CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);  // the owner enters again without blocking
  auto otherThreadTry = [] {
    HANDLE th = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
          BOOL got = TryEnterCriticalSection(&cs);
          if (got) LeaveCriticalSection(&cs);
          return got;
        },
        nullptr, 0, nullptr);
    WaitForSingleObject(th, INFINITE);
    DWORD got = 0;
    GetExitCodeThread(th, &got);
    CloseHandle(th);
    return got;
  };
  EXPECT_EQ(otherThreadTry(), 0u);
  LeaveCriticalSection(&cs);
  EXPECT_EQ(otherThreadTry(), 0u);  // still held once
  LeaveCriticalSection(&cs);
  EXPECT_EQ(otherThreadTry(), 1u);

  // Contention: increments under the lock are never lost.
  static LONG counter = 0;
  counter = 0;
  HANDLE ths[4];
  for (auto& th : ths)
    th = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
          for (int i = 0; i < 20000; ++i) {
            EnterCriticalSection(&cs);
            EnterCriticalSection(&cs);
            counter = counter + 1;
            LeaveCriticalSection(&cs);
            LeaveCriticalSection(&cs);
          }
          return 0;
        },
        nullptr, 0, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(4, ths, TRUE, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(counter, 80000);
  for (HANDLE th : ths) CloseHandle(th);
  DeleteCriticalSection(&cs);
}

TEST(Threads, IdsExitCodesSuspendAndCrtStart) {
  struct Ctx {
    DWORD seenId;
  } ctx{0};
  DWORD id = 0;
  HANDLE th = CreateThread(
      nullptr, 64 * 1024,
      [](LPVOID p) -> DWORD {
        static_cast<Ctx*>(p)->seenId = GetCurrentThreadId();
        ExitThread(42);
      },
      &ctx, CREATE_SUSPENDED, &id);
  ASSERT_NE(th, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(th, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(th, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(ResumeThread(th), 1u);
  EXPECT_EQ(WaitForSingleObject(th, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(th, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(ctx.seenId, id);
  EXPECT_EQ(GetThreadId(th), id);
  EXPECT_NE(id, GetCurrentThreadId());
  CloseHandle(th);

  unsigned crtId = 0;
  unsigned input = 41;
  uintptr_t crt = _beginthreadex(
      nullptr, 0, [](void* p) -> unsigned { return *static_cast<unsigned*>(p) + 1; }, &input, 0, &crtId);
  ASSERT_NE(crt, 0u);
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(crt), INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(reinterpret_cast<HANDLE>(crt), &code));
  EXPECT_EQ(code, 42u);
  EXPECT_NE(crtId, 0u);
  CloseHandle(reinterpret_cast<HANDLE>(crt));
}

// The program's thread hook runs on each thread the platform starts, before
// the thread's own routine.
TEST(Threads, StartHookRunsFirstOnEachThread) {
  static thread_local bool hooked;
  static std::atomic<int> calls;
  calls = 0;
  velmora::SetThreadStartHook([] {
    hooked = true;
    ++calls;
  });
  auto routine = [](void*) -> unsigned { return hooked ? 1 : 0; };
  HANDLE a = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return hooked ? 1 : 0; }, nullptr, 0, nullptr);
  uintptr_t b = _beginthreadex(nullptr, 0, routine, nullptr, 0, nullptr);
  for (HANDLE h : {a, reinterpret_cast<HANDLE>(b)}) {
    DWORD code = 0;
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 1u);
    CloseHandle(h);
  }
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(hooked);  // not on the thread that set it
  velmora::SetThreadStartHook(nullptr);
  HANDLE c = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
  WaitForSingleObject(c, INFINITE);
  CloseHandle(c);
  EXPECT_EQ(calls, 2);
}

TEST(Interlocked, ReturnsLikeWindows) {
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 99), 12);  // no match: unchanged
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
  EXPECT_EQ(v, 1);
}

}  // namespace

// ExitProcess ends the process at once with its code, buffered output written.
TEST(ProcessDeathTest, ExitProcessEndsWithItsCode) {
  EXPECT_EXIT(
      {
        fputs("buffered", stderr);
        ExitProcess(7);
      },
      ::testing::ExitedWithCode(7), "buffered");
}
