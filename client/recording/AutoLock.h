// The main program's scoped lock: holds a critical section for the length of
// one block, also on early returns. A NULL section is no lock at all.
#pragma once

#include "critsec.h"

class CAutoLock {
 public:
  explicit CAutoLock(CRITICAL_SECTION* pcs) : m_pcs(pcs) {
    if (m_pcs) ::EnterCriticalSection(m_pcs);
  }
  virtual ~CAutoLock() {
    if (m_pcs) ::LeaveCriticalSection(m_pcs);
  }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CRITICAL_SECTION* m_pcs;
};
