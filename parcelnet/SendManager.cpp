#include "SendManager.h"

#include "FtpLog.h"
#include "tcpwire.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// The part of a path after its last backslash (the whole path without one).
const char* FileNamePart(const char* szPath)
{
    const char* p = strrchr(szPath, '\\');
    return p ? p + 1 : szPath;
}
}  // namespace

CSendManager::CSendManager() : m_dwSendFrom(0)
{
    m_nTaskId = FtpNextSendId();
    m_hLocalFile = NULL;
}

CSendManager::~CSendManager() {}

int CSendManager::SendFile(DWORD ConfiD, const char* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                           const char* szServerIp, WORD port, int filecount, int cmpFlag)
{
    if (!GetFileInfo(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount, cmpFlag))
        return 0;
    m_Queue.SetPageCount(filecount);
    for (int i = filecount - 1; i >= 0; i--)
        m_Queue.PushPage(i);
    int r = StartThreads();
    FtpLogPrint("CSendManager::SendFile start send task result=%d\n", r);
    return m_nTaskId;
}

int CSendManager::SendFileEx(DWORD ConfiD, const char* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                             const char* szServerIp, WORD port, int filecount, int cmpFlag, int nMode)
{
    m_bMode = nMode ? TRUE : FALSE;
    return SendFile(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount, cmpFlag);
}

DWORD CSendManager::ThreadProcEx()
{
    if (!ConnectServer(10)) {
        CloseLocalFile();
        DropConnection();
        FtpLogPrint("CSendManager::ThreadProcEx() connect failed\n");
        SetStatusWord(FTP_STATUS_CONNECTFAIL);
        return 0;
    }
    m_nDoneCount = 0;
    BYTE buf[3072];
    const char* szReason = "";
    HANDLE ev[2] = {m_evStop, m_evRequest};
    for (;;) {
        // The events are looked at between answers; the wait for an
        // answer below is the loop's only pause.
        DWORD w = WaitForMultipleObjects(2, ev, FALSE, 0);
        if (w == WAIT_OBJECT_0) {
            szReason = "CSendManager::ThreadProc() receive stop msg and break\n";
            break;
        }
        if (w == WAIT_OBJECT_0 + 1) {
            FtpLogPrint("Rec Try again msg index=%d\n", m_nCurIndex.load());
            ResetEvent(m_evRequest);
            if (SendCurRequestFile() == 9999) {
                szReason = "open all Failed \n";
                break;
            }
        }
        if (m_bFirstPick) {
            m_bFirstPick = FALSE;
            int nIndex = m_Queue.PopPage();
            if (nIndex == -1) {
                szReason = "PopPage index=-1  and break\n";
                break;
            }
            m_nCurIndex = nIndex;
            if (SendCurRequestFile() == 9999) {
                szReason = "open all Failed \n";
                break;
            }
        }
        int n = tcpwire_recv_wait(Conn(), buf, sizeof(buf), 0, 500);
        if (n > 0) {
            int r = InternalDealRecData(buf, n);
            if (r == 9999) {
                szReason = "Send deal file is finish ++++++++++++++++++++++\n";
                break;
            }
            if (r == -1) {
                FtpLogPrint("rece msg is Failed and req Send again index=%d ++++++++++++++++++++++\n",
                            m_nCurIndex.load());
                if (SendCurRequestFile() == 9999) {
                    szReason = "open all Failed \n";
                    break;
                }
            }
        } else if (n < 0) {
            FtpLogPrint("curindex=%d, Receive net Disconnect Error=%d\n", m_nCurIndex.load(), n);
            if (ConnectServer(100000)) {
                FtpLogPrint("Reconnect success and Send Req Again index=%d----------------------\n",
                            m_nCurIndex.load());
                if (SendCurRequestFile() == 9999) {
                    szReason = "open all Failed \n";
                    break;
                }
            }
        }
    }
    FtpLogPrint("%s", szReason);
    FtpLogPrint("CSendManager::ThreadProcEx() Send File Thread Exit \n");
    EndControlThread();
    SetStatusWord(FTP_STATUS_ENDED);
    return 0;
}

BOOL CSendManager::ConvertCurrent(FTP_FILE_ENTRY& e)
{
    if (m_bRaw || !m_cmpFlag || e.dwConverted)
        return TRUE;
    char szTarget[FTP_MAX_PATH];
    int n = snprintf(szTarget, sizeof(szTarget), "%s%u.jpeg", e.szPath, (unsigned)GetTickCount());
    if (n <= 0 || n >= (int)sizeof(szTarget)) {
        FtpLogPrint("Convert to jpeg failed local[%d]=%s\n", m_nCurIndex.load(), e.szPath);
        return FALSE;
    }
    DeleteFile(szTarget);
    int r = GraphConvertToJpeg(e.szPath, szTarget);
    if (!r) {
        FtpLogPrint("Convert to jpeg failed local[%d]=%s\n", m_nCurIndex.load(), e.szPath);
        return FALSE;
    }
    strcpy(e.szPath, szTarget);
    e.dwConverted = (DWORD)r;
    return TRUE;
}

