// The platform clock and the manual clock of the tests: timed waits, Sleep
// and WaitFd end when the clock is advanced, with no real waiting.
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>

#include "CountAllocs.h"
#include "clock_change.h"
#include "platform_internal.h"
#include "platform_test.h"
#include "windows.h"

using veltest::t_allocs;
using veltest::t_count_allocs;

namespace {

class ManualClock : public ::testing::Test {
 protected:
  void SetUp() override { PlatformTest_UseManualClock(); }
  void TearDown() override { PlatformTest_UseRealClock(); }
};

struct TimedCall {
  HANDLE obj;     // waited on, or null for Sleep
  DWORD timeout;
  DWORD result = 0xDEAD;
  DWORD tickAfter = 0;
};

DWORD WINAPI RunTimedCall(LPVOID p) {
  auto* c = static_cast<TimedCall*>(p);
  if (c->obj)
    c->result = WaitForSingleObject(c->obj, c->timeout);
  else
    Sleep(c->timeout);
  c->tickAfter = GetTickCount();
  return 0;
}

TEST_F(ManualClock, StartsAboveTenSecondsAndDrivesEveryCounter) {
  EXPECT_GT(GetTickCount(), 10000u);
  DWORD t0 = GetTickCount();
  DWORD m0 = timeGetTime();
  LARGE_INTEGER q0, q1, f;
  QueryPerformanceCounter(&q0);
  QueryPerformanceFrequency(&f);
  PlatformTest_AdvanceClock(250);
  QueryPerformanceCounter(&q1);
  EXPECT_EQ(GetTickCount() - t0, 250u);
  EXPECT_EQ(timeGetTime() - m0, 250u);
  EXPECT_EQ((q1.QuadPart - q0.QuadPart) * 1000 / f.QuadPart, 250);
  EXPECT_EQ(PlatformTest_ClockNow(), velmora::NowMs());
}

TEST_F(ManualClock, TickCountWrapsAt32Bits) {
  PlatformTest_SetClock(0xFFFFFFFFull - 5);
  DWORD before = GetTickCount();
  EXPECT_EQ(before, 0xFFFFFFFAu);
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  TimedCall call{ev, 100};
  HANDLE th = CreateThread(nullptr, 0, RunTimedCall, &call, 0, nullptr);
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
  PlatformTest_AdvanceClock(10);  // crosses the wrap; the wait is not over
  EXPECT_EQ(GetTickCount(), 4u);
  EXPECT_EQ(GetTickCount() - before, 10u);  // unsigned difference survives the wrap
  EXPECT_EQ(GetTickCount64(), 0x100000004ull);
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
  EXPECT_EQ(WaitForSingleObject(th, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  PlatformTest_AdvanceClock(90);
  EXPECT_EQ(WaitForSingleObject(th, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(call.result, static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(th);
  CloseHandle(ev);
}

TEST_F(ManualClock, TimeoutsEndWhenAdvancedNotInRealTime) {
  auto realStart = std::chrono::steady_clock::now();
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  TimedCall wait{ev, 10000};
  TimedCall sleep{nullptr, 5000};
  HANDLE t1 = CreateThread(nullptr, 0, RunTimedCall, &wait, 0, nullptr);
  HANDLE t2 = CreateThread(nullptr, 0, RunTimedCall, &sleep, 0, nullptr);
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(2, 5000));
  DWORD start = GetTickCount();

  PlatformTest_AdvanceClock(4999);
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(2, 5000));  // neither deadline passed
  PlatformTest_AdvanceClock(1);
  EXPECT_EQ(WaitForSingleObject(t2, INFINITE), WAIT_OBJECT_0);  // the Sleep ended
  EXPECT_EQ(sleep.tickAfter - start, 5000u);
  EXPECT_EQ(PlatformTest_TimedWaiters(), 1);

  PlatformTest_AdvanceClock(5000);
  EXPECT_EQ(WaitForSingleObject(t1, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(wait.result, static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(wait.tickAfter - start, 10000u);
  EXPECT_EQ(PlatformTest_TimedWaiters(), 0);
  // Fifteen seconds of platform time took no real waiting.
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(5));
  for (HANDLE h : {t1, t2, ev}) CloseHandle(h);
}

TEST_F(ManualClock, SignalBeatsTimeoutAndZeroTimeoutNeverBlocks) {
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(ev, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(PlatformTest_TimedWaiters(), 0);
  TimedCall wait{ev, 1000};
  HANDLE th = CreateThread(nullptr, 0, RunTimedCall, &wait, 0, nullptr);
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
  SetEvent(ev);
  EXPECT_EQ(WaitForSingleObject(th, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(wait.result, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(ev, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // consumed by the waiter
  CloseHandle(th);
  CloseHandle(ev);
}

// A wait whose end was read off the clock before it began (a message loop
// reads its next timer, then waits): a test's clock moved past that end in
// between ends the wait at once instead of starting a new timeout.
TEST_F(ManualClock, AWaitUntilAnEndReadBeforeEndsWhenTheClockPassedIt) {
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  const uint64_t due = velmora::NowMs() + 100;
  PlatformTest_AdvanceClock(100);  // another thread's move, just before the wait
  EXPECT_EQ(velmora::WaitForAnyUntil(1, &ev, due), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(velmora::WaitForAnyUntil(1, &ev, due - 50), static_cast<DWORD>(WAIT_TIMEOUT));
  // An end still ahead: the clock's move to it ends the wait, a signal before it wins.
  struct Until {
    HANDLE ev;
    uint64_t at;
    DWORD result = 0xDEAD;
  } until{ev, velmora::NowMs() + 300};
  auto run = [](LPVOID p) -> DWORD {
    auto* u = static_cast<Until*>(p);
    u->result = velmora::WaitForAnyUntil(1, &u->ev, u->at);
    return 0;
  };
  HANDLE th = CreateThread(nullptr, 0, run, &until, 0, nullptr);
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
  PlatformTest_AdvanceClock(300);
  EXPECT_EQ(WaitForSingleObject(th, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(until.result, static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(th);
  SetEvent(ev);
  EXPECT_EQ(velmora::WaitForAnyUntil(1, &ev, UINT64_MAX), WAIT_OBJECT_0);
  CloseHandle(ev);
}

struct FdCall {
  int fd;
  uint32_t timeout;
  int result = -99;
};

DWORD WINAPI RunWaitFd(LPVOID p) {
  auto* c = static_cast<FdCall*>(p);
  c->result = velmora::WaitFd(c->fd, POLLIN, c->timeout);
  return 0;
}

TEST_F(ManualClock, WaitFdFollowsTheClockAndWakesOnData) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(velmora::WaitFd(fds[0], POLLIN, 0), 0);

  FdCall idle{fds[0], 3000};
  HANDLE th = CreateThread(nullptr, 0, RunWaitFd, &idle, 0, nullptr);
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
  PlatformTest_AdvanceClock(2999);
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
  PlatformTest_AdvanceClock(1);
  WaitForSingleObject(th, INFINITE);
  CloseHandle(th);
  EXPECT_EQ(idle.result, 0);

  FdCall data{fds[0], 3000};
  th = CreateThread(nullptr, 0, RunWaitFd, &data, 0, nullptr);
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  WaitForSingleObject(th, INFINITE);
  CloseHandle(th);
  EXPECT_EQ(data.result, 1);
  close(fds[0]);
  close(fds[1]);
}

// A receive thread takes a byte, then works on it until released.
struct Receiver {
  int fd = -1;
  std::atomic<bool> release{false};
  std::atomic<int> handled{0};
};

DWORD WINAPI RunReceiver(LPVOID p) {
  auto* r = static_cast<Receiver*>(p);
  for (;;) {
    if (velmora::WaitFd(r->fd, POLLIN, 1000) <= 0) continue;
    char c = 0;
    if (read(r->fd, &c, 1) != 1 || c == 'q') return 0;
    while (!r->release) sched_yield();
    r->release = false;
    ++r->handled;
  }
}

TEST_F(ManualClock, SocketThreadsSettleOnceWhatArrivedIsHandled) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Receiver r;
  r.fd = fds[0];
  HANDLE th = CreateThread(nullptr, 0, RunReceiver, &r, 0, nullptr);
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
  EXPECT_TRUE(PlatformTest_WaitForThreadsBlocked(5000));
  // Queued but not read, or read and not handled: not settled.
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_FALSE(PlatformTest_WaitForThreadsBlocked(20));
  EXPECT_EQ(r.handled, 0);
  r.release = true;
  EXPECT_TRUE(PlatformTest_WaitForThreadsBlocked(5000));
  EXPECT_EQ(r.handled, 1);
  ASSERT_EQ(write(fds[1], "q", 1), 1);
  ASSERT_EQ(WaitForSingleObject(th, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(PlatformTest_WaitForThreadsBlocked(5000));  // an ended thread is not waited for
  CloseHandle(th);
  close(fds[0]);
  close(fds[1]);
}

// A thread the machine has not run yet (held here before its first wait, as
// a busy machine holds a new thread) keeps the threads from counting as
// settled: a clock step must not pass it by.
struct LateStarter {
  std::promise<void> go;
  HANDLE ev = nullptr;
};

DWORD WINAPI RunLateStarter(LPVOID p) {
  auto* s = static_cast<LateStarter*>(p);
  s->go.get_future().wait();
  return WaitForSingleObject(s->ev, INFINITE);
}

TEST_F(ManualClock, AThreadNotYetRunCountsAsBusy) {
  LateStarter s;
  s.ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE th = CreateThread(nullptr, 0, RunLateStarter, &s, 0, nullptr);
  EXPECT_FALSE(PlatformTest_WaitForThreadsBlocked(50));
  s.go.set_value();
  EXPECT_TRUE(PlatformTest_WaitForThreadsBlocked(5000));
  SetEvent(s.ev);
  ASSERT_EQ(WaitForSingleObject(th, 5000), WAIT_OBJECT_0);
  CloseHandle(th);
  CloseHandle(s.ev);
}

TEST_F(ManualClock, WaitFdEndsOnRealTimeAfterTheClockIsSwitchedBack) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FdCall idle{fds[0], 20};
  HANDLE th = CreateThread(nullptr, 0, RunWaitFd, &idle, 0, nullptr);
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
  PlatformTest_UseRealClock();
  EXPECT_EQ(WaitForSingleObject(th, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(th);
  EXPECT_EQ(idle.result, 0);
  close(fds[0]);
  close(fds[1]);
}

TEST(RealClock, ShortTimedWaitEnds) {
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD t0 = GetTickCount();
  EXPECT_EQ(WaitForSingleObject(ev, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_GE(GetTickCount() - t0, 19u);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(velmora::WaitFd(fds[0], POLLIN, 5), 0);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_EQ(velmora::WaitFd(fds[0], POLLIN, INFINITE), 1);
  close(fds[0]);
  close(fds[1]);
  CloseHandle(ev);
}

// The wall time moves with the manual clock from the real time at its
// installation, and is the real wall time again afterwards.
TEST_F(ManualClock, WallTimeFollowsTheManualClock) {
  using namespace std::chrono;
  int64_t real = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  int64_t w0 = velmora::WallMs();
  EXPECT_LE(std::llabs(w0 - real), 60000);
  PlatformTest_AdvanceClock(1500);
  EXPECT_EQ(velmora::WallMs(), w0 + 1500);
  PlatformTest_UseRealClock();
  int64_t after = velmora::WallMs();
  EXPECT_LE(std::llabs(after - real), 60000);
}

// A wait that blocks allocates nothing, the first time on an object too, whether it
// ends by a signal or by its timeout: a thread that must not allocate may block.
TEST_F(ManualClock, BlockingWaitsAllocateNothing) {
  struct Ctx {
    HANDLE ev[3];
    std::atomic<DWORD> first{0xDEAD}, second{0xDEAD};
    std::atomic<long> allocs{-1};
  } ctx;
  for (HANDLE& h : ctx.ev) h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE th = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* c = static_cast<Ctx*>(p);
        t_count_allocs = true;
        c->first = WaitForMultipleObjects(3, c->ev, FALSE, 1000);
        c->second = WaitForSingleObject(c->ev[0], 500);
        t_count_allocs = false;
        c->allocs = t_allocs;
        return 0;
      },
      &ctx, 0, nullptr);
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
  SetEvent(ctx.ev[1]);
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
  PlatformTest_AdvanceClock(500);
  ASSERT_EQ(WaitForSingleObject(th, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(ctx.first, WAIT_OBJECT_0 + 1);
  EXPECT_EQ(ctx.second, (DWORD)WAIT_TIMEOUT);
  EXPECT_EQ(ctx.allocs, 0);
  EXPECT_EQ(PlatformTest_TimedWaiters(), 0);
  CloseHandle(th);
  for (HANDLE h : ctx.ev) CloseHandle(h);
}

}  // namespace
