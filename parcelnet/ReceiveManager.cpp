#include "ReceiveManager.h"

#include "FtpLog.h"
#include "tcpwire.h"

#include <cstdio>
#include <cstring>

CReceiveManager::CReceiveManager() : m_wPeerId(0)
{
    m_nTaskId = FtpNextRecvId();
    m_nCurIndex = -1;
    m_bMode = FALSE;
    m_bFirstPick = FALSE;  // only send tasks take a first file
    m_evFileDone = CreateEvent(NULL, TRUE, FALSE, NULL);
    m_evReconnect = CreateEvent(NULL, TRUE, FALSE, NULL);
    m_evIdle = CreateEvent(NULL, TRUE, TRUE, NULL);
    memset(m_szRecvName, 0, sizeof(m_szRecvName));
}

CReceiveManager::~CReceiveManager()
{
    CloseHandle(m_evFileDone);
    CloseHandle(m_evReconnect);
    CloseHandle(m_evIdle);
}

int CReceiveManager::RecFile(DWORD ConfiD, const char* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                             const char* szServerIp, WORD port, int filecount, int cmpFlag, WORD wPeerId)
{
    m_wPeerId = wPeerId;
    if (!GetFileInfo(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount, cmpFlag))
        return 0;
    int r = StartThreads();
    if (!m_bMode) {
        m_nCurIndex = 0;
        SetEvent(m_evRequest);
    }
    FtpLogPrint("CReceiveManager::RecFile() start rece task result=%d\n", r);
    return m_nTaskId;
}

int CReceiveManager::RecFileEx(DWORD ConfiD, const char* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                               const char* szServerIp, WORD port, int filecount, int cmpFlag, int nMode)
{
    m_bMode = nMode ? TRUE : FALSE;
    m_Queue.SetPageCount(filecount);
    return RecFile(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount, cmpFlag, 0);
}

DWORD CReceiveManager::ThreadProcEx()
{
    if (!ConnectServer(10)) {
        FtpLogPrint("CReceiveManager::ThreadProcEx() connect failed\n");
        SetStatusWord(FTP_STATUS_CONNECTFAIL);
        return 0;
    }
    HANDLE ev[5] = {m_evStop, m_evFileDone, m_evRequest, m_evReconnect, m_evIdle};
    DWORD nCount = m_bMode ? 5 : 4;
    for (;;) {
        DWORD w = WaitForMultipleObjects(nCount, ev, FALSE, INFINITE);
        if (w >= WAIT_OBJECT_0 + nCount)
            break;
        DWORD dwEvent = w - WAIT_OBJECT_0;
        int r = m_bMode ? ThreadProcOnRequest(dwEvent) : ThreadProc(dwEvent);
        if (r == 0)
            break;
    }
    FtpLogPrint("CReceiveManager::ThreadProcEx() Receive File Thread Exit \n");
    EndControlThread();
    SetStatusWord(FTP_STATUS_ENDED);
    return 0;
}

int CReceiveManager::ThreadProc(DWORD dwEvent)
{
    switch (dwEvent) {
    case 0:
        FtpLogPrint("CReceiveManager::ThreadProc() receive stop msg and break\n");
        return 0;
    case 1: {
        ResetEvent(m_evFileDone);
        SetStatusWord(FTP_STATUS_RUNNING);
        int r = FinishFile(m_nCurIndex);
        if (r == 0 || r == -1) {
            if (m_nCurIndex >= m_nFileCount - 1)
                return 0;
            m_nCurIndex++;
        }
        SetEvent(r >= 0 ? m_evRequest : m_evReconnect);
        return 1;
    }
    case 2:
        ResetEvent(m_evRequest);
        if (StopSignalled())
            return 0;
        for (;;) {
            int r = RequestFile(m_nCurIndex);
            if (r < 0) {
                SetEvent(m_evReconnect);
                return 1;
            }
            if (r > 0) {
                if (r == 1)
                    SetEvent(m_evData);
                return 1;
            }
            if (m_nCurIndex >= m_nFileCount - 1) {
                FtpLogPrint("Send Req has finish CurFileIndex=%d \n", m_nCurIndex.load());
                return 0;
            }
            m_nCurIndex++;
            if (StopSignalled())
                return 0;
        }
    case 3:
        ResetEvent(m_evReconnect);
        if (ConnectServer(10000))
            SetEvent(m_evRequest);
        return 1;
    default:
        return 1;
    }
}

