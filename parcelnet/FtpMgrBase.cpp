#include "FtpMgrBase.h"

#include "FtpLog.h"
#include "ZipFile.h"
#include "tcpwire.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {
LONG g_nSendId = 0;
LONG g_nRecvId = -2;
LONG g_nUnzipCounter = 0;

// The 16-byte file id as hex for the log (it is binary, not text).
void FileIdText(const char* szFileId, char* out, size_t cap)
{
    if (!szFileId) {
        snprintf(out, cap, "(null)");
        return;
    }
    out[0] = 0;
    for (int i = 0; i < 16 && (size_t)(i * 2 + 2) < cap; i++)
        snprintf(out + i * 2, cap - i * 2, "%02x", (BYTE)szFileId[i]);
}
}  // namespace

int FtpNextSendId() { return InterlockedIncrement(&g_nSendId); }
int FtpNextRecvId() { return InterlockedDecrement(&g_nRecvId); }

CFtpMgrBase::CFtpMgrBase()
    : m_hThread(NULL), m_dwThreadId(0), m_hThread2(NULL), m_dwThreadId2(0), m_bRaw(FALSE), m_nTaskId(0),
      m_nFileCount(0), m_nCurIndex(0), m_nDoneCount(0), m_dwConfID(0), m_dwFilePwd(0), m_wPort(0), m_cmpFlag(0),
      m_hConn(0), m_dwStatus(FTP_STATUS_INIT), m_pEntries(NULL), m_bFirstPick(TRUE), m_bMode(FALSE),
      m_hLocalFile(NULL)
{
    memset(m_szFileId, 0, sizeof(m_szFileId));
    memset(m_szServerIp, 0, sizeof(m_szServerIp));
    memset(m_Packet, 0, sizeof(m_Packet));
    m_evStop = CreateEvent(NULL, TRUE, FALSE, NULL);
    m_evWake = CreateEvent(NULL, TRUE, FALSE, NULL);
    m_evRequest = CreateEvent(NULL, TRUE, FALSE, NULL);
    m_evData = CreateEvent(NULL, TRUE, FALSE, NULL);
}

CFtpMgrBase::~CFtpMgrBase()
{
    m_bFirstPick = TRUE;
    m_nTaskId = 0;
    CloseLocalFile();
    delete[] m_pEntries;
    m_pEntries = NULL;
    CloseHandle(m_evStop);
    CloseHandle(m_evWake);
    CloseHandle(m_evRequest);
    CloseHandle(m_evData);
    m_Queue.Clear();
}

int CFtpMgrBase::GetFileInfo(DWORD ConfiD, const char* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                             const char* szServerIp, WORD port, int filecount, int cmpFlag)
{
    BOOL bBad = !lpszlocalfile || filecount <= 0 || !szFileId || !szServerIp || port == 0;
    // Paths and the address are copied into fixed fields: refuse what does
    // not fit rather than cut or overflow it.
    if (!bBad && strlen(szServerIp) >= FTP_MAX_ADDR)
        bBad = TRUE;
    for (int i = 0; !bBad && i < filecount; i++) {
        if (!lpszlocalfile[i] || strlen(lpszlocalfile[i]) >= FTP_MAX_PATH)
            bBad = TRUE;
    }
    if (bBad) {
        char szId[40];
        FileIdText(szFileId, szId, sizeof(szId));
        FtpLogPrint("GetFileInfo() Failed Because Input Param is Error ConfiD=%d, szFileId=%s,\t\t\tdwFilepWd=%d, "
                    "lpszlocalfile=%p, szServerIp=%.40s, port=%d, filecount=%d, cmpFlag=%d   time=%d\n",
                    (int)ConfiD, szId, (int)dwFilepWd, (const void*)lpszlocalfile,
                    szServerIp ? szServerIp : "(null)", port, filecount, cmpFlag, (int)GetTickCount());
        return 0;
    }
    delete[] m_pEntries;
    m_pEntries = new (std::nothrow) FTP_FILE_ENTRY[filecount];
    if (!m_pEntries)
        return 0;
    memset(m_pEntries, 0, sizeof(FTP_FILE_ENTRY) * filecount);
    for (int i = 0; i < filecount; i++)
        strcpy(m_pEntries[i].szPath, lpszlocalfile[i]);
    m_nFileCount = filecount;
    strcpy(m_szServerIp, szServerIp);
    memcpy(m_szFileId, szFileId, 16);
    m_dwConfID = ConfiD;
    m_dwFilePwd = dwFilepWd;
    m_wPort = port;
    m_cmpFlag = cmpFlag;
    return 1;
}

