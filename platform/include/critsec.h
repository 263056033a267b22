// A critical section that Clang's thread-safety analysis understands, and
// the scoped lock that holds it for a block. Members a section guards are
// marked GUARDED_BY(section); functions that expect it held, REQUIRES.
// Under compilers without the analysis the annotations vanish.
#pragma once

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