int CReceiveManager::ThreadProcOnRequest(DWORD dwEvent)
{
    switch (dwEvent) {
    case 0:
        FtpLogPrint("CReceiveManager::ThreadProc() receive stop msg and break\n");
        return 0;
    case 1: {
        ResetEvent(m_evFileDone);
        SetStatusWord(FTP_STATUS_RUNNING);
        int r = FinishFile(m_nCurIndex);
        SetEvent((r == 0 || r == -1) ? m_evIdle : m_evRequest);
        return 1;
    }
    case 2: {
        ResetEvent(m_evRequest);
        if (StopSignalled())
            return 0;
        int nCur = m_nCurIndex;
        if (nCur < 0 || nCur >= m_nFileCount || m_pEntries[nCur].bDone == 1) {
            SetEvent(m_evIdle);
            return 1;
        }
        int r = RequestFile(nCur);
        if (r < 0)
            SetEvent(m_evReconnect);
        else if (r == 1)
            SetEvent(m_evData);
        else if (r == 0)
            SetEvent(m_evIdle);
        return 1;
    }
    case 3:
        ResetEvent(m_evReconnect);
        if (ConnectServer(10000))
            SetEvent(m_evRequest);
        return 1;
    case 4: {
        int nIndex = m_Queue.PopPage();
        if (nIndex == -1) {
            // Look at the queue again in 50 ms.
            WaitForSingleObject(m_evStop, 50);
            return 1;
        }
        ResetEvent(m_evIdle);
        m_nCurIndex = nIndex;
        SetEvent(m_evRequest);
        return 1;
    }
    default:
        return 1;
    }
}

void CReceiveManager::DiscardReceiveFile(int nIndex)
{
    CloseLocalFile();
    if (m_szRecvName[0])
        DeleteFile(m_szRecvName);
    ProgressStore(m_pEntries[nIndex].dwCurPos, (DWORD)0);
}

int CReceiveManager::RequestFile(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_nFileCount)
        return 0;
    FTP_FILE_ENTRY& e = m_pEntries[nIndex];
    CloseLocalFile();
    BOOL bNameOk = TRUE;
    if (m_cmpFlag) {
        // One receive file per entry for the task's life, so that a broken
        // compressed download resumes into the bytes it already has.
        if (!e.szRecvName[0]) {
            int n = snprintf(e.szRecvName, sizeof(e.szRecvName), "%s%u.zip", e.szPath, (unsigned)GetTickCount());
            if (n <= 0 || n >= (int)sizeof(e.szRecvName)) {
                e.szRecvName[0] = 0;
                bNameOk = FALSE;
            }
        }
        snprintf(m_szRecvName, sizeof(m_szRecvName), "%s", e.szRecvName);
    } else {
        snprintf(m_szRecvName, sizeof(m_szRecvName), "%s", e.szPath);
    }
    if (bNameOk && InternalCreateFile(nIndex, m_szRecvName) && e.bReqCount < FTP_MAX_REQUESTS) {
        if (InternalSendRecRequest(nIndex) <= 0)
            return -1;
        return WaitRequestResult(nIndex);
    }
    FtpLogPrint("Receive File Create Failed =%s Curindex=%d,sendCount=%d\n", m_szRecvName, nIndex, e.bReqCount);
    DiscardReceiveFile(nIndex);
    e.szRecvName[0] = 0;
    if (m_bMode && e.bReqCount >= FTP_MAX_REQUESTS)
        e.bReqCount = 0;
    return 0;
}

int CReceiveManager::InternalCreateFile(int nIndex, const char* szName)
{
    FTP_FILE_ENTRY& e = m_pEntries[nIndex];
    HANDLE h = CreateFile(szName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        FtpLogPrint("CReceiveManager::InternalCreateFile create failed index=%d, name=%s\n", nIndex, szName);
        return 0;
    }
    // The file holds exactly the bytes counted so far: a download from 0
    // over an older, longer file must not keep its tail.
    SetFilePointer(h, (LONG)e.dwCurPos, NULL, FILE_BEGIN);
    SetEndOfFile(h);
    m_hLocalFile = h;
    FtpLogPrint("Receive File and Seek fileindex=%d, filepos=%d \n", nIndex, (int)e.dwCurPos);
    return 1;
}

