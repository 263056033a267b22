// Run by reclock_tests in a ThreadSanitizer build: two threads add to a
// count the recursive lock guards, the second trying the lock while the
// first holds it. The shipped lock turns it away, and the sanitizer, told
// what the lock does, sees the two additions ordered; a lock whose word
// lets every taker in lets the second in beside the first, and the
// sanitizer must report the race the lock should have ordered.
//   reclock_race shipped|two-holders
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "shipped") == 0) return printf("count %ld\n", Run<velmora::RecursiveLock>()), 0;
  if (argc == 2 && strcmp(argv[1], "two-holders") == 0)
    return printf("count %ld\n", Run<velmora::BasicRecursiveLock<LetsTwoIn>>()), 0;
  printf("usage: %s shipped|two-holders\n", argv[0]);
  return 2;
}
