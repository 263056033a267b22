// CFtpMgrBase: what the send and receive tasks share. A task holds the
// caller's parameters and one entry per file, owns one connection to the
// file server and runs two threads: the control thread (ThreadProcEx) drives
// the conversation, the data thread (ThreadProc2) moves the file bytes.
// Manual-reset events carry the hand-over between the threads: stop ends
// them, wake cuts short the pauses between connection tries, request asks
// the control thread for the current file's request, data hands the current
// file to the data thread.
#pragma once

#include "FtpProto.h"
#include "PageQueue.h"
#include "parcelnet.h"

#include "windows.h"

#include <atomic>

#define FTP_MAX_PATH 260
#define FTP_MAX_ADDR 32
#define FTP_MAX_REQUESTS 5

struct FTP_FILE_ENTRY {
    DWORD dwServerPos;   // offset the server reported for an upload
    DWORD dwCurPos;      // bytes of this file sent or received so far
    DWORD dwSize;        // local size (upload) or the server's answer (download)
    char szPath[FTP_MAX_PATH];
    BYTE bDone;
    DWORD dwConverted;   // non-zero: szPath is a picture this task made
    BYTE bReqCount;      // requests sent for this file
    // Compressed download: the one receive file of this entry for the
    // task's life, so that an interrupted download resumes into it.
    char szRecvName[FTP_MAX_PATH];
};

// Progress fields of an entry (current position, size, done flag) are read
// by status queries on the caller's thread while the task's threads write
// them: both sides go through these.
template <class T>
inline T ProgressLoad(const T& v)
{
    return __atomic_load_n(&v, __ATOMIC_RELAXED);
}
template <class T>
inline void ProgressStore(T& v, T x)
{
    __atomic_store_n(&v, x, __ATOMIC_RELAXED);
}

// The task interface, in the slot order callers rely on.
class IFtpTask {
public:
    virtual ~IFtpTask() {}
    virtual DWORD ThreadProcEx() = 0;
    virtual void StopTask() = 0;
    virtual int GetStatus(int* pIndex, int* pPercent, int* pDoneCount) = 0;
    virtual int GetTaskId() = 0;
    virtual int SetFileIndex(int nIndex) = 0;
};

class IFtpDataThread {
public:
    virtual ~IFtpDataThread() {}
    virtual DWORD ThreadProc2() = 0;
};

class CFtpMgrBase : public IFtpTask, public IFtpDataThread {
public:
    CFtpMgrBase();
    ~CFtpMgrBase() override;

    int GetFileInfo(DWORD ConfiD, const char* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                    const char* szServerIp, WORD port, int filecount, int cmpFlag);
    int StartThreads();
    void StopTask() override;
    int ConnectServer(int nCount);
    int InternalConnect();
    int GetStatus(int* pIndex, int* pPercent, int* pDoneCount) override;
    int GetTaskId() override { return m_nTaskId; }
    int SetFileIndex(int nIndex) override;

    // Decodes a compressed download into the target; 1 on success. With
    // cmpFlag 0 the receive file is the target and nothing is done.
    int UnCompressFile(const char* szRecvFile, const char* szTarget);

    void SetRawFlag(BOOL bRaw) { m_bRaw = bRaw; }
    FTP_STATUS GetStatusWord() const { return m_dwStatus.load(); }

protected:
    void DropConnection();
    BOOL StopSignalled();             // the stop event is set
    void Pause(DWORD dwMs);           // on the wake event
    void CloseLocalFile();
    uint32_t Conn() const { return m_hConn.load(); }
    void SetStatusWord(FTP_STATUS s) { m_dwStatus.store(s); }
    // Called by StopTask once both threads have ended.
    virtual void OnStopped() {}
    // The control thread's last step: ends the data thread, then closes the file.
    void EndControlThread();

    static DWORD WINAPI ControlTrampoline(LPVOID p);
    static DWORD WINAPI DataTrampoline(LPVOID p);

    HANDLE m_hThread;
    DWORD m_dwThreadId;
    HANDLE m_hThread2;
    DWORD m_dwThreadId2;
    BOOL m_bRaw;
    int m_nTaskId;
    int m_nFileCount;
    std::atomic<int> m_nCurIndex;
    std::atomic<int> m_nDoneCount;
    DWORD m_dwConfID;
    BYTE m_szFileId[16];
    DWORD m_dwFilePwd;
    char m_szServerIp[FTP_MAX_ADDR];
    WORD m_wPort;
    int m_cmpFlag;
    // Replaced by the control thread while the data thread and StopTask read it.
    std::atomic<uint32_t> m_hConn;
    std::atomic<FTP_STATUS> m_dwStatus;
    FTP_FILE_ENTRY* m_pEntries;
    HANDLE m_evStop;
    HANDLE m_evWake;
    BYTE m_Packet[8192];
    HANDLE m_evRequest;
    HANDLE m_evData;
    // An on-request send task before it took its first file: the file at
    // the current index is not on its way yet and may still be asked for.
    std::atomic<BOOL> m_bFirstPick;
    BOOL m_bMode;
    CPageQueue m_Queue;
    HANDLE m_hLocalFile;
};

// Process-wide id counters of the two kinds of task.
int FtpNextSendId();
int FtpNextRecvId();
