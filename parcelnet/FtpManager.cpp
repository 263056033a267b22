#include "FtpManager.h"

#include "FtpLog.h"
#include "ReceiveManager.h"
#include "SendManager.h"
#include "tcpwire.h"

#include <cctype>
#include <new>

CFtpManager::CFtpManager()
{
    m_SendList.clear();
    m_RecvList.clear();
    rarev_startup();
}

CFtpManager::~CFtpManager()
{
    // Tasks still listed belong to callers that did not stop them; they are
    // left alone, as their threads may still run.
    {
        CCritScope lock(m_csSend);
        m_SendList.clear();
    }
    {
        CCritScope lock(m_csRecv);
        m_RecvList.clear();
    }
    rarev_cleanup();
}

int CFtpManager::SendFile(DWORD ConfiD, const char* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                          const char* szServerIp, WORD port, int filecount, int cmpFlag, int nMode, BOOL bEx,
                          BOOL bRaw)
{
    CSendManager* pTask = new (std::nothrow) CSendManager();
    if (!pTask) {
        FtpLogPrint("CFtpManager::SendFile() Failed ,beacuse new CSendManager failed\n");
        return 0;
    }
    if (bRaw)
        pTask->SetRawFlag(TRUE);
    int nId = bEx ? pTask->SendFileEx(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount,
                                      cmpFlag, nMode)
                  : pTask->SendFile(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount, cmpFlag);
    if (nId == 0) {
        pTask->StopTask();
        delete pTask;
        return 0;
    }
    CCritScope lock(m_csSend);
    m_SendList.push_back(pTask);
    return nId;
}

int CFtpManager::RecFile(DWORD ConfiD, const char* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                         const char* szServerIp, WORD port, int filecount, int cmpFlag, int nModeOrPeer, BOOL bEx)
{
    CReceiveManager* pTask = new (std::nothrow) CReceiveManager();
    if (!pTask) {
        FtpLogPrint("CFtpManager::RecFile() Failed ,beacuse new CReceiveManager failed\n");
        return 0;
    }
    int nId = bEx ? pTask->RecFileEx(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount,
                                     cmpFlag, nModeOrPeer)
                  : pTask->RecFile(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount, cmpFlag,
                                   (WORD)nModeOrPeer);
    if (nId == 0) {
        pTask->StopTask();
        delete pTask;
        return 0;
    }
    CCritScope lock(m_csRecv);
    m_RecvList.push_back(pTask);
    return nId;
}

CFtpMgrBase* CFtpManager::Find(TaskList& list, int nTaskId)
{
    for (CFtpMgrBase* p : list) {
        if (p->GetTaskId() == nTaskId)
            return p;
    }
    return NULL;
}

void CFtpManager::StopIn(TaskList& list, int nTaskId)
{
    for (TaskList::iterator it = list.begin(); it != list.end(); ++it) {
        if ((*it)->GetTaskId() == nTaskId) {
            CFtpMgrBase* p = *it;
            list.erase(it);
            p->StopTask();
            delete p;
            break;
        }
    }
}

int CFtpManager::StopSend(int nTaskId)
{
    FtpLogPrint("CFtpManager::StopSend() begin id=%d time=%d\n", nTaskId, (int)GetTickCount());
    {
        CCritScope lock(m_csSend);
        StopIn(m_SendList, nTaskId);
    }
    FtpLogPrint("CFtpManager::StopSend() end id=%d time=%d\n", nTaskId, (int)GetTickCount());
    return 1;
}

int CFtpManager::StopRec(int nTaskId)
{
    FtpLogPrint("CFtpManager::StopRec() begin id=%d time=%d\n", nTaskId, (int)GetTickCount());
    {
        CCritScope lock(m_csRecv);
        StopIn(m_RecvList, nTaskId);
    }
    FtpLogPrint("CFtpManager::StopRec() end id=%d time=%d\n", nTaskId, (int)GetTickCount());
    return 1;
}

int CFtpManager::GetSendStatus(int nTaskId, int* pIndex, int* pPercent, int* pDoneCount)
{
    CCritScope lock(m_csSend);
    CFtpMgrBase* p = Find(m_SendList, nTaskId);
    int r = p ? p->GetStatus(pIndex, pPercent, pDoneCount) : 0;
    return r;
}

