// CFtpManager: the process-wide owner of the running tasks behind the
// exported functions. Each kind of task has its own list and lock; a task is
// looked up, queried and stopped only under its list's lock, so it is never
// freed while a status query on it runs.
#pragma once

#include "FtpMgrBase.h"

#include <list>

class CFtpManager {
public:
    CFtpManager();
    virtual ~CFtpManager();

    int SendFile(DWORD ConfiD, const char* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                 const char* szServerIp, WORD port, int filecount, int cmpFlag, int nMode, BOOL bEx, BOOL bRaw);
    int RecFile(DWORD ConfiD, const char* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                const char* szServerIp, WORD port, int filecount, int cmpFlag, int nModeOrPeer, BOOL bEx);
    int StopSend(int nTaskId);
    int StopRec(int nTaskId);
    int GetSendStatus(int nTaskId, int* pIndex, int* pPercent, int* pDoneCount);
    int GetRecvStatus(int nTaskId, int* pIndex, int* pPercent, int* pDoneCount);
    int SetSendFileIndex(int nTaskId, int nIndex);
    int SetRecvFileIndex(int nTaskId, int nIndex);

private:
    typedef std::list<CFtpMgrBase*> TaskList;
    static CFtpMgrBase* Find(TaskList& list, int nTaskId);
    int Stop(TaskList& list, CRITICAL_SECTION& cs, int nTaskId);

    CRITICAL_SECTION m_csSend;
    CRITICAL_SECTION m_csRecv;
    TaskList m_SendList;
    TaskList m_RecvList;
};

CFtpManager& TheFtpManager();
