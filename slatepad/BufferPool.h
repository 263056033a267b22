// A fixed pool of growable buffers: a free list, a ready queue (oldest
// first), a semaphore counting each, and a stop event that wakes and fails
// every wait while it is set. The hand-over between the receive thread, the
// command thread and the user-interface thread of a data-server connection,
// on the platform layer's CHandOverPool.
//
//   CBufferPool pool(8, 65536);
//   CPoolBuffer* b = pool.GetFreeBuffer(INFINITE);   // producer
//   b->Assign(data, n); pool.QueueBuffer(b);
//   CPoolBuffer* r = pool.GetReadyBuffer(1);          // consumer
//   use(r->m_pData, r->m_nLen); pool.ReleaseBuffer(r);
#pragma once

#include "handover.h"
#include "windows.h"

#include <atomic>

class CPoolBuffer {
public:
    CPoolBuffer() = default;
    virtual ~CPoolBuffer();
    CPoolBuffer(const CPoolBuffer&) = delete;
    CPoolBuffer& operator=(const CPoolBuffer&) = delete;

    // Keeps the area when it holds n bytes, else replaces it by exactly n
    // bytes (the contents are lost). FALSE and capacity 0 on failure.
    BOOL Reserve(int n);
    BOOL Assign(const void* src, int n);
    BYTE* GetBuffer(int n) { return Reserve(n) ? m_pData : nullptr; }

    int m_nCapacity = 0;
    int m_nLen = 0;
    BYTE* m_pData = nullptr;
};

class CBufferPool {
public:
    CBufferPool(DWORD count, int bufferSize);
    CBufferPool(const CBufferPool&) = delete;
    CBufferPool& operator=(const CBufferPool&) = delete;

    // NULL when stopped or timed out.
    CPoolBuffer* GetFreeBuffer(DWORD timeoutMs) { return m_pool.TakeFree(timeoutMs); }
    CPoolBuffer* GetReadyBuffer(DWORD timeoutMs)
    {
        CPoolBuffer* b = m_pool.TakeReady(timeoutMs);
        if (b)
            --m_nReady;
        return b;
    }
    void ReleaseBuffer(CPoolBuffer* b) { m_pool.PutFree(b); }
    void QueueBuffer(CPoolBuffer* b)
    {
        if (!b)
            return;
        ++m_nReady;
        m_pool.PutReady(b);
    }
    // Whether a queued buffer has not been taken yet: exact for the only
    // producer while the consumers are held off.
    BOOL HasReadyBuffer() const { return m_nReady.load() > 0; }
    void Stop() { m_pool.Stop(); }
    void Reset() { m_pool.Reset(); }

    DWORD Count() const { return m_dwCount; }

private:
    DWORD m_dwCount;
    std::atomic<int> m_nReady{0};
    CHandOverPool<CPoolBuffer> m_pool;
};
