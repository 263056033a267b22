// A recursive lock for the window manager's and the drawing layer's tables:
// taken and released some hundreds of times for each thing the interface
// does, nearly always by the thread that already holds it or without
// contention. Both cases are handled inline (an owner check, or one atomic
// exchange each way, or plain stores while the process has a single thread,
// as the C library's own locks do); only a contended lock goes to the
// kernel, on a futex.
// Under ThreadSanitizer it is the standard recursive mutex, which the
// sanitizer understands.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include <pthread.h>

#if defined(__SANITIZE_THREAD__)
#define VELMORA_RECLOCK_STD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_RECLOCK_STD 1
#endif
#endif

#if !defined(VELMORA_RECLOCK_STD)
#include <linux/futex.h>
#include <pthread.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace velmora {

#if defined(VELMORA_RECLOCK_STD)

class RecursiveLock {
 public:
  void lock() {
    m_.lock();
    if (depth_++ == 0) owner_.store(Self(), std::memory_order_relaxed);
  }
  bool try_lock() {
    if (!m_.try_lock()) return false;
    if (depth_++ == 0) owner_.store(Self(), std::memory_order_relaxed);
    return true;
  }
  void unlock() {
    if (--depth_ == 0) owner_.store(0, std::memory_order_relaxed);
    m_.unlock();
  }
  // See the other form below.
  uint32_t ReleaseAll() {
    if (owner_.load(std::memory_order_relaxed) != Self()) return 0;
    const uint32_t depth = depth_;
    for (uint32_t i = 0; i < depth; ++i) unlock();
    return depth;
  }
  void Retake(uint32_t depth) {
    for (uint32_t i = 0; i < depth; ++i) lock();
  }

 private:
  static uintptr_t Self() { return (uintptr_t)pthread_self(); }
  std::recursive_mutex m_;
  std::atomic<uintptr_t> owner_{0};
  uint32_t depth_ = 0;  // the owner's alone
};

#else

class RecursiveLock {
 public:
  RecursiveLock() = default;
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;

  void lock() {
    const uintptr_t me = Self();
    // Only this thread ever stores its own identity here, so seeing it means
    // this thread holds the lock.
    if (owner_.load(std::memory_order_relaxed) == me) {
      ++depth_;
      return;
    }
    // With one thread in the process nobody else can hold it. The C library
    // clears the flag before a second thread starts, and never sets it
    // again, so a lock taken this way is released the atomic way once
    // another thread exists.
    if (__libc_single_threaded) {
      state_.store(1, std::memory_order_relaxed);
    } else {
      uint32_t free = 0;
      if (!state_.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed)) Wait();
    }
    owner_.store(me, std::memory_order_relaxed);
    depth_ = 1;
  }

  bool try_lock() {
    const uintptr_t me = Self();
    if (owner_.load(std::memory_order_relaxed) == me) {
      ++depth_;
      return true;
    }
    uint32_t free = 0;
    if (!state_.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed)) return false;
    owner_.store(me, std::memory_order_relaxed);
    depth_ = 1;
    return true;
  }

  void unlock() {
    if (--depth_ != 0) return;
    owner_.store(0, std::memory_order_relaxed);
    if (__libc_single_threaded) {
      state_.store(0, std::memory_order_relaxed);
      return;
    }
    if (state_.exchange(0, std::memory_order_release) == 2) Wake();
  }

  // Lets go of every hold the calling thread has (none: 0), for a wait on
  // another thread that may need the lock; Retake with the result takes
  // them all back.
  uint32_t ReleaseAll() {
    if (owner_.load(std::memory_order_relaxed) != Self()) return 0;
    const uint32_t depth = depth_;
    depth_ = 1;
    unlock();
    return depth;
  }
  void Retake(uint32_t depth) {
    if (depth == 0) return;
    lock();
    depth_ = depth;
  }

 private:
  // The thread's own pointer: distinct for every live thread, read in one
  // instruction.
  static uintptr_t Self() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))
    return (uintptr_t)__builtin_thread_pointer();
#else
    return (uintptr_t)pthread_self();
#endif
  }
  // Contended: spin briefly (holders keep it for microseconds), then sleep
  // on the futex, marking the lock as having a sleeper.
  [[gnu::cold, gnu::noinline]] void Wait() {
    for (int i = 0; i < 128; ++i) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
      uint32_t free = 0;
      if (state_.load(std::memory_order_relaxed) == 0 &&
          state_.compare_exchange_weak(free, 1, std::memory_order_acquire, std::memory_order_relaxed))
        return;
    }
    while (state_.exchange(2, std::memory_order_acquire) != 0)
      syscall(SYS_futex, reinterpret_cast<uint32_t*>(&state_), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
  }
  [[gnu::cold, gnu::noinline]] void Wake() {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }

  // 0 free, 1 held, 2 held with a thread (perhaps) asleep on it.
  std::atomic<uint32_t> state_{0};
  std::atomic<uintptr_t> owner_{0};
  uint32_t depth_ = 0;  // the owner's alone
};

#endif

}  // namespace velmora
