#include "BufferPool.h"

#include <cstdlib>
#include <cstring>

CPoolBuffer::~CPoolBuffer()
{
    free(m_pData);
}

BOOL CPoolBuffer::Reserve(int n)
{
    if (n < 0)
        return FALSE;
    if (m_pData && m_nCapacity >= n)
        return TRUE;
    free(m_pData);
    m_pData = static_cast<BYTE*>(malloc(size_t(n > 0 ? n : 1)));
    m_nCapacity = m_pData ? n : 0;
    m_nLen = 0;
    return m_pData != nullptr;
}

BOOL CPoolBuffer::Assign(const void* src, int n)
{
    if (!Reserve(n))
        return FALSE;
    if (n > 0)
        memcpy(m_pData, src, size_t(n));
    m_nLen = n;
    return TRUE;
}

CBufferPool::CBufferPool(DWORD count, int bufferSize) : m_dwCount(count)
{
    for (DWORD i = 0; i < count; ++i) {
        CPoolBuffer* b = new CPoolBuffer;
        b->Reserve(bufferSize);
        m_all.push_back(b);
        m_free.push_back(b);
    }
    m_hFreeCount = CreateSemaphore(nullptr, LONG(count), LONG(count), nullptr);
    m_hReadyCount = CreateSemaphore(nullptr, 0, LONG(count), nullptr);
    m_hStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

CBufferPool::~CBufferPool()
{
    SetEvent(m_hStop);
    m_free.clear();
    m_ready.clear();
    for (CPoolBuffer* b : m_all)
        delete b;
    m_all.clear();
    CloseHandle(m_hFreeCount);
    CloseHandle(m_hReadyCount);
    CloseHandle(m_hStop);
}

CPoolBuffer* CBufferPool::Take(HANDLE sem, CCritSection& cs, std::list<CPoolBuffer*>& from, DWORD timeoutMs)
{
    // The stop event comes first, so a stopped pool fails at once even with
    // buffers available.
    HANDLE h[2] = {m_hStop, sem};
    if (WaitForMultipleObjects(2, h, FALSE, timeoutMs) != WAIT_OBJECT_0 + 1)
        return nullptr;
    CCritScope lock(cs);
    if (from.empty())
        return nullptr;
    CPoolBuffer* b = from.front();
    from.pop_front();
    return b;
}

CPoolBuffer* CBufferPool::GetFreeBuffer(DWORD timeoutMs)
{
    return Take(m_hFreeCount, m_csFree, m_free, timeoutMs);
}

CPoolBuffer* CBufferPool::GetReadyBuffer(DWORD timeoutMs)
{
    return Take(m_hReadyCount, m_csReady, m_ready, timeoutMs);
}

void CBufferPool::Put(HANDLE sem, CCritSection& cs, std::list<CPoolBuffer*>& to, CPoolBuffer* b)
{
    if (!b)
        return;
    {
        CCritScope lock(cs);
        to.push_back(b);
    }
    ReleaseSemaphore(sem, 1, nullptr);
}

void CBufferPool::ReleaseBuffer(CPoolBuffer* b)
{
    Put(m_hFreeCount, m_csFree, m_free, b);
}

void CBufferPool::QueueBuffer(CPoolBuffer* b)
{
    Put(m_hReadyCount, m_csReady, m_ready, b);
}
