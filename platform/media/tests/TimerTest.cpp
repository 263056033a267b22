// The multimedia timer on the manual clock: caps, periodic and one-shot
// events with a function or an event, and killing while a callback runs.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "mmsystem.h"
#include "platform_test.h"
#include "windows.h"

namespace {

class MmTimerTest : public ::testing::Test {
 protected:
  void SetUp() override { PlatformTest_UseManualClock(); }
  void TearDown() override { PlatformTest_UseRealClock(); }
  // Moves the clock and lets the timer threads handle it.
  static void Advance(ULONGLONG ms) {
    PlatformTest_AdvanceClock(ms);
    ASSERT_TRUE(PlatformTest_WaitForThreadsBlocked(10000));
  }
};

std::atomic<int> g_calls{0};
std::atomic<UINT> g_lastId{0};
std::atomic<DWORD_PTR> g_lastUser{0};

void CALLBACK Count(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  g_lastId = id;
  g_lastUser = user;
  ++g_calls;
}

TEST_F(MmTimerTest, CapsPeriodsAndRefusedEvents) {
  TIMECAPS tc{};
  EXPECT_EQ(timeGetDevCaps(&tc, sizeof tc), MMRESULT(TIMERR_NOERROR));
  EXPECT_EQ(tc.wPeriodMin, 1u);
  EXPECT_EQ(tc.wPeriodMax, 1000000u);
  EXPECT_EQ(timeGetDevCaps(&tc, sizeof tc - 1), MMRESULT(TIMERR_NOCANDO));
  EXPECT_EQ(timeGetDevCaps(nullptr, sizeof tc), MMRESULT(TIMERR_NOCANDO));
  struct Period {
    UINT p;
    MMRESULT r;
  } periods[] = {{1, TIMERR_NOERROR}, {1000, TIMERR_NOERROR}, {0, TIMERR_NOCANDO}, {1000001, TIMERR_NOCANDO}};
  for (const Period& c : periods) {
    EXPECT_EQ(timeBeginPeriod(c.p), c.r) << c.p;
    EXPECT_EQ(timeEndPeriod(c.p), c.r) << c.p;
  }
  struct Refused {
    UINT delay;
    LPTIMECALLBACK fn;
    UINT flags;
  } refused[] = {{0, Count, TIME_PERIODIC},
                 {1000001, Count, TIME_PERIODIC},
                 {10, nullptr, TIME_PERIODIC},
                 {10, Count, TIME_PERIODIC | TIME_CALLBACK_EVENT_PULSE},
                 {10, Count, 0x4000}};
  for (const Refused& c : refused) EXPECT_EQ(timeSetEvent(c.delay, 0, c.fn, 0, c.flags), 0u) << c.delay;
  EXPECT_EQ(timeKillEvent(0), MMRESULT(MMSYSERR_INVALPARAM));
  EXPECT_EQ(timeKillEvent(987654), MMRESULT(MMSYSERR_INVALPARAM));
}

TEST_F(MmTimerTest, PeriodicFunctionFollowsTheClock) {
  g_calls = 0;
  timeBeginPeriod(1000);
  UINT id = timeSetEvent(40, 1000, Count, 77, TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 10000));
  struct Step {
    ULONGLONG advance;
    int calls;
  } steps[] = {{39, 0}, {1, 1}, {40, 2}, {20, 2}, {20, 3}, {400, 4}};  // missed periods are not made up
  for (const Step& s : steps) {
    Advance(s.advance);
    EXPECT_EQ(g_calls.load(), s.calls) << "after +" << s.advance;
  }
  EXPECT_EQ(g_lastId.load(), id);
  EXPECT_EQ(g_lastUser.load(), DWORD_PTR(77));
  EXPECT_EQ(timeKillEvent(id), MMRESULT(TIMERR_NOERROR));
  EXPECT_EQ(timeKillEvent(id), MMRESULT(MMSYSERR_INVALPARAM));
  Advance(1000);
  EXPECT_EQ(g_calls.load(), 4);
  timeEndPeriod(1000);
}

