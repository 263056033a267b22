#include "ConfUserList.h"

#include "LogPrint.h"

#include <cstring>

CConfUserList::CConfUserList()
{
    InitializeCriticalSection(&m_cs);
}

CConfUserList::~CConfUserList()
{
    m_users.clear();
    DeleteCriticalSection(&m_cs);
}

void CConfUserList::SetObserver(IConfUserListSink* pSink)
{
    m_pSink = pSink;
}

void CConfUserList::Lock()
{
    EnterCriticalSection(&m_cs);
}

void CConfUserList::Unlock()
{
    LeaveCriticalSection(&m_cs);
}

ST_USER_INFO* CConfUserList::FindUser(WORD wUserID)
{
    Lock();
    auto it = m_users.find(wUserID);
    ST_USER_INFO* p = it == m_users.end() ? nullptr : it->second.get();
    Unlock();
    return p;
}

int CConfUserList::GetUserCount()
{
    return (int)__atomic_load_n(&m_nCount, __ATOMIC_RELAXED);
}

int CConfUserList::GetUsers(ST_USER_INFO* pUsers, int nCapacity)
{
    Lock();
    int n = (int)m_users.size();
    if (!pUsers || nCapacity < n) {
        Unlock();
        return -1;
    }
    int i = 0;
    for (auto& [id, rec] : m_users)
        memcpy(&pUsers[i++], rec.get(), sizeof(ST_USER_INFO));
    Unlock();
    return n;
}

int CConfUserList::GetUserName(WORD wUserID, char* pBuf, int nBufSize)
{
    Lock();
    auto it = m_users.find(wUserID);
    if (it == m_users.end()) {
        Unlock();
        return 0;
    }
    const char* name = it->second->szUserName;
    int len = (int)strnlen(name, sizeof(it->second->szUserName));
    if (!pBuf || len >= nBufSize) {
        Unlock();
        return -1;
    }
    memcpy(pBuf, name, len);
    pBuf[len] = 0;
    Unlock();
    return len;
}

BYTE CConfUserList::GetVideoStatus(WORD wUserID)
{
    Lock();
    auto it = m_users.find(wUserID);
    BYTE b = it == m_users.end() ? 0 : it->second->bVideoStatus;
    Unlock();
    return b;
}

void CConfUserList::AddUser(const ST_USER_INFO& user)
{
    ST_USER_INFO* added = nullptr;
    Lock();
    if (m_users.count(user.wUserID)) {
        LogPrint(1, "AddUser False! already exist user!");
    } else {
        auto rec = std::make_unique<ST_USER_INFO>();
        memcpy(rec.get(), &user, sizeof(ST_USER_INFO));
        added = rec.get();
        m_users.emplace(user.wUserID, std::move(rec));
        __atomic_store_n(&m_nCount, (LONG)m_users.size(), __ATOMIC_RELAXED);
    }
    Unlock();
    if (added && m_pSink)
        m_pSink->OnAddUser(added);
}

void CConfUserList::RemoveUser(WORD wUserID, BYTE bValue)
{
    std::unique_ptr<ST_USER_INFO> removed;
    Lock();
    auto it = m_users.find(wUserID);
    if (it != m_users.end()) {
        removed = std::move(it->second);
        m_users.erase(it);
        __atomic_store_n(&m_nCount, (LONG)m_users.size(), __ATOMIC_RELAXED);
    }
    Unlock();
    if (removed && m_pSink)
        m_pSink->OnRemoveUser(wUserID, bValue);
    // the record is freed only after the observer heard of it
}

void CConfUserList::UpdateUserDevice(const ST_UPDATE_DEVICE& packet)
{
    ST_USER_INFO* rec = nullptr;
    Lock();
    auto it = m_users.find(packet.wUserID);
    if (it != m_users.end()) {
        rec = it->second.get();
        rec->device = packet.device;
    }
    Unlock();
    if (rec && m_pSink)
        m_pSink->OnUpdateDevice(rec);
}

void CConfUserList::SetLeadingStatus(WORD wUserID, BYTE bStatus, BYTE bExtra)
{
    bool changed = false;
    Lock();
    auto it = m_users.find(wUserID);
    if (it != m_users.end() && it->second->bLeadingStatus != bStatus) {
        it->second->bLeadingStatus = bStatus;
        changed = true;
    }
    Unlock();
    if (changed && m_pSink)
        m_pSink->OnLeadingStatus(wUserID, bStatus, bExtra);
}

void CConfUserList::SetUserType(WORD wUserID, BYTE bType)
{
    bool changed = false;
    Lock();
    auto it = m_users.find(wUserID);
    if (it != m_users.end() && it->second->bUserType != bType) {
        it->second->bUserType = bType;
        changed = true;
    }
    Unlock();
    if (changed && m_pSink)
        m_pSink->OnUserType(wUserID, bType);
}

void CConfUserList::SetSpeakStatus(WORD wUserID, BYTE bStatus)
{
    Lock();
    auto it = m_users.find(wUserID);
    if (it != m_users.end())
        it->second->bSpeakStatus = bStatus;
    Unlock();
}

void CConfUserList::SetVideoStatus(WORD wUserID, BYTE bStatus)
{
    Lock();
    auto it = m_users.find(wUserID);
    if (it != m_users.end())
        it->second->bVideoStatus = bStatus;
    Unlock();
}

void CConfUserList::RemoveAll()
{
    Lock();
    m_users.clear();
    __atomic_store_n(&m_nCount, 0, __ATOMIC_RELAXED);
    Unlock();
}
