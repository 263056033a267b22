// State that only one thread touches is not locked but bound to that thread:
// a CThreadChecker records its owner (at construction with kBindNow, else at
// the first Check) and Check reports a call from any other thread, on the
// debug output, and stops a debug build. To the thread-safety analysis the
// checker is a capability: members marked GUARDED_BY(m_thread) and functions
// marked REQUIRES(m_thread) are only reached after m_thread.Check().
//
//   class CPanel {
//     void OnClick() { m_thread.Check("CPanel::OnClick"); ++m_clicks; }
//     CThreadChecker m_thread;
//     int m_clicks GUARDED_BY(m_thread) = 0;
//   };
#pragma once

#include <atomic>
#include <cassert>
#include <cstdio>

#include "critsec.h"

class CAPABILITY("thread") CThreadChecker {
 public:
  enum BindNow { kBindNow };
  CThreadChecker() = default;
  explicit CThreadChecker(BindNow) : m_owner(GetCurrentThreadId()) {}
  CThreadChecker(const CThreadChecker&) = delete;
  CThreadChecker& operator=(const CThreadChecker&) = delete;

  // True on the owning thread; the first call of an unbound checker binds it.
  bool IsCurrent() const {
    DWORD me = GetCurrentThreadId();
    DWORD owner = 0;
    if (m_owner.compare_exchange_strong(owner, me, std::memory_order_relaxed)) return true;
    return owner == me;
  }
  // Reports a call from another thread than the owner; `where` names the
  // entry point in the report.
  void Check(const char* where) const ASSERT_CAPABILITY(this) {
    if (IsCurrent()) return;
    char text[160];
    snprintf(text, sizeof text, "%s: called on thread %lu, owned by thread %lu\n", where ? where : "?",
             (unsigned long)GetCurrentThreadId(), (unsigned long)m_owner.load(std::memory_order_relaxed));
    OutputDebugStringA(text);
    assert(!"called off its owning thread");
  }
  // Forgets the owner: the next check binds the thread that makes it (an
  // object built on one thread and handed to another for good).
  void Detach() { m_owner.store(0, std::memory_order_relaxed); }

 private:
  mutable std::atomic<DWORD> m_owner{0};
};