DWORD WINAPI CFtpMgrBase::ControlTrampoline(LPVOID p)
{
    return static_cast<IFtpTask*>(static_cast<CFtpMgrBase*>(p))->ThreadProcEx();
}

DWORD WINAPI CFtpMgrBase::DataTrampoline(LPVOID p)
{
    return static_cast<IFtpDataThread*>(static_cast<CFtpMgrBase*>(p))->ThreadProc2();
}

int CFtpMgrBase::StartThreads()
{
    SetEvent(m_evStop);
    SetEvent(m_evWake);
    SetEvent(m_evRequest);
    SetEvent(m_evData);
    if (m_hThread) {
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = NULL;
    }
    if (m_hThread2) {
        WaitForSingleObject(m_hThread2, INFINITE);
        CloseHandle(m_hThread2);
        m_hThread2 = NULL;
    }
    ResetEvent(m_evStop);
    ResetEvent(m_evWake);
    ResetEvent(m_evRequest);
    ResetEvent(m_evData);
    // The data thread first: the control thread waits for it on its way out.
    m_hThread2 = CreateThread(NULL, 0, DataTrampoline, this, 0, &m_dwThreadId2);
    m_hThread = CreateThread(NULL, 0, ControlTrampoline, this, 0, &m_dwThreadId);
    return 1;
}

void CFtpMgrBase::EndControlThread()
{
    // The data thread may still be reading or writing the local file: it is
    // stopped and waited for before the file is closed.
    SetEvent(m_evStop);
    SetEvent(m_evData);
    DropConnection();
    if (m_hThread2)
        WaitForSingleObject(m_hThread2, INFINITE);
    CloseLocalFile();
}

void CFtpMgrBase::StopTask()
{
    FtpLogPrint("CFtpMgrBase::StopTask() ++++++++++ 1 %d\n", (int)GetTickCount());
    SetEvent(m_evStop);
    SetEvent(m_evWake);
    SetEvent(m_evRequest);
    SetEvent(m_evData);
    DropConnection();
    FtpLogPrint("CFtpMgrBase::StopTask() ++++++++++ 2 %d\n", (int)GetTickCount());
    if (m_hThread) {
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = NULL;
    }
    if (m_hThread2) {
        WaitForSingleObject(m_hThread2, INFINITE);
        CloseHandle(m_hThread2);
        m_hThread2 = NULL;
    }
    FtpLogPrint("CFtpMgrBase::StopTask() ++++++++++ 3 %d\n", (int)GetTickCount());
    uint32_t h = m_hConn.exchange(0);
    if (h)
        rarev_closesocket(&h);
    CloseLocalFile();
    OnStopped();
    FtpLogPrint("CFtpMgrBase::StopTask() ++++++++++ 4 %d\n", (int)GetTickCount());
}

int CFtpMgrBase::ConnectServer(int nCount)
{
    for (int nTry = 1;; nTry++) {
        if (InternalConnect())
            return 1;
        if (StopSignalled()) {
            FtpLogPrint("ConnectServer() get evStop and exit \n");
            return 0;
        }
        if (nTry >= nCount) {
            FtpLogPrint("CFtpMgrBase::ConnectServer() is Try count=%d Times and Failed\n", nCount);
            return 0;
        }
        Pause(3000);
        FtpLogPrint("CFtpMgrBase::ConnectServer() connect is Faile and try connect again count=%d\n", nTry);
    }
}

int CFtpMgrBase::InternalConnect()
{
    if (StopSignalled())
        return 0;
    uint32_t hOld = m_hConn.exchange(0);
    if (hOld) {
        rarev_disconnect(hOld);
        rarev_closesocket(&hOld);
    }
    FtpLogPrint("CFtpMgrBase::InternalConnect() StartConnect %d\n", (int)GetTickCount());
    uint32_t h = tcpwire_create();
    if (!h)
        return 0;
    if (!tcpwire_connect(h, m_szServerIp, m_wPort)) {
        rarev_closesocket(&h);
        return 0;
    }
    m_hConn.store(h);
    // StopTask sets the stop event before it drops the connection it sees:
    // a connection made meanwhile is dropped here.
    if (StopSignalled()) {
        rarev_disconnect(h);
        return 0;
    }
    FtpLogPrint("CFtpMgrBase::InternalConnect() Success %d\n", (int)GetTickCount());
    return 1;
}