TEST_F(MmTimerTest, OneShotSetsAnEventOnce) {
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  UINT id = timeSetEvent(500, 0, reinterpret_cast<LPTIMECALLBACK>(ev), 0, TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 10000));
  PlatformTest_AdvanceClock(499);
  ASSERT_TRUE(PlatformTest_WaitForThreadsBlocked(10000));
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
  PlatformTest_AdvanceClock(1);
  EXPECT_EQ(WaitForSingleObject(ev, INFINITE), WAIT_OBJECT_0);
  PlatformTest_AdvanceClock(5000);
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT) << "fired once";
  timeKillEvent(id);  // harmless whether or not the event has ended itself
  CloseHandle(ev);
}

// The clock moved at once after timeSetEvent, before the timer's thread
// ran: the ticks are still due a whole number of periods after the call,
// none lost (the thread is known to the platform's waits when the call
// returns, so the settling waits for it).
TEST_F(MmTimerTest, TicksCountFromTheCallWhenTheClockMovesAtOnce) {
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  for (int round = 0; round < 20; ++round) {
    UINT id = timeSetEvent(66, 0, reinterpret_cast<LPTIMECALLBACK>(ev), 0, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET);
    ASSERT_NE(id, 0u);
    int ticks = 0;
    for (int step = 0; step < 10; ++step) {
      PlatformTest_AdvanceClock(33);
      ASSERT_TRUE(PlatformTest_WaitForThreadsBlocked(10000));
      if (WaitForSingleObject(ev, 0) == WAIT_OBJECT_0) ++ticks;
    }
    EXPECT_EQ(ticks, 5) << "round " << round;
    timeKillEvent(id);
  }
  CloseHandle(ev);
}

struct Blocking {
  HANDLE entered, release;
  std::atomic<bool> killReturned{false};
  std::atomic<bool> sawKillReturned{false};
};

void CALLBACK Block(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* b = reinterpret_cast<Blocking*>(user);
  SetEvent(b->entered);
  WaitForSingleObject(b->release, INFINITE);
  if (b->killReturned) b->sawKillReturned = true;
}

TEST_F(MmTimerTest, KillWaitsForARunningCallback) {
  Blocking b;
  b.entered = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  b.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  UINT id = timeSetEvent(10, 0, Block, reinterpret_cast<DWORD_PTR>(&b), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 10000));
  PlatformTest_AdvanceClock(10);
  ASSERT_EQ(WaitForSingleObject(b.entered, INFINITE), WAIT_OBJECT_0);
  std::atomic<bool> killing{false};
  std::thread killer([&] {
    killing = true;
    EXPECT_EQ(timeKillEvent(id), MMRESULT(TIMERR_NOERROR));
    b.killReturned = true;
  });
  while (!killing) std::this_thread::yield();
  SetEvent(b.release);
  killer.join();
  EXPECT_FALSE(b.sawKillReturned.load()) << "timeKillEvent returned while the callback ran";
  CloseHandle(b.entered);
  CloseHandle(b.release);
}

std::atomic<UINT> g_selfId{0};
std::atomic<int> g_selfCalls{0};
std::atomic<MMRESULT> g_selfKill{MMRESULT(-1)};
HANDLE g_selfDone = nullptr;

void CALLBACK KillSelf(UINT id, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  ++g_selfCalls;
  g_selfKill = timeKillEvent(id);
  SetEvent(g_selfDone);
}

TEST_F(MmTimerTest, KilledFromItsOwnCallback) {
  g_selfDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  g_selfCalls = 0;  // also when the test is repeated
  UINT id = timeSetEvent(100, 0, KillSelf, 0, TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 10000));
  PlatformTest_AdvanceClock(100);
  ASSERT_EQ(WaitForSingleObject(g_selfDone, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(g_selfKill.load(), MMRESULT(TIMERR_NOERROR));
  Advance(1000);
  EXPECT_EQ(g_selfCalls.load(), 1);
  EXPECT_EQ(timeKillEvent(id), MMRESULT(MMSYSERR_INVALPARAM));
  CloseHandle(g_selfDone);
}

}  // namespace
