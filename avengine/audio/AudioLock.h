// CAudioLock: holds a critical section for the lifetime of a scope, as the
// encoding processor, the receive sources and the mixer guard their state.
#pragma once

#include <windows.h>

class CAudioLock {
public:
    explicit CAudioLock(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
    ~CAudioLock() { LeaveCriticalSection(m_cs); }
    CAudioLock(const CAudioLock&) = delete;
    CAudioLock& operator=(const CAudioLock&) = delete;

private:
    CRITICAL_SECTION* m_cs;
};