int CFtpMgrBase::GetStatus(int* pIndex, int* pPercent, int* pDoneCount)
{
    if (pIndex)
        *pIndex = 0;
    if (pPercent)
        *pPercent = 1;
    if (pDoneCount)
        *pDoneCount = 0;
    int nCur = m_nCurIndex.load();
    if (!m_pEntries || m_nFileCount <= 0 || nCur < 0 || nCur >= m_nFileCount) {
        // A task that ended before it took a file (an on-request task whose
        // server could not be reached) says so: "no file chosen yet" would
        // tell its caller, for good, to wait on.
        FTP_STATUS s = m_dwStatus.load();
        if (m_pEntries && m_nFileCount > 0 && s == FTP_STATUS_CONNECTFAIL)
            return (int)s;
        return (int)FTP_STATUS_BADTASK;
    }
    // The status word first: once it says ended, the counts read after it
    // are final.
    FTP_STATUS s = m_dwStatus.load();
    int nDone = m_nDoneCount.load();
    if (pIndex)
        *pIndex = m_bMode ? nCur : nDone;
    const FTP_FILE_ENTRY& e = m_pEntries[nCur];
    DWORD dwSize = ProgressLoad(e.dwSize);
    DWORD dwPos = ProgressLoad(e.dwCurPos);
    if (pPercent) {
        // A file the other side confirmed is whole even while the data
        // thread has not yet counted its last sent piece.
        if (ProgressLoad(e.bDone))
            *pPercent = 100;
        else if (dwSize == 0)
            *pPercent = 1;
        else if (dwPos >= dwSize)
            *pPercent = 100;
        else
            *pPercent = (int)((double)dwPos / (double)dwSize * 100.0);
    }
    if (pDoneCount)
        *pDoneCount = nDone;
    if (s == FTP_STATUS_ENDED || s == FTP_STATUS_BADTASK)
        return nDone;
    return (int)s;
}

int CFtpMgrBase::SetFileIndex(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_nFileCount || !m_bMode || !m_pEntries)
        return 0;
    if (ProgressLoad(m_pEntries[nIndex].bDone) == 1 || (nIndex == m_nCurIndex.load() && !m_bFirstPick.load()))
        return 0;
    return m_Queue.PushPage(nIndex);
}

void CFtpMgrBase::DropConnection()
{
    uint32_t h = m_hConn.load();
    if (h)
        rarev_disconnect(h);
}

BOOL CFtpMgrBase::StopSignalled() { return WaitForSingleObject(m_evStop, 0) == WAIT_OBJECT_0; }

void CFtpMgrBase::Pause(DWORD dwMs) { WaitForSingleObject(m_evWake, dwMs); }

void CFtpMgrBase::CloseLocalFile()
{
    if (m_hLocalFile) {
        CloseHandle(m_hLocalFile);
        m_hLocalFile = NULL;
    }
}

int CFtpMgrBase::UnCompressFile(const char* szRecvFile, const char* szTarget)
{
    if (!m_cmpFlag)
        return 1;
    LONG nCounter = InterlockedIncrement(&g_nUnzipCounter);
    char szTemp[FTP_MAX_PATH];
    int n = snprintf(szTemp, sizeof(szTemp), "%s-%d-%u", szTarget, (int)nCounter, (unsigned)GetTickCount());
    if (n <= 0 || n >= (int)sizeof(szTemp)) {
        FtpLogPrint("CFtpMgrBase::UnCompressFile Failed file=%s error=%s\n", szTarget, "temporary name too long");
        return 0;
    }
    // Decode beside the target and replace it only when the decoding
    // succeeded, so that a failure keeps the previous file.
    try {
        CUnzipFile unzip(szRecvFile);
        unzip.Process(szTemp);
        if (!MoveFileEx(szTemp, szTarget, MOVEFILE_REPLACE_EXISTING))
            throw CZipException("unable to replace target file");
        DeleteFile(szRecvFile);
        return 1;
    } catch (const CZipException& e) {
        DeleteFile(szTemp);
        FtpLogPrint("CFtpMgrBase::UnCompressFile Failed file=%s error=%s\n", szTarget, e.GetMessage());
        return 0;
    }
}