int CReceiveManager::InternalSendRecRequest(int nIndex)
{
    FTP_FILE_ENTRY& e = m_pEntries[nIndex];
    FTP_RECV_REQUEST req;
    memset(&req, 0, sizeof(req));
    req.wcmd = CMD_FILE_CTOS_REQRECV;
    req.wVersion = FTP_PROTO_VERSION;
    req.dwConfID = m_dwConfID;
    memcpy(req.szFileId, m_szFileId, 16);
    req.wFileNo = (WORD)(nIndex + 1);
    req.dwStartPos = e.dwCurPos;
    req.dwFilePwd = m_dwFilePwd;
    e.bReqCount++;
    int r = tcpwire_send(Conn(), &req, sizeof(req));
    if (r <= 0) {
        FtpLogPrint("InternalSendRecRequest() send failed error=%d, sendcount=%d\n", r, e.bReqCount);
        return -1;
    }
    return r;
}

int CReceiveManager::WaitRequestResult(int nIndex)
{
    uint32_t h = Conn();
    if (!h)
        return -1;
    FTP_FILE_ENTRY& e = m_pEntries[nIndex];
    int n = tcpwire_recv(h, m_Packet, FTP_MAX_MSG, 10);
    if (n <= 0) {
        FtpLogPrint("time out Receive File Req is failed Fileindex=%d recError=%d\n", nIndex, n);
        return -1;
    }
    FTP_RECV_RESULT res;
    memset(&res, 0, sizeof(res));
    BOOL bFull = ftpproto::ParseRecvResult(m_Packet, n, &res);
    if (!bFull && n >= 2)
        res.wcmd = ftpproto::Get16(m_Packet);
    if (bFull && res.wcmd == CMD_FILE_STOC_REQRECV_RESULT && res.wResult == 0 && res.wVersion == FTP_PROTO_VERSION &&
        res.wFileNo == nIndex + 1) {
        ProgressStore(e.dwSize, res.dwSize);
        if (e.dwCurPos == e.dwSize) {
            // Nothing left to come (an empty file, or every byte already
            // here): the file is complete without a data message.
            FtpLogPrint("CReceiveManager::InternalRecFileData Receive File Finish nIndex=%d, TotalSize=%d\n", nIndex,
                        (int)e.dwSize);
            SetEvent(m_evFileDone);
            return 2;
        }
        if (e.dwCurPos < e.dwSize)
            return 1;
        // More here than the server has: start the file over.
        FtpLogPrint("Receive File size is smaller than local data index=%d, size=%d, pos=%d\n", nIndex,
                    (int)e.dwSize, (int)e.dwCurPos);
    }
    DiscardReceiveFile(nIndex);
    FtpLogPrint("Receive File receive reqResult is Error info netindex=%d, index=%d, wVersion=%0x, wcmd=%0x, "
                "result=%d, size=%d\n",
                res.wFileNo, nIndex, res.wVersion, res.wcmd, res.wResult, (int)res.dwSize);
    WaitForSingleObject(m_evStop, 100);
    return -2;
}

DWORD CReceiveManager::ThreadProc2()
{
    HANDLE ev[2] = {m_evStop, m_evData};
    for (;;) {
        DWORD w = WaitForMultipleObjects(2, ev, FALSE, INFINITE);
        if (w != WAIT_OBJECT_0 + 1) {
            FtpLogPrint("CReceiveManager::ThreadProc2() receive stop msg and break\n");
            FtpLogPrint("CReceiveManager::ThreadProc2() exit success \n");
            return 0;
        }
        ResetEvent(m_evData);
        InternalRecFileData(m_nCurIndex);
    }
}

// Received data reaches the file in writes of up to kWriteChunk bytes.
// dwCurPos counts what was received; every way out of the receive loop
// writes the rest first, so the file holds dwCurPos bytes whenever a resume
// may ask from there.
bool CReceiveManager::FlushWrites(int nIndex)
{
    if (m_WriteBuf.empty())
        return true;
    FTP_FILE_ENTRY& e = m_pEntries[nIndex];
    const DWORD dwFill = (DWORD)m_WriteBuf.size();
    DWORD written = 0;
    BOOL ok = m_hLocalFile && WriteFile(m_hLocalFile, m_WriteBuf.data(), dwFill, &written, NULL) && written == dwFill;
    m_WriteBuf.clear();
    if (ok)
        return true;
    // Only what reached the file counts.
    ProgressStore(e.dwCurPos, e.dwCurPos - (dwFill - written));
    FtpLogPrint("CReceiveManager::InternalRecFileData Write File Data Size if Error index=%d, size=%d, "
                "receivepos=%d\n",
                nIndex, (int)written, (int)e.dwCurPos);
    return false;
}

