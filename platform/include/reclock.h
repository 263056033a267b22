// A recursive lock for the window manager's and the drawing layer's tables:
// taken and released some hundreds of times for each thing the interface
// does, nearly always by the thread that already holds it or without
// contention. Both cases are handled inline (an owner check, or one atomic
// exchange each way, or plain stores while the process has a single thread,
// as the C library's own locks do); only a contended lock goes to the
// kernel, on a futex.
// A ThreadSanitizer build runs this same lock and tells the sanitizer what
// it does (its mutex annotations: made, taken, taken again by its owner, let
// go of, let go of wholly and taken back, ended), so that a race it should
// order, a fault of its own that lets two threads in, or a lock ended while
// held, is reported.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include <linux/futex.h>
#include <pthread.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "velsanitize.h"

#if defined(VELMORA_TSAN)
#include <sanitizer/tsan_interface.h>
#define VELMORA_RECLOCK_TELL(call) call
#else
#define VELMORA_RECLOCK_TELL(call) ((void)0)
#endif

namespace velmora {

// State: the lock's word, 0 free, 1 held, 2 held with a thread (perhaps)
// asleep on it; a std::atomic<uint32_t>, or a test's stand-in for one.
template <class State = std::atomic<uint32_t>>
class BasicRecursiveLock {
 public:
#if defined(VELMORA_TSAN)
  // Made and ended for the sanitizer too: its owner may take it again, and
  // it lives as long as its object (a lock made where one ended starts
  // afresh, not held by the old one's holder).
  BasicRecursiveLock() { __tsan_mutex_create(this, kReentrant | __tsan_mutex_not_static); }
  ~BasicRecursiveLock() { __tsan_mutex_destroy(this, __tsan_mutex_not_static); }
#else
  // Constant-initialised as a static.
  BasicRecursiveLock() = default;
#endif
  BasicRecursiveLock(const BasicRecursiveLock&) = delete;
  BasicRecursiveLock& operator=(const BasicRecursiveLock&) = delete;

  void lock() {
    VELMORA_RECLOCK_TELL(__tsan_mutex_pre_lock(this, kReentrant));
    Take();
    VELMORA_RECLOCK_TELL(__tsan_mutex_post_lock(this, kReentrant, 0));
  }

  bool try_lock() {
    VELMORA_RECLOCK_TELL(__tsan_mutex_pre_lock(this, kReentrant | __tsan_mutex_try_lock));
    const bool got = TryTake();
    VELMORA_RECLOCK_TELL(
        __tsan_mutex_post_lock(this, kReentrant | __tsan_mutex_try_lock | (got ? 0 : __tsan_mutex_try_lock_failed), 0));
    return got;
  }

  void unlock() {
    VELMORA_RECLOCK_TELL(__tsan_mutex_pre_unlock(this, 0));
    Give();
    VELMORA_RECLOCK_TELL(__tsan_mutex_post_unlock(this, 0));
  }

  // Lets go of every hold the calling thread has (none: 0), for a wait on
  // another thread that may need the lock; Retake with the result takes
  // them all back.
  uint32_t ReleaseAll() {
    if (owner_.load(std::memory_order_relaxed) != Self()) return 0;
    VELMORA_RECLOCK_TELL(__tsan_mutex_pre_unlock(this, __tsan_mutex_recursive_unlock));
    const uint32_t depth = depth_;
    depth_ = 1;
    Give();
    VELMORA_RECLOCK_TELL(__tsan_mutex_post_unlock(this, __tsan_mutex_recursive_unlock));
    return depth;
  }
  void Retake(uint32_t depth) {
    if (depth == 0) return;
    VELMORA_RECLOCK_TELL(__tsan_mutex_pre_lock(this, kReentrant));
    Take();
    depth_ = depth;
    VELMORA_RECLOCK_TELL(__tsan_mutex_post_lock(this, kReentrant | __tsan_mutex_recursive_lock, depth));
  }

 private:
#if defined(VELMORA_TSAN)
  static constexpr unsigned kReentrant = __tsan_mutex_write_reentrant;
#endif

  void Take() {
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

  bool TryTake() {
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

  void Give() {
    if (--depth_ != 0) return;
    owner_.store(0, std::memory_order_relaxed);
    if (__libc_single_threaded) {
      state_.store(0, std::memory_order_relaxed);
      return;
    }
    if (state_.exchange(0, std::memory_order_release) == 2) Wake();
  }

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

  State state_{0};
  std::atomic<uintptr_t> owner_{0};
  uint32_t depth_ = 0;  // the owner's alone
};

using RecursiveLock = BasicRecursiveLock<>;

}  // namespace velmora

#undef VELMORA_RECLOCK_TELL
