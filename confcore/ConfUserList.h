// CConfUserList: the participants of the current conference, one
// ST_USER_INFO per user id, ascending by id. The conference manager is the
// only writer (on its polling thread); readers on other threads use
// Lock/Unlock. Observers are always called after the lock was left, so an
// observer may call back into the list.
#pragma once

#include "critsec.h"
#include "IConfManager.h"
#include "windows.h"

#include <atomic>
#include <map>
#include <memory>

class CConfUserList : public IConfUserList {
public:
    CConfUserList();
    ~CConfUserList() override;
    CConfUserList(const CConfUserList&) = delete;
    CConfUserList& operator=(const CConfUserList&) = delete;

    // IConfUserList
    void SetObserver(IConfUserListSink* pSink) override;
    void Lock() override ACQUIRE(m_cs);
    void Unlock() override RELEASE(m_cs);
    ST_USER_INFO* FindUser(WORD wUserID) override;
    int GetUserCount() override;
    int GetUsers(ST_USER_INFO* pUsers, int nCapacity) override;
    int GetUserName(WORD wUserID, char* pBuf, int nBufSize) override;
    BYTE GetVideoStatus(WORD wUserID) override;

    // Used by the conference manager.
    void AddUser(const ST_USER_INFO& user);
    void RemoveUser(WORD wUserID, BYTE bValue);
    // A 1284 packet, or the same layout built locally (18 bytes at least).
    void UpdateUserDevice(const ST_UPDATE_DEVICE& packet);
    void SetLeadingStatus(WORD wUserID, BYTE bStatus, BYTE bExtra);
    void SetUserType(WORD wUserID, BYTE bType);
    void SetSpeakStatus(WORD wUserID, BYTE bStatus);
    void SetVideoStatus(WORD wUserID, BYTE bStatus);
    void RemoveAll();

private:
    IConfUserListSink* m_pSink = nullptr;
    CCritSection m_cs;
    std::map<WORD, std::unique_ptr<ST_USER_INFO>> m_users GUARDED_BY(m_cs);
    std::atomic<LONG> m_nCount{0};  // read without the lock by GetUserCount
};