int CFtpManager::GetRecvStatus(int nTaskId, int* pIndex, int* pPercent, int* pDoneCount)
{
    CCritScope lock(m_csRecv);
    CFtpMgrBase* p = Find(m_RecvList, nTaskId);
    int r = p ? p->GetStatus(pIndex, pPercent, pDoneCount) : 0;
    return r;
}

int CFtpManager::SetSendFileIndex(int nTaskId, int nIndex)
{
    CCritScope lock(m_csSend);
    CFtpMgrBase* p = Find(m_SendList, nTaskId);
    int r = p ? p->SetFileIndex(nIndex) : 0;
    return r;
}

int CFtpManager::SetRecvFileIndex(int nTaskId, int nIndex)
{
    CCritScope lock(m_csRecv);
    CFtpMgrBase* p = Find(m_RecvList, nTaskId);
    int r = p ? p->SetFileIndex(nIndex) : 0;
    return r;
}

// ---- load and unload ---------------------------------------------------------------
// In this order: the log, the application object (opens the log file), the
// manager (starts the transport).

namespace {
struct CFtpApp {
    CFtpApp() { FtpLogOpen(); }
};
CFtpApp theApp;
CFtpManager theManager;
}  // namespace

CFtpManager& TheFtpManager() { return theManager; }

// ---- exports -----------------------------------------------------------------------

extern "C" {

int Ftp_Test(int a, int b) { return b; }

int Ftp_GetSendStatus(int taskId, int* index, int* percent, int* doneCount)
{
    return theManager.GetSendStatus(taskId, index, percent, doneCount);
}

int Ftp_GetRecvStatus(int taskId, int* index, int* percent, int* doneCount)
{
    return theManager.GetRecvStatus(taskId, index, percent, doneCount);
}

int Ftp_SendFile(uint32_t ConfiD, const char* szFileId, uint32_t dwFilepWd, const char* const* lpszlocalfile,
                 const char* szServerIp, uint16_t port, int filecount, int cmpFlag)
{
    return theManager.SendFile(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount, cmpFlag, 0,
                               FALSE, FALSE);
}

int Ftp_RecFile(uint32_t ConfiD, const char* szFileId, uint32_t dwFilepWd, const char* const* lpszlocalfile,
                const char* szServerIp, uint16_t port, int filecount, int cmpFlag, uint16_t peerId)
{
    return theManager.RecFile(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount, cmpFlag,
                              peerId, FALSE);
}

int Ftp_StopSend(int taskId) { return theManager.StopSend(taskId); }

int Ftp_StopRec(int taskId) { return theManager.StopRec(taskId); }

int Ftp_RecFileEx(uint32_t ConfiD, const char* szFileId, uint32_t dwFilepWd, const char* const* lpszlocalfile,
                  const char* szServerIp, uint16_t port, int filecount, int cmpFlag, int mode)
{
    return theManager.RecFile(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount, cmpFlag, mode,
                              TRUE);
}

int Ftp_SetRecvFileIndex(int taskId, int index) { return theManager.SetRecvFileIndex(taskId, index); }

int Ftp_SendFileEx(uint32_t ConfiD, const char* szFileId, uint32_t dwFilepWd, const char* const* lpszlocalfile,
                   const char* szServerIp, uint16_t port, int filecount, int cmpFlag, int mode)
{
    return theManager.SendFile(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount, cmpFlag,
                               mode, TRUE, FALSE);
}

int Ftp_SetSendFileIndex(int taskId, int index) { return theManager.SetSendFileIndex(taskId, index); }

int Ftp_SendFileRaw(uint32_t ConfiD, const char* szFileId, uint32_t dwFilepWd, const char* const* lpszlocalfile,
                    const char* szServerIp, uint16_t port, int filecount, int cmpFlag, int mode)
{
    return theManager.SendFile(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount, cmpFlag,
                               mode, TRUE, TRUE);
}

char* strlwr(char* s)
{
    if (!s)
        return s;
    for (char* p = s; *p; p++) {
        if (isupper((unsigned char)*p))
            *p = (char)(*p + 32);
    }
    return s;
}

}  // extern "C"