int CSendManager::SendCurRequestFile()
{
    for (;;) {
        int nIndex = m_nCurIndex;
        FTP_FILE_ENTRY& e = m_pEntries[nIndex];
        if (!ConvertCurrent(e)) {
            FtpLogPrint("CSendManager::SendCurRequestFile Compress Failed, file=%s, index=%d\n", e.szPath, nIndex);
        } else {
            CloseLocalFile();
            ProgressStore(e.dwSize, InternalOpenFile(e.szPath));
            // The name field holds 127 characters: a longer name is not sent cut.
            BOOL bNameFits = strlen(FileNamePart(e.szPath)) < FTP_FILENAME_LEN;
            if (!bNameFits)
                FtpLogPrint("Send File name too long =%s\n", e.szPath);
            if (e.dwSize != 0 && e.bReqCount < FTP_MAX_REQUESTS && bNameFits) {
                InternalSendReq(nIndex);
                return 1;
            }
            FtpLogPrint("Send File req and open File Failed =%s sendCount=%d\n", e.szPath, e.bReqCount);
            CloseLocalFile();
            e.bReqCount = 0;
        }
        int nNext = m_Queue.PopPage();
        if (nNext == -1)
            return 9999;
        m_nCurIndex = nNext;
    }
}

int CSendManager::InternalSendReq(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_nFileCount)
        return 999;
    FTP_FILE_ENTRY& e = m_pEntries[nIndex];
    FTP_SEND_REQUEST req;
    memset(&req, 0, sizeof(req));
    req.wcmd = CMD_FILE_CTOS_REQSEND;
    req.wVersion = FTP_PROTO_VERSION;
    req.bConvert = m_bRaw ? 0 : 1;
    req.dwConfID = m_dwConfID;
    memcpy(req.szFileId, m_szFileId, 16);
    req.wFileNo = (WORD)(nIndex + 1);
    req.dwStartPos = e.dwServerPos;
    req.dwSize = e.dwSize;
    req.dwFilePwd = m_dwFilePwd;
    // The caller gave up longer names; the field keeps its final NUL.
    const char* szName = FileNamePart(e.szPath);
    size_t nName = strlen(szName);
    if (nName >= sizeof(req.szFileName))
        nName = sizeof(req.szFileName) - 1;
    memcpy(req.szFileName, szName, nName);
    e.bReqCount++;
    int r = tcpwire_send(Conn(), &req, sizeof(req));
    if (r < 0)
        FtpLogPrint("CSendManager::InternalSendReq(index=%d) failed error=%d\n", nIndex, r);
    return r;
}

int CSendManager::TakeNextFile()
{
    int nNext = m_Queue.PopPage();
    if (nNext == -1)
        return 9999;
    m_nCurIndex = nNext;
    return SendCurRequestFile();
}

