// A critical section and a plain mutex that Clang's thread-safety analysis
// understands, and the scoped locks that hold them for a block. Members a
// lock guards are marked GUARDED_BY(lock); functions that expect it held,
// REQUIRES. Under compilers without the analysis the annotations vanish;
// scripts/check-locks runs the analysis over every file that includes this.
//
//   class CQueue {
//     void Push(int v) { CCritScope lock(m_cs); m_items.push_back(v); }
//     CCritSection m_cs;
//     std::vector<int> m_items GUARDED_BY(m_cs);
//   };
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "winbase.h"

#if defined(__clang__)
#define VEL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VEL_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) VEL_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY VEL_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) VEL_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) VEL_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) VEL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) VEL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) VEL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) VEL_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) VEL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) VEL_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) VEL_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS VEL_THREAD_ANNOTATION(no_thread_safety_analysis)

// A recursive critical section, initialised and deleted with its owner.
class CAPABILITY("critical section") CCritSection {
 public:
  CCritSection() { InitializeCriticalSection(&m_cs); }
  ~CCritSection() { DeleteCriticalSection(&m_cs); }
  CCritSection(const CCritSection&) = delete;
  CCritSection& operator=(const CCritSection&) = delete;

  void Enter() ACQUIRE() { EnterCriticalSection(&m_cs); }
  bool TryEnter() TRY_ACQUIRE(true) { return TryEnterCriticalSection(&m_cs) != FALSE; }
  void Leave() RELEASE() { LeaveCriticalSection(&m_cs); }

 private:
  CRITICAL_SECTION m_cs;
};

// Holds a section from construction to the end of the scope, on every path.
class SCOPED_CAPABILITY CCritScope {
 public:
  explicit CCritScope(CCritSection& cs) ACQUIRE(cs) : m_cs(cs) { m_cs.Enter(); }
  ~CCritScope() RELEASE() { m_cs.Leave(); }
  CCritScope(const CCritScope&) = delete;
  CCritScope& operator=(const CCritScope&) = delete;

 private:
  CCritSection& m_cs;
};

// A non-recursive mutex (std::mutex) the analysis checks; the choice where
// the lock is never taken twice and waits on a condition variable.
class CAPABILITY("mutex") CStdMutex {
 public:
  CStdMutex() = default;
  CStdMutex(const CStdMutex&) = delete;
  CStdMutex& operator=(const CStdMutex&) = delete;

  void Lock() ACQUIRE() { m_mu.lock(); }
  bool TryLock() TRY_ACQUIRE(true) { return m_mu.try_lock(); }
  void Unlock() RELEASE() { m_mu.unlock(); }

 private:
  friend class CMutexScope;
  std::mutex m_mu;
};

// Holds a CStdMutex for a block. Wait and WaitUntil release it while they
// sleep on a condition variable and hold it again when they return: test the
// condition in a loop around them, in the function that holds the lock, so
// that the analysis sees the guarded reads (it does not look into lambdas).
//
//   CMutexScope lock(m_mu);
//   while (m_queue.empty() && !m_stop) lock.Wait(m_wake);
class SCOPED_CAPABILITY CMutexScope {
 public:
  explicit CMutexScope(CStdMutex& mu) ACQUIRE(mu) : m_lock(mu.m_mu) {}
  ~CMutexScope() RELEASE() {}
  CMutexScope(const CMutexScope&) = delete;
  CMutexScope& operator=(const CMutexScope&) = delete;

  // Lets go early (the destructor then does nothing) and takes it again.
  void Unlock() RELEASE() { m_lock.unlock(); }
  void Lock() ACQUIRE() { m_lock.lock(); }

  void Wait(std::condition_variable& cv) { cv.wait(m_lock); }
  // False when the deadline passed.
  template <class Clock, class Duration>
  bool WaitUntil(std::condition_variable& cv, const std::chrono::time_point<Clock, Duration>& deadline) {
    return cv.wait_until(m_lock, deadline) == std::cv_status::no_timeout;
  }
  template <class Rep, class Period>
  bool WaitFor(std::condition_variable& cv, const std::chrono::duration<Rep, Period>& d) {
    return cv.wait_for(m_lock, d) == std::cv_status::no_timeout;
  }

 private:
  std::unique_lock<std::mutex> m_lock;
};
