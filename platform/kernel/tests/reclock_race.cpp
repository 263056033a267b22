// Run by reclock_tests in a ThreadSanitizer build: two threads add to a
// count the recursive lock guards, the second trying the lock while the
// first holds it. The shipped lock turns it away, and the sanitizer, told
// what the lock does, sees the two additions ordered; a lock whose word
// lets every taker in lets the second in beside the first, and the
// sanitizer must report the race the lock should have ordered. And a lock's
// end: one ended while held must be reported, and a lock made where it was
// is a new one, free for any thread.
//   reclock_race shipped|two-holders|ended-held|made-where-one-ended
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "reclock.h"

namespace {

// The lock's word, but any taker gets it, whoever holds it.
struct LetsTwoIn : std::atomic<uint32_t> {
  using std::atomic<uint32_t>::atomic;
  bool compare_exchange_strong(uint32_t&, uint32_t desired, std::memory_order, std::memory_order) {
    store(desired, std::memory_order_relaxed);
    return true;
  }
};

long g_count = 0;  // guarded by the lock

[[gnu::noinline]] void AddUnderTheLock() {
  ++g_count;
}

// The flags are relaxed: they order nothing the sanitizer would see.
template <class Lock>
long Run() {
  Lock lock;
  std::atomic<bool> firstIn{false}, secondTried{false};
  std::thread first([&] {
    std::lock_guard<Lock> g(lock);
    firstIn.store(true, std::memory_order_relaxed);
    while (!secondTried.load(std::memory_order_relaxed)) {
    }
    AddUnderTheLock();
  });
  std::thread second([&] {
    while (!firstIn.load(std::memory_order_relaxed)) {
    }
    if (lock.try_lock()) {
      AddUnderTheLock();
      secondTried.store(true, std::memory_order_relaxed);
      lock.unlock();
      return;
    }
    secondTried.store(true, std::memory_order_relaxed);
    std::lock_guard<Lock> g(lock);
    AddUnderTheLock();
  });
  first.join();
  second.join();
  return g_count;
}

// Room for a lock, made and ended in place, and made again where it was.
alignas(velmora::RecursiveLock) unsigned char g_room[sizeof(velmora::RecursiveLock)];

velmora::RecursiveLock* MakeLock() { return new (g_room) velmora::RecursiveLock; }

// The main thread takes a lock and ends it still held.
long EndedHeld() {
  velmora::RecursiveLock* lock = MakeLock();
  lock->lock();
  AddUnderTheLock();
  std::destroy_at(lock);
  return g_count;
}

// A thread takes a lock and ends without letting go of it; the lock is
// ended after it, and a new one made in its place is taken by another.
long MadeWhereOneEnded() {
  velmora::RecursiveLock* lock = MakeLock();
  std::thread([lock] {
    lock->lock();
    AddUnderTheLock();
  }).join();
  std::destroy_at(lock);
  lock = MakeLock();
  std::thread([lock] {
    std::lock_guard<velmora::RecursiveLock> g(*lock);
    AddUnderTheLock();
  }).join();
  std::destroy_at(lock);
  return g_count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "shipped") == 0) return printf("count %ld\n", Run<velmora::RecursiveLock>()), 0;
  if (argc == 2 && strcmp(argv[1], "ended-held") == 0) return printf("count %ld\n", EndedHeld()), 0;
  if (argc == 2 && strcmp(argv[1], "made-where-one-ended") == 0) return printf("count %ld\n", MadeWhereOneEnded()), 0;
  if (argc == 2 && strcmp(argv[1], "two-holders") == 0)
    return printf("count %ld\n", Run<velmora::BasicRecursiveLock<LetsTwoIn>>()), 0;
  printf("usage: %s shipped|two-holders|ended-held|made-where-one-ended\n", argv[0]);
  return 2;
}
