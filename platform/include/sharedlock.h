// A reader-writer lock that Clang's thread-safety analysis understands, and
// the scoped locks that hold it in either mode (the annotations and the
// other locks are in critsec.h).
//
//   class CSinkTable {
//     void Call() { CSharedScope lock(m_mu); if (m_sink) m_sink->Run(); }
//     void Set(ISink* s) { CExclusiveScope lock(m_mu); m_sink = s; }
//     CSharedMutex m_mu;
//     ISink* m_sink GUARDED_BY(m_mu) = nullptr;
//   };
#pragma once

#include <shared_mutex>

#include "critsec.h"

#define REQUIRES_SHARED(...) VEL_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) VEL_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) VEL_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))

// A reader-writer lock (std::shared_mutex) the analysis checks: many holders
// in shared mode, or one alone. Members it guards may be read under either
// mode and written only under the exclusive one.
class CAPABILITY("shared mutex") CSharedMutex {
 public:
  CSharedMutex() = default;
  CSharedMutex(const CSharedMutex&) = delete;
  CSharedMutex& operator=(const CSharedMutex&) = delete;

  void Lock() ACQUIRE() { m_mu.lock(); }
  void Unlock() RELEASE() { m_mu.unlock(); }
  void LockShared() ACQUIRE_SHARED() { m_mu.lock_shared(); }
  void UnlockShared() RELEASE_SHARED() { m_mu.unlock_shared(); }

 private:
  std::shared_mutex m_mu;
};

// Holds a CSharedMutex alone for a block.
class SCOPED_CAPABILITY CExclusiveScope {
 public:
  explicit CExclusiveScope(CSharedMutex& mu) ACQUIRE(mu) : m_mu(mu) { m_mu.Lock(); }
  ~CExclusiveScope() RELEASE() { m_mu.Unlock(); }
  CExclusiveScope(const CExclusiveScope&) = delete;
  CExclusiveScope& operator=(const CExclusiveScope&) = delete;

 private:
  CSharedMutex& m_mu;
};

// Holds a CSharedMutex shared for a block.
class SCOPED_CAPABILITY CSharedScope {
 public:
  explicit CSharedScope(CSharedMutex& mu) ACQUIRE_SHARED(mu) : m_mu(mu) { m_mu.LockShared(); }
  ~CSharedScope() RELEASE() { m_mu.UnlockShared(); }
  CSharedScope(const CSharedScope&) = delete;
  CSharedScope& operator=(const CSharedScope&) = delete;

 private:
  CSharedMutex& m_mu;
};
