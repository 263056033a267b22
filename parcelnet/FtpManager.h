// CFtpManager: the process-wide owner of the running tasks behind the
// exported functions. Each kind of task has its own list and lock; a task is
// looked up, queried and stopped only under its list's lock, so it is never
// freed while a status query on it runs.
#pragma once

#include "critsec.h"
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
    // Stops and removes the task; the caller holds the list's section.
    static void StopIn(TaskList& list, int nTaskId);

    CCritSection m_csSend;
    CCritSection m_csRecv;
    TaskList m_SendList GUARDED_BY(m_csSend);
    TaskList m_RecvList GUARDED_BY(m_csRecv);
};

CFtpManager& TheFtpManager();