int CSendManager::InternalDealRecData(const BYTE* pMsg, int nLen)
{
    int nCur = m_nCurIndex;
    WORD wCurNo = (WORD)(nCur + 1);
    switch (ftpproto::Command(pMsg, nLen)) {
    case CMD_FILE_STOC_REQSEND_RESULT: {
        FTP_SEND_RESULT res;
        if (!ftpproto::ParseSendResult(pMsg, nLen, &res)) {
            FtpLogPrint("CMD_FILE_STOC_REQSEND_RESULT receive error datasize =%d\n", nLen);
            return -1;
        }
        if (res.wResult == 0 && res.wVersion == FTP_PROTO_VERSION && res.wFileNo == wCurNo) {
            FtpLogPrint("Start send file index=%d\n", nCur);
            // A position reported from now on only travels in the next request.
            m_dwSendFrom = m_pEntries[nCur].dwServerPos;
            SetEvent(m_evData);
            return 0;
        }
        FtpLogPrint("Send File receive reqResult is Error info wVersion=%0x, wcmd=%0x, result=%d, netFileIndex=%d, "
                    "CurFileIndex=%d\n",
                    res.wcmd, res.wVersion, res.wResult, res.wFileNo, nCur);
        if (res.wFileNo != wCurNo)
            return -1;
        CloseLocalFile();
        return TakeNextFile();
    }
    case CMD_FILE_STOC_SENDSTATU: {
        FTP_SEND_STATUS st;
        if (!ftpproto::ParseSendStatus(pMsg, nLen, &st)) {
            FtpLogPrint("CMD_FILE_STOC_SENDSTATU receive error datasize =%d\n", nLen);
            return -2;
        }
        if (st.wFileNo == wCurNo && st.dwPos > ProgressLoad(m_pEntries[nCur].dwSize)) {
            // The server cannot hold more of the file than there is: a
            // protocol error, dropped like a malformed message.
            FtpLogPrint("file status position is beyond the file pos=%u size=%u index=%d\n", (unsigned)st.dwPos,
                        (unsigned)ProgressLoad(m_pEntries[nCur].dwSize), nCur);
            return -2;
        }
        if (st.wFileNo == wCurNo)
            m_pEntries[nCur].dwServerPos = st.dwPos;
        else
            FtpLogPrint("file statu index is error netindex=%d, curindex=%d\n", st.wFileNo, nCur);
        return 0;
    }
    case CMD_FILE_TRANS_FILEEOF: {
        FTP_FILE_EOF eof;
        if (!ftpproto::ParseFileEof(pMsg, nLen, &eof)) {
            FtpLogPrint("CMD_FILE_TRANS_FILEEOF receive error datasize =%d\n", nLen);
            return -1;
        }
        if (eof.wFileNo != wCurNo) {
            FtpLogPrint("file eof index is error netindex=%d, curindex=%d\n", eof.wFileNo, nCur);
            return -1;
        }
        FTP_FILE_ENTRY& e = m_pEntries[nCur];
        SetStatusWord(FTP_STATUS_RUNNING);
        e.dwServerPos = eof.dwPos;
        ProgressStore(e.bDone, (BYTE)1);
        m_nDoneCount++;
        FtpLogPrint("Rec Eof Send File Success index=%d\n", nCur);
        if (m_cmpFlag && e.dwConverted) {
            CloseLocalFile();
            DeleteFile(e.szPath);
        }
        return TakeNextFile();
    }
    default:
        FtpLogPrint("CSendManager::InternalDealRecData Receive unkonw cmd =%d, len=%d\n",
                    ftpproto::Command(pMsg, nLen), nLen);
        return 0;
    }
}

DWORD CSendManager::ThreadProc2()
{
    HANDLE ev[2] = {m_evStop, m_evData};
    for (;;) {
        DWORD w = WaitForMultipleObjects(2, ev, FALSE, INFINITE);
        if (w != WAIT_OBJECT_0 + 1) {
            FtpLogPrint("CSendManager::ThreadProc2() wait stop msg and break\n");
            FtpLogPrint("CSendManager::ThreadProc2() Exit success\n");
            return 0;
        }
        ResetEvent(m_evData);
        InternalSeekFile();
        InternalSendFileData(m_nCurIndex);
    }
}

DWORD CSendManager::InternalOpenFile(const char* szPath)
{
    m_hLocalFile = NULL;
    HANDLE h = CreateFile(szPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        FtpLogPrint("InternalOpenFile file=%s is failed \n", szPath);
        return 0;
    }
    DWORD dwHigh = 0;
    DWORD dwSize = GetFileSize(h, &dwHigh);
    if (dwSize == INVALID_FILE_SIZE || dwHigh != 0) {
        // The request carries a 32-bit size: a larger file cannot travel.
        FtpLogPrint("InternalOpenFile file=%s is failed \n", szPath);
        CloseHandle(h);
        return 0;
    }
    m_hLocalFile = h;
    return dwSize;
}

// The file is read ahead in chunks of kReadChunk bytes and the data
// messages are cut from them where they lie: the next bytes, at most dwLen,
// up to the end of the chunk. Null on a read failure or at the end of the
// file. A seek drops what was read ahead.
const BYTE* CSendManager::InternalReadView(DWORD dwLen, DWORD* pGot)
{
    *pGot = 0;
    HANDLE h = m_hLocalFile;
    if (!h) {
        FtpLogPrint("InternalReadFile fileinde=%d is Closed\n", m_nCurIndex.load());
        return nullptr;
    }
    if (m_nReadPos == m_nReadEnd) {
        if (m_ReadBuf.size() < kReadChunk)
            m_ReadBuf.resize(kReadChunk);
        DWORD got = 0;
        m_nReadPos = m_nReadEnd = 0;
        if (!ReadFile(h, m_ReadBuf.data(), (DWORD)kReadChunk, &got, NULL)) {
            FtpLogPrint("Curindex index=%d, ReadFile Failed and Error =%d\n", m_nCurIndex.load(), (int)GetLastError());
            return nullptr;
        }
        m_nReadEnd = got;
    }
    DWORD n = (DWORD)std::min<size_t>(dwLen, m_nReadEnd - m_nReadPos);
    if (n == 0)
        return nullptr;
    const BYTE* p = m_ReadBuf.data() + m_nReadPos;
    m_nReadPos += n;
    *pGot = n;
    return p;
}

