#include "ConfUserList.h"

#include "LogPrint.h"

#include <cstring>

CConfUserList::CConfUserList() {}

CConfUserList::~CConfUserList()
{
    m_users.clear();
}

void CConfUserList::SetObserver(IConfUserListSink* pSink)
{
    m_pSink = pSink;
}

void CConfUserList::Lock()
{
    m_cs.Enter();
}

void CConfUserList::Unlock()
{
    m_cs.Leave();
}

ST_USER_INFO* CConfUserList::FindUser(WORD wUserID)
{
    CCritScope lock(m_cs);
    auto it = m_users.find(wUserID);
    ST_USER_INFO* p = it == m_users.end() ? nullptr : it->second.get();
    return p;
}

int CConfUserList::GetUserCount()
{
    return (int)m_nCount.load(std::memory_order_relaxed);
}

int CConfUserList::GetUsers(ST_USER_INFO* pUsers, int nCapacity)
{
    CCritScope lock(m_cs);
    int n = (int)m_users.size();
    if (!pUsers || nCapacity < n) {
        return -1;
    }
    int i = 0;
    for (auto& [id, rec] : m_users)
        memcpy(&pUsers[i++], rec.get(), sizeof(ST_USER_INFO));
    return n;
}

int CConfUserList::GetUserName(WORD wUserID, char* pBuf, int nBufSize)
{
    CCritScope lock(m_cs);
    auto it = m_users.find(wUserID);
    if (it == m_users.end()) {
        return 0;
    }
    const char* name = it->second->szUserName;
    int len = (int)strnlen(name, sizeof(it->second->szUserName));
    if (!pBuf || len >= nBufSize) {
        return -1;
    }
    memcpy(pBuf, name, len);
    pBuf[len] = 0;
    return len;
}

BYTE CConfUserList::GetVideoStatus(WORD wUserID)
{
    CCritScope lock(m_cs);
    auto it = m_users.find(wUserID);
    BYTE b = it == m_users.end() ? 0 : it->second->bVideoStatus;
    return b;
}

void CConfUserList::AddUser(const ST_USER_INFO& user)
{
    ST_USER_INFO* added = nullptr;
    {
        CCritScope lock(m_cs);
        if (m_users.count(user.wUserID)) {
            LogPrint(1, "AddUser False! already exist user!");
        } else {
            auto rec = std::make_unique<ST_USER_INFO>();
            memcpy(rec.get(), &user, sizeof(ST_USER_INFO));
            added = rec.get();
            m_users.emplace(user.wUserID, std::move(rec));
            m_nCount.store((LONG)m_users.size(), std::memory_order_relaxed);
        }
    }
    if (added && m_pSink)
        m_pSink->OnAddUser(added);
}

void CConfUserList::RemoveUser(WORD wUserID, BYTE bValue)
{
    std::unique_ptr<ST_USER_INFO> removed;
    {
        CCritScope lock(m_cs);
        auto it = m_users.find(wUserID);
        if (it != m_users.end()) {
            removed = std::move(it->second);
            m_users.erase(it);
            m_nCount.store((LONG)m_users.size(), std::memory_order_relaxed);
        }
    }
    if (removed && m_pSink)
        m_pSink->OnRemoveUser(wUserID, bValue);
    // the record is freed only after the observer heard of it
}

void CConfUserList::UpdateUserDevice(const ST_UPDATE_DEVICE& packet)
{
    ST_USER_INFO* rec = nullptr;
    {
        CCritScope lock(m_cs);
        auto it = m_users.find(packet.wUserID);
        if (it != m_users.end()) {
            rec = it->second.get();
            rec->device = packet.device;
        }
    }
    if (rec && m_pSink)
        m_pSink->OnUpdateDevice(rec);
}

void CConfUserList::SetLeadingStatus(WORD wUserID, BYTE bStatus, BYTE bExtra)
{
    bool changed = false;
    {
        CCritScope lock(m_cs);
        auto it = m_users.find(wUserID);
        if (it != m_users.end() && it->second->bLeadingStatus != bStatus) {
            it->second->bLeadingStatus = bStatus;
            changed = true;
        }
    }
    if (changed && m_pSink)
        m_pSink->OnLeadingStatus(wUserID, bStatus, bExtra);
}

void CConfUserList::SetUserType(WORD wUserID, BYTE bType)
{
    bool changed = false;
    {
        CCritScope lock(m_cs);
        auto it = m_users.find(wUserID);
        if (it != m_users.end() && it->second->bUserType != bType) {
            it->second->bUserType = bType;
            changed = true;
        }
    }
    if (changed && m_pSink)
        m_pSink->OnUserType(wUserID, bType);
}

void CConfUserList::SetSpeakStatus(WORD wUserID, BYTE bStatus)
{
    CCritScope lock(m_cs);
    auto it = m_users.find(wUserID);
    if (it != m_users.end())
        it->second->bSpeakStatus = bStatus;
}

void CConfUserList::SetVideoStatus(WORD wUserID, BYTE bStatus)
{
    CCritScope lock(m_cs);
    auto it = m_users.find(wUserID);
    if (it != m_users.end())
        it->second->bVideoStatus = bStatus;
}

void CConfUserList::RemoveAll()
{
    CCritScope lock(m_cs);
    m_users.clear();
    m_nCount.store(0, std::memory_order_relaxed);
}