int CReceiveManager::InternalRecFileData(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_nFileCount)
        return 0;
    FTP_FILE_ENTRY& e = m_pEntries[nIndex];
    uint32_t hConn = Conn();
    m_WriteBuf.clear();
    m_WriteBuf.reserve(kWriteChunk);
    for (;;) {
        if (StopSignalled()) {
            FlushWrites(nIndex);
            FtpLogPrint("CReceiveManager::InternalRecFileData() Get Exit Msg and break\n");
            return 0;
        }
        int n = tcpwire_recv_block(hConn, m_Packet, FTP_MAX_MSG);
        if (n < 5) {
            FtpLogPrint("CReceiveManager::InternalRecFileData() receive File Failed index=%d  receivepos=%d "
                        "Result=%d\n",
                        nIndex, (int)e.dwCurPos, n);
            break;
        }
        const BYTE* pData = NULL;
        int nData = 0;
        if (!ftpproto::ParseData(m_Packet, n, &pData, &nData)) {
            FtpLogPrint("CReceiveManager::InternalRecFileData Receive Error Data packet index=%d, cmd=%d, datalen=%d "
                        "and RecLen=%d\n",
                        nIndex, ftpproto::Get16(m_Packet), ftpproto::Get16(m_Packet + 2), n);
            break;
        }
        if ((DWORD)nData > e.dwSize - e.dwCurPos) {
            // More data than the server announced: a protocol error, never
            // written (the file would grow without end).
            FtpLogPrint("CReceiveManager::InternalRecFileData Receive more data than size index=%d, size=%d, "
                        "receivepos=%d, datalen=%d\n",
                        nIndex, (int)e.dwSize, (int)e.dwCurPos, nData);
            break;
        }
        if (!m_hLocalFile) {
            FtpLogPrint("CReceiveManager::InternalRecFileData Write File Data Size if Error index=%d, size=%d, "
                        "receivepos=%d\n",
                        nIndex, 0, (int)e.dwCurPos);
            break;
        }
        if (m_WriteBuf.size() + (size_t)nData > kWriteChunk && !FlushWrites(nIndex))
            break;
        m_WriteBuf.insert(m_WriteBuf.end(), pData, pData + nData);
        ProgressStore(e.dwCurPos, e.dwCurPos + (DWORD)nData);
        if (e.dwCurPos == e.dwSize) {
            if (!FlushWrites(nIndex))
                break;
            FtpLogPrint("CReceiveManager::InternalRecFileData Receive File Finish nIndex=%d, TotalSize=%d\n", nIndex,
                        (int)e.dwSize);
            SetEvent(m_evFileDone);
            return 1;
        }
    }
    FlushWrites(nIndex);
    if (hConn)
        rarev_disconnect(hConn);
    SetEvent(m_evReconnect);
    return 0;
}

int CReceiveManager::InternalSendEofMsg(int nIndex)
{
    uint32_t h = Conn();
    if (!h)
        return -1;
    FTP_FILE_EOF eof;
    eof.wcmd = CMD_FILE_TRANS_FILEEOF;
    eof.wFileNo = (WORD)(nIndex + 1);
    eof.dwPos = m_pEntries[nIndex].dwCurPos;
    return tcpwire_send(h, &eof, sizeof(eof));
}

int CReceiveManager::FinishFile(int nIndex)
{
    CloseLocalFile();
    int r = InternalSendEofMsg(nIndex);
    if (r < 0)
        FtpLogPrint("InternalSendEofMsg() Send Eof failed error =%d\n", r);
    BOOL bSent = r > 0;
    FTP_FILE_ENTRY& e = m_pEntries[nIndex];
    if (UnCompressFile(m_szRecvName, e.szPath)) {
        ProgressStore(e.bDone, (BYTE)1);
        e.szRecvName[0] = 0;
        m_nDoneCount++;
        if (bSent) {
            FtpLogPrint("Deal Success  fileindex=%d, and do next\n", nIndex);
            return 0;
        }
        FtpLogPrint("send failed and uncompress Success index=%d\n", nIndex);
        return -1;
    }
    ProgressStore(e.dwCurPos, (DWORD)0);
    if (bSent) {
        FtpLogPrint("send success and uncompress failed index=%d\n", nIndex);
        return 1;
    }
    FtpLogPrint("send failed and uncompress failed index=%d\n", nIndex);
    return -2;
}

void CReceiveManager::OnStopped()
{
    // A compressed download that did not complete leaves no receive file.
    if (!m_cmpFlag || !m_pEntries)
        return;
    for (int i = 0; i < m_nFileCount; i++) {
        FTP_FILE_ENTRY& e = m_pEntries[i];
        if (e.szRecvName[0]) {
            DeleteFile(e.szRecvName);
            e.szRecvName[0] = 0;
        }
    }
}
