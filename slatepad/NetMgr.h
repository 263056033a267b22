// One TCP connection to the whiteboard data server: a receive thread that
// connects (retrying every 8,000 ms), then reads whole packets into a pool of
// eight 64 KB buffers for the command thread. A receive of fewer than 4 bytes
// is a lost connection: an empty buffer is queued as the disconnect signal
// and the thread ends. A tap given to Start sees each packet first, on the
// receive thread, and may handle it there instead (the buffer is then
// reused at once). A CNetMgr is used once; reconnecting builds a new one.
#pragma once

#include "BufferPool.h"
#include "threadbase.h"

#include <atomic>
#include <cstdint>
#include <functional>

#define WB_RECV_POOL_COUNT 8
#define WB_RECV_BUFFER 65536
#define WB_CONNECT_RETRY_MS 8000
#define WB_HOST_MAX 260

class CNetMgr : public CThreadBase {
public:
    // TRUE when it handled the packet, which is then not queued.
    using ReceiveTap = std::function<BOOL(CNetMgr& conn, const BYTE* packet, int size)>;

    CNetMgr();
    ~CNetMgr() override;

    // FALSE for a NULL host, a host of 260 bytes or more, or port 0.
    // notify (may be NULL) is set whenever the connection comes up or a
    // buffer is queued, so a waiting consumer wakes at once.
    BOOL Start(const char* host, WORD port, HANDLE notify = nullptr, ReceiveTap tap = nullptr);
    BOOL SendData(const BYTE* packet, int size);
    void CloseConnect();
    BOOL IsConnected() const { return m_bConnected.load(); }
    CBufferPool& RecvPool() { return m_pool; }

    DWORD ThreadProc() override;

private:
    BOOL OpnCnect();
    BOOL ConnectServer();

    CBufferPool m_pool;
    std::atomic<uint32_t> m_hSocket{0};
    char m_szHost[WB_HOST_MAX] = {};
    WORD m_wPort = 0;
    HANDLE m_hStop;
    HANDLE m_hWake;
    HANDLE m_hNotify = nullptr;
    ReceiveTap m_tap;  // set before the thread starts
    std::atomic<BOOL> m_bConnected{FALSE};
    std::atomic<bool> m_bClosed{true};
};