int CSendManager::InternalSeekFile()
{
    m_nReadPos = m_nReadEnd = 0;
    int nCur = m_nCurIndex;
    HANDLE h = m_hLocalFile;
    if (!h || nCur < 0 || nCur >= m_nFileCount) {
        FtpLogPrint("InternalSeekFile return 1 handle=%d, fileindex=%d \n", h ? 1 : 0, nCur);
        return 0;
    }
    FTP_FILE_ENTRY& e = m_pEntries[nCur];
    DWORD dwFrom = m_dwSendFrom;
    ProgressStore(e.dwCurPos, dwFrom);
    SetFilePointer(h, (LONG)dwFrom, NULL, FILE_BEGIN);
    if (dwFrom != 0)
        FtpLogPrint("InternalSeekFile seek file size=%d index=%d\n", (int)dwFrom, nCur);
    else
        FtpLogPrint("InternalSeekFile return 2 handle=%d, fileindex=%d \n", 1, nCur);
    return 1;
}

int CSendManager::InternalSendFileData(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_nFileCount)
        return 0;
    FTP_FILE_ENTRY& e = m_pEntries[nIndex];
    // The connection this file was accepted on; after a reconnection the
    // sends here fail instead of going out on the new link unasked.
    uint32_t hConn = Conn();
    // Data messages go out several at a time, each one's data where it lies
    // in the read-ahead: one system call for the lot, no copy.
    constexpr int kBatch = 8;
    BYTE heads[kBatch][4];
    tcpwire_part msgs[kBatch];
    while (!StopSignalled()) {
        if (e.dwCurPos >= e.dwSize) {
            // Nothing left to send (the server already holds the whole file).
            FtpLogPrint("CSendManager::InternalSendFileData() Send File Data Finish index=%d totalsize=%d\n", nIndex,
                        (int)e.dwSize);
            return 1;
        }
        int count = 0;
        DWORD batched = 0;
        bool readFailed = false;
        // Never more than the size announced in the request, even when the
        // file has grown meanwhile; a batch ends with the read-ahead, whose
        // refill would overwrite what it points at.
        while (count < kBatch && e.dwCurPos + batched < e.dwSize && (count == 0 || m_nReadPos < m_nReadEnd)) {
            DWORD dwWant = e.dwSize - e.dwCurPos - batched;
            if (dwWant > FTP_MAX_DATA)
                dwWant = FTP_MAX_DATA;
            DWORD dwRead = 0;
            const BYTE* data = InternalReadView(dwWant, &dwRead);
            if (!data) {
                readFailed = true;
                break;
            }
            BYTE* head = heads[count];
            head[0] = (BYTE)(CMD_FILE_TRANS_DATA & 0xFF);
            head[1] = (BYTE)(CMD_FILE_TRANS_DATA >> 8);
            head[2] = (BYTE)(dwRead & 0xFF);
            head[3] = (BYTE)(dwRead >> 8);
            msgs[count++] = tcpwire_part{head, 4, data, (int)dwRead};
            batched += dwRead;
        }
        if (count > 0) {
            int nErr = 0;
            int r = tcpwire_send_parts(hConn, msgs, count, &nErr);
            if (r <= 0) {
                FtpLogPrint("CSendManager::InternalSendFileData() Send Failed index=%d sendResult=%d, LastError=%d\n",
                            nIndex, r, nErr);
                return 0;
            }
            ProgressStore(e.dwCurPos, e.dwCurPos + batched);
        }
        if (readFailed) {
            FtpLogPrint("CSendManager::InternalSendFileData() Read File Failed index=%d, Filesize=%d netpos=%d, "
                        "sendpos=%d,readsize=%d\n",
                        nIndex, (int)e.dwSize, (int)e.dwServerPos, (int)e.dwCurPos, 0);
            if (hConn)
                rarev_disconnect(hConn);
            return 0;
        }
        if (e.dwCurPos == e.dwSize) {
            FtpLogPrint("CSendManager::InternalSendFileData() Send File Data Finish index=%d totalsize=%d\n", nIndex,
                        (int)e.dwSize);
            return 1;
        }
    }
    FtpLogPrint("CSendManager::InternalSendFileData() Get Exit Msg and break\n");
    return 0;
}
